#include "ClientBizObjLib/OptionCharts/OptionChart.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include <boost/json/serialize.hpp>
#include <boost/json/string.hpp>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "ClientBizObjLib/OptionCharts/PayoffTails.h"
#include "ClientBizObjLib/Accounting/Account.h"
#include "ClientBizObjLib/Accounting/MarginPortfolio.h"
#include "ClientBizObjLib/Instruments/InstrumentProvider.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "CoreObjLib/ErrorText.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/Process/InnerProcess.h"
#include "CoreObjLib/Process/MessageList.h"
#include "CoreObjLib/Process/UiHost.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/TimeService.h"
#include "Platform/Signals/Signal.h"
#include "Platform/System/ThreadCheck.h"
#include "Protocol/Packets/Enums.h"
#include "Protocol/Packets/Records.h"

namespace Charts {

namespace {

using Exchange::InstrumentType;

std::string Whole(double v)
{
    char text[255];
    std::snprintf(text, sizeof text, "%.0f", v);
    return text;
}

using Core::CurrentErrorText;

// A JSON number: non-finite values are null.
std::string JsonNumber(double v)
{
    return std::isfinite(v) ? fmt::format("{}", v) : std::string("null");
}

std::string JsonString(const std::string& s)
{
    return boost::json::serialize(boost::json::string(s));
}

// Marks the chart's own valuation pass for its scope (passes nest).
struct Pass {
    explicit Pass(int& depth) : depth(depth) { ++depth; }
    ~Pass() { --depth; }
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
    int& depth;
};

}  // namespace

OptionChart::OptionChart() = default;

OptionChart::~OptionChart() = default;

void OptionChart::DeclareAttrs(Decl& d)
{
    using Core::Meta::NotStored;
    d.Final();
    COLVANE_ATTR(d, BaseSymbol, NotStored);
    COLVANE_ATTR(d, Positions).SetBackRefAttr(&OptionChartPosition::Chart);
    COLVANE_ATTR(d, PricePointCount).SetSetterHook(&OptionChart::OnPricePointCountSet);
    COLVANE_ATTR(d, PriceRange).SetSetterHook(&OptionChart::OnPriceRangeSet);
    COLVANE_ATTR(d, CommonXAxis, NotStored);
    COLVANE_ATTR(d, ShowBaseSymbolPrice);
    COLVANE_ATTR(d, BaseSymbolPrice, NotStored).SetSetterHook(&OptionChart::OnBaseSymbolPriceSet);
    COLVANE_ATTR(d, TheorPL, NotStored);
    COLVANE_ATTR(d, TheorPLResult, NotStored);
    COLVANE_ATTR(d, ShowTheorPLResult, NotStored);
    COLVANE_ATTR(d, Delta, NotStored);
    COLVANE_ATTR(d, Gamma, NotStored);
    COLVANE_ATTR(d, Theta, NotStored);
    COLVANE_ATTR(d, Vega, NotStored);
    COLVANE_ATTR(d, Vanna, NotStored);
    COLVANE_ATTR(d, Charm, NotStored);
    COLVANE_ATTR(d, Vomma, NotStored);
    COLVANE_ATTR(d, Veta, NotStored);
    COLVANE_ATTR(d, ShowGreekType)
        .AddValue(kTPrice, "TPrice", true)
        .AddValue(kDelta, "Delta")
        .AddValue(kVega, "Vega")
        .AddValue(kTheta, "Theta")
        .AddValue(kGamma, "Gamma")
        .AddValue(kGGamma, "GGamma")
        .SetValueSetHook(&OptionChart::OnShowGreekTypeChanged);
    COLVANE_ATTR(d, GreekGraphCount).SetSetterHook(&OptionChart::CheckGreekGraphCount);
    COLVANE_ATTR(d, ChartMode, NotStored).SetSetterHook(&OptionChart::OnChartModeSet);
    COLVANE_ATTR(d, CalcDate, NotStored).SetSetterHook(&OptionChart::OnCalcDateSet);
    COLVANE_ATTR(d, Rate).SetSetterHook(&OptionChart::OnRateSet);
    COLVANE_ATTR(d, GM, NotStored);
    COLVANE_ATTR(d, GrossPLs, NotStored).SetBackRefAttr(&GrossPLItem::Chart);
    COLVANE_ATTR(d, GrossPL0P, NotStored);
    COLVANE_ATTR(d, MaxProfit, NotStored);
    COLVANE_ATTR(d, MaxProfitP, NotStored);
    COLVANE_ATTR(d, MaxLoss, NotStored);
    COLVANE_ATTR(d, MaxLossP, NotStored);
    COLVANE_ATTR(d, GreekGraphs, NotStored).SetBackRefAttr(&GreekGraphItem::Chart);
    COLVANE_ATTR(d, Inv, NotStored);
    COLVANE_ATTR(d, GGamma, NotStored);
    COLVANE_ATTR(d, GMAccount, NotStored);
    COLVANE_ATTR(d, TPremium, NotStored);
    COLVANE_ATTR(d, ActualPrice).SetSetterHook(&OptionChart::OnActualPriceSet);
    COLVANE_ATTR(d, RefreshImp, NotStored).SetSetterHook(&OptionChart::OnRefreshImpSet);
    COLVANE_ATTR(d, Name);
    COLVANE_ATTR(d, VolatilityShift, NotStored).SetSetterHook(&OptionChart::OnVolatilityShiftSet);
    COLVANE_ATTR(d, Point).SetSetterHook(&OptionChart::OnPointSet);
    COLVANE_ATTR(d, Debit, NotStored);
    COLVANE_ATTR(d, SelectedBSPrise, NotStored).SetSetterHook(&OptionChart::OnSelectedBSPriseSet);
    COLVANE_ATTR(d, GetGreeksInfo, NotStored);
    COLVANE_ATTR(d, SelectedSeries, NotStored).SetSetterHook(&OptionChart::OnSelectedSeriesSet);
    COLVANE_ATTR(d, CalculationOfTheShift, NotStored);
    COLVANE_ATTR(d, PLShiftGraphY, NotStored);
    COLVANE_ATTR(d, Title);
    COLVANE_ATTR(d, GMcoeff);
    COLVANE_ATTR(d, VolatilityType)
        .AddValue(0, "Stock", true)
        .AddValue(1, "MMVolatility")
        .AddValue(2, "PosVolatility")
        .SetValueSetHook(&OptionChart::OnVolatilityTypeChanged);
    COLVANE_ATTR(d, CSIV).SetSetterHook(&OptionChart::StoreCSIV);
    COLVANE_ATTR(d, ExpDate, NotStored);
    COLVANE_ATTR(d, SetTpriceToOpenPrice, NotStored).SetSetterHook(&OptionChart::OnSetTpriceToOpenPrice);
    for (auto [name, action] :
         {std::pair{"Refresh", &OptionChart::RunRefresh}, std::pair{"RefreshGM", &OptionChart::RunRefreshGM}}) {
        auto process = Core::InnerProcess::Make<OptionChart>(action);
        process->Name = name;
        process->IsHidden.Set(false);
        d.GetClassInfo().RegisterProcess(process);
    }
}

bool OptionChart::RunRefresh(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>& messages)
{
    try {
        Refresh();
        return true;
    } catch (...) {
        const std::string text = CurrentErrorText();
        spdlog::error("Option chart: the refresh failed: {}", text);
        messages.push_back(text);
        return false;
    }
}

bool OptionChart::RunRefreshGM(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>& messages)
{
    try {
        RefreshGM();
        return true;
    } catch (...) {
        const std::string text = CurrentErrorText();
        spdlog::error("Option chart: the margin request failed: {}", text);
        messages.push_back(text);
        return false;
    }
}

std::vector<std::shared_ptr<OptionChartPosition>> OptionChart::EnabledPositions() const
{
    std::vector<std::shared_ptr<OptionChartPosition>> out;
    out.reserve(Positions.GetCount());
    for (const auto& p : Positions)
        if (p->Ticker.Get() && p->EnablePosition.Get())
            out.push_back(p);
    return out;
}

void OptionChart::OnModeChanged(Core::BizObjMode mode)
{
    if (mode != Core::bomWork)
        return;
    COLVANE_DCHECK_UI_THREAD();
    const Core::DateTime now = Core::Now();
    if (CalcDate.Get().is_special())
        CalcDate.Set(now);
    lastLiveUpdate_ = lastGraphRefresh_ = Core::SteadyNow();
    // Positions restored before the instrument list wait for it.
    if (!listLoaded_.connected()) {
        auto* provider = Exchange::InstrumentProvider::GetInstance().get();
        listLoaded_ = provider->InstrumentListLoaded.connect([this] {
            if (GetMode() != Core::bomWork)
                return;
            try {
                const Pass pass(recalculating_);
                DropLostPositions();
                for (const auto& p : Positions)
                    if (p->Ticker.Get() && p->GetMode() != Core::bomWork)
                        p->SetMode(Core::bomWork);
                Refresh();
            }
            QV_CATCH_ALL_LOG
        });
    }
    DropLostPositions();
    CheckVolatilitySource();
    Refresh();
}

void OptionChart::DropLostPositions()
{
    if (!Exchange::InstrumentProvider::GetInstance()->IsInstrumentListLoaded())
        return;
    for (bool again = true; again;) {
        again = false;
        for (const auto& p : Positions)
            if (!p->Ticker.Get()) {
                spdlog::warn("Option chart: a position is dropped: the server has no instrument '{}'",
                             p->Ticker.GetKey() ? p->Ticker.GetKey()->GetString() : std::string());
                const std::shared_ptr<OptionChartPosition> lost = p;
                Positions.DeleteObject(lost);
                again = true;
                break;
            }
    }
}

std::shared_ptr<Exchange::Instrument> OptionChart::FindBaseInstrument() const
{
    for (const auto& p : Positions) {
        std::shared_ptr<Exchange::Instrument> instrument = p->Ticker.Get();
        if (!instrument)
            continue;
        switch (instrument->GetTypeCode()) {
        case InstrumentType::Equity:
        case InstrumentType::Futures: return instrument;
        case InstrumentType::Option:
            if (auto parent = instrument->ParentInstrument.Get())
                return parent;
            break;
        default: break;
        }
    }
    return nullptr;
}

void OptionChart::UpdateBaseSymbol()
{
    std::shared_ptr<Exchange::Instrument> base = FindBaseInstrument();
    if (base) {
        if (base != BaseSymbol.Get()) {
            BaseSymbol.Set(base);
            CalcDate.Set(Core::Now());
            // A price typed for another underlying means nothing for this one.
            BaseSymbolPrice.Set(base->Last.Get());
        }
        return;
    }
    if (!BaseSymbol.IsEmpty())
        BaseSymbol.Set(std::shared_ptr<Exchange::Instrument>());
    BaseSymbolPrice.Set(0);
    ChartMode.Set(true);
}

double OptionChart::GetBasePrice() const
{
    if (!ChartMode.Get())
        return BaseSymbolPrice.Get();
    std::shared_ptr<Exchange::Instrument> base = BaseSymbol.Get();
    return base ? base->Last.Get() : 0;
}

void OptionChart::BuildPriceGrid()
{
    if (!BaseSymbol.Get()) {
        CommonXAxis.Set(std::vector<double>());
        return;
    }
    const double P = GetBasePrice();
    gridWithoutPrice_ = P == 0;
    // Saved layouts are read without the setters' checks: bound them here.
    const int count = std::clamp(PricePointCount.Get(), kMinPricePoints, kMaxPricePoints);
    const double R = std::clamp(PriceRange.Get(), kMinPriceRange, kMaxPriceRange);
    double low = P - R * (P / 100);
    double high = R * (P / 100) + P;
    for (const auto& p : EnabledPositions()) {
        if (!p->IsOption() || p->IsClosed())
            continue;
        const double K = p->GetInstrument()->Strike.Get();
        if (low > K)
            low = K - P / 100 * 5;
        if (K > high)
            high = P / 100 * 5 + K;
    }
    std::vector<double> grid;
    if (high > low && std::isfinite(low) && std::isfinite(high)) {
        const double step = (high - low) / count;
        grid.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const double x = low + step * i;
            if (x >= high)
                break;
            grid.push_back(x);
        }
    }
    CommonXAxis.Set(std::move(grid));
}

