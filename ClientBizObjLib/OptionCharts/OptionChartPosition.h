#pragma once
// One position line of the option payoff chart: an option, futures or
// equity, a signed quantity, an opening price and, once closed, a closing
// price. It values itself for the chart: its payoff at expiry at any
// underlying price, its theoretical profit and loss and greeks at a price and
// moment (the installed price model), its time value, implied volatility,
// the quantity that makes the chart delta neutral, and a curve of its
// series' theoretical prices by strike. Its current values are attributes
// that the chart's position grid shows; it follows its instrument's quotes
// while the chart is live.
//
// Quantity: an option of the "CBOE" board counts 100 units per contract in
// every value (payoff, theoretical values, greeks, PL, premium); futures and
// equities count their Shares. An option at or after its expiry is worth its
// intrinsic value. Money: with the chart's Point off, profit and loss,
// premium and investment are multiplied by PriceStepPrice / PriceStep; the
// greeks never are.
//
// UI thread only (quotes are handled there).
#include <memory>
#include <string>

#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "ClientBizObjLib/Pricing/Spline.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/ConnectionGuard.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"
#include "Platform/Signals/Connection.h"
#include "Platform/Ui/UiPoster.h"

namespace Exchange {
class Option;
}  // namespace Exchange

namespace Charts {

class OptionChart;

// The model's outputs for one valuation; all 0 when it gives no price.
struct PositionValues {
    bool priced = false;
    double price = 0, delta = 0, gamma = 0, theta = 0, vega = 0, gchange = 0, vanna = 0, charm = 0, vomma = 0, veta = 0;
};

class OptionChartPosition final : public Core::BizObjImpl<OptionChartPosition, Core::BizObj> {
public:
    // The floor of a shifted volatility, in percent.
    static constexpr double kMinVolatility = 0.01;

    Exchange::InstrumentAttr<OptionChartPosition, Exchange::Instrument, 0> Ticker;
    Core::DoubleAttr<OptionChartPosition, 1> Shares{1.0};
    Core::DoubleAttr<OptionChartPosition, 2> OpenPrice;
    Core::DoubleAttr<OptionChartPosition, 3> PL;
    Core::BoolAttr<OptionChartPosition, 4> ShowOnChart{true};
    Core::One2OneAssocAttr<OptionChartPosition, OptionChart, Core::HoldWeak, 5> Chart;
    Core::DoubleVectorAttr<OptionChartPosition, 6> PLValues;
    Core::DoubleAttr<OptionChartPosition, 7> Volatility;
    Core::DoubleAttr<OptionChartPosition, 8> ImpVolatility;
    Core::DoubleAttr<OptionChartPosition, 9> TPrice;
    Core::DoubleAttr<OptionChartPosition, 10> Delta;
    Core::DoubleAttr<OptionChartPosition, 11> Gamma;
    Core::DoubleAttr<OptionChartPosition, 12> Theta;
    Core::DoubleAttr<OptionChartPosition, 13> Vega;
    Core::DoubleAttr<OptionChartPosition, 14> Vanna;
    Core::DoubleAttr<OptionChartPosition, 15> Charm;
    Core::DoubleAttr<OptionChartPosition, 16> Vomma;
    Core::DoubleAttr<OptionChartPosition, 17> Veta;
    Core::DoubleAttr<OptionChartPosition, 18> CurrentPrice;
    Core::DoubleAttr<OptionChartPosition, 19> GGamma;
    Core::BoolAttr<OptionChartPosition, 20> GMasPosition{true};
    Core::BoolAttr<OptionChartPosition, 21> EnablePosition{true};
    Core::DoubleAttr<OptionChartPosition, 22> Premium;
    Core::DoubleAttr<OptionChartPosition, 23> EditPrice;
    Core::LongAttr<OptionChartPosition, 24> DeltaNeutral;
    Core::DoubleAttr<OptionChartPosition, 25> EditVolatility;
    Core::DoubleAttr<OptionChartPosition, 26> ClosePrice;
    Core::LongAttr<OptionChartPosition, 27> NumberPosition;
    Core::BoolAttr<OptionChartPosition, 28> GMnull{true};

