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
        for (const Slot& s : *slots) {
            if (s.tracked && s.token.expired()) {
                ended = true;
                continue;
            }
            s.fn(args...);
        }
        if (ended)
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
            for (const Slot& s : *slots)
                n += s.live() ? 1 : 0;
        }
        return n;
    }

    void disconnect_all()
    {
        std::shared_ptr<List> old;
        std::lock_guard lock(mutex_);
        old = std::move(slots_);
    }

private:
    struct Slot {
        function_type fn;
        std::weak_ptr<void> token;
        bool tracked = false;
        bool live() const noexcept { return !tracked || !token.expired(); }
    };
    using List = std::vector<Slot>;

    void add(Slot slot)
    {
        std::shared_ptr<List> old;  // released after the lock: slots' captures may do anything
        std::lock_guard lock(mutex_);
        // No emission holds the list and it has room: append in place.
        if (slots_ && slots_.use_count() == 1 && slots_->size() < slots_->capacity()) {
            slots_->push_back(std::move(slot));
            return;
        }
        auto next = std::make_shared<List>();
        next->reserve(2 * ((slots_ ? slots_->size() : 0) + 1));
        if (slots_) {
            const bool alone = slots_.use_count() == 1;
            for (Slot& s : *slots_) {
                if (s.live())
                    next->push_back(alone ? std::move(s) : s);
            }
        }
        next->push_back(std::move(slot));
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
            next->reserve(seen->size());
            for (const Slot& s : *seen) {
                if (s.live())
                    next->push_back(s);
            }
            slots_ = std::move(next);
        }
        seen.reset();  // the old list, if last, goes outside the lock
    }

    mutable std::mutex mutex_;
    mutable std::shared_ptr<List> slots_;
    std::atomic<bool> blocked_{false};
};

}  // namespace sigslot
