/*
 * Converts a dictionary between its in-memory table and the XML data packet kept on disk. Loading
 * reads the file's bytes, then a PacketReader walks the stream once. It expects the DATAPACKET
 * root, one METADATA whose field list equals the table's column names in order, then ROWDATA
 * blocks whose ROW attributes fill records by column name. Every fault stops the read with an
 * InputError naming the file and line, so no partial table is ever returned. Saving first checks
 * that each text can be written as XML, then writes the whole packet through a QSaveFile that
 * replaces the old file only on commit.
 */
#include "dictionary_file.h"

#include "platform/errors.h"
#include "platform/input_file.h"

#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace Translat {

namespace {

// Element names of the packet, shared by the reader and the writer so both sides agree on them.
constexpr QLatin1String kPacket("DATAPACKET");
constexpr QLatin1String kMetadata("METADATA");
constexpr QLatin1String kFields("FIELDS");
constexpr QLatin1String kField("FIELD");
constexpr QLatin1String kParams("PARAMS");
constexpr QLatin1String kRowData("ROWDATA");
constexpr QLatin1String kRow("ROW");
constexpr QLatin1String kFieldType("string");
constexpr QLatin1String kWidth("255");
// The width is written and compared as text; this assertion keeps that text and the table's limit
// from drifting apart.
static_assert(DictionaryTable::kColumnWidth == 255);

// XML 1.0 carries only its own characters: no control character but tab and line ends, no
// half of a surrogate pair, no U+FFFE or U+FFFF, not even as references. A packet in another
// declared encoding (UTF-7, say) can decode to such a text; it would be read but never written
// back, and a text holding one written would never be read again.
bool fitsXml(const QString& text) {
    // Walks UTF-16 units; a well-formed surrogate pair is stepped over as one character, since it
    // stands for a character outside the basic plane, which XML allows.
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text.at(at);
        // Example: U+D83D followed by U+DE00 passes; U+D83D alone, or followed by "a", falls
        // through and is refused below by isSurrogate.
        if (c.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) {
            ++at;
            continue;
        }
        const char16_t code = c.unicode();
        // Tab, line feed and carriage return are the only characters below 0x20 that pass; a text
        // such as "a", U+0001, "b" fails here.
        const bool control = code < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n') &&
                             c != QLatin1Char('\r');
        if (control || c.isSurrogate() || code == 0xFFFE || code == 0xFFFF) {
            return false;
        }
    }
    return true;
}

// Reads one data packet; every fault is raised with the line it was found on.
class PacketReader {
public:
    PacketReader(const QByteArray& packet, QString path) : xml_(packet), path_(std::move(path)) {}

    // The order of elements is enforced: METADATA exactly once and before any ROWDATA, while
    // ROWDATA may appear any number of times. A second METADATA, or ROWDATA before it, is an
    // unexpected element.
    DictionaryTable Read() {
        if (!xml_.readNextStartElement() || xml_.name() != kPacket) {
            fail(QStringLiteral("it is no %1").arg(kPacket));
        }
        bool fieldsRead = false;
        // readNextStartElement also stops on a parse error, which is why the error state is
        // checked after the loops rather than trusted from their end.
        while (xml_.readNextStartElement()) {
            if (xml_.name() == kMetadata && !fieldsRead) {
                readMetadata();
                fieldsRead = true;
            } else if (xml_.name() == kRowData && fieldsRead) {
                readRows();
            } else {
                fail(QStringLiteral("unexpected element %1").arg(xml_.name()));
            }
        }
        // Whatever follows the packet must be no more than comments and blank space.
        while (!xml_.atEnd()) {
            // Reading on to the end makes the stream report anything illegal after the root, such
            // as a second root element, as an error for checkXml to raise.
            xml_.readNext();
        }
        checkXml();
        // A packet with nothing but its root passes the loops above, so the missing field list is
        // caught here.
        if (!fieldsRead) {
            fail(QStringLiteral("it declares no fields"));
        }
        return std::move(dictionary_);
    }

private:
    [[noreturn]] void fail(const QString& what) const {
        // One pass fills every place, so that a "%" in the path stays as it is.
        throw platform::InputError(QStringLiteral("the dictionary %1, line %2: %3")
                                       .arg(path_, QString::number(xml_.lineNumber()), what));
    }

    // Called after each loop that ends on a false readNextStartElement, to tell a proper closing
    // tag from a broken document.
    void checkXml() const {
        if (xml_.hasError()) {
            fail(xml_.errorString());
        }
    }

    void readMetadata() {
        QStringList names;
        // PARAMS is skipped with all its content; FIELDS may appear more than once, each adding to
        // the same list of names.
        while (xml_.readNextStartElement()) {
            if (xml_.name() == kFields) {
                while (xml_.readNextStartElement()) {
                    names.append(readField());
                }
            } else if (xml_.name() == kParams) {
                xml_.skipCurrentElement();
            } else {
                fail(QStringLiteral("unexpected element %1").arg(xml_.name()));
            }
        }
        checkXml();
        // The names must match in number and in order, since the writer emits the columns in this
        // order and rows are mapped to columns by these names.
        if (names != DictionaryTable::ColumnNames()) {
            fail(QStringLiteral("its fields are %1 instead of %2")
                     .arg(names.join(QLatin1Char(',')),
                          DictionaryTable::ColumnNames().join(QLatin1Char(','))));
        }
    }

    QString readField() {
        // The name is taken before the checks so that the error can name the field it refuses.
        const QXmlStreamAttributes attributes = xml_.attributes();
        QString name = attributes.value(QLatin1String("attrname")).toString();
        if (xml_.name() != kField || attributes.value(QLatin1String("fieldtype")) != kFieldType ||
            attributes.value(QLatin1String("WIDTH")) != kWidth) {
            fail(QStringLiteral("field %1 is no text of width %2").arg(name, kWidth));
        }
        // Skips whatever the FIELD element contains, leaving the reader after its end tag for the
        // next readNextStartElement.
        xml_.skipCurrentElement();
        return name;
    }

