#pragma once
// The requests a trader makes of the server about one position: moving it to
// another group ("Change position group", "Remove position from group") and
// exercising a long option position ("Expiration request"). The client
// changes nothing itself: the server's position and account packets bring
// the result.
#include <memory>
#include <string>
#include <vector>

#include "ClientBizObjLib/Accounting/Position.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"
#include "CoreObjLib/Process/DeletePrc.h"

namespace Exchange {

// The form's object of "Change position group": the new name, and its
// "Send".
class ChangePosGroupObj final : public Core::BizObjImpl<ChangePosGroupObj, Core::BizObj> {
public:
    Core::StringAttr<ChangePosGroupObj, 0> NewGroup;
    Core::One2OneAssocAttr<ChangePosGroupObj, Position, Core::HoldStrong, 1> Pos;

    static void DeclareAttrs(Decl& d);

    // Sends the name without its leading and trailing blanks; a name that is
    // empty that way, or the position's group already, is refused with
    // "Wrong position group name".
    bool Send(Core::ProcessCall& call, const Core::IBizObjPtr& obj, std::vector<std::string>& messages);
};

class ChangePosGroupPrc final : public Core::BizObjImpl<ChangePosGroupPrc, Core::IProcess> {
public:
    // One position chosen.
    bool IsAvailable(const Core::IBizObjPtr& target, const std::vector<Core::IBizObjPtr>& selection) override;
    std::shared_ptr<Core::VisualAction> CreateVisualAction() override;
    // A new ChangePosGroupObj on the position, with its group.
    Core::IBizObjPtr GetTargetObject(Core::ProcessCall& call) override;
    bool Run(Core::ProcessCall& call, const Core::IBizObjPtr& obj, std::vector<std::string>& messages) override;
};

// After the question, an empty group for every chosen position.
class RemovePosFromGroupPrc final : public Core::BizObjImpl<RemovePosFromGroupPrc, Core::DeletePrc> {
public:
    // The first object chosen is a position in a group.
    bool IsAvailable(const Core::IBizObjPtr& target, const std::vector<Core::IBizObjPtr>& selection) override;
    void CheckInit() override {}
    bool Run(Core::ProcessCall& call, const Core::IBizObjPtr& obj, std::vector<std::string>& messages) override;
};

// The form's object of "Expiration request": how many contracts, and its
// "Send".
class ExpirationRequestObj final : public Core::BizObjImpl<ExpirationRequestObj, Core::BizObj> {
public:
    Core::DoubleAttr<ExpirationRequestObj, 0> Shares;
    Core::One2OneAssocAttr<ExpirationRequestObj, Position, Core::HoldStrong, 1> Pos;

    static void DeclareAttrs(Decl& d);

    // Sends a whole number of contracts from 1 to the position's shares;
    // anything else (a part of one, not a number) is refused with "Wrong
    // shares count".
    bool Send(Core::ProcessCall& call, const Core::IBizObjPtr& obj, std::vector<std::string>& messages);
};

class ExpirationRequestPrc final : public Core::BizObjImpl<ExpirationRequestPrc, Core::IProcess> {
public:
    // The first object chosen is a long option position.
    bool IsAvailable(const Core::IBizObjPtr& target, const std::vector<Core::IBizObjPtr>& selection) override;
    std::shared_ptr<Core::VisualAction> CreateVisualAction() override;
    // A new ExpirationRequestObj on the position, with its shares.
    Core::IBizObjPtr GetTargetObject(Core::ProcessCall& call) override;
    bool Run(Core::ProcessCall& call, const Core::IBizObjPtr& obj, std::vector<std::string>& messages) override;
};

}  // namespace Exchange
