#pragma once

#include <QString>

namespace db {
class Table;
} // namespace db

// The terminal's address from the configuration row the open SYSCONFIG table stands on:
// AXIPADDR, or AXIPADDRT when AXIPADDR is empty, as the columns hold them (blanks included).
// Throws InputError when the table holds no row: there is then no terminal to call.
QString ConfiguredTerminalAddress(const db::Table& sysConfig);
