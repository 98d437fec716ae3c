#pragma once
// One kind of strategy the strategy selector offers, with the process
// "Start strategy" that makes strategies of that kind from the dropped rows
// and places them. UI thread only.
//
// A one-instrument kind makes one strategy per row: every strategy is made
// and filled first (a row the kind refuses ends the run with nothing
// placed), then placed one by one; a placement the server refuses ends the
// run with the reason and names what was placed and what was not, and the
// placed rows leave the selector, so that running the kind again places
// only the rest. Any other kind makes one strategy of every row. A failure
// keeps the dialog open and is its result text.
#include <memory>
#include <string>
#include <vector>

#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"

namespace Core {
class ProcessCall;
}

namespace ExecStrategy {

class StrategySelector;

class StrategyItem final : public Core::BizObjImpl<StrategyItem, Core::BizObj> {
public:
    Core::One2OneAssocAttr<StrategyItem, StrategySelector, Core::HoldWeak, 0> StgSelector;
    Core::StringAttr<StrategyItem, 1> Name;
    Core::StringAttr<StrategyItem, 2> StgClassName;

    static void DeclareAttrs(Decl& d);

    // The action of "Start strategy": true when every row became a placed
    // strategy; else false with one message.
    bool StartStrategy(Core::ProcessCall& call, const Core::IBizObjPtr& obj, std::vector<std::string>& messages);

private:
    bool Start(std::vector<std::string>& messages);
};

}  // namespace ExecStrategy
