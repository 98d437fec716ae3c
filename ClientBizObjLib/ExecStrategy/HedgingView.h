#pragma once
// What the hedging kinds share: their basket, the level of the book they
// hold, their order's indent and `Positions`, the positions the hedge
// covers: the account's positions on the base of `Ticker` (in `PosGroup`
// when it names one), kept while the view is in work and renewed at the
// instrument's quotes. A drop gives an equity or a futures, and an option
// where the kind's kTakesOptions says so.
//
// GreekHedgingView adds what the hedger and the range hedger share: the
// greek held (`HedgeType`) and its `Level`, the order's kind and the values
// the server reports on it. A kind declares the shared runs at their places
// in its own order.
#include <memory>

#include "ClientBizObjLib/Accounting/Position.h"
#include "ClientBizObjLib/ExecStrategy/CoveredPositions.h"
#include "ClientBizObjLib/ExecStrategy/OneInstrumentView.h"
#include "CoreObjLib/Meta/AttrGroup.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/SelectAttr.h"

namespace ExecStrategy {

template <class Self>
class HedgingView : public Core::BizObjImpl<Self, OneInstrumentView> {
public:
    bool InitFromDrop(const std::shared_ptr<Exchange::Instrument>& instrument, double shares, double price) override;
    void OnInstrumentChanged(const Exchange::Instrument& instrument, const Exchange::QuoteChange& change) override;
    void RefreshPositions();

    Core::IntAttr<Self, 0> BasketSize;
    Core::DoubleAttr<Self, 1> CurrentLevel;
    Core::One2ManyAssocAttr<Self, Exchange::Position, 2> Positions;
    Core::IntAttr<Self, 3> Indent;

protected:
    explicit HedgingView(int basketSize);
    void OnModeChanged(Core::BizObjMode mode) override;
    void OnCoverChanged() override;

private:
    CoveredPositions covered_;
};

template <class Self>
class GreekHedgingView : public HedgingView<Self> {
public:
    Core::SelectAttr<Self, 4> HedgeType;
    Core::DoubleAttr<Self, 5> Level;
    Core::SelectAttr<Self, 6> OrderType;
    Core::DoubleAttr<Self, 7> OrderPriceCalc;
    Exchange::InstrumentAttr<Self, Exchange::Instrument, 8> BaseTicker;
    Core::IntAttr<Self, 9> NeedShares;
    Core::DoubleAttr<Self, 10> TickerDelta;
    Core::DoubleAttr<Self, 11> TickerVega;

protected:
    using HedgingView<Self>::HedgingView;
    // The greek held and where it stands: HedgeType, Level, CurrentLevel.
    static void DeclareHedgeLevel(Core::Meta::ClassDecl<Self>& d);
    // The positions covered, the hedge order and what the server reports on
    // it: Positions, OrderType, OrderPriceCalc, BaseTicker, Indent,
    // NeedShares, TickerDelta, TickerVega.
    static void DeclareHedgeOrder(Core::Meta::ClassDecl<Self>& d);
};

}  // namespace ExecStrategy