    void readRows() {
        while (xml_.readNextStartElement()) {
            if (xml_.name() != kRow) {
                fail(QStringLiteral("unexpected element %1").arg(xml_.name()));
            }
            DictionaryRecord record;
            // A column missing from the row keeps the record's empty text, matching the writer,
            // which leaves empty texts out.
            for (const QXmlStreamAttribute& attribute : xml_.attributes()) {
                const int column =
                    static_cast<int>(DictionaryTable::ColumnNames().indexOf(attribute.name()));
                if (column < 0) {
                    fail(QStringLiteral("unknown field %1").arg(attribute.name()));
                }
                // The length is counted in UTF-16 units of the attribute value and checked before
                // the text is copied.
                if (attribute.value().size() > DictionaryTable::kColumnWidth) {
                    fail(QStringLiteral("a %1 text is longer than %2 characters")
                             .arg(attribute.name(), kWidth));
                }
                // The check runs on the stored, decoded text, with entity and character references
                // already resolved.
                record.at(column) = attribute.value().toString();
                if (!fitsXml(record.at(column))) {
                    fail(QStringLiteral("a %1 text holds a character XML cannot carry")
                             .arg(attribute.name()));
                }
            }
            // The first column is the English text and the table's key; it is copied before the
            // record is moved so that the error can quote it.
            const QString english = record.at(0);
            // Append refuses a record whose English text is already present.
            if (!dictionary_.Append(std::move(record))) {
                fail(QStringLiteral("the English text \"%1\" is there twice").arg(english));
            }
            // Consumes the rest of the ROW element so that the next start element read is its
            // sibling.
            xml_.skipCurrentElement();
        }
        checkXml();
    }

    QXmlStreamReader xml_;
    QString path_;
    DictionaryTable dictionary_;
};

// Runs over every text of every record before the file is opened, so a refusal leaves the file on
// disk untouched.
void checkStorable(const DictionaryTable& dictionary, const QString& path) {
    for (const auto& [english, record] : dictionary.Records()) {
        for (const QString& text : record) {
            if (!fitsXml(text)) {
                throw platform::InputError(
                    QStringLiteral("the dictionary %1 is left as it was: the text \"%2\" holds a "
                                   "character XML cannot carry")
                        .arg(path, text));
            }
        }
    }
}

} // namespace

DictionaryTable LoadDictionaryFile(const QString& path) {
    // An empty optional is reported as a missing file; the size limit and the name used in other
    // errors are handed to the read.
    const std::optional<QByteArray> packet = platform::ReadInputFile(
        path, MaxDictionaryFileBytes, QStringLiteral("the dictionary %1").arg(path));
    if (!packet) {
        throw platform::InputError(QStringLiteral("the dictionary %1 does not exist").arg(path));
    }
    return ReadDictionaryPacket(*packet, path);
}

DictionaryTable ReadDictionaryPacket(const QByteArray& packet, const QString& path) {
    // A fresh reader per call, since its stream and table are consumed by one Read.
    return PacketReader(packet, path).Read();
}

void SaveDictionaryFile(const DictionaryTable& dictionary, const QString& path) {
    checkStorable(dictionary, path);
    // QSaveFile writes to a temporary file and replaces the target only on commit.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw platform::InputError(QStringLiteral("the dictionary %1 cannot be written: %2")
                                       .arg(path, file.errorString()));
    }
    // Writes the packet in the order the reader expects: the field list, then PARAMS, then all
    // rows.
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(kPacket);
    xml.writeAttribute(QStringLiteral("Version"), QStringLiteral("2.0"));
    xml.writeStartElement(kMetadata);
    xml.writeStartElement(kFields);
    for (const QString& name : DictionaryTable::ColumnNames()) {
        xml.writeEmptyElement(kField);
        xml.writeAttribute(QStringLiteral("attrname"), name);
        xml.writeAttribute(QStringLiteral("fieldtype"), kFieldType);
        xml.writeAttribute(QStringLiteral("WIDTH"), kWidth);
    }
    // Closes FIELDS; the empty PARAMS element closes itself, so the next end element closes
    // METADATA.
    xml.writeEndElement();
    // The records are kept in the order of the first field, which is their unique key.
    xml.writeEmptyElement(kParams);
    xml.writeAttribute(QStringLiteral("DEFAULT_ORDER"), QStringLiteral("1"));
    xml.writeAttribute(QStringLiteral("PRIMARY_KEY"), QStringLiteral("1"));
    xml.writeEndElement();
    xml.writeStartElement(kRowData);
    for (const auto& [english, record] : dictionary.Records()) {
        xml.writeEmptyElement(kRow);
        for (int column = 0; column < DictionaryTable::kColumnCount; ++column) {
            // Empty texts are left out; the reader restores them as empty, so a saved dictionary
            // reads back the same.
            if (!record.at(column).isEmpty()) {
                xml.writeAttribute(DictionaryTable::ColumnNames().at(column), record.at(column));
            }
        }
    }
    // Closes ROWDATA and the root, which are still open.
    xml.writeEndDocument();
    // When the writer has failed, commit is never called and the temporary file is discarded with
    // the QSaveFile, leaving the old dictionary in place.
    if (xml.hasError() || !file.commit()) {
        throw platform::InputError(QStringLiteral("the dictionary %1 cannot be written: %2")
                                       .arg(path, file.errorString()));
    }
}

} // namespace Translat
