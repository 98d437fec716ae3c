#pragma once
// A signal for hot paths (attribute changes): emitting allocates nothing and
// costs one snapshot of the slot list plus one check per slot.
//
// A slot is a callable that may track a token (a weak reference): once the
// token has ended the slot is not called any more, also when the token ends
// during an emission, and the signal drops it later (at the next emission or
// connect). There are no per-slot handles: a slot ends with its token or with
// the signal.
//
// A slot may connect slots or end tokens while the signal emits: a slot
// connected during an emission is first called by the next one. Slots may be
// connected from any thread, also while another thread emits; a blocked
// signal calls nothing.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace sigslot {

template <class... Args>
class tracked_signal {
public:
    using function_type = std::function<void(Args...)>;

    tracked_signal() = default;
    // A slot may destroy the signal while it emits (a handler that destroys the
    // object owning the signal): the emission then calls no further slot.
    ~tracked_signal() { end(); }
    tracked_signal(const tracked_signal&) = delete;
    tracked_signal& operator=(const tracked_signal&) = delete;

    // Connects f, called until the signal ends.
    void connect(function_type f) { add(Slot{std::move(f), {}, false}); }
    // Connects f, called until token has ended.
    void connect(function_type f, std::weak_ptr<void> token) { add(Slot{std::move(f), std::move(token), true}); }

    // Calls every slot whose token lives, in connection order, unless blocked.
    void operator()(Args... args) const
    {
        if (blocked_.load(std::memory_order_acquire))
            return;
        std::shared_ptr<Slot[]> slots;
        std::size_t size = 0;
        std::shared_ptr<std::atomic<bool>> alive;
        bool inlineList = false;
        {
            std::lock_guard lock(mutex_);
            slots = slots_;
            size = size_;
            alive = alive_;
            inlineList = isInline();
            if (inlineList)
                inlineReaders_.fetch_add(1, std::memory_order_relaxed);
        }
        // The list held keeps the signal's memory, and so its reader count,
        // while the first slot kept there is read.
        InlineRead reading(inlineList ? &inlineReaders_ : nullptr);
        // A list of one slot has no end flag: nothing of the signal is read
        // after its only call.
        bool ended = false;
        for (std::size_t i = 0; i < size; ++i) {
            if (i > 0 && !alive->load(std::memory_order_acquire))
                return;  // the signal has ended during this emission
            const Slot& s = slots[i];
            if (s.tracked && s.token.expired()) {
                ended = true;
                continue;
            }
            s.fn(args...);
        }
        reading.Done();
        if (ended && (size == 1 || alive->load(std::memory_order_acquire)))
            drop(slots, size);
    }

    void block() noexcept { blocked_.store(true, std::memory_order_release); }
    void unblock() noexcept { blocked_.store(false, std::memory_order_release); }
    bool blocked() const noexcept { return blocked_.load(std::memory_order_acquire); }

    // The slots whose token lives.
    std::size_t slot_count() const
    {
        std::shared_ptr<Slot[]> slots;
        std::size_t size = 0;
        {
            std::lock_guard lock(mutex_);
            slots = slots_;
            size = size_;
        }
        std::size_t n = 0;
        for (std::size_t i = 0; i < size; ++i)
            n += slots[i].live() ? 1 : 0;
        return n;
    }

    // Ends every slot, also for an emission under way.
    void disconnect_all() { end(); }

protected:
    // For a signal that one shared pointer owns (owner): its first slot then
    // lives in the signal's own memory instead of a list of its own, and an
    // emission of it holds that memory (not the signal, which may end
    // meanwhile) until it returns.
    void set_owner(std::weak_ptr<void> owner) { owner_ = std::move(owner); }
    // Ends every slot of a signal whose own end follows: the first slot, if
    // the signal keeps it, goes with the signal's memory.
    void close() { end(false); }

private:
    struct Slot {
        function_type fn;
        std::weak_ptr<void> token;
        bool tracked = false;
        bool live() const noexcept { return !tracked || !token.expired(); }
    };
    void end(bool releaseFirst = true)
    {
        Slot gone;  // released after the lock
        std::shared_ptr<Slot[]> old;  // released after the lock
        std::lock_guard lock(mutex_);
        if (alive_)
            alive_->store(false, std::memory_order_release);
        alive_.reset();
        const bool wasInline = isInline();
        old = std::move(slots_);
        size_ = 0;
        capacity_ = 0;
        if (!releaseFirst)
            return;
        if (!wasInline)
            collectFirst(gone);
        else if (InlineUnread())
            gone = std::exchange(first_, Slot{});
    }

    bool isInline() const noexcept { return slots_ && slots_.get() == &first_; }

    // Whether no emission reads the first slot kept in the signal's memory:
    // what they read of it comes before any change of it (a count of the
    // list's holders would say so without ordering their reads).
    bool InlineUnread() const noexcept { return inlineReaders_.load(std::memory_order_acquire) == 0; }

