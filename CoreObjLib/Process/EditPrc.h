#pragma once
// The generic process that edits a working copy of the selected object in a
// form and, on OK, merges the changes back and stores the object.
#include <memory>
#include <string>
#include <vector>

#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/PlainAttr.h"

namespace Core {

class EditPrc : public BizObjImpl<EditPrc, IProcess> {
public:
    StringAttr<EditPrc, 0> Form;

    static void DeclareAttrs(Decl& d);

    bool Run(ProcessCall& call, const IBizObjPtr& obj, std::vector<std::string>& messages) override;
    IBizObjPtr GetTargetObject(ProcessCall& call) override;
    // Only for a selected object of exactly the class the process is on.
    bool IsAvailable(const IBizObjPtr& target, const std::vector<IBizObjPtr>& selection) override;
    void CheckInit() override;
    std::shared_ptr<VisualAction> CreateVisualAction() override;

    // Copies every attribute, the identifier included; collection members are
    // copied into objects with their own identifiers. The copy reports no
    // modification and never reads storage for its collections.
    static void MakeWorkingCopy(const IBizObjPtr& source, const IBizObjPtr& destination);
    // Takes the modified attributes of the working copy into the edited
    // object; collections take the copy's members in the copy's order. The
    // members that leave the edited object (at any depth) go to removed.
    static void MergeBack(const IBizObjPtr& copy, const IBizObjPtr& edited, std::vector<IBizObjPtr>* removed = nullptr);
};

}  // namespace Core
