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
        std::shared_ptr<List> slots;
        {
            std::lock_guard lock(mutex_);
            slots = slots_;
        }
        if (!slots)
            return;
        bool ended = false;
        for (const Slot& s : slots->slots) {
            if (!slots->alive->load(std::memory_order_acquire))
                return;  // the signal has ended during this emission
            if (s.tracked && s.token.expired()) {
                ended = true;
                continue;
            }
            s.fn(args...);
        }
        if (ended && slots->alive->load(std::memory_order_acquire))
            drop(slots);
    }

    void block() noexcept { blocked_.store(true, std::memory_order_release); }
    void unblock() noexcept { blocked_.store(false, std::memory_order_release); }
    bool blocked() const noexcept { return blocked_.load(std::memory_order_acquire); }

    // The slots whose token lives.
    std::size_t slot_count() const
    {
        std::shared_ptr<List> slots;
        {
            std::lock_guard lock(mutex_);
            slots = slots_;
        }
        std::size_t n = 0;
        if (slots) {
            for (const Slot& s : slots->slots)
                n += s.live() ? 1 : 0;
        }
        return n;
    }

    // Ends every slot, also for an emission under way.
    void disconnect_all() { end(); }

private:
    struct Slot {
        function_type fn;
        std::weak_ptr<void> token;
        bool tracked = false;
        bool live() const noexcept { return !tracked || !token.expired(); }
    };
    struct List {
        std::vector<Slot> slots;
        // Shared by every list of one signal until it ends: false once the
        // signal is destroyed or disconnected, read by emissions under way.
        std::shared_ptr<std::atomic<bool>> alive;
    };

    void end()
    {
        std::shared_ptr<List> old;  // released after the lock
        std::lock_guard lock(mutex_);
        if (alive_)
            alive_->store(false, std::memory_order_release);
        alive_.reset();
        old = std::move(slots_);
    }

    std::shared_ptr<List> makeList(std::size_t capacity)
    {
        if (!alive_)
            alive_ = std::make_shared<std::atomic<bool>>(true);
        auto list = std::make_shared<List>();
        list->slots.reserve(capacity);
        list->alive = alive_;
        return list;
    }

    void add(Slot slot)
    {
        std::shared_ptr<List> old;  // released after the lock: slots' captures may do anything
        std::lock_guard lock(mutex_);
        // No emission holds the list and it has room: append in place.
        if (slots_ && slots_.use_count() == 1 && slots_->slots.size() < slots_->slots.capacity()) {
            slots_->slots.push_back(std::move(slot));
            return;
        }
        // Room for twice the live slots: ended ones go at every copy, so a
        // list that only gains slots whose tokens end stays small.
        std::size_t live = 0;
        if (slots_) {
            for (const Slot& s : slots_->slots)
                live += s.live() ? 1 : 0;
        }
        auto next = makeList(2 * (live + 1));
        if (slots_) {
            const bool alone = slots_.use_count() == 1;
            for (Slot& s : slots_->slots) {
                if (s.live())
                    next->slots.push_back(alone ? std::move(s) : s);
            }
        }
        next->slots.push_back(std::move(slot));
        old = std::exchange(slots_, std::move(next));
    }

    // Replaces the list that an emission found ended slots in by its live
    // slots, unless the list was replaced meanwhile.
    void drop(std::shared_ptr<List>& seen) const
    {
        {
            std::lock_guard lock(mutex_);
            if (slots_ != seen)
                return;
            auto next = std::make_shared<List>();
            next->slots.reserve(seen->slots.size());
            next->alive = seen->alive;
            for (const Slot& s : seen->slots) {
                if (s.live())
                    next->slots.push_back(s);
            }
            slots_ = std::move(next);
        }
        seen.reset();  // the old list, if last, goes outside the lock
    }

    mutable std::mutex mutex_;
    mutable std::shared_ptr<List> slots_;
    std::shared_ptr<std::atomic<bool>> alive_;  // of the current lists
    std::atomic<bool> blocked_{false};
};

}  // namespace sigslot
