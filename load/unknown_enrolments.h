#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace load {

// An enrolment number no teacher has, and how many of the terminal's records carry it.
struct UnknownEnrolment {
    QString enrolment;
    int records = 0;
};

// The enrolment numbers a load found no teacher for. Their records still become rows under the
// number itself; naming the numbers lets the school add them to its teachers.
class UnknownEnrolments {
public:
    // The record of this number (counting from 1) carries an enrolment number no teacher has.
    void Note(int recordNumber, const QString& enrolment);
    // Forgets the records after this number: a load whose rows are written in bulk learns of a
    // refused row only after it has handled the records behind it.
    void TakeBackTo(int recordNumber);
    void Clear() { noted_.clear(); }

    // Each number once, the most records first; numbers with as many records in the order the
    // terminal first gave them.
    QList<UnknownEnrolment> MostFrequentFirst() const;

private:
    struct Noted {
        int recordNumber;
        QString enrolment;
    };
    QList<Noted> noted_;
};

// The summary line's part that names them, none when there are none: up to five numbers, the
// most frequent first, each with its count, then how many more there are:
//   "unknown enrolment 9999 (22), 4410 (3)"
//   "unknown enrolment 1 (5), 2 (4), 3 (3), 4 (2), 5 (2), +3 more"
QStringList UnknownEnrolmentParts(const QList<UnknownEnrolment>& unknown);

} // namespace load
