#include "CoreObjLib/Process/AssocSupport.h"

#include "CoreObjLib/AttrPath.h"
#include "CoreObjLib/ModeGuard.h"
#include "CoreObjLib/Persistent/IMapper.h"
#include "CoreObjLib/Persistent/PersistentCore.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/QVExcept.h"

namespace Core::ProcessSupport {

IOne2ManyAssocAttr& CollectionOf(IBizObj& target, const Meta::IO2MAssocInfo* assoc, const std::string& path,
                                 const IProcess& process)
{
    IAttr* attr = nullptr;
    if (assoc) {
        attr = &target.GetAttr(assoc->GetID());
    } else {
        AttrPath attrPath(path);
        attr = attrPath.GetValue(target.shared_from_this());
    }
    auto* collection = dynamic_cast<IOne2ManyAssocAttr*>(attr);
    if (!collection)
        QV_THROW("AssocAttr '{}' of process '{}' names no collection of object '{}'", assoc ? assoc->GetName() : path,
                 process.Name.Get(), target.GetClassName());
    return *collection;
}

const Meta::IO2MAssocInfo& CollectionInfoOf(const Meta::IClassInfo& targetClass, const Meta::IO2MAssocInfo* assoc,
                                            const std::string& path, const IProcess& process)
{
    if (assoc)
        return *assoc;
    AttrPath attrPath(path);
    const auto* info = dynamic_cast<const Meta::IO2MAssocInfo*>(attrPath.GetAttrInfo(targetClass));
    if (!info)
        QV_THROW("AssocAttr '{}' of process '{}' names no collection of object '{}'", path, process.Name.Get(),
                 targetClass.GetName());
    return *info;
}

bool SaveObject(const IBizObjPtr& obj, std::vector<std::string>& messages)
{
    if (!obj->GetClassInfo().GetMapper() || Persistent::Save(obj))
        return true;
    messages.push_back(
        fmt::format("Failed to save object '{}' with OID={}", obj->GetClassName(), obj->GetOID().ToString()));
    return false;
}

bool DeleteStoredObject(const IBizObjPtr& obj, std::vector<std::string>& messages)
{
    if (!obj->GetClassInfo().GetMapper() || Persistent::DeleteObject(obj))
        return true;
    messages.push_back(
        fmt::format("Failed to delete object '{}' with OID={}", obj->GetClassName(), obj->GetOID().ToString()));
    return false;
}

bool AddToCollection(ProcessCall& call, const IBizObjPtr& obj, const Meta::IO2MAssocInfo* assoc,
                     const std::string& path, const IProcess& process, std::vector<std::string>& messages)
{
    const IBizObjPtr target = call.GetTarget();
    const BizObjMode oldMode = target->GetMode();
    if (oldMode == bomEdit) {
        // Inside an edit of the target: the edit stores it later.
        CollectionOf(*target, assoc, path, process).AddObject(obj, false);
        obj->SetMode(bomWork);
        return true;
    }
    const ModeGuard editing(*target, bomEdit);
    bool saved = false;
    {
        IOne2ManyAssocAttr& collection = CollectionOf(*target, assoc, path, process);
        collection.AddObject(obj, false);
        obj->SetMode(bomWork);
        saved = SaveObject(obj, messages);
        if (!saved) {
            collection.DeleteObject(obj);
            obj->SetMode(bomEdit);
        }
    }
    return saved;
}

}  // namespace Core::ProcessSupport
