#include "Platform/Rpc/BlockPool.h"

#include <algorithm>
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

// The shared lists, between threads: a thread hands over and takes back
// whole queues at a time, so their mutex is taken once per many blocks.
struct SizeClass {
    std::mutex mutex;
    Queue queue;
};

struct Pool {
    std::array<SizeClass, kClasses> classes;
    std::atomic<std::size_t> cached{0};  // bytes on the shared lists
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

std::size_t SizeOf(std::size_t sizeClass) noexcept
{
    return (sizeClass + 1) * BlockPool::kGranule;
}

// Each thread's own lists: a thread takes back what it released without a
// lock (the connection thread decoding batch after batch into lists it
// reuses). A size's list beyond kLocalClassBytes goes to the shared list in
// one piece; an empty one takes up to kTakeBytes from it in one piece.
constexpr std::size_t kLocalClassBytes = std::size_t{64} << 10;
constexpr std::size_t kTakeBytes = std::size_t{32} << 10;
// What every thread may hold of its own at most; the shared lists hold the
// rest of kMaxCachedBytes, so that the shared lists and any one thread's
// hold no more than that.
constexpr std::size_t kLocalBytes = kClasses * kLocalClassBytes;
constexpr std::size_t kSharedBytes = BlockPool::kMaxCachedBytes - kLocalBytes;
static_assert(kLocalBytes < BlockPool::kMaxCachedBytes / 8);

enum class LocalState : unsigned char { Unused, Live, Gone };

// Trivially destructible, so that it can still be read after the thread's
// destructors ran (state Gone: the thread then uses the shared lists only).
struct Local {
    std::array<Queue, kClasses> queues;
    std::size_t bytes = 0;
    LocalState state = LocalState::Unused;
};
thread_local constinit Local tLocal;

// Moves the blocks of one size class to the shared list, as far as the
// shared lists then hold no more than kSharedBytes; the rest goes back to
// operator delete. Empties queue.
void HandOver(std::size_t sizeClass, Queue& queue) noexcept
{
    if (queue.empty())
        return;
    Pool& pool = ThePool();
    const std::size_t size = SizeOf(sizeClass);
    std::size_t room = 0;
    for (std::size_t had = pool.cached.load(std::memory_order_relaxed);;) {
        const std::size_t fit = had >= kSharedBytes ? 0 : (kSharedBytes - had) / size;
        room = std::min(fit, queue.count);
        if (pool.cached.compare_exchange_weak(had, had + room * size, std::memory_order_relaxed))
            break;
    }
    Queue kept;
    if (room == queue.count) {
        kept.append(queue);
    } else {
        while (kept.count < room)
            kept.push(queue.pop());
        while (!queue.empty()) {
            FreeBlock* block = queue.pop();
            COLVANE_POOL_UNPOISON(block, size);
            ::operator delete(block);
        }
    }
    if (kept.empty())
        return;
    SizeClass& c = pool.classes[sizeClass];
    std::lock_guard lock(c.mutex);
    c.queue.append(kept);
}

// Takes up to kTakeBytes of one size class from the shared list.
Queue TakeOver(std::size_t sizeClass) noexcept
{
    Pool& pool = ThePool();
    const std::size_t size = SizeOf(sizeClass);
    const std::size_t most = std::max<std::size_t>(1, kTakeBytes / size);
    Queue taken;
    {
        SizeClass& c = pool.classes[sizeClass];
        std::lock_guard lock(c.mutex);
        if (c.queue.count <= most) {
            taken.append(c.queue);
        } else {
            while (taken.count < most)
                taken.push(c.queue.pop());
        }
    }
    if (!taken.empty())
        pool.cached.fetch_sub(taken.count * size, std::memory_order_relaxed);
    return taken;
}

// Hands the thread's lists over when the thread ends.
struct LocalOwner {
    bool armed = false;
    ~LocalOwner()
    {
        for (std::size_t i = 0; i < kClasses; ++i)
            HandOver(i, tLocal.queues[i]);
        tLocal.bytes = 0;
        tLocal.state = LocalState::Gone;
    }
};
thread_local LocalOwner tLocalOwner;

// The calling thread's lists, or null once its destructors ran.
Local* TheLocal() noexcept
{
    Local& local = tLocal;
    if (local.state == LocalState::Live) [[likely]]
        return &local;
    if (local.state == LocalState::Gone)
        return nullptr;
    local.state = LocalState::Live;
    tLocalOwner.armed = true;  // its first use registers its destructor for this thread
    return &local;
}

}  // namespace

void* BlockPool::Allocate(std::size_t bytes)
{
    const std::size_t size = BlockSize(bytes);
    if (size > kLargestBlock)
        return ::operator new(size);
    const std::size_t sizeClass = ClassOf(size);
    Local* local = TheLocal();
    Queue taken;
    Queue* from = &taken;
    if (local) {
        from = &local->queues[sizeClass];
        if (from->empty()) {
            Queue more = TakeOver(sizeClass);
            local->bytes += more.count * size;
            from->append(more);
        }
        if (!from->empty())
            local->bytes -= size;
    } else {
        taken = TakeOver(sizeClass);
        if (taken.count > 1) {
            // No lists of its own any more: the rest goes back.
            FreeBlock* first = taken.pop();
            HandOver(sizeClass, taken);
            taken.push(first);
        }
    }
    if (from->empty())
        return ::operator new(size);
    FreeBlock* block = from->pop();
    COLVANE_POOL_UNPOISON(block, size);
    return block;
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
    const std::size_t sizeClass = ClassOf(size);
    auto* node = ::new (block) FreeBlock{nullptr};
    COLVANE_POOL_POISON(node, size);
    Local* local = TheLocal();
    if (!local) {
        Queue one;
        one.push(node);
        HandOver(sizeClass, one);
        return;
    }
    Queue& mine = local->queues[sizeClass];
    mine.push(node);
    local->bytes += size;
    if (mine.count * size > kLocalClassBytes) {
        local->bytes -= mine.count * size;
        HandOver(sizeClass, mine);
    }
}

std::size_t BlockPool::CachedBytes() noexcept
{
    const Local& local = tLocal;
    return ThePool().cached.load(std::memory_order_relaxed) + (local.state == LocalState::Live ? local.bytes : 0);
}

}  // namespace SF