void OptionChart::RenumberPositions()
{
    if (Positions.GetCount() == positionCount_)
        return;
    int i = 1;
    for (const auto& p : Positions) {
        if (p->NumberPosition.Get() != i)
            p->NumberPosition.Set(i);
        ++i;
    }
    positionCount_ = Positions.GetCount();
}

void OptionChart::RefreshPositions()
{
    for (const auto& p : EnabledPositions())
        p->RefreshAll();
}

void OptionChart::Refresh()
{
    COLVANE_DCHECK_UI_THREAD();
    const Pass pass(recalculating_);
    PLShiftGraphY.Set(std::vector<double>());
    UpdateBaseSymbol();
    BuildPriceGrid();
    RenumberPositions();
    RefreshPositions();
    CalcTPremium();
    CalcTotals();
    BuildGreekGraphs();
    // The margin is the server's to give: a request that cannot go (no
    // connection, a quantity beyond the wire's decimals) leaves the chart
    // itself whole. RefreshGM on its own reports the failure.
    try {
        RefreshGM();
    } catch (...) {
        spdlog::warn("Option chart: the margin was not asked for: {}", CurrentErrorText());
    }
    SetLiveMode(ChartMode.Get());
    CalcSummary();
}

void OptionChart::Recalculate()
{
    const Pass pass(recalculating_);
    for (const auto& p : EnabledPositions())
        p->Recalculate();
    CalcSummary();
    CalcTPremium();
    CalcTotals();
    BuildGreekGraphs();
}

