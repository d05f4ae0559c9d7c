// Where the loader finds its database and how it logs on: the settings file's name, the host
// of a network server part, the computer name, the stored password, the connect string and
// password read from real settings files, and paths that lead to no readable settings file.

#include "common/profile_reader.h"
#include "data_row.h"
#include "db/connection_logon.h"
#include "db/connection_settings.h"
#include "platform/errors.h"
#include "test_fifo.h"
#include "test_helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>
#include <sys/stat.h>

namespace {

// The mask of the settings files in use; written out here so that a change of the loader's
// constant shows as a failure rather than being followed by the tests.
constexpr char16_t ExistingFilesMask = 0x1F;

// A fixed name stands for the local computer, so every expected connect string is the same on any
// machine; ReadConnectionSettings receives it in place of the real computer name.
QString thisComputer() {
    return QStringLiteral("THISPC");
}

// The stored form of a text whose unmasked characters are plain.
QString maskedForm(const QString& plain) {
    // Each UTF-16 code unit is XORed with ExistingFilesMask. For example, 'a' (0x61) becomes 0x7E
    // '~', and masking '~' again gives back 'a'. Because XOR is its own inverse, the same function
    // both masks and unmasks.
    QString result = plain;
    for (QChar& c : result) {
        c = QChar(char16_t(c.unicode() ^ ExistingFilesMask));
    }
    return result;
}

// This gives the bytes that go after a key such as SYSDBA= in a settings file. The tests write the
// password in plain form with '_' as filler, and this function masks it.
QByteArray storedPassword(const QString& plain) {
    return maskedForm(plain).toUtf8();
}

// Builds long or padded inputs, such as the 64-character host name or the 17 trailing blanks in
// the computer-name rows.
QString repeated(char c, int count) {
    return QString(count, QLatin1Char(c));
}

// How long a copy of the program may take to start, find its settings file unreadable and end;
// far more than it needs, also in a sanitizer build on a busy machine.
constexpr int ProgramEndTimeoutMs = 60000;

// A password the scrambler accepts: 0 to 16 printable ASCII characters, no blank at either end.
QString randomPassword(QRandomGenerator& random) {
    // bounded(17u) gives a length from 0 to 16, so the empty password and the 16-character maximum
    // both occur.
    const int length = int(random.bounded(17u));
    QString password;
    for (int i = 0; i < length; ++i) {
        // When length is 1, the single character is at both ends, so it is never a blank.
        const bool atEnd = i == 0 || i == length - 1;
        const char16_t lowest = atEnd ? 0x21 : 0x20;
        // The character falls between lowest and 0x7E. Ends start at 0x21 '!' so they are never a
        // blank; inner characters start at 0x20, so inner blanks are allowed. DEL (0x7F) never
        // occurs.
        password += QChar(char16_t(lowest + random.bounded(0x7Fu - lowest)));
    }
    return password;
}

} // namespace

