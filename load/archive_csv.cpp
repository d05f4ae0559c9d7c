#include "archive_csv.h"

#include "platform/errors.h"

#include <QRegularExpression>
#include <QStringList>
#include <array>
#include <charconv>

namespace load {

namespace {

constexpr QLatin1String kHeader("enrolment,mode,verification,work_code,time,bytes");
constexpr qsizetype kFields = 6;
// Why a record from an archive holding only its bytes cannot be loaded.
constexpr QLatin1String kOnlyBytes("the terminal could not deliver it; the archive holds only "
                                   "its bytes");

// A field as CSV holds it: quoted when it holds a separator, a quote or a line break.
QByteArray csvField(const QString& value) {
    QByteArray text = value.toUtf8();
    if (text.contains(',') || text.contains('"') || text.contains('\n') || text.contains('\r')) {
        text.replace("\"", "\"\"");
        text = '"' + text + '"';
    }
    return text;
}

// The text of a record's line is made in a buffer on the stack, numbers written in place:
// an archive of a hundred thousand records is written between the read and the load, and
// must cost the load little.
class LineBuffer {
public:
    void Number(qint32 number) { at_ = std::to_chars(at_, end(), number).ptr; }
    // Zero-filled to its width; a negative number (which no terminal gives, but a field may
    // hold) as it is.
    void Padded(qint32 number, int width) {
        for (qint32 limit = 10; number >= 0 && width > 1; --width, limit *= 10) {
            if (number < limit) {
                *at_++ = '0';
            }
        }
        Number(number);
    }
    void Char(char c) { *at_++ = c; }
    // A plain enrolment (ASCII, nothing CSV must quote) written in place; false, with nothing
    // written, for any other.
    bool PlainText(const QString& text) {
        if (text.size() > kMostPlain) {
            return false;
        }
        for (const QChar c : text) {
            if (c.unicode() >= 0x80 || c == u',' || c == u'"' || c == u'\n' || c == u'\r') {
                return false;
            }
        }
        for (const QChar c : text) {
            *at_++ = static_cast<char>(c.unicode());
        }
        return true;
    }
    void AppendTo(QByteArray& text) {
        text.append(buffer_.data(), at_ - buffer_.data());
        at_ = buffer_.data();
    }

private:
    // Room for the longest plain enrolment and every number of a line at its longest.
    static constexpr qsizetype kMostPlain = 64;
    char* end() { return buffer_.data() + buffer_.size(); }
    std::array<char, 192> buffer_{};
    char* at_ = buffer_.data();
};

// One record of the CSV text: its fields and the line it begins on.
struct CsvRow {
    QStringList fields;
    int line = 0;
};

// Splits the text into rows by RFC 4180: a field in quotes may hold separators, line breaks
// and doubled quotes. A line of the file counts whatever the field it falls in.
QList<CsvRow> csvRows(const QString& text, const QString& title) {
    QList<CsvRow> rows;
    CsvRow row;
    QString field;
    bool quoted = false;
    bool inRow = false;
    int line = 1;
    row.line = 1;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text.at(at);
        if (quoted) {
            if (c == u'"') {
                if (at + 1 < text.size() && text.at(at + 1) == u'"') {
                    field += c;
                    ++at;
                } else {
                    quoted = false;
                }
            } else {
                if (c == u'\n') {
                    ++line;
                }
                field += c;
            }
            continue;
        }
        if (c == u'"' && field.isEmpty()) {
            quoted = true;
            inRow = true;
        } else if (c == u',') {
            row.fields.append(field);
            field.clear();
            inRow = true;
        } else if (c == u'\n' || (c == u'\r' && at + 1 < text.size() && text.at(at + 1) == u'\n')) {
            if (c == u'\r') {
                ++at;
            }
            row.fields.append(field);
            field.clear();
            rows.append(row);
            row = CsvRow{};
            inRow = false;
            ++line;
            row.line = line;
        } else {
            field += c;
            inRow = true;
        }
    }
    if (quoted) {
        throw platform::InputError(
            QStringLiteral("%1, line %2: a quoted field is not closed before the end of the file")
                .arg(title)
                .arg(row.line));
    }
    if (inRow || !field.isEmpty()) {
        // The writer ends every line: a last line without its end is a file cut short.
        throw platform::InputError(
            QStringLiteral("%1, line %2: the line has no end; the file is cut short")
                .arg(title)
                .arg(row.line));
    }
    return rows;
}

[[noreturn]] void refuseValue(const QString& title, int line, const QString& column,
                              const QString& value, const QString& expected) {
    throw platform::InputError(QStringLiteral("%1, line %2: %3 '%4' is not %5")
                                   .arg(title)
                                   .arg(line)
                                   .arg(column, value, expected));
}

qint32 wholeNumber(const QString& text, const QString& title, int line, const QString& column) {
    static const QRegularExpression digits(QStringLiteral("^-?[0-9]{1,10}$"));
    bool ok = false;
    const qint32 number = digits.match(text).hasMatch() ? text.toInt(&ok) : 0;
    if (!ok) {
        refuseValue(title, line, column, text, QStringLiteral("a whole number"));
    }
    return number;
}

void readTime(const QString& text, terminal::DeviceRecord& r, const QString& title, int line) {
    static const QRegularExpression time(QStringLiteral(
        "^(-?[0-9]{1,10})-(-?[0-9]{1,10})-(-?[0-9]{1,10}) (-?[0-9]{1,10}):(-?[0-9]{1,10}):"
        "(-?[0-9]{1,10})$"));
    const QRegularExpressionMatch match = time.match(text);
    std::array<qint32, 6> parts{};
    bool ok = match.hasMatch();
    for (int at = 0; ok && at < 6; ++at) {
        parts.at(at) = match.captured(at + 1).toInt(&ok);
    }
    if (!ok) {
        refuseValue(title, line, QStringLiteral("time"), text,
                    QStringLiteral("a time like 2026-12-13 07:15:02"));
    }
    r.year = parts[0];
    r.month = parts[1];
    r.day = parts[2];
    r.hour = parts[3];
    r.minute = parts[4];
    r.second = parts[5];
}

QByteArray readBytes(const QString& text, const QString& title, int line) {
    static const QRegularExpression hex(QStringLiteral("^([0-9a-fA-F]{2})*$"));
    if (!hex.match(text).hasMatch()) {
        refuseValue(title, line, QStringLiteral("bytes"), text,
                    QStringLiteral("bytes in hexadecimal, two digits each"));
    }
    return QByteArray::fromHex(text.toLatin1());
}

RecordRead readRow(const CsvRow& row, const QString& title) {
    const QStringList& f = row.fields;
    const QByteArray bytes = readBytes(f.at(5), title, row.line);
    const bool onlyBytes = f.at(0).isEmpty() && f.at(1).isEmpty() && f.at(2).isEmpty() &&
                           f.at(3).isEmpty() && f.at(4).isEmpty();
    if (onlyBytes) {
        RecordRead record;
        record.whyUnreadable = kOnlyBytes;
        record.bytes = bytes;
        return record;
    }
    FetchedRecord fetched;
    fetched.fields.enrolment = f.at(0);
    fetched.fields.mode = wholeNumber(f.at(1), title, row.line, QStringLiteral("mode"));
    fetched.verification = wholeNumber(f.at(2), title, row.line, QStringLiteral("verification"));
    if (!f.at(3).isEmpty()) {
        fetched.workCode = wholeNumber(f.at(3), title, row.line, QStringLiteral("work_code"));
    }
    readTime(f.at(4), fetched.fields, title, row.line);
    RecordRead record = ReadFetchedRecord(fetched);
    if (record.Unreadable()) {
        record.bytes = bytes;
    }
    return record;
}

} // namespace

