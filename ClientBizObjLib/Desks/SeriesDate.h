#pragma once
// One expiry date offered as a column choice of an option desk: the desk
// makes one per option series of its underlying.
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/PlainAttr.h"

namespace Desks {

class SeriesDate final : public Core::BizObjImpl<SeriesDate, Core::BizObj> {
public:
    Core::DateTimeAttr<SeriesDate, 0> Value;

    ~SeriesDate() override;
    static void DeclareAttrs(Decl& d);
};

}  // namespace Desks
