#pragma once

#include "firebird_fixture.h"
#include "load_path_scenario.h"

#include <QStringList>
#include <memory>

namespace db {
class Connection;
}

// A school database whose teacher log has one shape, emptied and filled again for every run.
class ShapedSchool {
public:
    explicit ShapedSchool(LogShape shape);
    ShapedSchool(const ShapedSchool&) = delete;
    ShapedSchool& operator=(const ShapedSchool&) = delete;
    ~ShapedSchool();

    LogShape Shape() const { return shape_; }
    const TestDatabase& Database() const { return database_; }

    // Empties the tables and writes the scenario's configuration, sessions, teachers and log
    // rows, committed. Returns the teacher codes in the table's own order, the order in which
    // the loader meets them.
    QStringList Fill(const Scenario& scenario);

    // Every row of the teacher log with every column, exactly: timestamps to the
    // ten-thousandth of a second, texts quoted with their blanks, NULL told apart. Sorted.
    QStringList LogRows();

private:
    LogShape shape_;
    TestDatabase database_;
    std::unique_ptr<db::Connection> connection_;
};
