#pragma once

#include <QByteArray>
#include <QString>
#include <QtEndian>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>

// What the fuzz targets share: the input as bytes, and a check whose failure is a finding.

namespace fuzz {

// The input without a copy; it lives as long as the call of the target.
inline QByteArray Bytes(const std::uint8_t* data, std::size_t size) {
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data),
                                   static_cast<qsizetype>(size));
}

// A property the code under test must keep: when it does not, the input is a finding and the
// run stops with an abort, which the fuzzer records together with the input.
inline void Require(bool holds, const char* what, const QString& detail = QString()) {
    if (!holds) {
        std::cerr << "property broken: " << what << " " << detail.toStdString() << std::endl;
        std::abort();
    }
}

// Reads an input from its front, numbers little-endian; what is missing at the end reads as
// zero bytes, so that every input means something.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : bytes_(Bytes(data, size)) {}

    qsizetype Remaining() const { return bytes_.size() - at_; }
    quint8 U8() { return static_cast<quint8>(Take(1).leftJustified(1, '\0').at(0)); }
    quint16 U16() { return qFromLittleEndian<quint16>(Take(2).leftJustified(2, '\0').constData()); }
    quint32 U32() { return qFromLittleEndian<quint32>(Take(4).leftJustified(4, '\0').constData()); }
    // Up to count bytes, fewer at the end of the input.
    QByteArray Take(qsizetype count) {
        const qsizetype taken = std::min(count, Remaining());
        QByteArray part = bytes_.mid(at_, taken);
        at_ += taken;
        return part;
    }
    QByteArray Rest() { return Take(Remaining()); }

private:
    QByteArray bytes_;
    qsizetype at_ = 0;
};

} // namespace fuzz
