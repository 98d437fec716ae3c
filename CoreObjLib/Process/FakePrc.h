#pragma once
// The generic process that only runs a named visual action on the selected
// object (closing a form, showing one, opening a view).
#include <memory>
#include <string>
#include <vector>

#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/PlainAttr.h"

namespace Core {

class FakePrc : public BizObjImpl<FakePrc, IProcess> {
public:
    StringAttr<FakePrc, 0> VisualAction;  // class name of the action

    static void DeclareAttrs(Decl& d);

    bool Run(ProcessCall& call, const IBizObjPtr& obj, std::vector<std::string>& messages) override;
    IBizObjPtr GetTargetObject(ProcessCall& call) override;
    bool IsAvailable(const IBizObjPtr& target, const std::vector<IBizObjPtr>& selection) override;
    void CheckInit() override;
    std::shared_ptr<Core::VisualAction> CreateVisualAction() override;
};

}  // namespace Core
