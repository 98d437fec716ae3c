#pragma once
// Attributes that several classes share, written once as an attribute
// group: a class template over the owning class C and the index of its
// first member, which the classes take as a base after their glue base.
//
//   template <class C, int N = 0>
//   struct Greeks {
//       Core::DoubleAttr<C, N> Delta;
//       Core::DoubleAttr<C, N + 1> Gamma;
//   };
//   class Row final : public Core::BizObjImpl<Row, Core::BizObj>, public Greeks<Row> {
//   public:
//       Core::StringAttr<Row, 2> Name;                 // after the group's members
//       static void DeclareAttrs(Decl& d)
//       {
//           COLVANE_ATTR(d, Name);                     // ids follow the declarations
//           COLVANE_GROUP_ATTR(d, Delta);
//           COLVANE_GROUP_ATTR(d, Gamma, Core::Meta::NotStored);
//       }
//   };
//
// The indices number the members as they lie in the object (the group's
// first); the ids follow the order of the declarations, which a group may
// make itself in a static function of its own. A setter or getter hook is
// called on the owner: it is a member function of the owning class itself
// (one that may call the group's), or of a group that is the class's glue
// base and so lies at the owner's own address:
//
//   template <class C, int N = 0>
//   class Priced : public Core::BizObjImpl<C, Core::BizObj> {
//   public:
//       Core::DoubleAttr<C, N> Price;
//   protected:
//       template <class D>
//       static void DeclarePrice(D& d) { COLVANE_GROUP_ATTR(d, Price).SetSetterHook(&Priced::OnPrice); }
//   private:
//       bool OnPrice(double& stored, const double& value);
//   };
//   class Row final : public Priced<Row> { ... };
#include <string_view>
#include <type_traits>

#include "CoreObjLib/Meta/ClassInfo.h"

namespace Core::Meta {

// Declares the member `member` that C takes from its group G as C's own.
template <class C, class A, class G>
requires(std::is_base_of_v<G, C> && !std::is_same_v<G, C>)
    typename A::InfoType& GroupAttr(ClassDecl<C>& d, A G::*member, std::string_view name)
{
    return d.Attr(static_cast<A C::*>(member), name);
}
template <class C, class A, class G>
requires(std::is_base_of_v<G, C> && !std::is_same_v<G, C>)
    typename A::InfoType& GroupAttr(ClassDecl<C>& d, A G::*member, std::string_view name, Storage storage)
{
    return d.Attr(static_cast<A C::*>(member), name, storage);
}

}  // namespace Core::Meta

// Declares the group member `Member` of the declaring class under the
// member's own name, with the default storage or the one given.
#define COLVANE_GROUP_ATTR(d, Member, ...)                                                                             \
    ::Core::Meta::GroupAttr((d), &std::remove_reference_t<decltype(d)>::Class::Member,                                 \
                            #Member __VA_OPT__(, ) __VA_ARGS__)
