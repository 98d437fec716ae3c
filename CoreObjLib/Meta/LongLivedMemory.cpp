#include "CoreObjLib/Meta/LongLivedMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <mutex>
#include <unordered_map>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14
#endif

namespace Core::Meta {

namespace {

constexpr std::size_t kGrain = 64;
constexpr std::size_t kRegion = std::size_t{2} << 20;

struct FreeBlock {
    FreeBlock* next;
};

// A region on a boundary of its size, asked to be one huge page where the
// system gives them on request: objects of the whole region then take one
// entry of the processor's address translation cache instead of 512, and a
// walk over thousands of them (a feed touching instruments all over the
// catalogue) does not miss it at every object.
char* MapRegion()
{
    void* mapped = mmap(nullptr, 2 * kRegion, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    auto* first = static_cast<char*>(mapped);
    const auto at = reinterpret_cast<std::uintptr_t>(first);
    char* region = first + ((kRegion - at % kRegion) % kRegion);
    // The parts before and after the region go back.
    if (region != first)
        munmap(first, static_cast<std::size_t>(region - first));
    if (char* end = region + kRegion; end != first + 2 * kRegion)
        munmap(end, static_cast<std::size_t>(first + 2 * kRegion - end));
    madvise(region, kRegion, MADV_HUGEPAGE);
    return region;
}

class Blocks {
public:
    void* Take(std::size_t size)
    {
        std::lock_guard lock(mutex_);
        FreeBlock*& head = free_[size];
        if (head) {
            FreeBlock* block = head;
            head = block->next;
            return block;
        }
        if (left_ < size) {
            // The rest of the current region stays unused: a region holds
            // thousands of blocks.
            char* region = MapRegion();
            // Every page at once; an older kernel faults them in one by one.
            madvise(region, kRegion, MADV_POPULATE_WRITE);
            next_ = region;
            left_ = kRegion;
        }
        void* block = next_;
        next_ += size;
        left_ -= size;
        return block;
    }

    void Give(void* p, std::size_t size) noexcept
    {
        std::lock_guard lock(mutex_);
        auto* block = static_cast<FreeBlock*>(p);
        FreeBlock*& head = free_[size];  // the size was seen when the block was taken: no allocation
        block->next = head;
        head = block;
    }

private:
    std::mutex mutex_;
    std::unordered_map<std::size_t, FreeBlock*> free_;  // by block size
    char* next_ = nullptr;
    std::size_t left_ = 0;
};

Blocks& TheBlocks()
{
    // Never destroyed: objects may be freed during the program's exit, after
    // any static of this file would have gone.
    static Blocks* blocks = new Blocks;
    return *blocks;
}

std::size_t BlockSize(std::size_t size)
{
    return (size + kGrain - 1) / kGrain * kGrain;
}

}  // namespace

void* AllocateLongLived(std::size_t size)
{
    if (size > kRegion)
        return ::operator new(size);
    return TheBlocks().Take(BlockSize(size));
}

void FreeLongLived(void* block, std::size_t size) noexcept
{
    if (size > kRegion) {
        ::operator delete(block);
        return;
    }
    TheBlocks().Give(block, BlockSize(size));
}

}  // namespace Core::Meta
