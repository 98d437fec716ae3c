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
// costs more than one forwards. Two queues join in constant time.
struct Queue {
    FreeBlock* head = nullptr;
    FreeBlock* tail = nullptr;
    std::size_t count = 0;

    bool empty() const noexcept { return head == nullptr; }
    void push(FreeBlock* node) noexcept
    {
        node->next = nullptr;
        if (tail)
            tail->next = node;
        else
            head = node;
        tail = node;
        ++count;
    }
    FreeBlock* pop() noexcept
    {
        FreeBlock* block = head;
        head = block->next;
        if (!head)
            tail = nullptr;
        --count;
        return block;
    }
    // Appends other's blocks and empties other.
    void append(Queue& other) noexcept
    {
        if (other.empty())
            return;
        if (tail)
            tail->next = other.head;
        else
            head = other.head;
        tail = other.tail;
        count += other.count;
        other = Queue{};
    }
};

constexpr std::size_t kClasses = BlockPool::kLargestBlock / BlockPool::kGranule;

// One size's shared queue, under a mutex: for every thread but the owner, and
// what the owner takes over in one piece when its own queue runs empty.
struct SizeClass {
    std::mutex mutex;
    Queue shared;
    std::atomic<std::size_t> sharedCount{0};  // blocks on shared, read without the lock
};

// The owner is the thread that took a block while the pool had none (the
// connection thread that decodes batch after batch); it hands ownership
// back when it ends, and the next thread that takes a block takes it over,
// queues included.
struct Pool {
    // The owner's queues, which only the owning thread touches (no lock),
    // apart from the shared ones that other threads lock.
    alignas(64) std::array<Queue, kClasses> own;
    alignas(64) std::atomic<std::size_t> ownBytes{0};  // written by the owner only
    alignas(64) std::atomic<const void*> owner{nullptr};
    alignas(64) std::atomic<std::size_t> sharedBytes{0};
    std::array<SizeClass, kClasses> classes;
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

// Gives ownership back when its thread ends (made on the thread's claim).
struct Ownership {
    bool claimed = false;
    ~Ownership()
    {
        if (!claimed)
            return;
        const void* self = this;
        ThePool().owner.compare_exchange_strong(self, nullptr, std::memory_order_release);
    }
};
thread_local Ownership tOwnership;

// Whether the calling thread owns the pool, taking ownership when nobody has it.
bool Owns(Pool& pool) noexcept
{
    const void* self = &tOwnership;
    const void* owner = pool.owner.load(std::memory_order_relaxed);
    if (owner == self) [[likely]]
        return true;
    if (owner != nullptr || tOwnership.claimed)  // claimed: its thread is ending
        return false;
    if (!pool.owner.compare_exchange_strong(owner, self, std::memory_order_acquire))
        return false;
    tOwnership.claimed = true;
    return true;
}

// Bytes that one more block of size would bring the lists to.
std::size_t CachedWith(const Pool& pool, std::size_t size) noexcept
{
    return pool.sharedBytes.load(std::memory_order_relaxed) + pool.ownBytes.load(std::memory_order_relaxed) + size;
}

}  // namespace

void* BlockPool::Allocate(std::size_t bytes)
{
    const std::size_t size = BlockSize(bytes);
    if (size > kLargestBlock)
        return ::operator new(size);
    Pool& pool = ThePool();
    const std::size_t sizeClass = ClassOf(size);
    SizeClass& c = pool.classes[sizeClass];
    if (Owns(pool)) {
        Queue& own = pool.own[sizeClass];
        if (own.empty() && c.sharedCount.load(std::memory_order_relaxed) != 0) {
            // What the other threads gave back, in one piece.
            std::size_t taken = 0;
            {
                std::lock_guard lock(c.mutex);
                taken = c.shared.count;
                own.append(c.shared);
                c.sharedCount.store(0, std::memory_order_relaxed);
            }
            pool.sharedBytes.fetch_sub(taken * size, std::memory_order_relaxed);
            pool.ownBytes.store(pool.ownBytes.load(std::memory_order_relaxed) + taken * size,
                                std::memory_order_relaxed);
        }
        if (own.empty())
            return ::operator new(size);
        FreeBlock* block = own.pop();
        pool.ownBytes.store(pool.ownBytes.load(std::memory_order_relaxed) - size, std::memory_order_relaxed);
        COLVANE_POOL_UNPOISON(block, size);
        return block;
    }
    {
        std::lock_guard lock(c.mutex);
        if (!c.shared.empty()) {
            FreeBlock* block = c.shared.pop();
            c.sharedCount.store(c.shared.count, std::memory_order_relaxed);
            pool.sharedBytes.fetch_sub(size, std::memory_order_relaxed);
            COLVANE_POOL_UNPOISON(block, size);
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
    const std::size_t sizeClass = ClassOf(size);
    SizeClass& c = pool.classes[sizeClass];
    if (Owns(pool)) {
        if (CachedWith(pool, size) > kMaxCachedBytes) {
            ::operator delete(block);
            return;
        }
        auto* node = ::new (block) FreeBlock{nullptr};
        COLVANE_POOL_POISON(node, size);
        pool.own[sizeClass].push(node);
        pool.ownBytes.store(pool.ownBytes.load(std::memory_order_relaxed) + size, std::memory_order_relaxed);
        return;
    }
    if (pool.sharedBytes.fetch_add(size, std::memory_order_relaxed) + pool.ownBytes.load(std::memory_order_relaxed) +
            size >
        kMaxCachedBytes) {
        pool.sharedBytes.fetch_sub(size, std::memory_order_relaxed);
        ::operator delete(block);
        return;
    }
    auto* node = ::new (block) FreeBlock{nullptr};
    COLVANE_POOL_POISON(node, size);
    std::lock_guard lock(c.mutex);
    c.shared.push(node);
    c.sharedCount.store(c.shared.count, std::memory_order_relaxed);
}

std::size_t BlockPool::CachedBytes() noexcept
{
    const Pool& pool = ThePool();
    return pool.sharedBytes.load(std::memory_order_relaxed) + pool.ownBytes.load(std::memory_order_relaxed);
}

}  // namespace SF
