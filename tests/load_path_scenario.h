#pragma once

#include "terminal/device_image.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

// The shapes of the teacher log the two ways of writing it are compared on.
enum class LogShape {
    Keyed,           // the schema's own: TCHID VARCHAR(10), primary key on LOGDATE and TCHID
    Keyless,         // the same columns without any key
    FixedWidth,      // TCHID CHAR(10), keyed
    CaseInsensitive, // TCHID compared by language rules (UTF8, UNICODE_CI), keyed
    ExtraNotNull,    // keyed, with one more NOT NULL column the loader gives no value
};

QString ShapeName(LogShape shape);

struct ScenarioSession {
    QString code;
    // The start time of each weekday, Sunday first, as a timestamp text; empty for NULL.
    std::array<QString, 7> startTimes;
};

struct ScenarioTeacher {
    QString code;
    std::optional<int> enrolment;
    QString session; // empty for NULL
    bool inactive = false;
};

// A row of the teacher log written before the run.
struct ScenarioLogRow {
    QString moment; // 'yyyy-mm-dd hh:mm:ss.ffff'
    QString teacherId;
    QString logType; // empty for NULL
    QString remark;  // empty for NULL
};

// Records that must end the run, or that the run must pass over as unreadable, where the test
// puts them.
enum class Fault {
    InvalidDate,           // a date or time out of range: passed over, the run goes on
    TooLongTeacherId,      // an unknown enrolment number longer than TCHID holds
    EnrolmentBeyond32Bits, // an enrolment number that is no 32-bit number: passed over
    TerminalStops,         // the terminal stops answering instead of giving a record
    DayZero,               // 30 December 1899 00:00:00, the moment that stands for no value
};

struct PlannedFault {
    Fault fault;
    int recordNumber; // from 1, as the terminal delivers them (or would have)
};

// One school, its teacher log before the run and a terminal's records, made from a seed: the
// same seed and shape always give the same scenario.
struct Scenario {
    quint32 seed = 0;
    LogShape shape = LogShape::Keyed;
    bool faceFetch = false; // else the text fetch
    QList<ScenarioSession> sessions;
    QList<ScenarioTeacher> teachers; // in the order they are written
    QList<ScenarioLogRow> existingRows;
    QList<terminal::DeviceRecord> records;
    std::optional<int> stopsAfter; // records the terminal gives before it stops answering
    QList<PlannedFault> faults;    // in record order
    QStringList notes;             // what the scenario holds, for its description
    QStringList cases;             // the names of the cases it holds at least one of

    // The record whose fault must end the run, if any: the terminal stopping, wherever it
    // lies, else the first record that cannot be stored.
    std::optional<PlannedFault> FirstFault() const;
    // The records the run must pass over as unreadable, when it reads them all.
    int Unreadable() const;
    // A few lines saying what the scenario holds, for a failure report.
    QString Description() const;
};

// A scenario of a few to some hundred records, or, when large, of a few thousand. Unless it
// may fail, none of its records or the terminal makes the run fail (a log with a column the
// loader gives no value still may).
Scenario MakeScenario(quint32 seed, LogShape shape, bool large, bool mayFail);