QByteArray ArchiveCsv(const TerminalRead& read) {
    QByteArray text;
    // About the length of a record's line: one growth instead of many.
    constexpr qsizetype kLineGuess = 40;
    text.reserve((read.records.size() + 1) * kLineGuess);
    text.append(kHeader.data(), kHeader.size()).append('\n');
    LineBuffer line;
    for (const RecordRead& record : read.records) {
        if (record.fetched) {
            const FetchedRecord& f = *record.fetched;
            if (!line.PlainText(f.fields.enrolment)) {
                text.append(csvField(f.fields.enrolment));
            }
            line.Char(',');
            line.Number(f.fields.mode);
            line.Char(',');
            line.Number(f.verification);
            line.Char(',');
            if (f.workCode) {
                line.Number(*f.workCode);
            }
            // "2026-12-13 07:15:02", the fields as they came, an impossible date too.
            line.Char(',');
            line.Padded(f.fields.year, 4);
            line.Char('-');
            line.Padded(f.fields.month, 2);
            line.Char('-');
            line.Padded(f.fields.day, 2);
            line.Char(' ');
            line.Padded(f.fields.hour, 2);
            line.Char(':');
            line.Padded(f.fields.minute, 2);
            line.Char(':');
            line.Padded(f.fields.second, 2);
            line.Char(',');
        } else {
            for (int comma = 0; comma < kFields - 1; ++comma) {
                line.Char(',');
            }
        }
        line.AppendTo(text);
        if (!record.bytes.isEmpty()) {
            text.append(record.bytes.toHex());
        }
        text.append('\n');
    }
    return text;
}

TerminalRead ReadArchiveCsv(const QByteArray& text, const QString& title) {
    const QList<CsvRow> rows = csvRows(QString::fromUtf8(text), title);
    if (rows.isEmpty() || rows.first().fields.join(QLatin1Char(',')) != kHeader) {
        throw platform::InputError(
            QStringLiteral("%1, line 1: the header is not \"%2\"").arg(title, kHeader));
    }
    TerminalRead read;
    read.records.reserve(rows.size() - 1);
    for (qsizetype at = 1; at < rows.size(); ++at) {
        const CsvRow& row = rows.at(at);
        if (row.fields.size() != kFields) {
            throw platform::InputError(
                QStringLiteral("%1, line %2: %3 fields where %4 are expected")
                    .arg(title)
                    .arg(row.line)
                    .arg(row.fields.size())
                    .arg(kFields));
        }
        read.records.append(readRow(row, title));
    }
    return read;
}

} // namespace load
