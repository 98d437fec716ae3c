#include "ClientBizObjLib/MarketDepth/MarketDepthOrderPrc.h"

#include <exception>

#include <fmt/format.h>

#include "ClientBizObjLib/Accounting/Account.h"
#include "ClientBizObjLib/Accounting/MoneyProcessor.h"
#include "ClientBizObjLib/Execution/ClientOrder.h"
#include "ClientBizObjLib/Execution/OrderProcessor.h"
#include "ClientBizObjLib/MarketDepth/MarketDepthOrder.h"
#include "ClientBizObjLib/MarketDepth/MarketDepthView.h"
#include "ClientBizObjLib/MarketDepth/MarketDepthViewRecord.h"
#include "CoreObjLib/Logger.h"
#include "CoreObjLib/Process/MessageList.h"
#include "CoreObjLib/Process/VisualActions.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/System/ThreadCheck.h"
#include "Platform/Ui/Screen.h"

namespace Exchange {

namespace {

std::shared_ptr<MarketDepthViewRecord> ClickedRow(const Core::ProcessCall& call)
{
    auto row =
        call.selection.empty() ? nullptr : std::dynamic_pointer_cast<MarketDepthViewRecord>(call.selection.front());
    if (!row)
        QV_THROW("DoOrderJob called on object of class '{}'",
                 call.selection.empty() || !call.selection.front() ? std::string("none")
                                                                   : call.selection.front()->GetClassName());
    return row;
}

// Only an order the server can cancel now is offered for canceling.
bool Cancellable(const ClientOrder& order)
{
    return order.CanCancel.Get() && order.ID.Get() != 0;
}

}  // namespace

void MarketDepthOrderPrc::DeclareAttrs(Decl&)
{}

bool MarketDepthOrderPrc::IsAvailable(const Core::IBizObjPtr&, const std::vector<Core::IBizObjPtr>& selection)
{
    return !selection.empty();
}

std::shared_ptr<Core::VisualAction> MarketDepthOrderPrc::CreateVisualAction()
{
    return Core::MakeVisualAction("ShowFormAction");
}

Core::IBizObjPtr MarketDepthOrderPrc::GetTargetObject(Core::ProcessCall& call)
{
    COLVANE_DCHECK_UI_THREAD();
    toCancel_.clear();
    auto& action = dynamic_cast<Visual::ShowFormAction&>(*GetVisualAction());
    std::shared_ptr<MarketDepthViewRecord> row = ClickedRow(call);
    const std::shared_ptr<MarketDepthView> view = row->View.GetChecked();
    const Domain::Services& services = view->GetServices();
    const std::shared_ptr<OrderProcessor> orders = services.Orders ? services.Orders() : nullptr;
    const std::shared_ptr<MoneyProcessor> money = services.Money ? services.Money() : nullptr;
    if (!orders || !money)
        QV_THROW("Not connected to the server");
    orders_ = orders;
    view_ = view;
    const std::string& column = call.text;
    const double price = row->Price.Get();

    double own = 0;
    if (column == "SelfBuyVolume")
        own = row->SelfBuyVolume.Get();
    else if (column == "SelfSellVolume")
        own = row->SelfSellVolume.Get();
    if (own != 0) {
        const std::string ticker = view->Ticker.GetRequired()->Ticker.Get();
        auto question = Core::MessageList::Create();
        question->Title =
            Core::Meta::ClassInfo<Core::MessageList>::Instance().GetStrings().GetString("CancelOrdersTitle");
        for (const ClientOrderPtr& order : orders->ActiveOrders) {
            const double shares = order->Shares.Get();
            const bool sameSide = (own > 0 && shares > 0) || (own < 0 && shares < 0);
            if (order->GetTicker() != ticker || !sameSide || !Cancellable(*order))
                continue;
            question->AddItem(order->ToString());
            toCancel_.push_back(order);
        }
        if (!toCancel_.empty()) {
            action.Form = kQuestionForm;
            return question;
        }
    }

    const Platform::Ui::Point pointer = Platform::Ui::Screen::Instance().CursorPos();
    action.X = pointer.x + kOffsetX;
    action.Y = pointer.y + kOffsetY;
    action.Form = kOrderForm;
    auto order = MarketDepthOrder::Create();
    order->Account.Set(money->GetDefaultAccount());
    order->Ticker.Set(view->Ticker.Get());
    order->Price = price;
    order->Shares = 1.0;
    if (column == "SelfBuyVolume" || column == "BuyVolume")
        order->Shares = -row->BuyVolume.Get();
    else if (column == "SelfSellVolume" || column == "SellVolume")
        order->Shares = row->SellVolume.Get();
    return order;
}

bool MarketDepthOrderPrc::Run(Core::ProcessCall&, const Core::IBizObjPtr& obj, std::vector<std::string>& messages)
{
    COLVANE_DCHECK_UI_THREAD();
    if (!toCancel_.empty()) {
        std::vector<std::weak_ptr<ClientOrder>> orders;
        orders.swap(toCancel_);
        for (const std::weak_ptr<ClientOrder>& weak : orders) {
            std::shared_ptr<ClientOrder> order = weak.lock();
            if (!order)
                continue;
            Core::Logging::Info(fmt::format("Canceling order '{}' from market depth", order->ToString()));
            order->Cancel();
        }
        return true;
    }
    if (auto order = std::dynamic_pointer_cast<MarketDepthOrder>(obj)) {
        // A refusal (a price or quantity that cannot be sent, a call that
        // cannot be written) is shown, and the form comes back to be mended.
        order->Refusal = std::string();
        order->RefusedField = std::string();
        try {
            const std::shared_ptr<Instrument> instrument = order->Ticker.GetRequired();
            const std::string account = order->Account.GetChecked()->Number.Get();
            const std::shared_ptr<OrderProcessor> orders = orders_.lock();
            if (!orders)
                QV_THROW("Not connected to the server");
            const std::shared_ptr<MarketDepthView> view = view_.lock();
            orders->PlaceOrder(account, *instrument, order->Group.Get(), MarketDepthView::kComment, order->Price.Get(),
                               order->Shares.Get(), view ? view->ShowRefusal() : OrderProcessor::RefusalListener());
        } catch (const OrderRefused& e) {
            // Shown on the form, which comes back to be mended.
            order->Refusal = std::string(e.what());
            order->RefusedField = std::string(e.field == OrderRefusal::Field::Shares ? "Shares" : "Price");
            return false;
        } catch (const std::exception& e) {
            Core::Logging::Error(fmt::format("Order from market depth not placed: {}", e.what()));
            messages.push_back(e.what());
            return false;
        }
    }
    return true;
}

}  // namespace Exchange
