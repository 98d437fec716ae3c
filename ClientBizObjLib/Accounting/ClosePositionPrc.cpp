#include "ClientBizObjLib/Accounting/ClosePositionPrc.h"

#include <cmath>

#include <fmt/format.h>

#include "ClientBizObjLib/Accounting/Account.h"
#include "ClientBizObjLib/Accounting/MoneyProcessor.h"
#include "ClientBizObjLib/Accounting/Position.h"
#include "ClientBizObjLib/Execution/OrderCheck.h"
#include "ClientBizObjLib/Execution/OrderProcessor.h"
#include "CoreObjLib/Process/MessageList.h"
#include "CoreObjLib/Process/VisualActions.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/TextTemplate.h"
#include "CoreObjLib/TextUtils.h"
#include "Platform/System/ThreadCheck.h"
#include "Protocol/Packets/Decimal.h"

namespace Exchange {

namespace {

std::shared_ptr<Position> AsPosition(const Core::IBizObjPtr& obj)
{
    auto position = std::dynamic_pointer_cast<Position>(obj);
    if (!position)
        QV_THROW("Close position called on object of class '{}'", obj ? obj->GetClassName() : std::string("none"));
    return position;
}

// The shares to close: none once the account no longer holds the position
// (a packet closed it while the question was open; the object keeps the
// shares it last had).
double HeldShares(const std::shared_ptr<Position>& position, const Account& account, const Instrument& instrument)
{
    return account.FindPosition(instrument.Ticker.Get()) == position ? position->Shares.Get() : 0.0;
}

double ClosingPrice(const Position& position, const Instrument& instrument)
{
    return position.Shares.Get() > 0 ? instrument.Bid.Get() : instrument.Ask.Get();
}

// Why the value cannot travel as a six-place decimal (the conversion's own
// text), or empty when it can.
std::string WhyNotSendable(double value)
{
    try {
        (void)Remote::ToWire(value);
        return {};
    } catch (const std::exception& e) {
        return e.what();
    }
}

}  // namespace

void ClosePositionPrc::DeclareAttrs(Decl& d)
{
    COLVANE_ATTR(d, Title);
    COLVANE_ATTR(d, PositionText);
}

bool ClosePositionPrc::IsAvailable(const Core::IBizObjPtr&, const std::vector<Core::IBizObjPtr>& selection)
{
    if (selection.empty())
        return false;
    for (const Core::IBizObjPtr& obj : selection)
        if (!AsPosition(obj)->Account.GetChecked()->AllowTransaction.Get())
            return false;
    return true;
}

std::shared_ptr<Core::VisualAction> ClosePositionPrc::CreateVisualAction()
{
    return Core::MakeVisualAction("ShowFormAction");
}

Core::IBizObjPtr ClosePositionPrc::GetTargetObject(Core::ProcessCall& call)
{
    auto confirmation = Core::MessageList::Create();
    confirmation->Title = Title.Get();
    for (const Core::IBizObjPtr& obj : call.selection)
        confirmation->AddItem(Core::ExpandTemplate(PositionText.Get(), obj));
    return confirmation;
}

bool ClosePositionPrc::Run(Core::ProcessCall& call, const Core::IBizObjPtr&, std::vector<std::string>& messages)
{
    COLVANE_DCHECK_UI_THREAD();
    // Checking pass: the packets handled while the question was open may
    // have changed the positions and the accounts.
    std::vector<std::string> refusals;
    for (const Core::IBizObjPtr& obj : call.selection) {
        std::shared_ptr<Position> position = AsPosition(obj);
        std::shared_ptr<Instrument> instrument = position->GetChecked();
        std::shared_ptr<Account> account = position->Account.GetChecked();
        const double shares = HeldShares(position, *account, *instrument);
        const double price = ClosingPrice(*position, *instrument);
        const std::string& number = account->Number.Get();
        const std::string& ticker = instrument->Ticker.Get();
        if (!account->AllowTransaction.Get()) {
            refusals.push_back(fmt::format("Transactions on the account {} are not allowed", number));
        } else if (shares == 0) {
            messages.push_back(fmt::format("{} : {} is flat: nothing to close", number, ticker));
        } else if (price == 0) {
            refusals.push_back(fmt::format("Can't close {} : {} {} by 0", number, ticker, Core::FormatDouble(shares)));
        } else if (std::string why = WhyNotSendable(price); !why.empty()) {
            refusals.push_back(
                fmt::format("Can't close {} : {} {}: {}", number, ticker, Core::FormatDouble(shares), why));
        } else if (std::string why = WhyNotSendable(-shares); !why.empty()) {
            refusals.push_back(
                fmt::format("Can't close {} : {} {}: {}", number, ticker, Core::FormatDouble(shares), why));
        } else if (shares != std::trunc(shares)) {
            refusals.push_back(fmt::format("Can't close {} : {} {}: not a whole number of shares", number, ticker,
                                           Core::FormatDouble(shares)));
        } else if (const OrderRefusal refusal = CheckOrder(price, -shares, instrument->PriceStep.Get())) {
            refusals.push_back(
                fmt::format("Can't close {} : {} {}: {}", number, ticker, Core::FormatDouble(shares), refusal.text));
        }
    }
    if (!refusals.empty()) {
        messages.insert(messages.begin(), refusals.begin(), refusals.end());
        return false;
    }
    // Order pass: the values are read anew. Each order goes through the
    // order processor of its account's money processor.
    for (const Core::IBizObjPtr& obj : call.selection) {
        std::shared_ptr<Position> position = AsPosition(obj);
        std::shared_ptr<Instrument> instrument = position->GetChecked();
        std::shared_ptr<Account> account = position->Account.GetChecked();
        const double shares = HeldShares(position, *account, *instrument);
        if (shares == 0)
            continue;
        const std::shared_ptr<MoneyProcessor> money = account->GetProcessor();
        if (!money)
            QV_THROW("Not connected to the server");
        money->Orders()->PlaceOrder(account->Number.Get(), instrument->Ticker.Get(), position->Group.Get(),
                                    "from MoneyProcessor", ClosingPrice(*position, *instrument), -shares);
    }
    return true;
}

}  // namespace Exchange
