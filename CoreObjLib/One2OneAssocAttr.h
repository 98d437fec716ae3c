#pragma once
// One-to-one association members: a link from the owner to at most one object
// of class T, held strongly (the owner keeps the target alive) or weakly (the
// owner only observes it: links back to a holder, plain lookups), and the key
// that finds the target in storage. A link that is empty while a key is stored
// is looked up through the target class's mapper on the next read.
//
//   Core::One2OneAssocAttr<Position, Account, Core::HoldWeak, 4> Account;
//   Core::One2OneAssocAttr<Chart, Account, Core::HoldStrong, 7> GMAccount;
//
// The key is the target's OID unless the declaration names another attribute
// of the target class:
//
//   COLVANE_ATTR(d, Account).SetKeyAttr(&Account::Number);
//   COLVANE_ATTR(d, Account).SetSetterHook(&Position::OnAccount);
//       // void Position::OnAccount(std::shared_ptr<Account>& account)
#include <functional>
#include <memory>
#include <type_traits>

#include "CoreObjLib/BizObj.h"
#include "CoreObjLib/IAttr.h"
#include "CoreObjLib/Meta/ClassInfo.h"
#include "CoreObjLib/Meta/IAttrInfo.h"

namespace Core {

inline constexpr int HoldWeak = 0;
inline constexpr int HoldStrong = 1;

namespace Meta {

class IO2OAssocInfo : public IAttrInfo {
public:
    // A copy of the key attribute's value of the target; null for no target.
    virtual std::unique_ptr<IValue> KeyOf(const IBizObjPtr& target) const;
    // The target class's attribute whose value is the key (its OID unless set).
    virtual const IAttrInfo& GetKeyAttrInfo() const;
    virtual IClassInfo& GetTargetClassInfo() const = 0;

    // The first stored object of the target class whose key attribute equals
    // the key; empty when the association is not stored, the target class has
    // no mapper or nothing matches.
    IBizObjPtr LoadTarget(const IValue& key) const;

protected:
    IO2OAssocInfo() = default;
    void SetKeyAttrInfo(const IAttrInfo& key) noexcept { keyAttr_ = &key; }

private:
    const IAttrInfo* keyAttr_ = nullptr;
};

// The owner's setter and getter hooks of a link to one object of class
// Target, shared by every kind of such link; Self is the link's description,
// which the setters give back for chaining.
template <class A, class Self, class Target>
class O2OAssocHooks : public AttrInfoImpl<A, IO2OAssocInfo> {
    using Owner = typename A::OwnerClass;

public:
    using Hook = std::function<void(Owner&, std::shared_ptr<Target>&)>;

    // Runs after every non-silent set with the new target (result ignored).
    template <class R>
    Self& SetSetterHook(R (Owner::*hook)(std::shared_ptr<Target>&))
    {
        setter_ = [hook](Owner& owner, std::shared_ptr<Target>& target) { (owner.*hook)(target); };
        return static_cast<Self&>(*this);
    }
    // Runs with the target the link has resolved, which it may replace; the
    // link says when it resolves.
    template <class R>
    Self& SetGetterHook(R (Owner::*hook)(std::shared_ptr<Target>&))
    {
        getter_ = [hook](Owner& owner, std::shared_ptr<Target>& target) { (owner.*hook)(target); };
        return static_cast<Self&>(*this);
    }

    void CallSetterHook(const A& attr, std::shared_ptr<Target>& target) const
    {
        if (setter_)
            setter_(*this->OwnerOf(attr), target);
    }
    void CallGetterHook(const A& attr, std::shared_ptr<Target>& target) const
    {
        if (getter_)
            getter_(*this->OwnerOf(attr), target);
    }

protected:
    O2OAssocHooks() = default;

private:
    Hook setter_;
    Hook getter_;
};

// The getter hook runs on every read with the resolved target.
template <class A>
class O2OAssocInfo final : public O2OAssocHooks<A, O2OAssocInfo<A>, typename A::TargetClass> {
    using Target = typename A::TargetClass;

public:
    static O2OAssocInfo& Instance()
    {
        static O2OAssocInfo info;
        return info;
    }
    IClassInfo& GetTargetClassInfo() const override { return ClassInfo<Target>::Instance(); }

