// The Debian package as an admin gets it: built by CPack from this build, what it holds, and an
// install with dpkg into a scratch root, whose loader then runs as the service user against a
// simulated terminal and the real database server before the package is purged again.

#include "firebird_fixture.h"
#include "load_run.h"
#include "simulator_process.h"
#include "terminal/device_image.h"
#include "test_helpers.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <sys/stat.h>

namespace {

constexpr int kToolTimeoutMs = 120000;
constexpr int kLoaderTimeoutMs = 120000;
constexpr int kBlockWaitMs = 15000;
constexpr auto kPackageName = "attendance-loader";
constexpr auto kInstallDir = "/opt/attendance-loader";
constexpr auto kServiceUser = "attendance-loader";
// The program always dials port 4370; this suite's terminal has a loopback address of its own.
constexpr auto kTerminalAddress = "127.0.0.78";
// A terminal that takes the link and never answers, holding a load until it is killed.
constexpr auto kSilentTerminalAddress = "127.0.0.79";
// The Firebird client: the loader cannot reach its database without it.
constexpr auto kFirebirdClientPackage = "libfbclient2";

const char* const kSchool = R"(
INSERT INTO TEACHER (CODE, SESSION, AXENRLNO) VALUES ('T01', 'PAGI', 101);
INSERT INTO TEACHER (CODE, SESSION, AXENRLNO) VALUES ('T02', 'PAGI', 102);
INSERT INTO TCHSESS (CODE, TIMEI_MON, TIMEI_TUE) VALUES ('PAGI', '1899-12-30 07:30:00', '1899-12-30 07:30:00');
INSERT INTO SYSCONFIG (AXIPADDR, AXIPADDRT, AXFACEID) VALUES ('', '127.0.0.78', 0);
)";

// One entry the package must hold: its path, mode, and where its content comes from (a file of
// the source tree, a link target, or nothing for a built program).
struct Entry {
    QString path;
    QString mode;
    QString source;
    QString linkTarget;
};

QList<Entry> expectedEntries() {
    const QString dir = QLatin1String(kInstallDir);
    const QString program = QStringLiteral("-rwxr-xr-x");
    const QString data = QStringLiteral("-rw-r--r--");
    return {
        {dir + QStringLiteral("/attendance-loader"), program, {}, {}},
        {dir + QStringLiteral("/scramble-password"), program, {}, {}},
        {dir + QStringLiteral("/sample-data"), program, {}, {}},
        {dir + QStringLiteral("/terminal-simulator"), program, {}, {}},
        {dir + QStringLiteral("/school-schema.sql"),
         data,
         QStringLiteral("sql/school-schema.sql"),
         {}},
        {dir + QStringLiteral("/loader-user.sql"), data, QStringLiteral("sql/loader-user.sql"), {}},
        {dir + QStringLiteral("/attendance-loader.ini.example"),
         data,
         QStringLiteral("packaging/attendance-loader.ini.example"),
         {}},
        {QStringLiteral("/lib/systemd/system/attendance-loader.service"),
         data,
         QStringLiteral("packaging/attendance-loader.service"),
         {}},
        {QStringLiteral("/lib/systemd/system/attendance-loader.timer"),
         data,
         QStringLiteral("packaging/attendance-loader.timer"),
         {}},
        {QStringLiteral("/lib/systemd/system/attendance-loader-live.service"),
         data,
         QStringLiteral("packaging/attendance-loader-live.service"),
         {}},
        {QStringLiteral("/usr/share/doc/attendance-loader/README.md"),
         data,
         QStringLiteral("README.md"),
         {}},
        {QStringLiteral("/usr/bin/scramble-password"),
         QStringLiteral("lrwxrwxrwx"),
         {},
         dir + QStringLiteral("/scramble-password")},
    };
}

struct Finished {
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
    // Empty when the program ran and ended by itself within its time.
    QString failure;
};

// Waits for a started process to end, within its time; a process that does not is killed.
Finished finish(QProcess& process, int timeoutMs) {
    Finished finished;
    if (!process.waitForFinished(timeoutMs)) {
        finished.failure = QStringLiteral("%1 did not end within %2 ms: %3")
                               .arg(process.program())
                               .arg(timeoutMs)
                               .arg(process.errorString());
        process.kill();
        process.waitForFinished(5000);
    } else if (process.exitStatus() != QProcess::NormalExit) {
        finished.failure = QStringLiteral("%1 crashed").arg(process.program());
    } else {
        finished.exitCode = process.exitCode();
    }
    finished.output = process.readAllStandardOutput();
    finished.errors = process.readAllStandardError();
    return finished;
}

Finished run(const QString& program, const QStringList& arguments,
             const QByteArray& input = QByteArray(), int timeoutMs = kToolTimeoutMs) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(timeoutMs)) {
        Finished finished;
        finished.failure =
            QStringLiteral("%1 did not start: %2").arg(program, process.errorString());
        return finished;
    }
    process.write(input);
    process.closeWriteChannel();
    return finish(process, timeoutMs);
}

