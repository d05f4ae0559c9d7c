/*
 * Notes, one per record and in order, each enrolment number no teacher has; TakeBackTo drops notes
 * past a refused record before counting. MostFrequentFirst groups them per number, and
 * UnknownEnrolmentParts turns that list into the summary's one part.
 */
#include "unknown_enrolments.h"

#include <QHash>
#include <algorithm>

namespace load {

namespace {
// At most this many numbers are named; the rest become one "+N more" tail.
constexpr qsizetype kNamedInSummary = 5;
} // namespace

void UnknownEnrolments::Note(int recordNumber, const QString& enrolment) {
    noted_.append({recordNumber, enrolment});
}

void UnknownEnrolments::TakeBackTo(int recordNumber) {
    // Keeps notes up to and including the number: TakeBackTo(3) drops records 4 and on.
    noted_.removeIf(
        [recordNumber](const Noted& noted) { return noted.recordNumber > recordNumber; });
}

QList<UnknownEnrolment> UnknownEnrolments::MostFrequentFirst() const {
    QList<UnknownEnrolment> unknown;
    // Each number's index in unknown, so a repeat raises its count rather than adding an entry.
    QHash<QString, qsizetype> places;
    for (const Noted& noted : noted_) {
        const auto place = places.constFind(noted.enrolment);
        if (place == places.constEnd()) {
            places.insert(noted.enrolment, unknown.size());
            unknown.append({noted.enrolment, 1});
        } else {
            ++unknown[*place].records;
        }
    }
    // Stable: numbers with as many records keep the order the terminal gave them first.
    std::stable_sort(
        unknown.begin(), unknown.end(),
        [](const UnknownEnrolment& a, const UnknownEnrolment& b) { return a.records > b.records; });
    return unknown;
}

QStringList UnknownEnrolmentParts(const QList<UnknownEnrolment>& unknown) {
    if (unknown.isEmpty()) {
        return {};
    }
    QStringList named;
    for (const UnknownEnrolment& number :
         unknown.first(std::min(unknown.size(), kNamedInSummary))) {
        named.append(QStringLiteral("%1 (%2)").arg(number.enrolment).arg(number.records));
    }
    if (unknown.size() > kNamedInSummary) {
        named.append(QStringLiteral("+%1 more").arg(unknown.size() - kNamedInSummary));
    }
    return {QStringLiteral("unknown enrolment ") + named.join(QStringLiteral(", "))};
}

} // namespace load
