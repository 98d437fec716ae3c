#pragma once
// The business object: the base of every domain object. Objects are made only by
// their class description (Meta::ClassInfo<T>::CreateObject), always held by
// shared pointers, and reach their attributes by name and by id.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "CoreObjLib/IAttr.h"
#include "CoreObjLib/Meta/IAttrInfo.h"
#include "CoreObjLib/Meta/IClassInfo.h"
#include "CoreObjLib/Uuid.h"

namespace Core {

namespace Meta {
template <class C>
class ClassDecl;
}

// Where an object stands in its edit cycle.
enum BizObjMode : std::int32_t {
    bomCreated = 0,  // new: nothing has loaded or committed it yet
    bomWork = 1,  // loaded or committed
    bomEdit = 2,  // being changed by a process
};

class IBizObj : public std::enable_shared_from_this<IBizObj> {
public:
    virtual void SetMode(BizObjMode mode) = 0;
    virtual BizObjMode GetMode() const = 0;
    virtual ~IBizObj() = default;
    // The attribute member itself; a missing name or id throws.
    virtual IAttr& GetAttr(std::string_view name) = 0;
    virtual IAttr& GetAttr(std::uint8_t id) = 0;
    virtual const Uuid& GetOID() const = 0;
    virtual void SetOID(const Uuid& oid) = 0;
    virtual bool IsModified() const = 0;
    virtual void ResetModified() = 0;
    virtual Meta::IClassInfo& GetClassInfo() const = 0;
    // Runs the object's own checks. With a list the messages go there; without
    // one the first failure throws "User-defined restriction failed on '{}':{}".
    virtual void CheckRestrictions(std::vector<std::string>* messages) = 0;

    const IAttr& GetAttr(std::string_view name) const { return const_cast<IBizObj*>(this)->GetAttr(name); }
    const IAttr& GetAttr(std::uint8_t id) const { return const_cast<IBizObj*>(this)->GetAttr(id); }
    const std::string& GetClassName() const { return GetClassInfo().GetName(); }

    // A collection that indexes its elements by identifier pins the identifier
    // of each element it holds: while pinned, SetOID refuses a different one.
    void PinOID() noexcept { ++oidPins_; }
    void UnpinOID() noexcept { --oidPins_; }
    bool IsOIDPinned() const noexcept { return oidPins_ != 0; }

    // The watcher of the object's hooked attributes (IAttr::SetHooked), told
    // of their changes before their subscribers; one per object, none by
    // default. Whoever sets it takes it away before it ends.
    void SetAttrHook(IAttrHook* hook) noexcept { attrHook_ = hook; }
    IAttrHook* GetAttrHook() const noexcept { return attrHook_; }

protected:
    IBizObj() = default;
    IBizObj(const IBizObj&) = delete;
    IBizObj& operator=(const IBizObj&) = delete;

private:
    unsigned oidPins_ = 0;
    IAttrHook* attrHook_ = nullptr;
};

// The identifier attribute: a view of the owner's identifier.
class IOIDAttr : public IAttr {
public:
    static constexpr ValueType kTypeCode = vtUuid;
    ValueType GetType() const override { return vtUuid; }
    std::unique_ptr<IValue> Clone() const override;
    const Uuid& GetUuid() const override;
    // Passes the identifier to the owner; emits nothing itself.
    void SetUuid(const Uuid& v, bool silent = false) override;
    bool IsEmpty() const override { return false; }
    void Clear() override {}
    bool IsReadOnly() const override { return true; }
    bool IsEqual(const IValue& other) const override;
};

// The class-name attribute: a view of the owner's class name.
class IClassNameAttr : public IAttr {
public:
    static constexpr ValueType kTypeCode = vtString;
    ValueType GetType() const override { return vtString; }
    std::unique_ptr<IValue> Clone() const override;
    const std::string& GetString() const override;
    void SetString(const std::string&, bool = false) override {}
    bool IsEmpty() const override { return false; }
    void Clear() override {}
    bool IsReadOnly() const override { return true; }
    bool IsEqual(const IValue& other) const override;
};

template <class C, int N>
class OIDAttr final : public IOIDAttr {
public:
    using OwnerClass = C;
    static constexpr int kIndex = N;
    using InfoType = Meta::SystemAttrInfo<OIDAttr>;
    std::uint8_t GetID() const override { return InfoType::Instance().GetID(); }
    IBizObj* GetOwner() const override { return InfoType::Instance().GetOwner(*this); }
};

template <class C, int N>
class ClassNameAttr final : public IClassNameAttr {
public:
    using OwnerClass = C;
    static constexpr int kIndex = N;
    using InfoType = Meta::SystemAttrInfo<ClassNameAttr>;
    std::uint8_t GetID() const override { return InfoType::Instance().GetID(); }
    IBizObj* GetOwner() const override { return InfoType::Instance().GetOwner(*this); }
};

class BizObj : public IBizObj {
public:
    using ThisClass = BizObj;
    using BaseClass = void;
    using Decl = Meta::ClassDecl<BizObj>;
    static constexpr Meta::ClassKind kClassKind = Meta::ClassKind::Abstract;

    using IBizObj::GetAttr;

    void SetMode(BizObjMode mode) override;
    BizObjMode GetMode() const override { return mode_; }
    IAttr& GetAttr(std::string_view name) override;
    IAttr& GetAttr(std::uint8_t id) override;
    const Uuid& GetOID() const override { return oid_; }
    // Throws when the identifier is pinned and the new one differs.
    void SetOID(const Uuid& oid) override;
    bool IsModified() const override;
    void ResetModified() override;
    void CheckRestrictions(std::vector<std::string>* messages) override;

    // Called once per change of mode, with the new mode.
    virtual void OnModeChanged(BizObjMode mode) {}
    // The class's own validity checks: append one message per failure.
    virtual void CheckUserRestrictions(std::vector<std::string>& messages) {}

    static void DeclareAttrs(Decl& d);

protected:
    BizObj() = default;

private:
    OIDAttr<BizObj, 0> oidAttr_;
    ClassNameAttr<BizObj, 1> classNameAttr_;
    BizObjMode mode_ = bomCreated;
    Uuid oid_;
};

}  // namespace Core
