#include "ClientBizObjLib/OptionCharts/OptionChartPosition.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <spdlog/spdlog.h>

#include "ClientBizObjLib/Calculators/DateWithTimeOfDay.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "ClientBizObjLib/OptionCharts/OptionChart.h"
#include "ClientBizObjLib/OptionCharts/PayoffTails.h"
#include "CoreObjLib/AttrSignal.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/RoundToStep.h"
#include "CoreObjLib/TimeService.h"
#include "Platform/Signals/Signal.h"
#include "Platform/System/ThreadCheck.h"
#include "Protocol/Packets/Enums.h"
#include "Protocol/Packets/Records.h"

namespace Charts {

namespace {

using Exchange::InstrumentType;

double Intrinsic(const Exchange::Option& option, double S)
{
    const double K = option.Strike.Get();
    return option.IsPut.Get() ? std::max(0.0, K - S) : std::max(0.0, S - K);
}

// An option has no time left at the moment.
bool AtOrAfterExpiry(const Exchange::Option& option, const Core::DateTime& moment)
{
    const Core::DateTime expiry = option.ExpDate.Get();
    return !expiry.is_special() && !moment.is_special() && expiry <= moment;
}

}  // namespace

OptionChartPosition::OptionChartPosition()
    : curve_(Exchange::Spline::kSecondDerivative, 0, Exchange::Spline::kSecondDerivative, 0)
{}

OptionChartPosition::~OptionChartPosition() = default;

void OptionChartPosition::DeclareAttrs(Decl& d)
{
    using Core::Meta::NotStored;
    d.Final();
    COLVANE_ATTR(d, Ticker).SetSetterHook(&OptionChartPosition::OnTickerSet).AddNotEmptyRestriction();
    COLVANE_ATTR(d, Shares).SetSetterHook(&OptionChartPosition::OnSharesSet).AddNotEmptyRestriction();
    COLVANE_ATTR(d, OpenPrice).SetSetterHook(&OptionChartPosition::OnOpenPriceSet).AddNotEmptyRestriction();
    COLVANE_ATTR(d, PL, NotStored);
    COLVANE_ATTR(d, ShowOnChart);
    COLVANE_ATTR(d, Chart, NotStored);
    COLVANE_ATTR(d, PLValues, NotStored);
    COLVANE_ATTR(d, Volatility, NotStored);
    COLVANE_ATTR(d, ImpVolatility, NotStored);
    COLVANE_ATTR(d, TPrice, NotStored);
    COLVANE_ATTR(d, Delta, NotStored);
    COLVANE_ATTR(d, Gamma, NotStored);
    COLVANE_ATTR(d, Theta, NotStored);
    COLVANE_ATTR(d, Vega, NotStored);
    COLVANE_ATTR(d, Vanna, NotStored);
    COLVANE_ATTR(d, Charm, NotStored);
    COLVANE_ATTR(d, Vomma, NotStored);
    COLVANE_ATTR(d, Veta, NotStored);
    COLVANE_ATTR(d, CurrentPrice, NotStored);
    COLVANE_ATTR(d, GGamma, NotStored);
    COLVANE_ATTR(d, GMasPosition).SetSetterHook(&OptionChartPosition::OnGMFlagSet);
    COLVANE_ATTR(d, EnablePosition).SetSetterHook(&OptionChartPosition::OnEnablePositionSet);
    COLVANE_ATTR(d, Premium, NotStored);
    COLVANE_ATTR(d, EditPrice, NotStored).SetSetterHook(&OptionChartPosition::OnEditPriceSet);
    COLVANE_ATTR(d, DeltaNeutral, NotStored).SetGetterHook(&OptionChartPosition::CalcDeltaNeutral);
    COLVANE_ATTR(d, EditVolatility, NotStored).SetSetterHook(&OptionChartPosition::OnEditVolatilitySet);
    COLVANE_ATTR(d, ClosePrice).SetSetterHook(&OptionChartPosition::OnClosePriceSet);
    COLVANE_ATTR(d, NumberPosition);
    COLVANE_ATTR(d, GMnull).SetSetterHook(&OptionChartPosition::OnGMFlagSet);
}

std::shared_ptr<Exchange::Instrument> OptionChartPosition::GetInstrument() const
{
    return Ticker.GetRequired();
}

std::shared_ptr<OptionChart> OptionChartPosition::GetChart() const
{
    return Chart.GetChecked();
}

bool OptionChartPosition::IsOption() const
{
    std::shared_ptr<Exchange::Instrument> instrument = Ticker.Get();
    return instrument && instrument->GetTypeCode() == InstrumentType::Option;
}

double OptionChartPosition::GetQuantity() const
{
    std::shared_ptr<Exchange::Instrument> instrument = GetInstrument();
    if (instrument->GetTypeCode() == InstrumentType::Option && instrument->SecBoard.Get() == "CBOE")
        return Shares.Get() * 100;
    return Shares.Get();
}

double OptionChartPosition::ToMoney(double v) const
{
    std::shared_ptr<OptionChart> chart = GetChart();
    if (chart->Point.Get())
        return v;
    return GetInstrument()->PriceToMoney(v);
}

double OptionChartPosition::Rate() const
{
    // Saved layouts are read without the setter's check: bound it here.
    const double rate = GetChart()->Rate.Get();
    if (!std::isfinite(rate))
        return 0;
    return std::clamp(rate, OptionChart::kMinRate, OptionChart::kMaxRate) / 100.0;
}

Core::DateTime OptionChartPosition::CalcMoment() const
{
    return Calculators::DateWithTimeOfDay(GetChart()->CalcDate.Get(), Core::Now());
}

double OptionChartPosition::GetEffectiveVolatility() const
{
    if (EditVolatility.Get() != 0)
        return EditVolatility.Get();
    const double own = GetInstrument()->Volatility.Get();
    const double shift = static_cast<double>(GetChart()->VolatilityShift.Get());
    if (own == 0 && shift == 0)
        return 0;  // nothing known: the model has no volatility to use
    return std::max(own + shift, kMinVolatility);
}

PositionValues OptionChartPosition::Model(const Exchange::Option& option, double S, double volatility, double rate,
                                          const Core::DateTime& moment) const
{
    PositionValues v;
    double rho = 0;
    double price = -1;
    auto& o = const_cast<Exchange::Option&>(option);
    o.CalcGreeks(&price, &v.delta, &v.gamma, &v.theta, &v.vega, &rho, &v.gchange, &v.vanna, &v.charm, &v.vomma, &v.veta,
                 S, volatility, rate, moment);
    if (price < 0) {
        v = PositionValues{};
        return v;
    }
    v.price = price;
    v.priced = true;
    return v;
}

// The option's value per contract at S and the moment: its intrinsic value
// at or after expiry, else the model's price (0 when it gives none). The
// greeks, per contract, go to greeks when asked.
double OptionChartPosition::OptionValueAt(const Exchange::Option& option, double S, const Core::DateTime& moment,
                                          PositionValues* greeks) const
{
    if (AtOrAfterExpiry(option, moment)) {
        if (greeks)
            *greeks = PositionValues{};
        return Intrinsic(option, S);
    }
    PositionValues v = Model(option, S, GetEffectiveVolatility(), Rate(), moment);
    if (greeks)
        *greeks = v;
    return v.price;
}

double OptionChartPosition::GetOptionPayoff(const Exchange::Option& option, double S) const
{
    const double Q = GetQuantity();
    return Q * (Intrinsic(option, S) - OpenPrice.Get());
}

double OptionChartPosition::GetPLAtExpiry(double S) const
{
    std::shared_ptr<Exchange::Instrument> instrument = GetInstrument();
    double R = 0;
    if (IsClosed()) {
        R = GetQuantity() * (ClosePrice.Get() - OpenPrice.Get());
    } else {
        switch (instrument->GetTypeCode()) {
        case InstrumentType::Equity:
        case InstrumentType::Futures: R = (S - OpenPrice.Get()) * Shares.Get(); break;
        case InstrumentType::Option: R = GetOptionPayoff(static_cast<const Exchange::Option&>(*instrument), S); break;
        default: break;
        }
    }
    return ToMoney(R);
}

double OptionChartPosition::GetTheorPL(double S, const Core::DateTime& moment) const
{
    std::shared_ptr<Exchange::Instrument> instrument = GetInstrument();
    double R = 0;
    if (IsClosed()) {
        R = GetQuantity() * (ClosePrice.Get() - OpenPrice.Get());
    } else {
        switch (instrument->GetTypeCode()) {
        case InstrumentType::Equity:
        case InstrumentType::Futures: R = (S - OpenPrice.Get()) * Shares.Get(); break;
        case InstrumentType::Option: {
            const auto& option = static_cast<const Exchange::Option&>(*instrument);
            R = GetQuantity() * (OptionValueAt(option, S, moment, nullptr) - OpenPrice.Get());
            break;
        }
        default: break;
        }
    }
    return ToMoney(R);
}

namespace {

template <class Pick>
double
GreekAt(const OptionChartPosition& position, double S, const Core::DateTime& moment, bool linearDelta, Pick pick,
        const std::function<double(const Exchange::Option&, double, const Core::DateTime&, PositionValues*)>& value)
{
    if (position.IsClosed())
        return 0;
    std::shared_ptr<Exchange::Instrument> instrument = position.GetInstrument();
    const int type = instrument->GetTypeCode();
    if (linearDelta && (type == InstrumentType::Equity || type == InstrumentType::Futures))
        return position.Shares.Get();
    if (type != InstrumentType::Option)
        return 0;
    PositionValues v;
    value(static_cast<const Exchange::Option&>(*instrument), S, moment, &v);
    return position.GetQuantity() * pick(v);
}

}  // namespace

#define COLVANE_CHART_GREEK(name, field, linear)                                                                       \
    double OptionChartPosition::name(double S, const Core::DateTime& moment) const                                     \
    {                                                                                                                  \
        return GreekAt(                                                                                                \
            *this, S, moment, linear, [](const PositionValues& v) { return v.field; },                                 \
            [this](const Exchange::Option& o, double s, const Core::DateTime& m, PositionValues* g) {                  \
                return OptionValueAt(o, s, m, g);                                                                      \
            });                                                                                                        \
    }
COLVANE_CHART_GREEK(CalcDelta, delta, true)
COLVANE_CHART_GREEK(CalcGamma, gamma, false)
COLVANE_CHART_GREEK(CalcTheta, theta, false)
COLVANE_CHART_GREEK(CalcVega, vega, false)
COLVANE_CHART_GREEK(CalcGGamma, gchange, false)
#undef COLVANE_CHART_GREEK

void OptionChartPosition::CalcValues(const Core::DateTime& moment, double& delta, double& gamma, double& theta,
                                     double& vega, double& pl, double& gchange, double S) const
{
    std::shared_ptr<Exchange::Instrument> instrument = GetInstrument();
    if (IsClosed()) {
        pl += ToMoney(GetQuantity() * (ClosePrice.Get() - OpenPrice.Get()));
        return;
    }
    const int type = instrument->GetTypeCode();
    if (type == InstrumentType::Equity || type == InstrumentType::Futures) {
        delta += Shares.Get();
        pl += GetPLAtExpiry(S);
        return;
    }
    if (type != InstrumentType::Option || S == 0)
        return;
    PositionValues v;
    const double Q = GetQuantity();
    const double price = OptionValueAt(static_cast<const Exchange::Option&>(*instrument), S, moment, &v);
    delta += Q * v.delta;
    gamma += Q * v.gamma;
    theta += Q * v.theta;
    vega += Q * v.vega;
    gchange += Q * v.gchange;
    pl += ToMoney(Q * (price - OpenPrice.Get()));
}

double OptionChartPosition::GetInvestment() const
{
    std::shared_ptr<Exchange::Instrument> instrument = GetInstrument();
    const int type = instrument->GetTypeCode();
    if (type == InstrumentType::Equity || type == InstrumentType::Futures)
        return ToMoney(Shares.Get() * OpenPrice.Get());
    return 0;
}

double OptionChartPosition::GetPremium(double S) const
{
    if (IsClosed() || S <= 0 || !IsOption())
        return 0;
    const auto& option = static_cast<const Exchange::Option&>(*GetInstrument());
    return ToMoney(std::fabs(TPrice.Get() - Intrinsic(option, S)) * GetQuantity());
}

double OptionChartPosition::RightTailSlope() const
{
    if (IsClosed())
        return 0;
    const Exchange::Instrument& instrument = *GetInstrument();
    const int type = instrument.GetTypeCode();
    // Futures and equity count their shares, options their quantity.
    const double quantity = type == InstrumentType::Option ? GetQuantity() : Shares.Get();
    return ToMoney(ExpiryRightSlope(type, instrument.IsPut.Get(), quantity));
}

void OptionChartPosition::OnQuote(const Exchange::Instrument&)
{
    COLVANE_DCHECK_UI_THREAD();
    try {
        std::shared_ptr<OptionChart> chart = Chart.Get();
        if (!chart)
            return;
        std::shared_ptr<Exchange::Instrument> instrument = GetInstrument();
        if (rememberedVolatility_ == 0 && instrument->Volatility.Get() != 0) {
            rememberedVolatility_ = instrument->Volatility.Get();
            if (!chart->IsRecalculating())
                chart->Recalculate();
        }
        const double Q = GetQuantity();
        const bool option = instrument->GetTypeCode() == InstrumentType::Option;
        if (option) {
            const auto& o = static_cast<const Exchange::Option&>(*instrument);
            Volatility.Set(GetEffectiveVolatility());
            const double S = chart->GetBasePrice();
            if (S != 0) {
                PositionValues v;
                const double price = OptionValueAt(o, S, CalcMoment(), &v);
                TPrice.Set(Core::RoundToPriceStep(price, instrument->PriceStep.Get()));
                Delta.Set(Q * v.delta);
                Gamma.Set(Q * v.gamma);
                Theta.Set(Q * v.theta);
                Vega.Set(Q * v.vega);
                GGamma.Set(Q * v.gchange);
                Vanna.Set(Q * v.vanna);
                Charm.Set(Q * v.charm);
                Vomma.Set(Q * v.vomma);
                Veta.Set(Q * v.veta);
                CurrentPrice.Set(price);
                // The chart's premium total follows in its own throttled
                // path and refreshes, not on every quote of every leg.
                Premium.Set(GetPremium(S));
            }
        } else {
            Volatility.Set(0);
            TPrice.Set(chart->BaseSymbolPrice.Get());
            Gamma.Set(0);
            Theta.Set(0);
            Vega.Set(0);
            GGamma.Set(0);
            Premium.Set(0);
            CurrentPrice.Set(TPrice.Get());
            Delta.Set(Shares.Get());
            Vanna.Set(0);
            Charm.Set(0);
            Vomma.Set(0);
            Veta.Set(0);
        }
        if (chart->ActualPrice.Get())
            OpenPrice.Set(Shares.Get() > 0 ? instrument->Ask.Get() : instrument->Bid.Get());
        if (chart->RefreshImp.Get())
            RefreshImpVolatility();
        double R = 0;
        if (!IsClosed()) {
            // An option at or after expiry is its exercise value (CurrentPrice
            // holds it then).
            R = (option ? Q : Shares.Get()) * (CurrentPrice.Get() - OpenPrice.Get());
        } else {
            R = Q * (ClosePrice.Get() - OpenPrice.Get());
            Gamma.Set(0);
            Theta.Set(0);
            Vega.Set(0);
            GGamma.Set(0);
            Premium.Set(0);
            Delta.Set(0);
            Vanna.Set(0);
            Charm.Set(0);
            Vomma.Set(0);
            Veta.Set(0);
            CalcPLValues();
        }
        PL.Set(ToMoney(R));
    }
    QV_CATCH_ALL_LOG
}

void OptionChartPosition::ConnectQuotes(bool on)
{
    if (!on) {
        quotes_.disconnect();
        quoteRecalc_.Cancel();
        return;
    }
    std::shared_ptr<Exchange::Instrument> instrument = GetInstrument();
    OnQuote(*instrument);
    quotes_.disconnect();
    quotes_ = instrument->GetQuoteSignal().connect(
        [this](const Exchange::Instrument&, const Exchange::QuoteChange&) { quoteRecalc_.Mark(); });
}

void OptionChartPosition::Recalculate()
{
    std::shared_ptr<Exchange::Instrument> instrument = GetInstrument();
    OnQuote(*instrument);
    CalcPLValues();
}

void OptionChartPosition::RefreshAll()
{
    RefreshImpVolatility();
    Recalculate();
}

void OptionChartPosition::CalcPLValues()
{
    std::shared_ptr<OptionChart> chart = GetChart();
    const std::vector<double>& grid = chart->CommonXAxis.Get();
    std::vector<double> values;
    values.reserve(grid.size());
    for (double x : grid)
        values.push_back(GetPLAtExpiry(x));
    PLValues.Set(std::move(values));
}

void OptionChartPosition::AddTotals(double& pl, double& delta, double& gamma, double& theta, double& vega,
                                    double& gchange, double& inv, double& vanna, double& charm, double& vomma,
                                    double& veta)
{
    std::shared_ptr<Exchange::Instrument> instrument = GetInstrument();
    OnQuote(*instrument);
    pl += PL.Get();
    delta += Delta.Get();
    gamma += Gamma.Get();
    gchange += GGamma.Get();
    theta += Theta.Get();
    vega += Vega.Get();
    vanna += Vanna.Get();
    charm += Charm.Get();
    vomma += Vomma.Get();
    veta += Veta.Get();
    if (!IsClosed())
        inv += ToMoney(GetQuantity() * OpenPrice.Get());
}

void OptionChartPosition::RefreshImpVolatility()
{
    if (!IsOption())
        return;
    std::shared_ptr<OptionChart> chart = GetChart();
    auto option = std::static_pointer_cast<Exchange::Option>(GetInstrument());
    const double reference = chart->ChartMode.Get() ? option->Last.Get() : OpenPrice.Get();
    if (reference == 0) {
        ImpVolatility.Set(0);
        return;
    }
    ImpVolatility.Set(option->CalcImpVolatility(chart->GetBasePrice(), reference, CalcMoment(), Rate()));
}

void OptionChartPosition::UseActualPrice(bool on)
{
    std::shared_ptr<Exchange::Instrument> instrument = GetInstrument();
    if (on)
        OpenPrice.Set(Shares.Get() > 0 ? instrument->Ask.Get() : instrument->Bid.Get());
    else
        OpenPrice.Set(EditPrice.Get());
    RefreshImpVolatility();
}

bool OptionChartPosition::UpdateVolatility()
{
    if (Ticker.IsEmpty() || !IsOption())
        return true;
    std::shared_ptr<Exchange::Instrument> instrument = GetInstrument();
    switch (GetChart()->VolatilityType.GetValueId()) {
    case 0:
        guard_.Reset();
        EditVolatility.Set(0);
        return true;
    case 1: return BindVolatilitySource(instrument->MMVolatility, "MMVolatility");
    case 2: return BindVolatilitySource(instrument->PosVolatility, "PosVolatility");
    default: return true;
    }
}

bool OptionChartPosition::BindVolatilitySource(Core::IAttr& attr, const std::string& name)
{
    EditVolatility.Set(attr.GetDouble());
    if (EditVolatility.Get() == 0) {
        spdlog::warn("Option chart: {} for ticker '{}' not set!", name, GetInstrument()->Ticker.Get());
        return false;
    }
    Core::Subscribe(
        attr, [this](const Core::IAttrChangedInfo&) { OnVolatilitySourceChanged(); }, guard_.Reset());
    return true;
}

void OptionChartPosition::OnVolatilitySourceChanged()
{
    try {
        std::shared_ptr<Exchange::Instrument> instrument = GetInstrument();
        switch (GetChart()->VolatilityType.GetValueId()) {
        case 1: EditVolatility.Set(instrument->MMVolatility.Get()); break;
        case 2: EditVolatility.Set(instrument->PosVolatility.Get()); break;
        default: break;
        }
    }
    QV_CATCH_ALL_LOG
}

void OptionChartPosition::BuildSeriesCurve()
{
    curve_.Clear();
    std::shared_ptr<Exchange::Instrument> instrument = Ticker.Get();
    if (!instrument || instrument->IsExpired(Core::Now()) || instrument->GetTypeCode() != InstrumentType::Option)
        return;
    std::shared_ptr<OptionChart> chart = GetChart();
    const double S = chart->GetBasePrice();
    const Core::DateTime moment = CalcMoment();
    auto option = std::static_pointer_cast<Exchange::Option>(instrument);
    std::shared_ptr<Exchange::OptionSeries> series = option->Series.Get();
    if (!series)
        return;
    const double shift = static_cast<double>(chart->VolatilityShift.Get());
    auto add = [&](const auto& side) {
        for (const auto& [strike, other] : side) {
            const double vol = std::max(other->Volatility.Get() + shift, kMinVolatility);
            PositionValues v = Model(*other, S, vol, Rate(), moment);
            // No price, no point: the curve holds only what the model values.
            if (v.priced)
                curve_.AddPoint(other->Strike.Get(), v.price);
        }
    };
    if (option->IsPut.Get())
        add(series->Puts);
    else
        add(series->Calls);
    // Fewer than two strikes valued make no curve.
    if (curve_.PointCount() < 2) {
        curve_.Clear();
        return;
    }
    try {
        curve_.Build();
    } catch (const std::exception& e) {
        spdlog::warn("Option chart: no series curve for '{}': {}", option->Ticker.Get(), e.what());
        curve_.Clear();
    }
}

double OptionChartPosition::GetSeriesCurvePL(double S)
{
    if (curve_.Empty())
        return 0;
    std::shared_ptr<OptionChart> chart = GetChart();
    const double base = chart->GetBasePrice();
    auto option = std::static_pointer_cast<Exchange::Option>(GetInstrument());
    const double x = base + (option->Strike.Get() - S);
    // A price curve never goes below the exercise value of the strike read.
    const double intrinsic = option->IsPut.Get() ? std::max(0.0, x - base) : std::max(0.0, base - x);
    const double v = std::max(curve_.Evaluate(x), intrinsic);
    return ToMoney(GetQuantity() * (v - OpenPrice.Get()));
}

void OptionChartPosition::OnModeChanged(Core::BizObjMode mode)
{
    if (mode == Core::bomEdit) {
        quotes_.disconnect();
        return;
    }
    if (mode != Core::bomWork)
        return;
    // Saved layouts are read without the setters' checks: a number that is
    // none counts as 0 (the open price is then priced again).
    if (!std::isfinite(Shares.Get()) || !std::isfinite(OpenPrice.Get()) || !std::isfinite(ClosePrice.Get())) {
        spdlog::warn("Option chart: a position's shares or prices were not numbers: 0 taken");
        if (!std::isfinite(Shares.Get()))
            Shares.Set(0);
        if (!std::isfinite(OpenPrice.Get()))
            OpenPrice.Set(0);
        if (!std::isfinite(ClosePrice.Get()))
            ClosePrice.Set(0);
    }
    std::shared_ptr<Exchange::Instrument> instrument = Ticker.Get();
    if (!instrument)
        return;  // waits for its instrument (restored before the list)
    if (OpenPrice.Get() == 0) {
        std::shared_ptr<Exchange::Instrument> parent = instrument->ParentInstrument.Get();
        const double S = parent ? parent->Last.Get() : instrument->Last.Get();
        double price = S;
        if (instrument->GetTypeCode() == InstrumentType::Option) {
            price = 0;
            if (Chart.Get() && S != 0) {
                PositionValues v = Model(static_cast<const Exchange::Option&>(*instrument), S, GetEffectiveVolatility(),
                                         Rate(), Core::Now());
                price = v.price;
            }
        }
        OpenPrice.Set(Core::RoundToPriceStep(price, instrument->PriceStep.Get()));
    }
    EditPrice.Set(OpenPrice.Get());
    std::shared_ptr<OptionChart> chart = Chart.Get();
    if (chart && chart->GetMode() == Core::bomWork && !chart->IsRecalculating())
        chart->Recalculate();
}

void OptionChartPosition::OnTickerSet(std::shared_ptr<Exchange::Instrument>& instrument)
{
    if (GetMode() != Core::bomEdit)
        return;
    try {
        quotes_.disconnect();
        if (instrument) {
            OpenPrice.Set(instrument->Last.Get());
            EditPrice.Set(OpenPrice.Get());
        }
    }
    QV_CATCH_ALL_LOG
}

bool OptionChartPosition::OnGMFlagSet(bool& stored, const bool& value)
{
    stored = value;
    return true;
}

bool OptionChartPosition::OnEnablePositionSet(bool& stored, const bool& value)
{
    stored = value;
    if (GetMode() != Core::bomWork)
        return true;
    try {
        ShowOnChart.Set(value);
        if (std::shared_ptr<OptionChart> chart = Chart.Get())
            chart->Recalculate();
    }
    QV_CATCH_ALL_LOG
    return true;
}

bool OptionChartPosition::OnEditPriceSet(double& stored, const double& value)
{
    if (!std::isfinite(value))
        QV_THROW("The price must be a number");
    stored = value;
    try {
        OpenPrice.Set(value);
    }
    QV_CATCH_ALL_LOG
    return true;
}

bool OptionChartPosition::OnEditVolatilitySet(double& stored, const double& value)
{
    if (!std::isfinite(value) || value < 0)
        QV_THROW("The volatility must be a number of 0 or more");
    stored = value;
    Volatility.Set(value);
    return true;
}

bool OptionChartPosition::OnSharesSet(double& stored, const double& value)
{
    if (!std::isfinite(value))
        QV_THROW("Shares must be a number");
    stored = value;
    return true;
}

bool OptionChartPosition::OnOpenPriceSet(double& stored, const double& value)
{
    if (!std::isfinite(value))
        QV_THROW("The open price must be a number");
    stored = value;
    return true;
}

bool OptionChartPosition::OnClosePriceSet(double& stored, const double& value)
{
    if (!std::isfinite(value))
        QV_THROW("The close price must be a number");
    stored = value;
    return true;
}

void OptionChartPosition::CalcDeltaNeutral(int& stored)
{
    try {
        std::shared_ptr<OptionChart> chart = Chart.Get();
        if (!chart || Ticker.Get() == nullptr || Shares.Get() == 0)
            return;
        const double d = CalcDelta(chart->BaseSymbolPrice.Get(), CalcMoment());
        if (d == 0)
            return;
        const double q = -std::trunc((chart->Delta.Get() - d) / (d / Shares.Get()));
        if (std::isfinite(q) && std::fabs(q) < 2147483647.0)
            stored = static_cast<int>(q);
    }
    QV_CATCH_ALL_LOG
}

}  // namespace Charts
