#include "CoreObjLib/Process/BuildObjectPrc.h"

#include <boost/property_tree/ptree.hpp>

#include "CoreObjLib/AttrPath.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/ProcessCall.h"

namespace Core {

void BuildObjectPrc::DeclareAttrs(Decl& d)
{
    COLVANE_ATTR(d, IsModal);
    COLVANE_ATTR(d, Object);
}

void BuildObjectPrc::LoadMetainfo(const boost::property_tree::ptree& element)
{
    IProcess::LoadMetainfo(element);
    for (const auto& [tag, child] : element) {
        if (tag != "SetAttr")
            continue;
        copies_.try_emplace(child.get<std::string>("<xmlattr>.src"), child.get<std::string>("<xmlattr>.dst"));
    }
}

std::shared_ptr<VisualAction> BuildObjectPrc::CreateVisualAction()
{
    return MakeVisualAction(IsModal.Get() ? "ShowFormAction" : "ShowViewAction");
}

IBizObjPtr BuildObjectPrc::GetTargetObject(ProcessCall& call)
{
    return BuildObject(call.selection.empty() ? nullptr : call.selection.front());
}

IBizObjPtr BuildObjectPrc::BuildObject(const IBizObjPtr& source)
{
    Meta::IClassInfo* cls =
        Object.IsEmpty() ? GetObjectClassInfo() : Meta::BizObjFactory::Instance().FindClassInfo(Object.Get(), true);
    IBizObjPtr obj = cls->CreateObject(Uuid{});
    if (source) {
        for (const auto& [from, to] : copies_) {
            IAttr* destination = AttrPath(to).GetValue(obj);
            IAttr* value = AttrPath(from).GetValue(source);
            // An empty link on either path leaves nothing to copy.
            if (destination && value)
                destination->Assign(*value, false);
        }
    }
    obj->SetMode(bomWork);
    return obj;
}

bool BuildObjectPrc::Run(ProcessCall&, const IBizObjPtr&, std::vector<std::string>&)
{
    return true;
}

}  // namespace Core
