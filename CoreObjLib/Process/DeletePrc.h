#pragma once
// The generic process that asks for confirmation, then removes the selected
// objects from a collection and deletes them from storage.
#include <memory>
#include <string>
#include <vector>

#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/PlainAttr.h"

namespace Core {

class DeletePrc : public BizObjImpl<DeletePrc, IProcess> {
public:
    StringAttr<DeletePrc, 0> Form;  // not stored; empty reads the class string "Form"
    StringAttr<DeletePrc, 1> DisplayMessage;  // template of one line per object, e.g. "[Ticker.Ticker]"
    StringAttr<DeletePrc, 2> AssocAttr;
    StringAttr<DeletePrc, 3> Title;  // empty reads the class string "Title"

    static void DeclareAttrs(Decl& d);

    bool Run(ProcessCall& call, const IBizObjPtr& obj, std::vector<std::string>& messages) override;
    // The confirmation: a message list with the title and one line per object.
    IBizObjPtr GetTargetObject(ProcessCall& call) override;
    // Only for a selected object of exactly the class the process is on.
    bool IsAvailable(const IBizObjPtr& target, const std::vector<IBizObjPtr>& selection) override;
    void CheckInit() override;
    void SetAssocAttr(Meta::IO2MAssocInfo* assoc) override { assoc_ = assoc; }
    // A form action showing this process's Form.
    std::shared_ptr<VisualAction> CreateVisualAction() override;

private:
    // Getter hooks: an empty value reads the class string of the name.
    void FormDefault(std::string& stored);
    void TitleDefault(std::string& stored);
    void ClassStringDefault(std::string& stored, const std::string& name) const;

    Meta::IO2MAssocInfo* assoc_ = nullptr;
};

}  // namespace Core
