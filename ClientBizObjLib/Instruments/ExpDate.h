#pragma once
// One expiry date of the catalogue's enabled instruments: a row of the
// selector's expiry filter.
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/PlainAttr.h"

namespace Exchange {

class ExpDate final : public Core::BizObjImpl<ExpDate, Core::BizObj> {
public:
    Core::DateTimeAttr<ExpDate, 0> Date;

    static void DeclareAttrs(Decl& d);
};

}  // namespace Exchange
