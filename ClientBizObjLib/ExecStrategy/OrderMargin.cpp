#include "ClientBizObjLib/ExecStrategy/OrderMargin.h"

#include "ClientBizObjLib/Accounting/Account.h"
#include "ClientBizObjLib/Accounting/MarginPortfolio.h"
#include "ClientBizObjLib/Instruments/Instrument.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/Signals/Signal.h"

namespace ExecStrategy {

struct OrderMargin::State {
    Read read;
    Take take;
    std::weak_ptr<Core::IBizObj> owner;
    Platform::Ui::DeferredRecalc* due = nullptr;
    std::uint64_t latest = 0;  // the number of the last ask sent or dropped
    std::uint64_t inFlight = 0;  // the ask sent and not answered yet (0: none)
    bool waiting = false;  // an ask is due once the one in flight is answered

    // The ask in flight is over, answered or not: one waiting goes.
    void Over(std::uint64_t number)
    {
        if (inFlight != number)
            return;
        inFlight = 0;
        if (waiting)
            due->Mark();
    }
};

OrderMargin::OrderMargin(Read read, Take take)
    : state_(std::make_shared<State>()), due_([this] {
          if (state_->inFlight) {
              state_->waiting = true;
              return;
          }
          try {
              Send(state_);
          }
          QV_CATCH_ALL_LOG
      })
{
    state_->read = std::move(read);
    state_->take = std::move(take);
    state_->due = &due_;
}

OrderMargin::~OrderMargin()
{
    state_->due = nullptr;
}

void OrderMargin::Ask(std::weak_ptr<Core::IBizObj> owner)
{
    state_->owner = std::move(owner);
    due_.Mark();
}

void OrderMargin::Drop()
{
    due_.Cancel();
    state_->waiting = false;
    state_->inFlight = 0;
    ++state_->latest;
}

void OrderMargin::Send(const std::shared_ptr<State>& state)
{
    state->waiting = false;
    const std::shared_ptr<Core::IBizObj> owner = state->owner.lock();
    if (!owner)
        return;
    const Order order = state->read(*owner);
    if (!order.Instrument || !order.Account || order.Shares == 0)
        return;
    Exchange::MarginPortfolio portfolio;
    portfolio.AddPosition(*order.Instrument, false, order.Price, order.Account->CoeffGM.Get(), order.Shares);
    const std::uint64_t number = ++state->latest;
    state->inFlight = number;
    // Goes with the listener: when the listener is dropped unheard (the call
    // was not sent, the connection ended, the feed gave the answer up) the
    // answer will never come.
    struct Pending {
        std::weak_ptr<State> state;
        std::uint64_t number = 0;
        bool heard = false;
        ~Pending()
        {
            if (const std::shared_ptr<State> alive = state.lock(); alive && !heard && alive->due)
                alive->Over(number);
        }
    };
    auto pending = std::make_shared<Pending>();
    pending->state = state;
    pending->number = number;
    sigslot::signal<double> result;
    result.connect([pending](double value) {
        pending->heard = true;
        const std::shared_ptr<State> alive = pending->state.lock();
        if (!alive || !alive->due)
            return;
        // Taken before the waiting ask goes: that ask supersedes this one.
        const std::shared_ptr<Core::IBizObj> asked = alive->owner.lock();
        if (asked && alive->latest == pending->number) {
            try {
                alive->take(*asked, value);
            }
            QV_CATCH_ALL_LOG
        }
        if (alive->due)  // the owner may have gone while it took the answer
            alive->Over(pending->number);
    });
    pending.reset();
    try {
        portfolio.CalcGM(order.Account->Number.Get(), result);
    } catch (const std::exception&) {
        // Not sent (the feed has logged why): the listener dropped unheard
        // has freed the way for the next ask.
    }
}

}  // namespace ExecStrategy
