// The option chart: its attributes, its positions and base instrument, the
// price grid, refresh and live mode, the margin request and dropped
// instruments. The payoff evaluation and the greek graphs are in
// OptionChartPayoff.cpp, the attribute hooks in OptionChartHooks.cpp.
#include "ClientBizObjLib/OptionCharts/OptionChart.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <spdlog/spdlog.h>

#include "ClientBizObjLib/Accounting/Account.h"
#include "ClientBizObjLib/Accounting/MarginPortfolio.h"
#include "ClientBizObjLib/Instruments/InstrumentProvider.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "CoreObjLib/ErrorText.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/Process/InnerProcess.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/TimeService.h"
#include "Platform/Signals/Signal.h"
#include "Platform/System/ThreadCheck.h"
#include "Protocol/Packets/Enums.h"
#include "Protocol/Packets/Records.h"

namespace Charts {

namespace {

using Core::CurrentErrorText;
using Exchange::InstrumentType;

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
    OnBaseQuote(*base);
    for (const auto& p : EnabledPositions())
        p->ConnectQuotes(on);
    live_.disconnect();
    baseQuoteRecalc_.Cancel();
    if (on)
        live_ = base->GetQuoteSignal().connect(
            [this](const Exchange::Instrument&, const Exchange::QuoteChange&) { baseQuoteRecalc_.Mark(); });
}

void OptionChart::OnBaseQuote(const Exchange::Instrument&)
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

}  // namespace Charts
