#include "ClientBizObjLib/Calculators/OptionSpreadCalcRow.h"

#include "ClientBizObjLib/Accounting/MarginPortfolio.h"
#include "ClientBizObjLib/Calculators/OptionSpreadCalculator.h"
#include "ClientBizObjLib/Calculators/SeriesChoice.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/Signals/Signal.h"
#include "Platform/System/ThreadCheck.h"

namespace Calculators {

namespace {

// The two legs of a spread: q with quantity S1, p with S2.
struct Legs {
    std::shared_ptr<OptionSpreadCalcItem> q;
    std::shared_ptr<OptionSpreadCalcItem> p;
    std::shared_ptr<Exchange::Option> qOption;
    std::shared_ptr<Exchange::Option> pOption;
    bool Complete() const { return qOption && pOption; }
};

Legs LegsOf(OptionSpreadCalcRow& row, bool put)
{
    Legs legs;
    legs.q = put ? row.OptionPut.Get() : row.OptionCall2.Get();
    legs.p = put ? row.OptionPut2.Get() : row.OptionCall.Get();
    if (legs.q)
        legs.qOption = legs.q->GetOption();
    if (legs.p)
        legs.pOption = legs.p->GetOption();
    return legs;
}

// The leg at which it can be dealt: a sold leg at the bid, a bought one (or
// one of quantity 0) at the ask.
double Executable(const Exchange::Option& option, double shares)
{
    return shares < 0 ? option.Bid.Get() : option.Ask.Get();
}

// a x S1 + b x S2 when both values are above 0, else 0.
double Guarded(double q, double p, double s1, double s2)
{
    return q > 0 && p > 0 ? s1 * q + s2 * p : 0.0;
}

}  // namespace

void OptionSpreadCalcRow::DeclareAttrs(Decl& d)
{
    DeclareBuiltRow(d);
    COLVANE_ATTR(d, sStrike);
    COLVANE_ATTR(d, SpreadCalc);
    DeclareSides(d);
    COLVANE_ATTR(d, OptionPut2);
    COLVANE_ATTR(d, OptionCall2);
    COLVANE_ATTR(d, PLPut);
    COLVANE_ATTR(d, ByGMPut);
    COLVANE_ATTR(d, VegaPut);
    COLVANE_ATTR(d, ThetaPut);
    COLVANE_ATTR(d, GammaPut);
    COLVANE_ATTR(d, DeltaPut);
    COLVANE_ATTR(d, MarketPut);
    COLVANE_ATTR(d, LastPut);
    COLVANE_ATTR(d, TpricePut);
    COLVANE_ATTR(d, PLCall);
    COLVANE_ATTR(d, ByGMCall);
    COLVANE_ATTR(d, VegaCall);
    COLVANE_ATTR(d, ThetaCall);
    COLVANE_ATTR(d, GammaCall);
    COLVANE_ATTR(d, DeltaCall);
    COLVANE_ATTR(d, MarketCall);
    COLVANE_ATTR(d, LastCall);
    COLVANE_ATTR(d, TpriceCall);
}

void OptionSpreadCalcRow::OnModeChanged(Core::BizObjMode mode)
{
    if (mode != Core::bomWork)
        return;
    COLVANE_DCHECK_UI_THREAD();
    Legs puts = LegsOf(*this, true);
    if (puts.Complete())
        sStrike.Set(StrikePairText(*puts.pOption, *puts.qOption));
}

void OptionSpreadCalcRow::RecalculateItems()
{
    for (OptionSpreadCalcItem* item :
         {OptionPut.Get().get(), OptionCall.Get().get(), OptionPut2.Get().get(), OptionCall2.Get().get()})
        if (item)
            item->Recalculate();
}

void OptionSpreadCalcRow::UpdateColumns()
{
    COLVANE_DCHECK_UI_THREAD();
    RecalculateItems();
    const auto [s1, s2] = Shares();
    UpdateSide(true, s1, s2);
    UpdateSide(false, s1, s2);
}

std::pair<double, double> OptionSpreadCalcRow::Shares() const
{
    std::shared_ptr<OptionSpreadCalculator> calculator = SpreadCalc.GetChecked();
    return {calculator->Shares1.Get(), calculator->Shares2.Get()};
}

OptionSpreadCalcRow::Side OptionSpreadCalcRow::SideOf(bool put)
{
    if (put)
        return {TpricePut, LastPut, MarketPut, DeltaPut, GammaPut, ThetaPut, VegaPut, ByGMPut};
    return {TpriceCall, LastCall, MarketCall, DeltaCall, GammaCall, ThetaCall, VegaCall, ByGMCall};
}

void OptionSpreadCalcRow::UpdateSide(bool put, double s1, double s2)
{
    const Legs legs = LegsOf(*this, put);
    double tprice = 0, last = 0, market = 0, delta = 0, gamma = 0, theta = 0, vega = 0;
    if (legs.Complete()) {
        const OptionSpreadCalcItem& q = *legs.q;
        const OptionSpreadCalcItem& p = *legs.p;
        tprice = Guarded(q.TheorPrice.Get(), p.TheorPrice.Get(), s1, s2);
        last = Guarded(legs.qOption->Last.Get(), legs.pOption->Last.Get(), s1, s2);
        market = Guarded(Executable(*legs.qOption, s1), Executable(*legs.pOption, s2), s1, s2);
        delta = s1 * q.Delta.Get() + s2 * p.Delta.Get();
        gamma = s1 * q.Gamma.Get() + s2 * p.Gamma.Get();
        theta = s1 * q.Theta.Get() + s2 * p.Theta.Get();
        vega = s1 * q.Vega.Get() + s2 * p.Vega.Get();
    }
    const Side side = SideOf(put);
    side.tprice.Set(tprice);
    side.last.Set(last);
    side.market.Set(market);
    side.delta.Set(delta);
    side.gamma.Set(gamma);
    side.theta.Set(theta);
    side.vega.Set(vega);
}

void OptionSpreadCalcRow::RequestMargins()
{
    COLVANE_DCHECK_UI_THREAD();
    const auto [s1, s2] = Shares();
    RequestMargin(false, s1, s2);
    RequestMargin(true, s1, s2);
}

void OptionSpreadCalcRow::RequestMargin(bool put, double s1, double s2)
{
    // A newer request makes any older answer of the side stale.
    const std::uint64_t number = ++(put ? putRequest_ : callRequest_);
    const Legs legs = LegsOf(*this, put);
    if (!legs.Complete()) {
        SideOf(put).margin.Set(0);
        return;
    }
    Exchange::MarginPortfolio portfolio;
    portfolio.AddPosition(*legs.pOption, true, 0, 1, s2);
    portfolio.AddPosition(*legs.qOption, true, 0, 1, s1);
    std::weak_ptr<Core::IBizObj> self = weak_from_this();
    sigslot::signal<double> result;
    result.connect([self, number, put](double value) {
        auto row = std::static_pointer_cast<OptionSpreadCalcRow>(self.lock());
        if (!row || number != (put ? row->putRequest_ : row->callRequest_))
            return;
        row->OnMargin(put, value);
    });
    portfolio.CalcGM({}, result);
}

void OptionSpreadCalcRow::OnMargin(bool put, double value)
{
    try {
        SideOf(put).margin.Set(value);
    }
    QV_CATCH_ALL_LOG
}

}  // namespace Calculators
