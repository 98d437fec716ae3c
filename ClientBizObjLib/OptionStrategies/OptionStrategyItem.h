#pragma once
// One leg of a strategy template: the underlying itself or one of its
// options, placed by a strike shift from the strike nearest the monitor's
// price and a series shift from the monitor's series, with signed shares
// per strategy unit (negative: sold). Kept in the local database.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"
#include "CoreObjLib/SelectAttr.h"

namespace Exchange {
class Instrument;
}

namespace OptionStrategies {

class OptionStrategy;
class OptionStrategyMonitor;

class OptionStrategyItem final : public Core::BizObjImpl<OptionStrategyItem, Core::BizObj> {
public:
    // InstrumentType ids.
    enum Kind : std::int64_t { kFutures = 1, kCall = 2, kPut = 3 };
    // Strike and series shifts beyond this are refused.
    static constexpr int kMaxShift = 50;

    Core::One2OneAssocAttr<OptionStrategyItem, OptionStrategy, Core::HoldWeak, 0> Strategy;
    Core::SelectAttr<OptionStrategyItem, 1> InstrumentType;
    Core::IntAttr<OptionStrategyItem, 2> StrikeShift;
    Core::IntAttr<OptionStrategyItem, 3> Shares{1};
    Core::IntAttr<OptionStrategyItem, 4> SeriesShift;

    static void DeclareAttrs(Decl& d);

    void OnModeChanged(Core::BizObjMode mode) override;
    // Shifts read back from a file or the database bypass the setters.
    void CheckUserRestrictions(std::vector<std::string>& messages) override;

    // The instrument the leg stands for on the monitor's base, series and
    // price: the base itself for a futures leg; for an option leg the option
    // of the shifted series around the price, shifted by strikes. None when
    // the series shift leaves the base's series or the monitor's series is
    // not one of the base's. Throws when the series has no option of the
    // leg's side.
    std::shared_ptr<Exchange::Instrument> FindInstrument(const OptionStrategyMonitor& monitor) const;

private:
    void OnInstrumentTypeChanged(const std::string& text, std::int64_t id);
    bool CheckStrikeShift(int& stored, const int& value);
    bool CheckSeriesShift(int& stored, const int& value);
};

}  // namespace OptionStrategies
