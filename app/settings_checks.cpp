/*
 * Runs the settings-file part of the setup check as five steps over one shared CheckContext. The
 * first step reads the connection settings and sets settingsFileRead; every later step returns
 * NotChecked while that flag is false. The section steps read their section with the same reader a
 * load uses. A step stores what it read in the context only when reading succeeded, so later
 * checks can tell a missing section from a faulty one. An InputError from a reader becomes a Fail
 * result with advice, and no step writes anything.
 */
#include "settings_checks.h"

#include "db/connection_logon.h"
#include "db/connection_settings.h"
#include "load/archive_file.h"
#include "load/archive_settings.h"
#include "platform/errors.h"

#include <QFileInfo>

namespace {

// Advice for the two settingsFile failures about the file itself: it is absent, or it names no
// database.
constexpr QLatin1String
    kSettingsAdvice("write it as README.md shows under \"Setting up a school\"");
// What to do about a value of a section that a load refuses.
constexpr QLatin1String kValueAdvice("correct the value, or remove the line to take the default");

// Existence is tested first, so that a missing file is reported by its path with its own text.
CheckResult settingsFile(CheckContext& context) {
    const QString subject = QStringLiteral("settings file");
    if (!QFileInfo::exists(context.settingsFile)) {
        return CheckResult::Fail(subject,
                                 QStringLiteral("%1 does not exist").arg(context.settingsFile),
                                 QString(kSettingsAdvice));
    }
    try {
        const db::ConnectionSettings settings =
            db::ReadConnectionSettings(context.settingsFile, db::ComputerName());
        // These fields are set before the database path is tested, so the later checks still run
        // when the file names no database.
        context.settingsFileRead = true;
        context.databaseUser = settings.user;
        context.databaseRole = settings.role;
        // The connect string ends in the database's path, which Schooldb gives.
        if (settings.connectString.endsWith(QLatin1Char(':'))) {
            return CheckResult::Fail(
                subject,
                QStringLiteral("%1 names no database: Schooldb of [Company List] is missing or "
                               "empty")
                    .arg(context.settingsFile),
                QString(kSettingsAdvice));
        }
        return CheckResult::Ok(subject, QStringLiteral("%1 names the database %2")
                                            .arg(context.settingsFile, settings.connectString));
    } catch (const platform::InputError& error) {
        // The answer of this check: the file cannot be read as settings.
        return CheckResult::Fail(subject, error.text(),
                                 QStringLiteral("make it a regular, readable text file"));
    }
}

// The file holds the database password: scrambled, which hides it from a glance only.
CheckResult settingsFilePermissions(CheckContext& context) {
    const QString subject = QStringLiteral("settings file permissions");
    // The permissions are looked at only when the file could be read as settings.
    if (!context.settingsFileRead) {
        return CheckResult::NotChecked(subject, QStringLiteral("the settings file was not read"));
    }
    const QString exposure = db::SettingsFileExposure(context.settingsFile);
    // An empty exposure text means the file gives nothing away to other users. A non-empty one is
    // a warning rather than a failure, because a load can still run.
    if (!exposure.isEmpty()) {
        return CheckResult::Warn(subject, exposure,
                                 QStringLiteral("give it the group of the user the loader runs "
                                                "as, so that this user can still read it"));
    }
    return CheckResult::Ok(
        subject, QStringLiteral("%1 is not readable by other users").arg(context.settingsFile));
}

// Formats a duration for the result line: std::chrono::seconds(30) gives "30 s".
QString seconds(std::chrono::seconds value) {
    return QStringLiteral("%1 s").arg(value.count());
}

CheckResult databaseSection(CheckContext& context) {
    const QString subject = QStringLiteral("settings [Database]");
    if (!context.settingsFileRead) {
        return CheckResult::NotChecked(subject, QStringLiteral("the settings file was not read"));
    }
    try {
        const db::LoadSettings settings = db::ReadLoadSettings(context.settingsFile);
        // Stored only when reading succeeds, so an empty loadSettings tells later checks that
        // [Database] was refused.
        context.loadSettings = settings;
        return CheckResult::Ok(
            subject, QStringLiteral("load path %1, lock timeout %2, stall timeout %3")
                         .arg(settings.path == db::LoadPath::Literal ? QStringLiteral("literal")
                                                                     : QStringLiteral("batched"),
                              seconds(settings.lockTimeout), seconds(settings.stallTimeout)));
    } catch (const platform::InputError& error) {
        // The answer of this check: the section holds a value a load refuses.
        return CheckResult::Fail(subject, error.text(), QString(kValueAdvice));
    }
}

// Each of the three enumerators has its own text; any other value falls out of the switch and
// gives an empty string.
QString transportName(terminal::TerminalTransport transport) {
    switch (transport) {
    case terminal::TerminalTransport::Auto:
        return QStringLiteral("auto");
    case terminal::TerminalTransport::Tcp:
        return QStringLiteral("tcp");
    case terminal::TerminalTransport::Udp:
        return QStringLiteral("udp");
    }
    return {};
}

CheckResult terminalSection(CheckContext& context) {
    const QString subject = QStringLiteral("settings [Terminal]");
    if (!context.settingsFileRead) {
        return CheckResult::NotChecked(subject, QStringLiteral("the settings file was not read"));
    }
    try {
        // Both readers and ReadWarnLogFull run before anything is stored. terminalOptions and
        // clockOptions are therefore both set or both empty, and terminalClock relies on that when
        // it dereferences clockOptions.
        const terminal::TerminalOptions options =
            terminal::ReadTerminalOptions(context.settingsFile);
        const terminal::ClockOptions clock = terminal::ReadClockOptions(context.settingsFile);
        context.warnLogFull = terminal::ReadWarnLogFull(context.settingsFile);
        context.terminalOptions = options;
        context.clockOptions = clock;
        return CheckResult::Ok(
            subject, QStringLiteral("transport %1, %2, clear after load %3, set clock %4")
                         .arg(transportName(options.transport),
                              options.commKey ? QStringLiteral("communication key set")
                                              : QStringLiteral("no communication key"),
                              options.clearAfterLoad ? QStringLiteral("on") : QStringLiteral("off"),
                              clock.setClock ? QStringLiteral("on") : QStringLiteral("off")));
    } catch (const platform::InputError& error) {
        // The answer of this check: the section holds a value a load refuses.
        return CheckResult::Fail(subject, error.text(), QString(kValueAdvice));
    }
}

CheckResult archiveSection(CheckContext& context) {
    const QString subject = QStringLiteral("settings [Archive]");
    if (!context.settingsFileRead) {
        return CheckResult::NotChecked(subject, QStringLiteral("the settings file was not read"));
    }
    try {
        const load::ArchiveSettings settings = load::ReadArchiveSettings(context.settingsFile);
        // A disabled archive is reported without asking for the archive folder, so a state folder
        // that is not known fails this check only when archiving is on.
        if (!settings.enabled) {
            return CheckResult::Ok(subject, QStringLiteral("off: loads keep no copy of the records "
                                                           "they read"));
        }
        // For example, keepDays 30 and maxMegabytes 500 give "in <folder>, kept 30 days, within
        // 500 MB".
        return CheckResult::Ok(subject, QStringLiteral("in %1, kept %2 days, within %3 MB")
                                            .arg(load::ArchiveFolder())
                                            .arg(settings.keepDays)
                                            .arg(settings.maxMegabytes));
    } catch (const platform::InputError& error) {
        // The answer of this check: the section holds a value a load refuses, or the state
        // folder the archive goes to is not known.
        return CheckResult::Fail(subject, error.text(), QString(kValueAdvice));
    }
}

} // namespace

// settingsFile must come first, because its settingsFileRead flag decides whether each later step
// looks at anything.
QList<SetupCheck> SettingsChecks() {
    return {settingsFile, settingsFilePermissions, databaseSection, terminalSection,
            archiveSection};
}