    // An emission of the inline list, counted until it is done with it.
    class InlineRead {
    public:
        explicit InlineRead(std::atomic<int>* readers) noexcept : readers_(readers) {}
        ~InlineRead() { Done(); }
        InlineRead(const InlineRead&) = delete;
        InlineRead& operator=(const InlineRead&) = delete;
        void Done() noexcept
        {
            if (readers_)
                std::exchange(readers_, nullptr)->fetch_sub(1, std::memory_order_release);
        }

    private:
        std::atomic<int>* readers_;
    };

    // Takes the first slot into the signal's own memory; false when there is
    // no owner or an emission still holds that memory.
    bool keepInline(Slot& slot)
    {
        std::shared_ptr<void> owner = owner_.lock();
        if (!owner || !InlineUnread())
            return false;
        first_ = std::move(slot);  // empty: see collectFirst
        slots_ = std::shared_ptr<Slot[]>(std::move(owner), &first_);
        size_ = 1;
        capacity_ = 1;
        return true;
    }

    // A first slot that a list replaced while an emission held it is released
    // once no emission holds the signal's memory.
    void collectFirst(Slot& gone) const
    {
        if (isInline() || (!first_.fn && !first_.tracked))
            return;
        const std::shared_ptr<void> owner = owner_.lock();
        if (owner && InlineUnread()) {
            gone = std::exchange(first_, Slot{});
        }
    }

    // A new list with room for capacity slots; the end flag that every list
    // of more than one slot shares is made with the first such list.
    std::shared_ptr<Slot[]> makeList(std::size_t capacity)
    {
        if (capacity > 1 && !alive_)
            alive_ = std::make_shared<std::atomic<bool>>(true);
        capacity_ = capacity;
        return std::make_shared<Slot[]>(capacity);
    }

    void add(Slot slot)
    {
        // Both released after the lock: slots' captures may do anything.
        Slot gone;
        std::shared_ptr<Slot[]> old;
        std::lock_guard lock(mutex_);
        collectFirst(gone);
        if (size_ == 0 && keepInline(slot))
            return;
        const bool alone = slots_.use_count() == (isInline() ? 2 : 1);
        // No emission holds the list and it has room: append in place.
        if (slots_ && alone && size_ < capacity_) {
            slots_[size_++] = std::move(slot);
            return;
        }
        // The first slot gets a list of its own size (most signals keep one
        // slot); later lists have room for twice the live slots: ended ones
        // go at every copy, so a list that only gains slots whose tokens end
        // stays small.
        std::size_t live = 0;
        for (std::size_t i = 0; i < size_; ++i)
            live += slots_[i].live() ? 1 : 0;
        const bool wasInline = isInline();
        auto next = makeList(live == 0 && size_ == 0 ? 1 : 2 * (live + 1));
        // Copied, never moved out: an emission that has just let the old
        // list go may have read these slots, and the count that says it has
        // orders nothing (the old list goes with its last holder).
        std::size_t n = 0;
        for (std::size_t i = 0; i < size_; ++i) {
            const Slot& s = slots_[i];
            if (s.live())
                next[n++] = s;
        }
        next[n++] = std::move(slot);
        old = std::exchange(slots_, std::move(next));
        size_ = n;
        if (wasInline && InlineUnread())
            gone = std::exchange(first_, Slot{});
    }

    // Replaces the list that an emission found ended slots in by its live
    // slots, unless the list was replaced meanwhile.
    void drop(std::shared_ptr<Slot[]>& seen, std::size_t seenSize) const
    {
        Slot gone;  // released after the lock
        {
            std::lock_guard lock(mutex_);
            if (slots_ != seen)
                return;
            std::size_t live = 0;
            for (std::size_t i = 0; i < seenSize; ++i)
                live += seen[i].live() ? 1 : 0;
            std::shared_ptr<Slot[]> next;
            if (live > 0)
                next = std::make_shared<Slot[]>(live);
            std::size_t n = 0;
            for (std::size_t i = 0; i < seenSize; ++i) {
                if (seen[i].live())
                    next[n++] = seen[i];
            }
            // No emission reads an inline first slot any more (this one is
            // done with it): it goes with its list.
            if (isInline() && InlineUnread())
                gone = std::exchange(first_, Slot{});
            slots_ = std::move(next);
            size_ = n;
            capacity_ = n;
        }
        seen.reset();  // the old list, if last, goes outside the lock
    }

    mutable std::mutex mutex_;
    // The slots, the first size_ of capacity_ in use. A list that an emission
    // holds is never changed: a connect then makes a new one.
    mutable std::shared_ptr<Slot[]> slots_;
    mutable std::size_t size_ = 0;
    mutable std::size_t capacity_ = 0;
    // The first slot, kept here when the signal has an owner (see set_owner).
    mutable Slot first_;
    std::weak_ptr<void> owner_;
    // The emissions under way that read first_ in place.
    mutable std::atomic<int> inlineReaders_{0};
    // False once the signal ends; shared by its lists of more than one slot,
    // read by emissions under way.
    std::shared_ptr<std::atomic<bool>> alive_;
    std::atomic<bool> blocked_{false};
};

}  // namespace sigslot
