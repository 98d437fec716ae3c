#pragma once
// The static description of one attribute of a business class: owner class,
// id, name, type code, stored and required flags, where the member lies in an
// object, display texts and, for plain attributes, the owner's hooks. One
// function-local static per attribute member type, built on first use and
// filled once by the owning class's attribute declaration. In checked builds
// the first use of an attribute that reaches its owner (GetOwner, a change
// notified to subscribers, a hook, the object's attribute by description)
// throws when the owning class never declared it: its description would
// place it at the object's start.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <typeinfo>

#include <boost/property_tree/ptree_fwd.hpp>

#include "CoreObjLib/IAttr.h"
#include "CoreObjLib/Value.h"

namespace Core::Meta {

class IClassInfo;

// Whether the persistence mappers (database, XML) handle an attribute.
enum Storage : bool { NotStored = false, Stored = true };

class IAttrInfo {
public:
    IAttrInfo(const IAttrInfo&) = delete;
    IAttrInfo& operator=(const IAttrInfo&) = delete;

    // The attribute member of an object of the owning class (or a descendant).
    virtual IAttr& GetAttr(IBizObj& obj) const = 0;
    const IAttr& GetAttr(const IBizObj& obj) const { return GetAttr(const_cast<IBizObj&>(obj)); }
    // Throws when another attribute of the owning class carries the same name.
    virtual void CheckUniqueName() const;
    // The object that holds a member of this attribute.
    virtual IBizObj* GetOwner(const IAttr& attr) const = 0;

    // Fills the description before it is registered with the class: owner,
    // id (the class's current attribute count), type, name, stored flag.
    void Declare(IClassInfo& owner, ValueType type, std::string_view name, bool persistent);

    IClassInfo* GetClassInfo() const noexcept { return classInfo_; }
    std::uint8_t GetID() const noexcept { return id_; }
    const std::string& GetName() const noexcept { return name_; }
    ValueType GetType() const noexcept { return type_; }
    bool IsPersistent() const noexcept { return persistent_; }
    bool IsRequired() const noexcept { return required_; }
    const std::string& GetDescription() const noexcept { return description_; }
    const std::string& GetValueText() const noexcept { return value_; }
    // The display name: the metadata's screen name, else the attribute name.
    const std::string& GetScreenName() const noexcept { return screenName_.empty() ? name_ : screenName_; }
    // A word some declarations set and the framework carries unread.
    std::uint16_t GetFlagsWord() const noexcept { return flagsWord_; }
    void SetFlagsWord(std::uint16_t flags) noexcept { flagsWord_ = flags; }

    // Takes "ScreenName", "Value" (XML attributes) and "Description" (child
    // element) of the attribute's metadata element; absent items change nothing.
    void LoadMetainfo(const boost::property_tree::ptree& node);

    // Adds a not-empty restriction to the owning class and marks the attribute required.
    IAttrInfo& AddNotEmptyRestriction();
    // Adds a [min, max] restriction; only int, long and double attributes take one.
    IAttrInfo& AddMinMaxRestriction(double min, double max);

protected:
    IAttrInfo() = default;
    ~IAttrInfo() = default;  // static singletons, never deleted through the interface

private:
    std::uint16_t flagsWord_ = 0;
    std::string description_;
    IClassInfo* classInfo_ = nullptr;
    bool persistent_ = false;
    bool required_ = false;
    std::uint8_t id_ = 0;
    std::string name_;
    std::string screenName_;
    std::string value_;
    ValueType type_ = 0;
};

// The byte offset of a data member within its class. Itanium C++ ABI: a data
// member pointer holds exactly that offset.
template <class C, class M>
std::ptrdiff_t MemberOffset(M C::*member) noexcept
{
    static_assert(sizeof(member) == sizeof(std::ptrdiff_t));
    return std::bit_cast<std::ptrdiff_t>(member);
}

#if !defined(NDEBUG) || defined(COLVANE_SANITIZE)
#define COLVANE_ATTR_CHECKS 1
#else
#define COLVANE_ATTR_CHECKS 0
#endif

// Throws: the attribute member type `member` is used, but its class never
// declared it.
[[noreturn]] void ThrowUndeclaredAttr(const std::type_info& member);

// Member position and owner position of an attribute member type A, whose
// owning class is A::OwnerClass.
template <class A, class I = IAttrInfo>
class AttrInfoImpl : public I {
public:
    A& MemberOf(typename A::OwnerClass& owner) const
    {
        CheckDeclared();
        return *reinterpret_cast<A*>(reinterpret_cast<char*>(&owner) + memberOffset_);
    }
    typename A::OwnerClass* OwnerOf(const A& attr) const
    {
        CheckDeclared();
        auto* self = const_cast<char*>(reinterpret_cast<const char*>(&attr));
        return reinterpret_cast<typename A::OwnerClass*>(self - ownerOffset_);
    }

