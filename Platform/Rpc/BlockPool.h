#pragma once
// Recycled memory for decoded values. Blocks of a few fixed sizes go back to
// free lists when released and serve the next requests of their size, so a
// stream of batches of like size takes its memory from what the previous
// batches gave back: no trip through the general heap, no pages handed back
// to the system and faulted in again, whatever else the program allocated in
// between. Thread-safe: a block may be released on another thread than the
// one that took it (packets are decoded on the connection thread and dropped
// on the UI thread). One thread owns the pool (the first that takes a block
// while nobody does, until it ends): it takes and releases blocks without a
// lock, and takes what the others released many at a time.
//
// Requests above kLargestBlock go to operator new and delete directly. The
// free lists hold at most kMaxCachedBytes; a block released beyond that goes
// back to operator delete. Memory on the free lists is kept until the
// process ends.
#include <cstddef>
#include <limits>
#include <new>

namespace SF {

class BlockPool {
public:
    static constexpr std::size_t kGranule = 64;
    static constexpr std::size_t kLargestBlock = 4096;
    static constexpr std::size_t kMaxCachedBytes = std::size_t{64} << 20;

    // The bytes a request of that size takes: rounded up to the granule up to
    // kLargestBlock, the size itself beyond.
    static constexpr std::size_t BlockSize(std::size_t bytes) noexcept
    {
        if (bytes > kLargestBlock)
            return bytes;
        return bytes == 0 ? kGranule : (bytes + kGranule - 1) / kGranule * kGranule;
    }

    // Aligned as operator new aligns. Throws std::bad_alloc.
    static void* Allocate(std::size_t bytes);
    // bytes must be what the block was allocated with. Null: nothing.
    static void Deallocate(void* block, std::size_t bytes) noexcept;
    // Bytes on the free lists now.
    static std::size_t CachedBytes() noexcept;
};

// A standard allocator over the block pool. Stateless: every instance can
// release what any other allocated.
template <class T>
class PoolAllocator {
public:
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "SF::PoolAllocator: over-aligned type");
    using value_type = T;

    PoolAllocator() noexcept = default;
    template <class U>
    PoolAllocator(const PoolAllocator<U>&) noexcept
    {}

    T* allocate(std::size_t n)
    {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(BlockPool::Allocate(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { BlockPool::Deallocate(p, n * sizeof(T)); }

    template <class U>
    friend bool operator==(const PoolAllocator&, const PoolAllocator<U>&) noexcept
    {
        return true;
    }
};

}  // namespace SF
