#pragma once
// The limit strategy: works `Shares` contracts (negative to sell) at `Price`
// in orders of `BasketSize`, once the instrument's last price has reached
// `StopPrice` (0: at once). The server reports what is still to do as
// `SharesRest`.
#include <memory>

#include "ClientBizObjLib/ExecStrategy/OneInstrumentView.h"

namespace ExecStrategy {

class LimitStrategyView final : public Core::BizObjImpl<LimitStrategyView, OneInstrumentView> {
public:
    Core::DoubleAttr<LimitStrategyView, 0> Price;
    Core::IntAttr<LimitStrategyView, 1> Shares{1};
    Core::IntAttr<LimitStrategyView, 2> BasketSize{1};
    Core::DoubleAttr<LimitStrategyView, 3> StopPrice;
    Core::IntAttr<LimitStrategyView, 4> SharesRest;

    static void DeclareAttrs(Decl& d);

    LimitStrategyView();

    // An index is refused. Shares are cut toward zero; a quantity that is not
    // finite or does not fit 32 bits is refused. Price 0 takes the ask to
    // buy, else the bid.
    bool InitFromDrop(const std::shared_ptr<Exchange::Instrument>& instrument, double shares, double price) override;
    // The same instrument, account, basket and stop with Shares negated, at
    // the ask to buy, else the bid.
    std::shared_ptr<IClientView> BuildReverse() override;

private:
    bool OnSharesSet(int& stored, const int& value);
};

}  // namespace ExecStrategy
