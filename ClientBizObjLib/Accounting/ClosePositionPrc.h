#pragma once
// "Close position": after the trader confirms the list of the selected
// positions, one order per position of the opposite size at the best price
// (a long one sold at the Bid, a short one bought back at the Ask).
#include <string>
#include <vector>

#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/PlainAttr.h"

namespace Exchange {

class ClosePositionPrc final : public Core::BizObjImpl<ClosePositionPrc, Core::IProcess> {
public:
    Core::StringAttr<ClosePositionPrc, 0> Title;
    // One confirmation line per position, e.g. "[Account.Number] : [Ticker.Ticker]".
    Core::StringAttr<ClosePositionPrc, 1> PositionText;

    static void DeclareAttrs(Decl& d);

    // Offered when every selected position's account allows transactions.
    bool IsAvailable(const Core::IBizObjPtr& target, const std::vector<Core::IBizObjPtr>& selection) override;
    std::shared_ptr<Core::VisualAction> CreateVisualAction() override;
    // The confirmation: a message list with one line per position.
    Core::IBizObjPtr GetTargetObject(Core::ProcessCall& call) override;
    // Places the orders, or none of them with one message per refused
    // position: a price of 0, an account that no longer allows transactions,
    // a price or size that cannot be sent. Flat positions are skipped with a
    // message.
    bool Run(Core::ProcessCall& call, const Core::IBizObjPtr& obj, std::vector<std::string>& messages) override;
};

}  // namespace Exchange
