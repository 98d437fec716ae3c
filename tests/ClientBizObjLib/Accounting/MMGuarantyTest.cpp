// The market-making obligations: rows added, refreshed in place and removed
// by packet 26 through the module's own handler registration, told apart by
// (account, ticker); the login that empties them; the packet without a
// record and quantities beyond 32 bits.
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "ClientBizObjLib/Accounting/MMGuarantyViewer.h"
#include "CoreObjLib/AttrSignal.h"
#include "tests/ClientBizObjLib/Accounting/AccountingFixture.h"
#include "tests/CoreObjLib/Foundation/LogCapture.h"

namespace AccountingTest {
namespace {

using Exchange::MMGuarantyItem;
using Exchange::MMGuarantyViewer;
namespace pt = boost::posix_time;

class MMGuarantyTest : public AccountingFixture {
protected:
    void SetUp() override
    {
        AccountingFixture::SetUp();
        LoginComplete();
        ASSERT_EQ(viewer->Items.GetCount(), 0u);
    }

    static Exchange::MMGuaranty Record(const std::string& account, const std::string& ticker, bool active = true)
    {
        Exchange::MMGuaranty r;
        r.Account = account;
        r.Ticker = ticker;
        r.SessID = 41;
        r.Spread = Dec(2);
        r.PriceEdgeSell = Dec(11);
        r.AmountSells = Dec(12.7);
        r.PriceEdgeBuy = Dec(9);
        r.AmountBuys = Dec(-3.5);
        r.MMSpread = Dec(3);
        r.MMAmount = Dec(10);
        r.SpreadSign = true;
        r.AmountSign = false;
        r.PercentTime = Dec(87.5);
        r.PeriodStart = pt::not_a_date_time;
        r.PeriodEnd = InDays(1);
        r.ActiveSign = active;
        r.AgmtID = 7001;
        r.CStrikeOffset = Dec(-1);
        return r;
    }
    void Send(const Exchange::MMGuaranty& record)
    {
        Remote::UpdateMMGuarantyResponse packet;
        packet.Guaranty = std::make_shared<Exchange::MMGuaranty>(record);
        Handle(packet);
    }
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> out;
        for (const auto& row : viewer->Items)
            out.push_back(row->Account.Get() + "/" + row->Ticker.Get()->Ticker.Get());
        return out;
    }
    // Every change signal of the row's attributes, by attribute name.
    void Watch(MMGuarantyItem& row)
    {
        for (const Core::Meta::IAttrInfo* info : row.GetClassInfo().GetAttrInfos()) {
            if (!info)
                continue;
            const std::string name = info->GetName();
            Core::Subscribe(
                row.GetAttr(info->GetID()), [this, name](const Core::IAttrChangedInfo&) { changed.push_back(name); },
                guard.Get());
        }
        Core::Subscribe(
            viewer->Items, [this](const Core::IAttrChangedInfo& info) { changed.push_back(ItemsKind(info)); },
            guard.Get());
    }
    static std::string ItemsKind(const Core::IAttrChangedInfo& info)
    {
        switch (info.GetKind()) {
        case Core::IAttrChangedInfo::ctOne2ManyAssocAdded: return "Items+";
        case Core::IAttrChangedInfo::ctOne2ManyAssocRemoved: return "Items-";
        default: return "Items?";
        }
    }

