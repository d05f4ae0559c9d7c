#pragma once

#include "terminal/date_text.h"
#include "terminal/device_image.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace load {

// One record as a fetch delivered it: the fields the run uses, and those it only tells.
struct FetchedRecord {
    terminal::DeviceRecord fields;
    qint32 verification = 0;
    std::optional<qint32> workCode; // the numeric fetch gives none
};

// One record of the terminal's log as the read found it.
struct RecordRead {
    // Its fields; none when the fetch itself could not deliver it.
    std::optional<FetchedRecord> fetched;
    // Its moment, read from its fields; none for a record that cannot become a row and for an
    // enrolment number "0", which is passed over whatever its date.
    std::optional<terminal::DateFields> moment;
    // Why it cannot become a row (an impossible date, an enrolment number that is empty or no
    // number, or a record the fetch could not deliver); empty for a record to load.
    QString whyUnreadable;
    // The bytes the terminal keeps of a record that cannot become a row; empty when the
    // terminal does not tell them, and for the records to load.
    QByteArray bytes;

    bool Unreadable() const { return !whyUnreadable.isEmpty(); }
};

// The record as the load takes it: its moment, or why it cannot become a row; no bytes.
// Enrolment "0" gets neither: it is passed over whatever the rest of the record holds.
RecordRead ReadFetchedRecord(const FetchedRecord& fetched);

// Everything one read of the terminal's log gave, in the terminal's order: what the read
// phase of a load hands to its database phase. The terminal's log is bounded by its
// capacity, so the whole of it is held in memory.
struct TerminalRead {
    QList<RecordRead> records;
    // The terminal keeps its log after this read, although it was to be cleared after the
    // load: it holds records that cannot be loaded.
    bool logKept = false;
};

} // namespace load
