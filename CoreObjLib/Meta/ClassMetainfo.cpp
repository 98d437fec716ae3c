// How a class takes its element of the class metadata document.
#include <boost/property_tree/ptree.hpp>

#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/Meta/IAttrInfo.h"
#include "CoreObjLib/Meta/IClassInfo.h"
#include "CoreObjLib/Persistent/XML/SimpleXMLMapper.h"
#include "CoreObjLib/QVExcept.h"

namespace Core::Meta {

namespace {

using boost::property_tree::ptree;

// The process of the element's name on the class or an ancestor; else a new
// one of the element's "Class", registered on the class.
IProcessPtr ProcessFor(IClassInfo& cls, const ptree& element)
{
    const auto name = element.get<std::string>("<xmlattr>.Name");
    if (IProcessPtr found = cls.FindProcess(name, false))
        return found;
    const auto className = element.get<std::string>("<xmlattr>.Class");
    IClassInfo* processClass = BizObjFactory::Instance().FindClassInfo(className, true);
    if (!processClass->IsKindOf(ClassInfo<IProcess>::Instance()))
        QV_THROW("Class '{}' of process '{}' in object '{}' is not a process", className, name, cls.GetName());
    auto process = std::static_pointer_cast<IProcess>(processClass->CreateObject(Uuid{}));
    process->Name = name;
    cls.RegisterProcess(process);
    return process;
}

}  // namespace

void IClassInfo::LoadMetainfo(const ptree& element)
{
    SetScreenName(element.get<std::string>("<xmlattr>.ScreenName", name_));
    strings_.Load(element);

    if (auto attrs = element.get_child_optional("Attrs")) {
        for (const auto& [tag, child] : *attrs) {
            if (tag != "Attr")
                continue;
            GetAttrInfoByName(child.get<std::string>("<xmlattr>.Name"), true)->LoadMetainfo(child);
        }
    }

    const auto processes = element.get_child_optional("Processes");
    if (!processes)
        return;
    for (const auto& [tag, child] : *processes) {
        if (tag != "Process")
            continue;
        IProcessPtr process = ProcessFor(*this, child);
        Persistent::SimpleXMLMapper::LoadObject(child, process);
        process->LoadMetainfo(child);
    }
    for (const auto& [processName, process] : processes_)
        process->CheckInit();
}

}  // namespace Core::Meta
