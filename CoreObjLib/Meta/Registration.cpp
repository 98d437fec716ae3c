#include "CoreObjLib/Meta/Registration.h"

#include <memory>

#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/Meta/IClassInfo.h"
#include "CoreObjLib/Persistent/IContext.h"
#include "CoreObjLib/Persistent/SQLite/DbMapper.h"

namespace Core::Meta {

void RegisterClasses(std::span<const ClassRow> rows)
{
    for (const ClassRow& row : rows) {
        IClassInfo& info = row.classInfo();
        if (!info.GetName().empty())
            continue;  // registered already
        info.Register(row.name, row.isAbstract, row.priority);
        if (row.keptAtLogin)
            BizObjFactory::Instance().KeepRegistered(info);
        if (row.singletonOid)
            info.SetSingletonOID(row.singletonOid);
    }
}

void RegisterMappers(std::span<const ClassRow> rows, Core::Persistent::IContext& context)
{
    for (const ClassRow& row : rows)
        if (row.storage == ClassStorage::Database)
            context.RegisterMapper(row.classInfo(), std::make_unique<Core::Persistent::DbMapper>());
}

void RegisterProgramClasses()
{
    RegisterClasses(ProgramClasses());
}

}  // namespace Core::Meta