void OptionChart::SetLiveMode(bool on)
{
    std::shared_ptr<Exchange::Instrument> base = BaseSymbol.Get();
    if (!base)
        return;
    OnBaseQuote(*base, Exchange::Tick{});
    for (const auto& p : EnabledPositions())
        p->ConnectQuotes(on);
    live_.disconnect();
    if (on)
        live_ = base->GetQuoteSignal().connect(
            [this](const Exchange::Instrument& i, const Exchange::Tick& t) { OnBaseQuote(i, t); });
}

void OptionChart::OnBaseQuote(const Exchange::Instrument&, const Exchange::Tick&)
{
    try {
        if (gridWithoutPrice_ && ChartMode.Get() && GetMode() == Core::bomWork && GetBasePrice() != 0) {
            Refresh();
            return;
        }
        const Core::SteadyTime now = Core::SteadyNow();
        if (GreekGraphs.IsEmpty())
            return;
        using std::chrono::duration_cast;
        using std::chrono::milliseconds;
        using std::chrono::seconds;
        if (duration_cast<milliseconds>(now - lastLiveUpdate_).count() > 1000) {
            CalcTotals();
            CalcTPremium();
            UpdateLiveGraph();
            lastLiveUpdate_ = now;
            if (duration_cast<seconds>(now - lastGraphRefresh_).count() > 60) {
                RefreshGreekGraphs();
                lastGraphRefresh_ = now;
            }
        }
    }
    QV_CATCH_ALL_LOG
}

