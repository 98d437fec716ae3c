#pragma once
// The guarantee (margin) viewer. Registered (and, for a
// singleton, made with its fixed identifier) already; its members and
// behaviour come with its subject's code.
#include "CoreObjLib/BizObjImpl.h"

namespace Exchange {

class MMGuarantyViewer final
    : public Core::BizObjImpl<MMGuarantyViewer, Core::BizObj, Core::Meta::ClassKind::Singleton> {
public:
    static constexpr const char* kOid = "5162f539ae079810ee64c7e3";
};

}  // namespace Exchange