    std::shared_ptr<MMGuarantyViewer> viewer = MMGuarantyViewer::GetInstance();
    Core::ConnectionGuard guard;
    std::vector<std::string> changed;
};

TEST_F(MMGuarantyTest, TheFirstActivePacketListsACompleteRowOnce)
{
    std::shared_ptr<MMGuarantyItem> seen;
    Core::Subscribe(
        viewer->Items,
        [&](const Core::IAttrChangedInfo& info) {
            ASSERT_EQ(info.GetKind(), Core::IAttrChangedInfo::ctOne2ManyAssocAdded);
            seen = std::static_pointer_cast<MMGuarantyItem>(
                static_cast<const Core::AddObjectChangedInfo&>(info).element.lock());
            // Complete when it is announced.
            EXPECT_DOUBLE_EQ(seen->Spread.Get(), 2);
            EXPECT_EQ(seen->AgmtID.Get(), 7001);
        },
        guard.Get());
    Send(Record("A", "FUTC100"));
    ASSERT_EQ(viewer->Items.GetCount(), 1u);
    auto row = *viewer->Items.begin();
    EXPECT_EQ(row, seen);
    EXPECT_FALSE(row->GetOID().IsNull());
    EXPECT_EQ(row->Account.Get(), "A");
    EXPECT_EQ(row->Ticker.Get(), Instr("FUTC100"));
    EXPECT_EQ(row->SessID.Get(), 41);
    EXPECT_DOUBLE_EQ(row->PriceEdgeSell.Get(), 11);
    EXPECT_EQ(row->AmountSells.Get(), 12);  // 12.7, cut toward zero
    EXPECT_DOUBLE_EQ(row->PriceEdgeBuy.Get(), 9);
    EXPECT_EQ(row->AmountBuys.Get(), -3);  // -3.5
    EXPECT_DOUBLE_EQ(row->MMSpread.Get(), 3);
    EXPECT_EQ(row->MMAmount.Get(), 10);
    EXPECT_TRUE(row->SpreadSign.Get());
    EXPECT_FALSE(row->AmountSign.Get());
    EXPECT_DOUBLE_EQ(row->PercentTime.Get(), 87.5);
    EXPECT_TRUE(row->PeriodStart.Get().is_not_a_date_time());
    EXPECT_EQ(row->PeriodEnd.Get(), InDays(1));
    EXPECT_FALSE(row->ActiveSign.Get());
    EXPECT_DOUBLE_EQ(row->CStrikeOffset.Get(), -1);
}

TEST_F(MMGuarantyTest, ARepeatedPacketIsSilentAndAChangedFigureNotifiesAlone)
{
    Exchange::MMGuaranty r = Record("A", "FUTC100");
    r.Spread = Core::Decimal6::FromCount(1);  // one millionth
    Send(r);
    auto row = *viewer->Items.begin();
    EXPECT_DOUBLE_EQ(row->Spread.Get(), 0.000001);
    Watch(*row);
    Send(r);
    EXPECT_EQ(changed, std::vector<std::string>{});
    r.Spread = Dec(2.5);
    Send(r);
    EXPECT_EQ(changed, std::vector<std::string>{"Spread"});
    EXPECT_EQ(viewer->Items.GetCount(), 1u);
}

TEST_F(MMGuarantyTest, ACleanRecordRemovesItsRowOnlyAndAgainDoesNothing)
{
    Send(Record("A", "FUTC100"));
    Send(Record("A", "FUTC110"));
    Send(Record("B", "FUTC100"));
    Send(Record("a", "FUTC100"));  // another account: names are exact
    EXPECT_EQ(Rows(), (std::vector<std::string>{"A/FUTC100", "A/FUTC110", "B/FUTC100", "a/FUTC100"}));
    Watch(*viewer->Items.begin()->get());
    Send(Record("A", "FUTC100", false));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"A/FUTC110", "B/FUTC100", "a/FUTC100"}));
    EXPECT_EQ(changed, std::vector<std::string>{"Items-"});
    Send(Record("A", "FUTC100", false));
    Send(Record("C", "EQC50", false));
    EXPECT_EQ(changed, std::vector<std::string>{"Items-"});
    EXPECT_EQ(viewer->Items.GetCount(), 3u);
}

TEST_F(MMGuarantyTest, AnUnknownTickerAddsNothingAndTheDispatcherLogsIt)
{
    Send(Record("A", "FUTC100"));
    LogCapture log;
    Send(Record("A", "NOPE"));
    EXPECT_NE(log.Text().find("Instrument 'NOPE' not found"), std::string::npos) << log.Text();
    EXPECT_EQ(Rows(), std::vector<std::string>{"A/FUTC100"});
    Send(Record("A", "NOPE", false));
    EXPECT_EQ(viewer->Items.GetCount(), 1u);
}

TEST_F(MMGuarantyTest, APacketWithoutARecordIsLoggedAndIgnored)
{
    Send(Record("A", "FUTC100"));
    LogCapture log;
    Handle(Remote::UpdateMMGuarantyResponse{});
    EXPECT_EQ(viewer->Items.GetCount(), 1u);
    EXPECT_NE(log.Text().find("warning|M.m. guaranty: a packet without a record is ignored"), std::string::npos)
        << log.Text();
}

TEST_F(MMGuarantyTest, QuantitiesBeyondThirtyTwoBitsAreClampedAndLogged)
{
    struct Case {
        double sent;
        int shown;
        bool logged;
    };
    const Case cases[] = {
        {2147483647.0, INT_MAX, false},  {2147483647.9, INT_MAX, false},
        {2147483648.0, INT_MAX, true},   {9e12, INT_MAX, true},
        {-2147483648.0, INT_MIN, false}, {-2147483649.0, INT_MIN, true},
        {-9e12, INT_MIN, true},          {0.999999, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        LogCapture log;
        Exchange::MMGuaranty r = Record("A", "FUTC100");
        r.AmountSells = Dec(c.sent);
        r.AmountBuys = Dec(c.sent);
        r.MMAmount = Dec(c.sent);
        Send(r);
        auto row = *viewer->Items.begin();
        EXPECT_EQ(row->AmountSells.Get(), c.shown);
        EXPECT_EQ(row->AmountBuys.Get(), c.shown);
        EXPECT_EQ(row->MMAmount.Get(), c.shown);
        EXPECT_EQ(log.Text().find("AmountSells") != std::string::npos, c.logged) << log.Text();
        EXPECT_EQ(log.Text().find("MMAmount") != std::string::npos, c.logged) << log.Text();
    }
}

TEST_F(MMGuarantyTest, ACompletedLoginEmptiesTheListUntilTheServerSendsRowsAgain)
{
    Send(Record("A", "FUTC100"));
    Send(Record("B", "FUTC110"));
    Login();
    EXPECT_EQ(viewer->Items.GetCount(), 2u);  // not before the login completes
    LoginComplete();
    EXPECT_EQ(viewer->Items.GetCount(), 0u);
    Send(Record("B", "FUTC110"));
    EXPECT_EQ(Rows(), std::vector<std::string>{"B/FUTC110"});
}

}  // namespace
}  // namespace AccountingTest
