#include "download_run.h"

#include "common/number_text.h"
#include "db/query.h"
#include "db/school_store.h"
#include "db/sql_helpers.h"
#include "db/table.h"
#include "load_logging.h"
#include "platform/errors.h"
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

bool isDatabaseError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const platform::DatabaseError&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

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

void DownloadRun::btnStartClick(const QString& terminalAddress) {
    summary_ = RunSummary{};
    summary_.log.warnFullPercent = targets_.warnLogFullPercent;
    unreadable_.clear();
    unknown_.Clear();
    handlingRecord_ = false;
    db::SchoolStore& store = targets_.store;
    terminal::TerminalSdk& CZKEM1 = targets_.CZKEM1;

    store.BeginRun();
    try {
        targets_.view.SetBusyCursor(true);
        FMachineNo = portFromText(kPortText);
        const terminal::TerminalBool connected =
            CZKEM1.OpenTerminalLink(terminalAddress, FMachineNo);
        FMachineNo = kMachineNumber;
        if (!terminal::IsTrue(connected)) {
            qint32 code = 0;
            CZKEM1.QueryErrorCode(code);
            targets_.view.ShowMessage(QString(kConnectFailed).arg(code));
        } else {
            previousKey_.clear();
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
                readRecords(source);
                qCDebug(lcRun, "%d records read and posted in %lld ms", summary_.read,
                        phase.restart());
                if (!unreadable_.isEmpty()) {
                    // Nothing may leave the terminal without a copy.
                    summary_.log.keptForUnreadable = CZKEM1.KeepLogAfterRead();
                }
                store.Flush();
                qCDebug(lcRun, "rows decided and written in %lld ms", phase.restart());
                takeCounts();
                store.Commit();
                qCDebug(lcRun, "committed in %lld ms", phase.restart());
                summary_.committed = true;
                CZKEM1.AfterReadStep1(FMachineNo);
                CZKEM1.AfterReadStep2(FMachineNo);
                clock_.SetAfterCommit(summary_.clock);
            }
            CZKEM1.SetTerminalActive(FMachineNo, terminal::TerminalTrue);
            CZKEM1.CloseTerminalLink();
        }
    } catch (...) {
        failRun(std::current_exception());
    }
    closingSteps(false);
}

void DownloadRun::failRun(std::exception_ptr error) {
    db::SchoolStore& store = targets_.store;
    const bool duringRecord = handlingRecord_;
    handlingRecord_ = false;
    if (!summary_.committed && !isDatabaseError(error)) {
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
    if (!summary_.committed) {
        takeCounts();
    }
    if (const std::optional<db::RefusedRow> refused = store.RefusedRowOf()) {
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
    std::rethrow_exception(error);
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

void DownloadRun::readRecords(RecordSource source) {
    FetchedRecord record;
    for (;;) {
        try {
            if (!fetch(source, record)) {
                return;
            }
        } catch (const platform::UnreadableRecordError& error) {
            // The terminal has moved past the record it could not deliver.
            ++summary_.read;
            passOverUnreadable(error.text(), nullptr);
            continue;
        }
        ++summary_.read;
        processRecord(record);
    }
}

void DownloadRun::passOverUnreadable(const QString& why, const FetchedRecord* record) {
    unreadable_.append(summary_.read);
    summary_.log.unreadable = static_cast<int>(unreadable_.size());
    QString line = QStringLiteral("Record %1 from the terminal passed over, as %2")
                       .arg(summary_.read)
                       .arg(why);
    if (record != nullptr) {
        const terminal::DeviceRecord& r = record->fields;
        line += QStringLiteral("; its fields: enrolment '%1', state %2, verification %3, ")
                    .arg(r.enrolment)
                    .arg(r.mode)
                    .arg(record->verification);
        if (record->workCode) {
            line += QStringLiteral("work code %1, ").arg(*record->workCode);
        }
        line += QStringLiteral("day %1, month %2, year %3, %4:%5:%6")
                    .arg(r.day)
                    .arg(r.month)
                    .arg(r.year)
                    .arg(r.hour)
                    .arg(r.minute)
                    .arg(r.second);
    }
    const QByteArray bytes = targets_.CZKEM1.LastRecordBytes();
    line += bytes.isEmpty()
                ? QStringLiteral("; its bytes are not known")
                : QStringLiteral("; its bytes: %1").arg(QString::fromLatin1(bytes.toHex(' ')));
    qCWarning(lcRun, "%s", qUtf8Printable(line));
}

void DownloadRun::processRecord(const FetchedRecord& fetched) {
    const terminal::DeviceRecord& record = fetched.fields;
    const QString& enrolment = record.enrolment;
    if (enrolment == QLatin1String("0")) {
        ++summary_.passedOver;
        return;
    }
    // A record that cannot become a row is set aside before anything is done with it, so it
    // leaves no trace in the load (the previous record stays the one to compare with).
    // The teacher lookup joins the number into SQL, so only a plain number that fits the
    // teachers' integer column may get there.
    if (!db::IsPlainInteger32(enrolment)) {
        passOverUnreadable(
            QStringLiteral("its enrolment number '%1' is not a whole number of at most 32 bits")
                .arg(enrolment),
            &fetched);
        return;
    }
    std::optional<terminal::DateFields> moment;
    try {
        moment = terminal::ReadDateFields(record.day, record.month, record.year, record.hour,
                                          record.minute, record.second);
    } catch (const platform::InputError& error) {
        passOverUnreadable(error.text(), &fetched);
        return;
    }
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
    clock_.NoteRecord(summary_.read,
                      platform::DateTime::FromDateAndTime(moment->date, moment->time),
                      summary_.clock);
    const QString session = targets_.sqlTch.FieldByName(QStringLiteral("SESSION")).AsString();
    posting::PostRecord(targets_.posting, moment->date, moment->time, teacherId, session, QString(),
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