std::vector<std::string> OptionChart::CheckVolatilitySource()
{
    std::vector<std::string> missing;
    if (!Core::Meta::BizObjFactory::Instance().FindClassInfo("VolatilityEditor", false)) {
        VolatilityType.SetReadOnly(true);
        return missing;
    }
    for (const auto& p : Positions)
        if (p->Ticker.Get() && !p->UpdateVolatility())
            missing.push_back(p->GetInstrument()->Ticker.Get());
    return missing;
}

void OptionChart::RefreshGM()
{
    double coeff = 0;
    std::string account;
    if (!GMAccount.IsEmpty()) {
        std::shared_ptr<Exchange::Account> a = GMAccount.GetChecked();
        coeff = a->CoeffGM.Get();
        account = a->Number.Get();
    }
    Exchange::MarginPortfolio portfolio;
    portfolio.Coefficient = coeff;
    for (const auto& p : EnabledPositions()) {
        if (p->IsClosed())
            continue;
        const double c = coeff != 0 ? coeff : GMcoeff.Get();
        const double price = p->GMnull.Get() ? 0.0 : (ChartMode.Get() ? p->OpenPrice.Get() : p->TPrice.Get());
        portfolio.AddPosition(*p->GetInstrument(), p->GMasPosition.Get(), price, c, p->Shares.Get());
    }
    // Only the latest request's answer counts, and only while the chart exists.
    const std::uint64_t number = ++gmRequest_;
    std::weak_ptr<Core::IBizObj> self = weak_from_this();
    sigslot::signal<double> result;
    result.connect([self, number](double value) {
        auto chart = std::static_pointer_cast<OptionChart>(self.lock());
        if (chart && chart->gmRequest_ == number)
            chart->OnGMResult(value);
    });
    portfolio.CalcGM(account, result);
}

void OptionChart::OnGMResult(double value)
{
    try {
        GM.Set(value);
    }
    QV_CATCH_ALL_LOG
}

