#include "ClientBizObjLib/Calculators/OptionSpreadCalculator.h"

#include <vector>

namespace Calculators {

void OptionSpreadCalculator::DeclareAttrs(Decl& d)
{
    d.Final();
    DeclareUnderlying(d);
    DeclareSeries(d);
    COLVANE_ATTR(d, SpreadCalcRow, Core::Meta::NotStored).SetBackRefAttr(&OptionSpreadCalcRow::SpreadCalc);
    DeclareUpdates(d);
    DeclarePrice(d);
    COLVANE_ATTR(d, Shares1).SetSetterHook(&OptionSpreadCalculator::OnSetShares);
    COLVANE_ATTR(d, Shares2).SetSetterHook(&OptionSpreadCalculator::OnSetShares);
    COLVANE_GROUP_ATTR(d, SeriesExpDate);
}

void OptionSpreadCalculator::OnBaseSymbolSet(std::shared_ptr<Exchange::Instrument>& instrument)
{
    if (instrument && instrument->IsExpired(Core::Now()))
        return;
    try {
        StrikeTable::OnBaseSymbolSet(instrument);
    }
    QV_CATCH_ALL_LOG
}

void OptionSpreadCalculator::BuildRows(const Exchange::OptionSeries& series)
{
    const int a = AmountStrike.Get();
    const double price = BaseSymbol.GetRequired()->Last.Get();
    builtWithoutPrice_ = price == 0;
    std::vector<std::shared_ptr<Exchange::Option>> window;
    std::vector<std::shared_ptr<Exchange::Option>> nearPair;
    if (price != 0) {
        series.GetOptionsAroundPrice(true, -(a + 1), 2 * a + 3, window, price);
        series.GetOptionsAroundPrice(true, -1, 2, nearPair, price);
    } else {
        series.GetOptionsAroundPrice(true, 0, kFullCount, window, 0);
    }
    std::shared_ptr<OptionSpreadCalculator> self = std::static_pointer_cast<OptionSpreadCalculator>(shared_from_this());
    auto makeItem = [&](const std::shared_ptr<Exchange::Option>& option) {
        auto item = OptionSpreadCalcItem::Create();
        item->Symbol.Set(option);
        item->SpreadCalc.Set(self);
        item->SetMode(Core::bomWork);
        return item;
    };
    std::vector<Core::IBizObjPtr> rows;
    for (std::size_t i = 1; i < window.size(); ++i) {
        auto row = OptionSpreadCalcRow::Create();
        if (nearPair.size() >= 2 && (window[i] == nearPair[0] || window[i] == nearPair[1]))
            row->StrikeNearFutures.Set(true);
        row->OptionPut.Set(makeItem(window[i]));
        row->OptionPut2.Set(makeItem(window[i - 1]));
        row->OptionCall.Set(makeItem(series.GetOptionByStrike(false, window[i]->Strike.Get())));
        row->OptionCall2.Set(makeItem(series.GetOptionByStrike(false, window[i - 1]->Strike.Get())));
        rows.push_back(row);
    }
    SpreadCalcRow.ChangeObjects({}, rows);
    for (const Core::IBizObjPtr& row : rows)
        row->SetMode(Core::bomWork);
    // The first recalculation is due UpdatePeriod seconds after the build.
    lastRecalc_ = Core::SteadyNow();
    recalculatedSinceBuild_ = false;
}

void OptionSpreadCalculator::RequestMargins()
{
    COLVANE_DCHECK_UI_THREAD();
    EachRow(&OptionSpreadCalcRow::RequestMargins, "the margins of '{}' are not asked");
}

void OptionSpreadCalculator::EachRow(void (OptionSpreadCalcRow::*step)(), const char* failure)
{
    for (const auto& row : SpreadCalcRow) {
        try {
            (row.get()->*step)();
        } catch (...) {
            spdlog::error("{}: {}: {}", kTraits.name, fmt::format(fmt::runtime(failure), row->sStrike.Get()),
                          Core::CurrentErrorText());
        }
    }
}

void OptionSpreadCalculator::TakeBasePrice(double price)
{
    if (builtWithoutPrice_ && OnLine.Get()) {
        RebuildTable();
        return;
    }
    FuturesLast.Set(price);
    RecalculateRows();
}

void OptionSpreadCalculator::OnLegQuote()
{
    if (GetMode() != Core::bomWork)
        return;
    if (!UpdateByQuote.Get()) {
        RecalculateRows();
        return;
    }
    recalc_.Mark();
}

void OptionSpreadCalculator::RecalculateRows()
{
    if (rebuilding_ || recalculating_ || !OnLine.Get() || GetMode() != Core::bomWork)
        return;
    COLVANE_DCHECK_UI_THREAD();
    ScopedFlag recalculating(recalculating_);
    try {
        const Core::SteadyTime now = Core::SteadyNow();
        const std::chrono::seconds period =
            recalculatedSinceBuild_ ? kRecalcPeriod : std::chrono::seconds(UpdatePeriod.Get());
        const bool due =
            UpdateByQuote.Get() || std::chrono::duration_cast<std::chrono::seconds>(now - lastRecalc_) > period;
        if (!due)
            return;
        bool built = false;
        if (SpreadCalcRow.GetCount() == 0) {
            std::shared_ptr<Exchange::OptionSeries> series = SelectedSeries.Get();
            if (!series || BaseSymbol.IsEmpty())
                return;
            BuildRows(*series);
            built = true;
        }
        UpdateAllColumns();
        CalcDate.Set(Core::Now());
        lastRecalc_ = now;
        recalculatedSinceBuild_ = true;
        ++recalcCount_;
        if (built)
            RequestMargins();
    }
    QV_CATCH_ALL_LOG
}

void OptionSpreadCalculator::UpdateAllColumns()
{
    EachRow(&OptionSpreadCalcRow::UpdateColumns, "the row '{}' is not recalculated");
}

bool OptionSpreadCalculator::OnSetShares(int& stored, const int& value)
{
    if (value < -kMaxShares || value > kMaxShares) {
        if (LeftOutOnRestore(*this, "Shares", value))
            return false;
        QV_THROW("Shares must be a whole number from {} to {}", -kMaxShares, kMaxShares);
    }
    stored = value;
    if (GetMode() == Core::bomWork && !rebuilding_) {
        UpdateAllColumns();
        RequestMargins();
    }
    return true;
}

bool OptionSpreadCalculator::OnSetUpdateByQuote(bool& stored, const bool& value)
{
    stored = value;
    return true;
}

void OptionSpreadCalculator::OnOnLineApplied(bool online)
{
    // Back on line: what the table shows was priced from the trader's
    // inputs; the market's values now, not at the next due quote.
    if (online)
        UpdateAllColumns();
}

}  // namespace Calculators
