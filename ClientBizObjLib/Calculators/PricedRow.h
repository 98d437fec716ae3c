#pragma once
// What every priced option row of the strike-table calculators shares: the
// priced values and the trader's inputs as one attribute group, written once
// and taken by each row class as a base, and the setter hooks of the inputs.
//
// Writes the row or its calculator make (market data, ticks, pricing, the
// implied volatility) are internal; any other write of Last or
// ImpVolatility while the row works is the trader's edit: it sets
// ChangeType (kLast, kImpVolatility), which takes the calculator off line,
// and off line every such edit prices the row again. Where the row asks
// for it, a typed Volatility prices the row again off line too.
//
// The row class Row provides:
//   GetOption()            its option, or null;
//   CalculatorLink()       the link to its calculator (a Calc with OnLine,
//                          CalcDate and GoOffLine());
//   SetOnLineMode(false)   prices the row from the off-line inputs;
//   Recalc()               prices the row from the inputs of the mode;
// and the group's setter hooks as its own members (COLVANE_PRICED_ROW_HOOKS):
// an attribute's hook is a member function of the owning class itself.
// UI thread only.
#include <cmath>
#include <cstdint>
#include <memory>

#include "ClientBizObjLib/Calculators/DateWithTimeOfDay.h"
#include "ClientBizObjLib/Calculators/PricedOption.h"
#include "ClientBizObjLib/Calculators/ScopedFlag.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "CoreObjLib/BizObj.h"
#include "CoreObjLib/Meta/AttrGroup.h"
#include "CoreObjLib/PlainAttr.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/TimeService.h"
#include "Platform/Ui/UiPoster.h"

namespace Calculators {

template <class Row, int N = 0>
class PricedRow {
public:
    Core::DoubleAttr<Row, N> TheorPrice;
    Core::DoubleAttr<Row, N + 1> Volatility;
    Core::DoubleAttr<Row, N + 2> Delta;
    Core::DoubleAttr<Row, N + 3> Gamma;
    Core::DoubleAttr<Row, N + 4> Theta;
    Core::DoubleAttr<Row, N + 5> Vega;
    Core::DoubleAttr<Row, N + 6> RightPrice;
    Core::DoubleAttr<Row, N + 7> ImpVolatility;
    Core::DoubleAttr<Row, N + 8> Premium;
    Core::DoubleAttr<Row, N + 9> Last;
    Core::DoubleAttr<Row, N + 10> GGamma;
    Core::IntAttr<Row, N + 11> ChangeType;

    // What the trader typed last (ChangeType); kFuturesLast for rows that
    // carry a futures price of their own.
    enum Change { kNone = 0, kLast = 1, kImpVolatility = 2, kFuturesLast = 3 };

    // Prices the option at S, the volatility and the moment; an underlying
    // price of 0 leaves the row as it is.
    void Price(double S, double volatility, const Core::DateTime& when)
    {
        std::shared_ptr<Exchange::Option> option = row().GetOption();
        if (!option)
            return;
        PricedValues values;
        if (!PriceOption(*option, S, volatility, when, values))
            return;
        ++priceCount_;
        ScopedFlag internal(internal_);
        WritePricedValues(row(), values);
    }
    // Copies the option's Last and Volatility, then prices the row.
    void CopyMarketData(Exchange::Option& option)
    {
        {
            ScopedFlag internal(internal_);
            Last.Set(option.Last.Get());
            Volatility.Set(option.Volatility.Get());
        }
        row().Recalc();
    }
    // How many times the row was priced (for the benches and tests).
    std::uint64_t PriceCount() const noexcept { return priceCount_; }

protected:
    // The group's declarations, in the rows' documented order: the priced
    // values first, the inputs after; the row declares its own around them.
    template <class D>
    static void DeclarePricedValues(D& d, bool repriceOnVolatility)
    {
        COLVANE_GROUP_ATTR(d, TheorPrice);
        auto& volatility = COLVANE_GROUP_ATTR(d, Volatility);
        if (repriceOnVolatility)
            volatility.SetSetterHook(&Row::PricedVolatilitySet);
        COLVANE_GROUP_ATTR(d, Delta);
        COLVANE_GROUP_ATTR(d, Gamma);
        COLVANE_GROUP_ATTR(d, Theta);
        COLVANE_GROUP_ATTR(d, Vega);
    }
    template <class D>
    static void DeclareInputs(D& d)
    {
        COLVANE_GROUP_ATTR(d, RightPrice);
        COLVANE_GROUP_ATTR(d, ImpVolatility).SetSetterHook(&Row::PricedImpVolatilitySet);
        COLVANE_GROUP_ATTR(d, Premium);
        COLVANE_GROUP_ATTR(d, Last).SetSetterHook(&Row::PricedLastSet);
        COLVANE_GROUP_ATTR(d, GGamma);
        COLVANE_GROUP_ATTR(d, ChangeType).SetSetterHook(&Row::PricedChangeTypeSet);
    }

