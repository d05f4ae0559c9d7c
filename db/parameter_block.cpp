/*
 * Wraps the client's parameter-block builder: each call inserts one item and then checks the
 * shared status, throwing DatabaseError at the first refusal. Bytes copies the finished buffer
 * out.
 */
#include "parameter_block.h"

#include "platform/errors.h"

namespace db::firebird {

ParameterBlock::ParameterBlock(unsigned kind)
    : builder_(Util()->getXpbBuilder(&status_, kind, nullptr, 0)) {
    check();
}

ParameterBlock& ParameterBlock::Tag(unsigned char tag) {
    builder_->insertTag(&status_, tag);
    check();
    return *this;
}

ParameterBlock& ParameterBlock::Number(unsigned char tag, int value) {
    builder_->insertInt(&status_, tag, value);
    check();
    return *this;
}

ParameterBlock& ParameterBlock::Text(unsigned char tag, const QByteArray& value) {
    builder_->insertString(&status_, tag, value.constData());
    check();
    return *this;
}

std::vector<unsigned char> ParameterBlock::Bytes() {
    const unsigned char* buffer = builder_->getBuffer(&status_);
    check();
    const unsigned length = builder_->getBufferLength(&status_);
    check();
    // The copy keeps the bytes valid after the builder, which owns the buffer, is released.
    return {buffer, buffer + length};
}

void ParameterBlock::check() {
    if (status_.Failed()) {
        throw platform::DatabaseError(status_.Text(), status_.FirstCode());
    }
}

} // namespace db::firebird
