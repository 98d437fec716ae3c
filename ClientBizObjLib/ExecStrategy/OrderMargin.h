#pragma once
// The guarantee margin of a strategy's (or a leg's) working order, asked of
// the server each time the order changes: only the latest request's answer
// is taken, and none once its object is gone. UI thread only.
#include <cstdint>
#include <functional>
#include <memory>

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
    // What takes an answer: the object that asked, and the margin.
    using Take = std::function<void(Core::IBizObj& owner, double margin)>;

    // Asks the margin of shares at price (the account's coefficient
    // applied); take gets the answer unless a later Ask or Drop came first.
    void Ask(const Exchange::Instrument& instrument, const Exchange::Account& account, double price, int shares,
             std::weak_ptr<Core::IBizObj> owner, Take take);
    // No order: an answer still due is not taken.
    void Drop() { ++*latest_; }

private:
    std::shared_ptr<std::uint64_t> latest_ = std::make_shared<std::uint64_t>(0);
};

}  // namespace ExecStrategy
