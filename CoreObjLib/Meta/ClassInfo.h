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
//           COLVANE_ATTR(d, ID);                           // named as the member
//           COLVANE_ATTR(d, Ticker).AddNotEmptyRestriction();
//           COLVANE_ATTR(d, Price).SetSetterHook(&Trade::OnPrice);
//           COLVANE_ATTR(d, LotVolume, Core::Meta::NotStored);
//       }
//   };
//
// A class fed by the server, whose attributes the local database never
// holds, says so once before its attributes: d.DefaultStorage(NotStored).
// An attribute whose name differs from its member is declared with
// d.Attr(&Trade::member_, "Name"). Every attribute member must be declared:
// checked builds throw at the first use of one that was not.
//
// and its row in the table of registered classes ("CoreObjLib/Meta/Registration.h"):
//
//   COLVANE_CLASS_ROW(Exchange, Trade, kReal, 666),
//
// Abstract and singleton classes say so in their glue base:
// BizObjImpl<Instrument, BizObj, ClassKind::Abstract>, BizObjImpl<Settings,
// BizObj, ClassKind::Singleton> (their row gives the fixed identifier).
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <vector>

#include "CoreObjLib/BizObj.h"
#include "CoreObjLib/Meta/IAttrInfo.h"
#include "CoreObjLib/Meta/IClassInfo.h"
#include "CoreObjLib/Meta/LongLivedMemory.h"
#include "CoreObjLib/QVExcept.h"

namespace Core::Meta {

// One attribute as its class declared it: the index N of its member type, the
// member's position in the object and its description.
struct DeclaredAttr {
    int index = 0;
    std::ptrdiff_t offset = 0;
    const IAttrInfo* info = nullptr;
};

// Throws unless the indices of a class's own attribute members number them
// from 0 in the order the members stand in the class.
void CheckAttrIndices(const IClassInfo& classInfo, std::vector<DeclaredAttr> declared);
// Throws: a second member of the same attribute type (same index) in one class.
[[noreturn]] void ThrowRepeatedAttrIndex(const IClassInfo& classInfo, const IAttrInfo& first, std::string_view second,
                                         int index);

// What a class's DeclareAttrs receives: declares its own attributes in order.
template <class C>
class ClassDecl {
public:
    using Class = C;

    explicit ClassDecl(IClassInfo& classInfo) noexcept : classInfo_(classInfo) {}

    // No class may derive from this one.
    void Final() noexcept { classInfo_.SetFinal(); }

    // The storage of the attributes declared after it without one (Stored
    // until said otherwise).
    void DefaultStorage(Storage storage) noexcept { defaultStorage_ = storage; }

    // Declares the attribute member `member` of C under `name`: the next id, the
    // member's type code and position, then registers it with the class.
    // Returns the attribute's description for hooks and restrictions. Two
    // members with the same index share one description: the second is refused.
    template <class A>
    typename A::InfoType& Attr(A C::*member, std::string_view name)
    {
        return Attr(member, name, defaultStorage_);
    }
    template <class A>
    typename A::InfoType& Attr(A C::*member, std::string_view name, Storage storage)
    {
        auto& info = A::InfoType::Instance();
        if (info.GetClassInfo() == &classInfo_)
            ThrowRepeatedAttrIndex(classInfo_, info, name, A::kIndex);
        info.Declare(classInfo_, A::kTypeCode, name, storage == Stored);
        const std::ptrdiff_t offset = MemberOffset(member);
        info.SetOffsets(offset);
        classInfo_.RegisterAttr(info);
        declared_.push_back({A::kIndex, offset, &info});
        return info;
    }

    IClassInfo& GetClassInfo() noexcept { return classInfo_; }

    // Once the class has declared everything: the indices must number its
    // attribute members in member order.
    void CheckIndices() { CheckAttrIndices(classInfo_, std::move(declared_)); }

private:
    IClassInfo& classInfo_;
    std::vector<DeclaredAttr> declared_;
    Storage defaultStorage_ = Stored;
};

// Declares the attribute member `Member` of the declaring class under the
// member's own name, with the default storage or the one given.
#define COLVANE_ATTR(d, Member, ...)                                                                                   \
    (d).Attr(&std::remove_reference_t<decltype(d)>::Class::Member, #Member __VA_OPT__(, ) __VA_ARGS__)

#ifdef COLVANE_SANITIZE
// The byte with which checked builds fill a business object's memory before
// its constructor runs.
inline constexpr unsigned char kUnsetBytePattern = 0xA5;

template <class U>
struct PatternAllocator {
    using value_type = U;
    PatternAllocator() = default;
    template <class V>
    PatternAllocator(const PatternAllocator<V>&) noexcept  // NOLINT: rebinding
    {}
    U* allocate(std::size_t n)
    {
        void* p = ::operator new (n * sizeof(U), std::align_val_t{alignof(U)});
        std::memset(p, kUnsetBytePattern, n * sizeof(U));
        // The pattern must reach memory: the optimiser may otherwise drop it
        // as a store dead before the object's lifetime starts.
        asm volatile("" : : "r"(p) : "memory");
        return static_cast<U*>(p);
    }
    void deallocate(U* p, std::size_t) noexcept { ::operator delete (p, std::align_val_t{alignof(U)}); }
    template <class V>
    bool operator==(const PatternAllocator<V>&) const noexcept
    {
        return true;
    }
};
#endif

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

    // One allocation for the object and its counts. The object is
    // default-initialised, not zero-filled first: every member of a business
    // class and of the attribute types starts from its own initialiser, and
    // one without (a number, a pointer, a flag) would hold garbage. Checked
    // builds fill the memory with a pattern before construction so that such
    // a member shows (an invalid bool or enum stops the undefined-behaviour
    // checker; a pointer faults). The object's weak self-reference is set here.
    // A class that asks for long-lived memory gets it (LongLivedMemory.h).
    static std::shared_ptr<T> MakeObject() requires(kKind != ClassKind::Abstract)
    {
#ifdef COLVANE_SANITIZE
        return std::allocate_shared_for_overwrite<T>(PatternAllocator<T>());
#else
        if constexpr (requires { T::kLongLived; })
            return std::allocate_shared_for_overwrite<T>(LongLivedAllocator<T>());
        else
            return std::make_shared_for_overwrite<T>();
#endif
    }

protected:
    void DeclareAttrs() override
    {
        ClassDecl<T> decl(*this);
        // A class that declares nothing of its own has no DeclareAttrs for ClassDecl<T>.
        if constexpr (requires(ClassDecl<T> & d) { T::DeclareAttrs(d); })
            T::DeclareAttrs(decl);
        decl.CheckIndices();
    }

private:
    ClassInfo() = default;
};

}  // namespace Core::Meta
