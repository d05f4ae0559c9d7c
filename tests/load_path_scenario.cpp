/*
 * Builds random but repeatable scenarios for loading terminal records into a log table. One Dice,
 * seeded from the seed, drives every choice, so the order of calls in MakeScenario fixes what a
 * seed produces. MakeScenario makes sessions, then teachers, then records, places the chosen
 * faults among the records, and last makes the log rows that exist before the run, since those
 * depend on where the faults landed. Each step adds lines and case names to a shared Notes, which
 * become the scenario's description and tally. FirstFault and Unreadable tell the suite which
 * planned fault ends the run and how many are passed over.
 */
#include "load_path_scenario.h"

#include <QDate>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QTime>
#include <algorithm>

using terminal::DeviceRecord;

namespace {

// The scenarios' week starts on Sunday 10 March 2024.
QDate firstDayOfWeek() {
    return {2024, 3, 10};
}

// What a scenario holds: lines for its description, and the names of the cases it has at least
// one of, for the suite's tally.
struct Notes {
    QStringList lines;
    QStringList cases;
    // A case name is added once for each call with a positive count; MakeScenario removes the
    // duplicates at the end.
    void Count(const char* name, int count) {
        if (count > 0) {
            cases << QLatin1String(name);
        }
    }
};

// Wraps a QRandomGenerator seeded once, so the same seed gives the same sequence of draws.
class Dice {
public:
    explicit Dice(quint32 seed) : random_(seed) {}
    // A whole number from low to high, both included.
    int Between(int low, int high) { return static_cast<int>(random_.bounded(low, high + 1)); }
    // Draws from 1 to 100, so Chance(30) succeeds in 30 of 100 draws. Chance(0) never succeeds and
    // still consumes a draw, which keeps later draws in step.
    bool Chance(int percent) { return Between(1, 100) <= percent; }
    template <typename T> const T& OneOf(const QList<T>& list) {
        // Needs a non-empty list, and takes exactly one draw per call.
        return list.at(Between(0, static_cast<int>(list.size()) - 1));
    }

private:
    QRandomGenerator random_;
};

// A time of day within the hours given. Here and everywhere the dice are asked one after the
// other, never twice among one call's arguments (whose order the compiler chooses), so that a
// seed gives the same scenario with every compiler.
QTime randomTime(Dice& dice, int firstHour, int lastHour) {
    const int hour = dice.Between(firstHour, lastHour);
    const int minute = dice.Between(0, 59);
    const int second = dice.Between(0, 59);
    return {hour, minute, second};
}

QString withoutTrailingBlanks(QString text) {
    // Strips only plain spaces. A trailing tab or no-break space stays, which is what lets
    // lookAlike's forms count as different ids.
    while (text.endsWith(QLatin1Char(' '))) {
        text.chop(1);
    }
    return text;
}

// The default fraction has four digits after the dot; makeExistingRows relies on this width when
// it removes it with chopped(5).
QString momentText(QDate date, QTime time, const QString& fraction = QStringLiteral(".0000")) {
    return date.toString(QStringLiteral("yyyy-MM-dd ")) +
           time.toString(QStringLiteral("HH:mm:ss")) + fraction;
}

QString momentText(const DeviceRecord& record) {
    return momentText(QDate(record.year, record.month, record.day),
                      QTime(record.hour, record.minute, record.second));
}

// Codes that have tripped up SQL and comparisons: quotes, blanks inside and at the end, letters
// beyond ASCII, a code that reads as a number.
QList<QString> awkwardCodes() {
    return {QStringLiteral("O'NEIL"), QStringLiteral("D'ARCY"), QStringLiteral("MC KAY"),
            QStringLiteral("ÉLODIE"), QStringLiteral("李明"),   QStringLiteral("77"),
            QStringLiteral("T1 "),    QStringLiteral("Q''Q"),   QStringLiteral("ABCDEFGHIJ"),
            QStringLiteral("𝒜BC")};
}

// Codes equal to awkward ones by language rules only.
QList<QString> caseTwins() {
    return {QStringLiteral("o'neil"), QStringLiteral("élodie"), QStringLiteral("Mc Kay")};
}

QString randomCode(Dice& dice) {
    // The string holds 42 characters plus its terminating null, so sizeof minus 2 (41) is the
    // index of the last real character.
    static constexpr char kCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcxyz";
    // At most ten characters, the same length as the longest awkward code and the look-alike limit
    // in makeExistingRows.
    const int length = dice.Between(1, 10);
    QString code;
    for (int i = 0; i < length; ++i) {
        code += QLatin1Char(kCharacters[dice.Between(0, sizeof kCharacters - 2)]);
    }
    return code;
}

QString caseSwapped(const QString& text) {
    const QString lower = text.toLower();
    // Lowers the text unless it is already lower case, in which case it raises it. For text with
    // no letters, such as "77", both forms equal the input, which callers check for.
    return lower != text ? lower : text.toUpper();
}

// A teacher id that is not the same by the log's rules, however alike it looks: a tab or a
// no-break space at the end, a blank in front, letters in decomposed form.
QString lookAlike(Dice& dice, const QString& id) {
    // Chooses one of four forms with equal chance.
    switch (dice.Between(1, 4)) {
    case 1:
        return id + QLatin1Char('\t');
    case 2:
        return id + QChar(0x00A0);
    case 3:
        return QLatin1Char(' ') + id;
    default: {
        const QString decomposed = id.normalized(QString::NormalizationForm_D);
        // Decomposition leaves ids without accented letters unchanged; such ids fall back to a
        // leading blank so the result always differs from the id.
        return decomposed != id ? decomposed : QLatin1Char(' ') + id;
    }
    }
}

QList<ScenarioSession> makeSessions(Dice& dice, Notes& notes) {
    const QStringList codes{QStringLiteral("PAGI"), QStringLiteral("PETANG"),
                            QStringLiteral("REHAT"), QStringLiteral("MALAM")};
    QList<ScenarioSession> sessions;
    int empty = 0;
    int zero = 0;
    // Codes are taken in order, so a scenario with two sessions always has the first two codes.
    const int count = dice.Between(1, 4);
    for (int s = 0; s < count; ++s) {
        ScenarioSession session{codes.at(s), {}};
        for (QString& start : session.startTimes) {
            // Of each start time, 15 in 100 stay unset, 10 get the zero time, 3 carry a date part,
            // and the rest get an hour from 6 to 14 and a minute on the quarter or drawn freely.
            const int kind = dice.Between(1, 100);
            if (kind <= 15) {
                ++empty; // stays NULL
            } else if (kind <= 25) {
                start = QStringLiteral("1899-12-30 00:00:00");
                ++zero;
            } else if (kind <= 28) {
                start = QStringLiteral("2024-01-01 07:30:00"); // a date part: never late
            } else {
                // The hour draw happens before the minute draws, because C++17 evaluates the
                // object of a chained call before the next call's arguments. The free minute in
                // the braced list is drawn even when another element is chosen.
                start = QStringLiteral("1899-12-30 %1:%2:00")
                            .arg(dice.Between(6, 14), 2, 10, QLatin1Char('0'))
                            .arg(dice.OneOf(QList<int>{0, 15, 30, 45, dice.Between(0, 59)}), 2, 10,
                                 QLatin1Char('0'));
            }
        }
        sessions.append(session);
    }
    notes.lines << QStringLiteral("%1 sessions (%2 empty and %3 zero start times)")
                       .arg(count)
                       .arg(empty)
                       .arg(zero);
    notes.Count("empty start times", empty);
    notes.Count("zero start times", zero);
    return sessions;
}

QList<ScenarioTeacher> makeTeachers(Dice& dice, LogShape shape, bool large,
                                    const QList<ScenarioSession>& sessions, Notes& notes) {
    QList<QString> awkward = awkwardCodes();
    // Case twins are added only for the case-insensitive shape, where each of them equals an
    // awkward code by the log's comparison.
    if (shape == LogShape::CaseInsensitive) {
        awkward += caseTwins();
    }
    QSet<QString> codes; // as the teachers' key compares them
    // Kept in the order given: the order of a set's values changes from one process to the next.
    QList<int> numbers;
    QList<ScenarioTeacher> teachers;
    int inactive = 0;
    int shared = 0;
    int odd = 0;
    const int count = large ? dice.Between(30, 60) : dice.Between(3, 14);
    while (teachers.size() < count) {
        ScenarioTeacher teacher;
        bool awkwardCode = true;
        if (dice.Chance(30)) {
            teacher.code = dice.OneOf(awkward);
        } else if (dice.Chance(3)) {
            teacher.code = QString(); // an empty code reads as no teacher
        } else {
            teacher.code = randomCode(dice);
            awkwardCode = false;
        }
        // A code equal to an earlier one once trailing blanks are removed (for example "T1 " and
        // "T1") is drawn again, so the loop runs until count distinct teachers exist.
        if (codes.contains(withoutTrailingBlanks(teacher.code))) {
            continue;
        }
        codes.insert(withoutTrailingBlanks(teacher.code));
        // The empty code leaves awkwardCode true, so it is counted as awkward too.
        odd += awkwardCode ? 1 : 0;
        const int kind = dice.Between(1, 100);
        // 6 in 100 teachers get no number. 10 share an earlier number once one exists. The rest
        // get a new number: 0 for 3 in 100, a negative from -1 to -99 for 4 in 100, and otherwise
        // 1 to 99 (or up to 4000 in a large run).
        if (kind <= 6) {
            // no enrolment number
        } else if (kind <= 16 && !numbers.isEmpty()) {
            teacher.enrolment = dice.OneOf(numbers);
            ++shared;
        } else {
            int number = 0;
            // Redraws until the number is unused, so teachers share numbers only through the
            // branch above.
            do {
                const int numberKind = dice.Between(1, 100);
                number = numberKind <= 3   ? 0
                         : numberKind <= 7 ? -dice.Between(1, 99)
                                           : dice.Between(1, large ? 4000 : 99);
            } while (numbers.contains(number));
            teacher.enrolment = number;
        }
        // Keeps each number listed once, even when this teacher took a shared number.
        if (teacher.enrolment && !numbers.contains(*teacher.enrolment)) {
            numbers.append(*teacher.enrolment);
        }
        const int sessionKind = dice.Between(1, 100);
        // 80 in 100 teachers take a drawn session's code, 10 take a code no session has, and the
        // rest keep the session ScenarioTeacher starts with.
        if (sessionKind <= 80) {
            teacher.session = dice.OneOf(sessions).code;
        } else if (sessionKind <= 90) {
            teacher.session = QStringLiteral("NOSESS");
        }
        teacher.inactive = dice.Chance(20);
        inactive += teacher.inactive ? 1 : 0;
        teachers.append(teacher);
    }
    notes.lines << QStringLiteral(
                       "%1 teachers (%2 inactive, %3 sharing an enrolment number, %4 with "
                       "awkward codes)")
                       .arg(count)
                       .arg(inactive)
                       .arg(shared)
                       .arg(odd);
    notes.Count("inactive teachers", inactive);
    notes.Count("teachers sharing an enrolment number", shared);
    notes.Count("awkward teacher codes", odd);
    return teachers;
}

// The teacher code the records' enrolment number maps to: the first teacher's, or the
// number's own text.
class TeacherMap {
public:
    explicit TeacherMap(const QList<ScenarioTeacher>& teachers) {
        for (const ScenarioTeacher& teacher : teachers) {
            // Only the first teacher with a given number is recorded, so later teachers sharing
            // that number are never the one it maps to. numbers_ keeps the first-seen order so
            // draws from it repeat across processes.
            if (teacher.enrolment && !first_.contains(*teacher.enrolment)) {
                first_.insert(*teacher.enrolment, teacher.code);
                numbers_.append(*teacher.enrolment);
            }
        }
    }
    // toInt reads "0042" as 42 and "-007" as -7, so leading zeros map to the same teacher. The
    // enrolment text itself is returned when it does not parse, when no teacher has the number, or
    // when that teacher's code is empty.
    QString IdOf(const QString& enrolment) const {
        bool number = false;
        const int value = enrolment.toInt(&number);
        const QString code = number ? first_.value(value) : QString();
        return code.isEmpty() ? enrolment : code;
    }
    bool Known(int number) const { return first_.contains(number); }
    // In the teachers' order.
    const QList<int>& Numbers() const { return numbers_; }

private:
    QHash<int, QString> first_;
    QList<int> numbers_;
};

// A record together with the fault it was made to carry, if any.
struct Draft {
    DeviceRecord record;
    std::optional<Fault> fault;
};

QString unknownNumber(Dice& dice, const TeacherMap& map, bool large) {
    int number = 0;
    do {
        // Numbers start at 100, above any small-run teacher number, and are redrawn while a
        // teacher has them.
        number = dice.Between(100, large ? 9999 : 999);
    } while (map.Known(number));
    return QString::number(number);
}

DeviceRecord faultRecord(Dice& dice, Fault fault, const TeacherMap& map, DeviceRecord record) {
    switch (fault) {
    case Fault::InvalidDate:
        // Makes a date or time that cannot exist in one of six ways, for example 30 February or a
        // 24th hour.
        switch (dice.Between(1, 6)) {
        case 1:
            record.month = 13;
            break;
        case 2:
            record.day = 32;
            break;
        case 3:
            record.month = 2;
            record.day = 30;
            break;
        case 4:
            record.hour = 24;
            break;
        case 5:
            record.minute = 60;
            break;
        default:
            record.second = 60;
            break;
        }
        break;
    case Fault::TooLongTeacherId:
        // For 30 in 100, a negative ten-digit number, e.g. -1500000000, which is eleven characters
        // long. Otherwise an unmapped number zero-padded to 11 or 12 digits, e.g. 4521 becomes
        // "00000004521". Neither matches a teacher, so the id stays the text itself.
        if (dice.Chance(30)) {
            record.enrolment = QString::number(-dice.Between(1000000000, 2000000000));
        } else {
            int number = 0;
            do {
                number = dice.Between(100, 99999);
            } while (map.Known(number));
            record.enrolment =
                QStringLiteral("%1").arg(number, dice.Between(11, 12), 10, QLatin1Char('0'));
        }
        break;
    case Fault::EnrolmentBeyond32Bits:
        // Each value lies outside the signed 32-bit range; for example, -2147483649 is one below
        // the minimum.
        record.enrolment = dice.OneOf(
            QList<QString>{QStringLiteral("12345678901"), QStringLiteral("4294967297"),
                           QStringLiteral("-2147483649"), QStringLiteral("99999999999")});
        break;
    case Fault::TerminalStops:
        break; // no record of its own
    case Fault::DayZero:
        // Sets the day-zero date with a midnight time, the same moment as the zero start time in
        // makeSessions.
        record.year = 1899;
        record.month = 12;
        record.day = 30;
        record.hour = 0;
        record.minute = 0;
        record.second = 0;
        break;
    }
    return record;
}

QList<Draft> makeRecords(Dice& dice, bool large, const TeacherMap& map,
                         const QList<ScenarioTeacher>& teachers, Notes& notes) {
    // A run of 2 to 5 consecutive days. Limiting firstDay to 7 - dayCount keeps the last day
    // inside the week; for example, a dayCount of 5 allows firstDay 0 to 2.
    const int dayCount = dice.Between(2, 5);
    const int firstDay = dice.Between(0, 7 - dayCount);
    const int count = large ? dice.Between(1800, 2400) : dice.Between(5, 160);
    QList<QDateTime> moments;
    for (int i = 0; i < count; ++i) {
        const QDate day = firstDayOfWeek().addDays(firstDay + dice.Between(0, dayCount - 1));
        // Times run from 05:00:00 to 19:59:59.
        moments.append(QDateTime(day, randomTime(dice, 5, 19)));
    }
    const bool inOrder = dice.Chance(80); // as a terminal keeps them, mostly
    if (inOrder) {
        // 80 in 100 runs are sorted by moment; the rest stay in draw order.
        std::sort(moments.begin(), moments.end());
    }
    QList<int> enrolled;
    for (const ScenarioTeacher& teacher : teachers) {
        if (teacher.enrolment) {
            enrolled.append(*teacher.enrolment);
        }
    }
    const QList<int> oddModes{3, 4, 7, -1, 255};
    // Gives a mode from 0 to 2 in 85 of 100 calls, and otherwise one of the odd modes. Each call
    // takes two draws.
    const auto mode = [&] { return dice.Chance(85) ? dice.Between(0, 2) : dice.OneOf(oddModes); };
    int zeros = 0;
    int repeats = 0;
    int duplicates = 0;
    int unknown = 0;
    int oddModeCount = 0;
    QList<Draft> drafts;
    for (int i = 0; i < count; ++i) {
        const QDateTime& moment = moments.at(i);
        // The mode is drawn before kind. It is used even when a branch below replaces the record,
        // so the dice stay in step.
        DeviceRecord record{QString(),
                            mode(),
                            moment.date().year(),
                            moment.date().month(),
                            moment.date().day(),
                            moment.time().hour(),
                            moment.time().minute(),
                            moment.time().second()};
        const int kind = dice.Between(1, 100);
        // 4 in 100 records have enrolment 0, 6 repeat the record before, and 6 copy an earlier
        // record. The rest take a teacher's number or an unknown one. With no drafts yet, kinds 5
        // to 16 fall through to the last branch.
        if (kind <= 4) {
            record.enrolment = QStringLiteral("0");
            ++zeros;
        } else if (kind <= 10 && !drafts.isEmpty()) {
            const qint32 otherMode = record.mode;
            // Copies the whole record, moment included. Restoring the fresh mode in 30 of 100
            // cases makes a record that is not an exact repeat.
            record = drafts.last().record;
            if (dice.Chance(30)) {
                record.mode = otherMode; // not a repeat: the log decides
            }
            ++repeats;
        } else if (kind <= 16 && !drafts.isEmpty()) {
            const qint32 otherMode = record.mode;
            record = dice.OneOf(drafts).record;
            if (dice.Chance(50)) {
                record.mode = otherMode;
            }
            ++duplicates;
        } else {
            const int enrolmentKind = dice.Between(1, 100);
            // 10 in 100 of these records get an unknown number, and every one does when no teacher
            // has a number.
            if (enrolmentKind <= 10 || enrolled.isEmpty()) {
                record.enrolment = unknownNumber(dice, map, large);
                ++unknown;
            } else {
                const int number = dice.OneOf(enrolled);
                if (enrolmentKind <= 14) { // leading zeros: the same number
                    // For example, -7 becomes "-007" and 42 becomes "0042"; both parse back to the
                    // same number.
                    record.enrolment = number < 0 ? QStringLiteral("-00%1").arg(-number)
                                                  : QStringLiteral("00%1").arg(number);
                } else {
                    record.enrolment = QString::number(number);
                }
            }
        }
        // Counted on the final record, so a copied odd mode is counted again.
        oddModeCount += record.mode < 0 || record.mode > 2 ? 1 : 0;
        drafts.append({record, std::nullopt});
    }
    notes.lines << QStringLiteral(
                       "%1 records over %2 days%3 (%4 of enrolment 0, %5 repeats of the one "
                       "before, %6 of earlier ones, %7 unknown numbers, %8 odd modes)")
                       .arg(count)
                       .arg(dayCount)
                       .arg(inOrder ? QString() : QStringLiteral(" out of order"))
                       .arg(zeros)
                       .arg(repeats)
                       .arg(duplicates)
                       .arg(unknown)
                       .arg(oddModeCount);
    notes.Count("enrolment 0", zeros);
    notes.Count("repeats of the record before", repeats);
    notes.Count("repeats of earlier records", duplicates);
    notes.Count("unknown enrolment numbers", unknown);
    notes.Count("modes outside 0 to 2", oddModeCount);
    notes.Count("records out of order", inOrder ? 0 : 1);
    return drafts;
}

// The faults of a scenario in the order they come, none in most. A refused row followed by a
// record or a terminal that fails is made often: the bulk way learns of the refusal only when
// it writes, after the later failure.
QList<Fault> chooseFaults(Dice& dice, int percent) {
    if (!dice.Chance(percent)) {
        // Zero percent returns here after one draw, so the draws that follow line up the same
        // whatever the percent.
        return {};
    }
    const QList<Fault> all{Fault::InvalidDate, Fault::TooLongTeacherId,
                           Fault::EnrolmentBeyond32Bits, Fault::TerminalStops, Fault::DayZero};
    const int kind = dice.Between(1, 100);
    // 22 in 100 give an invalid date, 18 a too-long id, 8 a number beyond 32 bits, 10 a stop, and
    // 15 day zero. Another 17 give a too-long id followed by a second fault, and the last 10 give
    // any two faults.
    if (kind <= 22) {
        return {Fault::InvalidDate};
    }
    if (kind <= 40) {
        return {Fault::TooLongTeacherId};
    }
    if (kind <= 48) {
        return {Fault::EnrolmentBeyond32Bits};
    }
    if (kind <= 58) {
        return {Fault::TerminalStops};
    }
    if (kind <= 73) {
        return {Fault::DayZero};
    }
    if (kind <= 90) {
        // Excludes TooLongTeacherId, so this pair never has two of it.
        const QList<Fault> later{Fault::InvalidDate, Fault::EnrolmentBeyond32Bits,
                                 Fault::TerminalStops, Fault::DayZero};
        return {Fault::TooLongTeacherId, dice.OneOf(later)};
    }
    const Fault first = dice.OneOf(all);
    const Fault second = dice.OneOf(all);
    // Two independent draws, so any pair can repeat a kind except two stops.
    if (first == Fault::TerminalStops && second == Fault::TerminalStops) {
        return {first}; // it stops once
    }
    return {first, second};
}

// Puts the faults among the records, in their order, in the last two thirds of the run. The
// terminal's stop takes the place of the record it does not give.
void placeFaults(Dice& dice, QList<Draft>& drafts, const TeacherMap& map,
                 const QList<Fault>& faults) {
    // Faults begin at a third of the records; for example, with 9 drafts, from index 3.
    int from = static_cast<int>(drafts.size()) / 3;
    for (const Fault fault : faults) {
        const int size = static_cast<int>(drafts.size());
        // at may equal size, which puts the fault after the last record; in that case the last
        // record serves as the template.
        const int at = dice.Between(from, size);
        DeviceRecord record = drafts.at(std::min(at, size - 1)).record;
        // The fault record takes a known teacher's number, or "5" when none has one, plus mode 0,
        // so only its fault makes it odd. faultRecord then overwrites the enrolment for the id and
        // 32-bit faults.
        record.enrolment = map.Numbers().isEmpty() ? QStringLiteral("5")
                                                   : QString::number(dice.OneOf(map.Numbers()));
        record.mode = 0;
        drafts.insert(at, {faultRecord(dice, fault, map, record), fault});
        // Moving from past the inserted record keeps the faults in their chosen order.
        from = at + 1;
    }
}

QString randomLogType(Dice& dice) {
    return dice.OneOf(
        QList<QString>{QString(), QStringLiteral("I"), QStringLiteral("O"), QStringLiteral("L")});
}

QString randomRemark(Dice& dice) {
    return dice.OneOf(
        QList<QString>{QString(), QString(), QStringLiteral("Lewat"), QStringLiteral("Kursus")});
}

// The log before the run: rows at the records' teachers and moments (as written, with blanks
// at the end, or in other case where the log ignores case), rows a fraction of a second off,
// and rows of other teachers and moments.
// The records before coveredUntil all find their rows there.
QList<ScenarioLogRow> makeExistingRows(Dice& dice, LogShape shape, qsizetype coveredUntil,
                                       const QList<Draft>& drafts, const TeacherMap& map,
                                       const QList<ScenarioTeacher>& teachers, Notes& notes) {
    // For each uncovered record, the chance (0 to 40 in 100) that a row for it already exists.
    const int cover = dice.Between(0, 40);
    QList<ScenarioLogRow> rows;
    int blanks = 0;
    int otherCase = 0;
    int lookAlikes = 0;
    int fractions = 0;
    QSet<QString> seen;
    for (qsizetype i = 0; i < drafts.size(); ++i) {
        const Draft& draft = drafts.at(i);
        const bool covered = i < coveredUntil;
        // Fault records and enrolment 0 never get a row, even before coveredUntil.
        if (draft.fault || draft.record.enrolment == QLatin1String("0")) {
            continue;
        }
        const QString moment = momentText(draft.record);
        const QString id = map.IdOf(draft.record.enrolment);
        // One row per moment and mapped id, so repeated or copied records add nothing.
        if (seen.contains(moment + id)) {
            continue;
        }
        seen.insert(moment + id);
        if (covered || dice.Chance(cover)) {
            QString written = id;
            const int kind = dice.Between(1, 100);
            // Blanks pad to at most ten characters; for example, a seven-character id gets 1 to 3
            // blanks.
            if (kind <= 25 && id.size() < 10) {
                written +=
                    QString(dice.Between(1, static_cast<int>(10 - id.size())), QLatin1Char(' '));
                ++blanks;
            } else if (kind <= 40 && shape == LogShape::CaseInsensitive && caseSwapped(id) != id) {
                written = caseSwapped(id);
                ++otherCase;
            } else if (kind <= 50 && !covered) {
                const QString alike = lookAlike(dice, id);
                // toUcs4 counts code points, so a character outside the basic plane counts once. A
                // look-alike over ten is dropped and the row keeps the plain id.
                if (alike.toUcs4().size() <= 10) {
                    written = alike;
                    ++lookAlikes;
                }
            }
            rows.append({moment, written, randomLogType(dice), randomRemark(dice)});
        }
        if (dice.Chance(8)) {
            const QString fraction = dice.OneOf(QList<QString>{
                QStringLiteral(".5000"), QStringLiteral(".0001"), QStringLiteral(".9999")});
            // chopped(5) removes the ".0000" and a nonzero fraction replaces it, giving the same
            // teacher a row at a moment that differs from the record's.
            rows.append({moment.chopped(5) + fraction, id, randomLogType(dice), QString()});
            ++fractions;
        }
    }
    // Up to ten unrelated rows. The id is a bare number in 20 of 100 rows, otherwise an awkward or
    // teacher code. The day ranges from the one before the week to the one after it.
    const int others = dice.Between(0, 10);
    QList<QString> ids = awkwardCodes();
    for (const ScenarioTeacher& teacher : teachers) {
        ids.append(teacher.code);
    }
    for (int i = 0; i < others; ++i) {
        const QString id =
            dice.Chance(20) ? QString::number(dice.Between(1, 999)) : dice.OneOf(ids);
        const QString fraction =
            dice.Chance(50)
                ? QStringLiteral(".0000")
                : QStringLiteral(".%1").arg(dice.Between(1, 9999), 4, 10, QLatin1Char('0'));
        const QDate day = firstDayOfWeek().addDays(dice.Between(-1, 7));
        const QString moment = momentText(day, randomTime(dice, 0, 23), fraction);
        rows.append({moment, id, randomLogType(dice), randomRemark(dice)});
    }
    int twice = 0;
    if (shape == LogShape::Keyless && !rows.isEmpty()) {
        twice = dice.Between(0, 3);
        for (int i = 0; i < twice; ++i) {
            // Draws from the list as it grows, so a copy may itself be copied.
            rows.append(dice.OneOf(rows));
        }
    } else {
        // A keyed log holds one row per moment and teacher, by its own comparison.
        QSet<QString> keys;
        QList<ScenarioLogRow> unique;
        for (const ScenarioLogRow& row : rows) {
            // Keyed shapes, including fixed-width and extra-not-null, keep the first row for each
            // moment and id, ignoring trailing blanks. The case-insensitive shape also folds case
            // and normal form, so "élodie" and "ÉLODIE" count as one.
            QString key = withoutTrailingBlanks(row.teacherId);
            if (shape == LogShape::CaseInsensitive) {
                // Language rules may also take a letter and its decomposed form as one.
                key = key.normalized(QString::NormalizationForm_C).toCaseFolded();
            }
            key = row.moment + QLatin1Char('|') + key;
            if (!keys.contains(key)) {
                keys.insert(key);
                unique.append(row);
            }
        }
        rows = unique;
    }
    notes.lines << QStringLiteral(
                       "%1 log rows before the run (%2 with blanks at the end, %3 in other "
                       "case, %4 of look-alike teachers, %5 a fraction of a second off, %6 "
                       "written twice)")
                       .arg(rows.size())
                       .arg(blanks)
                       .arg(otherCase)
                       .arg(lookAlikes)
                       .arg(fractions)
                       .arg(twice);
    // Counted after duplicates are removed, so the tally reflects the rows actually written.
    notes.Count("log rows before the run", static_cast<int>(rows.size()));
    notes.Count("log ids with blanks at the end", blanks);
    notes.Count("log ids in other case", otherCase);
    notes.Count("log ids that only look alike", lookAlikes);
    notes.Count("log rows a fraction of a second off", fractions);
    notes.Count("log rows written twice", twice);
    return rows;
}

QString faultName(Fault fault) {
    // These names appear both in the description and as case names in the tally.
    switch (fault) {
    case Fault::InvalidDate:
        return QStringLiteral("invalid date");
    case Fault::TooLongTeacherId:
        return QStringLiteral("teacher id too long");
    case Fault::EnrolmentBeyond32Bits:
        return QStringLiteral("enrolment beyond 32 bits");
    case Fault::TerminalStops:
        return QStringLiteral("the terminal stopping");
    case Fault::DayZero:
        return QStringLiteral("a record of day zero");
    }
    // Reached only for a value outside the listed enumerators.
    return {};
}

} // namespace

