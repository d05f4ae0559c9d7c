// udp_loss_bench: how the network terminal client loads a log over UDP when packets are lost.
//
// Serves a log (20,000 records of 40 bytes by default) with terminal-simulator over UDP only,
// at a real terminal's pace (a pause of 20 ms after each data packet), and loads it whole with
// the client's default options: open, prepare, fetch every record, close. First without loss,
// then for each loss share (5% and 10% by default, lost each way) once per seed (1 to 10). A
// load counts as loaded when every record arrives exactly once and in order. Prints a table
// (loss, seed, loaded, seconds, ratio to the lossless time) and writes it as CSV to the file
// given with --csv. Goals: at 5% every seed loads within 2 times the lossless time; at 10% at
// least 9 seeds in 10 load. Exit code 0 when the goals are met, 1 when one is missed, 2 when
// the measurement cannot be made.

#include "platform/errors.h"
#include "simulator_process.h"
#include "terminal/device_image.h"
#include "terminal/network/network_terminal.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>

namespace {

// Loss shares up to this value use the strict goal: every seed loads and none takes more than
// TimeGoal.
constexpr double AllLoadShare = 0.05; // up to this loss every seed must load in time
constexpr double TimeGoal = 2.0;      // times the lossless time, at AllLoadShare
// Scaled to the seed count, with rounding up: see the needed count in main.
constexpr int MostSeedsMissing = 1;   // seeds in 10 that may fail above AllLoadShare
// Taking the shortest keeps one slow start from raising the baseline that every ratio divides by.
constexpr int LosslessRuns = 2;       // the shortest of these is the lossless time
// The exit code when a LoaderError reaches main, meaning the measurement itself could not be made.
constexpr int CannotMeasure = 2;

// The defaults match those of the command-line options; parseSettings sets every field from the
// parser.
struct Settings {
    int records = 20000;
    int seeds = 10;
    int packetDelayMs = 20;
    QList<double> losses{0.05, 0.10};
    QString csvFile;
};

// The records are fixed, not random: 200 a day from 2023-01-01 and 400 enrolments from 1000.
// Example: index 401 gives enrolment 1001, mode 5, the day 2023-01-03, 16:41:47.
QList<terminal::DeviceRecord> benchRecords(int count) {
    QList<terminal::DeviceRecord> records;
    records.reserve(count);
    const QDate start(2023, 1, 1);
    for (int index = 0; index < count; ++index) {
        const QDate day = start.addDays(index / 200);
        records.append({QString::number(1000 + index % 400), index % 6, day.year(), day.month(),
                        day.day(), (index / 10) % 24, index % 60, (index * 7) % 60});
    }
    return records;
}

// Verification and work code are not compared; they are read into throwaway variables in load.
bool sameRecord(const terminal::DeviceRecord& a, const terminal::DeviceRecord& b) {
    return a.enrolment == b.enrolment && a.mode == b.mode && a.year == b.year &&
           a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second;
}

// One whole load over UDP, in seconds; throws LoaderError when it fails or brings other
// records than the image holds, or the same one twice.
double load(const SimulatorProcess& simulator, const QList<terminal::DeviceRecord>& expected) {
    terminal::TerminalOptions options;
    options.transport = terminal::TerminalTransport::Udp;
    QElapsedTimer elapsed;
    // The clock starts before the client is built, so opening, preparing and closing count in the
    // load time.
    elapsed.start();
    terminal::NetworkTerminal terminal(options);
    if (!terminal::IsTrue(terminal.OpenTerminalLink(simulator.Address(), simulator.Port()))) {
        throw platform::LoaderError(terminal.LastErrorText());
    }
    if (!terminal::IsTrue(terminal.PrepareLogRead(1))) {
        throw platform::LoaderError(QStringLiteral("the simulator has no records"));
    }
    qsizetype count = 0;
    terminal::DeviceRecord r;
    qint32 verification = 0;
    qint32 workCode = 0;
    while (terminal::IsTrue(terminal.NextTextLogRecord(1, r.enrolment, verification, r.mode, r.year,
                                                       r.month, r.day, r.hour, r.minute, r.second,
                                                       workCode))) {
        // Each record must equal the one at the same place in the image, so a repeated, lost or
        // reordered record fails at the first mismatch, and an extra one at count >= size.
        if (count >= expected.size() || !sameRecord(r, expected.at(count))) {
            throw platform::LoaderError(
                QStringLiteral("record %1 differs from the image").arg(count + 1));
        }
        ++count;
    }
    // Fewer records than the image also fails, which catches a load that stops early.
    if (count != expected.size()) {
        throw platform::LoaderError(
            QStringLiteral("%1 records where the image holds %2").arg(count).arg(expected.size()));
    }
    terminal.CloseTerminalLink();
    return double(elapsed.nsecsElapsed()) / 1e9;
}

// ratio stays 0 until main divides by the lossless time; error is empty when the load succeeded.
struct Row {
    double loss = 0;
    int seed = 0;
    bool loaded = false;
    double seconds = 0;
    double ratio = 0;
    QString error;
};

// A simulator serving the image over UDP at a real terminal's pace, with the loss.
bool startSimulator(SimulatorProcess& simulator, const QString& image, const Settings& settings,
                    double loss, int seed) {
    QStringList arguments{QStringLiteral("--image"), image, QStringLiteral("--udp-only"),
                          QStringLiteral("--packet-delay-ms"),
                          QString::number(settings.packetDelayMs)};
    // Without loss, neither --drop nor --seed is passed, so lossless runs ignore the seed.
    if (loss > 0) {
        arguments << QStringLiteral("--drop") << QString::number(loss) << QStringLiteral("--seed")
                  << QString::number(seed);
    }
    return simulator.Start(QStringLiteral(SIMULATOR), arguments);
}

Row measure(const QString& image, const Settings& settings,
            const QList<terminal::DeviceRecord>& records, double loss, int seed) {
    // Each row gets its own simulator, so every seed starts against a freshly started one.
    Row row{loss, seed, false, 0, 0, QString()};
    SimulatorProcess simulator;
    // A simulator that cannot start throws and ends the bench with CannotMeasure, while a failed
    // load only becomes a row with loaded false.
    if (!startSimulator(simulator, image, settings, loss, seed)) {
        throw platform::LoaderError(simulator.Error());
    }
    QElapsedTimer elapsed;
    elapsed.start();
    try {
        row.seconds = load(simulator, records);
        row.loaded = true;
    } catch (const platform::LoaderError& error) {
        // For a failed load, seconds is the time until the failure, taken with this function's own
        // clock.
        row.seconds = double(elapsed.nsecsElapsed()) / 1e9;
        row.error = error.text();
    }
    return row;
}

Settings parseSettings(const QCoreApplication& application) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Loads a log over UDP from terminal-simulator at a real terminal's pace, without loss "
        "and at each loss share once per seed, and reports whether and how fast it loaded."));
    parser.addHelpOption();
    const QCommandLineOption csv(QStringLiteral("csv"),
                                 QStringLiteral("Write the table as CSV to <file> (required)."),
                                 QStringLiteral("file"));
    const QCommandLineOption records(QStringLiteral("records"),
                                     QStringLiteral("Records of 40 bytes served (default 20000)."),
                                     QStringLiteral("count"), QStringLiteral("20000"));
    const QCommandLineOption seeds(QStringLiteral("seeds"),
                                   QStringLiteral("Seeds per loss share, 1 to n (default 10)."),
                                   QStringLiteral("count"), QStringLiteral("10"));
    const QCommandLineOption delay(
        QStringLiteral("packet-delay-ms"),
        QStringLiteral("The simulator's pause after each data packet (default 20)."),
        QStringLiteral("ms"), QStringLiteral("20"));
    const QCommandLineOption losses(
        QStringLiteral("losses"),
        QStringLiteral("Loss shares, comma-separated, each way (default 0.05,0.10)."),
        QStringLiteral("shares"), QStringLiteral("0.05,0.10"));
    parser.addOptions({csv, records, seeds, delay, losses});
    // process handles --help itself and ends the program there.
    parser.process(application);

    // Each whole-number option must parse and be at least lowest. Example: "--seeds 0" throws,
    // while "--packet-delay-ms 0" is accepted.
    const auto number = [&parser](const QCommandLineOption& option, int lowest) {
        bool ok = false;
        const int value = parser.value(option).toInt(&ok);
        if (!ok || value < lowest) {
            throw platform::InputError(QStringLiteral("--%1 %2: a whole number from %3 on")
                                           .arg(option.names().constFirst(), parser.value(option))
                                           .arg(lowest));
        }
        return value;
    };
    Settings settings;
    settings.csvFile = parser.value(csv);
    if (settings.csvFile.isEmpty()) {
        throw platform::InputError(QStringLiteral("--csv <file> is required"));
    }
    settings.records = number(records, 1);
    settings.seeds = number(seeds, 1);
    settings.packetDelayMs = number(delay, 0);
    // The defaults are cleared because the option's own default text supplies them again when
    // --losses is not given.
    settings.losses.clear();
    // Empty pieces are skipped, so "0.05,,0.2" gives two shares. Each share must lie strictly
    // between 0 and 1, so loss 0 comes only from the lossless runs.
    for (const QString& text : parser.value(losses).split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const double share = text.toDouble(&ok);
        if (!ok || share <= 0 || share >= 1) {
            throw platform::InputError(
                QStringLiteral("--losses: %1 is no share between 0 and 1").arg(text));
        }
        settings.losses.append(share);
    }
    return settings;
}

