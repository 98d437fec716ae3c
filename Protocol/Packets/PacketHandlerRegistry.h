#pragma once
// The packet handler registry: the handlers of each packet identifier, each
// a member function of the long-lived business object that owns it, called
// in the order they were registered. Filled once at start-up, before packets
// arrive; afterwards only read.
#include <chrono>
#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "Protocol/Packets/IPacket.h"

namespace Remote {

class IPacketFactory {
public:
    virtual ~IPacketFactory() = default;
    // Runs the handler bound for this identifier with the packet.
    virtual void HandlePacket(const IPacket& packet) = 0;
    // Whether this factory calls the same handler of the same owner as
    // `other` (registering it twice would handle each packet twice).
    virtual bool SameHandler(const IPacketFactory& other) const { return this == &other; }
};

// Binds a member function of Owner taking `const Response&`; its result, if
// any, is ignored. The owner is not owned: owners outlive every dispatch.
template <class Response, class Owner, class MemberFn>
class PacketHandlerFactory final : public IPacketFactory {
public:
    PacketHandlerFactory(Owner* owner, MemberFn handler) : owner_(owner), handler_(handler) {}

    void HandlePacket(const IPacket& packet) override
    {
        // The registry hands this factory only packets of identifier
        // Response::Id, and that identifier belongs to Response alone.
        std::invoke(handler_, owner_, static_cast<const Response&>(packet));
    }

    bool SameHandler(const IPacketFactory& other) const override
    {
        const auto* same = dynamic_cast<const PacketHandlerFactory*>(&other);
        return same && same->owner_ == owner_ && same->handler_ == handler_;
    }

private:
    Owner* owner_;
    MemberFn handler_;
};

class PacketHandlerRegistry {
public:
    PacketHandlerRegistry() = default;
    PacketHandlerRegistry(const PacketHandlerRegistry&) = delete;
    PacketHandlerRegistry& operator=(const PacketHandlerRegistry&) = delete;

    // Appends the factory to the handlers of id and returns it; the table
    // grows to id + 1 slots when needed. A factory that calls a handler the
    // slot already holds (the same owner's same member) throws
    // Core::QVExcept "Attempt to register a duplicated factory for NetDataObj
    // ID={}" and leaves the slot as it was. A null factory registers nothing.
    IPacketFactory* RegisterPacketFactory(PacketId id, std::unique_ptr<IPacketFactory> factory);

    // Registers owner->handler for Response's identifier; returns the registry
    // for chaining:
    //   registry.RegisterHandler(this, &Client::OnLogin).RegisterHandler(this, &Client::OnTime);
    template <class Response, class Owner, class Class, class Result>
    requires std::derived_from<Response, IPacket> && std::derived_from<Owner, Class> PacketHandlerRegistry&
    RegisterHandler(Owner* owner, Result (Class::*handler)(const Response&))
    {
        return Bind<Response>(owner, handler);
    }
    template <class Response, class Owner, class Class, class Result>
    requires std::derived_from<Response, IPacket> && std::derived_from<Owner, Class> PacketHandlerRegistry&
    RegisterHandler(Owner* owner, Result (Class::*handler)(const Response&) const)
    {
        return Bind<Response>(owner, handler);
    }

    // Dispatches one received packet to each of its handlers in the order of
    // registration, on the calling thread. A handler's exception is logged
    // with "On RunPacketHandler: packet id={}" and the next handler runs; a
    // packet without a handler is logged the same way and dropped. Never
    // throws.
    void RunPacketHandler(const IPacket& packet) const noexcept;
    // Runs the packets from `from` on, in order, as RunPacketHandler does,
    // until the list ends or `until` has passed (seen after each packet; the
    // first one always runs), or `stopped` (if given) holds before a packet.
    // Returns the position of the first packet not handled: one turn of the
    // UI loop takes a bounded share of a long poll, the next turn goes on
    // from there.
    std::size_t RunPacketHandlers(const PacketList& packets, std::size_t from,
                                  std::chrono::steady_clock::time_point until,
                                  const std::function<bool()>& stopped = {}) const noexcept;

    std::size_t SlotCount() const noexcept { return factories_.size(); }
    // The factory of id at `index` in registration order (the first by
    // default), or nullptr.
    IPacketFactory* GetFactory(PacketId id, std::size_t index = 0) const noexcept
    {
        return index < HandlerCount(id) ? factories_[id][index].get() : nullptr;
    }
    // How many handlers id has.
    std::size_t HandlerCount(PacketId id) const noexcept { return id < factories_.size() ? factories_[id].size() : 0; }

private:
    template <class Response, class Owner, class MemberFn>
    PacketHandlerRegistry& Bind(Owner* owner, MemberFn handler)
    {
        RegisterPacketFactory(Response::Id,
                              std::make_unique<PacketHandlerFactory<Response, Owner, MemberFn>>(owner, handler));
        return *this;
    }

    std::vector<std::vector<std::unique_ptr<IPacketFactory>>> factories_;
};

}  // namespace Remote
