/*
 * Formats benchmark results three ways: one progress line per result, a pipe-separated text table
 * with aligned columns, and a CSV file. For each measured row, the table and the CSV look up the
 * ratios that belong on it through TimeRatio and KeylessRatio, so both need the whole result list,
 * not just the row. Text figures use English formatting with digit grouping. CSV figures use
 * QString::number, which writes no group separators, so commas inside figures cannot split fields.
 */
#include "load_report.h"

#include "platform/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace bench {

namespace {

// Divisor turning peak memory bytes into mebibytes.
constexpr double MiB = 1024.0 * 1024.0;

// English locale, so thousands are grouped with commas: 12345.6 with 0 decimals gives "12,346".
QString number(double value, int decimals) {
    return QLocale(QLocale::English).toString(value, 'f', decimals);
}

// Round trips per record: two decimals, or three significant digits below 0.1 (a batched load
// makes a handful of trips for a whole terminal).
QString tripsText(double value) {
    // Examples: 0.5 gives "0.50", 0.012345 gives "0.0123" and 0.0004 gives "0.0004"; zero goes
    // through number so it reads "0.00" like its neighbours.
    return value >= 0.1 || value == 0 ? number(value, 2) : QString::number(value, 'g', 3);
}

// A missing ratio gives an empty text, so its cell stays blank.
QString ratio(const std::optional<double>& value) {
    return value ? QString::number(*value, 'f', 2) : QString();
}

// The ratios that belong on a result's row: literal/batched on the literal row, batched/floor
// on the batched row.
QString literalRatio(const QList<PathResult>& results, const PathResult& result) {
    return result.path == LoadPath::Literal
               ? ratio(TimeRatio(results, result.loadCase, LoadPath::Literal, LoadPath::Batched))
               : QString();
}

QString batchedRatio(const QList<PathResult>& results, const PathResult& result) {
    return result.path == LoadPath::Batched
               ? ratio(TimeRatio(results, result.loadCase, LoadPath::Batched, LoadPath::Floor))
               : QString();
}

// Quotes a field only when it contains a comma, quote or line break, doubling any inner quote as
// CSV requires; a case name such as "N=10,000 …" is always quoted because of its digit grouping.
QString csvField(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n'))) {
        return text;
    }
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QString ResultLine(const PathResult& result) {
    const QString head =
        QStringLiteral("%1, %2: ").arg(result.loadCase.Name(), PathName(result.path));
    if (!result.Measured()) {
        // Unmeasured results show their status and the note explaining it instead of figures.
        return head + result.StatusName() + QStringLiteral(": ") + result.note;
    }
    return head + QStringLiteral("%1 s, %2 records/s, %3 round trips/record, peak %4 MiB")
                      .arg(number(result.seconds, 2), number(result.RecordsPerSecond(), 0),
                           tripsText(result.RoundTripsPerRecord()),
                           number(double(result.peakMemoryBytes) / MiB, 1));
}

QString ResultTable(const QList<PathResult>& results) {
    const QStringList header{QStringLiteral("case"),         QStringLiteral("path"),
                             QStringLiteral("wall s"),       QStringLiteral("records/s"),
                             QStringLiteral("trips/record"), QStringLiteral("peak MiB"),
                             QStringLiteral("lit/bat"),      QStringLiteral("bat/floor"),
                             QStringLiteral("keyless/keyed")};
    // The header is the first row, so the column widths below account for its names too.
    QList<QStringList> rows{header};
    for (const PathResult& result : results) {
        if (!result.Measured()) {
            // Unmeasured rows have only three cells; row.value fills the missing ones with empty
            // text when the row is padded.
            rows.append({result.loadCase.Name(), PathName(result.path), result.StatusName()});
            continue;
        }
        const std::optional<double> keyless = KeylessRatio(results, result);
        rows.append({result.loadCase.Name(), PathName(result.path), number(result.seconds, 2),
                     number(result.RecordsPerSecond(), 0), tripsText(result.RoundTripsPerRecord()),
                     number(double(result.peakMemoryBytes) / MiB, 1), literalRatio(results, result),
                     batchedRatio(results, result), ratio(keyless)});
    }
    // Widths are taken over every row; no row has more cells than the header, so i stays within
    // widths.
    QList<qsizetype> widths(header.size(), 0);
    for (const QStringList& row : rows) {
        for (qsizetype i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths.at(i), row.at(i).size());
        }
    }
    QString table;
    for (const QStringList& row : rows) {
        QStringList cells;
        for (qsizetype i = 0; i < header.size(); ++i) {
            const QString cell = row.value(i);
            // Names on the left, figures on the right.
            cells.append(i < 2 ? cell.leftJustified(widths.at(i))
                               : cell.rightJustified(widths.at(i)));
        }
        // Each row is framed by pipes and ends in a line break.
        table += QStringLiteral("| ") + cells.join(QStringLiteral(" | ")) + QStringLiteral(" |\n");
    }
    return table;
}

void WriteCsv(const QString& fileName, const QList<PathResult>& results) {
    // Twenty columns: nine describing the case and status, ten figures that only measured rows
    // fill, and the note.
    QStringList lines{QStringLiteral(
        "case,records,existing_percent,existing_records,new_records,table,delay_ms_each_way,path,"
        "status,wall_s,records_per_s,round_trips,round_trips_per_record,bytes_to_server,"
        "bytes_to_client,peak_rss_mib,literal_over_batched,batched_over_floor,keyless_over_keyed,"
        "note")};
    for (const PathResult& result : results) {
        const LoadCase& c = result.loadCase;
        const bool measured = result.Measured();
        QStringList fields{csvField(c.Name()),
                           QString::number(c.records),
                           QString::number(c.existingPercent),
                           QString::number(c.ExistingRecords()),
                           QString::number(c.NewRecords()),
                           c.TableName(),
                           QString::number(c.delayUs / 1000.0),
                           PathName(result.path),
                           result.StatusName()};
        if (measured) {
            fields << QString::number(result.seconds, 'f', 3)
                   << QString::number(result.RecordsPerSecond(), 'f', 1)
                   << QString::number(result.roundTrips)
                   << QString::number(result.RoundTripsPerRecord(), 'g', 4)
                   << QString::number(result.bytesToServer) << QString::number(result.bytesToClient)
                   << QString::number(double(result.peakMemoryBytes) / MiB, 'f', 1)
                   << literalRatio(results, result) << batchedRatio(results, result)
                   << ratio(KeylessRatio(results, result));
        } else {
            // Ten empty fields stand in for the figures, so the note stays in its column.
            for (int i = 0; i < 10; ++i) {
                fields << QString();
            }
        }
        fields << csvField(result.note);
        lines.append(fields.join(QLatin1Char(',')));
    }
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile file(fileName);
    // The text ends in a line break and is written as UTF-8.
    const QByteArray bytes = (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    // A short write or a failed flush counts as a failure too, reported with the file's error
    // text.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size() || !file.flush()) {
        throw platform::InputError(
            QStringLiteral("cannot write %1: %2").arg(fileName, file.errorString()));
    }
}

} // namespace bench
