#include "ClientBizObjLib/Calculators/OptionCalculator.h"

#include <vector>

namespace Calculators {

void OptionCalculator::DeclareAttrs(Decl& d)
{
    d.Final();
    DeclareUnderlying(d);
    COLVANE_ATTR(d, OptionPut, Core::Meta::NotStored).SetBackRefAttr(&OptionCalcItem::OptionCalc);
    COLVANE_ATTR(d, OptionCall, Core::Meta::NotStored).SetBackRefAttr(&OptionCalcItem::OptionCalc);
    DeclareUpdates(d);
    COLVANE_ATTR(d, PercentValues);
    DeclarePrice(d);
    DeclareSeries(d);
    COLVANE_GROUP_ATTR(d, SeriesExpDate);
    RegisterUpdateIV(d);
}

void OptionCalculator::ClearTable()
{
    OptionCall.Clear();
    OptionPut.Clear();
}

void OptionCalculator::BuildTable(const Exchange::Instrument& underlying, const Exchange::OptionSeries& series)
{
    builtWithoutPrice_ = !(underlying.Last.Get() > 0);
    // A side without options leaves that side empty, not the other.
    for (bool isPut : {true, false})
        try {
            BuildSide(series, isPut);
        }
    QV_CATCH_ALL_LOG
    lastQuoteTime_ = Core::SteadyNow();
}

void OptionCalculator::BuildSide(const Exchange::OptionSeries& series, bool isPut)
{
    const int a = AmountStrike.Get();
    const double price = BaseSymbol.GetRequired()->Last.Get();
    // The window test uses the puts' lowest strike; a series without puts
    // uses its calls'.
    double lowest = 0;
    bool any = false;
    if (series.Puts.GetSize() > 0) {
        lowest = series.Puts.begin()->first;
        any = true;
    } else if (series.Calls.GetSize() > 0) {
        lowest = series.Calls.begin()->first;
        any = true;
    }
    const bool window = price > 0 && any && price > lowest;
    std::vector<std::shared_ptr<Exchange::Option>> options;
    std::vector<std::shared_ptr<Exchange::Option>> nearOptions;
    if (window) {
        series.GetOptionsAroundPrice(isPut, isPut ? -2 * a : -a, 3 * a + 1, options, price);
        series.GetOptionsAroundPrice(isPut, -1, 2, nearOptions, price);
    } else {
        series.GetOptionsAroundPrice(isPut, 0, kFullCount, options, 0);
    }
    std::vector<Core::IBizObjPtr> rows;
    rows.reserve(options.size());
    for (const std::shared_ptr<Exchange::Option>& option : options) {
        auto row = OptionCalcItem::Create();
        row->Ticker.Set(option);
        if (nearOptions.size() >= 2 && (option == nearOptions[0] || option == nearOptions[1]))
            row->StrikeNearFutures.Set(true);
        rows.push_back(row);
    }
    Core::IOne2ManyAssocAttr& list = isPut ? static_cast<Core::IOne2ManyAssocAttr&>(OptionPut) : OptionCall;
    list.ChangeObjects({}, rows);
    for (const Core::IBizObjPtr& row : rows)
        row->SetMode(Core::bomWork);
}

void OptionCalculator::OnBaseQuote(const Exchange::Instrument& instrument, const Exchange::QuoteChange&)
{
    if (autoFuturesLast_ || rebuilding_ || GetMode() != Core::bomWork)
        return;
    COLVANE_DCHECK_UI_THREAD();
    try {
        if (TableEmpty() || builtWithoutPrice_) {
            if (!SelectedSeries.IsEmpty() && instrument.Last.Get() > 0)
                Rebuild();
            return;
        }
        ScopedFlag ticking(autoFuturesLast_);
        const Core::SteadyTime now = Core::SteadyNow();
        if (std::chrono::duration_cast<std::chrono::milliseconds>(now - lastQuoteTime_) <= kTickPeriod)
            return;
        FuturesLast.Set(instrument.Last.Get());
        if (!UpdateByQuote.Get())
            return;
        ForEachPriced([](OptionCalcItem& row) { row.Recalc(); });
        lastQuoteTime_ = now;
    }
    QV_CATCH_ALL_LOG
}

}  // namespace Calculators
