#include "firebird_client.h"

#include "error_codes.h"

#include <QStringList>
#include <array>

static_assert(db::NoPermissionCode == isc_no_priv);

namespace db::firebird {

Firebird::IMaster* Master() {
    static Firebird::IMaster* const master = Firebird::fb_get_master_interface();
    return master;
}

Firebird::IUtil* Util() {
    static Firebird::IUtil* const util = Master()->getUtilInterface();
    return util;
}

Firebird::IProvider* Provider() {
    static Firebird::IProvider* const provider = Master()->getDispatcher();
    return provider;
}

Status::Status() : status_(Master()->getStatus()), wrapper_(status_.get()) {}

bool Status::Failed() const {
    return (wrapper_.getState() & Firebird::IStatus::STATE_ERRORS) != 0;
}

QString Status::Text() {
    std::array<char, 4096> buffer{};
    Util()->formatStatus(buffer.data(), static_cast<unsigned>(buffer.size()), &wrapper_);
    // The server gives one line per entry, the later ones beginning with "-"; one line reads
    // better in a message box and in the journal.
    QStringList lines;
    for (const QString& line : QString::fromUtf8(buffer.data()).split(QLatin1Char('\n'))) {
        QString entry = line.trimmed();
        if (entry.startsWith(QLatin1Char('-'))) {
            entry.remove(0, 1);
        }
        if (!entry.isEmpty()) {
            lines.append(entry);
        }
    }
    return lines.join(QStringLiteral("; "));
}

long long Status::FirstCode() const {
    const intptr_t* vector = wrapper_.getErrors();
    if (vector == nullptr) {
        return 0;
    }
    // Each entry is a kind and a value; only isc_arg_gds entries carry codes, and a counted
    // string takes one value more.
    for (const intptr_t* entry = vector; entry[0] != isc_arg_end; entry += 2) {
        if (entry[0] == isc_arg_gds && entry[1] != isc_dsql_error && entry[1] != isc_sqlerr) {
            return static_cast<long long>(entry[1]);
        }
        if (entry[0] == isc_arg_cstring) {
            ++entry;
        }
    }
    return 0;
}

bool Status::Contains(long long code) const {
    const intptr_t* vector = wrapper_.getErrors();
    if (vector == nullptr) {
        return false;
    }
    // Each entry is a kind and a value; strings and numbers that go with a code are entries of
    // their own kinds, and only isc_arg_gds entries carry codes.
    for (const intptr_t* entry = vector; entry[0] != isc_arg_end; entry += 2) {
        if (entry[0] == isc_arg_gds && static_cast<long long>(entry[1]) == code) {
            return true;
        }
        if (entry[0] == isc_arg_cstring) {
            ++entry; // a counted string takes two values
        }
    }
    return false;
}

} // namespace db::firebird
