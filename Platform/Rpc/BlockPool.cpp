#include "Platform/Rpc/BlockPool.h"

#include <array>
#include <atomic>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// A block on a free list is poisoned past its link, so a use after release
// still shows; the link stays readable, or the leak checker (which skips
// poisoned memory) would take the blocks on the list for leaks.
#define COLVANE_POOL_POISON(p, n)                                                                                      \
    ASAN_POISON_MEMORY_REGION(reinterpret_cast<char*>(p) + sizeof(FreeBlock), (n) - sizeof(FreeBlock))
#define COLVANE_POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define COLVANE_POOL_POISON(p, n) ((void)(p), (void)(n))
#define COLVANE_POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace SF {

namespace {

struct FreeBlock {
    FreeBlock* next;
};

// A queue: blocks are handed out again in the order they came back. A batch
// is released in the order it was decoded, so the next batch of like shape
// gets its blocks in the same address order as the last one; a stack would
// reverse that order at every batch, and a walk through memory backwards
// costs more than one forwards.
struct SizeClass {
    std::mutex mutex;
    FreeBlock* head = nullptr;
    FreeBlock* tail = nullptr;
};

struct Pool {
    std::array<SizeClass, BlockPool::kLargestBlock / BlockPool::kGranule> classes;
    std::atomic<std::size_t> cached{0};
};

// Never destroyed: blocks may still be released while the program exits.
Pool& ThePool()
{
    static Pool* pool = new Pool;
    return *pool;
}

std::size_t ClassOf(std::size_t blockSize) noexcept
{
    return blockSize / BlockPool::kGranule - 1;
}

}  // namespace

void* BlockPool::Allocate(std::size_t bytes)
{
    const std::size_t size = BlockSize(bytes);
    if (size > kLargestBlock)
        return ::operator new(size);
    Pool& pool = ThePool();
    SizeClass& c = pool.classes[ClassOf(size)];
    {
        std::lock_guard lock(c.mutex);
        if (FreeBlock* block = c.head) {
            COLVANE_POOL_UNPOISON(block, size);
            c.head = block->next;
            if (!c.head)
                c.tail = nullptr;
            pool.cached.fetch_sub(size, std::memory_order_relaxed);
            return block;
        }
    }
    return ::operator new(size);
}

void BlockPool::Deallocate(void* block, std::size_t bytes) noexcept
{
    if (!block)
        return;
    const std::size_t size = BlockSize(bytes);
    if (size > kLargestBlock) {
        ::operator delete(block);
        return;
    }
    Pool& pool = ThePool();
    if (pool.cached.fetch_add(size, std::memory_order_relaxed) + size > kMaxCachedBytes) {
        pool.cached.fetch_sub(size, std::memory_order_relaxed);
        ::operator delete(block);
        return;
    }
    SizeClass& c = pool.classes[ClassOf(size)];
    auto* node = ::new (block) FreeBlock{nullptr};
    COLVANE_POOL_POISON(node, size);
    std::lock_guard lock(c.mutex);
    if (c.tail)
        c.tail->next = node;
    else
        c.head = node;
    c.tail = node;
}

std::size_t BlockPool::CachedBytes() noexcept
{
    return ThePool().cached.load(std::memory_order_relaxed);
}

}  // namespace SF
