#pragma once
// The state of one connected slot, shared by the lists of the signal it was
// connected to and by its connection handles. Only the signal kit includes
// this; business code sees connections (Connection.h) and signals (Signal.h).
//
// A slot is connected until it is disconnected (through a handle, by its
// signal's end or disconnect_all), or until the object it tracks is gone.
// Its callable and its tracked reference are released when it is
// disconnected, or when the call under way at that moment returns: a slot
// may disconnect itself while it runs.
#include <atomic>
#include <memory>
#include <thread>
#include <utility>

namespace sigslot::detail {

class ConnectionState {
public:
    ConnectionState() = default;
    ConnectionState(const ConnectionState&) = delete;
    ConnectionState& operator=(const ConnectionState&) = delete;
    virtual ~ConnectionState() = default;

    // Connected and, for a tracking slot, its object still there (a gone
    // object disconnects it).
    bool connected() noexcept
    {
        Lock lock(*this);
        if (connected_ && tracking_ && tracked_.expired())
            return lock.Disconnect();
        return connected_;
    }
    // Whether connected() would answer true, without disconnecting a slot
    // whose tracked object is gone (nothing is released).
    bool live() noexcept
    {
        Lock lock(*this);
        return connected_ && !(tracking_ && tracked_.expired());
    }
    void disconnect() noexcept
    {
        Lock lock(*this);
        lock.Disconnect();
    }
    void set_blocked(bool blocked) noexcept
    {
        Lock lock(*this);
        blocked_ = blocked;
    }
    bool blocked() noexcept
    {
        Lock lock(*this);
        return blocked_;
    }

protected:
    void track(std::weak_ptr<void> tracked) noexcept
    {
        tracked_ = std::move(tracked);
        tracking_ = true;
    }

    // Runs call() unless the slot is disconnected or blocked, holding its
    // tracked object (if any) for the call; false when it did not run.
    template <class Call>
    bool invoke(Call&& call)
    {
        std::shared_ptr<void> held;
        {
            Lock lock(*this);
            if (!connected_ || blocked_)
                return false;
            if (tracking_) {
                held = tracked_.lock();
                if (!held) {
                    lock.Disconnect();
                    return false;
                }
            }
            ++calls_;
        }
        const CallEnd end{*this};
        call();
        return true;
    }

    // Destroys the callable; called once, with no call under way and the
    // slot disconnected, outside the state's lock.
    virtual void release_callable() noexcept = 0;

private:
    // A short lock (a few flags change under it): spins, yielding.
    class Lock {
    public:
        explicit Lock(ConnectionState& s) noexcept : s_(s)
        {
            while (s_.lock_.test_and_set(std::memory_order_acquire))
                std::this_thread::yield();
        }
        ~Lock()
        {
            s_.lock_.clear(std::memory_order_release);
            if (release_)
                s_.release();
        }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

        // Marks the slot disconnected; its callable goes once this lock
        // ends, unless a call is under way (then when the last one returns).
        bool Disconnect() noexcept
        {
            if (s_.connected_) {
                s_.connected_ = false;
                release_ = s_.calls_ == 0;
            }
            return false;
        }
        void ReleaseAtEnd() noexcept { release_ = true; }

    private:
        ConnectionState& s_;
        bool release_ = false;
    };

    struct CallEnd {
        ConnectionState& s;
        ~CallEnd()
        {
            Lock lock(s);
            if (--s.calls_ == 0 && !s.connected_)
                lock.ReleaseAtEnd();
        }
    };

    void release() noexcept
    {
        const std::weak_ptr<void> gone = std::move(tracked_);
        release_callable();
    }

    std::atomic_flag lock_;
    bool connected_ = true;
    bool blocked_ = false;
    bool tracking_ = false;
    int calls_ = 0;
    std::weak_ptr<void> tracked_;
};

}  // namespace sigslot::detail