// What went wrong with a run that was to end with exit code 0; empty when it did.
QString problemOf(const Finished& finished, const QString& what) {
    if (finished.failure.isEmpty() && finished.exitCode == 0) {
        return {};
    }
    return QStringLiteral("%1: %2 exit code %3\n%4%5")
        .arg(what, finished.failure)
        .arg(finished.exitCode)
        .arg(QString::fromUtf8(finished.output), QString::fromUtf8(finished.errors));
}

// The settings of a systemd unit file: "Section/Key" to its values, in file order.
QHash<QString, QStringList> readUnit(const QString& path) {
    QHash<QString, QStringList> settings;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return settings;
    }
    QString section;
    for (const QString& raw : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) ||
            line.startsWith(QLatin1Char(';'))) {
            continue;
        }
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0) {
            settings[section + QLatin1Char('/') + line.left(equals).trimmed()].append(
                line.mid(equals + 1).trimmed());
        }
    }
    return settings;
}

// The package names of a Depends field, versions and alternatives' order aside.
QSet<QString> dependencyNames(const QString& depends) {
    QSet<QString> names;
    static const QRegularExpression separator(QStringLiteral("[,|]"));
    for (const QString& item : depends.split(separator, Qt::SkipEmptyParts)) {
        names.insert(
            item.trimmed().section(QLatin1Char(' '), 0, 0).section(QLatin1Char(':'), 0, 0));
    }
    return names;
}

// Every entry under a folder with its kind, owner and content, relative to the folder: what
// a scratch root holds, to compare before an install and after the purge.
QHash<QString, QString> rootListing(const QString& root) {
    QHash<QString, QString> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString path = info.filePath().mid(root.size());
        QString kind;
        if (info.isSymLink()) {
            kind = QStringLiteral("link to ") + info.symLinkTarget();
        } else if (info.isDir()) {
            kind = QStringLiteral("folder");
        } else {
            QFile file(info.filePath());
            kind = file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().toHex())
                                                  : QStringLiteral("unreadable");
        }
        entries.insert(path, QStringLiteral("%1 %2:%3 %4")
                                 .arg(QString::number(info.permissions(), 16))
                                 .arg(info.ownerId())
                                 .arg(info.groupId())
                                 .arg(kind));
    }
    return entries;
}

// The fields of a user's or group's line in a password or group file; empty when it has none.
QStringList accountLine(const QString& file, const QString& name) {
    QFile accounts(file);
    if (!accounts.open(QIODevice::ReadOnly)) {
        return {};
    }
    for (const QString& line : QString::fromUtf8(accounts.readAll()).split(QLatin1Char('\n'))) {
        QStringList fields = line.split(QLatin1Char(':'));
        if (fields.first() == name) {
            return fields;
        }
    }
    return {};
}

