#pragma once
// Signals of the signal/slot kit. Include this only where a
// signal is declared or connected to; members that merely hold a connection need
// "Platform/Signals/Connection.h".
//
// Each signal guards its slot list with its own mutex; emission takes a snapshot
// of the slots and calls them on the emitting thread. A slot may connect or
// disconnect slots (itself included) while the signal emits: a slot connected
// during an emission is first called by the next one, a slot disconnected during
// an emission is not called any more.
//
// An emission touches the signal, its list of slots and each slot's own state
// (its flags and callable, side by side), and locks nothing but the signal's
// mutex while it takes the list and each slot's short lock around its checks:
// a signal of a catalogue's instrument costs the same whether or not the
// catalogue's other signals are in the cache.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "Platform/Signals/Connection.h"
#include "Platform/Signals/ConnectionState.h"

namespace sigslot {

namespace detail {

// A connected slot: its state and its callable, in one allocation.
template <class... Args>
class Slot final : public ConnectionState {
public:
    explicit Slot(std::function<void(Args...)> fn) : fn_(std::move(fn)) {}
    Slot(std::function<void(Args...)> fn, std::weak_ptr<void> tracked) : fn_(std::move(fn))
    {
        track(std::move(tracked));
    }

    // Calls the slot unless it is disconnected or blocked.
    template <class... A>
    void call(A&&... args)
    {
        invoke([&] { fn_(std::forward<A>(args)...); });
    }

private:
    void release_callable() noexcept override { const std::function<void(Args...)> gone = std::move(fn_); }

    std::function<void(Args...)> fn_;
};

}  // namespace detail

template <class Lockable, class... Args>
class signal_base {
    using slot_state = detail::Slot<Args...>;
    using slot_ptr = std::shared_ptr<slot_state>;

public:
    signal_base() = default;
    signal_base(const signal_base&) = delete;
    signal_base& operator=(const signal_base&) = delete;
    // Disconnects every slot, also for an emission under way.
    ~signal_base() { disconnect_all(); }

    // Takes over the other signal's slots and its blocked state; the other keeps
    // no slot and stays usable.
    signal_base(signal_base&& other) noexcept : blocked_(other.blocked_.load()) { take(other); }
    signal_base& operator=(signal_base&& other) noexcept
    {
        if (this != &other) {
            disconnect_all();
            take(other);
            blocked_ = other.blocked_.load();
        }
        return *this;
    }

    // A callable taking the signal's arguments.
    template <class F>
    connection connect(F&& f)
    {
        return add(std::make_shared<slot_state>(std::function<void(Args...)>(std::forward<F>(f))));
    }

    // A member function called on a plain object pointer; the caller keeps the
    // object alive while connected (a scoped connection member does that).
    template <class R, class T, class... P>
    connection connect(R (T::*pmf)(P...), T* obj)
    {
        return connect([pmf, obj](Args... args) { (obj->*pmf)(std::forward<Args>(args)...); });
    }

    // A member function called on an object tracked through a weak reference:
    // once the object is gone the slot is skipped and dropped.
    template <class R, class T, class... P>
    connection connect(R (T::*pmf)(P...), const std::weak_ptr<T>& obj)
    {
        T* raw = obj.lock().get();
        return connect_tracked([pmf, raw](Args... args) { (raw->*pmf)(std::forward<Args>(args)...); }, obj);
    }
    template <class R, class T, class... P>
    connection connect(R (T::*pmf)(P...), const std::shared_ptr<T>& obj)
    {
        return connect(pmf, std::weak_ptr<T>(obj));
    }

    // A callable that is skipped and dropped once the tracked object is gone.
    template <class F, class T>
    connection connect_tracked(F&& f, const std::weak_ptr<T>& tracked)
    {
        return add(std::make_shared<slot_state>(std::function<void(Args...)>(std::forward<F>(f)),
                                                std::weak_ptr<void>(tracked)));
    }

    void disconnect_all()
    {
        slot_ptr first;
        std::shared_ptr<slot_ptr[]> slots;
        std::size_t size = 0;
        {
            std::lock_guard lock(mutex_);
            first = std::move(first_);
            hint_.store(nullptr, std::memory_order_relaxed);
            slots = std::move(slots_);
            size = std::exchange(size_, 0);
            capacity_ = 0;
        }
        if (first)
            first->disconnect();
        for (std::size_t i = 0; i < size; ++i)
            slots[i]->disconnect();
    }

    // Calls every connected, unblocked slot unless the signal is blocked.
    void operator()(Args... args) const
    {
        if (blocked_.load(std::memory_order_acquire))
            return;
        slot_ptr first;
        std::shared_ptr<slot_ptr[]> slots;
        std::size_t size = 0;
        {
            std::lock_guard lock(mutex_);
            first = first_;
            if (size_ > 0) {
                slots = slots_;
                size = size_;
            }
        }
        // What is held here stays as it is; each slot checks at its turn
        // whether it is still connected.
        if (first)
            first->call(args...);
        for (std::size_t i = 0; i < size; ++i)
            slots[i]->call(args...);
    }
    void emit(Args... args) const { (*this)(std::forward<Args>(args)...); }