QString ShapeName(LogShape shape) {
    switch (shape) {
    case LogShape::Keyed:
        return QStringLiteral("keyed");
    case LogShape::Keyless:
        return QStringLiteral("keyless");
    case LogShape::FixedWidth:
        return QStringLiteral("fixed-width");
    case LogShape::CaseInsensitive:
        return QStringLiteral("case-insensitive");
    case LogShape::ExtraNotNull:
        return QStringLiteral("extra-not-null");
    }
    return {};
}

namespace {

bool passedOver(Fault fault) {
    // Invalid dates and numbers beyond 32 bits count as passed over: FirstFault skips them and
    // Unreadable counts them.
    return fault == Fault::InvalidDate || fault == Fault::EnrolmentBeyond32Bits;
}

} // namespace

std::optional<PlannedFault> Scenario::FirstFault() const {
    // The load reads the whole terminal before it writes a row: a terminal that stops ends
    // the run before any record reaches the database, wherever it stops.
    for (const PlannedFault& fault : faults) {
        if (fault.fault == Fault::TerminalStops) {
            return fault;
        }
    }
    // Otherwise the first fault in record order that is not passed over; with none, no fault ends
    // the run.
    for (const PlannedFault& fault : faults) {
        if (!passedOver(fault.fault)) {
            return fault;
        }
    }
    return std::nullopt;
}

