#pragma once

#include "firebird_owned.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <string_view>
#include <vector>

namespace db::firebird {

// The input of one execution: a message layout fitted to the values, and its buffer. Each
// value travels as what it is (a text as a text of its own length, a number as a 64-bit
// integer, a moment as a timestamp), and the server converts it to what the statement needs
// by its own rules: a text too long for its column or a NULL for a NOT NULL column is refused
// by the server, never cut or replaced on the way.
class InputMessage {
public:
    InputMessage(Firebird::IMessageMetadata* described, const QVariantList& values);
    InputMessage(const InputMessage&) = delete;
    InputMessage& operator=(const InputMessage&) = delete;
    ~InputMessage() = default;

    Firebird::IMessageMetadata* Metadata() const { return metadata_.get(); }
    unsigned char* Buffer() { return buffer_.data(); }

private:
    Owned<Firebird::IMessageMetadata> metadata_;
    std::vector<unsigned char> buffer_;
};

// Reads a text blob whole, given its id; bounded in size.
using BlobReader = std::function<QVariant(const unsigned char* blobId, bool text)>;

// Where and how one column lies in an output message, read once from the server's description
// so that reading a row asks the client library nothing.
struct ColumnLayout {
    QString alias;
    unsigned type = 0; // SQL_ type without the nullable bit
    int subType = 0;
    int scale = 0;
    unsigned length = 0;
    unsigned charSet = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
};

// The layout of every column of a message. Throws DatabaseError when the description cannot
// be read.
std::vector<ColumnLayout> DescribeColumns(Firebird::IMessageMetadata* metadata);

// One column of an output message read as a value: a null column is a null value; texts are
// QString, integers int or qint64, scaled numbers and floats double, timestamps QDateTime (the
// wall-clock reading, in UTC so that no reading is shifted), dates QDate, times QTime, text
// blobs QString and other blobs QByteArray.
QVariant ReadColumn(const ColumnLayout& column, const unsigned char* buffer,
                    const BlobReader& readBlob);

bool ColumnIsNull(const ColumnLayout& column, const unsigned char* buffer);
// A text column as it is, without the padding of a fixed-width column beyond its length.
QString ReadText(const ColumnLayout& column, const unsigned char* buffer);
// A text column's bytes in the message.
std::string_view ReadTextBytes(const ColumnLayout& column, const unsigned char* buffer);
// A timestamp column exactly: ten-thousandths of a second since the server's day zero.
long long ReadTicks(const ColumnLayout& column, const unsigned char* buffer);

// The ticks of a calendar date and time of day (milliseconds precision).
long long TicksOf(QDate date, QTime time);

} // namespace db::firebird
