#pragma once

#include "firebird_owned.h"

#include <QString>
#include <firebird/Interface.h>

// Firebird's own client library, as the database layer uses it. We talk to the server through
// its object interface rather than through Qt's Firebird driver, because the driver sets no
// transaction parameters (the run reserves the teacher log and bounds its lock waits), cuts a
// bound text to the column's width and stores a zero where NULL meets a NOT NULL column (the
// server's own refusal is what the loader must see), and has no way to stop a call that hangs
// on a dead link.
namespace db::firebird {

Firebird::IMaster* Master();
Firebird::IUtil* Util();
Firebird::IProvider* Provider();

// A status vector for one call, checked after it.
class Status {
public:
    Status();
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
    ~Status() = default;

    Firebird::CheckStatusWrapper* operator&() { return &wrapper_; }
    // Clears the vector for the next call, so that one status can serve a call per row.
    void Reset() { wrapper_.init(); }
    bool Failed() const;
    // The server's message, one line per entry of the vector.
    QString Text();
    // The error code of the vector that says what happened (an isc_ code), or 0: the first
    // one after the general "SQL error" codes that lead many vectors.
    long long FirstCode() const;
    // Whether the vector holds this error code anywhere.
    bool Contains(long long code) const;

private:
    Owned<Firebird::IStatus> status_;
    Firebird::CheckStatusWrapper wrapper_;
};

// Character set numbers of the server that the layer names.
constexpr unsigned kCharSetNone = 0;
constexpr unsigned kCharSetOctets = 1;
constexpr unsigned kCharSetUtf8 = 4;

// Days from the server's day zero (17 November 1858) to a Julian day number.
constexpr long long kServerEpochJulianDay = 2400001;
// Timestamps count time of day in ten-thousandths of a second.
constexpr long long kTicksPerSecond = 10000;
constexpr long long kTicksPerDay = 86400LL * kTicksPerSecond;

} // namespace db::firebird
