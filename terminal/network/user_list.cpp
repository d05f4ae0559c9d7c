/*
 * Turns a user-list data set into a map from user serial to user id. The data set starts with a
 * 4-byte count of the record bytes that follow, and the record size is inferred from that count
 * and the number of users. DownloadUserList asks the terminal for its counts first, downloads the
 * data set, and uses the link's label as the source named in errors.
 */
#include "user_list.h"

#include "byte_order.h"
#include "command_channel.h"
#include "data_set_download.h"
#include "platform/errors.h"

namespace terminal::network {

namespace {

constexpr qsizetype CountSize = 4;
constexpr quint32 NumericUserSize = 28;
constexpr quint32 TextUserSize = 72;
constexpr qsizetype NumericIdAt = 24;
constexpr qsizetype TextIdAt = 48;

} // namespace

UserList ReadUserList(const QByteArray& dataSet, quint32 userCount, const QString& source) {
    const auto fail = [&source](const QString& what) {
        throw platform::TerminalError(QStringLiteral("%1: %2").arg(source, what));
    };
    const quint32 bytes = dataSet.size() >= CountSize ? ReadU32(dataSet, 0) : 0;
    // The sum is taken in 64 bits, so a byte count near the 32-bit limit cannot wrap. A data set
    // shorter than 4 bytes reads as 0 bytes and fails here. For example, 3 users in a 220-byte set
    // give 216 bytes, which divides evenly.
    if (qint64(bytes) + CountSize != dataSet.size() || (userCount == 0 && bytes != 0) ||
        (userCount != 0 && bytes % userCount != 0)) {
        fail(QStringLiteral("its user list of %1 bytes does not hold its %2 users")
                 .arg(bytes)
                 .arg(userCount));
    }
    // With no users, the numeric size is assumed so the check below passes and an empty list comes
    // back.
    const quint32 size = userCount == 0 ? NumericUserSize : bytes / userCount;
    if (size != NumericUserSize && size != TextUserSize) {
        fail(QStringLiteral("its user records are %1 bytes long, a size not known here").arg(size));
    }
    UserList users;
    for (quint32 index = 0; index < userCount; ++index) {
        // In the 72-byte layout, record 1 starts at 4 + 72 = 76, with its serial at 76 and its
        // text id at 124.
        const qsizetype at = CountSize + qsizetype(index) * size;
        const quint16 serial = ReadU16(dataSet, at);
        // QHash::insert replaces an earlier entry, so for a repeated serial the last record wins.
        users.insert(serial, size == NumericUserSize
                                 ? QString::number(ReadU32(dataSet, at + NumericIdAt))
                                 : ReadIdText(dataSet, at + TextIdAt));
    }
    return users;
}

UserList DownloadUserList(CommandChannel& channel, quint32 chunkSize) {
    const DeviceCounts counts = ReadDeviceCounts(channel);
    return ReadUserList(DownloadDataSet(channel, DataSetKind::Users, chunkSize), counts.users,
                        channel.Link().Label());
}

} // namespace terminal::network
