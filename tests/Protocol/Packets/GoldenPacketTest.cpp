// Packets and records against byte vectors written by hand. Every vector
// follows the archive's forms: little-endian integers, a text as a uint32
// length and its bytes, a list as a uint32 count and its elements, a packet
// behind IPacket as a presence byte, its tag text and its fields.
#include <memory>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <gtest/gtest.h>

#include "Protocol/Packets/Packets.h"
#include "tests/Protocol/Packets/WireTestUtil.h"

namespace {

namespace pt = boost::posix_time;
namespace gr = boost::gregorian;
using PacketsTest::DecodePacket;
using PacketsTest::EncodePacket;
using PacketsTest::Hex;
using PacketsTest::ToHex;
using Remote::Decimal;

class GoldenPacket : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Remote::RegisterPacketTypes(); }

    template <class P>
    static std::shared_ptr<P> Decode(const std::string& bytes)
    {
        auto packet = std::dynamic_pointer_cast<P>(DecodePacket(bytes));
        EXPECT_NE(packet, nullptr);
        return packet;
    }
};

TEST_F(GoldenPacket, UpdateAccountMask0201CarriesMoneyThenTransactionCount)
{
    const std::string bytes = Hex("01 | 01 00 00 00 '8'"  // present, tag "8"
                                  "| 02 00 00 00 'A1'"  // Account
                                  "| 00 00 00 00 00 00 00 00"  // ChangeTime: not-a-date-time
                                  "| 01 02"  // ChangedMask 0x0201
                                  "| 60 e3 16 00 00 00 00 00"  // bit 0 Money 1.5
                                  "| 07 00 00 00");  // bit 9 TransactionCount 7

    auto p = std::make_shared<Remote::UpdateAccountResponse>();
    p->Account = "A1";
    p->ChangedMask = 0x0201;
    p->Money = Decimal::FromCount(1500000);
    p->TransactionCount = 7;
    EXPECT_EQ(ToHex(EncodePacket(p)), ToHex(bytes));

    // Fields of clear bits are not written, even when they hold a value.
    p->GM = p->Fee = p->VM = Decimal::FromCount(99);
    EXPECT_EQ(ToHex(EncodePacket(p)), ToHex(bytes));

    auto back = Decode<Remote::UpdateAccountResponse>(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Account, "A1");
    EXPECT_TRUE(back->ChangeTime.is_not_a_date_time());
    EXPECT_EQ(back->Money.Count(), 1500000);
    EXPECT_EQ(back->TransactionCount, 7);
    for (Decimal d : {back->GM, back->MoneyFree, back->MoneyOld, back->MoneyBalance, back->Fee, back->PromVM,
                      back->CoeffGM, back->VM}) {
        EXPECT_EQ(d.Count(), 0);
    }
}

TEST_F(GoldenPacket, TickMask30CarriesVolatilityThenTheLastTradeGroup)
{
    const std::string bytes = Hex("30"  // Mask: bits 4 and 5
                                  "| 90 d0 03 00 00 00 00 00"  // Volatility 0.25
                                  "| 60 e3 16 00 00 00 00 00"  // Last 1.5
                                  "| 80 84 1e 00 00 00 00 00"  // LastVolume 2
                                  "| 00 80 3e d5 de b1 9d 01"  // LastTime 1970-01-01
                                  "| c0 c6 2d 00 00 00 00 00"  // OpenInterest 3
                                  "| 00 09 3d 00 00 00 00 00");  // DayVolume 4

    Exchange::Tick tick;
    tick.Mask = 0x30;
    tick.Volatility = Decimal::FromCount(250000);
    tick.Last = Decimal::FromCount(1500000);
    tick.LastVolume = Decimal::FromCount(2000000);
    tick.LastTime = pt::ptime(gr::date(1970, 1, 1));
    tick.OpenInterest = Decimal::FromCount(3000000);
    tick.DayVolume = Decimal::FromCount(4000000);
    tick.Bid = Decimal::FromCount(5);  // bit 0 clear: not written
    EXPECT_EQ(ToHex(SF::ToBytes(tick)), ToHex(bytes));

    Exchange::Tick back;
    SF::FromBytes(bytes, back);
    tick.Bid = Decimal();
    EXPECT_EQ(back, tick);
}

