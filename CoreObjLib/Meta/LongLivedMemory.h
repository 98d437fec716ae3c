#pragma once
// Memory for business objects that are made by the ten thousand and kept for
// the run, such as the catalogue's instruments. A class asks for it with
//
//   static constexpr bool kLongLived = true;
//
// (its subclasses inherit the request). Such objects take blocks of equal
// size from large regions that are filled with pages in one go, instead of
// one fault per page as the heap grows: where a first touch of a page is
// dear (on virtual machines a fault costs tens of microseconds), building
// 20,000 options otherwise spends most of its time faulting. A freed block
// is kept for the next object of its size; the regions stay for the run.
// Thread-safe.
#include <cstddef>
#include <new>

namespace Core::Meta {

// A block of at least size bytes, aligned to 64.
void* AllocateLongLived(std::size_t size);
// Gives a block back for the next object of its size.
void FreeLongLived(void* block, std::size_t size) noexcept;

template <class U>
struct LongLivedAllocator {
    static_assert(alignof(U) <= 64);
    using value_type = U;
    LongLivedAllocator() = default;
    template <class V>
    LongLivedAllocator(const LongLivedAllocator<V>&) noexcept  // NOLINT: rebinding
    {}
    U* allocate(std::size_t n)
    {
        if (n != 1)
            return static_cast<U*>(::operator new(n * sizeof(U)));
        return static_cast<U*>(AllocateLongLived(sizeof(U)));
    }
    void deallocate(U* p, std::size_t n) noexcept
    {
        if (n != 1)
            ::operator delete(p);
        else
            FreeLongLived(p, sizeof(U));
    }
    template <class V>
    bool operator==(const LongLivedAllocator<V>&) const noexcept
    {
        return true;
    }
};

}  // namespace Core::Meta
