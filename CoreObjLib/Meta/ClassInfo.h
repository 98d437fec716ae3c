#pragma once
// The one template behind every class description and the helper with which a
// class declares its attributes.
//
// A business class, in full:
//
//   class Trade : public Core::BizObjImpl<Trade, Core::BizObj> {
//   public:
//       Core::Int64Attr<Trade, 0> ID;
//       Core::StringAttr<Trade, 1> Ticker;
//       Core::Decimal6Attr<Trade, 2> Price;
//       Core::IntAttr<Trade, 3> LotVolume{1};             // an initial value
//
//       static void DeclareAttrs(Decl& d)
//       {
//           d.Final();                                     // no class derives from it
//           d.Attr(&Trade::ID, "ID");
//           d.Attr(&Trade::Ticker, "Ticker").AddNotEmptyRestriction();
//           d.Attr(&Trade::Price, "Price").SetSetterHook(&Trade::OnPrice);
//           d.Attr(&Trade::LotVolume, "LotVolume", Core::Meta::NotStored);
//       }
//   };
//
// and its row in the table of registered classes ("CoreObjLib/Meta/Registration.h"):
//
//   COLVANE_CLASS_ROW(Exchange, Trade, kReal, 666),
//
// Abstract and singleton classes say so in their glue base:
// BizObjImpl<Instrument, BizObj, ClassKind::Abstract>, BizObjImpl<Settings,
// BizObj, ClassKind::Singleton> (their row gives the fixed identifier).
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>

#include "CoreObjLib/BizObj.h"
#include "CoreObjLib/Meta/IAttrInfo.h"
#include "CoreObjLib/Meta/IClassInfo.h"
#include "CoreObjLib/QVExcept.h"

namespace Core::Meta {

// What a class's DeclareAttrs receives: declares its own attributes in order.
template <class C>
class ClassDecl {
public:
    explicit ClassDecl(IClassInfo& classInfo) noexcept : classInfo_(classInfo) {}

    // No class may derive from this one.
    void Final() noexcept { classInfo_.SetFinal(); }

    // Declares the attribute member `member` of C under `name`: the next id, the
    // member's type code and position, then registers it with the class.
    // Returns the attribute's description for hooks and restrictions.
    template <class A>
    typename A::InfoType& Attr(A C::*member, std::string_view name, Storage storage = Stored)
    {
        auto& info = A::InfoType::Instance();
        info.Declare(classInfo_, A::kTypeCode, name, storage == Stored);
        info.SetOffsets(MemberOffset(member));
        classInfo_.RegisterAttr(info);
        return info;
    }

    IClassInfo& GetClassInfo() noexcept { return classInfo_; }

private:
    IClassInfo& classInfo_;
};

namespace detail {
// Objects start from zero-filled storage: a plain member the class gives no
// value starts at zero, false or null.
template <class T>
struct ZeroFilledAllocator {
    using value_type = T;
    ZeroFilledAllocator() noexcept = default;
    template <class U>
    ZeroFilledAllocator(const ZeroFilledAllocator<U>&) noexcept
    {}
    T* allocate(std::size_t n)
    {
        T* p = std::allocator<T>().allocate(n);
        std::memset(static_cast<void*>(p), 0, n * sizeof(T));
        return p;
    }
    void deallocate(T* p, std::size_t n) noexcept { std::allocator<T>().deallocate(p, n); }
    template <class U>
    bool operator==(const ZeroFilledAllocator<U>&) const noexcept
    {
        return true;
    }
};
}  // namespace detail

template <class T>
class ClassInfo final : public IClassInfo {
    static_assert(std::is_same_v<typename T::ThisClass, T>,
                  "a business class derives from Core::BizObjImpl<itself, its base>");
    using Base = typename T::BaseClass;
    static constexpr ClassKind kKind = T::kClassKind;

public:
    // Built on first use (thread-safe), destroyed at exit.
    static ClassInfo& Instance()
    {
        static ClassInfo info;
        return info;
    }

    IClassInfo* GetParent() const override
    {
        if constexpr (std::is_void_v<Base>)
            return nullptr;
        else
            return &ClassInfo<Base>::Instance();
    }
    bool IsAbstract() const override { return kKind == ClassKind::Abstract; }
    bool IsSingleton() const override { return kKind == ClassKind::Singleton; }

    IBizObjPtr CreateObject(const Uuid& oid = Uuid{}) override
    {
        if constexpr (kKind == ClassKind::Abstract) {
            ThrowCantCreateAbstract();
        } else if constexpr (kKind == ClassKind::Singleton) {
            return GetInstance();
        } else {
            std::shared_ptr<T> obj = MakeObject();
            obj->SetOID(oid.IsNull() ? Uuid::New() : oid);
            return obj;
        }
    }

    // The one object of a singleton class, made with the fixed identifier on the
    // first call from any thread; it lives until the process exits.
    std::shared_ptr<T> GetInstance() requires(kKind == ClassKind::Singleton)
    {
        static const std::shared_ptr<T> holder = [this] {
            std::shared_ptr<T> obj = MakeObject();
            obj->SetOID(GetSingletonOID());
            return obj;
        }();
        return holder;
    }

    // One allocation for the object and its counts, from zeroed storage; the
    // object's weak self-reference is set here.
    static std::shared_ptr<T> MakeObject() requires(kKind != ClassKind::Abstract)
    {
        return std::allocate_shared<T>(detail::ZeroFilledAllocator<T>());
    }

protected:
    void DeclareAttrs() override
    {
        ClassDecl<T> decl(*this);
        // A class that declares nothing of its own has no DeclareAttrs for ClassDecl<T>.
        if constexpr (requires(ClassDecl<T> & d) { T::DeclareAttrs(d); })
            T::DeclareAttrs(decl);
    }

private:
    ClassInfo() = default;
};

}  // namespace Core::Meta