bool OptionChart::DropInstruments(const std::vector<DroppedItem>& items, std::vector<std::string>& messages)
{
    COLVANE_DCHECK_UI_THREAD();
    const std::size_t before = messages.size();
    const bool live = ChartMode.Get();
    if (live)
        ChartMode.Set(false);
    if (GetMode() != Core::bomEdit)
        SetMode(Core::bomEdit);
    for (const DroppedItem& item : items)
        AddDroppedPosition(item, messages);
    if (GetMode() != Core::bomWork)
        SetMode(Core::bomWork);
    ChartMode.Set(live);
    return messages.size() == before;
}

void OptionChart::AddDroppedPosition(const DroppedItem& item, std::vector<std::string>& messages)
{
    const std::shared_ptr<Exchange::Instrument>& instrument = item.instrument;
    if (!instrument || instrument->GetTypeCode() == InstrumentType::Index)
        return;
    auto position = OptionChartPosition::Create(Core::Uuid::New());
    position->Ticker.Set(instrument);
    position->Shares.Set(item.shares != 0 ? item.shares : 1.0);
    position->OpenPrice.Set(item.price != 0 ? item.price : instrument->Last.Get());
    position->Chart.Set(std::static_pointer_cast<OptionChart>(shared_from_this()));
    std::vector<std::string> failed;
    position->GetClassInfo().CheckRestrictions(*position, &position->GetClassInfo(), failed);
    if (!failed.empty()) {
        messages.insert(messages.end(), failed.begin(), failed.end());
        return;
    }
    Positions.AddObject(position);
    position->SetMode(Core::bomWork);
    // A missing volatility source is logged; the trader is told only after
    // choosing the source.
    position->UpdateVolatility();
}

// ---- Payoff evaluation ----

double OptionChart::PLAt(double price) const
{
    double sum = 0;
    for (const auto& p : EnabledPositions())
        sum += p->GetPLAtExpiry(price);
    return sum;
}

std::pair<double, double> OptionChart::TailSlopes() const
{
    double right = 0, left = 0;
    for (const auto& p : EnabledPositions()) {
        right += p->RightTailSlope();
        left += p->LeftTailSlope();
    }
    return {right, left};
}

void OptionChart::CalcSummary()
{
    const std::vector<double> grid = CommonXAxis.Get();
    const auto positions = EnabledPositions();
    const auto payoff = [&](double S) {
        double g = 0;
        for (const auto& p : positions)
            g += p->GetPLAtExpiry(S);
        return g;
    };
    std::vector<double> values;
    values.reserve(grid.size());
    for (const double x : grid)
        values.push_back(payoff(x));
    // The payoff bends only at the strikes: scanned at the grid and at the
    // strikes within it, it is straight between two points, so its extremes
    // and its break-evens are exact even where a grid step is wider than a
    // straddle's premium.
    std::vector<double> xs = grid;
    if (!grid.empty()) {
        for (const auto& p : positions) {
            if (!p->IsOption() || p->IsClosed())
                continue;
            const double K = p->GetInstrument()->Strike.Get();
            if (K > grid.front() && K < grid.back())
                xs.push_back(K);
        }
        std::sort(xs.begin(), xs.end());
        xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    }
    std::vector<double> breakEvens;
    double lo = 0, hi = 0, prev = 0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const double g = xs.size() == grid.size() ? values[i] : payoff(xs[i]);
        if (i == 0) {
            lo = hi = prev = g;
            continue;
        }
        lo = std::min(lo, g);
        hi = std::max(hi, g);
        const double p = prev;
        prev = g;
        if (p != 0 && g == 0)
            breakEvens.push_back(xs[i]);
        else if ((p < 0 && g > 0) || (p > 0 && g < 0))
            breakEvens.push_back(xs[i - 1] + (xs[i] - xs[i - 1]) * (p / (p - g)));
    }
    if (breakEvens.size() > 2)
        breakEvens.clear();
    TheorPLResult.Set(std::move(values));
    GrossPLs.Clear();
    double nearest = 100;
    if (std::shared_ptr<Exchange::Instrument> base = BaseSymbol.Get()) {
        OnBaseQuote(*base, Exchange::Tick{});
        const double P = GetBasePrice();
        for (std::size_t m = 0; m < breakEvens.size(); ++m) {
            GrossPLs.AddObject(GrossPLItem::Create(static_cast<int>(m), breakEvens[m]));
            if (P != 0)
                nearest = std::min(nearest, std::fabs(P - breakEvens[m]) / P * 100);
        }
    }
    GrossPL0P.Set(nearest);
    double inv = 0;
    for (const auto& p : positions)
        inv += p->GetInvestment();
    std::string maxLoss, maxProfit, maxLossP, maxProfitP;
    if (!grid.empty()) {
        maxLoss = Whole(lo);
        maxProfit = Whole(hi);
        if (inv != 0) {
            const double q = std::fabs(inv / 100);
            maxLossP = Whole(std::fabs(lo) / q);
            maxProfitP = Whole(std::fabs(hi) / q);
        }
        // Beyond the grid the payoff goes on with its tail slopes.
        const auto [right, left] = TailSlopes();
        const Unbounded unbounded = UnboundedByTails({right, left});
        if (unbounded.loss)
            maxLoss = maxLossP = kUnlimited;
        if (unbounded.profit)
            maxProfit = maxProfitP = kUnlimited;
    }
    MaxLoss.Set(maxLoss);
    MaxProfit.Set(maxProfit);
    MaxLossP.Set(maxLossP);
    MaxProfitP.Set(maxProfitP);
    Inv.Set(inv);
}

