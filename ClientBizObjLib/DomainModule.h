#pragma once
// A domain module: one folder and library of ClientBizObjLib per subject.
// It owns one header/source pair per class, Classes.cpp (its registration
// rows), Module.cpp (this description: its rows, its metadata fragment and
// the function that installs its packet handlers and login hooks with the
// session) and metainfo.xml (its classes' metadata, embedded by its library).
// The program's composition root (Colvane/AppClasses.cpp) registers the rows
// after the framework's, loads each fragment after the program's metadata and
// installs every module at start-up.
#include <span>
#include <string_view>

#include "CoreObjLib/Meta/Registration.h"

namespace Remote {
struct SessionServices;
}

namespace Domain {

struct DomainModule {
    const char* name;  // the module's folder, e.g. "Schedule"
    std::span<const Core::Meta::ClassRow> classes;
    std::string_view metainfo;  // a <Metainfo> document
    void (*install)(Remote::SessionServices& session);
};

}  // namespace Domain

// The metadata fragment that the module's library embeds (its metainfo.xml),
// as text; used once in the module's Module.cpp, at namespace scope.
#define COLVANE_MODULE_METAINFO(module)                                                                                \
    extern const unsigned char colvane_##module##_metainfo[];                                                          \
    extern const unsigned long colvane_##module##_metainfo_size;                                                       \
    namespace {                                                                                                        \
    std::string_view ModuleMetainfo()                                                                                  \
    {                                                                                                                  \
        return {reinterpret_cast<const char*>(colvane_##module##_metainfo),                                            \
                static_cast<std::size_t>(colvane_##module##_metainfo_size)};                                           \
    }                                                                                                                  \
    }
