#pragma once

#include <QByteArray>
#include <QString>
#include <QtEndian>

namespace terminal::network {

// Every number the terminal exchanges is little-endian. The readers expect the caller to have
// checked that the bytes are there.

inline quint16 ReadU16(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

inline quint32 ReadU32(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

// A user id as records and user lists keep it: text of up to 24 bytes, NUL-padded.
constexpr qsizetype IdTextSize = 24;
inline QString ReadIdText(const QByteArray& bytes, qsizetype at) {
    const char* start = bytes.constData() + at;
    qsizetype length = 0;
    while (length < IdTextSize && start[length] != '\0') {
        ++length;
    }
    return QString::fromUtf8(start, length);
}

inline void WriteU16(QByteArray& bytes, qsizetype at, quint16 value) {
    qToLittleEndian<quint16>(value, bytes.data() + at);
}

inline void WriteU32(QByteArray& bytes, qsizetype at, quint32 value) {
    qToLittleEndian<quint32>(value, bytes.data() + at);
}

inline void AppendU16(QByteArray& bytes, quint16 value) {
    const qsizetype at = bytes.size();
    bytes.resize(at + 2);
    WriteU16(bytes, at, value);
}

inline void AppendU32(QByteArray& bytes, quint32 value) {
    const qsizetype at = bytes.size();
    bytes.resize(at + 4);
    WriteU32(bytes, at, value);
}

} // namespace terminal::network
