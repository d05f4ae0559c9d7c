#include "download_run.h"

#include "archive_file.h"
#include "archive_retention.h"
#include "common/number_text.h"
#include "db/query.h"
#include "db/school_store.h"
#include "db/table.h"
#include "load_logging.h"
#include "platform/errors.h"
#include "platform/stop_outcome.h"
#include "platform/stop_request.h"
#include "posting/post_tch_log.h"
#include "run_view.h"
#include "terminal/date_text.h"
#include "terminal/terminal_sdk.h"

#include <QElapsedTimer>
#include <algorithm>

namespace load {

namespace {

// The terminal's port, kept as the hexadecimal literal the configuration has always used.
constexpr QLatin1String kPortText("$1112");
constexpr qint32 kMachineNumber = 1;
constexpr QLatin1String kConnectFailed("! ConnectDevice ErrorNo.=%1");
constexpr QLatin1String kStatusPrefix("Loading Teacher ID: ");

qint32 portFromText(const QString& text) {
    bool ok = false;
    const qint32 port =
        text.startsWith(QLatin1Char('$')) ? text.mid(1).toInt(&ok, 16) : text.toInt(&ok, 10);
    if (!ok) {
        throw platform::InputError(QStringLiteral("'%1' is not a port number").arg(text));
    }
    return port;
}

// The same error, its text led by where it comes from.
std::exception_ptr told(const std::exception_ptr& error, const QString& where) {
    try {
        std::rethrow_exception(error);
    } catch (const platform::DatabaseError& e) {
        return std::make_exception_ptr(platform::DatabaseError(where + e.text(), e.code()));
    } catch (const platform::InputError& e) {
        return std::make_exception_ptr(platform::InputError(where + e.text()));
    } catch (const platform::TerminalError& e) {
        return std::make_exception_ptr(platform::TerminalError(where + e.text()));
    } catch (...) {
        return error;
    }
}

QString recordPlace(int number) {
    return QStringLiteral("Record %1 from the terminal: ").arg(number);
}

QString errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("an unknown error");
    }
}

