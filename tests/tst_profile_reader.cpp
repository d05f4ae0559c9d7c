// The settings reader on real files: names, blanks, quotes, comments, repeated names, line ends
// and the length limit; paths that lead to no settings file at all.

#include "common/profile_reader.h"
#include "data_row.h"
#include "platform/errors.h"
#include "test_fifo.h"
#include "test_helpers.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString defaultValue() {
    // The default is kept distinct from an empty string, so rows that expect a missing value and
    // rows that expect an empty value cannot be confused.
    return QStringLiteral("<default>");
}

// A value of the given length whose characters differ along it, so that a cut at the wrong
// place shows.
QByteArray longValue(int length) {
    QByteArray value;
    for (int i = 0; i < length; ++i) {
        // The letters cycle a to z, so a cut one character early or late ends on a different
        // letter: the 2047-character cut ends at index 2046, and 2046 % 26 = 18 gives 's'.
        value += char('a' + i % 26);
    }
    return value;
}

} // namespace

class ProfileReaderTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;

    QString writeSettings(const QByteArray& content) {
        // Every call overwrites the same settings.ini in the temporary folder and returns its
        // path.
        return WriteTestFile(folder_.filePath(QStringLiteral("settings.ini")), content);
    }

private slots:
    void initTestCase() { QVERIFY(folder_.isValid()); }

    void readsValue_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");

        const QString s = QStringLiteral("S");
        const QString k = QStringLiteral("k");

        // Names
        // clang-format off
        DataRow("plain value", QByteArray("[Company List]\nSchooldb=x\n"), "Company List", "Schooldb", "x");
        // Section and key names match without regard to case, whether the case differs in the file
        // or in the names asked for.
        DataRow("section in the file in other case", QByteArray("[company LIST]\nSchooldb=x\n"), "Company List", "Schooldb", "x");
        DataRow("key in the file in other case", QByteArray("[Company List]\nSCHOOLDB=x"), "Company List", "Schooldb", "x");
        DataRow("names asked for in other case", QByteArray("[Company List]\nSchooldb=x\n"), "COMPANY list", "schoolDB", "x");
        DataRow("key of another section is not seen", QByteArray("[T]\nk=1\n[S]\nj=2\n"), s, k, defaultValue());
        DataRow("key before any section is not seen", QByteArray("k=1\n[S]\nj=2\n"), s, k, defaultValue());
        // Names must match whole: [S2] is not section S, and key= is not k.
        DataRow("section name that only begins the same", QByteArray("[S2]\nk=1\n"), s, k, defaultValue());
        DataRow("key name that only begins the same", QByteArray("[S]\nkey=1\n"), s, k, defaultValue());

        // Blanks
        DataRow("blanks and tabs around names and value", QByteArray(" [ \tCompany List\t ] \n \t Schooldb \t=  \t x  y \t \n"), "Company List", "Schooldb", "x  y");
        DataRow("indented key is a key of its own", QByteArray("[S]\nj=1\n    k=2\n"), s, k, "2");
        DataRow("text after the closing bracket", QByteArray("[S] ; remark\nk=1\n"), s, k, "1");
        // A header with no closing bracket still opens the section.
        DataRow("section header without closing bracket", QByteArray("[S\nk=1\n"), s, k, "1");

        // Quotes
        DataRow("double quotes keep blanks", QByteArray("[S]\nk=\"  x  \"\n"), s, k, "  x  ");
        DataRow("single quotes keep blanks", QByteArray("[S]\nk=' x '\n"), s, k, " x ");
        DataRow("blanks outside the quotes dropped", QByteArray("[S]\nk=  \"x\"\t \n"), s, k, "x");
        // Only the outer pair goes; the inner quotes are kept as text.
        DataRow("only one pair of quotes goes", QByteArray("[S]\nk=\"\"x\"\"\n"), s, k, "\"x\"");
        DataRow("empty quotes", QByteArray("[S]\nk=\"\"\n"), s, k, "");
        // A double quote and a single quote do not form a pair, so both stay.
        DataRow("unmatched quotes stay", QByteArray("[S]\nk=\"x'\n"), s, k, "\"x'");
        DataRow("opening quote only", QByteArray("[S]\nk=\"x\n"), s, k, "\"x");
        DataRow("closing quote only", QByteArray("[S]\nk=x'\n"), s, k, "x'");
        // A lone quote character does not pair with itself.
        DataRow("a single quote character", QByteArray("[S]\nk=\"\n"), s, k, "\"");
        DataRow("quotes inside the value stay", QByteArray("[S]\nk=a\"b\"c\n"), s, k, "a\"b\"c");

        // Repeated names
        DataRow("first key wins", QByteArray("[S]\nk=1\nK=2\n"), s, k, "1");
        DataRow("first section wins", QByteArray("[S]\nk=1\n[s]\nk=2\n"), s, k, "1");
        // Only the first section of a name is searched: a key that appears only under a later [ s
        // ] is not found, even with another section in between (next row).
        DataRow("repeated section is not merged", QByteArray("[S]\nj=1\n[ s ]\nk=2\n"), s, k, defaultValue());
        DataRow("other section between repeats", QByteArray("[S]\nj=1\n[T]\nk=0\n[S]\nk=2\n"), s, k, defaultValue());

        // Comments and lines that are not keys
        DataRow("semicolon comment", QByteArray("[S]\n;k=1\nk=2\n"), s, k, "2");
        DataRow("hash comment", QByteArray("[S]\n#k=1\nk=2\n"), s, k, "2");
        DataRow("indented comments", QByteArray("[S]\n  ; k=1\n\t# k=3\nk=2\n"), s, k, "2");
        DataRow("semicolon comment is no key of that name", QByteArray("[S]\n;k=1\n"), s, ";k", defaultValue());
        DataRow("hash comment is no key of that name", QByteArray("[S]\n  #k=1\n"), s, "#k", defaultValue());
        DataRow("commented-out section header", QByteArray("[S]\n;[T]\nk=1\n"), s, k, "1");
        // Semicolons and hashes inside a value are not comments, even after a blank, so a path
        // list holding ; is kept whole.
        DataRow("semicolon inside the value", QByteArray("[S]\nk=\\\\SRV\\Data;D:\\Data\\school.fdb\n"), s, k, "\\\\SRV\\Data;D:\\Data\\school.fdb");
        DataRow("semicolon after a blank inside the value", QByteArray("[S]\nk=a ;b\n"), s, k, "a ;b");
        DataRow("hash inside the value", QByteArray("[S]\nk=a #b\n"), s, k, "a #b");
        // Lines without '=' are skipped, and a colon does not separate a key from its value.
        DataRow("line without equals is ignored", QByteArray("[S]\nk\nk 1\nk=2\n"), s, k, "2");
        DataRow("colon is no separator", QByteArray("[S]\nk: 1\nk=2\n"), s, k, "2");
        // The line is split at its first '=', so any later '=' belongs to the value.
        DataRow("equals inside the value", QByteArray("[S]\nk=a=b\n"), s, k, "a=b");
        DataRow("line with empty key does not disturb", QByteArray("[S]\n=orphan\nk=1\n"), s, k, "1");
        // An empty key name is never matched, even though the section holds a line with an empty
        // key.
        DataRow("empty key is never found", QByteArray("[S]\n=orphan\nk=1\n"), s, "", defaultValue());

        // Line ends and encoding
        DataRow("CR LF line ends", QByteArray("[S]\r\nj=0\r\nk=1\r\n"), s, k, "1");
        // The CR is dropped before the quotes are matched; otherwise the closing quote would not
        // end the value.
        DataRow("CR LF after a quoted value", QByteArray("[S]\r\nk=\"x \"\r\n"), s, k, "x ");
        DataRow("CR LF after the section header", QByteArray("[S]  \r\nk=1"), s, k, "1");
        DataRow("UTF-8 value", QStringLiteral("[S]\nk=Sekolah Kébangsaan 学校\n").toUtf8(), s, k, QStringLiteral("Sekolah Kébangsaan 学校"));
        // A UTF-8 byte-order mark is skipped, so the first header still reads as [S].
        DataRow("byte-order mark", QByteArray("\xEF\xBB\xBF[S]\nk=1\n"), s, k, "1");

        // Empty and missing
        DataRow("empty value is not missing", QByteArray("[S]\nk=\nj=2\n"), s, k, "");
        DataRow("blank value is empty", QByteArray("[S]\nk= \t \n"), s, k, "");
        DataRow("missing key", QByteArray("[S]\nj=1\n"), s, k, defaultValue());
        DataRow("missing section", QByteArray("[T]\nk=1\n"), s, k, defaultValue());
        DataRow("empty file", QByteArray(), s, k, defaultValue());
        DataRow("comments only", QByteArray(";[S]\n#k=1\n"), s, k, defaultValue());

        // Length limit
        const QByteArray value = longValue(3000);
        // The limit is 2047 characters; each limit row expects the first 2047 characters of the
        // same 3000-character value.
        const QString cut = QString::fromLatin1(value.left(2047));
        DataRow("3000 characters cut to 2047", QByteArray("[S]\nk=" + value + "\nj=1\n"), s, k, cut);
        // The cut is made after the quotes and blanks are removed, so the quotes and the leading
        // blanks do not count toward the 2047.
        DataRow("cut after the quotes are removed", QByteArray("[S]\nk=\"" + value + "\"\n"), s, k, cut);
        DataRow("cut after the blanks are dropped", QByteArray("[S]\nk=     " + value + "\n"), s, k, cut);
        DataRow("2047 characters kept whole", QByteArray("[S]\nk=" + value.left(2047) + "\n"), s, k, cut);
        DataRow("2048 characters lose the last", QByteArray("[S]\nk=" + value.left(2048) + "\n"), s, k, cut);
        // The emoji starts at position 2047 and needs more than one unit there, so the expected
        // value drops it whole instead of keeping half of it.
        const QString beforeEmoji = QString(2046, QLatin1Char('a'));
        DataRow("cut never splits a character in two", (QStringLiteral("[S]\nk=") + beforeEmoji + QStringLiteral("\U0001F600b\n")).toUtf8(), s, k, beforeEmoji);
        // clang-format on
    }
    void readsValue() {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        // Each row is checked twice, once through a real file and once through FindProfileString
        // on the same bytes, so reading the file and parsing its text must agree.
        QCOMPARE(
            ProfileReader::ReadProfileString(writeSettings(content), section, key, defaultValue()),
            expected);
        QCOMPARE(ProfileReader::FindProfileString(content, section, key, defaultValue()), expected);
    }

    // A settings file that is not there gives the default, without an error.
    void missingFileGivesDefault_data() {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("missing file") << folder_.filePath(QStringLiteral("missing.ini"));
        QTest::newRow("file in a missing folder")
            << folder_.filePath(QStringLiteral("no-such-folder/settings.ini"));
        QTest::newRow("a file taken for a folder")
            << writeSettings("[S]\nk=1\n") + QStringLiteral("/settings.ini");
        const QString dangling = folder_.filePath(QStringLiteral("dangling.ini"));
        // The link target is never created, so the link dangles.
        QFile::link(folder_.filePath(QStringLiteral("gone.ini")), dangling);
        QTest::newRow("link to a missing file") << dangling;
        // An empty file name also gives the default.
        QTest::newRow("empty file name") << QString();
    }
    void missingFileGivesDefault() {
        QFETCH(QString, fileName);
        QCOMPARE(ProfileReader::ReadProfileString(fileName, QStringLiteral("S"),
                                                  QStringLiteral("k"), defaultValue()),
                 defaultValue());
    }

    // What is no regular file is refused unread: a FIFO would keep the reader waiting for a
    // writer, a device like /dev/zero would never end.
    void noRegularFileIsRefused_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("kind");
        // The kind text becomes part of the expected reason, followed by ", not a regular file".
        QTest::newRow("a folder") << folder_.path() << "a folder";
        QTest::newRow("/dev/zero") << "/dev/zero"
                                   << "a character device";
        const QString zeroLink = folder_.filePath(QStringLiteral("zero.ini"));
        // The link is followed, so the error names what it points to, a character device, and not
        // the link.
        QFile::link(QStringLiteral("/dev/zero"), zeroLink);
        QTest::newRow("link to /dev/zero") << zeroLink << "a character device";
    }
    void noRegularFileIsRefused() {
        QFETCH(QString, fileName);
        QFETCH(QString, kind);
        verifyRefused(fileName, kind + QStringLiteral(", not a regular file"));
    }

    void fifoIsRefused() {
        const TestFifo fifo(folder_.filePath(QStringLiteral("fifo.ini")));
        QVERIFY(fifo.Made());
        verifyRefused(fifo.Path(), QStringLiteral("a FIFO (named pipe), not a regular file"));
        // This fails with its message when the reader was left waiting for a writer instead of
        // refusing the FIFO unread.
        QVERIFY2(!fifo.ReaderReleased(), "the reader waited for a writer");
    }

    void socketIsRefused() {
        QLocalServer server;
        server.setSocketOptions(QLocalServer::UserAccessOption);
        const QString path = folder_.filePath(QStringLiteral("socket.ini"));
        // listen creates the socket file at the path, so the reader finds a socket in place of a
        // settings file.
        QVERIFY2(server.listen(path), qPrintable(server.errorString()));
        verifyRefused(path, QStringLiteral("a socket, not a regular file"));
    }

    // A settings file may hold up to MaxSettingsFileBytes; one byte more and it is refused,
    // also when the line sought comes first.
    void sizeLimit_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("refused");
        // The two rows sit on either side of the limit: exactly MaxSettingsFileBytes is read, and
        // one byte more is refused.
        QTest::newRow("at the limit") << ProfileReader::MaxSettingsFileBytes << false;
        QTest::newRow("one byte over") << ProfileReader::MaxSettingsFileBytes + 1 << true;
    }
    void sizeLimit() {
        QFETCH(qint64, size);
        QFETCH(bool, refused);
        // Nine bytes of section, key and comment mark come first; size - 9 - 1 'x's and a final
        // '\n' then make the file exactly size bytes long.
        QByteArray content = "[S]\nk=1\n;";
        content += QByteArray(size - content.size() - 1, 'x') + '\n';
        QCOMPARE(content.size(), size);
        const QString fileName = writeSettings(content);
        if (refused) {
            // The oversize file is refused even though k=1 is on its second line, so the size is
            // checked before any line is read.
            verifyRefused(fileName,
                          QStringLiteral("holds %1 bytes, more than the %2 bytes such a file may "
                                         "hold; it is not read")
                              .arg(size)
                              .arg(ProfileReader::MaxSettingsFileBytes));
        } else {
            QCOMPARE(ProfileReader::ReadProfileString(fileName, QStringLiteral("S"),
                                                      QStringLiteral("k"), defaultValue()),
                     QStringLiteral("1"));
        }
    }

private:
    // Passes only when reading throws InputError whose text begins with "Settings file <path> "
    // and contains the reason; if a value is returned instead, the test fails and shows that
    // value.
    static void verifyRefused(const QString& fileName, const QString& reason) {
        try {
            const QString value = ProfileReader::ReadProfileString(
                fileName, QStringLiteral("S"), QStringLiteral("k"), defaultValue());
            QFAIL(qPrintable(QStringLiteral("read as '%1'").arg(value)));
        } catch (const platform::InputError& error) {
            QVERIFY2(error.text().startsWith(QStringLiteral("Settings file %1 ").arg(fileName)),
                     qPrintable(error.text()));
            QVERIFY2(error.text().contains(reason), qPrintable(error.text()));
        }
    }
};

QTEST_GUILESS_MAIN(ProfileReaderTest)
#include "tst_profile_reader.moc"
