#pragma once
// The market maker: quotes both sides of one instrument, `Shares` each,
// `Spread`/2 + `Indent` steps around a reference shifted `Shift` steps, and
// stops a side at a position of `MaxShares`; it re-quotes on a move of
// `Sensibility` steps. `Type` picks the reference: the last price, the model
// price at `Volatility` ("TPrice", the only one that uses `Volatility`, which
// is read-only otherwise), the middle of the spread or the book's default
// volatility. The server reports its quotes and the reference.
#include <cstdint>
#include <memory>
#include <string>

#include "ClientBizObjLib/ExecStrategy/OneInstrumentView.h"
#include "CoreObjLib/SelectAttr.h"

namespace ExecStrategy {

class MarketMakerStrategyView final : public Core::BizObjImpl<MarketMakerStrategyView, OneInstrumentView> {
public:
    Core::IntAttr<MarketMakerStrategyView, 0> Sensibility{1};
    Core::IntAttr<MarketMakerStrategyView, 1> Shares;
    Core::IntAttr<MarketMakerStrategyView, 2> Spread{14};
    Core::DoubleAttr<MarketMakerStrategyView, 3> Indent{2.0};
    Core::SelectAttr<MarketMakerStrategyView, 4> Type;
    Core::IntAttr<MarketMakerStrategyView, 5> Shift;
    Core::IntAttr<MarketMakerStrategyView, 6> MaxShares{200};
    Core::DoubleAttr<MarketMakerStrategyView, 7> Volatility;
    Core::DoubleAttr<MarketMakerStrategyView, 8> BuyPrice;
    Core::IntAttr<MarketMakerStrategyView, 9> BuyShares;
    Core::DoubleAttr<MarketMakerStrategyView, 10> SellPrice;
    Core::IntAttr<MarketMakerStrategyView, 11> SellShares;
    Core::DoubleAttr<MarketMakerStrategyView, 12> ReferenceValue;
    Core::DoubleAttr<MarketMakerStrategyView, 13> UseVolatility;

    static void DeclareAttrs(Decl& d);

    MarketMakerStrategyView();

    // Anything but an index; the dropped quantity and price are not used.
    bool InitFromDrop(const std::shared_ptr<Exchange::Instrument>& instrument, double shares, double price) override;

protected:
    // Volatility is also read-only unless the reference is "TPrice".
    void UpdateReadOnly() override;

private:
    void OnTypeChanged(const std::string& text, std::int64_t id);
};

}  // namespace ExecStrategy