void OptionChart::CalcTPremium()
{
    double s = 0;
    if (BaseSymbol.Get()) {
        const double P = GetBasePrice();
        for (const auto& p : EnabledPositions())
            s += p->GetPremium(P);
    }
    TPremium.Set(s);
}

void OptionChart::CalcTotals()
{
    std::shared_ptr<Exchange::Instrument> base = BaseSymbol.Get();
    if (!base || GetMode() != Core::bomWork)
        return;
    if (ChartMode.Get())
        BaseSymbolPrice.Set(base->Last.Get());
    double pl = 0, delta = 0, gamma = 0, theta = 0, vega = 0, gchange = 0, inv = 0, vanna = 0, charm = 0, vomma = 0,
           veta = 0;
    for (const auto& p : EnabledPositions())
        p->AddTotals(pl, delta, gamma, theta, vega, gchange, inv, vanna, charm, vomma, veta);
    TheorPL.Set(pl);
    Delta.Set(delta);
    Gamma.Set(gamma);
    GGamma.Set(gchange);
    Vega.Set(vega);
    Theta.Set(theta);
    Debit.Set(inv);
    Vanna.Set(vanna);
    Charm.Set(charm);
    Vomma.Set(vomma);
    Veta.Set(veta);
    // Each position's delta-neutral quantity is read from the chart's delta
    // when asked: its readers are told to read it again.
    for (const auto& p : EnabledPositions())
        p->DeltaNeutral.SetModified(true);
}

void OptionChart::BuildGreeksInfo(double price)
{
    std::shared_ptr<Exchange::Instrument> base = BaseSymbol.Get();
    if (!base || GreekGraphs.IsEmpty())
        return;
    const long selected = SelectedSeries.Get();
    std::shared_ptr<GreekGraphItem> item = GreekGraphs.At(0);
    Core::DateTime date = Core::Now();
    // A choice beyond the curves held falls back to the live one.
    if (selected >= 1 && static_cast<std::size_t>(selected) < GreekGraphs.GetCount()) {
        item = GreekGraphs.At(static_cast<std::size_t>(selected));
        date = item->Date.Get();
    }
    double delta = 0, gamma = 0, theta = 0, vega = 0, pl = 0, gchange = 0;
    for (const auto& p : EnabledPositions())
        p->CalcValues(date, delta, gamma, theta, vega, pl, gchange, price);
    GetGreeksInfo.Set(
        fmt::format(R"({{"name":{},"ticker":{},"price":{},"tprice":{},"delta":{},"gamma":{},"theta":{},"vega":{}}})",
                    JsonString(item->Name.Get()), JsonString(base->Ticker.Get()), JsonNumber(price), JsonNumber(pl),
                    JsonNumber(delta), JsonNumber(gamma), JsonNumber(theta), JsonNumber(vega)));
}

// ---- Greek graphs ----

std::pair<Core::DateTime, int> OptionChart::FindExpiry(const Core::DateTime& calc) const
{
    Core::DateTime expiry(boost::posix_time::not_a_date_time);
    int count = 0;
    for (const auto& p : EnabledPositions()) {
        ++count;
        const Core::DateTime e = p->GetInstrument()->ExpDate.Get();
        if (e.is_special() || calc.is_special() || !(calc < e))
            continue;
        if (expiry.is_special() || e < expiry)
            expiry = e;
    }
    return {expiry, count};
}

