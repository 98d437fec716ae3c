#pragma once
// The trader's orders and trades, and order entry. Registered (and, for a
// singleton, made with its fixed identifier) already; its members and
// behaviour come with its subject's code.
#include "CoreObjLib/BizObjImpl.h"

namespace Exchange {

class OrderProcessor final : public Core::BizObjImpl<OrderProcessor, Core::BizObj, Core::Meta::ClassKind::Singleton> {
public:
    static constexpr const char* kOid = "5162f539ae079810ee64c7b1";
};

}  // namespace Exchange