// Each test writes its settings into folder_, a temporary folder that is removed when the test
// object goes away. Most rows reuse the single file load.ini and overwrite it.
class ConnectionSettingsTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;

    QString writeSettings(const QByteArray& content) {
        // Every call overwrites the same load.ini, so each data row replaces the previous row's
        // content. The returned path is then handed to ReadConnectionSettings.
        return WriteTestFile(folder_.filePath(QStringLiteral("load.ini")), content);
    }

    // The settings the loader reads back from a file that stores scrambled in the form the
    // scramble-password tool prints.
    db::ConnectionSettings readBackStored(const QString& scrambled) {
        // The scrambled text is stored under SYSDBA in [DEFAULT], next to a fixed network server
        // part and database path. A correct read therefore gives both a known connect string and
        // the password.
        const QByteArray content = "[Company List]\nSchooldb=\\\\SRV\\Data;D:\\Data\\school.fdb\n"
                                   "[DEFAULT]\nSYSDBA=" +
                                   db::QuotedSettingsValue(scrambled).toUtf8() + "\n";
        return db::ReadConnectionSettings(writeSettings(content), thisComputer());
    }

    // Puts at path what the kind names: a FIFO (returned, and removed with it), a link to
    // /dev/zero, a folder, or a file one byte larger than a settings file may be.
    static std::unique_ptr<TestFifo> makeUnreadable(const QString& kind, const QString& path) {
        // Whatever an earlier data row left at the path is removed first, because a FIFO, link or
        // folder left there would make the next kind impossible to create.
        removeUnreadable(path);
        if (kind == u"fifo") {
            auto fifo = std::make_unique<TestFifo>(path);
            if (!fifo->Made()) {
                // Without the FIFO this row would test nothing, so the whole run stops instead of
                // reporting a pass.
                qFatal("cannot make the FIFO %s", qPrintable(path));
            }
            return fifo;
        }
        if (kind == u"zero") {
            QFile::link(QStringLiteral("/dev/zero"), path);
        } else if (kind == u"folder") {
            QDir().mkdir(path);
        } else {
            // The header holds a valid Company List entry. Semicolons then pad the file to exactly
            // MaxSettingsFileBytes + 1 bytes, so only its size makes it unreadable.
            QByteArray content = "[Company List]\nSchooldb=SRV;x\n";
            content += QByteArray(ProfileReader::MaxSettingsFileBytes + 1 - content.size(), ';');
            WriteTestFile(path, content);
        }
        return nullptr;
    }

    static void removeUnreadable(const QString& path) {
        // Only one of these two calls can apply: QFile::remove handles a file or link, and
        // QDir::rmdir handles an empty folder. The other call simply fails.
        QFile::remove(path);
        QDir().rmdir(path);
    }

    void verifyComesBack(const QString& password, QRandomGenerator& random) {
        // Scrambling uses the caller's generator, so the filler changes from round to round while
        // the sequence stays the same on every run.
        const QString scrambled = db::ScramblePassword(password, random);
        verifyScrambledShape(password, scrambled);
        // A failed QCOMPARE inside verifyScrambledShape returns only from that helper, so the
        // failure is checked here before the same text is read back.
        if (QTest::currentTestFailed()) {
            return;
        }
        const db::ConnectionSettings settings = readBackStored(scrambled);
        QCOMPARE(settings.password, password);
        // The connect string is checked as well, so the stored password must not disturb how the
        // rest of the file is parsed.
        QCOMPARE(settings.connectString, QStringLiteral("SRV:D:/Data/school.fdb"));
    }

    // What a scrambled text must look like: two characters per password character (two for an
    // empty password), every filler a printable character that means nothing to the settings
    // reader, every character printable ASCII or DEL.
    static void verifyScrambledShape(const QString& password, const QString& scrambled) {
        // Example: "masterkey" gives 18 characters. The empty password still gives 2, because
        // max(0, 1) is 1.
        QCOMPARE(scrambled.size(), 2 * std::max<qsizetype>(password.size(), 1));
        for (qsizetype i = 0; i < scrambled.size(); ++i) {
            const char16_t c = scrambled[i].unicode();
            QVERIFY2(c >= 0x20 && c <= 0x7F, qPrintable(QStringLiteral("position %1").arg(i + 1)));
            // Zero-based odd positions hold the filler, one after each password character. A
            // blank, a quote, ';', '#' or DEL there could change how the settings reader treats
            // the value, so each is rejected.
            if (i % 2 == 1) {
                QVERIFY2(c != u' ' && c != u'"' && c != u'\'' && c != u';' && c != u'#' &&
                             c != 0x7F,
                         qPrintable(QStringLiteral("filler at %1 is %2").arg(i + 1).arg(c)));
            }
        }
    }

