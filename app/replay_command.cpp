#include "replay_command.h"

#include "console_view.h"
#include "database_steps.h"
#include "exit_codes.h"
#include "load/archive_file.h"
#include "platform/errors.h"
#include "platform/executable.h"
#include "platform/message_boxes.h"
#include "platform/stop_request.h"

#include <QFileInfo>
#include <algorithm>
#include <iostream>

namespace {

struct Archive {
    QDateTime moment; // of its name, else of its first record; invalid when neither tells
    load::TerminalRead read;
};

QDateTime firstRecordMoment(const load::TerminalRead& read) {
    for (const load::RecordRead& record : read.records) {
        if (record.moment) {
            return QDateTime(record.moment->date, record.moment->time);
        }
    }
    return {};
}

// Every file's records, the oldest file first.
load::TerminalRead readArchives(const QStringList& files) {
    QList<Archive> archives;
    for (const QString& file : files) {
        Archive archive{load::ArchiveNameMoment(QFileInfo(file).fileName()),
                        load::ReadArchiveFile(file)};
        if (!archive.moment.isValid()) {
            archive.moment = firstRecordMoment(archive.read);
        }
        archives.append(std::move(archive));
    }
    // A file whose moment nothing tells keeps its place before the others.
    std::stable_sort(archives.begin(), archives.end(), [](const Archive& a, const Archive& b) {
        return a.moment.isValid() && b.moment.isValid() ? a.moment < b.moment
                                                        : !a.moment.isValid() && b.moment.isValid();
    });
    load::TerminalRead all;
    for (const Archive& archive : archives) {
        all.records += archive.read.records;
    }
    return all;
}

} // namespace

int RunReplay(const QStringList& archives, const QString& settingsFile) {
    load::TerminalRead read;
    try {
        read = readArchives(archives);
    } catch (const platform::LoaderError& error) {
        TellOnStandardError(error.text() + QStringLiteral("; nothing was loaded"));
        return exit_code::kReplayFailed;
    }
    platform::MessageBoxes boxes(platform::MessageMode::Unattended, platform::ApplicationTitle());
    QObject owner;
    DatabaseSteps steps(settingsFile, terminal::TerminalFactory());
    ConsoleView view;
    try {
        steps.CreateComponents(owner);
        steps.ConnectDatabase(boxes);
        if (!boxes.Shown().isEmpty()) {
            // The box went to standard error, and the database's reason before it.
            return exit_code::kReplayFailed;
        }
        steps.OpenSystemConfig();
        steps.PrepareInsertStatement();
        steps.OpenTeachers();
        steps.OpenSessions();
        steps.CreateSignSet();
        steps.Replay(read, view);
        steps.CloseRunDataSets();
    } catch (const platform::StopRequestedError& error) {
        TellOnStandardError(error.text());
        return exit_code::kStopped;
    } catch (const platform::LoaderError& error) {
        // The entry point of the replay: the error is told, the run rolled back already.
        TellOnStandardError(error.text());
        return exit_code::kReplayFailed;
    }
    return platform::StopRequested() ? exit_code::kStopped : exit_code::kReplayDone;
}
