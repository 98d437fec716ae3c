#pragma once
// "DoOrderJob" of a market depth row: a click on one of its cells either
// asks whether to cancel the trader's cancellable orders of that side of the
// instrument (a click on an own-volume cell that shows volume), or opens the
// order form next to the pointer, prefilled from the row: the row's price, 1
// share, the default account; a click on a volume cell proposes the
// opposite order of that volume (hitting the bid, lifting the offer). On
// confirmation it cancels the listed orders or places the order with the
// comment "from MarketDepth".
//
// The orders go through the order processor of the row's view. An order
// the client refuses (OrderCheck.h) is not sent: the form comes back with
// the reason; the server's refusal of one sent shows in the view.
//
// The call's text names the clicked column ("Price", "BuyVolume",
// "SellVolume", "SelfBuyVolume", "SelfSellVolume"). UI thread only.
#include <memory>
#include <string>
#include <vector>

#include "CoreObjLib/IProcess.h"

namespace Exchange {

class ClientOrder;
class OrderProcessor;
class MarketDepthView;

class MarketDepthOrderPrc final : public Core::BizObjImpl<MarketDepthOrderPrc, Core::IProcess> {
public:
    static constexpr const char* kOrderForm = "MarketDepth/MarketDepthOrder.htm";
    static constexpr const char* kQuestionForm = "Common/MsgBoxQuestion.htm";
    // Where the order form opens, from the pointer.
    static constexpr int kOffsetX = 20;
    static constexpr int kOffsetY = 15;

    static void DeclareAttrs(Decl& d);

    bool IsAvailable(const Core::IBizObjPtr& target, const std::vector<Core::IBizObjPtr>& selection) override;
    std::shared_ptr<Core::VisualAction> CreateVisualAction() override;
    // The question (a message list of the orders) or the order form's order.
    Core::IBizObjPtr GetTargetObject(Core::ProcessCall& call) override;
    // Cancels the listed orders still there, or places the edited order.
    bool Run(Core::ProcessCall& call, const Core::IBizObjPtr& obj, std::vector<std::string>& messages) override;

private:
    std::vector<std::weak_ptr<ClientOrder>> toCancel_;
    // The order processor of the clicked row's view.
    std::weak_ptr<OrderProcessor> orders_;
    std::weak_ptr<MarketDepthView> view_;
};

}  // namespace Exchange
