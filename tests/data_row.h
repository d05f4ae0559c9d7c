#pragma once

#include <QTest>

// One row of a _data table, QTest::newRow(name) << values..., written as one call so that a row
// of a table reads as one line.
template <typename... Values> void DataRow(const char* name, const Values&... values) {
    (QTest::newRow(name) << ... << values);
}
