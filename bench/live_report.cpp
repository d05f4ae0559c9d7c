#include "live_report.h"

#include "platform/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

namespace bench::live {

namespace {

constexpr double MiB = 1024.0 * 1024.0;

QString milliseconds(double value) {
    return QString::number(value, 'f', 1);
}

QString csvField(const QString& text) {
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

double Percentile(QList<double> values, double share) {
    if (values.isEmpty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<qsizetype>(std::ceil(share * double(values.size())));
    return values.at(std::clamp<qsizetype>(rank, 1, values.size()) - 1);
}

bool Sound(const LiveResult& result) {
    return result.lost == 0 && result.unexpectedLines == 0 && result.wrongSummaries == 0 &&
           result.rowsDifference.isEmpty();
}

bool GoalMet(const LiveResult& result) {
    return !result.latencies.isEmpty() && Percentile(result.latencies, 0.5) < GoalMedianMs;
}

QStringList ReportLines(const LiveResult& result) {
    const QList<double>& ms = result.latencies;
    QStringList lines{
        QStringLiteral("events fed %1 at %2 a second; told %3, lost %4 (told after the wait: %5)")
            .arg(result.events)
            .arg(result.rate)
            .arg(ms.size())
            .arg(result.lost)
            .arg(result.toldLate),
        QStringLiteral("fed to committed: median %1 ms, 90th percentile %2 ms, 99th percentile "
                       "%3 ms, maximum %4 ms")
            .arg(milliseconds(Percentile(ms, 0.5)), milliseconds(Percentile(ms, 0.9)),
                 milliseconds(Percentile(ms, 0.99)), milliseconds(Percentile(ms, 1))),
        QStringLiteral("live mode's peak memory: %1 MiB")
            .arg(QString::number(double(result.peakMemoryBytes) / MiB, 'f', 1)),
        result.rowsDifference.isEmpty()
            ? QStringLiteral("TCHLOG holds exactly one row per event")
            : QStringLiteral("TCHLOG is wrong: %1").arg(result.rowsDifference),
        QStringLiteral("goal (median under %1 ms): %2")
            .arg(GoalMedianMs)
            .arg(GoalMet(result) ? QStringLiteral("met") : QStringLiteral("NOT met")),
    };
    if (result.unexpectedLines > 0 || result.wrongSummaries > 0) {
        lines.append(QStringLiteral("lines telling no event fed, or one again: %1; events told "
                                    "with a wrong summary: %2")
                         .arg(result.unexpectedLines)
                         .arg(result.wrongSummaries));
    }
    return lines;
}

void WriteCsv(const QString& fileName, const LiveResult& result) {
    const QList<double>& ms = result.latencies;
    const QStringList header{QStringLiteral("events"),
                             QStringLiteral("rate_per_s"),
                             QStringLiteral("told"),
                             QStringLiteral("lost"),
                             QStringLiteral("told_after_wait"),
                             QStringLiteral("unexpected_lines"),
                             QStringLiteral("wrong_summaries"),
                             QStringLiteral("median_ms"),
                             QStringLiteral("p90_ms"),
                             QStringLiteral("p99_ms"),
                             QStringLiteral("max_ms"),
                             QStringLiteral("peak_rss_mib"),
                             QStringLiteral("rows_right"),
                             QStringLiteral("goal_median_ms"),
                             QStringLiteral("goal_met"),
                             QStringLiteral("note")};
    const QStringList fields{QString::number(result.events),
                             QString::number(result.rate),
                             QString::number(ms.size()),
                             QString::number(result.lost),
                             QString::number(result.toldLate),
                             QString::number(result.unexpectedLines),
                             QString::number(result.wrongSummaries),
                             milliseconds(Percentile(ms, 0.5)),
                             milliseconds(Percentile(ms, 0.9)),
                             milliseconds(Percentile(ms, 0.99)),
                             milliseconds(Percentile(ms, 1)),
                             QString::number(double(result.peakMemoryBytes) / MiB, 'f', 1),
                             result.rowsDifference.isEmpty() ? QStringLiteral("yes")
                                                             : QStringLiteral("no"),
                             QString::number(GoalMedianMs),
                             GoalMet(result) ? QStringLiteral("yes") : QStringLiteral("no"),
                             csvField(result.rowsDifference)};
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QSaveFile file(fileName);
    const QByteArray bytes = (header.join(QLatin1Char(',')) + QLatin1Char('\n') +
                              fields.join(QLatin1Char(',')) + QLatin1Char('\n'))
                                 .toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw platform::InputError(
            QStringLiteral("cannot write %1: %2").arg(fileName, file.errorString()));
    }
}

} // namespace bench::live
