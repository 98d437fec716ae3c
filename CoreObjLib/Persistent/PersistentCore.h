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

// The persistence entry points: each finds the class's mapper through its
// description. A class without a mapper is not persistent: nothing is stored,
// Save gives false, the others 0, and Load leaves the list as it was.
bool Save(const std::shared_ptr<IBizObj>& object);
int Delete(const Meta::IClassInfo& classInfo, const ICondition& condition);
int Load(const Meta::IClassInfo& classInfo, const ICondition& condition,
         std::vector<std::shared_ptr<IBizObj>>& result);
std::int64_t Count(const Meta::IClassInfo& classInfo, const ICondition& condition);

class PersistentCore {
public:
    // The registry of the process; lives until the process ends.
    static ContextRegistry& Contexts();

    static IContext& RegisterContext(std::unique_ptr<IContext> context)
    {
        return Contexts().RegisterContext(std::move(context));
    }
    static void ShutdownAll() noexcept { Contexts().ShutdownAll(); }
};

}  // namespace Core::Persistent