int Scenario::Unreadable() const {
    return static_cast<int>(std::count_if(
        faults.cbegin(), faults.cend(), [](const PlannedFault& f) { return passedOver(f.fault); }));
}

QString Scenario::Description() const {
    // For example, "seed 7, keyed log, text fetch", followed by the note lines and one line per
    // fault, each joined after a newline and two spaces.
    QStringList lines{
        QStringLiteral("seed %1, %2 log, %3 fetch")
            .arg(seed)
            .arg(ShapeName(shape), faceFetch ? QStringLiteral("face") : QStringLiteral("text"))};
    lines += notes;
    for (const PlannedFault& fault : faults) {
        lines << QStringLiteral("%1 at record %2")
                     .arg(faultName(fault.fault))
                     .arg(fault.recordNumber);
    }
    return lines.join(QStringLiteral("\n  "));
}

Scenario MakeScenario(quint32 seed, LogShape shape, bool large, bool mayFail) {
    Dice dice(seed);
    Notes notes;
    Scenario scenario;
    scenario.seed = seed;
    scenario.shape = shape;
    // Each step below draws from the same dice, so their order and the draws inside them decide
    // every scenario a seed gives.
    scenario.faceFetch = dice.Chance(30);
    scenario.sessions = makeSessions(dice, notes);
    scenario.teachers = makeTeachers(dice, shape, large, scenario.sessions, notes);
    const TeacherMap map(scenario.teachers);
    QList<Draft> drafts = makeRecords(dice, large, map, scenario.teachers, notes);
    // With a column the loader gives no value, a run commits only when every row is there, and
    // otherwise ends at the first row that is not: the rows of the records before it are.
    const bool coverAll = shape == LogShape::ExtraNotNull && dice.Chance(35);
    // Faults come with 50 in 100 chance for a large run and 45 otherwise, or none when every row
    // is covered or mayFail is false.
    placeFaults(dice, drafts, map, chooseFaults(dice, coverAll || !mayFail ? 0 : large ? 50 : 45));
    // An index into drafts, fault records included: all of them, a random point in the
    // extra-not-null shape, or none.
    const qsizetype coveredUntil = coverAll ? drafts.size()
                                   : shape == LogShape::ExtraNotNull
                                       ? dice.Between(0, static_cast<int>(drafts.size()))
                                       : 0;
    scenario.existingRows =
        makeExistingRows(dice, shape, coveredUntil, drafts, map, scenario.teachers, notes);
    for (const Draft& draft : drafts) {
        if (draft.fault == Fault::TerminalStops) {
            // The number of records the terminal gives before it stops; the stop adds no record.
            scenario.stopsAfter = static_cast<int>(scenario.records.size());
        } else {
            scenario.records.append(draft.record);
        }
        if (draft.fault) {
            // The record that fails, or the one the terminal no longer gives.
            const int number = static_cast<int>(scenario.records.size()) +
                               (draft.fault == Fault::TerminalStops ? 1 : 0);
            scenario.faults.append({*draft.fault, number});
            notes.cases << faultName(*draft.fault);
        }
    }
    notes.Count("a large run", large ? 1 : 0);
    notes.Count("the face fetch", scenario.faceFetch ? 1 : 0);
    notes.Count("every row there before the run", coverAll ? 1 : 0);
    // Fault names may repeat Count's names or each other, so each case is kept once.
    notes.cases.removeDuplicates();
    scenario.notes = notes.lines;
    scenario.cases = notes.cases;
    return scenario;
}