// Whether the error is of the kind Error (or one of its kinds).
template <typename Error> bool isKind(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Error&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

QString EventLineHead(const terminal::DeviceRecord& record) {
    const QString moment = QStringLiteral("%1-%2-%3 %4:%5:%6")
                               .arg(record.year, 4, 10, QLatin1Char('0'))
                               .arg(record.month, 2, 10, QLatin1Char('0'))
                               .arg(record.day, 2, 10, QLatin1Char('0'))
                               .arg(record.hour, 2, 10, QLatin1Char('0'))
                               .arg(record.minute, 2, 10, QLatin1Char('0'))
                               .arg(record.second, 2, 10, QLatin1Char('0'));
    return QStringLiteral("event %1 at %2, mode %3").arg(record.enrolment, moment).arg(record.mode);
}

QString SummaryLine(const RunSummary& s) {
    const QString counts =
        QStringLiteral("records read %1, passed over %2, inserted %3, already present %4, "
                       "late %5, %6")
            .arg(s.read)
            .arg(s.passedOver)
            .arg(s.inserted)
            .arg(s.alreadyPresent)
            .arg(s.late)
            .arg(s.committed ? QStringLiteral("committed") : QStringLiteral("not committed"));
    QStringList parts{counts};
    parts += ClockSummaryParts(s.clock);
    parts += LogSummaryParts(s.log);
    parts += UnknownEnrolmentParts(s.unknownEnrolments);
    return parts.join(QStringLiteral(", "));
}

qint32 TerminalPort() {
    return portFromText(kPortText);
}

void DownloadRun::startRun() {
    summary_ = RunSummary{};
    summary_.log.warnFullPercent = targets_.warnLogFullPercent;
    unreadable_.clear();
    unknown_.Clear();
    handlingRecord_ = false;
    storeBegun_ = false;
    linkOpen_ = false;
    readWhole_ = false;
    archiveFile_.clear();
}

void DownloadRun::ReplayRecords(const TerminalRead& read) {
    startRun();
    platform::ThrowIfStopRequested();
    try {
        targets_.view.SetBusyCursor(true);
        loadRecords(read);
    } catch (...) {
        failRun(std::current_exception());
    }
    closingSteps(false);
}

void DownloadRun::btnStartClick(const QString& terminalAddress) {
    startRun();
    terminal::TerminalSdk& CZKEM1 = targets_.CZKEM1;

    platform::ThrowIfStopRequested();
    try {
        targets_.view.SetBusyCursor(true);
        FMachineNo = portFromText(kPortText);
        const terminal::TerminalBool connected =
            CZKEM1.OpenTerminalLink(terminalAddress, FMachineNo);
        FMachineNo = kMachineNumber;
        linkOpen_ = terminal::IsTrue(connected);
        terminalAddress_ = terminalAddress;
        if (!terminal::IsTrue(connected)) {
            qint32 code = 0;
            CZKEM1.QueryErrorCode(code);
            targets_.view.ShowMessage(QString(kConnectFailed).arg(code));
        } else {
            clock_.CompareClocks(summary_.clock);
            const db::Table& config = targets_.tblSysCnf;
            const RecordSource source =
                ChooseRecordSource(config.FieldByName(QStringLiteral("AXFACEID")).AsInteger(),
                                   config.FieldByName(QStringLiteral("AXIPADDRT")).AsString(),
                                   config.FieldByName(QStringLiteral("AXIPADDR")).AsString());
            QElapsedTimer phase;
            phase.start();
            const bool prepared = source != RecordSource::Nothing &&
                                  terminal::IsTrue(CZKEM1.PrepareLogRead(FMachineNo));
            if (source != RecordSource::Nothing) {
                summary_.log.report = CZKEM1.LastLogReport();
            }
            if (prepared) {
                qCDebug(lcRun, "terminal prepared its records in %lld ms", phase.restart());
                TerminalRead read = readTerminal(source);
                readWhole_ = true;
                qCDebug(lcRun, "%lld records read in %lld ms",
                        static_cast<long long>(read.records.size()), phase.restart());
                keepCopy(read);
                qCDebug(lcRun, "records kept in %lld ms", phase.restart());
                // The terminal is still paused when it is to be cleared: a record made while
                // the rows are written stays on it until it is cleared after the commit.
                loadRecords(read);
                CZKEM1.AfterReadStep1(FMachineNo);
                CZKEM1.AfterReadStep2(FMachineNo);
                clock_.SetAfterCommit(summary_.clock);
            }
            CZKEM1.SetTerminalActive(FMachineNo, terminal::TerminalTrue);
            linkOpen_ = false;
            CZKEM1.CloseTerminalLink();
        }
    } catch (...) {
        failRun(std::current_exception());
    }
    closingSteps(false);
}

TerminalRead DownloadRun::readTerminal(RecordSource source) {
    TerminalRead read;
    FetchedRecord fetched;
    for (;;) {
        RecordRead record;
        platform::ThrowIfStopRequested();
        try {
            if (!fetch(source, fetched)) {
                break;
            }
            record = keepRecord(fetched);
        } catch (const platform::UnreadableRecordError& error) {
            // The terminal has moved past the record it could not deliver.
            record.whyUnreadable = error.text();
            record.bytes = targets_.CZKEM1.LastRecordBytes();
        }
        read.records.append(std::move(record));
        // How far the read came, should the terminal fail before its end.
        summary_.read = static_cast<int>(read.records.size());
        if (read.records.constLast().Unreadable()) {
            ++summary_.log.unreadable;
            tellUnreadable(read.records.constLast());
        }
    }
    return read;
}

void DownloadRun::keepCopy(TerminalRead& read) {
    if (!targets_.archive.enabled) {
        if (summary_.log.unreadable > 0) {
            // Nothing may leave the terminal without a copy.
            read.logKept = targets_.CZKEM1.KeepLogAfterRead();
        }
        return;
    }
    // A copy on the disk before anything is written or cleared: the archive holds every
    // record, those that cannot become rows with their bytes, so the terminal may be cleared.
    const QDateTime now = QDateTime::currentDateTime();
    archiveFile_ = WriteArchive(targets_.archiveFolder, terminalAddress_, now, read);
    for (const QString& removed :
         PruneArchive(targets_.archiveFolder, targets_.archive, now, archiveFile_)) {
        qCInfo(lcRun, "archive file %s removed, past the archive's limits",
               qUtf8Printable(removed));
    }
}

void DownloadRun::loadRecords(const TerminalRead& read) {
    db::SchoolStore& store = targets_.store;
    QElapsedTimer phase;
    phase.start();
    // The counts that follow the records are taken as the records are loaded, so that a run
    // that fails at a record tells how far its load came.
    summary_.read = 0;
    summary_.log.unreadable = 0;
    std::optional<std::pair<QDate, QDate>> days;
    for (const RecordRead& record : read.records) {
        if (record.moment) {
            const QDate date = record.moment->date;
            days = days ? std::pair(std::min(days->first, date), std::max(days->second, date))
                        : std::pair(date, date);
        }
    }
    platform::ThrowIfStopRequested();
    storeBegun_ = true;
    store.BeginRun();
    qCDebug(lcRun, "teacher log reserved in %lld ms", phase.restart());
    if (days) {
        store.ExpectDays(days->first, days->second);
    }
    previousKey_.clear();
    for (const RecordRead& record : read.records) {
        platform::ThrowIfStopRequested();
        ++summary_.read;
        if (record.Unreadable()) {
            unreadable_.append(summary_.read);
            summary_.log.unreadable = static_cast<int>(unreadable_.size());
            continue;
        }
        processRecord(record);
    }
    // Told once every record is handled, as the summary has always told it.
    summary_.log.keptForUnreadable = read.logKept;
    qCDebug(lcRun, "%d records posted in %lld ms", summary_.read, phase.restart());
    platform::ThrowIfStopRequested();
    store.Flush();
    qCDebug(lcRun, "rows decided and written in %lld ms", phase.restart());
    takeCounts();
    platform::ThrowIfStopRequested();
    store.Commit();
    qCDebug(lcRun, "committed in %lld ms", phase.restart());
    summary_.committed = true;
    // A stop that came during the commit ends the run here, its rows in.
    platform::ThrowIfStopRequested();
}

void DownloadRun::failRun(std::exception_ptr error) {
    db::SchoolStore& store = targets_.store;
    const bool duringRecord = handlingRecord_;
    handlingRecord_ = false;
    const bool stopped = isKind<platform::StopRequestedError>(error);
    if (stopped) {
        // A stop writes nothing more: the rows still waiting are rolled back with the rest.
        if (summary_.committed) {
            error = std::make_exception_ptr(
                platform::StopRequestedError(platform::StopText(platform::CommitState::Done)));
        }
    } else if (storeBegun_ && !summary_.committed && !isKind<platform::DatabaseError>(error)) {
        // Rows of earlier records may still wait to be written; one of them may be refused,
        // and that earlier refusal is what ends the run, as it would record by record.
        try {
            store.Flush();
        } catch (...) {
            // The refusal is reported; the error it takes the place of is kept in the log.
            qCDebug(lcRun, "a row of the failed run was refused; the error before it: %s",
                    qUtf8Printable(errorText(error)));
            error = std::current_exception();
        }
    }
    if (storeBegun_ && !summary_.committed) {
        takeCounts();
    }
    const std::optional<db::RefusedRow> refused =
        storeBegun_ ? store.RefusedRowOf() : std::optional<db::RefusedRow>();
    if (refused) {
        summary_.read = refused->place.number;
        summary_.passedOver = refused->place.passedOver;
        summary_.log.unreadable = static_cast<int>(
            std::count_if(unreadable_.cbegin(), unreadable_.cend(),
                          [&refused](int number) { return number < refused->place.number; }));
        clock_.TakeBackTo(refused->place.number, summary_.clock);
        unknown_.TakeBackTo(refused->place.number);
        summary_.unknownEnrolments = unknown_.MostFrequentFirst();
        targets_.view.SetStatusText(QString(kStatusPrefix) + refused->teacherId);
        error = told(error, recordPlace(refused->place.number));
    } else if (duringRecord) {
        error = told(error, recordPlace(summary_.read));
    }
    closingSteps(true);
    if (stopped && linkOpen_) {
        giveTerminalBack();
    } else if ((storeBegun_ || readWhole_) && linkOpen_) {
        enableAfterFailedWrite();
    }
    std::rethrow_exception(error);
}

void DownloadRun::enableAfterFailedWrite() {
    // The terminal was read whole and its link is sound: left paused, it would refuse the
    // teachers' sign-ins until its pause ran out, minutes after the failed run.
    terminal::TerminalSdk& CZKEM1 = targets_.CZKEM1;
    linkOpen_ = false;
    try {
        CZKEM1.SetTerminalActive(FMachineNo, terminal::TerminalTrue);
        CZKEM1.CloseTerminalLink();
    } catch (const platform::LoaderError& error) {
        // The failed write is what ends the run; a terminal left paused enables itself when
        // its pause runs out.
        qCWarning(lcRun, "the failed run could not enable the terminal again: %s", error.what());
    }
}

void DownloadRun::giveTerminalBack() {
    // The exchange the stop broke off may have left the link in the middle of a transfer: the
    // terminal is reached anew, and enabled, whether it was paused for the read or until the
    // commit. These steps wait their usual bounded times despite the stop.
    const platform::StopNoticeIgnored givingBack;
    terminal::TerminalSdk& CZKEM1 = targets_.CZKEM1;
    linkOpen_ = false;
    try {
        CZKEM1.CloseTerminalLink();
        if (terminal::IsTrue(CZKEM1.OpenTerminalLink(terminalAddress_, portFromText(kPortText)))) {
            CZKEM1.SetTerminalActive(kMachineNumber, terminal::TerminalTrue);
            CZKEM1.CloseTerminalLink();
        }
    } catch (const platform::LoaderError& error) {
        // The stop is what ends the run; a terminal left paused enables itself when its pause
        // runs out.
        qCWarning(lcRun, "the stopped run could not enable the terminal again: %s", error.what());
    }
}

void DownloadRun::takeCounts() {
    const db::StoreCounts counts = targets_.store.Counts();
    summary_.inserted = counts.inserted;
    summary_.alreadyPresent = counts.alreadyPresent;
    summary_.late = counts.late;
    summary_.unknownEnrolments = unknown_.MostFrequentFirst();
}

bool DownloadRun::fetch(RecordSource source, FetchedRecord& record) {
    terminal::TerminalSdk& CZKEM1 = targets_.CZKEM1;
    QString reservedText;
    qint32 numericEnrolment = 0;
    qint32 verification = 0;
    qint32 workCode = 0;
    qint32 reserved = 0;
    qint32 recordingMachine = 0;
    qint32 enrolmentMachine = 0;
    terminal::DeviceRecord& r = record.fields;
    switch (source) {
    case RecordSource::Face:
    case RecordSource::Text: {
        const terminal::TerminalBool delivered =
            source == RecordSource::Face
                ? CZKEM1.NextFaceLogRecord(FMachineNo, r.enrolment, verification, r.mode, r.year,
                                           r.month, r.day, r.hour, r.minute, r.second, workCode,
                                           reserved, reservedText)
                : CZKEM1.NextTextLogRecord(FMachineNo, r.enrolment, verification, r.mode, r.year,
                                           r.month, r.day, r.hour, r.minute, r.second, workCode);
        record.verification = verification;
        record.workCode = workCode;
        return terminal::IsTrue(delivered);
    }
    case RecordSource::Numeric:
        if (!terminal::IsTrue(CZKEM1.NextNumericLogRecord(
                FMachineNo, recordingMachine, numericEnrolment, enrolmentMachine, verification,
                r.mode, r.year, r.month, r.day, r.hour, r.minute))) {
            return false;
        }
        r.enrolment = QString::number(numericEnrolment);
        // This fetch gives no seconds. The record is posted at the start of its minute: a
        // second taken from the clock would give the same record another moment on every
        // run, and every scheduled run would add it to the log once more.
        r.second = 0;
        record.verification = verification;
        record.workCode.reset();
        return true;
    case RecordSource::Nothing:
        break;
    }
    return false;
}

RecordRead DownloadRun::keepRecord(const FetchedRecord& fetched) {
    RecordRead record = ReadFetchedRecord(fetched);
    if (record.Unreadable()) {
        record.bytes = targets_.CZKEM1.LastRecordBytes();
    }
    return record;
}

void DownloadRun::tellUnreadable(const RecordRead& record) const {
    QString line = QStringLiteral("Record %1 from the terminal passed over, as %2")
                       .arg(summary_.read)
                       .arg(record.whyUnreadable);
    if (record.fetched) {
        const terminal::DeviceRecord& r = record.fetched->fields;
        line += QStringLiteral("; its fields: enrolment '%1', state %2, verification %3, ")
                    .arg(r.enrolment)
                    .arg(r.mode)
                    .arg(record.fetched->verification);
        if (record.fetched->workCode) {
            line += QStringLiteral("work code %1, ").arg(*record.fetched->workCode);
        }
        line += QStringLiteral("day %1, month %2, year %3, %4:%5:%6")
                    .arg(r.day)
                    .arg(r.month)
                    .arg(r.year)
                    .arg(r.hour)
                    .arg(r.minute)
                    .arg(r.second);
    }
    line +=
        record.bytes.isEmpty()
            ? QStringLiteral("; its bytes are not known")
            : QStringLiteral("; its bytes: %1").arg(QString::fromLatin1(record.bytes.toHex(' ')));
    qCWarning(lcRun, "%s", qUtf8Printable(line));
}

void DownloadRun::processRecord(const RecordRead& read) {
    const terminal::DeviceRecord& record = read.fetched->fields;
    const QString& enrolment = record.enrolment;
    if (!read.moment) {
        // Enrolment "0": a record of nobody, which separates no repeats.
        ++summary_.passedOver;
        return;
    }
    const terminal::DateFields& moment = *read.moment;
    handlingRecord_ = true;
    targets_.store.StartRecord({summary_.read, summary_.passedOver});
    QString teacherId = targets_.store.TeacherCode(enrolment);
    if (teacherId.isEmpty()) {
        teacherId = enrolment;
        unknown_.Note(summary_.read, enrolment);
    }
    targets_.view.SetStatusText(QString(kStatusPrefix) + teacherId);
    // When no active teacher has this code the query stays on the row it stood on.
    targets_.sqlTch.LocateText(QStringLiteral("CODE"), teacherId);

    const QString dateText = terminal::DateText(record.day, record.month, record.year, record.hour,
                                                record.minute, record.second);
    QString key;
    key.reserve(teacherId.size() + dateText.size() + 12);
    key.append(teacherId).append(QLatin1Char('-')).append(dateText);
    NumberText::AppendAligned(key, record.mode, 0, QLatin1Char(' '));
    if (key == previousKey_) {
        ++summary_.passedOver;
        handlingRecord_ = false;
        return;
    }
    // The record's moment as the posting text carries it: written day first on the 12-hour
    // clock and read back by fixed rules, which gives the date and time it was made from; so
    // the rules get them straight.
    clock_.NoteRecord(summary_.read, platform::DateTime::FromDateAndTime(moment.date, moment.time),
                      summary_.clock);
    const QString session = targets_.sqlTch.FieldByName(QStringLiteral("SESSION")).AsString();
    posting::PostRecord(targets_.posting, moment.date, moment.time, teacherId, session, QString(),
                        record.mode + 1);
    previousKey_ = key;
    handlingRecord_ = false;
}

void DownloadRun::closingSteps(bool failing) {
    try {
        targets_.store.EndRun();
    } catch (const platform::LoaderError& error) {
        if (!failing) {
            targets_.view.SetBusyCursor(false);
            throw;
        }
        // The error that ended the run is the one to report; the failed rollback leaves
        // nothing committed either, but the user should know of it.
        qCWarning(lcRun, "rollback after a failed run: %s", error.what());
    }
    targets_.view.SetBusyCursor(false);
}

} // namespace load
