#pragma once

#include "dictionary_table.h"

#include <QByteArray>
#include <QString>

namespace Translat {

// The dictionary on disk: an XML data packet in UTF-8, the portable form of the in-memory
// dataset's own file format. Its field list names the three text columns of width 255; each
// ROW element holds one record, a missing attribute standing for an empty text.

// Reads the dictionary file. Throws platform::InputError, naming the file and what is wrong,
// when it is missing, no regular file (a folder, a FIFO, a device), larger than
// MaxDictionaryFileBytes or unreadable, is no such data packet, declares other fields, or
// holds a text over 255 characters or an English text twice.
DictionaryTable LoadDictionaryFile(const QString& path);

// The dictionary in the bytes of a dictionary file; path names it in the errors, which are
// those of LoadDictionaryFile.
DictionaryTable ReadDictionaryPacket(const QByteArray& packet, const QString& path);

// A dictionary holds the visible texts of the program's windows: some hundreds of rows of three
// texts of at most 255 characters, no more than about 2.3 KB a row even with every text at full
// length in a script of three UTF-8 bytes a character. 8 MB holds over 3,000 such rows; a
// larger file is no dictionary of this program and is refused rather than read whole.
constexpr qint64 MaxDictionaryFileBytes = 8LL * 1024 * 1024;

// Writes the dictionary into a new file beside the old one and puts it in the old one's place
// only once it is complete, so that a failure never leaves half a dictionary. Throws
// platform::InputError when it cannot be written.
void SaveDictionaryFile(const DictionaryTable& dictionary, const QString& path);

} // namespace Translat
