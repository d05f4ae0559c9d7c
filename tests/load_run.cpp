/*
 * Helpers for tests that drive the load window inside the test process. CommittedTeacherLog reads
 * the log back as hand-writable text, and WriteSettingsFile writes an ini that names the test
 * database. LoadRun builds DatabaseSteps with a factory that makes a SimulatedTerminal from the
 * given records and faults. It then creates the window over those steps and unattended boxes, so
 * every box the run shows is only recorded. The window holds references to steps_ and boxes_, so
 * it must be destroyed before them.
 */
#include "load_run.h"

#include "db/connection.h"
#include "db/connection_logon.h"
#include "db/connection_settings.h"
#include "db/prepared_statement.h"
#include "platform/message_boxes.h"
#include "test_helpers.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <stdexcept>

// The query orders rows by LOGDATE and then TCHID, so the list compares equal whatever order the
// rows were written in. For example, 2024-03-05 07:30:00 for T01 with NULL type and remark gives
// "05/03/2024 07:30:00 T01 - -".
QStringList CommittedTeacherLog(const TestDatabase& database) {
    auto connection = database.Connect();
    db::PreparedStatement query(*connection,
                                QStringLiteral("SELECT LOGDATE, TCHID, LOGTYPE, REMARK FROM "
                                               "TCHLOG ORDER BY LOGDATE, TCHID"));
    query.Execute();
    const auto text = [](const QVariant& value) {
        return value.isNull() ? QStringLiteral("-") : value.toString();
    };
    QStringList rows;
    while (query.Next()) {
        const QDateTime moment = query.Value(0).toDateTime();
        rows.append(QStringLiteral("%1 %2 %3 %4 %5")
                        .arg(moment.date().toString(QStringLiteral("dd/MM/yyyy")),
                             moment.time().toString(QStringLiteral("HH:mm:ss")),
                             text(query.Value(1)), text(query.Value(2)), text(query.Value(3))));
    }
    return rows;
}

QString WriteSettingsFile(const QString& folder, const TestDatabase& database) {
    // The generator is seeded with a constant, so it gives the same sequence on every call.
    QRandomGenerator random(3);
    QString path = folder + QStringLiteral("/attendance-loader.ini");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw std::runtime_error("cannot write the settings file");
    }
    // The password is scrambled, then quoted as a settings value, before it goes under [DEFAULT].
    file.write(
        QStringLiteral("[Company List]\nSchooldb=\\\\localhost\\fb;%1\n[DEFAULT]\nSYSDBA=%2\n")
            .arg(database.Path(),
                 db::QuotedSettingsValue(db::ScramblePassword(firebird::Password(), random)))
            .toUtf8());
    KeepSettingsPrivate(path);
    return path;
}

LoadRun::LoadRun(const QString& settingsFile, const QList<terminal::DeviceRecord>& records,
                 terminal::SimulatedTerminal::Faults faults)
    : steps_(settingsFile,
             [this, records, faults] {
                 auto simulated = std::make_unique<terminal::SimulatedTerminal>(records);
                 simulated->faults = faults;
                 // The raw pointer is kept before ownership leaves with the returned unique_ptr.
                 // terminal_ is set only once the steps call the factory, so Terminal() needs that
                 // to have happened.
                 terminal_ = simulated.get();
                 return simulated;
             }),
      boxes_(platform::MessageMode::Unattended, QStringLiteral("attendance-loader")) {
    // By this point steps_ and boxes_ are fully built, and the window keeps using them.
    window_ = new TfrmAutoload(steps_, boxes_);
    // FormCreate runs inside the constructor, so the window's start has finished by the time a
    // test holds the LoadRun.
    window_->FormCreate();
}

LoadRun::~LoadRun() {
    // This runs in the destructor body, before steps_ and boxes_ are destroyed, so the window's
    // references stay valid while it is torn down.
    delete window_;
}

QStringList LoadRun::Messages() const {
    QStringList texts;
    for (const platform::ShownMessage& message : boxes_.Shown()) {
        texts.append(message.text);
    }
    return texts;
}

terminal::DeviceRecord Record(const QString& enrolment, int mode, int year, int month, int day,
                              int hour, int minute, int second) {
    return {enrolment, mode, year, month, day, hour, minute, second};
}
