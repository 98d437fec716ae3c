#pragma once
// What every priced option row of the calculators shares, as attribute
// groups written once, each the row class's glue base (see AttrGroup.h):
//
// OptionValues: the values of one option priced by the model (the option
// spread calculator's legs and every PricedRow).
//
// PricedRow: a row the trader edits (the custom, option and vertical
// calculators' rows): the values, the trader's inputs and their setter
// hooks, and the row's life between on line (the market's values, its quotes
// followed) and off line (its inputs, no quote).
//
// Writes the row or its calculator make (market data, ticks, pricing, the
// implied volatility) are internal; any other write of Last or
// ImpVolatility while the row works is the trader's edit: it sets
// ChangeType (kLast, kImpVolatility), which takes the calculator off line,
// and off line every such edit prices the row again. Where the row asks
// for it, a typed Volatility prices the row again off line too.
//
// The row class Row provides:
//   EnterWork()            what it does on entering work mode;
//   OptionLink()           the instrument link of its option;
//   CalculatorLink()       the link to its calculator (a Calc with OnLine,
//                          UpdateByQuote, CalcDate and GoOffLine());
//   FuturesPrice()         the underlying price it is priced at off line and
//                          solves implied volatilities at;
//   OnQuote(instrument, change) for its option's quotes;
// and may hide Recalc, UpdateIV, FollowQuotes and DisconnectQuotes with its
// own (which the group then calls). UI thread only.
#include <cmath>
#include <cstdint>
#include <memory>

#include "ClientBizObjLib/Calculators/CalculatorRow.h"
#include "ClientBizObjLib/Calculators/DateWithTimeOfDay.h"
#include "ClientBizObjLib/Calculators/PricedOption.h"
#include "ClientBizObjLib/Calculators/ScopedFlag.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "CoreObjLib/BizObj.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/Meta/AttrGroup.h"
#include "CoreObjLib/PlainAttr.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/TimeService.h"
#include "Platform/Signals/Connection.h"
#include "Platform/System/ThreadCheck.h"
#include "Platform/Ui/UiPoster.h"

namespace Calculators {

template <class Row, int N = 0>
class OptionValues : public Core::BizObjImpl<Row, Core::BizObj> {
public:
    Core::DoubleAttr<Row, N> TheorPrice;
    Core::DoubleAttr<Row, N + 1> Delta;
    Core::DoubleAttr<Row, N + 2> Gamma;
    Core::DoubleAttr<Row, N + 3> Theta;
    Core::DoubleAttr<Row, N + 4> Vega;
    Core::DoubleAttr<Row, N + 5> RightPrice;
    Core::DoubleAttr<Row, N + 6> GGamma;

    // The option of the row's instrument link, or null.
    std::shared_ptr<Exchange::Option> GetOption() const
    {
        return std::dynamic_pointer_cast<Exchange::Option>(row().OptionLink().Get());
    }
    // How many times the row was priced (for the benches and tests).
    std::uint64_t PriceCount() const noexcept { return priceCount_; }

protected:
    // The group's declarations in the order of the rows made of it alone.
    template <class D>
    static void DeclareValues(D& d)
    {
        COLVANE_GROUP_ATTR(d, TheorPrice);
        COLVANE_GROUP_ATTR(d, Delta);
        COLVANE_GROUP_ATTR(d, Gamma);
        COLVANE_GROUP_ATTR(d, Theta);
        COLVANE_GROUP_ATTR(d, Vega);
        COLVANE_GROUP_ATTR(d, RightPrice);
        COLVANE_GROUP_ATTR(d, GGamma);
    }

    // Values the option at S, the volatility and the moment; false, with
    // values untouched, without an option or at an underlying price that is
    // not above 0.
    bool Value(double S, double volatility, const Core::DateTime& when, PricedValues& values)
    {
        std::shared_ptr<Exchange::Option> option = GetOption();
        if (!option || !PriceOption(*option, S, volatility, when, values))
            return false;
        ++priceCount_;
        return true;
    }
    // Shows the values in the group's attributes; each write notifies only
    // when the value changed.
    void Show(const PricedValues& v)
    {
        Delta.Set(v.Delta);
        Gamma.Set(v.Gamma);
        Theta.Set(v.Theta);
        Vega.Set(v.Vega);
        TheorPrice.Set(v.TheorPrice);
        RightPrice.Set(v.RightPrice);
        GGamma.Set(v.GGamma);
    }

private:
    const Row& row() const noexcept { return static_cast<const Row&>(*this); }

