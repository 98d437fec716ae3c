#include "CoreObjLib/Meta/Registration.h"

#include <cstring>

#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/Meta/IClassInfo.h"

namespace Core::Meta {

void RegisterClasses(std::span<const ClassRow> rows)
{
    for (const ClassRow& row : rows) {
        IClassInfo& info = row.classInfo();
        if (!info.GetName().empty())
            continue;  // registered already
        info.Register(row.name, row.isAbstract, row.priority);
        if (std::strcmp(row.ns, "Core") == 0)
            BizObjFactory::Instance().KeepRegistered(info);
        if (row.singletonOid)
            info.SetSingletonOID(row.singletonOid);
    }
}

void RegisterProgramClasses()
{
    RegisterClasses(ProgramClasses());
}

}  // namespace Core::Meta
