/*
 * Reads and writes a device image, a comma-separated text of attendance records behind one fixed
 * header. ReadDeviceImage loads the file under the size cap and hands its UTF-8 text to
 * ParseDeviceImage. ParseDeviceImage skips blank and comment lines, requires the header before any
 * record, and parses each later line with ParseDeviceRecordLine. FormatDeviceImage writes the
 * header and the records in the same field order, so its output parses back. Each malformed input
 * throws InputError naming the file and the line.
 */
#include "device_image.h"

#include "platform/errors.h"
#include "platform/input_file.h"

#include <QStringList>

namespace terminal {

namespace {

// The field order here fixes the header check, the position each record field is read from, the
// names in error texts and the column order FormatDeviceImage writes.
const QStringList& headerFields() {
    static const QStringList fields{
        QStringLiteral("enrolment"), QStringLiteral("mode"),   QStringLiteral("year"),
        QStringLiteral("month"),     QStringLiteral("day"),    QStringLiteral("hour"),
        QStringLiteral("minute"),    QStringLiteral("second"),
    };
    return fields;
}

[[noreturn]] void malformed(const QString& fileName, int line, const QString& what) {
    throw platform::InputError(
        QStringLiteral("%1, line %2: %3").arg(fileName, QString::number(line), what));
}

qint32 number(const QString& field, const QString& name, const QString& fileName, int line) {
    bool ok = false;
    // Blanks around the number are allowed. An empty field, a lone sign or a value beyond qint32
    // fails toInt and is reported with the field as written.
    const qint32 value = field.trimmed().toInt(&ok, 10);
    if (!ok) {
        malformed(fileName, line,
                  QStringLiteral("%1 '%2' is not a decimal integer").arg(name, field));
    }
    return value;
}

} // namespace

bool IsDeviceImageHeader(const QString& line) {
    QStringList names;
    // Each name is trimmed, so " enrolment , mode, ..." matches. The eight names must still match
    // in order and case.
    for (const QString& field : line.split(QLatin1Char(','))) {
        names.append(field.trimmed());
    }
    return names == headerFields();
}

DeviceRecord ParseDeviceRecordLine(const QString& line, const QString& source, int lineNumber) {
    // Every comma splits, so an enrolment holding a comma gives more than eight fields and the
    // line is refused.
    const QStringList fields = line.split(QLatin1Char(','));
    if (fields.size() != headerFields().size()) {
        malformed(source, lineNumber,
                  QStringLiteral("%1 fields where %2 are required")
                      .arg(fields.size())
                      .arg(headerFields().size()));
    }
    DeviceRecord record;
    record.enrolment = fields.at(0).trimmed();
    if (record.enrolment.isEmpty()) {
        malformed(source, lineNumber, QStringLiteral("the enrolment is empty"));
    }
    // The numbers are not range-checked here, so a month of 13 or a negative second is stored as
    // read.
    record.mode = number(fields.at(1), headerFields().at(1), source, lineNumber);
    record.year = number(fields.at(2), headerFields().at(2), source, lineNumber);
    record.month = number(fields.at(3), headerFields().at(3), source, lineNumber);
    record.day = number(fields.at(4), headerFields().at(4), source, lineNumber);
    record.hour = number(fields.at(5), headerFields().at(5), source, lineNumber);
    record.minute = number(fields.at(6), headerFields().at(6), source, lineNumber);
    record.second = number(fields.at(7), headerFields().at(7), source, lineNumber);
    return record;
}

QList<DeviceRecord> ParseDeviceImage(const QString& text, const QString& fileName) {
    QList<DeviceRecord> records;
    bool headerSeen = false;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype index = 0; index < lines.size(); ++index) {
        // Line numbers count from 1 and include blank and comment lines, so they match the file as
        // an editor shows it.
        const int lineNumber = static_cast<int>(index) + 1;
        QString line = lines.at(index);
        // Dropping one trailing carriage return lets files with CRLF line ends read like those
        // with LF.
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#'))) {
            continue;
        }
        if (!headerSeen) {
            if (!IsDeviceImageHeader(line)) {
                malformed(fileName, lineNumber,
                          QStringLiteral("the header line '%1' is required first")
                              .arg(headerFields().join(QLatin1Char(','))));
            }
            headerSeen = true;
            continue;
        }
        records.append(ParseDeviceRecordLine(line, fileName, lineNumber));
    }
    if (!headerSeen) {
        malformed(fileName, static_cast<int>(lines.size()),
                  QStringLiteral("the header line is missing"));
    }
    return records;
}

QList<DeviceRecord> ReadDeviceImage(const QString& fileName) {
    const std::optional<QByteArray> image =
        platform::ReadInputFile(fileName, MaxDeviceImageBytes, fileName);
    if (!image) {
        throw platform::InputError(
            QStringLiteral("%1: cannot be read: it does not exist").arg(fileName));
    }
    // Invalid UTF-8 is not refused here; fromUtf8 replaces such bytes, and the parser then sees
    // the replacement characters.
    return ParseDeviceImage(QString::fromUtf8(*image), fileName);
}

QString FormatDeviceImage(const QList<DeviceRecord>& records) {
    // The header is always written, even for no records, so an empty list still gives an image
    // that ParseDeviceImage accepts.
    QString text = headerFields().join(QLatin1Char(',')) + QLatin1Char('\n');
    for (const DeviceRecord& r : records) {
        // Joined, not filled into a pattern: an enrolment holding "%4" would take a number.
        text += QStringList{r.enrolment,
                            QString::number(r.mode),
                            QString::number(r.year),
                            QString::number(r.month),
                            QString::number(r.day),
                            QString::number(r.hour),
                            QString::number(r.minute),
                            QString::number(r.second)}
                    .join(QLatin1Char(',')) +
                QLatin1Char('\n');
    }
    return text;
}

} // namespace terminal
