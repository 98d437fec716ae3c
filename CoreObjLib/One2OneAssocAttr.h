#pragma once
// One-to-one association members: a link from the owner to at most one object
// of class T, held strongly (the owner keeps the target alive) or weakly (the
// owner only observes it: links back to a holder, plain lookups).
//
//   Core::One2OneAssocAttr<Position, Account, Core::HoldWeak, 4> Account;
//   Core::One2OneAssocAttr<Chart, Account, Core::HoldStrong, 7> GMAccount;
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
    virtual IClassInfo& GetTargetClassInfo() const = 0;
};

template <class A>
class O2OAssocInfo final : public AttrInfoImpl<A, IO2OAssocInfo> {
public:
    static O2OAssocInfo& Instance()
    {
        static O2OAssocInfo info;
        return info;
    }
    IClassInfo& GetTargetClassInfo() const override { return ClassInfo<typename A::TargetClass>::Instance(); }

private:
    O2OAssocInfo() = default;
};

}  // namespace Meta

class IOne2OneAssocAttr : public IAttr {
public:
    static constexpr ValueType kTypeCode = vtOne2OneAssoc;
    ValueType GetType() const override { return vtOne2OneAssoc; }
    bool IsEmpty() const override { return GetObject() == nullptr; }
    // Unlinks, with notification.
    void Clear() override { SetObject(nullptr, false); }
    // false only clears the flag; true sets it and notifies the target's change.
    void SetModified(bool modified) override;
    virtual const Meta::IO2OAssocInfo& GetAssocInfo() const = 0;

protected:
    // "Empty assoc called in attribute {}.{}:{}"
    [[noreturn]] void ThrowEmptyAssoc() const;
    // Refuses an object that is not of the target class.
    [[noreturn]] void ThrowWrongTarget(const IBizObj& obj) const;
};

template <class C, class T, int Hold, int N>
class One2OneAssocAttr final : public IOne2OneAssocAttr {
    static_assert(Hold == HoldWeak || Hold == HoldStrong);

public:
    using OwnerClass = C;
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

    std::shared_ptr<T> Get() const
    {
        if constexpr (Hold == HoldStrong)
            return link_;
        else
            return link_.lock();
    }
    // Links the target; unless silent marks the attribute and notifies, also
    // when the same target is set again.
    void Set(const std::shared_ptr<T>& target, bool silent = false)
    {
        link_ = target;
        if (!silent)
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
    std::conditional_t<Hold == HoldStrong, std::shared_ptr<T>, std::weak_ptr<T>> link_;
};

}  // namespace Core
