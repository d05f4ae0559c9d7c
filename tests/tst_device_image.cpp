// Device image files: what a terminal holds, as the simulated terminals read it.

#include "platform/errors.h"
#include "terminal/device_image.h"
#include "test_fifo.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Checks the reading, parsing and writing of device image text. ReadDeviceImage takes a path;
// ParseDeviceImage takes text and a name that starts every error message.
class DeviceImageTest : public QObject {
    Q_OBJECT

private slots:
    void readsRecordsBetweenCommentsAndBlankLines() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("image.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The text mixes CRLF and LF line ends, has a blank line, puts comments before and after
        // the header (one of them indented), and has an enrolment with blanks around it. Only the
        // two data lines become records, and the blanks around A17 are dropped.
        file.write("# the staff room terminal\r\n\r\nenrolment,mode,year,month,day,hour,minute,"
                   "second\r\n1024,0,2024,3,15,7,45,12\r\n  # late ones\n A17 , 5,2024,12,31,23,"
                   "59,59\n");
        file.close();
        const QList<terminal::DeviceRecord> records = terminal::ReadDeviceImage(path);
        QCOMPARE(records.size(), 2);
        QCOMPARE(records.at(0).enrolment, QStringLiteral("1024"));
        QCOMPARE(records.at(0).second, 12);
        QCOMPARE(records.at(1).enrolment, QStringLiteral("A17"));
        QCOMPARE(records.at(1).mode, 5);
        QCOMPARE(records.at(1).month, 12);
        // What is written reads back the same.
        const QList<terminal::DeviceRecord> again =
            terminal::ParseDeviceImage(terminal::FormatDeviceImage(records), path);
        QCOMPARE(again.size(), 2);
        QCOMPARE(again.at(1).enrolment, records.at(1).enrolment);
        QCOMPARE(again.at(1).minute, records.at(1).minute);
    }

    // An enrolment is text: whatever it holds is written as it is, signs of a text pattern
    // ("%4") too, and reads back the same.
    void writtenImageReadsBack_data() {
        QTest::addColumn<QString>("enrolment");
        QTest::newRow("digits") << "1024";
        QTest::newRow("place of a number") << "10%4";
        QTest::newRow("place of the enrolment") << "%1";
        QTest::newRow("percent signs") << "100%%";
        QTest::newRow("letters and blanks inside") << "A 17-b";
    }
    void writtenImageReadsBack() {
        QFETCH(QString, enrolment);
        // Fields are in aggregate order: enrolment, mode, year, month, day, hour, minute, second,
        // which is the header's order. The second record makes the text hold more than one data
        // line.
        const QList<terminal::DeviceRecord> records{
            {enrolment, 1, 2024, 3, 15, 7, 45, 12},
            {QStringLiteral("7"), 0, 2023, 12, 31, 23, 59, 59}};
        const QString text = terminal::FormatDeviceImage(records);
        const QList<terminal::DeviceRecord> again =
            terminal::ParseDeviceImage(text, QStringLiteral("img"));
        QCOMPARE(again.size(), records.size());
        for (qsizetype i = 0; i < records.size(); ++i) {
            const terminal::DeviceRecord& a = again.at(i);
            const terminal::DeviceRecord& r = records.at(i);
            QCOMPARE(a.enrolment, r.enrolment);
            QCOMPARE((QList<qint32>{a.mode, a.year, a.month, a.day, a.hour, a.minute, a.second}),
                     (QList<qint32>{r.mode, r.year, r.month, r.day, r.hour, r.minute, r.second}));
        }
    }

    // What is no regular file is refused unread, never waited on or read without end.
    void noRegularFileIsRefused() {
        QTemporaryDir folder;
        const TestFifo fifo(folder.filePath(QStringLiteral("image.txt")));
        QVERIFY(fifo.Made());
        // A named pipe, a character device and a folder: each must be refused by its kind before
        // any read.
        for (const QString& path : {fifo.Path(), QStringLiteral("/dev/zero"), folder.path()}) {
            try {
                terminal::ReadDeviceImage(path);
                QFAIL(qPrintable(path + QStringLiteral(" was read")));
            } catch (const platform::InputError& error) {
                // The message must name the path and say that it is not a regular file.
                QVERIFY2(error.text().contains(path + QStringLiteral(" is ")) &&
                             error.text().contains(QStringLiteral("not a regular file")),
                         qPrintable(error.text()));
            }
        }
        // Checked once, after all three paths, so any opening of the pipe during the loop is
        // caught.
        QVERIFY2(!fifo.ReaderReleased(), "the reader waited for a writer");
    }

    void malformedLinesAreNamed_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString header = QStringLiteral("enrolment,mode,year,month,day,hour,minute,second\n");
        QTest::newRow("no header") << "1024,0,2024,3,15,7,45,12\n"
                                   << "img, line 1: the header line";
        QTest::newRow("empty file") << ""
                                    << "img, line 1: the header line is missing";
        QTest::newRow("fields missing") << header + "1024,0,2024,3,15,7,45\n"
                                        << "img, line 2: 7 fields where 8 are required";
        QTest::newRow("not a number") << header + "# x\n1024,0,2024,March,15,7,45,12\n"
                                      << "img, line 3: month 'March' is not a decimal integer";
        QTest::newRow("empty enrolment") << header + ",0,2024,3,15,7,45,12\n"
                                         << "img, line 2: the enrolment is empty";
        QTest::newRow("fraction") << header + "1,0,2024,3,15,7,45,1.5\n"
                                  << "img, line 2: second '1.5' is not a decimal integer";
    }

    void malformedLinesAreNamed() {
        QFETCH(QString, text);
        QFETCH(QString, message);
        // Stays empty if nothing is thrown. No expected message is empty, so a text that parses
        // without error fails the check.
        QString error;
        try {
            terminal::ParseDeviceImage(text, QStringLiteral("img"));
        } catch (const platform::InputError& e) {
            error = e.text();
        }
        QVERIFY2(error.startsWith(message), qPrintable(error));
    }

    void missingFileIsAnInputError() {
        // A path that does not exist is an input error too, not an empty list.
        QVERIFY_THROWS_EXCEPTION(platform::InputError, terminal::ReadDeviceImage(QStringLiteral(
                                                           "/nonexistent/image.txt")));
    }
};

QTEST_GUILESS_MAIN(DeviceImageTest)
#include "tst_device_image.moc"
