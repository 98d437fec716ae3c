#pragma once
// One curve of the profit-and-loss graph of a book: the book's profit or
// loss at each price of the money processor's XAxis, valued at Date. The
// live curve is named "LiVE"; the dated ones by their valuation time.
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/PlainAttr.h"

namespace Exchange {

class GraphItem final : public Core::BizObjImpl<GraphItem, Core::BizObj> {
public:
    Core::StringAttr<GraphItem, 0> Name;
    Core::DoubleVectorAttr<GraphItem, 1> Values;
    // The curve's ordinal: 1 for the live curve, 2 to 5 for the dated ones.
    Core::LongAttr<GraphItem, 2> Width;
    Core::DateTimeAttr<GraphItem, 3> Date;

    static void DeclareAttrs(Decl& d);
};

}  // namespace Exchange
