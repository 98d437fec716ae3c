#pragma once
// The run-time description of one business class: name, parent, flags, the
// descriptions of its attributes by id and by name, its processes, its
// restrictions, its display texts and its persistence mapper. Every class has
// exactly one, made by the template ClassInfo<T> ("CoreObjLib/Meta/ClassInfo.h").
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <boost/property_tree/ptree_fwd.hpp>

#include "CoreObjLib/StringStorage.h"
#include "CoreObjLib/Uuid.h"

namespace Core {
class IBizObj;
class IProcess;
using IBizObjPtr = std::shared_ptr<IBizObj>;
using IProcessPtr = std::shared_ptr<IProcess>;
}  // namespace Core

namespace Core::Persistent {
class IMapper;
}

namespace Core::Meta {

class IAttrInfo;
class IRestriction;
class IO2MAssocInfo;

// How objects of a class come into being.
enum class ClassKind {
    Real,  // created with a given or a new identifier
    Abstract,  // never created: only a base of other classes
    Singleton,  // one object per process, with a fixed identifier
};

// FNV-1a, 32 bit, over the bytes of a name.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const noexcept;
};

class IClassInfo {
public:
    IClassInfo();
    IClassInfo(const IClassInfo&) = delete;
    IClassInfo& operator=(const IClassInfo&) = delete;
    virtual ~IClassInfo();

    // The parent class's description; null for the root BizObj.
    virtual IClassInfo* GetParent() const = 0;
    virtual bool IsAbstract() const = 0;
    virtual bool IsSingleton() const = 0;
    // A new object with the given identifier, or a fresh one when it is nil; a
    // singleton class gives its one object; an abstract class refuses.
    virtual IBizObjPtr CreateObject(const Uuid& oid = Uuid{}) = 0;

    // --- Registration (static initialisers) ---
    // Names the class and files it with the factory. Never throws: a failure is
    // logged and registration of the other classes goes on.
    void Register(const char* name, bool declaredAbstract, int priority) noexcept;
    void SetSingletonOID(std::string_view text);
    // Forbids derived classes; a class calls it first thing when declaring.
    void SetFinal() noexcept { isFinal_ = true; }

    // --- Declaration (while the class declares its attributes) ---
    void RegisterAttr(IAttrInfo& info);
    void AddRestriction(std::unique_ptr<IRestriction> restriction);
    // Adds the add, delete and edit processes of a collection attribute.
    void AddStandardProcesses(IO2MAssocInfo& assoc);
    // Keeps the process under its Name unless that name is taken (the first stays).
    void RegisterProcess(const IProcessPtr& process);

    // --- Start-up: declares and numbers the attributes, parents first. Once. ---
    void Initialize();
    // Applies the class's "Object" element of the class metadata document:
    // screen name, strings, attribute texts, processes, then the check of the
    // class's own processes when the element has "Processes".
    void LoadMetainfo(const boost::property_tree::ptree& element);

    // --- Queries ---
    const std::string& GetName() const noexcept { return name_; }
    const std::wstring& GetWideName() const noexcept { return wideName_; }
    // Empty until the class metadata gives a display name.
    const std::string& GetScreenName() const noexcept { return screenName_; }
    const std::wstring& GetWideScreenName() const noexcept { return wideScreenName_; }
    void SetScreenName(const std::string& screenName);
    // The class's texts from its metadata element, looked up by name.
    const StringStorage& GetStrings() const noexcept { return strings_; }
    StringStorage& GetStrings() noexcept { return strings_; }
    const Uuid& GetSingletonOID() const noexcept { return singletonOid_; }
    bool IsFinal() const noexcept { return isFinal_; }
    bool IsInitialized() const noexcept { return initialized_; }
    bool IsDeclaredAbstract() const noexcept { return declaredAbstract_; }
    // Root first, direct parent last.
    const std::vector<IClassInfo*>& GetAncestors() const noexcept { return ancestors_; }
    // Every class below this one, in the order they were initialised.
    const std::vector<IClassInfo*>& GetDescendants() const noexcept { return descendants_; }
    // Drops the first descendant registered under the name (class unregistered).
    void RemoveDescendant(std::string_view name);
    Persistent::IMapper* GetMapper() const noexcept { return mapper_; }
    void SetMapper(Persistent::IMapper* mapper) noexcept { mapper_ = mapper; }

    // True when other is this class or one of its ancestors.
    bool IsKindOf(const IClassInfo& other) const noexcept;

    // Own and inherited attributes by id (valid once initialised).
    const std::vector<IAttrInfo*>& GetAttrInfos() const noexcept { return attrsById_; }
    std::size_t GetAttrCount() const noexcept { return attrsById_.size(); }
    // The id the next declared attribute gets.
    std::uint8_t GetNextAttrId() const noexcept { return static_cast<std::uint8_t>(attrMap_.size()); }
    IAttrInfo& GetAttrInfoById(std::uint8_t id) const;
    IAttrInfo* GetAttrInfoByName(std::string_view name, bool raiseIfMissing = true) const;

    // This class's process of that name, else the nearest ancestor's.
    IProcessPtr FindProcess(std::string_view name, bool raiseIfMissing = true) const;
    const std::map<std::string, IProcessPtr, std::less<>>& GetProcesses() const noexcept { return processes_; }
    // With parents: the root's available processes first, then each level down,
    // each level in name order; hidden ones only when asked for.
    void GetAvailableProcesses(const IBizObjPtr& target, const std::vector<IBizObjPtr>& selection, bool includeHidden,
                               std::vector<IProcessPtr>& out, bool withParents) const;

    const std::vector<std::unique_ptr<IRestriction>>& GetRestrictions() const noexcept { return restrictions_; }
    // The restrictions of every ancestor (the root's first), this class's own,
    // then the object's own checks; every failure adds a message. texts
    // supplies message formats.
    void CheckRestrictions(IBizObj& obj, const IClassInfo* texts, std::vector<std::string>& messages) const;

protected:
    // Declares the class's own attributes; called once, by Initialize.
    virtual void DeclareAttrs() = 0;
    [[noreturn]] void ThrowCantCreateAbstract() const;

private:
    Uuid singletonOid_;
    std::vector<IClassInfo*> ancestors_;
    std::vector<IClassInfo*> descendants_;
    StringStorage strings_;
    Persistent::IMapper* mapper_ = nullptr;
    bool isFinal_ = false;
    std::vector<IAttrInfo*> attrsById_;
    std::map<std::uint8_t, IAttrInfo*> attrMap_;
    std::unordered_map<std::string, IAttrInfo*, NameHash, std::equal_to<>> attrsByName_;
    std::map<std::string, IProcessPtr, std::less<>> processes_;
    bool declaredAbstract_ = false;
    std::string name_;
    std::wstring wideName_;
    std::string screenName_;
    std::wstring wideScreenName_;
    bool initialized_ = false;
    std::vector<std::unique_ptr<IRestriction>> restrictions_;
};

}  // namespace Core::Meta
