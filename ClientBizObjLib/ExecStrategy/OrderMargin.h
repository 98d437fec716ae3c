#pragma once
// The guarantee margin of a strategy's (or a leg's) working order, asked of
// the server as the order changes. UI thread only.
// - Asks coalesce: however often the order changes in one turn of the loop,
//   one ask goes at the end of the turn, of the order as it stands then.
// - At most one ask is in flight: an ask wanted while one is unanswered
//   waits and goes when the answer comes (of the order as it stands then).
//   An answer that will never come does not hold it: an ask that could not
//   be sent, whose answer the connection's end dropped or that the feed gave
//   up after its answer wait frees the way for the waiting one.
// - Only the latest ask's answer is taken, none after Drop, and none once
//   the owner or this object is gone.
#include <cstdint>
#include <functional>
#include <memory>

#include "Platform/Ui/UiPoster.h"

namespace Core {
class IBizObj;
}

namespace Exchange {
class Account;
class Instrument;
}  // namespace Exchange

namespace ExecStrategy {

class OrderMargin {
public:
    // The order as its owner holds it when the ask goes; no instrument or
    // no shares: nothing to ask.
    struct Order {
        std::shared_ptr<Exchange::Instrument> Instrument;
        std::shared_ptr<Exchange::Account> Account;
        double Price = 0;
        int Shares = 0;
    };
    using Read = std::function<Order(Core::IBizObj& owner)>;
    // What takes an answer: the object that asked, and the margin.
    using Take = std::function<void(Core::IBizObj& owner, double margin)>;

    OrderMargin(Read read, Take take);
    ~OrderMargin();
    OrderMargin(const OrderMargin&) = delete;
    OrderMargin& operator=(const OrderMargin&) = delete;

    // The order changed: its margin (the account's coefficient applied) is
    // asked at the end of the turn, or after the answer in flight.
    void Ask(std::weak_ptr<Core::IBizObj> owner);
    // No order: an ask not gone yet does not go, and an answer still due is
    // not taken.
    void Drop();

private:
    struct State;
    static void Send(const std::shared_ptr<State>& state);
    std::shared_ptr<State> state_;
    Platform::Ui::DeferredRecalc due_;
};

}  // namespace ExecStrategy
