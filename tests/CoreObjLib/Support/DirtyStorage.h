#pragma once
// Builds an object in storage full of a garbage pattern, so that a member
// that its class leaves without an initialiser shows as garbage whatever the
// allocator, the build and the optimiser do.
#include <cstring>
#include <memory>
#include <new>

namespace TestSupport {

template <class T, class Check>
void InDirtyStorage(Check&& check)
{
    struct alignas(T) Storage {
        unsigned char bytes[sizeof(T)];
    };
    auto storage = std::make_unique<Storage>();
    std::memset(storage->bytes, 0xA5, sizeof(T));
    // The pattern must reach memory before the object's lifetime starts: the
    // optimiser may otherwise drop it as a dead store.
    asm volatile("" : : "r"(storage->bytes) : "memory");
    T* object = new (storage->bytes) T;
    try {
        check(*object);
    } catch (...) {
        object->~T();
        throw;
    }
    object->~T();
}

}  // namespace TestSupport
