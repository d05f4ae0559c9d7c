#pragma once

#include "firebird_client.h"

#include <QByteArray>
#include <vector>

namespace db::firebird {

// A parameter block of the client library (of an attachment or a transaction), built item by
// item. The client checks each item as it takes it: a refusal throws DatabaseError with the
// client's own text, so no call goes out with a block that lacks what was asked for.
class ParameterBlock {
public:
    // kind: Firebird::IXpbBuilder::DPB or ::TPB.
    explicit ParameterBlock(unsigned kind);

    ParameterBlock& Tag(unsigned char tag);
    ParameterBlock& Number(unsigned char tag, int value);
    ParameterBlock& Text(unsigned char tag, const QByteArray& value);
    // The block's bytes as the client's calls take them.
    std::vector<unsigned char> Bytes();

private:
    void check();

    Status status_;
    Owned<Firebird::IXpbBuilder> builder_;
};

} // namespace db::firebird
