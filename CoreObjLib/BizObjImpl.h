#pragma once
// The per-class glue between a business class C and its base: C's class
// description, its kind (real, abstract, singleton) and its typed creation.
#include <memory>

#include "CoreObjLib/BizObj.h"
#include "CoreObjLib/Meta/ClassInfo.h"

namespace Core {

template <class C, class Base, Meta::ClassKind Kind = Meta::ClassKind::Real>
class BizObjImpl : public Base {
public:
    using ThisClass = C;
    using BaseClass = Base;
    using Decl = Meta::ClassDecl<C>;
    static constexpr Meta::ClassKind kClassKind = Kind;

    Meta::IClassInfo& GetClassInfo() const override { return Meta::ClassInfo<C>::Instance(); }

    // A new object of C through its class description (a nil identifier gets a
    // fresh one; a singleton class gives its one object).
    static std::shared_ptr<C> Create(const Uuid& oid = Uuid{}) requires(Kind != Meta::ClassKind::Abstract)
    {
        return std::static_pointer_cast<C>(Meta::ClassInfo<C>::Instance().CreateObject(oid));
    }

    // The one object of a singleton class.
    static std::shared_ptr<C> GetInstance() requires(Kind == Meta::ClassKind::Singleton)
    {
        return Meta::ClassInfo<C>::Instance().GetInstance();
    }

protected:
    BizObjImpl() = default;
};

}  // namespace Core
