#include "state_folder.h"

#include "platform/errors.h"

#include <QDir>

namespace load {

namespace {

constexpr QLatin1String kFolderName("attendance-loader");

// The variable's value; empty when it is unset or empty. A value that names no absolute path
// cannot say where the state is kept: guessing would spread a school's history over folders.
// A list (systemd's, one path for each folder of StateDirectory=, separated by ':') gives its
// first path, the service's own.
QString absoluteFolder(const char* variable, bool list = false) {
    const QString whole = qEnvironmentVariable(variable);
    QString value = list ? whole.section(QLatin1Char(':'), 0, 0) : whole;
    if (!whole.isEmpty() && !QDir::isAbsolutePath(value)) {
        throw platform::InputError(
            QStringLiteral("%1=%2 is not an absolute path, so the loader's state folder is not "
                           "known")
                .arg(QLatin1String(variable), whole));
    }
    return value;
}

} // namespace

QString StateFolder() {
    const QString service = absoluteFolder("STATE_DIRECTORY", true);
    if (!service.isEmpty()) {
        return QDir::cleanPath(service);
    }
    const QString xdg = absoluteFolder("XDG_STATE_HOME");
    if (!xdg.isEmpty()) {
        return QDir::cleanPath(xdg + QLatin1Char('/') + kFolderName);
    }
    const QString home = absoluteFolder("HOME");
    if (home.isEmpty()) {
        throw platform::InputError(
            QStringLiteral("Neither STATE_DIRECTORY, XDG_STATE_HOME nor HOME is set, so the "
                           "loader's state folder is not known"));
    }
    return QDir::cleanPath(home + QStringLiteral("/.local/state/") + kFolderName);
}

QString HistoryFile() {
    return StateFolder() + QStringLiteral("/history.jsonl");
}

} // namespace load