    void block() noexcept { blocked_.store(true, std::memory_order_release); }
    void unblock() noexcept { blocked_.store(false, std::memory_order_release); }
    bool blocked() const noexcept { return blocked_.load(std::memory_order_acquire); }

    // Hints that the signal will soon emit: its first slot's memory is asked
    // for ahead (an emitter going through many signals in turn overlaps the
    // fetches with its other work). Reads nothing the hint covers.
    void prefetch() const noexcept
    {
        if (const void* first = hint_.load(std::memory_order_relaxed)) {
            // The slot's counts lie just before it in its one allocation.
            __builtin_prefetch(static_cast<const char*>(first) - 2 * sizeof(void*));
            __builtin_prefetch(static_cast<const char*>(first) + sizeof(slot_state) - 1);
        }
    }

    // The number of slots still connected.
    std::size_t slot_count() const noexcept
    {
        slot_ptr first;
        std::shared_ptr<slot_ptr[]> slots;
        std::size_t size = 0;
        {
            std::lock_guard lock(mutex_);
            first = first_;
            slots = slots_;
            size = size_;
        }
        std::size_t n = first && first->connected() ? 1 : 0;
        for (std::size_t i = 0; i < size; ++i)
            n += slots[i]->connected() ? 1 : 0;
        return n;
    }

private:
    void take(signal_base& other) noexcept
    {
        std::lock_guard lock(other.mutex_);
        first_ = std::move(other.first_);
        hint_.store(other.hint_.exchange(nullptr, std::memory_order_relaxed), std::memory_order_relaxed);
        slots_ = std::move(other.slots_);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }

    connection add(slot_ptr slot)
    {
        connection handle{std::shared_ptr<detail::ConnectionState>(slot)};
        // Released after the lock.
        slot_ptr oldFirst;
        std::shared_ptr<slot_ptr[]> old;
        std::size_t oldSize = 0;
        {
            std::lock_guard lock(mutex_);
            oldSize = place(std::move(slot), oldFirst, old);
        }
        // Slots left out because their tracked object is gone let go of what
        // they hold here, outside the lock: that may run any code.
        if (oldFirst)
            oldFirst->connected();
        for (std::size_t i = 0; i < oldSize; ++i)
            old[i]->connected();
        return handle;
    }

    // Puts the slot in; a list replaced goes to old (its size is returned)
    // and a first slot replaced to oldFirst.
    std::size_t place(slot_ptr slot, slot_ptr& oldFirst, std::shared_ptr<slot_ptr[]>& old)
    {
        // The first slot lives in the signal itself: most signals have one.
        if (!first_ && size_ == 0) {
            first_ = std::move(slot);
            hint_.store(first_.get(), std::memory_order_relaxed);
            return 0;
        }
        // No emission holds the list and it has room: append in place.
        if (slots_ && slots_.use_count() == 1 && size_ < capacity_) {
            slots_[size_++] = std::move(slot);
            return 0;
        }
        // The slots still connected, in order, and the new one: the first
        // in the signal, the others in a new list with room for twice as
        // many; the disconnected ones go at every copy.
        const bool firstLive = first_ && first_->live();
        std::size_t live = 0;
        for (std::size_t i = 0; i < size_; ++i)
            live += slots_[i]->live() ? 1 : 0;
        oldFirst = std::move(first_);
        old = std::move(slots_);
        const std::size_t oldSize = std::exchange(size_, 0);
        capacity_ = 0;
        std::size_t from = 0;
        if (firstLive) {
            first_ = oldFirst;
        } else {
            for (; from < oldSize && !first_; ++from)
                if (old[from]->live())
                    first_ = old[from];
            live -= first_ ? 1 : 0;
        }
        if (!first_) {
            first_ = std::move(slot);
        } else {
            const std::size_t capacity = 2 * (live + 1);
            auto next = std::make_shared<slot_ptr[]>(capacity);
            std::size_t n = 0;
            for (std::size_t i = from; i < oldSize; ++i)
                if (old[i]->live())
                    next[n++] = old[i];
            next[n++] = std::move(slot);
            slots_ = std::move(next);
            size_ = static_cast<std::uint32_t>(n);
            capacity_ = capacity;
        }
        hint_.store(first_.get(), std::memory_order_relaxed);
        return oldSize;
    }

    // The slots in connection order: the first, then the first size_ of
    // capacity_ in the list. A list that an emission holds is never changed:
    // a connect then makes a new one.
    // What an emission reads (the mutex, the first slot, the count of the
    // others and the blocked flag) comes first, in 64 bytes with a mutex of
    // the standard library's size: an emitter going through many signals in
    // turn reads one cache line of each.
    mutable Lockable mutex_;
    slot_ptr first_;
    std::uint32_t size_ = 0;
    std::atomic<bool> blocked_{false};
    // The first slot, read without the lock by prefetch only.
    std::atomic<const void*> hint_{nullptr};
    std::shared_ptr<slot_ptr[]> slots_;
    std::size_t capacity_ = 0;
};

template <class... Args>
using signal = signal_base<std::mutex, Args...>;

}  // namespace sigslot
