#include "ClientBizObjLib/ExecStrategy/OrderMargin.h"

#include "ClientBizObjLib/Accounting/Account.h"
#include "ClientBizObjLib/Accounting/MarginPortfolio.h"
#include "ClientBizObjLib/Instruments/Instrument.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/Signals/Signal.h"

namespace ExecStrategy {

void OrderMargin::Ask(const Exchange::Instrument& instrument, const Exchange::Account& account, double price,
                      int shares, std::weak_ptr<Core::IBizObj> owner, Take take)
{
    Exchange::MarginPortfolio portfolio;
    portfolio.AddPosition(instrument, false, price, account.CoeffGM.Get(), shares);
    const std::uint64_t number = ++*latest_;
    sigslot::signal<double> result;
    result.connect([owner = std::move(owner), latest = latest_, number, take = std::move(take)](double value) {
        const std::shared_ptr<Core::IBizObj> asked = owner.lock();
        if (!asked || *latest != number)
            return;
        try {
            take(*asked, value);
        }
        QV_CATCH_ALL_LOG
    });
    portfolio.CalcGM(account.Number.Get(), result);
}

}  // namespace ExecStrategy
