#pragma once
// The trader's money side: accounts, positions and aggregated positions. Registered (and, for a
// singleton, made with its fixed identifier) already; its members and
// behaviour come with its subject's code.
#include "CoreObjLib/BizObjImpl.h"

namespace Exchange {

class MoneyProcessor final : public Core::BizObjImpl<MoneyProcessor, Core::BizObj, Core::Meta::ClassKind::Singleton> {
public:
    static constexpr const char* kOid = "5162f539ae079810ee64c7b0";
};

}  // namespace Exchange
