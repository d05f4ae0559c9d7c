#include "terminal_address.h"

#include "db/table.h"
#include "platform/errors.h"

QString ConfiguredTerminalAddress(const db::Table& sysConfig) {
    // Without a configuration row there is no terminal to call: said as it is, rather than
    // as the connect error of an empty address.
    if (sysConfig.Active() && sysConfig.RecordCount() == 0) {
        throw platform::InputError(
            QStringLiteral("The configuration table SYSCONFIG holds no row, so the terminal's "
                           "address (AXIPADDR or AXIPADDRT) is not known; nothing was loaded"));
    }
    QString address = sysConfig.FieldByName(QStringLiteral("AXIPADDR")).AsString();
    if (!address.isEmpty()) {
        return address;
    }
    return sysConfig.FieldByName(QStringLiteral("AXIPADDRT")).AsString();
}