TEST_F(GoldenPacket, UpdateOrderStatus5EndsAfterStatus)
{
    const std::string bytes = Hex("01 | 02 00 00 00 '12'"
                                  "| 01 02 03 04 05 06 07 08 09 0a 0b 0c"  // OrderId
                                  "| 05");  // Status 5: nothing follows
    auto p = std::make_shared<Remote::UpdateOrderResponse>();
    p->OrderId = Core::Uuid::Parse("0102030405060708090a0b0c");
    p->Status = 5;
    p->ID = 42;  // not carried by status 5
    EXPECT_EQ(ToHex(EncodePacket(p)), ToHex(bytes));

    auto back = Decode<Remote::UpdateOrderResponse>(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->OrderId, p->OrderId);
    EXPECT_EQ(back->Status, 5);
    EXPECT_EQ(back->ID, 0);
}

TEST_F(GoldenPacket, UpdateOrderStatus3CarriesTheOrderNumber)
{
    const std::string bytes = Hex("01 | 02 00 00 00 '12'"
                                  "| 01 02 03 04 05 06 07 08 09 0a 0b 0c"
                                  "| 03"  // Status 3
                                  "| 15 cd 5b 07 00 00 00 00");  // ID 123456789
    auto p = std::make_shared<Remote::UpdateOrderResponse>();
    p->OrderId = Core::Uuid::Parse("0102030405060708090a0b0c");
    p->Status = 3;
    p->ID = 123456789;
    p->Comment = "not carried by status 3";
    EXPECT_EQ(ToHex(EncodePacket(p)), ToHex(bytes));

    auto back = Decode<Remote::UpdateOrderResponse>(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->ID, 123456789);
    EXPECT_TRUE(back->Comment.empty());
}

TEST_F(GoldenPacket, InstrumentOptionHasNoBoardAndNoDerivedList)
{
    const std::string bytes = Hex("04 00 00 00"  // Type 4 option
                                  "| 02 00 00 00 'O1'"  // Ticker
                                  "| 03 00 00 00 'Opt'"  // FullName
                                  "| 00 3c 53 4c 10 00 00 00"  // Strike 70000
                                  "| 60 e3 16 00 00 00 00 00");  // BGM 1.5
    Exchange::InstrumentDataEx option;
    option.Type = Exchange::InstrumentType::Option;
    option.Ticker = "O1";
    option.FullName = "Opt";
    option.Strike = Decimal::FromCount(70000000000);
    option.BGM = Decimal::FromCount(1500000);
    EXPECT_EQ(ToHex(SF::ToBytes(option)), ToHex(bytes));

    Exchange::InstrumentDataEx back;
    SF::FromBytes(bytes, back);
    EXPECT_EQ(back, option);
}

TEST_F(GoldenPacket, InstrumentIndexHasNoPriceStep)
{
    const std::string bytes = Hex("02 00 00 00"  // Type 2 index
                                  "| 01 00 00 00 '7'"  // BoardCode
                                  "| 03 00 00 00 'RTS'"  // Ticker
                                  "| 05 00 00 00 'Index'"  // FullName
                                  "| 00 00 00 00");  // Derived: none
    Exchange::InstrumentDataEx index;
    index.Type = Exchange::InstrumentType::Index;
    index.BoardCode = "7";
    index.Ticker = "RTS";
    index.FullName = "Index";
    index.PriceStep = Decimal::FromCount(10);  // not carried by an index
    EXPECT_EQ(ToHex(SF::ToBytes(index)), ToHex(bytes));

    Exchange::InstrumentDataEx back;
    SF::FromBytes(bytes, back);
    EXPECT_EQ(back.Ticker, "RTS");
    EXPECT_EQ(back.PriceStep.Count(), 0);
}

TEST_F(GoldenPacket, InstrumentOfUnknownTypeCarriesNothingMore)
{
    Exchange::InstrumentDataEx back;
    SF::FromBytes(Hex("09 00 00 00"), back);
    EXPECT_EQ(back.Type, 9);
    EXPECT_TRUE(back.Ticker.empty());
}

