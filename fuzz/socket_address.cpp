// The terminal address from the database over any text and port: an address is taken only
// whole, as a numeric IPv4 or IPv6 address.

#include "terminal/network/socket_address.h"

#include "fuzz_check.h"

#include <QtEndian>
#include <netinet/in.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return 0;
    }
    const auto port = qFromLittleEndian<qint32>(data);
    const QString address = QString::fromUtf8(fuzz::Bytes(data + 4, size - 4));
    const auto parsed = terminal::network::ParseSocketAddress(address, port);
    if (!parsed) {
        return 0;
    }
    fuzz::Require(port >= 1 && port <= 65535, "the port is one of 1 to 65535");
    fuzz::Require(parsed->length == sizeof(sockaddr_in) || parsed->length == sizeof(sockaddr_in6),
                  "the address is IPv4 or IPv6");
    fuzz::Require(parsed->text.endsWith(QStringLiteral(":%1").arg(port)), "the text names the port",
                  parsed->text);
    // Nothing of the address text is dropped but blanks at its ends: not even what follows a
    // zero character, where the system's parser stops.
    fuzz::Require(!address.contains(QChar(u'\0')), "an address holds no zero character", address);
    const QString shown = parsed->text.left(parsed->text.lastIndexOf(u':'));
    const QString bare =
        shown.startsWith(u'[') && shown.endsWith(u']') ? shown.mid(1, shown.size() - 2) : shown;
    fuzz::Require(bare == address.trimmed(), "the whole address text is the address",
                  address + QStringLiteral(" -> ") + parsed->text);
    return 0;
}