private slots:
    // Every test writes into folder_, so nothing can run if the temporary folder could not be
    // made.
    void initTestCase() { QVERIFY(folder_.isValid()); }

    void settingsFileName_data() {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("expected");
        // The rows give the rule: every lowercase ".exe" in the file name becomes ".ini", even
        // inside a longer word ("my.exec" gives "my.inic"). A name that is left unchanged gets
        // ".ini" appended instead, and the folder part is never touched.
        QTest::newRow("load.exe") << "/opt/x/load.exe"
                                  << "/opt/x/load.ini";
        QTest::newRow(".exe twice") << "/opt/x/a.exe.exe"
                                    << "/opt/x/a.ini.ini";
        QTest::newRow("Linux executable") << "/opt/x/attendance-loader"
                                          << "/opt/x/attendance-loader.ini";
        QTest::newRow("capitals") << "/opt/x/LOAD.EXE"
                                  << "/opt/x/LOAD.EXE.ini";
        QTest::newRow("mixed case") << "/opt/x/Load.Exe"
                                    << "/opt/x/Load.Exe.ini";
        QTest::newRow(".exe inside the name") << "/opt/x/my.exec"
                                              << "/opt/x/my.inic";
        QTest::newRow(".exe in the folder only") << "/opt/x.exe/load"
                                                 << "/opt/x.exe/load.ini";
        QTest::newRow(".exe in folder and name") << "/opt/x.exe/load.exe"
                                                 << "/opt/x.exe/load.ini";
        QTest::newRow("no folder") << "load.exe"
                                   << "load.ini";
    }
    void settingsFileName() {
        QFETCH(QString, executable);
        QFETCH(QString, expected);
        QCOMPARE(db::SettingsFileName(executable), expected);
    }

    void uncHostName_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The rows give the rule: two backslashes, a non-empty host, one backslash and a non-empty
        // share. Otherwise the result is empty. Text after the share, including a trailing blank,
        // is ignored, and a leading blank or forward slashes give no host.
        QTest::newRow("host, share and folder") << "\\\\SRV\\Data\\School"
                                                << "SRV";
        QTest::newRow("host and share") << "\\\\SRV\\Data"
                                        << "SRV";
        QTest::newRow("share with a trailing backslash") << "\\\\SRV\\Data\\"
                                                         << "SRV";
        QTest::newRow("address as host") << "\\\\192.168.1.5\\Data"
                                         << "192.168.1.5";
        QTest::newRow("blank after the share") << "\\\\SRV\\Data "
                                               << "SRV";
        QTest::newRow("host alone") << "\\\\SRV"
                                    << "";
        QTest::newRow("nothing after the host's backslash") << "\\\\SRV\\"
                                                            << "";
        QTest::newRow("empty share name") << "\\\\SRV\\\\Data"
                                          << "";
        QTest::newRow("empty host") << "\\\\\\Data"
                                    << "";
        QTest::newRow("two backslashes only") << "\\\\"
                                              << "";
        QTest::newRow("drive path") << "C:\\Data"
                                    << "";
        QTest::newRow("bare host") << "SRV"
                                   << "";
        QTest::newRow("bare address") << "192.168.1.5"
                                      << "";
        QTest::newRow("Linux path") << "/srv/data"
                                    << "";
        QTest::newRow("slashes instead of backslashes") << "//SRV/Data"
                                                        << "";
        QTest::newRow("one backslash") << "\\SRV\\Data"
                                       << "";
        QTest::newRow("blank before the backslashes") << " \\\\SRV\\Data"
                                                      << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void uncHostName() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(db::UncHostName(text), expected);
    }

    void computerNameFrom_data() {
        QTest::addColumn<QString>("systemName");
        QTest::addColumn<QString>("expected");
        // The rows give the rule: the name is cut at a zero character and its ends are trimmed of
        // blanks and controls. A raw name of 20 or more UTF-8 bytes gives an empty result; 'é'
        // counts as two bytes.
        QTest::newRow("ordinary name") << "SCHOOL-PC"
                                       << "SCHOOL-PC";
        QTest::newRow("19 characters kept") << "ABCDEFGHIJKLMNOPQRS"
                                            << "ABCDEFGHIJKLMNOPQRS";
        QTest::newRow("20 characters cannot be read") << "ABCDEFGHIJKLMNOPQRST"
                                                      << "";
        QTest::newRow("64 characters cannot be read") << repeated('h', 64) << "";
        QTest::newRow("19 characters but 20 bytes")
            << repeated('A', 18) + QStringLiteral("é") << "";
        QTest::newRow("18 characters in 19 bytes")
            << repeated('A', 17) + QStringLiteral("é") << repeated('A', 17) + QStringLiteral("é");
        QTest::newRow("blanks and controls trimmed") << " \t PC\x01\x1f \n"
                                                     << "PC";
        QTest::newRow("inner blank kept") << " PC 1 "
                                          << "PC 1";
        QTest::newRow("name ends at a zero") << QString::fromUtf8("PC \0rest", 8) << "PC";
        // The raw name is exactly 19 bytes (2 letters and 17 blanks), so it passes the length
        // limit before trimming leaves "PC".
        QTest::newRow("trailing blanks within 19 bytes") << "PC" + repeated(' ', 17) << "PC";
        QTest::newRow("empty") << ""
                               << "";
    }
    void computerNameFrom() {
        QFETCH(QString, systemName);
        QFETCH(QString, expected);
        QCOMPARE(db::ComputerNameFrom(systemName), expected);
    }

    void computerNameIsTheHostNameByTheRule() {
        // Ties the real computer name to the same rule that the rows above test, applied to
        // QSysInfo's host name.
        QCOMPARE(db::ComputerName(), db::ComputerNameFrom(QSysInfo::machineHostName()));
    }

    void unmaskText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Each row is the XOR of its input with 0x1F. For example, '0' (0x30) becomes '/' (0x2F),
        // and U+5B66 becomes U+5B79 because only the low bits change.
        QTest::newRow("letters") << "abc"
                                 << "~}|";
        QTest::newRow("blank and question mark") << " ?"
                                                 << "? ";
        QTest::newRow("backquote becomes DEL") << "`"
                                               << "\x7f";
        QTest::newRow("digits") << "09"
                                << "/&";
        QTest::newRow("above U+00FF: low byte only")
            << QStringLiteral("\u5B66") << QStringLiteral("\u5B79");
        QTest::newRow("empty") << ""
                               << "";
    }
    void unmaskText() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(db::UnmaskText(text), expected);
        // Unmasking the expected text must return the input, so each row also checks that the
        // function is its own inverse.
        QCOMPARE(db::UnmaskText(expected), text);
    }

    void unmaskTextIsItsOwnInverseForEveryCodeUnit() {
        QString all;
        // All 65536 code units are included, lone surrogates among them, so a conversion through
        // UTF-8 or UTF-32 would show up as a change in size or content.
        for (int code = 0; code <= 0xFFFF; ++code) {
            all += QChar(char16_t(code));
        }
        const QString once = db::UnmaskText(all);
        QCOMPARE(once.size(), all.size());
        QCOMPARE(db::UnmaskText(once), all);
        for (qsizetype i = 0; i < all.size(); ++i) {
            // Flipping the low five bits keeps a code unit inside its surrogate range. These
            // checks confirm that no surrogate is created or lost.
            QCOMPARE(once[i].isHighSurrogate(), all[i].isHighSurrogate());
            QCOMPARE(once[i].isLowSurrogate(), all[i].isLowSurrogate());
        }
    }

    // Inputs are written unmasked, filler as "_", and masked by the test.
    void decodePassword_data() {
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("expected");
        // clang-format off
        DataRow("password with filler", "s_e_c_r_e_t_", "secret");
        DataRow("filler is ignored whatever it is", "sxe\"c;r#e t'", "secret");
        DataRow("no filler after the last character", "a_b", "ab");
        DataRow("one character", "a", "a");
        DataRow("16 characters in 32", "0_1_2_3_4_5_6_7_8_9_A_B_C_D_E_F_", "0123456789ABCDEF");
        DataRow("beyond position 31 nothing counts", "0_1_2_3_4_5_6_7_8_9_A_B_C_D_E_F_GxHxI", "0123456789ABCDEF");
        DataRow("31 characters", "0_1_2_3_4_5_6_7_8_9_A_B_C_D_E_F", "0123456789ABCDEF");
        DataRow("blanks at the ends dropped", " _a_ _b_ _", "a b");
        DataRow("controls at the ends dropped", "\t_a_\x01_", "a");
        DataRow("blank-only password is empty", " _ _", "");
        DataRow("backquote", "`_`_", "``");
        DataRow("empty", "", "");
        // clang-format on
    }
    void decodePassword() {
        QFETCH(QString, plain);
        QFETCH(QString, expected);
        // The plain input goes through maskedForm first, so DecodePassword receives the stored
        // form, just as it would when read from a file.
        QCOMPARE(db::DecodePassword(maskedForm(plain)), expected);
    }

    void scrambledPasswordComesBack_data() {
        QTest::addColumn<QString>("password");
        QTest::newRow("empty") << "";
        QTest::newRow("ordinary") << "masterkey";
        QTest::newRow("16 characters") << "0123456789abcdef";
        QTest::newRow("double quote") << "\"";
        QTest::newRow("single quote") << "'";
        QTest::newRow("quotes at both ends") << "\"x\"";
        QTest::newRow("unmatched quotes") << "'x\"";
        QTest::newRow("comment signs") << ";#x;#";
        QTest::newRow("backquotes") << "```";
        QTest::newRow("inner blanks") << "a  b c";
        QTest::newRow("backslashes") << "\\\\SRV\\";
        QTest::newRow("INI punctuation") << "[x]=y";
        // Each row has a character that could disturb a settings value (quotes, comment signs,
        // backslashes, brackets) or covers the blocks of 32 that printable ASCII spans.
        QTest::newRow("every block of 32") << "!A`a~";
    }
    void scrambledPasswordComesBack() {
        QFETCH(QString, password);
        // A fixed seed with 20 rounds tries 20 different fillers for one password and repeats
        // exactly on every run. The loop stops at the first failure so that one fault is not
        // reported 20 times.
        QRandomGenerator random(7);
        for (int round = 0; round < 20 && !QTest::currentTestFailed(); ++round) {
            verifyComesBack(password, random);
        }
    }

    void randomPasswordsComeBack() {
        // With a fixed seed, a failing random password appears again on the next run. The same
        // generator produces both the passwords and their filler.
        QRandomGenerator random(20240611);
        for (int round = 0; round < 2500 && !QTest::currentTestFailed(); ++round) {
            const QString password = randomPassword(random);
            verifyComesBack(password, random);
        }
    }

    void scrambleRefuses_data() {
        QTest::addColumn<QString>("password");
        // Each row breaks exactly one of the rules that randomPassword keeps: more than 16
        // characters, a blank at an end, or a character outside 0x20 to 0x7E.
        QTest::newRow("17 characters") << "0123456789abcdefg";
        QTest::newRow("leading blank") << " secret";
        QTest::newRow("trailing blank") << "secret ";
        QTest::newRow("a blank alone") << " ";
        QTest::newRow("tab") << "sec\tret";
        QTest::newRow("line end") << "sec\nret";
        QTest::newRow("zero character") << QString::fromUtf8("sec\0ret", 7);
        QTest::newRow("DEL") << "sec\x7fret";
        QTest::newRow("non-ASCII") << QStringLiteral("sécret");
        QTest::newRow("outside the 8-bit range") << QStringLiteral("学校");
    }
    void scrambleRefuses() {
        QFETCH(QString, password);
        QRandomGenerator random(1);
        // A refusal must be an InputError; returning any text counts as a failure.
        QVERIFY_THROWS_EXCEPTION(platform::InputError, db::ScramblePassword(password, random));
    }

    void readConnectionSettings_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("connectString");
        QTest::addColumn<QString>("password");

        const QByteArray list = "[Company List]\nSchooldb=";
        const QByteArray passwordSection =
            "\n[DEFAULT]\nSYSDBA=" + storedPassword(QStringLiteral("m_a_s_t_e_r_")) + "\n";

        // The value is split at its first ';' into a server part and a database path. The host
        // comes from UncHostName, and backslashes in the path become slashes. Example:
        // "\\SRV\Data;D:\Data\school.fdb" gives "SRV:D:/Data/school.fdb". The password is the
        // decoded SYSDBA value from [DEFAULT].
        DataRow("network server part",
                list + "\\\\SRV\\Data;D:\\Data\\school.fdb" + passwordSection,
                "SRV:D:/Data/school.fdb", "master");
        DataRow("deeper network path", list + "\\\\SRV\\Data\\School;D:\\x.fdb\n", "SRV:D:/x.fdb",
                "");
        // When the host is empty, the computer name is used instead. Without a ';' the whole value
        // is the path, so "D:\Data\school.fdb" gives "THISPC:D:/Data/school.fdb".
        DataRow("no separator: all of it is the path", list + "D:\\Data\\school.fdb\n",
                thisComputer() + ":D:/Data/school.fdb", "");
        DataRow("no separator, Linux path", list + "/srv/firebird/school.fdb\n",
                thisComputer() + ":/srv/firebird/school.fdb", "");
        DataRow("bare host", list + "SRV;x\n", thisComputer() + ":x", "");
        DataRow("bare address", list + "192.168.1.5;x\n", thisComputer() + ":x", "");
        DataRow("network host without share", list + "\\\\SRV;x\n", thisComputer() + ":x", "");
        DataRow("network host and backslash", list + "\\\\SRV\\;x\n", thisComputer() + ":x", "");
        DataRow("path with slashes unchanged", list + "\\\\SRV\\Data;D:/Data/s.fdb\n",
                "SRV:D:/Data/s.fdb", "");
        DataRow("second separator stays in the path", list + "\\\\SRV\\Data;D:\\a;b.fdb\n",
                "SRV:D:/a;b.fdb", "");
        DataRow("blank after the separator kept", list + "\\\\SRV\\Data; D:\\x.fdb\n",
                "SRV: D:/x.fdb", "");
        DataRow("blank before the separator", list + "\\\\SRV\\Data ;D:\\x.fdb\n", "SRV:D:/x.fdb",
                "");
        DataRow("empty server part", list + ";D:\\x.fdb\n", thisComputer() + ":D:/x.fdb", "");
        DataRow("empty path", list + "\\\\SRV\\Data;\n", "SRV:", "");
        DataRow("empty value", list + "\n", thisComputer() + ":", "");
        // Surrounding double quotes are removed before the split. A blank just inside them stays,
        // and then UncHostName finds no host.
        DataRow("quoted value", list + "\"\\\\SRV\\Data;D:\\x.fdb\"\n", "SRV:D:/x.fdb", "");
        DataRow("quoted value with a leading blank", list + "\" \\\\SRV\\Data;D:\\x.fdb\"\n",
                thisComputer() + ":D:/x.fdb", "");
        // Section and key names are matched whatever the letters' case, for both Company List and
        // the password.
        DataRow("names in other letter case",
                QByteArray("[company LIST]\nSCHOOLDB=\\\\SRV\\Data;D:\\x.fdb\n[default]\nsysdba=") +
                    storedPassword(QStringLiteral("k_e_y_")),
                "SRV:D:/x.fdb", "key");
        DataRow("missing section", QByteArray("[DEFAULT]\nSchooldb=SRV;x\n"), thisComputer() + ":",
                "");
        DataRow("missing key", QByteArray("[Company List]\nSchool=\\\\SRV\\Data;x\n"),
                thisComputer() + ":", "");
        // The stored password has 18 characters, but only the first 16, from the first 32
        // positions, are read.
        DataRow("password beyond 16 characters ignored",
                list + "x" + "\n[DEFAULT]\nSYSDBA=" +
                    storedPassword(QStringLiteral("0_1_2_3_4_5_6_7_8_9_A_B_C_D_E_F_G_H_")),
                thisComputer() + ":x", "0123456789ABCDEF");
        DataRow("password key missing", list + "x\n[DEFAULT]\nUSER=SYSDBA\n", thisComputer() + ":x",
                "");
    }
    void readConnectionSettings() {
        QFETCH(QByteArray, content);
        QFETCH(QString, connectString);
        QFETCH(QString, password);
        const db::ConnectionSettings settings =
            db::ReadConnectionSettings(writeSettings(content), thisComputer());
        QCOMPARE(settings.connectString, connectString);
        QCOMPARE(settings.password, password);
    }

    // The user and the role: SYSDBA and none by default, and the password under the key named
    // after the user, whatever the letters' case.
    void readUserAndRole_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("password");
        // Only the server part has to be valid for these rows. The two password keys, SYSDBA and
        // loader, sit side by side, so the key chosen shows which user was read.
        const QByteArray list = "[Company List]\nSchooldb=\\\\SRV\\Data;x\n";
        const QByteArray admin = "SYSDBA=" + storedPassword(QStringLiteral("m_a_s_t_e_r_")) + "\n";
        const QByteArray loader = "loader=" + storedPassword(QStringLiteral("l_o_a_d_")) + "\n";
        DataRow("no Database section", list + "[DEFAULT]\n" + admin, "SYSDBA", "", "master");
        DataRow("empty User and Role", list + "[DEFAULT]\n" + admin + "[Database]\nUser=\nRole=\n",
                "SYSDBA", "", "master");
        // User=LOADER finds the lowercase key loader=, so the password lookup ignores case.
        DataRow("a user and a role",
                list + "[DEFAULT]\n" + admin + loader +
                    "[Database]\nUser=LOADER\nRole=ATTENDANCE_LOADER\n",
                "LOADER", "ATTENDANCE_LOADER", "load");
        // Even when a SYSDBA password is present, a user whose own key is missing gets an empty
        // password.
        DataRow("a user without its password key",
                list + "[DEFAULT]\n" + admin + "[Database]\nUser=OFFICE\n", "OFFICE", "", "");
    }
    void readUserAndRole() {
        QFETCH(QByteArray, content);
        QFETCH(QString, user);
        QFETCH(QString, role);
        QFETCH(QString, password);
        const db::ConnectionSettings settings =
            db::ReadConnectionSettings(writeSettings(content), thisComputer());
        QCOMPARE(settings.user, user);
        QCOMPARE(settings.role, role);
        QCOMPARE(settings.password, password);
    }

    // A name the server would read otherwise than it stands, or that is no name at all, is
    // refused with the key and the value, rather than logging on as someone else.
    void malformedUserOrRoleIsRefused_data() {
        QTest::addColumn<QByteArray>("line");
        DataRow("user with a quote", QByteArray("User=O'Neil"));
        DataRow("user with a blank", QByteArray("User=school loader"));
        // A 31-character name is allowed here, so 32 characters is the first length to be refused.
        DataRow("user of 32 characters", "User=" + QByteArray(32, 'A'));
        DataRow("role starting with a digit", QByteArray("Role=1LOADER"));
        DataRow("role with a semicolon", QByteArray("Role=LOADER;DROP"));
    }
    void malformedUserOrRoleIsRefused() {
        QFETCH(QByteArray, line);
        // The file holds only a [Database] section, so nothing other than the malformed line could
        // be the cause of the refusal.
        const QString file = writeSettings("[Database]\n" + line + "\n");
        try {
            db::ReadConnectionSettings(file, thisComputer());
            // If no InputError is thrown, the row fails.
            QFAIL("read");
        } catch (const platform::InputError& error) {
            // The message must contain the section and the line exactly as written, so the user
            // can find it in the file.
            QVERIFY2(error.text().contains(QStringLiteral("section [Database]: ") +
                                           QString::fromUtf8(line) +
                                           QStringLiteral(" is not valid")),
                     qPrintable(error.text()));
        }
    }

    // The scrambled password hides nothing from a user who can read the file: a file others
    // may read is named with its mode; one for its owner and group only is not.
    void settingsFileReadableByOthersIsTold_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("told");
        // Only the read bit for others (0004) matters. 0644 and 0604 have it and are reported;
        // 0640 and 0600 lack it and give no warning.
        DataRow("0644", 0644, "(mode 0644)");
        DataRow("0604", 0604, "(mode 0604)");
        DataRow("0640", 0640, "");
        DataRow("0600", 0600, "");
    }
    void settingsFileReadableByOthersIsTold() {
        QFETCH(int, mode);
        QFETCH(QString, told);
        const QString file = writeSettings("[DEFAULT]\nSYSDBA=x\n");
        // The mode is set directly with chmod. Otherwise the permissions that WriteTestFile leaves
        // would decide the result.
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), static_cast<mode_t>(mode)), 0);
        const QString warning = db::SettingsFileExposure(file);
        if (told.isEmpty()) {
            QCOMPARE(warning, QString());
        } else {
            QVERIFY2(warning.contains(file) && warning.contains(told) &&
                         warning.contains(QStringLiteral("chmod 0640")),
                     qPrintable(warning));
        }
        // A file that does not exist gives no warning rather than an error.
        QCOMPARE(db::SettingsFileExposure(folder_.filePath(QStringLiteral("none.ini"))), QString());
    }

    void missingSettingsFileGivesComputerNameAlone() {
        // Under the capitals rule, "LOAD.EXE" maps to "LOAD.EXE.ini", a name that no test writes,
        // so the file is known to be absent.
        const QString executable = folder_.filePath(QStringLiteral("LOAD.EXE"));
        const db::ConnectionSettings settings =
            db::ReadConnectionSettings(db::SettingsFileName(executable), thisComputer());
        // An absent file is not an error: the connect string is just the computer name and ':'.
        QCOMPARE(settings.connectString, thisComputer() + QStringLiteral(":"));
        QCOMPARE(settings.password, QString());
    }

    // A path that leads to no settings file that can be read (a FIFO would keep the loader
    // waiting, /dev/zero would fill its memory) is an error naming the file, never a hang,
    // a crash or a quiet connect with empty settings.
    void unreadableSettingsFileIsAnError_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        DataRow("FIFO", "fifo", "is a FIFO (named pipe), not a regular file");
        DataRow("link to /dev/zero", "zero", "is a character device, not a regular file");
        DataRow("folder", "folder", "is a folder, not a regular file");
        DataRow("too large", "large",
                QStringLiteral("holds %1 bytes, more than the %2 bytes such a file may hold")
                    .arg(ProfileReader::MaxSettingsFileBytes + 1)
                    .arg(ProfileReader::MaxSettingsFileBytes));
    }
    void unreadableSettingsFileIsAnError() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QString file = folder_.filePath(QStringLiteral("unreadable.ini"));
        // The returned FIFO object is kept until the end of the test, so the FIFO stays in place
        // while it is read.
        const auto fifo = makeUnreadable(kind, file);
        try {
            const db::ConnectionSettings settings =
                db::ReadConnectionSettings(file, thisComputer());
            // Reaching this line means the unreadable file was read, and the message shows what
            // came of it.
            QFAIL(qPrintable(QStringLiteral("read as %1").arg(settings.connectString)));
        } catch (const platform::InputError& error) {
            QVERIFY2(error.text().contains(QStringLiteral("Settings file %1 ").arg(file) + reason),
                     qPrintable(error.text()));
        }
        if (fifo) {
            // For the FIFO, the check fails if ReaderReleased reports true, with the message that
            // the reader waited for a writer.
            QVERIFY2(!fifo->ReaderReleased(), "the reader waited for a writer");
        }
    }

    // The program itself, run unattended with such a settings file beside it, tells the user
    // what is wrong with the file and ends with the code of a reported error.
    void programReportsAnUnreadableSettingsFile_data() { unreadableSettingsFileIsAnError_data(); }
    void programReportsAnUnreadableSettingsFile() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QString program = folder_.filePath(QStringLiteral("program/attendance-loader"));
        // The copy goes into a folder of its own, so its settings file, attendance-loader.ini, is
        // separate from the files other tests write.
        QVERIFY(QDir().mkpath(QFileInfo(program).path()));
        // The loader is copied only once; later data rows reuse the copy and change only its
        // settings file.
        QVERIFY(QFile::exists(program) || QFile::copy(QStringLiteral(LOADER_EXECUTABLE), program));
        const QString settings = db::SettingsFileName(program);
        const auto fifo = makeUnreadable(kind, settings);

        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The XDG folders point into a fresh temporary folder, and STATE_DIRECTORY is removed.
        // This keeps the run from using the runtime, configuration or state folders of whoever
        // runs the tests.
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
        environment.remove(QStringLiteral("STATE_DIRECTORY"));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), home.path());
        // Removing the display variables leaves the copy without a display, so it runs unattended.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            environment.remove(QLatin1String(name));
        }
        QProcess run;
        run.setProcessEnvironment(environment);
        run.start(program, {});
        const bool ended = run.waitForFinished(ProgramEndTimeoutMs);
        if (!ended) {
            // A run that has not finished is killed, and the test waits again so it is reaped
            // before its error output is read. The verification below then reports that it did not
            // end.
            run.kill();
            run.waitForFinished();
        }
        // Standard error is read before any check, so every failure message below can show what
        // the program printed.
        const QString errors = QString::fromLocal8Bit(run.readAllStandardError());
        QVERIFY2(ended, "the program did not end");
        QCOMPARE(run.exitStatus(), QProcess::NormalExit);
        QVERIFY2(errors.contains(QStringLiteral("Settings file %1 ").arg(settings) + reason),
                 qPrintable(errors));
        // Exit code 2 is the code for a reported error; a crash would already have failed the
        // NormalExit check above.
        QCOMPARE(run.exitCode(), 2);
        if (fifo) {
            QVERIFY2(!fifo->ReaderReleased(), "the program waited for a writer");
        }
        // The unreadable entry is removed so the copy's folder holds nothing of this row when the
        // next row starts.
        removeUnreadable(settings);
    }

    // A computer name too long to be read leaves the local computer as localhost, not as an
    // empty host the database client would take for part of a file name.
    void unreadableComputerNameMeansLocalhost() {
        const QString file = writeSettings("[Company List]\nSchooldb=D:\\x.fdb\n");
        // This name is well over 19 bytes, so ComputerNameFrom gives an empty name, and the
        // connect string must begin with localhost instead of ':'.
        const QString longName = QStringLiteral("ip-172-31-22-117.ec2.internal");
        QCOMPARE(db::ReadConnectionSettings(file, db::ComputerNameFrom(longName)).connectString,
                 QStringLiteral("localhost:D:/x.fdb"));
        // A readable name is still used as given, so localhost replaces only an empty computer
        // name.
        QCOMPARE(db::ReadConnectionSettings(file, QStringLiteral("SCHOOLPC")).connectString,
                 QStringLiteral("SCHOOLPC:D:/x.fdb"));
    }
};

// The tests run without a GUI application object, and the moc output below supplies the slots'
// meta-object.
QTEST_GUILESS_MAIN(ConnectionSettingsTest)
#include "tst_connection_settings.moc"
