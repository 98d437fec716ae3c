#pragma once
// The program's classes with their metadata, as start-up leaves them, and a
// local database of the program's schema in a temporary folder.
#include <memory>
#include <string>

#include "Colvane/AppClasses.h"
#include "Colvane/Startup.h"
#include "tests/Colvane/Support/ChildProcess.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/Persistent/IContext.h"
#include "CoreObjLib/ResourceData.h"

namespace ShellTest {

inline void StartClasses()
{
    static const bool done = [] {
        Colvane::RegisterAllClasses();
        Colvane::LoadAllMetainfo();
        return true;
    }();
    (void)done;
}

class LocalDb {
public:
    LocalDb()
    {
        StartClasses();
        context = Colvane::MakeLocalDatabase(path);
        context->Initialize();
    }
    ~LocalDb() { Close(); }
    void Close()
    {
        if (!context)
            return;
        context->Shutdown();
        for (const Core::Meta::ClassRow& row : Colvane::AllClassRows())
            if (row.storage == Core::Meta::ClassStorage::Database)
                row.classInfo().SetMapper(nullptr);
        context.reset();
    }

    ColvaneTest::TempDir dir;
    std::string path = (dir / "qv.sqlite").string();
    std::unique_ptr<Core::Persistent::IContext> context;
};

}  // namespace ShellTest
