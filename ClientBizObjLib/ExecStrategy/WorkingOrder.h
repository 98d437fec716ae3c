#pragma once
// The position a strategy (or a leg of one) holds in its instrument and its
// working order there, as the server reports them, with the order's
// guarantee margin: an attribute group that the owning class takes as a base
// after its glue base, declared in this order, none of it stored.
#include "CoreObjLib/Meta/AttrGroup.h"
#include "CoreObjLib/PlainAttr.h"

namespace ExecStrategy {

template <class C, int N = 0>
struct WorkingOrder {
    Core::IntAttr<C, N> OpenShares;
    Core::DoubleAttr<C, N + 1> OpenPrice;
    Core::DoubleAttr<C, N + 2> OrderGM;
    Core::IntAttr<C, N + 3> OrderShares;
    Core::DoubleAttr<C, N + 4> OrderPrice;

    template <class D>
    static void DeclareWorkingOrder(D& d)
    {
        COLVANE_GROUP_ATTR(d, OpenShares, Core::Meta::NotStored);
        COLVANE_GROUP_ATTR(d, OpenPrice, Core::Meta::NotStored);
        COLVANE_GROUP_ATTR(d, OrderGM, Core::Meta::NotStored);
        COLVANE_GROUP_ATTR(d, OrderShares, Core::Meta::NotStored);
        COLVANE_GROUP_ATTR(d, OrderPrice, Core::Meta::NotStored);
    }
};

}  // namespace ExecStrategy
