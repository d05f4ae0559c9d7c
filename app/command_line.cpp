/*
 * Reads argv-style options into a CommandLine in one pass that skips the program's name, then
 * refuses the combinations that the pass alone cannot see. The mode starts as Load, and a mode
 * option may replace it only once; after --replay, each argument without two dashes is taken as an
 * archive path.
 */
#include "command_line.h"

#include "platform/errors.h"

CommandLine ParseCommandLine(const QStringList& arguments) {
    CommandLine line;
    const auto chooseMode = [&line](ProgramMode mode, const QString& option) {
        // Any mode already chosen, the same or another, throws, so "--check --check" and "--live
        // --status" are both refused.
        if (line.mode != ProgramMode::Load) {
            throw platform::InputError(
                QStringLiteral("%1 goes with no other mode, and is given once").arg(option));
        }
        line.mode = mode;
    };
    for (qsizetype at = 1; at < arguments.size(); ++at) {
        const QString& argument = arguments.at(at);
        if (argument == QLatin1String("--check")) {
            chooseMode(ProgramMode::Check, argument);
        } else if (argument == QLatin1String("--status")) {
            chooseMode(ProgramMode::Status, argument);
        } else if (argument == QLatin1String("--live")) {
            chooseMode(ProgramMode::Live, argument);
        } else if (argument == QLatin1String("--replay")) {
            chooseMode(ProgramMode::Replay, argument);
        } else if (line.mode == ProgramMode::Replay && !argument.startsWith(QLatin1String("--"))) {
            line.archives.append(argument);
        } else if (argument == QLatin1String("--json")) {
            line.json = true;
        } else if (argument.startsWith(QLatin1String("--"))) {
            throw platform::InputError(QStringLiteral("unknown option %1").arg(argument));
        }
    }
    // Checked after the loop, so --json is accepted before --status as well as after it.
    if (line.json && line.mode != ProgramMode::Status) {
        throw platform::InputError(QStringLiteral("--json goes only with --status"));
    }
    if (line.mode == ProgramMode::Replay && line.archives.isEmpty()) {
        throw platform::InputError(QStringLiteral("--replay needs at least one archive file"));
    }
    return line;
}

QString CommandLineUsage() {
    return QStringLiteral(
        "usage: attendance-loader [--check | --status [--json] | --replay <archive>... | --live]");
}
