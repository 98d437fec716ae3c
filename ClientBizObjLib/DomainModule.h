#pragma once
// A domain module: one folder and library of ClientBizObjLib per subject.
// It owns one header/source pair per class, Classes.cpp (its registration
// rows), Module.cpp (this description: its rows, its metadata fragment and
// the function that installs its packet handlers and login hooks with the
// session) and metainfo.xml (its classes' metadata, embedded by its library).
// The program's composition root (Colvane/AppClasses.cpp) registers the rows
// after the framework's, loads each fragment after the program's metadata and
// installs every module at start-up.
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "CoreObjLib/Meta/Registration.h"

namespace Exchange {
class InstrumentProvider;
class MoneyProcessor;
class OrderProcessor;
class PriceModel;
}  // namespace Exchange

namespace Remote {
class RemoteDataFeed;
struct ServerPort;
struct SessionServices;
}  // namespace Remote

namespace Domain {

// The services the program hands to its modules when it installs them: the
// instrument catalogue, the data feed, the money and order processors, the
// option price model and the port to the server. Each is a lookup that a
// module's hook calls when it first needs the service, so the program still
// makes its services in the order its session first uses them and releases
// them in the reverse order at exit. The composition root builds the
// program's set once; a test hands lookups of objects of its own. A module
// calls only the lookups of the services it uses.
struct Services {
    std::function<std::shared_ptr<Exchange::InstrumentProvider>()> Instruments;
    std::function<Remote::RemoteDataFeed&()> Feed;
    std::function<std::shared_ptr<Exchange::MoneyProcessor>()> Money;
    std::function<std::shared_ptr<Exchange::OrderProcessor>()> Orders;
    std::function<Exchange::PriceModel&()> Prices;
    std::function<Remote::ServerPort&()> Server;
};

struct DomainModule {
    const char* name;  // the module's folder, e.g. "Schedule"
    std::span<const Core::Meta::ClassRow> classes;
    std::string_view metainfo;  // a <Metainfo> document
    // Installs the module's hooks with the session; they reach the program's
    // services through the lookups given, never on their own.
    void (*install)(Remote::SessionServices& session, const Services& services);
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
