#pragma once
// One kind of strategy the strategy selector offers, with the process
// "Start strategy" that makes strategies of that kind from the dropped rows
// and places them. UI thread only.
//
// A one-instrument kind makes one strategy per row: every strategy is made
// and filled first (a row the kind refuses ends the run with nothing
// placed), then placed one by one, each once the server has answered the
// last; a placement the server refuses (or does not hold after a lost
// answer) ends the run with the reason and names what was placed and what
// was not, and the placed rows leave the selector, so that running the kind
// again places only the rest, under the same ids. Any other kind makes one
// strategy of every row.
//
// Nothing waits for the server: the process returns once the first
// placement is sent, the dialog stays open and shows what it awaits (the
// selector's Status), and closes once every strategy is placed; a failure
// stays as its status, and also goes to the message centre (the dialog may
// have been left). A run that ends before the process returns (a failure
// found before sending, an answer at once) is the process's result as
// before.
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