TEST_F(GoldenPacket, EmptyOrderHistoryIsTotalCountAndZeroRows)
{
    const std::string bytes = Hex("01 | 02 00 00 00 '16'"
                                  "| 05 00 00 00"  // TotalCount 5
                                  "| 00 00");  // row count (uint16) 0
    auto p = std::make_shared<Remote::OrderHistoryResponse>();
    p->TotalCount = 5;
    EXPECT_EQ(ToHex(EncodePacket(p)), ToHex(bytes));
    auto back = Decode<Remote::OrderHistoryResponse>(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->TotalCount, 5u);
    EXPECT_TRUE(back->Rows.empty());
}

TEST_F(GoldenPacket, OrderHistoryRowIsAccountThenTheRecord)
{
    const std::string record = Hex("01 02 03 04 05 06 07 08 09 0a 0b 0c"  // OrderId
                                   "| 02 00 00 00 00 00 00 00"  // ID 2
                                   "| 02 00 00 00 'Si'"  // Ticker
                                   "| 01 00 00 00 'A'"  // Account
                                   "| 60 e3 16 00 00 00 00 00"  // Price 1.5
                                   "| ff ff ff ff ff ff ff ff"  // Shares -0.000001
                                   "| 00 00 00 00 00 00 00 00"  // CreationDate
                                   "| 00 00 00 00"  // Comment ""
                                   "| 07 00 00 00"  // Status 7
                                   "| 00 00 00 00 00 00 00 00");  // SharesRest
    Exchange::FullOrderData row;
    row.OrderId = Core::Uuid::Parse("0102030405060708090a0b0c");
    row.ID = 2;
    row.Ticker = "Si";
    row.Account = "A";
    row.Price = Decimal::FromCount(1500000);
    row.Shares = Decimal::FromCount(-1);
    row.Status = Exchange::OrderStatusType::Filled;
    auto p = std::make_shared<Remote::OrderHistoryResponse>();
    p->TotalCount = 1;
    p->Rows.push_back(row);
    EXPECT_EQ(ToHex(EncodePacket(p)),
              ToHex(Hex("01 | 02 00 00 00 '16' | 01 00 00 00 | 01 00 | 01 00 00 00 'A'") + record));

    // A leading text that differs from the record's own Account loses.
    auto back = Decode<Remote::OrderHistoryResponse>(
        Hex("01 | 02 00 00 00 '16' | 01 00 00 00 | 01 00 | 01 00 00 00 'X'") + record);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->Rows.size(), 1u);
    EXPECT_EQ(back->Rows[0], row);
}

TEST_F(GoldenPacket, OrderHistoryWritesAtMost65535Rows)
{
    auto p = std::make_shared<Remote::OrderHistoryResponse>();
    p->Rows.resize(65536);
    auto back = std::dynamic_pointer_cast<Remote::OrderHistoryResponse>(DecodePacket(EncodePacket(p)));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Rows.size(), 65535u);
}

TEST_F(GoldenPacket, MarketDepthFeedClearedIsItsTagAlone)
{
    const std::string bytes = Hex("01 | 02 00 00 00 '20'");
    EXPECT_EQ(ToHex(EncodePacket(std::make_shared<Remote::MarketDepthFeedClearedResponse>())), ToHex(bytes));
    auto back = DecodePacket(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetPacketId(), 20);
}

TEST_F(GoldenPacket, StrategyDataIsNameIdentifierAndParameterMap)
{
    Remote::StrategyData data;
    data.SrvClassName = "LimitExecStrategy";
    data.StrategyOID = Core::Uuid::Parse("0102030405060708090a0b0c");
    data.Params["Price"] = "1.5";
    const std::string bytes = Hex("11 00 00 00 'LimitExecStrategy'"
                                  "| 01 02 03 04 05 06 07 08 09 0a 0b 0c"
                                  "| 01 00 00 00"  // one parameter
                                  "| 05 00 00 00 'Price' | 03 00 00 00 '1.5'");
    EXPECT_EQ(ToHex(SF::ToBytes(data)), ToHex(bytes));

    Remote::StrategyData back;
    back.Params["stale"] = "x";  // reading replaces the map
    SF::FromBytes(bytes, back);
    EXPECT_EQ(back, data);
}

}  // namespace