void OptionChart::BuildGreekGraphs()
{
    if (GetMode() != Core::bomWork)
        return;
    GreekGraphs.Clear();
    const std::int64_t kind = ShowGreekType.GetValueId();
    const Core::DateTime calc = CalcDate.Get();
    const auto [expiry, count] = FindExpiry(calc);
    if (expiry.is_special()) {
        if (count != 0)
            UpdateLiveGraph();
        return;
    }
    ExpDate.Set(expiry);
    const Core::DateTime last =
        kind == kTPrice ? expiry - boost::posix_time::minutes(1) : expiry - boost::posix_time::hours(24);
    // Saved layouts are read without the setter's check.
    long n = std::clamp(GreekGraphCount.Get(), kMinGreekGraphs, kMaxGreekGraphs);
    if (!(calc < last))
        return;
    const long hours = (last - calc).hours();
    long step = 0;
    if (hours + 1 < n) {
        step = 1;
        n = hours + 1;
    } else {
        step = hours / (n - 1);
    }
    Core::DateTime cur = calc;
    if (kind == kTPrice && n == 1)
        cur = last;
    if (calc.date() != Core::Now().date()) {
        GreekGraphs.AddObject(GreekGraphItem::Create(1, GreekGraphValues(cur), cur));
        cur = CalcDate.Get();
    }
    for (long i = 1; i <= n; ++i) {
        GreekGraphs.AddObject(GreekGraphItem::Create(static_cast<int>(i), GreekGraphValues(cur), cur));
        if (step == 0)
            break;
        if (i == n - 1)
            cur = last;
        else
            cur = cur + boost::posix_time::hours(step);
    }
    UpdateLiveGraph();
}

std::vector<double> OptionChart::GreekGraphValues(const Core::DateTime& date)
{
    const std::vector<double> grid = CommonXAxis.Get();
    std::vector<double> values;
    if (grid.empty())
        return values;
    const auto positions = EnabledPositions();
    const std::int64_t kind = ShowGreekType.GetValueId();
    values.reserve(grid.size());
    switch (kind) {
    case kDelta:
    case kGamma:
    case kTheta:
    case kVega:
    case kGGamma:
        for (double x : grid) {
            double s = 0;
            for (const auto& p : positions) {
                switch (kind) {
                case kDelta: s += p->CalcDelta(x, date); break;
                case kGamma: s += p->CalcGamma(x, date); break;
                case kTheta: s += p->CalcTheta(x, date); break;
                case kVega: s += p->CalcVega(x, date); break;
                default: s += p->CalcGGamma(x, date); break;
                }
            }
            values.push_back(s);
        }
        return values;
    case kTPrice: {
        const bool shift = CalculationOfTheShift.Get();
        std::vector<double> shifted;
        if (shift) {
            for (const auto& p : positions)
                p->BuildSeriesCurve();
            shifted.reserve(grid.size());
        }
        for (double x : grid) {
            double s = 0, c = 0;
            for (const auto& p : positions) {
                s += p->GetTheorPL(x, date);
                if (shift)
                    c += p->GetSeriesCurvePL(x);
            }
            values.push_back(s);
            if (shift)
                shifted.push_back(c);
        }
        if (shift)
            PLShiftGraphY.Set(std::move(shifted));
        const auto [mn, mx] = std::minmax_element(values.begin(), values.end());
        if (*mx - *mn < 0.01) {
            const double v = std::trunc((*mx + *mn) * 0.5 * 100) / 100;
            values.assign(grid.size(), v);
        }
        return values;
    }
    default: return {};
    }
}

void OptionChart::UpdateLiveGraph()
{
    std::vector<double> values = GreekGraphValues(Core::Now());
    if (GreekGraphs.IsEmpty()) {
        auto item = GreekGraphItem::Create(1, std::move(values), Core::Now());
        item->Name.Set("LiVE");
        GreekGraphs.AddObject(item);
        return;
    }
    // Named before its values change: whoever redraws on the values sees the name.
    GreekGraphs.At(0)->Name.Set("LiVE");
    GreekGraphs.At(0)->Values.Set(std::move(values));
}

void OptionChart::RefreshGreekGraphs()
{
    for (std::size_t i = GreekGraphs.GetCount(); i-- > 1;) {
        const std::shared_ptr<GreekGraphItem>& item = GreekGraphs.At(i);
        item->Values.Set(GreekGraphValues(item->Date.Get()));
    }
}

// ---- Hooks ----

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
