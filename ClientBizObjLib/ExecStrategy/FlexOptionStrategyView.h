#pragma once
// What the buy and the sell flexible-option strategies share: a synthetic
// option on the strategy's instrument, described entirely by its parameters
// (call or put; a fixed strike or one that follows the last price by
// `StrikeIndent` steps, re-fixed on a move of `StrikeSens` steps; an expiry in
// `ExpDateCount` days or hours or at `ExpDateFixed`; `Rate` and `Volatility`;
// `Shares` contracts), delta-hedged in the instrument in orders of
// `BasketSize`, `OrderIndent` steps from the delta price, whenever the delta
// leaves [`MinLevel`, `MaxLevel`]. The server reports the option's price and
// delta, the current delta, its order prices and the strike and expiry in
// force.
//
// The two kinds differ in attribute 22 (how orders are renewed) and in the
// default of `Shares`, and each declares its own 22 and 23 after these. The
// expiry and strike choices lock what they do not use: `ExpDateFixed` unless
// the expiry is "Fixed", `ExpDateCount` when it is, the strike's indent and
// sensitivity unless the strike follows "Last".
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ClientBizObjLib/ExecStrategy/OneInstrumentView.h"
#include "CoreObjLib/SelectAttr.h"

namespace ExecStrategy {

template <class Self>
class FlexOptionStrategyView : public Core::BizObjImpl<Self, OneInstrumentView> {
public:
    using Decl = Core::Meta::ClassDecl<Self>;

    Core::DateTimeAttr<Self, 0> ExpDateFixed;
    Core::IntAttr<Self, 1> ExpDateCount{1};
    Core::SelectAttr<Self, 2> ExpDateType;
    Core::DoubleAttr<Self, 3> Strike;
    Core::IntAttr<Self, 4> StrikeIndent;
    Core::IntAttr<Self, 5> StrikeSens;
    Core::SelectAttr<Self, 6> StrikeType;
    Core::DoubleAttr<Self, 7> Rate;
    Core::DoubleAttr<Self, 8> Volatility;
    Core::SelectAttr<Self, 9> OptionType;
    Core::IntAttr<Self, 10> Shares;
    Core::IntAttr<Self, 11> BasketSize{1};
    Core::IntAttr<Self, 12> OrderIndent;
    Core::DoubleAttr<Self, 13> MinLevel;
    Core::DoubleAttr<Self, 14> MaxLevel;
    Core::DoubleAttr<Self, 15> CurOptPrice;
    Core::DoubleAttr<Self, 16> CurOptDelta;
    Core::DoubleAttr<Self, 17> CurrentDelta;
    Core::DoubleAttr<Self, 18> BuyPrice;
    Core::DoubleAttr<Self, 19> SellPrice;
    Core::DoubleAttr<Self, 20> StrikeValue;
    Core::DateTimeAttr<Self, 21> ExpDateValue;

    // Anything but an index: Shares are the dropped quantity cut toward zero
    // (one that is not finite or does not fit 32 bits is refused), the
    // strike the instrument's last price. The dropped price is not used.
    bool InitFromDrop(const std::shared_ptr<Exchange::Instrument>& instrument, double shares, double price) override;

protected:
    // The kind binds the declared parameters, the shared ones among them.
    explicit FlexOptionStrategyView(int shares);
    // Declares attributes 0 to 21; the kind declares 22 and 23 after them.
    static void DeclareShared(Decl& d);
    // The expiry and strike choices' locks over the status lock.
    void UpdateReadOnly() override;

private:
    template <class A>
    static typename A::InfoType& Declare(Decl& d, A FlexOptionStrategyView::*member, std::string_view name,
                                         Core::Meta::Storage storage = Core::Meta::Stored)
    {
        return d.Attr(static_cast<A Self::*>(member), name, storage);
    }
    void OnChoiceChanged(const std::string& text, std::int64_t id);
};

}  // namespace ExecStrategy
