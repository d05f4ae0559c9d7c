#pragma once

#include <QString>

namespace terminal {

// What a terminal told of its attendance log with its last read.
struct LogReport {
    quint32 records = 0;  // records it holds
    quint32 capacity = 0; // records it can hold; 0 when it told none that can be right
    // The setting that would read its 16-byte records with in/out states it knows, when the
    // setting in force gives unknown states for most of them ("Record16Order=state-first");
    // empty when nothing points that way.
    QString likelierRecordOrder;
};

} // namespace terminal
