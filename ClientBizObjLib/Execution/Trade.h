#pragma once
// One execution (fill) of one of the trader's orders, as the server reported
// it. A plain record: its values are set once, when it is made, and never
// sent back. Grids show trades and a trade can be dragged (its ticker,
// shares and price). UI thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/PlainAttr.h"

namespace Exchange {

struct TradeData;

class Trade final : public Core::BizObjImpl<Trade, Core::BizObj> {
public:
    // What the declaration marks on attributes: the trade's keys (1) and its
    // moment (2).
    static constexpr std::uint16_t kKeyMarker = 1;
    static constexpr std::uint16_t kTimeMarker = 2;

    Core::Int64Attr<Trade, 0> ID;
    Core::StringAttr<Trade, 1> Account;
    Core::StringAttr<Trade, 2> Ticker;  // as received: no instrument link, no look-up
    Core::Decimal6Attr<Trade, 3> Price;
    Core::Decimal6Attr<Trade, 4> Shares;
    Core::DateTimeAttr<Trade, 5> Time;
    Core::Int64Attr<Trade, 6> OrderID;
    Core::StringAttr<Trade, 7> Comment;

    ~Trade() override;
    static void DeclareAttrs(Decl& d);

    // An empty trade (the class's typed creation).
    using Core::BizObjImpl<Trade, Core::BizObj>::Create;

    // A new trade with a fresh identifier (two records of one ID give two
    // trades), the account given and the record's values as they are.
    static std::shared_ptr<Trade> Create(const std::string& account, const TradeData& record);
};

using TradePtr = std::shared_ptr<Trade>;

}  // namespace Exchange
