/*
 * Decides, from the fault options and one mt19937 seeded from them, what happens to each packet
 * the simulator sends or receives. Outgoing packets go through the delay, corruption, the byte
 * budget and garbling, then the loss, duplicate and dropped-announcement choices. sent_ counts the
 * bytes that have left across all packets, so the budget and the garbage mark apply to the whole
 * run. Every chance with a share above zero draws from the shared generator, so the order of calls
 * decides which packets a seed affects.
 */
#include "fault_injector.h"

#include "terminal/network/byte_order.h"
#include "terminal/network/protocol_codes.h"
#include "terminal/network/tcp_frame.h"

#include <QThread>

namespace simulator {

FaultInjector::FaultInjector(const FaultOptions& faults) : faults_(faults), random_(faults.seed) {}

bool FaultInjector::chance(double share) {
    // A zero share draws nothing, so a fault turned off does not shift the draws of the others.
    if (share <= 0) {
        return false;
    }
    return std::uniform_real_distribution<double>(0.0, 1.0)(random_) < share;
}

void FaultInjector::delay() const {
    if (faults_.delayMs > 0) {
        QThread::msleep(static_cast<unsigned long>(faults_.delayMs));
    }
}

QByteArray FaultInjector::corrupted(QByteArray packet) {
    if (packet.size() >= 4 && chance(faults_.corruptShare)) {
        // Only byte 2 is altered, and packets under 4 bytes are never corrupted.
        packet[2] = static_cast<char>(packet.at(2) ^ 0x5A);
    }
    return packet;
}

qsizetype FaultInjector::budget(qsizetype size) const {
    qint64 limit = std::numeric_limits<qint64>::max();
    if (faults_.stopAfterBytes) {
        limit = std::min(limit, *faults_.stopAfterBytes);
    }
    if (faults_.closeAfterBytes) {
        limit = std::min(limit, *faults_.closeAfterBytes);
    }
    // Example: closeAfterBytes 100, sent_ 90 and size 30 give 10; a limit already passed gives 0.
    return static_cast<qsizetype>(std::clamp<qint64>(limit - sent_, 0, size));
}

void FaultInjector::garble(QByteArray& bytes) {
    if (!faults_.garbageAfterBytes) {
        return;
    }
    // Example: garbageAfterBytes 50 with sent_ 40 keeps the first 10 bytes and replaces the rest
    // with random bytes.
    const qint64 clean = std::max<qint64>(0, *faults_.garbageAfterBytes - sent_);
    for (qint64 at = clean; at < bytes.size(); ++at) {
        bytes[static_cast<qsizetype>(at)] = static_cast<char>(random_() & 0xFFU);
    }
}

int FaultInjector::IncomingCopies() {
    if (chance(faults_.dropShare)) {
        return 0;
    }
    return chance(faults_.duplicateShare) ? 2 : 1;
}

QList<QByteArray> FaultInjector::OutgoingDatagrams(QByteArray packet) {
    delay();
    packet = corrupted(std::move(packet));
    // A datagram that does not fit whole is not sent at all, and sent_ jumps to the limit so later
    // packets get nothing either.
    if (budget(packet.size()) < packet.size()) {
        sent_ = std::max<qint64>(sent_, faults_.stopAfterBytes.value_or(0));
        sent_ = std::max<qint64>(sent_, faults_.closeAfterBytes.value_or(0));
        return {};
    }
    garble(packet);
    sent_ += packet.size();
    // Garbled bytes count as sent even when the datagram is then lost.
    if (chance(faults_.dropShare)) {
        return {};
    }
    if (announcementsDropped_ < faults_.dropAnnouncements && packet.size() >= 2 &&
        terminal::network::ReadU16(packet, 0) == terminal::network::code::PrepareData) {
        ++announcementsDropped_;
        return {};
    }
    if (chance(faults_.duplicateShare)) {
        return {packet, packet};
    }
    return {packet};
}

FaultInjector::StreamBytes FaultInjector::OutgoingStream(const QByteArray& packet) {
    delay();
    QByteArray frame = terminal::network::FrameTcpPacket(corrupted(packet));
    const qsizetype allowed = budget(frame.size());
    // On a stream the frame is cut at the budget rather than dropped; the link is closed only when
    // the cut came from reaching closeAfterBytes.
    const bool cut = allowed < frame.size();
    frame.truncate(allowed);
    garble(frame);
    sent_ += frame.size();
    return {frame, cut && faults_.closeAfterBytes && sent_ >= *faults_.closeAfterBytes};
}

QByteArray FaultInjector::ForeignFrame() {
    return QByteArray::fromHex("aa0100000000000055");
}

} // namespace simulator
