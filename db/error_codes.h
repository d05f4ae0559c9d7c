#pragma once

// Error numbers of the database server that the loader answers, for code that does not see the
// client library's headers (firebird_client.cpp checks them against the library's names).
namespace db {

// The user may not do this to this table (isc_no_priv): a right that was never granted, or a
// role's right on a connection that did not name the role.
constexpr long long NoPermissionCode = 335544352;

} // namespace db
