#include "ClientBizObjLib/Calculators/VerticalOptionCalculator.h"

#include <vector>

namespace Calculators {

void VerticalOptionCalculator::DeclareAttrs(Decl& d)
{
    d.Final();
    DeclareUnderlying(d);
    DeclareSeries(d);
    COLVANE_ATTR(d, VerticalCalcRow, Core::Meta::NotStored);
    DeclareUpdates(d);
    DeclarePrice(d);
    COLVANE_GROUP_ATTR(d, SeriesExpDate);
    RegisterUpdateIV(d);
}

void VerticalOptionCalculator::BuildTable(const Exchange::Instrument& underlying, const Exchange::OptionSeries& series)
{
    if (underlying.Last.Get() > 0)
        BuildRows(series);
    lastQuoteTime_ = Core::SteadyNow();
}

void VerticalOptionCalculator::BuildRows(const Exchange::OptionSeries& series)
{
    const int a = AmountStrike.Get();
    const double price = BaseSymbol.GetRequired()->Last.Get();
    std::vector<std::shared_ptr<Exchange::Option>> window;
    std::vector<std::shared_ptr<Exchange::Option>> nearPair;
    if (price > 0) {
        series.GetOptionsAroundPrice(true, -a, 2 * a + 1, window, price);
        series.GetOptionsAroundPrice(true, -1, 2, nearPair, price);
    } else {
        series.GetOptionsAroundPrice(true, 0, kFullCount, window, 0);
    }
    std::shared_ptr<VerticalOptionCalculator> self =
        std::static_pointer_cast<VerticalOptionCalculator>(shared_from_this());
    std::vector<Core::IBizObjPtr> rows;
    rows.reserve(window.size());
    for (const std::shared_ptr<Exchange::Option>& put : window) {
        auto row = VerticalOptionCalcRow::Create();
        row->Strike.Set(put->Strike.Get());
        if (nearPair.size() >= 2 && (put == nearPair[0] || put == nearPair[1]))
            row->StrikeNearFutures.Set(true);
        for (bool isPut : {true, false}) {
            auto item = VerticalOptionCalcItem::Create();
            item->VerticalCalc.Set(self);
            item->Symbol.Set(isPut ? put : series.GetOptionByStrike(false, put->Strike.Get()));
            if (isPut)
                row->OptionPut.Set(item);
            else
                row->OptionCall.Set(item);
            // A leg that fails to price is logged; the rows after it go on.
            try {
                item->SetMode(Core::bomWork);
            } catch (...) {
                spdlog::error("{}: the item of '{}' is not priced: {}", kTraits.name, TickerOf(*item),
                              Core::CurrentErrorText());
            }
        }
        rows.push_back(row);
    }
    VerticalCalcRow.ChangeObjects({}, rows);
    for (const Core::IBizObjPtr& row : rows)
        row->SetMode(Core::bomWork);
}

void VerticalOptionCalculator::TakeBasePrice(double price)
{
    FuturesLast.Set(price);
    if (!UpdateByQuote.Get())
        return;
    if (VerticalCalcRow.GetCount() == 0)
        if (std::shared_ptr<Exchange::OptionSeries> series = SelectedSeries.Get())
            BuildRows(*series);
    ForEachPriced([](VerticalOptionCalcItem& item) { item.Recalc(); });
}

}  // namespace Calculators
