// A trade: made from the server's record as it came, with a fresh identifier
// each time, its decimals read as doubles, its marked attributes.
#include "CoreObjLib/Meta/IClassInfo.h"
#include "tests/ClientBizObjLib/Execution/Orders.h"

namespace {

using namespace OrdersTest;

class TradeTest : public OrdersFixture {};

TEST_F(TradeTest, TheRecordIsTakenAsItCame)
{
    TradeData r = TradeRecord(42, "NO-SUCH-TICKER", 1234.5, -3);
    const auto trade = Trade::Create("SIM-02", r);
    EXPECT_EQ(trade->Account.Get(), "SIM-02");
    EXPECT_EQ(trade->Ticker.Get(), "NO-SUCH-TICKER");  // no look-up
    EXPECT_EQ(trade->ID.Get(), 42);
    EXPECT_EQ(trade->OrderID.Get(), 1042);
    EXPECT_EQ(trade->Time.Get(), r.Time);
    EXPECT_EQ(trade->Comment.Get(), "fill");
    EXPECT_EQ(trade->Price.Get().Count(), 1'234'500'000);
    EXPECT_EQ(trade->Price.GetDouble(), 1234.5);  // as grids and scripts read it
    EXPECT_EQ(trade->Shares.GetDouble(), -3);
    // The same record again: another trade.
    const auto again = Trade::Create("SIM-02", r);
    EXPECT_NE(again->GetOID(), trade->GetOID());
    EXPECT_FALSE(again->GetOID().IsNull());
}

TEST_F(TradeTest, ValuesAtTheirDefaultLeaveTheirAttributeUnmarked)
{
    const auto trade = Trade::Create("", TradeData{});
    const std::vector<const Core::IAttr*> attrs = {&trade->ID,     &trade->Account, &trade->Ticker,  &trade->Price,
                                                   &trade->Shares, &trade->Time,    &trade->OrderID, &trade->Comment};
    for (const Core::IAttr* attr : attrs)
        EXPECT_FALSE(attr->IsModified()) << static_cast<int>(attr->GetID());
    const auto filled = Trade::Create("A", TradeRecord(1));
    EXPECT_TRUE(filled->ID.IsModified());
    EXPECT_TRUE(filled->Time.IsModified());
}

TEST_F(TradeTest, TheClassIsFinalStoredAndMarksItsKeysAndTime)
{
    auto& info = Core::Meta::ClassInfo<Trade>::Instance();
    EXPECT_TRUE(info.IsFinal());
    const std::pair<const char*, std::uint16_t> marks[] = {{"ID", 1},      {"Account", 1}, {"Ticker", 1},
                                                           {"Price", 0},   {"Shares", 0},  {"Time", 2},
                                                           {"OrderID", 1}, {"Comment", 0}};
    for (const auto& [name, mark] : marks) {
        const Core::Meta::IAttrInfo* attr = info.GetAttrInfoByName(name, false);
        ASSERT_NE(attr, nullptr) << name;
        EXPECT_EQ(attr->GetFlagsWord(), mark) << name;
        EXPECT_TRUE(attr->IsPersistent()) << name;
    }
}

}  // namespace