    std::uint64_t priceCount_ = 0;
};

template <class Row, int N = 0>
class PricedRow : public OptionValues<Row, N> {
public:
    Core::DoubleAttr<Row, N + 7> Volatility;
    Core::DoubleAttr<Row, N + 8> ImpVolatility;
    Core::DoubleAttr<Row, N + 9> Premium;
    Core::DoubleAttr<Row, N + 10> Last;
    Core::IntAttr<Row, N + 11> ChangeType;

    // What the trader typed last (ChangeType); kFuturesLast for rows that
    // carry a futures price of their own.
    enum Change { kNone = 0, kLast = 1, kImpVolatility = 2, kFuturesLast = 3 };

    // Prices the option at S, the volatility and the moment. Where it cannot
    // be priced (no option, an underlying price that is not above 0) the
    // priced values read 0: no figure of an earlier price stays on show.
    void Price(double S, double volatility, const Core::DateTime& when)
    {
        PricedValues values;
        if (!this->Value(S, volatility, when, values))
            values = PricedValues{};
        ScopedFlag internal(internal_);
        Premium.Set(values.Premium);
        this->Show(values);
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
    // Prices the row from the inputs of its calculator's mode: on line the
    // underlying's Last, the option's volatility and the clock; off line the
    // futures price, the row's volatility and the calculator's day.
    void Recalc()
    {
        auto calculator = row().CalculatorLink().Get();
        if (!calculator)
            return;
        if (calculator->OnLine.Get()) {
            std::shared_ptr<Exchange::Instrument> option = row().OptionLink().GetRequired();
            Price(option->ParentInstrument.GetChecked()->Last.Get(), option->Volatility.Get(), Core::Now());
        } else {
            PriceOffLine(Volatility.Get());
        }
    }
    // The implied volatility of the market's Last (on line, now) or of the
    // row's Last (off line, on the calculator's day).
    void UpdateIV()
    {
        std::shared_ptr<Exchange::Option> option = this->GetOption();
        if (!option)
            return;
        if (row().CalculatorLink().GetChecked()->OnLine.Get())
            ComputeImpVolatility(option->Last.Get(), Core::DateTime());
        else
            ComputeImpVolatility(Last.Get(), OffLineTime());
    }
    // ImpVolatility := that of price at the futures price and the moment; 0
    // without a price.
    void ComputeImpVolatility(double price, const Core::DateTime& when)
    {
        std::shared_ptr<Exchange::Option> option = this->GetOption();
        if (!option)
            return;
        ScopedFlag internal(internal_);
        if (!(price > 0)) {
            ImpVolatility.Set(0);
            return;
        }
        ImpVolatility.Set(option->CalcImpVolatility(row().FuturesPrice(), price, when, 0.0));
    }

    // Entering work mode: the row's EnterWork.
    void OnModeChanged(Core::BizObjMode mode) override
    {
        if (mode != Core::bomWork)
            return;
        COLVANE_DCHECK_UI_THREAD();
        row().EnterWork();
    }

    // true: forgets the trader's input and follows the market (the option's
    // Last and volatility, its quotes); false: stops following quotes and
    // prices from the off-line inputs by ChangeType. A row without an option
    // follows nothing and shows no implied volatility.
    void SetOnLineMode(bool onLine)
    {
        COLVANE_DCHECK_UI_THREAD();
        ScopedFlag internal(internal_);
        std::shared_ptr<Exchange::Option> option = this->GetOption();
        if (!onLine) {
            row().DisconnectQuotes();
            if (option)
                PriceByChange();
            return;
        }
        if (ChangeType.Get() != kNone)
            ChangeType.Set(kNone);
        if (option)
            CopyMarketData(*option);
        // On line the implied volatility is the one the row solves for the
        // market, where it does; else none until asked for.
        if ((!option || !Row::kSolvesMarketImpVolatility) && ImpVolatility.Get() != 0)
            ImpVolatility.Set(0);
        row().FollowQuotes();
    }

    // Follows the option's quotes while the calculator is on line and
    // follows quotes; else no quote reaches the row: off line the trader's
    // inputs stand.
    void FollowQuotes()
    {
        quoteConnection_.disconnect();
        if (!QuotesWanted())
            return;
        // Connected where the row's source includes the signal.
        if (auto option = row().OptionLink().Get())
            quoteConnection_ = option->GetQuoteSignal().connect(
                [this](const Exchange::Instrument& instrument, const Exchange::QuoteChange& change) {
                    row().OnQuote(instrument, change);
                });
    }
    void DisconnectQuotes() { quoteConnection_.disconnect(); }
    bool HasQuoteConnection() const noexcept { return quoteConnection_.connected(); }

protected:
    // The group's declarations, in the rows' documented order: the priced
    // values first, the inputs after; the row declares its own around them.
    template <class D>
    static void DeclarePricedValues(D& d, bool repriceOnVolatility)
    {
        COLVANE_GROUP_ATTR(d, TheorPrice);
        auto& volatility = COLVANE_GROUP_ATTR(d, Volatility);
        if (repriceOnVolatility)
            volatility.SetSetterHook(&PricedRow::OnSetVolatility);
        COLVANE_GROUP_ATTR(d, Delta);
        COLVANE_GROUP_ATTR(d, Gamma);
        COLVANE_GROUP_ATTR(d, Theta);
        COLVANE_GROUP_ATTR(d, Vega);
    }
    template <class D>
    static void DeclareInputs(D& d)
    {
        COLVANE_GROUP_ATTR(d, RightPrice);
        COLVANE_GROUP_ATTR(d, ImpVolatility).SetSetterHook(&PricedRow::OnSetImpVolatility);
        COLVANE_GROUP_ATTR(d, Premium);
        COLVANE_GROUP_ATTR(d, Last).SetSetterHook(&PricedRow::OnSetLast);
        COLVANE_GROUP_ATTR(d, GGamma);
        COLVANE_GROUP_ATTR(d, ChangeType).SetSetterHook(&PricedRow::OnSetChangeType);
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
    // Off line: at the futures price, the volatility and the calculator's day.
    void PriceOffLine(double volatility) { Price(row().FuturesPrice(), volatility, OffLineTime()); }
    // Off line by what the trader typed last: a price's implied volatility,
    // a typed implied volatility, or the row's volatility.
    void PriceByChange()
    {
        switch (ChangeType.Get()) {
        case kLast:
            row().UpdateIV();
            PriceOffLine(ImpVolatility.Get());
            break;
        case kImpVolatility: PriceOffLine(ImpVolatility.Get()); break;
        case kFuturesLast: PriceOffLine(Volatility.Get()); break;
        default: row().Recalc(); break;
        }
    }
    // A quote of the row's option: a trade's price as Last; a new volatility
    // prices the row again.
    void TakeOptionQuote(const Exchange::Instrument& option, const Exchange::QuoteChange& change)
    {
        ScopedFlag internal(internal_);
        if (change.Trade)
            Last.Set(option.Last.Get());
        if (change.Has(Exchange::QuoteField::Volatility)) {
            Volatility.Set(option.Volatility.Get());
            RecalcLater();
        }
    }
    // Whether the calculator follows the market's quotes now.
    bool QuotesWanted() const
    {
        auto calculator = row().CalculatorLink().GetChecked();
        return calculator->UpdateByQuote.Get() && calculator->OnLine.Get();
    }
    // A quote's new inputs price the row once per turn of the UI loop,
    // however many come in that turn.
    void RecalcLater() { recalc_.Mark(); }

    // Set while the row or its calculator writes the row's values.
    bool internal_ = false;

private:
    bool OnSetImpVolatility(double& stored, const double& value)
    {
        return StoreInput(stored, value, value >= 0, "Implied volatility must be a number from 0", kImpVolatility);
    }
    bool OnSetLast(double& stored, const double& value)
    {
        return StoreInput(stored, value, true, "Last must be a number", kLast);
    }
    // An input the trader may type: while the row works a value that is not
    // a number (or not valid) is refused; a typed one is the trader's edit.
    bool StoreInput(double& stored, double value, bool valid, const char* refusal, Change change)
    {
        if (IsTradersEdit() && !(std::isfinite(value) && valid))
            QV_THROW("{}", refusal);
        stored = value;
        if (IsTradersEdit())
            Edited(change);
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

    Row& row() noexcept { return static_cast<Row&>(*this); }
    const Row& row() const noexcept { return static_cast<const Row&>(*this); }

    sigslot::scoped_connection quoteConnection_;
    Platform::Ui::DeferredRecalc recalc_{[this] {
        try {
            row().Recalc();
        }
        QV_CATCH_ALL_LOG
    }};
};

}  // namespace Calculators
