#pragma once
// Signals of the signal/slot kit, over Boost.Signals2. Include this only where a
// signal is declared or connected to; members that merely hold a connection need
// "Platform/Signals/Connection.h".
//
// Each signal guards its slot list with its own mutex; emission takes a snapshot
// of the slots and calls them on the emitting thread. A slot may connect or
// disconnect slots (itself included) while the signal emits: a slot connected
// during an emission is first called by the next one, a slot disconnected during
// an emission is not called any more.
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>

#include <boost/signals2/signal.hpp>

#include "Platform/Signals/Connection.h"

namespace sigslot {

template <class Lockable, class... Args>
class signal_base {
    using impl_type =
        boost::signals2::signal<void(Args...), boost::signals2::optional_last_value<void>, int, std::less<int>,
                                boost::function<void(Args...)>,
                                boost::function<void(const boost::signals2::connection&, Args...)>, Lockable>;

public:
    using slot_type = typename impl_type::slot_type;

    signal_base() = default;
    signal_base(const signal_base&) = delete;
    signal_base& operator=(const signal_base&) = delete;

    // Takes over the other signal's slots and its blocked state; the other keeps
    // no slot and stays usable.
    signal_base(signal_base&& other) noexcept : blocked_(other.blocked_.load()) { impl_.swap(other.impl_); }
    signal_base& operator=(signal_base&& other) noexcept
    {
        if (this != &other) {
            impl_.disconnect_all_slots();
            impl_.swap(other.impl_);
            blocked_ = other.blocked_.load();
        }
        return *this;
    }

    // A callable taking the signal's arguments.
    template <class F>
    connection connect(F&& f)
    {
        return connection(impl_.connect(slot_type(std::forward<F>(f))));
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
        slot_type slot([pmf, raw](Args... args) { (raw->*pmf)(std::forward<Args>(args)...); });
        slot.track_foreign(obj);
        return connection(impl_.connect(slot));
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
        slot_type slot(std::forward<F>(f));
        slot.track_foreign(tracked);
        return connection(impl_.connect(slot));
    }

    void disconnect_all() { impl_.disconnect_all_slots(); }

    // Calls every connected, unblocked slot unless the signal is blocked.
    void operator()(Args... args) const
    {
        if (!blocked_.load(std::memory_order_acquire))
            impl_(std::forward<Args>(args)...);
    }
    void emit(Args... args) const { (*this)(std::forward<Args>(args)...); }

    void block() noexcept { blocked_.store(true, std::memory_order_release); }
    void unblock() noexcept { blocked_.store(false, std::memory_order_release); }
    bool blocked() const noexcept { return blocked_.load(std::memory_order_acquire); }

    // The number of slots still connected.
    std::size_t slot_count() const noexcept { return impl_.num_slots(); }

private:
    mutable impl_type impl_;
    std::atomic<bool> blocked_{false};
};

template <class... Args>
using signal = signal_base<std::mutex, Args...>;

}  // namespace sigslot