    OptionChartPosition();
    ~OptionChartPosition() override;
    static void DeclareAttrs(Decl& d);

    void OnModeChanged(Core::BizObjMode mode) override;

    // The instrument, or "Empty assoc called in attribute ... (ticker='...')".
    std::shared_ptr<Exchange::Instrument> GetInstrument() const;
    std::shared_ptr<OptionChart> GetChart() const;
    bool IsClosed() const { return ClosePrice.Get() != 0; }
    bool IsOption() const;

    void OnQuote(const Exchange::Instrument& instrument);
    void ConnectQuotes(bool on);
    bool IsConnected() const { return quotes_.connected(); }
    void Recalculate();
    void RefreshAll();
    void CalcPLValues();

    double GetPLAtExpiry(double S) const;
    double GetTheorPL(double S, const Core::DateTime& moment) const;
    double CalcDelta(double S, const Core::DateTime& moment) const;
    double CalcGamma(double S, const Core::DateTime& moment) const;
    double CalcTheta(double S, const Core::DateTime& moment) const;
    double CalcVega(double S, const Core::DateTime& moment) const;
    double CalcGGamma(double S, const Core::DateTime& moment) const;
    // Adds into the outputs; the caller passes them as 0.
    void CalcValues(const Core::DateTime& moment, double& delta, double& gamma, double& theta, double& vega, double& pl,
                    double& gchange, double S) const;
    double GetInvestment() const;
    double GetPremium(double S) const;
    void AddTotals(double& pl, double& delta, double& gamma, double& theta, double& vega, double& gchange, double& inv,
                   double& vanna, double& charm, double& vomma, double& veta);
    void RefreshImpVolatility();
    void UseActualPrice(bool on);
    // Binds the volatility source that the chart's VolatilityType selects.
    // Returns false when that source is 0 for this option (the caller tells
    // the trader), true otherwise.
    bool UpdateVolatility();
    void BuildSeriesCurve();
    double GetSeriesCurvePL(double S);

    // Shares, times 100 for an option of the "CBOE" board.
    double GetQuantity() const;
    // Percent: EditVolatility when set, else the option's Volatility plus the
    // chart's shift, floored at kMinVolatility; 0 when the option has no
    // volatility and no shift applies.
    double GetEffectiveVolatility() const;
    // The payoff's slope above every strike (money or points as the chart
    // shows): a call's or a linear position's quantity, a put's 0.
    double RightTailSlope() const;
    // The calendar day of the chart's CalcDate at the current time of day.
    Core::DateTime CalcMoment() const;
    // Money conversion by the chart's Point.
    double ToMoney(double v) const;

    const Exchange::Spline& SeriesCurve() const noexcept { return curve_; }

private:
    PositionValues Model(const Exchange::Option& option, double S, double volatility, double rate,
                         const Core::DateTime& moment) const;
    double OptionValueAt(const Exchange::Option& option, double S, const Core::DateTime& moment,
                         PositionValues* greeks) const;
    double GetOptionPayoff(const Exchange::Option& option, double S) const;
    double Rate() const;

    void OnTickerSet(std::shared_ptr<Exchange::Instrument>& instrument);
    bool OnGMFlagSet(bool& stored, const bool& value);
    bool OnEnablePositionSet(bool& stored, const bool& value);
    bool OnEditPriceSet(double& stored, const double& value);
    bool OnEditVolatilitySet(double& stored, const double& value);
    bool OnSharesSet(double& stored, const double& value);
    bool OnOpenPriceSet(double& stored, const double& value);
    bool OnClosePriceSet(double& stored, const double& value);
    void CalcDeltaNeutral(int& stored);
    bool BindVolatilitySource(Core::IAttr& attr, const std::string& name);
    void OnVolatilitySourceChanged();

    sigslot::scoped_connection quotes_;
    // The instrument's quotes are read at most once a turn of the loop.
    Platform::Ui::DeferredRecalc quoteRecalc_{[this] {
        if (std::shared_ptr<Exchange::Instrument> instrument = Ticker.Get())
            OnQuote(*instrument);
    }};
    Core::ConnectionGuard guard_;
    Exchange::Spline curve_;
    double rememberedVolatility_ = 0;
};

}  // namespace Charts
