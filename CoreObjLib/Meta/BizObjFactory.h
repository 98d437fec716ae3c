#pragma once
// The process-wide registry of business classes: every class description is
// filed here by its registration, under its priority and its name. At start-up
// it initialises every class and applies the class metadata; afterwards it
// finds classes and creates objects by class name.
#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "CoreObjLib/Meta/IClassInfo.h"
#include "CoreObjLib/Uuid.h"

namespace Core::Meta {

class BizObjFactory {
public:
    // The program's factory, owned by Core::CoreServices.
    static BizObjFactory& Instance();

    // An empty factory; the program's one is made by CoreServices.
    BizObjFactory();
    ~BizObjFactory();
    BizObjFactory(const BizObjFactory&) = delete;
    BizObjFactory& operator=(const BizObjFactory&) = delete;

    // Files a class under its priority (after the classes of equal priority
    // already there) and under its name (a name already taken keeps its class).
    void RegisterClass(IClassInfo& info, int priority);
    // Marks a class of the framework itself: it stays registered whatever the
    // server's login response names.
    void KeepRegistered(const IClassInfo& info);

    // The class registered under the name; null, or with the flag
    // "Class name='{}' not found.", when there is none.
    IClassInfo* FindClassInfo(std::string_view name, bool throwIfMissing = true) const;

    // Removes a domain class from the lookups by name and from its ancestors'
    // descendant lists (the server did not grant it). Names that are not
    // registered, framework classes, processes and visual actions are ignored.
    void UnregisterClass(std::string_view name);

    // Start-up: initialises every class in priority order (parents first),
    // then applies the class metadata document. Failures propagate.
    void LoadMetainfo(const std::string& metainfo);
    // The first part of LoadMetainfo: every class initialised, by ascending
    // priority, equal priorities in registration order.
    void InitializeClasses();

    // A new object of the named class (see IClassInfo::CreateObject).
    IBizObjPtr CreateObject(std::string_view className, const Uuid& oid = Uuid{}) const;
    IBizObjPtr CreateObjectWithOID(std::string_view className, const Uuid& oid) const
    {
        return CreateObject(className, oid);
    }
    template <class T>
    std::shared_ptr<T> CreateObjectWithOID(std::string_view className, const Uuid& oid) const
    {
        return std::dynamic_pointer_cast<T>(CreateObject(className, oid));
    }

    // Every registered class, by ascending priority, equal priorities in
    // registration order (unregistered ones included).
    void ForEachClass(const std::function<void(IClassInfo&)>& visit) const;
    std::size_t GetClassCount() const noexcept { return byPriority_.size(); }

private:
    bool StaysRegistered(const IClassInfo& info) const;

    // Guards the name map: lookups run on any thread, removal at login.
    mutable std::shared_mutex nameLock_;
    std::unordered_map<std::string, IClassInfo*, NameHash, std::equal_to<>> byName_;
    std::multimap<int, IClassInfo*> byPriority_;
    std::unordered_set<const IClassInfo*> kept_;
};

}  // namespace Core::Meta
