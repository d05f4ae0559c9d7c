#pragma once

namespace db {

// The codes of RDB$FIELDS.RDB$FIELD_TYPE, the column types the server's system tables name.
namespace system_field_type {
constexpr int kSmallInt = 7;
constexpr int kInteger = 8;
constexpr int kDate = 12;
constexpr int kChar = 14;
constexpr int kTimestamp = 35;
constexpr int kVarchar = 37;
constexpr int kBlob = 261;
} // namespace system_field_type

} // namespace db
