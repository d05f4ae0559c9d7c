// The translator's dictionary file: read at start, damaged in many ways, and saved at the end
// only when it grew and the signed-in user may change it.

#include "captured_log.h"
#include "common/current_user.h"
#include "common/dictionary_file.h"
#include "common/translat.h"
#include "data_row.h"
#include "platform/errors.h"
#include "test_fifo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// The field list of a dictionary file, as the translator writes it.
QByteArray fieldList() {
    // Three string fields of width 255: English, Chinese and Malay, in that order. Each damaged
    // case further on changes exactly one thing in this list or in the rows.
    return "<METADATA><FIELDS>"
           "<FIELD attrname=\"English\" fieldtype=\"string\" WIDTH=\"255\"/>"
           "<FIELD attrname=\"Chinese\" fieldtype=\"string\" WIDTH=\"255\"/>"
           "<FIELD attrname=\"Malay\" fieldtype=\"string\" WIDTH=\"255\"/>"
           "</FIELDS><PARAMS DEFAULT_ORDER=\"1\" PRIMARY_KEY=\"1\" LCID=\"1033\"/></METADATA>";
}

// Puts a UTF-8 declaration, the field list and the rows inside a DATAPACKET. The fields are passed
// in so that a case can damage them.
QByteArray packet(const QByteArray& fields, const QByteArray& rows) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DATAPACKET Version=\"2.0\">" + fields +
           "<ROWDATA>" + rows + "</ROWDATA></DATAPACKET>\n";
}

// Returns false if the file cannot be opened or not every byte was written, so a QVERIFY around it
// stops the slot early.
bool writeFile(const QString& path, const QByteArray& contents) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

} // namespace

// All slots share one temporary folder. Before each slot, init clears whatever the last slot left
// at the dictionary path and signs everybody out.
class DictionaryFileTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;
    QString path_;

    // The dictionary path, with an empty second member.
    Translat::TranslatorFiles files() const { return {path_, QString()}; }

