#pragma once
// The generic process that copies the selected object, with copies of the
// members of its collections, and adds the copy to a collection.
#include <memory>
#include <string>
#include <vector>

#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/PlainAttr.h"

namespace Core {

class CopyPrc : public BizObjImpl<CopyPrc, IProcess> {
public:
    StringAttr<CopyPrc, 0> AssocAttr;

    static void DeclareAttrs(Decl& d);

    bool Run(ProcessCall& call, const IBizObjPtr& obj, std::vector<std::string>& messages) override;
    IBizObjPtr GetTargetObject(ProcessCall& call) override;
    bool IsAvailable(const IBizObjPtr& target, const std::vector<IBizObjPtr>& selection) override;
    void CheckInit() override;
    void SetAssocAttr(Meta::IO2MAssocInfo* assoc) override { assoc_ = assoc; }
    std::shared_ptr<VisualAction> CreateVisualAction() override;

    // Copies every attribute but OID and ClassName from source to destination
    // (of the same class); collection members are copied into new objects with
    // new identifiers, one-to-one links point to the same targets. The copy
    // reports no modification.
    static void CopyObject(const IBizObjPtr& source, const IBizObjPtr& destination);

private:
    Meta::IO2MAssocInfo* assoc_ = nullptr;
};

}  // namespace Core
