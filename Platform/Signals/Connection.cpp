#include "Platform/Signals/Connection.h"

#include <optional>

#include <boost/signals2/connection.hpp>
#include <boost/signals2/shared_connection_block.hpp>

namespace sigslot {

namespace detail {
struct ConnectionState {
    explicit ConnectionState(const boost::signals2::connection& c) : conn(c) {}
    boost::signals2::connection conn;
    std::optional<boost::signals2::shared_connection_block> blocker;
};
}  // namespace detail

connection::connection(const boost::signals2::connection& c) : state_(std::make_shared<detail::ConnectionState>(c))
{}

bool connection::connected() const noexcept
{
    return state_ && state_->conn.connected();
}

void connection::disconnect() const noexcept
{
    if (state_)
        state_->conn.disconnect();
}

void connection::block()
{
    if (!state_)
        return;
    if (state_->blocker)
        state_->blocker->block();
    else
        state_->blocker.emplace(state_->conn, true);
}

void connection::unblock() noexcept
{
    if (state_ && state_->blocker)
        state_->blocker->unblock();
}

bool connection::blocked() const noexcept
{
    return state_ && state_->conn.blocked();
}

scoped_connection::scoped_connection(scoped_connection&& other) noexcept : connection(other.release())
{}

scoped_connection& scoped_connection::operator=(scoped_connection&& other) noexcept
{
    if (this != &other) {
        connection next = other.release();
        disconnect();
        connection::operator=(next);
    }
    return *this;
}

scoped_connection& scoped_connection::operator=(const connection& c) noexcept
{
    if (SameSlot(c))
        return *this;
    connection next = c;
    disconnect();
    connection::operator=(next);
    return *this;
}

scoped_connection::~scoped_connection()
{
    disconnect();
}

connection scoped_connection::release() noexcept
{
    connection out = *this;
    connection::operator=(connection());
    return out;
}

}  // namespace sigslot
