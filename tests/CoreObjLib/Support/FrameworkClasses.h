#pragma once
// Registers and initialises the framework's own classes (processes, visual
// actions, message lists) for tests that run processes.
#include <sstream>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include "CoreObjLib/Process/AddPrc.h"
#include "CoreObjLib/Process/BuildObjectPrc.h"
#include "CoreObjLib/Process/CopyPrc.h"
#include "CoreObjLib/Process/DeletePrc.h"
#include "CoreObjLib/Process/EditPrc.h"
#include "CoreObjLib/Process/FakePrc.h"
#include "CoreObjLib/Process/InnerProcess.h"
#include "CoreObjLib/Process/MessageList.h"
#include "CoreObjLib/Process/UiHost.h"
#include "CoreObjLib/Process/VisualActions.h"
#include "CoreObjLib/ResourceData.h"
#include "tests/CoreObjLib/Support/TestSupport.h"

namespace TestSupport {

inline void UseFrameworkClasses()
{
    Use<Core::MessageListItem>("MessageListItem", 0);
    Use<Core::MessageList>("MessageList", 0);
    Use<Visual::CloseFormAction>("CloseFormAction");
    Use<Visual::NoAction>("NoAction");
    Use<Core::AddPrc>("AddPrc", 0);
    Use<Core::BuildObjectPrc>("BuildObjectPrc", 0);
    Use<Core::CopyPrc>("CopyPrc", 0);
    Use<Core::DeletePrc>("DeletePrc", 0);
    Use<Core::EditPrc>("EditPrc", 0);
    Use<Core::FakePrc>("FakePrc", 0);
    Use<Visual::ShowFormAction>("ShowFormAction");
    Use<Visual::ShowViewAction>("ShowViewAction");
    Use<Core::InnerProcess>("InnerProcess", 0);
}

// Applies the program's class metadata to the classes registered here, once.
inline void LoadFrameworkMetainfo()
{
    static const bool loaded = [] {
        UseFrameworkClasses();
        boost::property_tree::ptree document;
        std::istringstream in(Core::ResourceData::Load("metainfo", "xml"));
        boost::property_tree::read_xml(in, document);
        for (const auto& [tag, element] : document.get_child("Metainfo")) {
            if (tag != "Object")
                continue;
            auto* cls =
                Core::Meta::BizObjFactory::Instance().FindClassInfo(element.get<std::string>("<xmlattr>.Class"), false);
            if (cls)
                cls->LoadMetainfo(element);
        }
        return true;
    }();
    (void)loaded;
}

}  // namespace TestSupport
