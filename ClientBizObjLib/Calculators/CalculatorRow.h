#pragma once
// What the rows the calculators build share: how their declarations begin,
// and the sides of a strike row (the vertical and the spread calculators'
// rows) as one attribute group.
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/Meta/AttrGroup.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"

namespace Calculators {

// A row its calculator builds (and builds again): no class derives from it,
// and what it declares after this is not stored unless it says so.
template <class D>
void DeclareBuiltRow(D& d)
{
    d.Final();
    d.DefaultStorage(Core::Meta::NotStored);
}

// The sides of a strike row, the row class's glue base (see AttrGroup.h):
// whether its strike is next to the underlying's price, and the put and the
// call items (Item) of the strike.
template <class Row, class Item, int N = 0>
class StrikeSides : public Core::BizObjImpl<Row, Core::BizObj> {
public:
    Core::BoolAttr<Row, N> StrikeNearFutures;
    Core::One2OneAssocAttr<Row, Item, Core::HoldStrong, N + 1> OptionPut;
    Core::One2OneAssocAttr<Row, Item, Core::HoldStrong, N + 2> OptionCall;

protected:
    template <class D>
    static void DeclareSides(D& d)
    {
        COLVANE_GROUP_ATTR(d, StrikeNearFutures);
        COLVANE_GROUP_ATTR(d, OptionPut);
        COLVANE_GROUP_ATTR(d, OptionCall);
    }
};

}  // namespace Calculators
