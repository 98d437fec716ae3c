#include "ClientBizObjLib/MarketDepth/MarketDepthView.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "ClientBizObjLib/Accounting/Account.h"
#include "ClientBizObjLib/Accounting/MoneyProcessor.h"
#include "ClientBizObjLib/Execution/OrderProcessor.h"
#include "ClientBizObjLib/Instruments/InstrumentProvider.h"
#include "CoreObjLib/AttrSignal.h"
#include "CoreObjLib/Decimal6.h"
#include "CoreObjLib/Logger.h"
#include "CoreObjLib/Process/VisualActions.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/System/ThreadCheck.h"
#include "Protocol/Packets/Decimal.h"

namespace Exchange {

namespace {

constexpr const char* kErrorTitle = "Market depth";

Domain::Services& PaneServices()
{
    static Domain::Services services;
    return services;
}

template <class Object>
std::shared_ptr<Object> Looked(const std::function<std::shared_ptr<Object>()>& lookup)
{
    std::shared_ptr<Object> object = lookup ? lookup() : nullptr;
    if (!object)
        QV_THROW("Not connected to the server");
    return object;
}

// Marks the button read-only for the length of the order call and clears
// the mark on every way out, a failing call included.
class ButtonBusy {
public:
    explicit ButtonBusy(Core::IAttr& button) : button_(button) { button_.SetReadOnly(true); }
    ~ButtonBusy() { button_.SetReadOnly(false); }
    ButtonBusy(const ButtonBusy&) = delete;
    ButtonBusy& operator=(const ButtonBusy&) = delete;

private:
    Core::IAttr& button_;
};

}  // namespace

MarketDepthView::MarketDepthView() : services_(PaneServices())
{
    ownVolumes_.max_load_factor(1.0F);
}

MarketDepthView::~MarketDepthView() = default;

void MarketDepthView::DeclareAttrs(Decl& d)
{
    COLVANE_ATTR(d, Ticker)
        .SetSetterHook(&MarketDepthView::OnTickerChanged)
        .SetGetterHook(&MarketDepthView::OnTickerResolved);
    COLVANE_ATTR(d, Records, Core::Meta::NotStored)
        .SetElementKeyAttr(&MarketDepthViewRecord::ID)
        .SetBackRefAttr(&MarketDepthViewRecord::View);
    COLVANE_ATTR(d, Account, Core::Meta::NotStored).AddNotEmptyRestriction();
    COLVANE_ATTR(d, Price, Core::Meta::NotStored).AddNotEmptyRestriction();
    COLVANE_ATTR(d, Shares, Core::Meta::NotStored).AddNotEmptyRestriction();
    COLVANE_ATTR(d, Group, Core::Meta::NotStored);
    COLVANE_ATTR(d, SetOrder, Core::Meta::NotStored).SetSetterHook(&MarketDepthView::OnSetOrder);
    COLVANE_ATTR(d, CancelOrders, Core::Meta::NotStored).SetSetterHook(&MarketDepthView::OnCancelOrders);
    COLVANE_ATTR(d, ShowOrdersPerameters);
    COLVANE_ATTR(d, Connected2Desk);
    COLVANE_ATTR(d, OrderRefusal, Core::Meta::NotStored);
    COLVANE_ATTR(d, OwnVolumes, Core::Meta::NotStored);
}

void MarketDepthView::SetPaneServices(const Domain::Services& services)
{
    PaneServices() = services;
}

std::shared_ptr<InstrumentProvider> MarketDepthView::Instruments() const
{
    return Looked(services_.Instruments);
}

std::shared_ptr<MoneyProcessor> MarketDepthView::Money() const
{
    return Looked(services_.Money);
}

std::shared_ptr<OrderProcessor> MarketDepthView::Orders() const
{
    return Looked(services_.Orders);
}

std::shared_ptr<MarketDepthView> MarketDepthView::CreateForTicker(const std::string& ticker, double price,
                                                                  double shares, const Domain::Services& services)
{
    COLVANE_DCHECK_UI_THREAD();
    auto view = Create();
    view->UseServices(services);
    std::shared_ptr<Instrument> instrument = view->Instruments()->GetInstrument(ticker, true);
    view->Ticker.Set(instrument);
    view->Shares = shares;
    view->Price = instrument->RoundToPriceStep(price);
    view->ShowOrdersPerameters = price != 0;
    view->SetMode(Core::bomWork);
    return view;
}

void MarketDepthView::OnModeChanged(Core::BizObjMode mode)
{
    COLVANE_DCHECK_UI_THREAD();
    Subscribe();
    if (mode == Core::bomWork && !accountsGuard_.HasToken()) {
        try {
            const std::shared_ptr<MoneyProcessor> money = Money();
            const Core::ConnectionGuard::Token token = accountsGuard_.Get();
            Core::Subscribe(
                money->Accounts, [this](const Core::IAttrChangedInfo&) { OnAccountsChanged(); }, token);
            Core::Subscribe(
                money->ExecAccounts, [this](const Core::IAttrChangedInfo&) { OnAccountsChanged(); }, token);
            listLoaded_ = Instruments()->InstrumentListLoaded.connect([this] {
                if (!depthConnection_.connected())
                    Subscribe();
            });
        }
        QV_CATCH_ALL_LOG
    } else if (mode != Core::bomWork) {
        accountsGuard_.Clear();
        listLoaded_.disconnect();
    }
    // A view without its services has no accounts to take from.
    const std::shared_ptr<MoneyProcessor> money = services_.Money ? services_.Money() : nullptr;
    TakeAccount(money ? money->GetDefaultAccount() : nullptr);
}

void MarketDepthView::OnTickerChanged(std::shared_ptr<Instrument>&)
{
    Subscribe();
}

void MarketDepthView::OnTickerResolved(std::shared_ptr<Instrument>&)
{
    tickerResolved_ = true;
}

void MarketDepthView::Subscribe()
{
    COLVANE_DCHECK_UI_THREAD();
    if (GetMode() != Core::bomWork)
        return;
    try {
        std::shared_ptr<Instrument> instrument = Ticker.Get();
        if (!instrument)
            return;
        // A link that resolved from its kept ticker changed nothing anyone
        // heard of: the followers of Ticker (the form's ticker and quotes)
        // read it again. The modified mark stays as it is.
        if (std::exchange(tickerResolved_, false)) {
            const bool modified = Ticker.IsModified();
            Ticker.SetModified(true);
            if (!modified)
                Ticker.ResetModified();
        }
        ownVolumeConnection_.disconnect();
        depthConnection_.disconnect();
        ClearRows();
        MarketDepth& depth = instrument->GetMarketDepth();
        OnMarketDepth(depth, 0, MarketDepthRecord{});
        depthConnection_ =
            depth.Changed.connect([this](const MarketDepth& d, const std::int64_t& levelId,
                                         const MarketDepthRecord& record) { OnMarketDepth(d, levelId, record); });
        ownVolumeConnection_ = Orders()->ConnectOwnVolume(
            instrument->Ticker.Get(), [this](double price, double volume) { OnOwnVolume(price, volume); });
    }
    QV_CATCH_ALL_LOG
}

void MarketDepthView::ClearRows()
{
    ClearRecords();
    ownVolumes_.clear();
    PublishOwnVolumes();
}

void MarketDepthView::ClearRecords()
{
    dropEmptyRows_.Cancel();
    Records.Clear();
    levelPrices_.clear();
    levelsAt_.clear();
    emptied_.clear();
    markedAtLast_.clear();
}

void MarketDepthView::OnMarketDepth(const MarketDepth& depth, std::int64_t levelId, const MarketDepthRecord& record)
{
    try {
        const MarketDepth::Records& book = depth.GetRecords();
        if (book.empty()) {
            // The feed was cleared: no rows until it is filled again (the
            // next event fills every row at once). The own volumes stay:
            // the orders still rest, and their levels show them again.
            ClearRecords();
            return;
        }
        if (levelPrices_.empty()) {
            for (const auto& [id, stored] : book)
                PlaceLevel(depth, id, stored);
        } else if (!book.contains(levelId)) {
            LeaveLevel(depth, levelId);  // the level left the book
        } else {
            PlaceLevel(depth, levelId, record);
        }
        MarkLast();
    }
    QV_CATCH_ALL_LOG
}

void MarketDepthView::PlaceLevel(const MarketDepth& depth, std::int64_t levelId, const MarketDepthRecord& record)
{
    const double price = Remote::FromWire(record.Price);
    const Core::Decimal6 level = Core::Decimal6::OnGrid(price);
    const auto was = levelPrices_.find(levelId);
    if (was != levelPrices_.end() && was->second != level)
        LeaveLevel(depth, levelId);  // the level moved to another price
    levelPrices_[levelId] = level;
    std::vector<std::int64_t>& here = levelsAt_[level];
    std::erase(here, levelId);
    here.push_back(levelId);
    MarketDepthViewRecordPtr row = Records.FindByKey(level.Count());
    if (!row) {
        row = MarketDepthViewRecord::Create();
        row->ID = level.Count();
        row->Price = price;
        row->SetVolume(Remote::FromWire(record.Volume), record.IsBuy);
        Records.AddObject(row);
        UpdateOwnVolumes(*row);
        return;
    }
    row->SetVolume(Remote::FromWire(record.Volume), record.IsBuy);
}

void MarketDepthView::LeaveLevel(const MarketDepth& depth, std::int64_t levelId)
{
    const auto was = levelPrices_.find(levelId);
    if (was == levelPrices_.end())
        return;
    const Core::Decimal6 level = was->second;
    levelPrices_.erase(was);
    const auto at = levelsAt_.find(level);
    if (at == levelsAt_.end())
        return;
    std::erase(at->second, levelId);
    if (at->second.empty()) {
        levelsAt_.erase(at);
        emptied_.push_back(level);
        dropEmptyRows_.Mark();
        return;
    }
    // Another level stands there still: the row shows it.
    const auto other = depth.GetRecords().find(at->second.back());
    if (other != depth.GetRecords().end())
        if (MarketDepthViewRecordPtr row = Records.FindByKey(level.Count()))
            row->SetVolume(Remote::FromWire(other->second.Volume), other->second.IsBuy);
}

void MarketDepthView::DropEmptyRows()
{
    std::vector<Core::Decimal6> emptied;
    emptied.swap(emptied_);
    for (const Core::Decimal6 level : emptied) {
        if (levelsAt_.contains(level))
            continue;  // a level came back to the price
        if (MarketDepthViewRecordPtr row = Records.FindByKey(level.Count()))
            Records.DeleteObject(row);
        std::erase(markedAtLast_, level.Count());
    }
}

void MarketDepthView::UpdateOwnVolumes(MarketDepthViewRecord& row)
{
    const auto own = ownVolumes_.find(Core::Decimal6::OnGrid(row.Price.Get()));
    if (own != ownVolumes_.end() && row.ApplyOwnVolume(own->first, own->second))
        return;
    row.SelfBuyVolume = 0.0;
    row.SelfSellVolume = 0.0;
}

void MarketDepthView::MarkLast()
{
    std::shared_ptr<Instrument> instrument = Ticker.Get();
    const double last = instrument ? instrument->Last.Get() : 0.0;
    const Core::Decimal6 lastLevel = Core::Decimal6::OnGrid(last);
    std::vector<std::int64_t> atLast;
    if (last > 0 && Records.FindByKey(lastLevel.Count()))
        atLast.push_back(lastLevel.Count());
    // Only the row marked before and the one at the last price change.
    for (const std::int64_t key : markedAtLast_)
        if (MarketDepthViewRecordPtr row = Records.FindByKey(key))
            if (!(last > 0 && row->IsAt(lastLevel)))
                row->MarkAtLast(false);
    for (const std::int64_t key : atLast)
        if (MarketDepthViewRecordPtr row = Records.FindByKey(key))
            row->MarkAtLast(true);
    markedAtLast_ = std::move(atLast);
}

void MarketDepthView::OnOwnVolume(double price, double volume)
{
    try {
        const Core::Decimal6 level = Core::Decimal6::OnGrid(price);
        if (MarketDepthViewRecordPtr row = Records.FindByKey(level.Count()))
            row->ApplyOwnVolume(level, volume);
        if (volume == 0)
            ownVolumes_.erase(level);
        else
            ownVolumes_[level] = volume;
        PublishOwnVolumes();
    }
    QV_CATCH_ALL_LOG
}

void MarketDepthView::PublishOwnVolumes()
{
    std::vector<std::pair<Core::Decimal6, double>> sorted(ownVolumes_.begin(), ownVolumes_.end());
    std::sort(sorted.begin(), sorted.end());
    std::vector<double> pairs;
    pairs.reserve(2 * sorted.size());
    for (const auto& [price, volume] : sorted) {
        pairs.push_back(price.ToDouble());
        pairs.push_back(volume);
    }
    OwnVolumes = std::move(pairs);
}

double MarketDepthView::OwnVolumeAt(double price) const
{
    auto it = ownVolumes_.find(Core::Decimal6::OnGrid(price));
    return it == ownVolumes_.end() ? 0.0 : it->second;
}

bool MarketDepthView::OnSetOrder(bool&, const bool& requested)
{
    COLVANE_DCHECK_UI_THREAD();
    if (GetMode() != Core::bomWork || !requested)
        return true;
    std::shared_ptr<Exchange::Account> account = ResolveAccount();
    if (!account) {
        ReportFailure("No account to place the order from: none of the accounts allows transactions");
        return true;
    }
    ButtonBusy busy(SetOrder);
    try {
        const std::shared_ptr<Instrument> instrument = Ticker.GetRequired();
        Orders()->PlaceOrder(account->Number.Get(), *instrument, Group.Get(), kComment, Price.Get(), Shares.Get(),
                             ShowRefusal());
    } catch (const OrderRefused&) {
        throw;  // the order line shows why
    } catch (const std::exception& e) {
        ReportFailure(e.what());
    }
    return true;
}

std::function<void(const std::string&)> MarketDepthView::ShowRefusal()
{
    OrderRefusal = std::string();
    return [weak = std::weak_ptr<MarketDepthView>(std::static_pointer_cast<MarketDepthView>(shared_from_this()))](
               const std::string& reason) {
        if (const std::shared_ptr<MarketDepthView> view = weak.lock())
            view->OrderRefusal = reason.empty() ? std::string("Refused by the server") : reason;
    };
}

bool MarketDepthView::OnCancelOrders(bool&, const bool& requested)
{
    COLVANE_DCHECK_UI_THREAD();
    if (GetMode() != Core::bomWork || !requested)
        return true;
    ButtonBusy busy(CancelOrders);
    try {
        Orders()->CancelTickerOrders(Ticker.GetRequired()->Ticker.Get(), kCancelSource);
    } catch (const std::exception& e) {
        ReportFailure(e.what());
    }
    return true;
}

void MarketDepthView::ReportFailure(const char* what)
{
    Core::Logging::Error(fmt::format("Market depth {}: {}", GetOID().ToString(), what));
    try {
        Visual::ShowMessageList(0, false, kErrorTitle, {what});
    }
    QV_CATCH_ALL_LOG
}

void MarketDepthView::TakeAccount(const std::shared_ptr<Exchange::Account>& account)
{
    if (account)
        accountNumber_ = account->Number.Get();
    Account.Set(account);
}

std::shared_ptr<Exchange::Account> MarketDepthView::ResolveAccount()
{
    // The accounts of a new login arrive one by one: the default one may
    // stand in until the account of the number the view had arrives.
    const std::shared_ptr<MoneyProcessor> money = Money();
    std::shared_ptr<Exchange::Account> linked = Account.Get();
    std::shared_ptr<Exchange::Account> wanted = accountNumber_.empty() ? nullptr : money->FindAccount(accountNumber_);
    if (wanted) {
        if (wanted != linked)
            Account.Set(wanted);
        return wanted;
    }
    if (linked)
        return linked;
    std::shared_ptr<Exchange::Account> standIn = money->GetDefaultAccount();
    if (standIn)
        Account.Set(standIn);
    return standIn;
}

void MarketDepthView::OnAccountsChanged()
{
    try {
        ResolveAccount();
    }
    QV_CATCH_ALL_LOG
}

}  // namespace Exchange
