#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <vector>

namespace Firebird {
class IMessageMetadata;
} // namespace Firebird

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
    ~InputMessage();

    Firebird::IMessageMetadata* Metadata() const { return metadata_; }
    unsigned char* Buffer() { return buffer_.data(); }

private:
    Firebird::IMessageMetadata* metadata_ = nullptr;
    std::vector<unsigned char> buffer_;
};

// Reads a text blob whole, given its id; bounded in size.
using BlobReader = std::function<QVariant(const unsigned char* blobId, bool text)>;

// One column of an output message read as a value: a null column is a null value; texts are
// QString, integers int or qint64, scaled numbers and floats double, timestamps QDateTime (the
// wall-clock reading, in UTC so that no reading is shifted), dates QDate, times QTime, text
// blobs QString and other blobs QByteArray.
QVariant ReadColumn(Firebird::IMessageMetadata* metadata, const unsigned char* buffer,
                    unsigned column, const BlobReader& readBlob);

bool ColumnIsNull(Firebird::IMessageMetadata* metadata, const unsigned char* buffer,
                  unsigned column);
// A text column as it is, without the padding of a fixed-width column beyond its length.
QString ReadText(Firebird::IMessageMetadata* metadata, const unsigned char* buffer,
                 unsigned column);
// A timestamp column exactly: ten-thousandths of a second since the server's day zero.
long long ReadTicks(Firebird::IMessageMetadata* metadata, const unsigned char* buffer,
                    unsigned column);

// The ticks of a calendar date and time of day (milliseconds precision).
long long TicksOf(QDate date, QTime time);

} // namespace db::firebird
