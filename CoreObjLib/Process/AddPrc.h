#pragma once
// The generic process that adds a new object to a collection.
#include <memory>
#include <string>
#include <vector>

#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/PlainAttr.h"

namespace Core {

// Makes a new object of its class, shows it in a form, and on OK adds it to
// the target's collection (AssocAttr, or the descriptor given in code) and
// stores it.
class AddPrc : public BizObjImpl<AddPrc, IProcess> {
public:
    StringAttr<AddPrc, 0> AssocAttr;

    static void DeclareAttrs(Decl& d);

    bool Run(ProcessCall& call, const IBizObjPtr& obj, std::vector<std::string>& messages) override;
    IBizObjPtr GetTargetObject(ProcessCall& call) override;
    void CheckInit() override;
    void SetAssocAttr(Meta::IO2MAssocInfo* assoc) override { assoc_ = assoc; }
    std::shared_ptr<VisualAction> CreateVisualAction() override;

    const Meta::IO2MAssocInfo* GetAssocInfo() const noexcept { return assoc_; }

private:
    Meta::IO2MAssocInfo* assoc_ = nullptr;
};

}  // namespace Core
