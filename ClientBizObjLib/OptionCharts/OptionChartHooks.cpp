// The option chart's attribute hooks: what the trader's inputs check and
// what they set off.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "ClientBizObjLib/OptionCharts/OptionChart.h"
#include "CoreObjLib/Process/MessageList.h"
#include "CoreObjLib/Process/UiHost.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/TimeService.h"

namespace Charts {

bool OptionChart::OnBaseSymbolPriceSet(double& stored, const double& value)
{
    if (!std::isfinite(value))
        QV_THROW("The base price must be a number");
    stored = value;
    std::shared_ptr<Exchange::Instrument> base = BaseSymbol.Get();
    if (GetMode() == Core::bomWork && base && value != base->Last.Get()) {
        ChartMode.Set(false);
        Recalculate();
    }
    return true;
}

void OptionChart::OnShowGreekTypeChanged(const std::string&, std::int64_t)
{
    if (GetMode() == Core::bomWork)
        BuildGreekGraphs();
}

bool OptionChart::CheckGreekGraphCount(int& stored, const int& value)
{
    stored = std::clamp(value, kMinGreekGraphs, kMaxGreekGraphs);
    return true;
}

bool OptionChart::OnChartModeSet(bool& stored, const bool& value)
{
    stored = value;
    if (GetMode() != Core::bomWork)
        return true;
    if (value) {
        CalcDate.Set(Core::Now());
        SetLiveMode(true);
        Recalculate();
    } else {
        SetLiveMode(false);
        if (RefreshImp.Get())
            for (const auto& p : EnabledPositions())
                p->RefreshImpVolatility();
    }
    return true;
}

bool OptionChart::OnCalcDateSet(Core::DateTime& stored, const Core::DateTime& value)
{
    if (value.is_special() && GetMode() != Core::bomCreated)
        QV_THROW("The calculation date must be a date");
    stored = value;
    if (GetMode() != Core::bomWork)
        return true;
    ChartMode.Set(value.date() == Core::Now().date());
    Recalculate();
    return true;
}

bool OptionChart::OnRateSet(double& stored, const double& value)
{
    if (!(value >= kMinRate && value <= kMaxRate))
        QV_THROW("The rate must be from {} to {} %", kMinRate, kMaxRate);
    stored = value;
    if (GetMode() == Core::bomWork)
        Recalculate();
    return true;
}

bool OptionChart::OnPointSet(bool& stored, const bool& value)
{
    stored = value;
    if (GetMode() == Core::bomWork)
        Recalculate();
    return true;
}

bool OptionChart::OnVolatilityShiftSet(int& stored, const int& value)
{
    if (value < -kMaxVolatilityShift || value > kMaxVolatilityShift)
        QV_THROW("The volatility shift must be from -{0} to {0}", kMaxVolatilityShift);
    stored = value;
    if (GetMode() == Core::bomWork)
        Recalculate();
    return true;
}

bool OptionChart::OnActualPriceSet(bool& stored, const bool& value)
{
    stored = value;
    if (GetMode() == Core::bomWork && !openPriceUpdate_) {
        for (const auto& p : EnabledPositions())
            p->UseActualPrice(value);
        Recalculate();
    }
    return true;
}

bool OptionChart::OnRefreshImpSet(bool& stored, const bool& value)
{
    stored = value;
    if (GetMode() == Core::bomWork && BaseSymbol.Get() && value)
        for (const auto& p : EnabledPositions())
            p->RefreshImpVolatility();
    return true;
}

void OptionChart::OnVolatilityTypeChanged(const std::string& text, std::int64_t)
{
    if (GetMode() != Core::bomWork)
        return;
    const std::vector<std::string> missing = CheckVolatilitySource();
    if (missing.empty())
        return;
    // One box for all the options the trader's choice leaves without a source.
    std::vector<std::string> lines;
    for (const std::string& ticker : missing)
        lines.push_back(fmt::format("{} for ticker '{}' not set!", text, ticker));
    Visual::GetUiHost().ShowMessageBox(Visual::kMsgBoxError, Core::MessageList::Make("Option chart", lines), 0);
}

bool OptionChart::StoreCSIV(double& stored, const double& value)
{
    stored = value;
    return true;
}

bool OptionChart::OnSetTpriceToOpenPrice(bool&, const bool&)
{
    if (GetMode() != Core::bomWork || !BaseSymbol.Get())
        return true;
    openPriceUpdate_ = true;
    try {
        ActualPrice.Set(false);
        for (const auto& p : Positions) {
            p->OpenPrice.Set(p->TPrice.Get());
            if (p->Ticker.Get())
                p->Recalculate();
        }
    } catch (...) {
        openPriceUpdate_ = false;
        throw;
    }
    openPriceUpdate_ = false;
    Recalculate();
    return true;
}

bool OptionChart::OnPricePointCountSet(int& stored, const int& value)
{
    if (value < kMinPricePoints || value > kMaxPricePoints)
        QV_THROW("The number of price points must be from {} to {}", kMinPricePoints, kMaxPricePoints);
    stored = value;
    return true;
}

bool OptionChart::OnPriceRangeSet(int& stored, const int& value)
{
    if (value < kMinPriceRange || value > kMaxPriceRange)
        QV_THROW("The price range must be from {} to {} %", kMinPriceRange, kMaxPriceRange);
    stored = value;
    return true;
}

bool OptionChart::OnSelectedBSPriseSet(double& stored, const double& value)
{
    stored = value;
    BuildGreeksInfo(value);
    return true;
}

bool OptionChart::OnSelectedSeriesSet(int& stored, const int& value)
{
    stored = value;
    BuildGreeksInfo(SelectedBSPrise.Get());
    return true;
}

}  // namespace Charts
