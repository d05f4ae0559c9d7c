// load_bench_floor: the floor of the load benchmark. Inserts the rows of a file into TCHLOG of a
// database through one prepared INSERT (the loader's own) used again for every row, in one
// transaction: the least any load path has to send for those rows. Run by load_bench, which
// times it and takes its peak memory as it does the loader's.

#include "db/connection.h"
#include "firebird_fixture.h"
#include "platform/errors.h"
#include "teacher_log_rows.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <iostream>

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Inserts teacher log rows through one prepared statement, as SYSDBA."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("database"), QStringLiteral("The database: host[/port]:path."),
                      QStringLiteral("CONNECT")});
    parser.addOption({QStringLiteral("rows"),
                      QStringLiteral("The rows, one a line: moment, teacher, type, remark, "
                                     "separated by tabs."),
                      QStringLiteral("FILE")});
    parser.process(application);
    if (!parser.isSet(QStringLiteral("database")) || !parser.isSet(QStringLiteral("rows"))) {
        std::cerr << "load_bench_floor: --database and --rows are required" << std::endl;
        return 2;
    }
    try {
        const QList<bench::LogRow> rows =
            bench::ReadLogRowsFile(parser.value(QStringLiteral("rows")));
        db::Connection connection;
        connection.SetDatabaseName(parser.value(QStringLiteral("database")));
        connection.SetUserName(QStringLiteral("SYSDBA"));
        connection.SetPassword(firebird::Password());
        connection.Connect();
        bench::InsertLogRows(connection, rows);
        connection.Disconnect();
        std::cout << "inserted " << rows.size() << std::endl;
    } catch (const std::exception& error) {
        std::cerr << "load_bench_floor: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
