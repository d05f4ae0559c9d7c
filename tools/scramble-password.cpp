// scramble-password: turns a database password into the text that goes into the loader's
// settings file as SYSDBA=<text>.
//
// Reads one line, the password, from standard input (its line end, LF or CR LF, is not part of
// it) and prints its scrambled form in double quotes, followed by a line end. It takes no
// arguments but --help: a password on the command line would show in every process list.
// Exit code 0; 2 for a wrong command line, no input at all, or a password that cannot be stored
// (the reason goes to standard error); 1 when the output cannot be written.

#include "db/connection_logon.h"
#include "db/connection_settings.h"
#include "platform/errors.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <iostream>
#include <string>

namespace {

constexpr int RefusedExitCode = 2;

int refuse(const QString& reason) {
    std::cerr << "scramble-password: " << reason.toStdString()
              << "\nTry scramble-password --help.\n";
    return RefusedExitCode;
}

} // namespace

int main(int argc, char* argv[]) {
    const QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Reads a database password, one line, from standard input and prints its scrambled\n"
        "form in double quotes, for the loader's settings file: SYSDBA=<the printed text>.\n"
        "Passwords have at most 16 printable characters and no blank at either end.\n"
        "\n"
        "Exit codes: 0; 2 for a wrong command line, no input, or a password that cannot be\n"
        "stored; 1 when the output cannot be written."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this text."));
    parser.addOption(help);
    if (!parser.parse(QCoreApplication::arguments())) {
        return refuse(parser.errorText());
    }
    if (parser.isSet(help)) {
        std::cout << parser.helpText().toStdString() << std::flush;
        return std::cout ? 0 : 1;
    }
    if (!parser.positionalArguments().isEmpty()) {
        return refuse(QStringLiteral("no arguments are taken: the password is read from "
                                     "standard input"));
    }

    std::string line;
    if (!std::getline(std::cin, line)) {
        std::cerr << "scramble-password: no password on standard input.\n";
        return RefusedExitCode;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    try {
        QRandomGenerator random = QRandomGenerator::securelySeeded();
        const QString scrambled =
            db::ScramblePassword(QString::fromUtf8(line.data(), qsizetype(line.size())), random);
        std::cout << db::QuotedSettingsValue(scrambled).toStdString() << '\n' << std::flush;
    } catch (const platform::InputError& error) {
        std::cerr << "scramble-password: " << error.what() << '\n';
        return RefusedExitCode;
    }
    return std::cout ? 0 : 1;
}
