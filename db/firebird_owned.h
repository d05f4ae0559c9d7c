#pragma once

#include <firebird/Interface.h>
#include <memory>
#include <type_traits>

namespace db::firebird {

// Lets go of one object of the client library the way its kind asks: a reference-counted
// object (attachment, transaction, statement, result set, blob, message metadata, metadata
// builder) by release, a disposable one (status, parameter-block builder) by dispose.
struct LetGo {
    template <typename T> void operator()(T* object) const noexcept {
        if constexpr (std::is_base_of_v<Firebird::IReferenceCounted, T>) {
            object->release();
        } else {
            static_assert(std::is_base_of_v<Firebird::IDisposable, T>,
                          "an object of the client library is either counted or disposable");
            object->dispose();
        }
    }
};

// An object of the client library that is ours to let go of: whatever way a function leaves,
// an error thrown half-way included, the object goes back to the library once.
template <typename T> using Owned = std::unique_ptr<T, LetGo>;

// For the calls that end an object when they succeed (commit, rollback, close, detach, free):
// the client library has let go of it itself, so the handle forgets it without letting go
// again. A failed call leaves the object to the handle.
template <typename T> void Ended(Owned<T>& handle) {
    // NOLINTNEXTLINE(bugprone-unused-return-value): the library already freed the object.
    static_cast<void>(handle.release());
}

} // namespace db::firebird