    // Keys the association by another attribute of the target class.
    template <class M>
    O2OAssocInfo& SetKeyAttr(M Target::*member)
    {
        this->SetKeyAttrInfo(M::InfoType::Instance());
        return *this;
    }

private:
    O2OAssocInfo() = default;
};

}  // namespace Meta

class IOne2OneAssocAttr : public IAttr {
public:
    static constexpr ValueType kTypeCode = vtOne2OneAssoc;
    ValueType GetType() const override { return vtOne2OneAssoc; }
    // Whether GetObject gives nothing (a stored key is looked up).
    bool IsEmpty() const override { return GetObject() == nullptr; }
    // Unlinks, with notification.
    void Clear() override { SetObject(nullptr, false); }
    // false only clears the flag; true sets it, resolves the target and
    // notifies it (kind 1).
    void SetModified(bool modified) override;

    // The stored key; when none is stored, the key of the current target is
    // stored first. Null when there is neither.
    const IValue* GetKey() const;
    // Keeps a copy of the key and empties the link, silently: the target is
    // looked up by the key on the next read.
    void SetKey(const IValue& key);
    // The type code of the key attribute.
    ValueType GetKeyType() const;
    virtual const Meta::IO2OAssocInfo& GetAssocInfo() const = 0;

protected:
    IOne2OneAssocAttr() = default;
    // "Empty assoc called in attribute {}.{}:{}"
    [[noreturn]] void ThrowEmptyAssoc() const;
    // Refuses an object that is not of the target class.
    [[noreturn]] void ThrowWrongTarget(const IBizObj& obj) const;
    void ReplaceKey(std::unique_ptr<IValue> key) const noexcept { key_ = std::move(key); }
    const IValue* StoredKey() const noexcept { return key_.get(); }

private:
    mutable std::unique_ptr<IValue> key_;
};

template <class C, class T, int Hold, int N>
class One2OneAssocAttr final : public IOne2OneAssocAttr {
    static_assert(Hold == HoldWeak || Hold == HoldStrong);

public:
    using OwnerClass = C;
    static constexpr int kIndex = N;
    using TargetClass = T;
    using InfoType = Meta::O2OAssocInfo<One2OneAssocAttr>;

    std::uint8_t GetID() const override { return InfoType::Instance().GetID(); }
    IBizObj* GetOwner() const override { return InfoType::Instance().GetOwner(*this); }
    const Meta::IO2OAssocInfo& GetAssocInfo() const override { return InfoType::Instance(); }

    IBizObjPtr GetObject() const override { return Get(); }
    void SetObject(const IBizObjPtr& obj, bool silent = false) override
    {
        std::shared_ptr<T> target = std::dynamic_pointer_cast<T>(obj);
        if (obj && !target)
            ThrowWrongTarget(*obj);
        Set(target, silent);
    }

    // The target: the link, else the object that the stored key finds in
    // storage; the owner's getter hook may replace it. What is found is kept
    // in the link.
    std::shared_ptr<T> Get() const
    {
        std::shared_ptr<T> target = Linked();
        if (!target)
            if (const IValue* key = StoredKey())
                target = std::dynamic_pointer_cast<T>(InfoType::Instance().LoadTarget(*key));
        InfoType::Instance().CallGetterHook(*this, target);
        link_ = target;
        return target;
    }
    // Links the target and keeps its key; unless silent runs the owner's
    // setter hook, marks the attribute and notifies, also when the same target
    // is set again.
    void Set(const std::shared_ptr<T>& target, bool silent = false)
    {
        link_ = target;
        ReplaceKey(InfoType::Instance().KeyOf(target));
        if (silent)
            return;
        std::shared_ptr<T> current = Linked();
        InfoType::Instance().CallSetterHook(*this, current);
        SetModified(true);
    }
    // The target; an empty link throws.
    std::shared_ptr<T> GetChecked() const
    {
        std::shared_ptr<T> target = Get();
        if (!target)
            ThrowEmptyAssoc();
        return target;
    }

private:
    std::shared_ptr<T> Linked() const
    {
        if constexpr (Hold == HoldStrong)
            return link_;
        else
            return link_.lock();
    }

    mutable std::conditional_t<Hold == HoldStrong, std::shared_ptr<T>, std::weak_ptr<T>> link_;
};

}  // namespace Core
