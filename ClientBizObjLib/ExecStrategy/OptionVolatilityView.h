#pragma once
// What the volatility-limit and the implied-volatility hunter strategies
// share: they trade `Shares` contracts of one option (negative to sell) in
// orders of `BasketSize` and state the order's level as a volatility, `Price`
// (percent). `VolatilityType` picks the curve: "Instrument" is the trader's
// `Price`; "MarketMaker" and "Position" are the book's own, which leave
// `Price` read-only while the view is in work. The server reports the
// volatilities at the quotes, the order price it expects, the volatility it
// uses and what is left to do. The views do not watch quotes.
//
// A kind declares its attributes in its own order with the shared runs
// (DeclareOrder, DeclareQuotes) at their places, and has an `OrderIndent`
// of its own type. Its kBasketFollowsShares says whether setting Shares
// sets BasketSize to their size; CopyOwnInto copies its own parameters into
// a reverse strategy.
#include <cstdint>
#include <memory>
#include <string>

#include "ClientBizObjLib/ExecStrategy/OneInstrumentView.h"
#include "CoreObjLib/Meta/AttrGroup.h"
#include "CoreObjLib/SelectAttr.h"

namespace ExecStrategy {

template <class Self>
class OptionVolatilityView : public Core::BizObjImpl<Self, OneInstrumentView> {
public:
    // Options only. Shares are cut toward zero (a quantity that is not finite
    // or does not fit 32 bits is refused); Price is the volatility at the
    // dropped price, or at the ask to buy, else the bid, when it is 0. An
    // option whose volatility cannot be worked out is refused.
    bool InitFromDrop(const std::shared_ptr<Exchange::Instrument>& instrument, double shares, double price) override;
    // The same option, account, basket, indent and curve, and the kind's own
    // parameters, with Shares negated, at the volatility of the ask to buy,
    // else of the bid.
    std::shared_ptr<IClientView> BuildReverse() override;

    Core::DoubleAttr<Self, 0> Price;
    Core::IntAttr<Self, 1> Shares;
    Core::IntAttr<Self, 2> BasketSize{1};
    Core::IntAttr<Self, 3> SharesRest;
    Core::DoubleAttr<Self, 4> BidVol;
    Core::DoubleAttr<Self, 5> AskVol;
    Core::DoubleAttr<Self, 6> LastVol;
    Core::DoubleAttr<Self, 7> ExpectedOrderPrice;
    Core::SelectAttr<Self, 8> VolatilityType;
    Core::DoubleAttr<Self, 9> UseVolatility;

protected:
    // Price, Shares, BasketSize, SharesRest.
    static void DeclareOrder(Core::Meta::ClassDecl<Self>& d);
    // BidVol, AskVol, LastVol, ExpectedOrderPrice, VolatilityType.
    static void DeclareQuotes(Core::Meta::ClassDecl<Self>& d);
    // UseVolatility.
    static void DeclareUsed(Core::Meta::ClassDecl<Self>& d);

    bool FollowsQuotes() const override { return false; }
    // Price is also read-only in work while the curve is not the trader's.
    void UpdateReadOnly() override;

private:
    bool OnSharesSet(int& stored, const int& value);
    void OnVolatilityTypeChanged(const std::string& text, std::int64_t id);
};

}  // namespace ExecStrategy