QByteArray fileContent(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class PackageTest : public QObject {
    Q_OBJECT

    QTemporaryDir work_;
    QString package_;
    QString tree_;    // the package's files, unpacked
    QString control_; // its control files, unpacked
    QString architecture_;

    QString treePath(const QString& path) const { return tree_ + path; }

    // The package holds these files and links, with these modes, and nothing else.
    void checkFiles() {
        const Finished listing = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), package_});
        QVERIFY2(problemOf(listing, QStringLiteral("dpkg-deb -c")).isEmpty(),
                 qPrintable(problemOf(listing, QStringLiteral("dpkg-deb -c"))));
        // "mode owner size date time ./path [-> target]"
        QHash<QString, QStringList> held;
        for (const QString& line : QString::fromUtf8(listing.output).split(QLatin1Char('\n'))) {
            const QStringList fields = line.simplified().split(QLatin1Char(' '));
            if (fields.size() >= 6 && !fields.at(0).startsWith(QLatin1Char('d'))) {
                held.insert(fields.at(5).mid(1), fields);
            }
            if (fields.size() >= 2) {
                QVERIFY2(fields.at(1) == QLatin1String("root/root"), qPrintable(line));
            }
        }
        const QList<Entry> expected = expectedEntries();
        for (const Entry& entry : expected) {
            QVERIFY2(held.contains(entry.path),
                     qPrintable(entry.path + QStringLiteral(" missing")));
            const QStringList fields = held.value(entry.path);
            QVERIFY2(fields.at(0) == entry.mode,
                     qPrintable(entry.path + QLatin1Char(' ') + fields.join(QLatin1Char(' '))));
            if (!entry.linkTarget.isEmpty()) {
                QCOMPARE(fields.mid(6), (QStringList{QStringLiteral("->"), entry.linkTarget}));
                QVERIFY2(QFileInfo(treePath(entry.linkTarget)).isExecutable(),
                         qPrintable(entry.linkTarget));
            }
            if (!entry.source.isEmpty()) {
                QVERIFY2(fileContent(treePath(entry.path)) ==
                             fileContent(QStringLiteral(LOADER_SOURCE_DIR "/") + entry.source),
                         qPrintable(entry.path + QStringLiteral(" differs from ") + entry.source));
            }
            held.remove(entry.path);
        }
        QVERIFY2(held.isEmpty(), qPrintable(QStringLiteral("unexpected files: ") +
                                            QStringList(held.keys()).join(QLatin1Char(' '))));
    }

    // Name, version and architecture; the package depends on the Firebird client and on every
    // package a library the programs link comes from.
    void checkControl() {
        const Finished fields = run(QStringLiteral("dpkg-deb"),
                                    {QStringLiteral("-f"), package_, QStringLiteral("Package"),
                                     QStringLiteral("Version"), QStringLiteral("Architecture")});
        QVERIFY2(problemOf(fields, QStringLiteral("dpkg-deb -f")).isEmpty(),
                 qPrintable(problemOf(fields, QStringLiteral("dpkg-deb -f"))));
        QCOMPARE(QString::fromUtf8(fields.output).trimmed().split(QLatin1Char('\n')),
                 (QStringList{QStringLiteral("Package: ") + QLatin1String(kPackageName),
                              QStringLiteral("Version: " LOADER_VERSION),
                              QStringLiteral("Architecture: ") + architecture_}));
        const QSet<QString> depends = dependencyNames(dependsField());
        QVERIFY2(depends.contains(QLatin1String(kFirebirdClientPackage)), kFirebirdClientPackage);
        // Each library by its folder's name and its own, as merged /usr lists some under /lib
        // and some under /usr/lib; one dpkg -S for all, as each reads dpkg's whole database.
        QStringList patterns;
        const QList<Entry> expected = expectedEntries();
        for (const Entry& entry : expected) {
            if (entry.source.isEmpty() && entry.linkTarget.isEmpty()) {
                const QStringList linked = linkedLibraries(treePath(entry.path));
                QVERIFY2(!linked.isEmpty(),
                         qPrintable(entry.path + QStringLiteral(" links nothing")));
                patterns += linked;
            }
        }
        patterns.removeDuplicates();
        const Finished owners =
            run(QStringLiteral("dpkg"), QStringList{QStringLiteral("-S")} + patterns);
        QVERIFY2(problemOf(owners, QStringLiteral("dpkg -S")).isEmpty(),
                 qPrintable(problemOf(owners, QStringLiteral("dpkg -S"))));
        // "package[:arch][, package...]: path"
        const QStringList lines = QString::fromUtf8(owners.output).split(QLatin1Char('\n'));
        for (const QString& pattern : patterns) {
            const QString file = pattern.mid(1);
            QStringList packages;
            for (const QString& line : lines) {
                const qsizetype colon = line.indexOf(QStringLiteral(": "));
                if (colon > 0 && line.endsWith(file)) {
                    for (const QString& owner : line.left(colon).split(QStringLiteral(", "))) {
                        packages.append(owner.section(QLatin1Char(':'), 0, 0));
                    }
                }
            }
            QVERIFY2(!packages.isEmpty(), qPrintable(QStringLiteral("no package has ") + file));
            const bool depended =
                std::any_of(packages.cbegin(), packages.cend(),
                            [&depends](const QString& name) { return depends.contains(name); });
            QVERIFY2(depended, qPrintable(QStringLiteral("the programs link %1 of %2, which the "
                                                         "package does not depend on")
                                              .arg(file, packages.join(QLatin1Char(' ')))));
        }
    }

    QString dependsField() const {
        const Finished field = run(QStringLiteral("dpkg-deb"),
                                   {QStringLiteral("-f"), package_, QStringLiteral("Depends")});
        return field.exitCode == 0 ? QString::fromUtf8(field.output).trimmed() : QString();
    }

    // The libraries a program names itself (not those they pull in), as dpkg -S patterns
    // "*/folder/name" of where they are found here.
    QStringList linkedLibraries(const QString& program) {
        const Finished dynamic = run(QStringLiteral("readelf"), {QStringLiteral("-d"), program});
        const Finished resolved = run(QStringLiteral("ldd"), {program});
        if (dynamic.exitCode != 0 || resolved.exitCode != 0) {
            return {};
        }
        static const QRegularExpression needed(QStringLiteral("\\(NEEDED\\).*\\[(.+)\\]"));
        static const QRegularExpression found(QStringLiteral("^\\s*(\\S+) => (\\S+)"),
                                              QRegularExpression::MultilineOption);
        // The dynamic loader stands by its path alone ("/lib64/ld-linux-x86-64.so.2 (0x...)"); a
        // program names it when its code reaches thread-local values through it.
        static const QRegularExpression loader(QStringLiteral("^\\s*(/\\S+) \\(0x"),
                                               QRegularExpression::MultilineOption);
        QHash<QString, QString> paths;
        for (auto it = found.globalMatch(QString::fromUtf8(resolved.output)); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            paths.insert(match.captured(1), match.captured(2));
        }
        for (auto it = loader.globalMatch(QString::fromUtf8(resolved.output)); it.hasNext();) {
            const QString path = it.next().captured(1);
            paths.insert(QFileInfo(path).fileName(), path);
        }
        QStringList patterns;
        for (auto it = needed.globalMatch(QString::fromUtf8(dynamic.output)); it.hasNext();) {
            const QString library = it.next().captured(1);
            // A library not found here gives a pattern no package matches.
            const QString folder = QFileInfo(paths.value(library)).dir().dirName();
            patterns.append(QStringLiteral("*/%1/%2").arg(folder, library));
        }
        return patterns;
    }

    // postinst, prerm and postrm: shell scripts, executable, of sound syntax. What they do is
    // seen when the package is installed and purged.
    void checkMaintainerScripts() {
        for (const char* name : {"postinst", "prerm", "postrm"}) {
            const QString script = control_ + QLatin1Char('/') + QLatin1String(name);
            QVERIFY2(QFileInfo(script).permissions() ==
                         (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                          QFile::WriteUser | QFile::ExeUser | QFile::ReadGroup | QFile::ExeGroup |
                          QFile::ReadOther | QFile::ExeOther),
                     qPrintable(script));
            QVERIFY2(fileContent(script).startsWith("#!/bin/sh\n"), qPrintable(script));
            const Finished syntax = run(QStringLiteral("sh"), {QStringLiteral("-n"), script});
            QVERIFY2(problemOf(syntax, script).isEmpty(), qPrintable(problemOf(syntax, script)));
        }
    }

    // The service runs the installed loader once, headless, as its own user, with one fixed
    // folder for the single-instance block on every start; the timer keeps the schedule.
    void checkUnits() {
        const QHash<QString, QStringList> service =
            readUnit(treePath(QStringLiteral("/lib/systemd/system/attendance-loader.service")));
        const QHash<QString, QStringList> timer =
            readUnit(treePath(QStringLiteral("/lib/systemd/system/attendance-loader.timer")));
        const auto one = [](const QString& value) { return QStringList{value}; };
        QCOMPARE(service.value(QStringLiteral("Service/Type")), one(QStringLiteral("oneshot")));
        QCOMPARE(service.value(QStringLiteral("Service/ExecStart")),
                 one(QLatin1String(kInstallDir) + QStringLiteral("/attendance-loader")));
        QCOMPARE(service.value(QStringLiteral("Service/User")), one(QLatin1String(kServiceUser)));
        QCOMPARE(service.value(QStringLiteral("Service/Group")), one(QLatin1String(kServiceUser)));
        const QStringList unset = service.value(QStringLiteral("Service/UnsetEnvironment"))
                                      .join(QLatin1Char(' '))
                                      .split(QLatin1Char(' '));
        QVERIFY(unset.contains(QStringLiteral("DISPLAY")));
        QVERIFY(unset.contains(QStringLiteral("WAYLAND_DISPLAY")));
        const QStringList runtime = service.value(QStringLiteral("Service/RuntimeDirectory"));
        QCOMPARE(runtime.size(), 1);
        QVERIFY(service.value(QStringLiteral("Service/Environment"))
                    .contains(QStringLiteral("XDG_RUNTIME_DIR=%t/") + runtime.first()));
        QCOMPARE(service.value(QStringLiteral("Service/RuntimeDirectoryMode")),
                 one(QStringLiteral("0700")));
        QCOMPARE(service.value(QStringLiteral("Service/RuntimeDirectoryPreserve")),
                 one(QStringLiteral("yes")));
        QCOMPARE(service.value(QStringLiteral("Service/StateDirectory")),
                 one(QLatin1String(kServiceUser)));
        QCOMPARE(service.value(QStringLiteral("Service/ProtectSystem")),
                 one(QStringLiteral("strict")));
        QCOMPARE(service.value(QStringLiteral("Service/NoNewPrivileges")),
                 one(QStringLiteral("yes")));
        // Longer than a stopped load takes to end (tst_stop_signals), so it is never killed.
        QCOMPARE(service.value(QStringLiteral("Service/TimeoutStopSec")),
                 one(QStringLiteral("15s")));
        // Started by the timer only: nothing enables the service itself.
        for (auto it = service.keyBegin(); it != service.keyEnd(); ++it) {
            QVERIFY2(!it->startsWith(QStringLiteral("Install/")), qPrintable(*it));
        }

        QCOMPARE(timer.value(QStringLiteral("Timer/Unit")),
                 one(QStringLiteral("attendance-loader.service")));
        QCOMPARE(timer.value(QStringLiteral("Timer/OnCalendar")),
                 (QStringList{QStringLiteral("Mon..Fri *-*-* 06..18:00/15:00"),
                              QStringLiteral("Mon..Fri *-*-* 19:00:00"),
                              QStringLiteral("*-*-* 23:30:00")}));
        QCOMPARE(timer.value(QStringLiteral("Timer/Persistent")), one(QStringLiteral("true")));
        QCOMPARE(timer.value(QStringLiteral("Install/WantedBy")),
                 one(QStringLiteral("timers.target")));
        checkLiveUnit(service);
        verifyUnitsWithSystemd();
    }

    // Live mode's service runs on, restarted after a failure, as the same user with the same
    // environment, folders and hardening as the scheduled load's; it and the scheduled loads
    // exclude each other, for a terminal serves one client at a time.
    void checkLiveUnit(const QHash<QString, QStringList>& service) {
        const QHash<QString, QStringList> live = readUnit(
            treePath(QStringLiteral("/lib/systemd/system/attendance-loader-live.service")));
        const auto one = [](const QString& value) { return QStringList{value}; };
        QCOMPARE(live.value(QStringLiteral("Service/Type")), one(QStringLiteral("simple")));
        QCOMPARE(live.value(QStringLiteral("Service/ExecStart")),
                 one(QLatin1String(kInstallDir) + QStringLiteral("/attendance-loader --live")));
        QCOMPARE(live.value(QStringLiteral("Service/Restart")), one(QStringLiteral("on-failure")));
        QVERIFY(!live.value(QStringLiteral("Service/RestartSec")).isEmpty());
        QCOMPARE(live.value(QStringLiteral("Service/TimeoutStopSec")), one(QStringLiteral("15s")));
        QCOMPARE(live.value(QStringLiteral("Unit/Conflicts")).join(QLatin1Char(' ')),
                 QStringLiteral("attendance-loader.timer attendance-loader.service"));
        QCOMPARE(live.value(QStringLiteral("Install/WantedBy")),
                 one(QStringLiteral("multi-user.target")));
        // Everything else of the service section is the scheduled load's, word for word.
        for (auto it = service.keyBegin(); it != service.keyEnd(); ++it) {
            if (it->startsWith(QStringLiteral("Service/")) &&
                *it != QStringLiteral("Service/Type") &&
                *it != QStringLiteral("Service/ExecStart") &&
                *it != QStringLiteral("Service/TimeoutStartSec")) {
                QVERIFY2(live.value(*it) == service.value(*it), qPrintable(*it));
            }
        }
    }

    // systemd's own check of the units, where systemd-analyze is installed. It wants the
    // service's program to exist, so the service is checked with the unpacked loader's path.
    void verifyUnitsWithSystemd() {
        const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
        if (analyze.isEmpty()) {
            qInfo("systemd-analyze is not installed: the unit files were not verified by systemd");
            return;
        }
        const QString units = work_.filePath(QStringLiteral("units"));
        QVERIFY(QDir().mkpath(units));
        QByteArray service =
            fileContent(treePath(QStringLiteral("/lib/systemd/system/attendance-loader.service")));
        service.replace("\nExecStart=/", "\nExecStart=" + tree_.toUtf8() + "/");
        const QString servicePath =
            WriteTestFile(units + QStringLiteral("/attendance-loader.service"), service);
        const QString timerPath = WriteTestFile(
            units + QStringLiteral("/attendance-loader.timer"),
            fileContent(treePath(QStringLiteral("/lib/systemd/system/attendance-loader.timer"))));
        QByteArray live = fileContent(
            treePath(QStringLiteral("/lib/systemd/system/attendance-loader-live.service")));
        live.replace("\nExecStart=/", "\nExecStart=" + tree_.toUtf8() + "/");
        const QString livePath =
            WriteTestFile(units + QStringLiteral("/attendance-loader-live.service"), live);
        const Finished verify =
            run(analyze, {QStringLiteral("verify"), servicePath, timerPath, livePath});
        QVERIFY2(problemOf(verify, QStringLiteral("systemd-analyze verify")).isEmpty(),
                 qPrintable(problemOf(verify, QStringLiteral("systemd-analyze verify"))));
        // It reports doubtful settings as warnings only; the units must have none.
        QVERIFY2(verify.output.isEmpty() && verify.errors.isEmpty(),
                 qPrintable(QString::fromUtf8(verify.output + verify.errors)));
        qInfo("systemd-analyze verify passed on the three unit files");
    }

    // An empty system for dpkg: its database knows only the packages this one depends on, as
    // this machine has them installed, and its accounts only root.
    void seedScratchRoot(const QString& root) {
        for (const char* folder :
             {"/var/lib/dpkg/info", "/var/lib/dpkg/updates", "/var/log", "/etc"}) {
            QVERIFY(QDir().mkpath(root + QLatin1String(folder)));
        }
        QByteArray status;
        for (const QString& name : dependencyNames(dependsField())) {
            const Finished stanza = run(QStringLiteral("dpkg-query"), {QStringLiteral("-s"), name});
            QVERIFY2(stanza.exitCode == 0,
                     qPrintable(name + QStringLiteral(" is not installed on this machine")));
            status += stanza.output + '\n';
            const Finished installed =
                run(QStringLiteral("dpkg-query"),
                    {QStringLiteral("-W"), QStringLiteral("-f=${binary:Package}"), name});
            QCOMPARE(installed.exitCode, 0);
            WriteTestFile(root + QStringLiteral("/var/lib/dpkg/info/") +
                              QString::fromUtf8(installed.output) + QStringLiteral(".list"),
                          {});
        }
        WriteTestFile(root + QStringLiteral("/var/lib/dpkg/status"), status);
        WriteTestFile(root + QStringLiteral("/etc/passwd"), "root:x:0:0:root:/root:/bin/bash\n");
        WriteTestFile(root + QStringLiteral("/etc/group"), "root:x:0:\n");
        WriteTestFile(root + QStringLiteral("/etc/shadow"), "root:*:19000:0:99999:7:::\n");
        WriteTestFile(root + QStringLiteral("/etc/gshadow"), "root:*::\n");
        QVERIFY(QFile::setPermissions(root + QStringLiteral("/etc/shadow"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        QVERIFY(QFile::setPermissions(root + QStringLiteral("/etc/gshadow"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    }

    // dpkg on the scratch root. Its maintainer scripts run on this machine with DPKG_ROOT set
    // (chrootless), as the scratch root has no shell of its own.
    Finished dpkg(const QString& root, const QStringList& action) {
        return run(
            QStringLiteral("dpkg"),
            QStringList{QStringLiteral("--root=") + root,
                        QStringLiteral("--log=") + root + QStringLiteral("/var/log/dpkg.log"),
                        QStringLiteral("--force-script-chrootless")} +
                action);
    }

    // The loader as the service starts it: the installed program, as the service user, headless,
    // with the user's home, which is the service's state folder, and the service's runtime
    // folder.
    void startAsService(QProcess& loader, const QString& root, const QStringList& user,
                        const QString& runtime) {
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/sbin:/usr/bin:/sbin:/bin"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("USER"), user.at(0));
        env.insert(QStringLiteral("LOGNAME"), user.at(0));
        env.insert(QStringLiteral("HOME"), root + user.at(5));
        env.insert(QStringLiteral("SHELL"), user.at(6));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        // As systemd sets it for StateDirectory=, which lists each folder.
        env.insert(QStringLiteral("STATE_DIRECTORY"),
                   root + user.at(5) + QStringLiteral(":") + root + QStringLiteral("/nowhere"));
        loader.setProcessEnvironment(env);
        loader.start(QStringLiteral("setpriv"),
                     {QStringLiteral("--reuid=") + user.at(2),
                      QStringLiteral("--regid=") + user.at(3), QStringLiteral("--clear-groups"),
                      QStringLiteral("--"),
                      root + QLatin1String(kInstallDir) + QStringLiteral("/attendance-loader")});
    }

    Finished runAsService(const QString& root, const QStringList& user, const QString& runtime) {
        QProcess loader;
        startAsService(loader, root, user, runtime);
        return finish(loader, kLoaderTimeoutMs);
    }

    // While one copy of the installed loader runs, a second start with the service's settings
    // ends at once with 0 and does nothing; the first one, killed, keeps no later start out.
    void checkSecondCopyStaysOut(const TestDatabase& database, const QString& root,
                                 const QStringList& user, const QString& runtime,
                                 const QString& image) {
        database.Execute(QStringLiteral("UPDATE SYSCONFIG SET AXIPADDRT = '%1';")
                             .arg(QLatin1String(kSilentTerminalAddress)));
        SimulatorProcess silent;
        QVERIFY2(
            silent.Start(root + QLatin1String(kInstallDir) + QStringLiteral("/terminal-simulator"),
                         TerminalArguments(image, QLatin1String(kSilentTerminalAddress)) +
                             QStringList{QStringLiteral("--stop-after"), QStringLiteral("0"),
                                         QStringLiteral("--idle-timeout"), QStringLiteral("0")}),
            qPrintable(silent.Error()));
        QProcess first;
        const auto stopFirst = qScopeGuard([&first] {
            first.kill();
            first.waitForFinished(kToolTimeoutMs);
        });
        startAsService(first, root, user, runtime);
        QVERIFY2(first.waitForStarted(kToolTimeoutMs), qPrintable(first.errorString()));
        // The first copy holds its block once the block's file is in the runtime folder.
        const QString blocks = runtime + QStringLiteral("/attendance-loader");
        QElapsedTimer waited;
        waited.start();
        while (QDir(blocks).entryList(QDir::Files).isEmpty() && waited.elapsed() < kBlockWaitMs) {
            if (first.waitForFinished(50) || first.state() != QProcess::Running) {
                break;
            }
        }
        QVERIFY2(first.state() == QProcess::Running &&
                     !QDir(blocks).entryList(QDir::Files).isEmpty(),
                 qPrintable(QStringLiteral("the first copy holds no block: ") +
                            QString::fromUtf8(first.readAllStandardError())));

        const Finished second = runAsService(root, user, runtime);
        QVERIFY2(!first.waitForFinished(0) && first.state() == QProcess::Running,
                 "the first copy ended before the second one did: the check shows nothing");
        QVERIFY2(problemOf(second, QStringLiteral("the second copy")).isEmpty(),
                 qPrintable(problemOf(second, QStringLiteral("the second copy"))));
        QCOMPARE(second.output, QByteArray());

        first.kill();
        QVERIFY(first.waitForFinished(kToolTimeoutMs));
        QCOMPARE(first.exitStatus(), QProcess::CrashExit);
        database.Execute(QStringLiteral("UPDATE SYSCONFIG SET AXIPADDRT = '%1';")
                             .arg(QLatin1String(kTerminalAddress)));
        const Finished again = runAsService(root, user, runtime);
        QVERIFY2(problemOf(again, QStringLiteral("the loader after a killed copy")).isEmpty(),
                 qPrintable(problemOf(again, QStringLiteral("the loader after a killed copy"))));
        QCOMPARE(QString::fromUtf8(again.output).trimmed(),
                 QStringLiteral("records read 3, passed over 0, inserted 0, already present 3, "
                                "late 0, committed"));
    }

private slots:
    void initTestCase() {
        QVERIFY(work_.isValid());
        const Finished architecture =
            run(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")});
        QCOMPARE(architecture.exitCode, 0);
        architecture_ = QString::fromUtf8(architecture.output).trimmed();

        // CPack packs what this build's install rules put in the package, as scripts/package
        // does from its own Release build.
        QElapsedTimer took;
        took.start();
        const QString out = work_.filePath(QStringLiteral("out"));
        const Finished cpack =
            run(QStringLiteral(CPACK_COMMAND),
                {QStringLiteral("--config"), QStringLiteral(LOADER_BUILD_DIR "/CPackConfig.cmake"),
                 QStringLiteral("-B"), out});
        QVERIFY2(problemOf(cpack, QStringLiteral("cpack")).isEmpty(),
                 qPrintable(problemOf(cpack, QStringLiteral("cpack"))));
        qInfo("package built in %lld ms", took.elapsed());
        package_ = QStringLiteral("%1/%2_%3_%4.deb")
                       .arg(out, QLatin1String(kPackageName), QStringLiteral(LOADER_VERSION),
                            architecture_);
        QVERIFY2(QFileInfo::exists(package_), qPrintable(package_));

        tree_ = work_.filePath(QStringLiteral("tree"));
        control_ = work_.filePath(QStringLiteral("control"));
        const Finished unpacked =
            run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), package_, tree_});
        QCOMPARE(unpacked.exitCode, 0);
        const Finished control =
            run(QStringLiteral("dpkg-deb"), {QStringLiteral("-e"), package_, control_});
        QCOMPARE(control.exitCode, 0);
    }

    void holdsTheProgramsTheirFilesAndTheSchedule() {
        checkFiles();
        if (QTest::currentTestFailed()) {
            return;
        }
        checkControl();
        if (QTest::currentTestFailed()) {
            return;
        }
        checkMaintainerScripts();
        if (QTest::currentTestFailed()) {
            return;
        }
        checkUnits();
    }

    // Installed into a scratch root, the package makes its user; the installed loader, run as
    // that user with the settings file made from the example, loads the terminal into the
    // database, keeps a second copy out while it runs, and the purge leaves the root as it was.
    void installsRunsAndPurges() {
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QString root = scratch.path();
        // The service user must reach the installed files, as it does under /.
        QVERIFY(QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadGroup | QFile::ExeGroup |
                                                QFile::ReadOther | QFile::ExeOther));
        seedScratchRoot(root);
        if (QTest::currentTestFailed()) {
            return;
        }
        const QHash<QString, QString> before = rootListing(root);
        const QByteArray hostPasswd = fileContent(QStringLiteral("/etc/passwd"));
        const QByteArray hostGroup = fileContent(QStringLiteral("/etc/group"));

        const Finished install = dpkg(root, {QStringLiteral("--install"), package_});
        QVERIFY2(problemOf(install, QStringLiteral("dpkg --install")).isEmpty(),
                 qPrintable(problemOf(install, QStringLiteral("dpkg --install"))));
        QCOMPARE(fileContent(QStringLiteral("/etc/passwd")), hostPasswd);
        QCOMPARE(fileContent(QStringLiteral("/etc/group")), hostGroup);

        // A system user with a group of its own, no login shell, and the service's state
        // folder for a home.
        const QStringList user =
            accountLine(root + QStringLiteral("/etc/passwd"), QLatin1String(kServiceUser));
        QCOMPARE(user.size(), 7);
        QVERIFY2(user.at(2).toInt() > 0 && user.at(2).toInt() < 1000, qPrintable(user.at(2)));
        QCOMPARE(user.at(5), QStringLiteral("/var/lib/") + QLatin1String(kServiceUser));
        QCOMPARE(user.at(6), QStringLiteral("/usr/sbin/nologin"));
        const QStringList group =
            accountLine(root + QStringLiteral("/etc/group"), QLatin1String(kServiceUser));
        QCOMPARE(group.size(), 4);
        QCOMPARE(group.at(2), user.at(3));
        const QFileInfo home(root + user.at(5));
        QVERIFY(home.isDir());
        QCOMPARE(QString::number(home.ownerId()), user.at(2));
        QCOMPARE(QString::number(home.groupId()), user.at(3));

        // The settings file from the installed example, as the README has the admin put it in
        // place: owned by root, readable by the service user's group only.
        const TestDatabase database(QString::fromLatin1(kSchool));
        const QString installed = root + QLatin1String(kInstallDir);
        const Finished scrambled = run(installed + QStringLiteral("/scramble-password"), {},
                                       firebird::Password().toUtf8() + '\n');
        QVERIFY2(problemOf(scrambled, QStringLiteral("scramble-password")).isEmpty(),
                 qPrintable(problemOf(scrambled, QStringLiteral("scramble-password"))));
        QString settings = QString::fromUtf8(
            fileContent(installed + QStringLiteral("/attendance-loader.ini.example")));
        static const QRegularExpression schooldb(QStringLiteral("^Schooldb=.*$"),
                                                 QRegularExpression::MultilineOption);
        static const QRegularExpression password(QStringLiteral("^SYSDBA=.*$"),
                                                 QRegularExpression::MultilineOption);
        QVERIFY(settings.contains(schooldb) && settings.contains(password));
        settings.replace(schooldb,
                         QStringLiteral("Schooldb=\\\\\\\\localhost\\\\fb;") + database.Path());
        settings.replace(password,
                         QStringLiteral("SYSDBA=") + QString::fromUtf8(scrambled.output).trimmed());
        const QString settingsFile = installed + QStringLiteral("/attendance-loader.ini");
        WriteTestFile(settingsFile, settings.toUtf8());
        QCOMPARE(chown(QFile::encodeName(settingsFile).constData(), 0, user.at(3).toUInt()), 0);
        QCOMPARE(chmod(QFile::encodeName(settingsFile).constData(), 0640), 0);

        // The service's runtime folder, as systemd makes it for RuntimeDirectory=.
        const QString runtime = root + QStringLiteral("/run/attendance-loader");
        QVERIFY(QDir().mkpath(runtime));
        QCOMPARE(
            chown(QFile::encodeName(runtime).constData(), user.at(2).toUInt(), user.at(3).toUInt()),
            0);
        QCOMPARE(chmod(QFile::encodeName(runtime).constData(), 0700), 0);

        const QString image =
            WriteDeviceImage(work_.filePath(QStringLiteral("image.txt")),
                             {Record(QStringLiteral("101"), 0, 2024, 3, 11, 7, 25, 0),
                              Record(QStringLiteral("102"), 0, 2024, 3, 11, 7, 40, 30),
                              Record(QStringLiteral("101"), 1, 2024, 3, 11, 13, 30, 5)});
        const QStringList rows{"11/03/2024 07:25:00 T01 I -", "11/03/2024 07:40:30 T02 L Lewat",
                               "11/03/2024 13:30:05 T01 O -"};
        SimulatorProcess terminal;
        QVERIFY2(terminal.Start(installed + QStringLiteral("/terminal-simulator"),
                                TerminalArguments(image, QLatin1String(kTerminalAddress))),
                 qPrintable(terminal.Error()));
        const Finished load = runAsService(root, user, runtime);
        QVERIFY2(problemOf(load, QStringLiteral("the installed loader")).isEmpty(),
                 qPrintable(problemOf(load, QStringLiteral("the installed loader"))));
        QCOMPARE(QString::fromUtf8(load.output).trimmed(),
                 QStringLiteral("records read 3, passed over 0, inserted 3, already present 0, "
                                "late 1, committed"));
        QCOMPARE(CommittedTeacherLog(database), rows);
        // The language setting went to the service user's home.
        const QFileInfo language(root + user.at(5) +
                                 QStringLiteral("/.config/VELMORA/attendance-loader.conf"));
        QVERIFY2(language.isFile(), qPrintable(language.filePath()));
        QCOMPARE(QString::number(language.ownerId()), user.at(2));
        // The run's record went to the service's state folder, the first of the list.
        const QFileInfo history(root + user.at(5) + QStringLiteral("/history.jsonl"));
        QVERIFY2(history.isFile(), qPrintable(history.filePath()));
        QCOMPARE(QString::number(history.ownerId()), user.at(2));
        QVERIFY(fileContent(history.filePath()).contains("\"outcome\":\"committed\""));

        checkSecondCopyStaysOut(database, root, user, runtime, image);
        if (QTest::currentTestFailed()) {
            return;
        }
        QCOMPARE(CommittedTeacherLog(database), rows);

        // The runtime folder goes with the next boot; the purge takes all the rest.
        QVERIFY(QDir(runtime).removeRecursively());
        QVERIFY(QDir(root).rmdir(QStringLiteral("run")));
        const Finished purge = dpkg(root, {QStringLiteral("--purge"), QLatin1String(kPackageName)});
        QVERIFY2(problemOf(purge, QStringLiteral("dpkg --purge")).isEmpty(),
                 qPrintable(problemOf(purge, QStringLiteral("dpkg --purge"))));
        const QHash<QString, QString> after = rootListing(root);
        // What may differ: the account files, which keep the system user (Debian leaves system
        // users in place), their backups, and dpkg's own records.
        const auto kept = [](const QString& path) {
            static const QRegularExpression accounts(
                QStringLiteral("^/etc/(passwd|group|shadow|gshadow)-?$"));
            return accounts.match(path).hasMatch() ||
                   path.startsWith(QLatin1String("/var/lib/dpkg/")) ||
                   path == QLatin1String("/var/log/dpkg.log");
        };
        QStringList changed;
        QSet<QString> paths(before.keyBegin(), before.keyEnd());
        paths.unite(QSet<QString>(after.keyBegin(), after.keyEnd()));
        for (const QString& path : paths) {
            if (!kept(path) && before.value(path) != after.value(path)) {
                changed.append(path);
            }
        }
        changed.sort();
        QVERIFY2(changed.isEmpty(), qPrintable(QStringLiteral("left behind or changed: ") +
                                               changed.join(QLatin1Char(' '))));
        QCOMPARE(dpkg(root, {QStringLiteral("--status"), QLatin1String(kPackageName)}).exitCode, 1);
    }
};

QTEST_GUILESS_MAIN(PackageTest)
#include "tst_package.moc"
