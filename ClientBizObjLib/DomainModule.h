#pragma once
// A domain module: one folder and library of ClientBizObjLib per subject.
// It owns one header/source pair per class, Classes.cpp (its registration
// rows), Module.cpp (this description: its rows, its tables, its metadata
// fragment and the function that installs its packet handlers and login hooks
// with the session), metainfo.xml (its classes' metadata) and schema.sql (its
// tables in the local database), both embedded by its library.
// The program's composition root (Colvane/AppClasses.cpp) registers the rows
// after the framework's, loads each fragment after the program's metadata and
// installs every module at start-up; the program's database creates and
// upgrades each module's tables, in module order.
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

// A module's tables. The database records the version of each module's
// tables under the module's name; a module's version is one more than its
// number of upgrade steps. A new database runs the schema; an older one runs
// the steps after its recorded version, oldest first. A table added, or a
// column, goes into schema.sql and, as the same statement, into a new step
// at the end; a step is never changed once released.
struct ModuleTables {
    std::string_view schema;  // the tables at the latest version (schema.sql)
    std::span<const std::string_view> upgrades{};  // upgrades[i] brings version i + 1 to i + 2

    int Version() const noexcept { return 1 + static_cast<int>(upgrades.size()); }
};

// The services the program hands to its modules when it installs them: the
// instrument catalogue, the data feed, the money and order processors, the
// option price model and the port to the server. Each is a lookup that a
// module's hook calls when it first needs the service, so the program still
// makes its services in the order its session first uses them and releases
// them in the reverse order at exit. The composition root builds the
// program's set once; a test hands lookups of objects of its own. A module
// calls only the lookups of the services it uses. The objects that receive
// the server port keep a link to it that does not keep it alive
// (Remote::ServerLink): a test's own port ends with its test.
struct Services {
    std::function<std::shared_ptr<Exchange::InstrumentProvider>()> Instruments;
    std::function<Remote::RemoteDataFeed&()> Feed;
    std::function<std::shared_ptr<Exchange::MoneyProcessor>()> Money;
    std::function<std::shared_ptr<Exchange::OrderProcessor>()> Orders;
    std::function<Exchange::PriceModel&()> Prices;
    std::function<std::shared_ptr<Remote::ServerPort>()> Server;
};

struct DomainModule {
    const char* name;  // the module's folder, e.g. "Schedule"
    std::span<const Core::Meta::ClassRow> classes;
    ModuleTables tables;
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

// The module's tables script that its library embeds (its schema.sql), as
// text; used once in the module's Module.cpp, at namespace scope.
#define COLVANE_MODULE_SCHEMA(module)                                                                                  \
    extern const unsigned char colvane_##module##_schema[];                                                            \
    extern const unsigned long colvane_##module##_schema_size;                                                         \
    namespace {                                                                                                        \
    std::string_view ModuleSchema()                                                                                    \
    {                                                                                                                  \
        return {reinterpret_cast<const char*>(colvane_##module##_schema),                                              \
                static_cast<std::size_t>(colvane_##module##_schema_size)};                                             \
    }                                                                                                                  \
    }
