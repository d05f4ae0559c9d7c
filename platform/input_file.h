#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace platform {

// The whole of a file that comes from outside the program (a settings file, a dictionary),
// read so that neither a wrong path nor a huge file can stall or exhaust the program:
// - anything but a regular file (a folder, a FIFO, a device, a socket) is refused without
//   being read: a FIFO would wait for a writer for ever, /dev/zero would never end;
// - a file of more than maxBytes is refused, so memory stays bounded even for a file that
//   grows while it is read.
// Symbolic links are followed. Nothing is returned when no file of the name exists (the path
// or a folder on its way is missing). Everything else that keeps the file from being read is
// an InputError whose text begins with title, which names the file for the user (for example
// "Settings file /opt/loader/attendance-loader.ini").
std::optional<QByteArray> ReadInputFile(const QString& path, qint64 maxBytes, const QString& title);

} // namespace platform
