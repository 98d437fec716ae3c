#pragma once
// The process-wide registry of persistence contexts, by name.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "CoreObjLib/Persistent/IContext.h"

namespace Core::Persistent {

// The name of the program's one context, the local database.
inline constexpr std::string_view kDbContextName = "dbSqlLite";

class ContextRegistry {
public:
    ContextRegistry() = default;
    ContextRegistry(const ContextRegistry&) = delete;
    ContextRegistry& operator=(const ContextRegistry&) = delete;
    ~ContextRegistry();

    // Takes ownership of the context, registers it under "dbSqlLite" and
    // initialises it (opens it, then initialises its mappers). A second
    // context destroys the one passed and throws. A failing initialisation
    // propagates; the context stays registered.
    IContext& RegisterContext(std::unique_ptr<IContext> context);

    IContext* FindContext(std::string_view name) const;

    // Shuts every context down (at exit); never throws.
    void ShutdownAll() noexcept;

private:
    std::unordered_map<std::string, std::unique_ptr<IContext>, TextHash, std::equal_to<>> contexts_;
};

// The persistence entry points: each works through the mapper that the class
// description holds. A class without a mapper is not persistent: nothing is
// stored, the results are empty, false or 0, and no error is reported. Loads
// give back the live object for a row whose object is still held somewhere.

// The one object that matches; empty when none does. More than one: logs
// "GetObject<{}> failed - wrong object count: {}:" with every identifier and
// gives the first one loaded.
std::shared_ptr<IBizObj> GetObject(const Meta::IClassInfo& classInfo, const ICondition& condition);
template <class T>
std::shared_ptr<T> GetObject(const Meta::IClassInfo& classInfo, const ICondition& condition)
{
    return std::dynamic_pointer_cast<T>(GetObject(classInfo, condition));
}

// Replaces the content of result with every matching object (no row limit,
// no order); the number loaded. The class name is looked up (throwing).
unsigned LoadObjects(std::string_view className, const ICondition& condition,
                     std::vector<std::shared_ptr<IBizObj>>& result);
unsigned LoadObjects(const Meta::IClassInfo& classInfo, const ICondition& condition,
                     std::vector<std::shared_ptr<IBizObj>>& result);

// Inserts or updates the object's row.
bool Save(const std::shared_ptr<IBizObj>& object);
// True when exactly one stored object, the one with the object's identifier,
// was deleted.
bool DeleteObject(const std::shared_ptr<IBizObj>& object);
// Deletes the matching objects; the number deleted.
int Delete(const Meta::IClassInfo& classInfo, const ICondition& condition);
// The number of stored objects that match.
std::int64_t Count(const Meta::IClassInfo& classInfo, const ICondition& condition);

class PersistentCore {
public:
    // The program's registry, owned by Core::CoreServices.
    static ContextRegistry& Contexts();

    static IContext& RegisterContext(std::unique_ptr<IContext> context)
    {
        return Contexts().RegisterContext(std::move(context));
    }
    static void ShutdownAll() noexcept { Contexts().ShutdownAll(); }
};

}  // namespace Core::Persistent
