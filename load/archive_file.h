#pragma once

#include "terminal_read.h"

#include <QDateTime>
#include <QString>

namespace load {

// The archive in the state folder: one gzip-compressed CSV file (archive_csv.h) for each
// download, named by the moment of the download and the terminal's address,
// "2026-12-13T07-15-02_192.168.1.201.csv.gz".
QString ArchiveFolder();

// The file name of a download at that local moment from the terminal at that address. An
// address holding anything but letters, digits, '.', '-', '_', '~' and ':' has those
// characters percent-encoded, so that it names no other folder.
QString ArchiveName(const QDateTime& moment, const QString& terminalAddress);

// The moment an archive's name begins with; invalid when it begins with none.
QDateTime ArchiveNameMoment(const QString& fileName);

// Writes the records as read to a new file in the folder (made when missing), under a
// temporary name, flushed to the disk and only then renamed: a file of the archive is whole or
// not there. Returns its path. Throws InputError naming the file and the cause when it cannot
// be written (a folder not writable, a full disk); nothing is then left behind.
QString WriteArchive(const QString& folder, const QString& terminalAddress, const QDateTime& moment,
                     const TerminalRead& read);

// The records of one archive file, in their order. Throws InputError naming the file, and the
// line where it is one, for a file that is missing, no regular file, too large, no gzip, damaged
// or cut short, or whose text is not an archive's.
TerminalRead ReadArchiveFile(const QString& path);

} // namespace load
