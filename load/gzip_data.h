#pragma once

#include <QByteArray>
#include <QString>

namespace load {

// The bytes as one gzip member, the format gzip, zcat and every archive tool open.
QByteArray GzipCompress(const QByteArray& data);

// The bytes of one gzip member, at most maxBytes of them. Throws InputError, its text led by
// title (which names the file), for data that is no gzip, is damaged or cut short, goes on
// after its end, or would give more than maxBytes.
QByteArray GzipDecompress(const QByteArray& data, qint64 maxBytes, const QString& title);

} // namespace load
