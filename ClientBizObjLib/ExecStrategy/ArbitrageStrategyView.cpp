#include "ClientBizObjLib/ExecStrategy/ArbitrageStrategyView.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "ClientBizObjLib/ExecStrategy/ReportedAttrs.h"
#include "ClientBizObjLib/ExecStrategy/ParamText.h"
#include "ClientBizObjLib/Instruments/Instrument.h"
#include "CoreObjLib/Logger.h"
#include "CoreObjLib/Meta/IClassInfo.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/System/ThreadCheck.h"
#include "Protocol/Packets/Enums.h"

namespace ExecStrategy {

namespace {

// A dropped quantity that a 32-bit count holds once cut toward zero.
bool FitsShares(double shares)
{
    return std::isfinite(shares) && std::fabs(shares) < 2147483648.0;
}

// A count turned the other way; the lowest int has no opposite and takes the
// highest.
int Opposite(int value)
{
    return value == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max() : -value;
}

// What the server may set on a leg: its settings and what it reports. A
// leg's strategy and ticker are the client's (a change would move the leg
// to another strategy or another key).
bool ServerMaySetOnLeg(const std::string& name)
{
    static const char* const kSettable[] = {"Shares", "EnableLimitEnter",   "MaxOrderDepth",  "Coeff",
                                            "Status", "PossibleEnterPrice", "PossibleTarget", "MarketOrderIndent",
                                            "TPrice"};
    for (const char* settable : kSettable)
        if (name == settable)
            return true;
    return false;
}

constexpr const char* kDeleteTicker = "DeleteTicker";

}  // namespace

void ArbitrageStrategyView::DeclareAttrs(Decl& d)
{
    COLVANE_ATTR(d, Tickers)
        .SetBackRefAttr(&ArbitrageInstrumentView::Stg)
        .SetAddHook(&ArbitrageStrategyView::OnLegInserted)
        .SetRemoveHook(&ArbitrageStrategyView::OnLegRemoved);
    COLVANE_ATTR(d, LotCount).AddNotEmptyRestriction();
    COLVANE_ATTR(d, Sensibility).AddNotEmptyRestriction();
    COLVANE_ATTR(d, TargetProfit).AddNotEmptyRestriction();
    COLVANE_ATTR(d, BasketSize).AddNotEmptyRestriction();
    COLVANE_ATTR(d, Indent);
    COLVANE_REPORTED(d, ExecTarget, TheorTarget, MarketTarget, TotalExecTarget, MinTarget);
    COLVANE_ATTR(d, InvisibleOrders);
    COLVANE_ATTR(d, MinimalOrders);
    COLVANE_ATTR(d, ExecLot, Core::Meta::NotStored);
}

ArbitrageStrategyView::ArbitrageStrategyView()
{
    // The legs come from the server and from drops, never from storage.
    Tickers.MarkLoaded();
    BindDeclared();
}

ArbitrageStrategyView::~ArbitrageStrategyView()
{
    for (const auto& leg : Tickers)
        leg->StopQuotes();
}

bool ArbitrageStrategyView::IsPlacedInWork()
{
    return GetMode() == Core::bomWork && Binder().IsPlaced();
}

ArbitrageInstrumentViewPtr ArbitrageStrategyView::FindLeg(const std::string& ticker, bool mustExist) const
{
    if (const auto found = legIndex_.find(ticker); found != legIndex_.end())
        return std::static_pointer_cast<ArbitrageInstrumentView>(found->second->shared_from_this());
    if (mustExist)
        QV_THROW("Ticker '{}' not found", ticker);
    return nullptr;
}

void ArbitrageStrategyView::ReindexLegs()
{
    legIndex_.clear();
    for (const auto& leg : Tickers)
        if (std::string ticker = leg->TickerText(); !ticker.empty())
            legIndex_.emplace(std::move(ticker), leg.get());
}

void ArbitrageStrategyView::OnLegInserted(std::shared_ptr<ArbitrageInstrumentView>& leg)
{
    if (std::string ticker = leg->TickerText(); !ticker.empty())
        legIndex_.emplace(std::move(ticker), leg.get());
    if (StatusLocksParams()) {
        BlockUpdates block(leg->Binder());
        for (Core::IAttr* attr : leg->Binder().Bound())
            attr->SetReadOnly(true);
    }
}

void ArbitrageStrategyView::OnLegRemoved(std::shared_ptr<ArbitrageInstrumentView>& leg)
{
    leg->StopQuotes();
    ReindexLegs();
}

void ArbitrageStrategyView::LegToWork(ArbitrageInstrumentView& leg)
{
    if (Binder().IsPlaced() && !leg.Binder().IsPlaced()) {
        ParamMap held;
        leg.Binder().BuildParameters(held);
        leg.Binder().MarkPlaced(held);
    }
    leg.SetMode(Core::bomWork);
}

void ArbitrageStrategyView::OnModeChanged(Core::BizObjMode mode)
{
    IClientView::OnModeChanged(mode);
    if (mode != Core::bomWork)
        return;
    const std::vector<ArbitrageInstrumentViewPtr> legs(Tickers.begin(), Tickers.end());
    for (const auto& leg : legs)
        LegToWork(*leg);
}

void ArbitrageStrategyView::SetParamsReadOnly(bool readOnly)
{
    IClientView::SetParamsReadOnly(readOnly);
    for (const auto& leg : Tickers) {
        BlockUpdates block(leg->Binder());
        for (Core::IAttr* attr : leg->Binder().Bound())
            attr->SetReadOnly(readOnly);
    }
}

void ArbitrageStrategyView::AnnounceLeg(ArbitrageInstrumentView& leg)
{
    // Ticker is bound first: the server learns of the leg before its values.
    const std::vector<Core::IAttr*>& bound = leg.Binder().Bound();
    ParamMap sent;
    for (std::size_t i = 0; i < bound.size(); ++i) {
        std::string name = leg.Binder().ParamName(i);
        std::string text = ParamText::Write(*bound[i]);
        IClientView::SendUpdate(name, text);
        sent.emplace(std::move(name), std::move(text));
    }
    leg.Binder().MarkPlaced(sent);
}

ArbitrageInstrumentViewPtr ArbitrageStrategyView::AddLeg(const std::string& ticker, int shares)
{
    COLVANE_DCHECK_UI_THREAD();
    const std::shared_ptr<Exchange::Instrument> instrument = Exchange::FindInstrument(ticker);
    if (!instrument)
        QV_THROW("Instrument '{}' not found", ticker);
    auto leg = ArbitrageInstrumentView::Create();
    leg->Ticker.Set(instrument);
    leg->Shares.Set(shares);
    Tickers.AddObject(leg);
    if (GetMode() != Core::bomWork)
        return leg;
    // A leg the server reports (its data being applied) is the server's
    // already: nothing goes back.
    if (Binder().IsPlaced() && !Binder().IsBlocked()) {
        try {
            AnnounceLeg(*leg);
        } catch (...) {
            Core::LogCurrentException(__FILE__, __LINE__);
            if (Tickers.FindItem(leg->GetOID()) == leg)
                Tickers.DeleteObject(leg);
            // What reached the server before the failure is taken back.
            try {
                IClientView::SendUpdate(kDeleteTicker, ticker);
            }
            QV_CATCH_ALL_LOG
            throw;
        }
    }
    LegToWork(*leg);
    return leg;
}

bool ArbitrageStrategyView::InitFromDrop(const std::shared_ptr<Exchange::Instrument>& instrument, double shares, double)
{
    if (!instrument)
        return false;
    const std::string ticker = instrument->Ticker.Get();
    if (FindLeg(ticker, false) || instrument->GetTypeCode() == Exchange::InstrumentType::Index ||
        CurrentStatus.Get() != 0 || !FitsShares(shares))
        return false;
    if (shares == 0.0)
        shares = 1.0;
    AddLeg(ticker, static_cast<int>(std::trunc(shares)));
    return true;
}

std::shared_ptr<IClientView> ArbitrageStrategyView::BuildReverse()
{
    auto reverse = std::dynamic_pointer_cast<ArbitrageStrategyView>(GetClassInfo().CreateObject(Core::Uuid::New()));
    if (!reverse)
        QV_THROW("'{}' is no arbitrage strategy", GetClassName());
    reverse->Account.Set(Account.Get());
    reverse->LotCount.Set(LotCount.Get());
    reverse->Sensibility.Set(Sensibility.Get());
    reverse->BasketSize.Set(BasketSize.Get());
    reverse->Indent.Set(Indent.Get());
    const std::vector<ArbitrageInstrumentViewPtr> legs(Tickers.begin(), Tickers.end());
    for (const auto& leg : legs) {
        auto turned = ArbitrageInstrumentView::Create();
        turned->Ticker.Set(leg->Ticker.GetRequired());
        turned->Shares.Set(Opposite(leg->Shares.Get()));
        reverse->Tickers.AddObject(turned);
    }
    return reverse;
}

void ArbitrageStrategyView::OnPositionUpdate(const std::string& ticker, double openPrice, int openShares)
{
    const ArbitrageInstrumentViewPtr leg = FindLeg(ticker, true);
    leg->OpenPrice.Set(openPrice);
    leg->OpenShares.Set(openShares);
}

void ArbitrageStrategyView::OnOrderUpdate(const std::string& ticker, int, double price, int shares)
{
    FindLeg(ticker, true)->SetOrder(price, shares);
}

bool ArbitrageStrategyView::ApplyCustomUpdate(const std::string& name, const std::string& value)
{
    if (name == kDeleteTicker) {
        if (const ArbitrageInstrumentViewPtr leg = FindLeg(value, false))
            Tickers.DeleteObject(leg);
        return true;
    }
    std::string ticker;
    std::string param;
    if (!StrategyUpdateBuider::SplitParamName(name, ticker, param))
        return false;
    // "<ticker>|Ticker" with its own ticker is the leg's announcement.
    const bool announcement = param == "Ticker" && value == ticker;
    const bool legAttr =
        Core::Meta::ClassInfo<ArbitrageInstrumentView>::Instance().GetAttrInfoByName(param, false) != nullptr;
    if (!announcement && legAttr && !ServerMaySetOnLeg(param)) {
        Core::Logging::Warn(fmt::format("Strategy {} {}: '{}' is not the server's to set, '{}' refused", GetClassName(),
                                        GetOID().ToString(), name, value));
        return true;
    }
    ArbitrageInstrumentViewPtr leg = FindLeg(ticker, false);
    if (!leg)
        leg = AddLeg(ticker, 0);
    if (announcement)
        return true;
    BlockUpdates block(leg->Binder());
    leg->Binder().ApplyParam(param, value, *leg);
    return true;
}

void ArbitrageStrategyView::AddCustomParameters(ParamMap& params)
{
    for (const auto& leg : Tickers)
        leg->Binder().BuildParameters(params);
}

bool ArbitrageStrategyView::DeleteLegs(const std::vector<Core::IBizObjPtr>& objects)
{
    COLVANE_DCHECK_UI_THREAD();
    if (CurrentStatus.Get() != 0)
        return false;
    // Only this strategy's own legs, taken before the first request.
    std::vector<ArbitrageInstrumentViewPtr> legs;
    for (const Core::IBizObjPtr& object : objects)
        if (auto leg = std::dynamic_pointer_cast<ArbitrageInstrumentView>(object))
            if (Tickers.FindItem(leg->GetOID()) == leg)
                legs.push_back(std::move(leg));
    for (const ArbitrageInstrumentViewPtr& leg : legs) {
        if (Tickers.FindItem(leg->GetOID()) != leg)
            continue;
        // A strategy the server does not hold yet has its legs here only.
        if (IsPlacedInWork())
            IClientView::SendUpdate(kDeleteTicker, leg->TickerText());
        else
            Tickers.DeleteObject(leg);
    }
    return true;
}

void ArbitrageStrategyView::SendLegUpdate(const ArbitrageInstrumentView& leg, const std::string& name,
                                          const std::string& value)
{
    if (!IsPlacedInWork() || Binder().IsBlocked() || Tickers.FindItem(leg.GetOID()).get() != &leg)
        return;
    IClientView::SendUpdate(name, value);
}

bool DeleteFromArbitragePrc::IsAvailable(const Core::IBizObjPtr& target, const std::vector<Core::IBizObjPtr>& selection)
{
    if (selection.empty())
        return false;
    const auto view = std::dynamic_pointer_cast<ArbitrageStrategyView>(target);
    return view && view->CurrentStatus.Get() == 0;
}

bool DeleteFromArbitragePrc::Run(Core::ProcessCall& call, const Core::IBizObjPtr&, std::vector<std::string>&)
{
    const auto view = std::dynamic_pointer_cast<ArbitrageStrategyView>(call.GetTarget());
    return view && view->DeleteLegs(call.selection);
}

}  // namespace ExecStrategy