    bool IsTradersEdit() const { return !internal_ && row().GetMode() != Core::bomCreated; }
    // A trader's edit of an input: ChangeType, then the row again off line.
    void Edited(Change change)
    {
        auto calculator = row().CalculatorLink().GetChecked();
        if (ChangeType.Get() != change) {
            // Takes the calculator off line, which prices every row again.
            ChangeType.Set(change);
            return;
        }
        if (!calculator->OnLine.Get())
            row().SetOnLineMode(false);
    }
    // Off line the row is priced on its calculator's day at the clock's time.
    Core::DateTime OffLineTime() const
    {
        return DateWithTimeOfDay(row().CalculatorLink().GetChecked()->CalcDate.Get(), Core::Now());
    }

    bool OnSetImpVolatility(double& stored, const double& value)
    {
        if (IsTradersEdit() && !(std::isfinite(value) && value >= 0))
            QV_THROW("Implied volatility must be a number from 0");
        stored = value;
        if (IsTradersEdit())
            Edited(kImpVolatility);
        return true;
    }
    bool OnSetLast(double& stored, const double& value)
    {
        if (IsTradersEdit() && !std::isfinite(value))
            QV_THROW("Last must be a number");
        stored = value;
        if (IsTradersEdit())
            Edited(kLast);
        return true;
    }
    bool OnSetVolatility(double& stored, const double& value)
    {
        if (IsTradersEdit() && !(std::isfinite(value) && value >= 0))
            QV_THROW("Volatility must be a number from 0");
        stored = value;
        // Off line a typed volatility prices the row at once.
        if (IsTradersEdit())
            if (auto calculator = row().CalculatorLink().Get(); calculator && !calculator->OnLine.Get())
                row().SetOnLineMode(false);
        return true;
    }
    bool OnSetChangeType(int& stored, const int& value)
    {
        stored = value;
        if (value != kNone && row().GetMode() != Core::bomCreated)
            row().CalculatorLink().GetChecked()->GoOffLine();
        return true;
    }

    // A quote's new inputs price the row once per turn of the UI loop,
    // however many come in that turn.
    void RecalcLater() { recalc_.Mark(); }

    // Set while the row or its calculator writes the row's values.
    bool internal_ = false;

private:
    Row& row() noexcept { return static_cast<Row&>(*this); }
    const Row& row() const noexcept { return static_cast<const Row&>(*this); }

    std::uint64_t priceCount_ = 0;
    Platform::Ui::DeferredRecalc recalc_{[this] {
        try {
            row().Recalc();
        }
        QV_CATCH_ALL_LOG
    }};
};

}  // namespace Calculators

// The priced-row group's setter hooks as members of the row class.
#define COLVANE_PRICED_ROW_HOOKS                                                                                       \
    bool PricedVolatilitySet(double& stored, const double& value)                                                      \
    {                                                                                                                  \
        return OnSetVolatility(stored, value);                                                                         \
    }                                                                                                                  \
    bool PricedImpVolatilitySet(double& stored, const double& value)                                                   \
    {                                                                                                                  \
        return OnSetImpVolatility(stored, value);                                                                      \
    }                                                                                                                  \
    bool PricedLastSet(double& stored, const double& value)                                                            \
    {                                                                                                                  \
        return OnSetLast(stored, value);                                                                               \
    }                                                                                                                  \
    bool PricedChangeTypeSet(int& stored, const int& value)                                                            \
    {                                                                                                                  \
        return OnSetChangeType(stored, value);                                                                         \
    }
