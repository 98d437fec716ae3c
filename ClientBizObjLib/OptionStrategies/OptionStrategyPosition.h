#pragma once
// One concrete leg of a strategy instance: the instrument, the shares for
// the monitor's number of units, the leg's truncated theoretical price, its
// implied volatility and its time value. Never stored.
#include <memory>

#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"
#include "CoreObjLib/Value.h"

namespace OptionStrategies {

class OptionStrategyInstance;
class OptionStrategyItem;
class OptionStrategyMonitor;

// The running sums of an instance's legs. The market sum is not available
// as soon as one leg lacks the quote it would trade at.
struct LegSums {
    double delta = 0;
    double gamma = 0;
    double theta = 0;
    double vega = 0;
    double premium = 0;
    double theor = 0;
    double market = 0;
    bool marketMissing = false;
};

class OptionStrategyPosition final : public Core::BizObjImpl<OptionStrategyPosition, Core::BizObj> {
public:
    Core::One2OneAssocAttr<OptionStrategyPosition, OptionStrategyInstance, Core::HoldWeak, 0> StrategyInstance;
    Exchange::InstrumentAttr<OptionStrategyPosition, Exchange::Instrument, 1> Symbol;
    Core::LongAttr<OptionStrategyPosition, 2> Shares;
    Core::DoubleAttr<OptionStrategyPosition, 3> TPrice;
    Core::DoubleAttr<OptionStrategyPosition, 4> IV;
    Core::DoubleAttr<OptionStrategyPosition, 5> Premium;
    Core::One2OneAssocAttr<OptionStrategyPosition, OptionStrategyItem, Core::HoldStrong, 6> StrategyItem;

    using Base = Core::BizObjImpl<OptionStrategyPosition, Core::BizObj>;
    using Base::Create;

    static void DeclareAttrs(Decl& d);

    // The leg on the monitor's base, series and price; none when the leg
    // places no instrument. Throws when the option lookup fails or the
    // shares overflow.
    static std::shared_ptr<OptionStrategyPosition> Create(const std::shared_ptr<OptionStrategyInstance>& instance,
                                                          const std::shared_ptr<OptionStrategyItem>& item,
                                                          const OptionStrategyMonitor& monitor);

    // Values the leg at the underlying price S (0: the base's Last) on the
    // date, writes its own values and adds to the sums.
    void AddValues(const Core::DateTime& date, LegSums& sums, double S);
    // Implied volatility at the option's Last (0 without a Last).
    void UpdateIV(double S, const Core::DateTime& date);
    // Profit or loss in money at the underlying price S on the date `at`: an
    // option expiring by then is worth its exercise, a later one its model
    // value with its own volatility; the option is paid at TPrice, a futures
    // at its Last. Throws "Type {} not implemented" for other kinds.
    double PLAtExpiry(double S, const Core::DateTime& at) const;
    // The money value of one point of the instrument's price.
    double PointValue() const;
};

}  // namespace OptionStrategies
