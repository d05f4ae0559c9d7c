#pragma once

#include <QHash>
#include <QString>

namespace terminal::network {

class CommandChannel;

// The terminal's user list: the user id of each user serial (the terminal's internal index),
// which records and events of older units carry instead of the user id.
using UserList = QHash<quint16, QString>;

// The users of a whole user-list data set of userCount users of 28 bytes (serial, numeric user
// id at 24) or 72 bytes (serial, user id as text at 48); throws TerminalError, source before the
// text, when the data set does not hold them.
UserList ReadUserList(const QByteArray& dataSet, quint32 userCount, const QString& source);

// Asks the terminal how many users it holds and downloads its user list.
UserList DownloadUserList(CommandChannel& channel, quint32 chunkSize);

} // namespace terminal::network