    IAttr& GetAttr(IBizObj& obj) const override { return MemberOf(static_cast<typename A::OwnerClass&>(obj)); }
    IBizObj* GetOwner(const IAttr& attr) const override { return OwnerOf(static_cast<const A&>(attr)); }

    // Both positions are the member's offset in the owning class.
    void SetOffsets(std::ptrdiff_t offset) noexcept { memberOffset_ = ownerOffset_ = offset; }

protected:
    AttrInfoImpl() = default;

private:
    void CheckDeclared() const
    {
#if COLVANE_ATTR_CHECKS
        if (!this->GetClassInfo()) [[unlikely]]
            ThrowUndeclaredAttr(typeid(A));
#endif
    }

    std::ptrdiff_t memberOffset_ = 0;
    std::ptrdiff_t ownerOffset_ = 0;
};

// The description of the two system attributes (OID, ClassName).
template <class A>
class SystemAttrInfo final : public AttrInfoImpl<A> {
public:
    static SystemAttrInfo& Instance()
    {
        static SystemAttrInfo info;
        return info;
    }

private:
    SystemAttrInfo() = default;
};

// The hooks of plain attributes holding a value of type V, independent of the
// owning class; PlainAttrInfo<A> binds them to member functions of the owner.
template <class V>
class PlainAttrInfoBase : public IAttrInfo {
public:
    bool HasSetterHook() const noexcept { return setter_ != nullptr; }
    bool HasGetterHook() const noexcept { return getter_ != nullptr; }
    // The owner's setter hook: stores what it decides, answers whether the
    // attribute is to be marked modified and notified.
    bool CallSetterHook(IAttr& attr, V& stored, const V& value) const { return setter_(*this, attr, stored, value); }
    // The owner's getter hook, if any: may refresh the stored value before a read.
    void CallGetterHook(const IAttr& attr, V& stored) const
    {
        if (getter_)
            getter_(*this, attr, stored);
    }

protected:
    using SetterThunk = bool (*)(const PlainAttrInfoBase&, IAttr&, V&, const V&);
    using GetterThunk = void (*)(const PlainAttrInfoBase&, const IAttr&, V&);
    SetterThunk setter_ = nullptr;
    GetterThunk getter_ = nullptr;
};

template <class A>
class PlainAttrInfo final : public AttrInfoImpl<A, PlainAttrInfoBase<typename A::StoredType>> {
    using Owner = typename A::OwnerClass;
    using V = typename A::StoredType;
    using Base = PlainAttrInfoBase<V>;

public:
    using SetterHook = bool (Owner::*)(V& stored, const V& value);
    using GetterHook = void (Owner::*)(V& stored);

    static PlainAttrInfo& Instance()
    {
        static PlainAttrInfo info;
        return info;
    }

    PlainAttrInfo& SetSetterHook(SetterHook hook) noexcept
    {
        setterHook_ = hook;
        this->setter_ = hook ? &CallSetter : nullptr;
        return *this;
    }
    PlainAttrInfo& SetGetterHook(GetterHook hook) noexcept
    {
        getterHook_ = hook;
        this->getter_ = hook ? &CallGetter : nullptr;
        return *this;
    }

private:
    PlainAttrInfo() = default;

    static bool CallSetter(const Base& base, IAttr& attr, V& stored, const V& value)
    {
        const auto& self = static_cast<const PlainAttrInfo&>(base);
        return (self.OwnerOf(static_cast<const A&>(attr))->*self.setterHook_)(stored, value);
    }
    static void CallGetter(const Base& base, const IAttr& attr, V& stored)
    {
        const auto& self = static_cast<const PlainAttrInfo&>(base);
        (self.OwnerOf(static_cast<const A&>(attr))->*self.getterHook_)(stored);
    }

    SetterHook setterHook_ = nullptr;
    GetterHook getterHook_ = nullptr;
};

}  // namespace Core::Meta