private slots:
    void init() {
        path_ = folder_.filePath(QStringLiteral("attendance-loader.dic"));
        // remove deletes a file or the link made to /dev/zero, and rmdir deletes the folder one
        // slot makes. Each does nothing when the path holds something else.
        QFile::remove(path_);
        QDir().rmdir(path_);
        // Nobody is signed in unless a slot sets a user, and with nobody signed in nothing is
        // saved.
        General::CurrentUser().reset();
    }

    // The name is the executable's, with only its last suffix replaced by .dic, or with .dic added
    // when it has none. A dot in a folder name does not count: app.tar.gz gives app.tar.dic.
    void dictionaryBesideTheExecutable_data() {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("dictionary");
        QTest::newRow("no extension") << "/opt/school/attendance-loader"
                                      << "/opt/school/attendance-loader.dic";
        QTest::newRow("extension replaced") << "/opt/school/App.exe"
                                            << "/opt/school/App.dic";
        QTest::newRow("last extension only") << "/opt/school/app.tar.gz"
                                             << "/opt/school/app.tar.dic";
        QTest::newRow("dot in a folder") << "/opt/v1.2/loader"
                                         << "/opt/v1.2/loader.dic";
    }

    void dictionaryBesideTheExecutable() {
        QFETCH(QString, executable);
        QFETCH(QString, dictionary);
        QCOMPARE(Translat::DictionaryFileNameFor(executable), dictionary);
        // The settings application name is the executable's file name without its folder.
        QCOMPARE(Translat::TranslatorFiles::ForExecutable(executable).settingsApplication,
                 executable.section(QLatin1Char('/'), -1));
    }

    // A data packet as another program writes it: attributes in any order, a missing one
    // for an empty text, XML references.
    void readsAWrittenPacket() {
        // Attributes come in any order. The second row has no Malay and the third no Chinese, and
        // each missing attribute reads as an empty text. The references are decoded, so &amp;&amp;
        // gives "Save && Exit".
        QVERIFY(writeFile(path_,
                          packet(fieldList(),
                                 "<ROW Malay=\"Fail\" English=\"File\" Chinese=\"文件\"/>\n"
                                 "<ROW English=\"Save &amp;&amp; Exit\" Chinese=\"保存\"/>"
                                 "<ROW English=\"&lt;None&gt;\" Malay=\"&quot;Tiada&quot;\"/>")));
        // Collects what is written to standard error while it lives; an empty text shows that the
        // read was quiet.
        const CapturedLog errors;
        const Translat::TTranslator translator(nullptr, files());
        QCOMPARE(errors.Text(), QString());
        QCOMPARE(translator.Dictionary().RecordCount(), 3);
        // Records are keyed by the English text; index 2 of a record is the Malay.
        const auto& records = translator.Dictionary().Records();
        QCOMPARE(records.at(QStringLiteral("File")),
                 (Translat::DictionaryRecord{QStringLiteral("File"), QStringLiteral("文件"),
                                             QStringLiteral("Fail")}));
        QCOMPARE(records.at(QStringLiteral("Save && Exit")).at(2), QString());
        QCOMPARE(records.at(QStringLiteral("<None>")).at(2), QStringLiteral("\"Tiada\""));
        // Just after loading, the size read from the file equals the dictionary's own data size.
        QCOMPARE(translator.LoadedDataSize(), translator.Dictionary().DataSize());
    }

    void damagedFileGivesAnEmptyDictionary_data() {
        QTest::addColumn<QByteArray>("contents");
        // Each row after this damages one thing in an otherwise valid packet that would hold this
        // row.
        const QByteArray row = "<ROW English=\"File\" Chinese=\"文件\" Malay=\"Fail\"/>";
        // clang-format off
        DataRow("empty file", QByteArray());
        DataRow("not XML", QByteArray("English;Chinese;Malay\nFile;X;Fail\n"));
        DataRow("binary", QByteArray("\x96\x19\xe0\xbd\x01\x00\x00\x00", 8));
        // The first 150 bytes stop inside the packet.
        DataRow("cut off", packet(fieldList(), row).left(150));
        DataRow("another root", QByteArray("<DATA>") + fieldList() + "</DATA>");
        DataRow("no fields", QByteArray("<DATAPACKET Version=\"2.0\"/>"));
        DataRow("field missing", packet(fieldList().replace("<FIELD attrname=\"Malay\" fieldtype=\"string\" WIDTH=\"255\"/>", ""), row));
        // Chinese and Malay swap names, with Tmp holding a place during the swap.
        DataRow("fields in another order", packet(fieldList() .replace("\"Chinese\"", "\"Tmp\"") .replace("\"Malay\"", "\"Chinese\"") .replace("\"Tmp\"", "\"Malay\""), row));
        // Only English narrows to 100, since the replaced WIDTH is the one just before the Chinese
        // field.
        DataRow("narrower field", packet(fieldList().replace("WIDTH=\"255\"/><FIELD attrname=\"Chinese\"", "WIDTH=\"100\"/><FIELD attrname=\"Chinese\""), row));
        DataRow("number field", packet(fieldList().replace("\"Malay\" fieldtype=\"string\"", "\"Malay\" fieldtype=\"i4\""), row));
        DataRow("unknown row field", packet(fieldList(), "<ROW English=\"File\" Tamil=\"x\"/>"));
        // The same English key appears twice.
        DataRow("English twice", packet(fieldList(), row + row));
        // 256 characters, one over the declared width.
        DataRow("text over 255 characters", packet(fieldList(), "<ROW English=\"" + QByteArray(256, 'a') + "\"/>"));
        DataRow("foreign element", packet(fieldList(), row + "<COL/>"));
        DataRow("rows before fields", QByteArray("<DATAPACKET Version=\"2.0\"><ROWDATA>") + row + "</ROWDATA>" + fieldList() + "</DATAPACKET>");
        DataRow("content after the packet", packet(fieldList(), row) + "<DATAPACKET/>");
        // UTF-7 lets a packet spell half of a surrogate pair ("+37g-" is U+DFBE), which XML
        // cannot carry and so could never be saved again.
        DataRow("UTF-7 text with half a surrogate pair", packet(fieldList(), "<ROW English=\"_Fi+37g-le\"/>").replace("UTF-8", "UTF-7"));
        // clang-format on
    }

    // Nothing is lost either: the damaged file stays as it was, also after a run that
    // collected a text for a user who may save.
    void damagedFileGivesAnEmptyDictionary() {
        QFETCH(QByteArray, contents);
        QVERIFY(writeFile(path_, contents));
        // A user with full rights, for whom a grown dictionary would be saved.
        General::CurrentUser() = General::UserRecord{QStringLiteral("ADMIN"), false, true};
        const CapturedLog errors;
        {
            // The block ends the translator before the file is read back, so any save has happened
            // by then.
            Translat::TTranslator translator(nullptr, files());
            QCOMPARE(translator.Dictionary().RecordCount(), 0);
            // An unknown text translates to itself and is added, growing the empty dictionary to
            // one record; even so, the file is not written.
            QCOMPARE(translator.TranslateText(QStringLiteral("File"), QStringLiteral("English"),
                                              QStringLiteral("English")),
                     QStringLiteral("File"));
            QCOMPARE(translator.Dictionary().RecordCount(), 1);
        }
        // One line only, and it names the dictionary path.
        QCOMPARE(errors.Lines(), 1);
        QVERIFY2(errors.Text().contains(path_), qPrintable(errors.Text()));
        QFile file(path_);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), contents);
    }

    // A dictionary file of the limit's size is read: blank space after the packet fills it.
    void fileAtTheSizeLimitIsRead() {
        QByteArray contents = packet(fieldList(), "<ROW English=\"File\" Malay=\"Fail\"/>");
        // Spaces fill the packet up to exactly MaxDictionaryFileBytes, the largest size that is
        // still read.
        contents += QByteArray(Translat::MaxDictionaryFileBytes - contents.size(), ' ');
        QVERIFY(writeFile(path_, contents));
        QCOMPARE(Translat::LoadDictionaryFile(path_).RecordCount(), 1);
    }

    // What cannot be a dictionary file (too large, or no regular file at all) is refused
    // unread, as a damaged one is: the dictionary starts empty, the one line on standard
    // error names the path, and nothing is written over it.
    void refusedFileGivesAnEmptyDictionary_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        // One byte over the limit: the message gives both the file's size and the limit.
        DataRow("one byte too large", "large",
                QStringLiteral("holds %1 bytes, more than the %2 bytes such a file may hold")
                    .arg(Translat::MaxDictionaryFileBytes + 1)
                    .arg(Translat::MaxDictionaryFileBytes));
        DataRow("FIFO", "fifo", "is a FIFO (named pipe), not a regular file");
        DataRow("link to /dev/zero", "zero", "is a character device, not a regular file");
        DataRow("folder", "folder", "is a folder, not a regular file");
    }
    void refusedFileGivesAnEmptyDictionary() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        // Kept until the slot ends, so the pipe exists while the translator runs.
        std::unique_ptr<TestFifo> fifo;
        if (kind == u"large") {
            QVERIFY(writeFile(path_, QByteArray(Translat::MaxDictionaryFileBytes + 1, ' ')));
        } else if (kind == u"fifo") {
            fifo = std::make_unique<TestFifo>(path_);
            QVERIFY(fifo->Made());
        } else if (kind == u"zero") {
            // A symbolic link. The reason names a character device, so the kind checked is that of
            // the link's target.
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path_));
        } else {
            QVERIFY(QDir().mkdir(path_));
        }
        // Taken before the run, to show afterwards that nothing replaced the path or changed its
        // size.
        const QFileInfo before(path_);
        General::CurrentUser() = General::UserRecord{QStringLiteral("ADMIN"), false, true};
        const CapturedLog errors;
        {
            Translat::TTranslator translator(nullptr, files());
            QCOMPARE(translator.Dictionary().RecordCount(), 0);
            // A new text grows the dictionary for a user with full rights, and the refused path
            // must still not be written.
            translator.TranslateText(QStringLiteral("File"), QStringLiteral("English"),
                                     QStringLiteral("English"));
        }
        QCOMPARE(errors.Lines(), 1);
        QVERIFY2(errors.Text().contains(QStringLiteral("the dictionary %1 ").arg(path_) + reason),
                 qPrintable(errors.Text()));
        QVERIFY2(errors.Text().contains(QStringLiteral("the dictionary starts empty")),
                 qPrintable(errors.Text()));
        if (fifo) {
            QVERIFY2(!fifo->ReaderReleased(), "the translator waited for a writer");
        }
        const QFileInfo after(path_);
        QCOMPARE(after.isSymLink(), before.isSymLink());
        QCOMPARE(after.isFile(), before.isFile());
        QCOMPARE(after.size(), before.size());
        // Loading directly raises an input error, where the translator instead logs one line and
        // starts empty.
        QVERIFY_THROWS_EXCEPTION(platform::InputError, Translat::LoadDictionaryFile(path_));
    }

    void missingFileGivesAnEmptyDictionaryQuietly() {
        const CapturedLog errors;
        const Translat::TTranslator translator(nullptr, files());
        QCOMPARE(translator.Dictionary().RecordCount(), 0);
        // A missing file is not an error: nothing is logged and the loaded size is 0.
        QCOMPARE(translator.LoadedDataSize(), qint64(0));
        QCOMPARE(errors.Text(), QString());
    }

    // A grown dictionary is saved only for a signed-in user with full rights or without
    // rights checks; a dictionary that did not grow is never written.
    void savedOnlyForAUserWithRights_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("skipRightsCheck");
        QTest::addColumn<bool>("fullRights");
        QTest::addColumn<bool>("grows");
        QTest::addColumn<bool>("saved");
        // Columns: signed in, skip rights check, full rights, the dictionary grows, the file is
        // saved. Only the third and fourth rows save.
        QTest::newRow("nobody signed in") << false << false << false << true << false;
        QTest::newRow("user without rights") << true << false << false << true << false;
        QTest::newRow("full rights") << true << false << true << true << true;
        QTest::newRow("no rights checks") << true << true << false << true << true;
        QTest::newRow("full rights, nothing new") << true << true << true << false << false;
    }

    void savedOnlyForAUserWithRights() {
        QFETCH(bool, signedIn);
        QFETCH(bool, skipRightsCheck);
        QFETCH(bool, fullRights);
        QFETCH(bool, grows);
        QFETCH(bool, saved);
        const QByteArray original =
            packet(fieldList(), "<ROW English=\"File\" Chinese=\"文件\" Malay=\"Fail\"/>");
        QVERIFY(writeFile(path_, original));
        if (signedIn) {
            General::CurrentUser() =
                General::UserRecord{QStringLiteral("CLERK"), skipRightsCheck, fullRights};
        }
        {
            Translat::TTranslator translator(nullptr, files());
            // Print is new, so it grows the dictionary. FILE finds the File row, as the unchanged
            // file in the last data row shows, so nothing is added.
            const QString text = grows ? QStringLiteral("Print") : QStringLiteral("FILE");
            translator.TranslateText(text, QStringLiteral("English"), QStringLiteral("English"));
        }
        const Translat::DictionaryTable reread = Translat::LoadDictionaryFile(path_);
        // Saved means the file now holds File and Print; otherwise it holds File alone, and its
        // bytes are the original ones.
        QCOMPARE(reread.RecordCount(), saved ? 2 : 1);
        QCOMPARE(static_cast<int>(reread.Records().count(QStringLiteral("Print"))), saved ? 1 : 0);
        if (!saved) {
            QFile file(path_);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), original);
        }
        // Only the dictionary file is left in the folder: no temporary or spare copy stays behind
        // after a save.
        QCOMPARE(QDir(folder_.path()).entryList(QDir::Files),
                 QStringList{QStringLiteral("attendance-loader.dic")});
    }

    // What is saved reads back the same, texts with XML's own signs and full-width texts too.
    void savedDictionaryReadsBack() {
        Translat::DictionaryTable dictionary;
        // Texts with XML's own signs, a tab, a line feed and a carriage return.
        dictionary.Append({QStringLiteral("A <b> & \"c\" 'd'"), QStringLiteral("中文"),
                           QStringLiteral("Tab\there, line\nthere\r")});
        // Texts at the 255-character width, one of them in full-width characters, and an empty
        // one.
        dictionary.Append({QString(255, QLatin1Char('x')), QString(255, QChar(0x4E2D)), QString()});
        // An empty English text is kept and read back as well.
        dictionary.Append({QString(), QStringLiteral("空"), QStringLiteral("Kosong")});
        Translat::SaveDictionaryFile(dictionary, path_);
        // The whole record map must compare equal after the file is read again.
        QCOMPARE(Translat::LoadDictionaryFile(path_).Records(), dictionary.Records());
    }

    void unstorableTextLeavesTheFileAlone_data() {
        QTest::addColumn<QString>("text");
        // Each text holds something XML cannot carry: a control character, a lone low surrogate,
        // or U+FFFF.
        DataRow("control character", QStringLiteral("Bell\x07"));
        DataRow("half a surrogate pair",
                QStringLiteral("Fi") + QChar(0xDFBE) + QStringLiteral("le"));
        DataRow("not a character", QStringLiteral("File") + QChar(0xFFFF));
    }

    // A text XML cannot carry leaves the file as it was, with a message that names the
    // cause, rather than writing a file that could never be read again.
    void unstorableTextLeavesTheFileAlone() {
        QFETCH(QString, text);
        // Starts from a valid packet with no rows.
        QVERIFY(writeFile(path_, packet(fieldList(), QByteArray())));
        Translat::DictionaryTable dictionary;
        dictionary.Append({text, QString(), QString()});
        try {
            Translat::SaveDictionaryFile(dictionary, path_);
            QFAIL("an unstorable text was saved");
        } catch (const platform::InputError& error) {
            QVERIFY2(error.text().contains(QStringLiteral("a character XML cannot carry")),
                     qPrintable(error.text()));
        }
        // The failed save left the empty packet readable, still with no records.
        QCOMPARE(Translat::LoadDictionaryFile(path_).RecordCount(), 0);
    }

    void unwritableFolderIsReported() {
        // A folder under /proc cannot be made, so the save fails.
        const QString path = QStringLiteral("/proc/no-such-folder/attendance-loader.dic");
        // Rights checks are skipped, so the grown dictionary is saved and the failure is reported.
        General::CurrentUser() = General::UserRecord{QStringLiteral("ADMIN"), true, true};
        const CapturedLog errors;
        {
            Translat::TTranslator translator(nullptr, {path, QString()});
            translator.TranslateText(QStringLiteral("Print"), QStringLiteral("English"),
                                     QStringLiteral("English"));
        }
        // The failed save is reported as one line naming the path, and the slot goes on.
        QCOMPARE(errors.Lines(), 1);
        QVERIFY2(errors.Text().contains(path), qPrintable(errors.Text()));
    }
};

QTEST_MAIN(DictionaryFileTest)
#include "tst_dictionary_file.moc"