void printRow(const Row& row) {
    // The widths line up with the header line main prints; the error follows two spaces only when
    // there is one.
    std::printf("%5.0f%% %5d %7s %9.2f %7.2f%s%s\n", row.loss * 100, row.seed,
                row.loaded ? "yes" : "no", row.seconds, row.ratio, row.error.isEmpty() ? "" : "  ",
                qPrintable(row.error));
    // Flushing shows each row as it finishes, since a run can take long.
    std::fflush(stdout);
}

bool writeCsv(const QString& path, const QList<Row>& rows) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        return false;
    }
    QTextStream out(&file);
    out << "loss,seed,loaded,seconds,ratio,error\n";
    for (const Row& row : rows) {
        QString error = row.error;
        // The error is put in quotes with inner quotes doubled, as CSV requires, so commas or
        // quotes in it keep the columns intact.
        error.replace(u'"', QStringLiteral("\"\""));
        out << QString::number(row.loss, 'f', 2) << ',' << row.seed << ','
            << (row.loaded ? "yes" : "no") << ',' << QString::number(row.seconds, 'f', 3) << ','
            << QString::number(row.ratio, 'f', 3) << ",\"" << error << "\"\n";
    }
    out.flush();
    // Both the stream status and the file error are checked, so a failed write is reported as well
    // as a failed open.
    return out.status() == QTextStream::Ok && file.error() == QFileDevice::NoError;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    try {
        const Settings settings = parseSettings(application);
        QTemporaryDir folder;
        const QList<terminal::DeviceRecord> records = benchRecords(settings.records);
        const QString image = folder.filePath(QStringLiteral("udp-loss-image.txt"));
        QFile file(image);
        const QByteArray text = terminal::FormatDeviceImage(records).toUtf8();
        if (!folder.isValid() || !file.open(QIODevice::WriteOnly) ||
            file.write(text) != text.size()) {
            throw platform::LoaderError(QStringLiteral("cannot write %1").arg(image));
        }
        file.close();

        std::printf("%d records of 40 bytes over UDP, %d ms after each data packet\n",
                    settings.records, settings.packetDelayMs);
        double lossless = 0;
        // Any failed lossless load ends the bench, since without a baseline no ratio can be
        // formed.
        for (int run = 0; run < LosslessRuns; ++run) {
            const Row row = measure(image, settings, records, 0, 0);
            if (!row.loaded) {
                throw platform::LoaderError(
                    QStringLiteral("the lossless load failed: %1").arg(row.error));
            }
            lossless = run == 0 ? row.seconds : std::min(lossless, row.seconds);
        }
        std::printf("lossless: %.2f s (the shortest of %d loads)\n\n", lossless, LosslessRuns);
        std::printf(" loss  seed  loaded   seconds   ratio\n");

        QList<Row> rows;
        // The lossless baseline goes into the CSV as loss 0, seed 0 and ratio 1.0, ahead of the
        // lossy rows.
        rows.append({0, 0, true, lossless, 1.0, QString()});
        bool met = true;
        for (const double loss : settings.losses) {
            int loaded = 0;
            double worst = 0;
            for (int seed = 1; seed <= settings.seeds; ++seed) {
                Row row = measure(image, settings, records, loss, seed);
                row.ratio = row.seconds / lossless;
                printRow(row);
                rows.append(row);
                loaded += row.loaded ? 1 : 0;
                // Only loaded seeds count towards the slowest ratio, because a failed load's time
                // is only the time until it failed.
                worst = row.loaded ? std::max(worst, row.ratio) : worst;
            }
            // The 1e-9 lets a share like 0.05 read from text count as equal to AllLoadShare
            // despite rounding.
            const bool strict = loss <= AllLoadShare + 1e-9;
            // Above AllLoadShare, (MostSeedsMissing * seeds + 9) / 10 rounds up the seeds allowed
            // to fail. Example: 10 seeds gives 1 allowed and 9 needed; 25 seeds gives 3 allowed
            // and 22 needed; 3 seeds gives 1 allowed and 2 needed.
            const int needed = strict
                                   ? settings.seeds
                                   : settings.seeds - (MostSeedsMissing * settings.seeds + 9) / 10;
            // The time goal applies only under the strict goal; above it only the count of loaded
            // seeds matters.
            const bool goal = loaded >= needed && (!strict || worst <= TimeGoal);
            met = met && goal;
            std::printf("%.0f%% loss: %d of %d seeds loaded (goal %d), slowest %.2f x lossless%s "
                        "- %s\n\n",
                        loss * 100, loaded, settings.seeds, needed, worst,
                        strict ? " (goal 2.00)" : "", goal ? "met" : "missed");
        }
        // The CSV is written once after every row; if it fails, the exit is CannotMeasure even
        // though the table was already printed.
        if (!writeCsv(settings.csvFile, rows)) {
            throw platform::LoaderError(QStringLiteral("cannot write %1").arg(settings.csvFile));
        }
        std::printf("table written to %s\n", qPrintable(settings.csvFile));
        return met ? 0 : 1;
    } catch (const platform::LoaderError& error) {
        std::fprintf(stderr, "udp_loss_bench: %s\n", qPrintable(error.text()));
        return CannotMeasure;
    }
}
