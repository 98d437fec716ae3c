#include "Platform/Signals/Connection.h"

#include "Platform/Signals/ConnectionState.h"

namespace sigslot {

bool connection::connected() const noexcept
{
    return state_ && state_->connected();
}

void connection::disconnect() const noexcept
{
    if (state_)
        state_->disconnect();
}

void connection::block()
{
    if (state_)
        state_->set_blocked(true);
}

void connection::unblock() noexcept
{
    if (state_)
        state_->set_blocked(false);
}

bool connection::blocked() const noexcept
{
    return state_ && state_->blocked();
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
