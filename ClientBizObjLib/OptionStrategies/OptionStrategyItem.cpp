#include "ClientBizObjLib/OptionStrategies/OptionStrategyItem.h"

#include <fmt/format.h>

#include "ClientBizObjLib/Instruments/InstrumentWithOptions.h"
#include "ClientBizObjLib/Instruments/OptionSeries.h"
#include "ClientBizObjLib/OptionStrategies/OptionStrategy.h"
#include "ClientBizObjLib/OptionStrategies/OptionStrategyMonitor.h"
#include "CoreObjLib/Process/AddPrc.h"
#include "CoreObjLib/QVExcept.h"

namespace OptionStrategies {

namespace {

bool ShiftInRange(int value)
{
    return value >= -OptionStrategyItem::kMaxShift && value <= OptionStrategyItem::kMaxShift;
}

std::string ShiftRefusal(const char* name, int value)
{
    return fmt::format("'{}' must be between {} and {}, not {}", name, -OptionStrategyItem::kMaxShift,
                       OptionStrategyItem::kMaxShift, value);
}

}  // namespace

void OptionStrategyItem::DeclareAttrs(Decl& d)
{
    d.Final();
    COLVANE_ATTR(d, Strategy);
    COLVANE_ATTR(d, InstrumentType)
        .AddValue(kFutures, "Futures", true)
        .AddValue(kCall, "Option call")
        .AddValue(kPut, "Option put")
        .SetValueSetHook(&OptionStrategyItem::OnInstrumentTypeChanged);
    COLVANE_ATTR(d, StrikeShift).SetSetterHook(&OptionStrategyItem::CheckStrikeShift);
    COLVANE_ATTR(d, Shares).AddNotEmptyRestriction();
    COLVANE_ATTR(d, SeriesShift).SetSetterHook(&OptionStrategyItem::CheckSeriesShift);
    d.GetClassInfo().AddStandardProcesses(decltype(OptionStrategy::Items)::InfoType::Instance());
}

bool OptionStrategyItem::CheckStrikeShift(int& stored, const int& value)
{
    if (!ShiftInRange(value))
        QV_THROW("{}", ShiftRefusal("StrikeShift", value));
    stored = value;
    return true;
}

bool OptionStrategyItem::CheckSeriesShift(int& stored, const int& value)
{
    if (!ShiftInRange(value))
        QV_THROW("{}", ShiftRefusal("SeriesShift", value));
    stored = value;
    return true;
}

void OptionStrategyItem::CheckUserRestrictions(std::vector<std::string>& messages)
{
    if (!ShiftInRange(StrikeShift.Get()))
        messages.push_back(ShiftRefusal("StrikeShift", StrikeShift.Get()));
    if (!ShiftInRange(SeriesShift.Get()))
        messages.push_back(ShiftRefusal("SeriesShift", SeriesShift.Get()));
}

void OptionStrategyItem::OnInstrumentTypeChanged(const std::string&, std::int64_t id)
{
    // The shifts mean nothing for the underlying itself.
    const bool futures = id == kFutures;
    StrikeShift.SetReadOnly(futures);
    SeriesShift.SetReadOnly(futures);
}

void OptionStrategyItem::OnModeChanged(Core::BizObjMode mode)
{
    if (mode != Core::bomEdit)
        return;
    OnInstrumentTypeChanged(std::string(), InstrumentType.GetValueId());
}

std::shared_ptr<Exchange::Instrument> OptionStrategyItem::FindInstrument(const OptionStrategyMonitor& monitor) const
{
    std::shared_ptr<Exchange::Instrument> base = monitor.BaseInstrument.Get();
    const std::int64_t kind = InstrumentType.GetValueId();
    if (kind == kFutures)
        return base;
    if (!base)
        return nullptr;
    auto withOptions = std::dynamic_pointer_cast<Exchange::InstrumentWithOptions>(base);
    std::shared_ptr<Exchange::OptionSeries> selected = monitor.SelectedSeries.Get();
    if (!withOptions || !selected)
        return nullptr;
    std::vector<std::shared_ptr<Exchange::OptionSeries>> series;
    std::ptrdiff_t position = -1;
    for (const auto& [expiry, s] : withOptions->OptionSeries) {
        if (s == selected)
            position = static_cast<std::ptrdiff_t>(series.size());
        series.push_back(s);
    }
    // A series of another underlying places no leg, whatever its shift.
    if (position < 0)
        return nullptr;
    const std::ptrdiff_t shifted = position + SeriesShift.Get();
    if (shifted < 0 || shifted >= static_cast<std::ptrdiff_t>(series.size()))
        return nullptr;
    std::vector<std::shared_ptr<Exchange::Option>> found;
    series[static_cast<std::size_t>(shifted)]->GetOptionsAroundPrice(kind != kCall, StrikeShift.Get(), 1, found,
                                                                     monitor.BaseInstrumentPrice.Get());
    return found.empty() ? nullptr : found.front();
}

}  // namespace OptionStrategies
