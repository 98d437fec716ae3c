#pragma once
// The processors and viewers that the session resets after a login, and the
// rows they hold, as their classes: registered with fixed identifiers for
// the singletons, made through their class descriptions. Their members and
// behaviour come with the order, money and position code, which hooks into
// the session through Remote::SessionServices.
#include "CoreObjLib/BizObjImpl.h"

namespace Exchange {

class MoneyProcessor final : public Core::BizObjImpl<MoneyProcessor, Core::BizObj, Core::Meta::ClassKind::Singleton> {
public:
    static constexpr const char* kOid = "5162f539ae079810ee64c7b0";
};

class OrderProcessor final : public Core::BizObjImpl<OrderProcessor, Core::BizObj, Core::Meta::ClassKind::Singleton> {
public:
    static constexpr const char* kOid = "5162f539ae079810ee64c7b1";
};

class MMGuarantyViewer final
    : public Core::BizObjImpl<MMGuarantyViewer, Core::BizObj, Core::Meta::ClassKind::Singleton> {
public:
    static constexpr const char* kOid = "5162f539ae079810ee64c7e3";
};

class OrderStatusHistory final
    : public Core::BizObjImpl<OrderStatusHistory, Core::BizObj, Core::Meta::ClassKind::Singleton> {
public:
    static constexpr const char* kOid = "5162f539ae079810ee64c7d3";
};

class OrderStatus final : public Core::BizObjImpl<OrderStatus, Core::BizObj> {};
class MMGuarantyItem final : public Core::BizObjImpl<MMGuarantyItem, Core::BizObj> {};
class AggPosition final : public Core::BizObjImpl<AggPosition, Core::BizObj> {};
class GraphItem final : public Core::BizObjImpl<GraphItem, Core::BizObj> {};

}  // namespace Exchange
