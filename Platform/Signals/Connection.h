#pragma once
// Connections of the signal/slot kit. This header is light on purpose: business
// objects hold scoped connections as members, and every one of them includes it.
#include <memory>
#include <utility>

namespace sigslot {

namespace detail {
struct ConnectionState;
}

// A handle on one connected slot. Copies refer to the same slot; an empty
// handle is not connected. Thread-safe like the signal it came from.
class connection {
public:
    connection() noexcept = default;
    explicit connection(std::shared_ptr<detail::ConnectionState> state) noexcept : state_(std::move(state)) {}

    bool connected() const noexcept;
    void disconnect() const noexcept;

    // Blocks only this slot: the signal skips it until unblocked. Shared by copies.
    void block();
    void unblock() noexcept;
    bool blocked() const noexcept;

    explicit operator bool() const noexcept { return connected(); }

protected:
    bool SameSlot(const connection& other) const noexcept { return state_ == other.state_; }

private:
    std::shared_ptr<detail::ConnectionState> state_;
};

// Owns its connection: disconnects when destroyed or when given another one.
class scoped_connection : public connection {
public:
    scoped_connection() noexcept = default;
    scoped_connection(const connection& c) noexcept : connection(c) {}  // NOLINT: implicit by design
    scoped_connection(scoped_connection&& other) noexcept;
    scoped_connection& operator=(scoped_connection&& other) noexcept;
    scoped_connection& operator=(const connection& c) noexcept;
    scoped_connection(const scoped_connection&) = delete;
    scoped_connection& operator=(const scoped_connection&) = delete;
    ~scoped_connection();

    // Gives up ownership: the slot stays connected, this object becomes empty.
    connection release() noexcept;
};

}  // namespace sigslot
