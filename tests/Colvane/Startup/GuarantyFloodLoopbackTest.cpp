// A flood through the program: a thousand market-making obligations
// (packet 26) in one burst from SimServer to a logged-in program whose
// "M.m. guaranty" pane is open, a P&L graph shown. Every
// row lands once and is listed once, a second burst refreshes the same rows
// in place, and the accounts, their aggregated positions and the graph stay
// as they were.
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ClientBizObjLib/Accounting/MMGuarantyViewer.h"
#include "ClientBizObjLib/Accounting/MoneyProcessor.h"
#include "Colvane/Docking/MainToolbar.h"
#include "tests/Colvane/Startup/LoopbackSession.h"
#include "Colvane/Visual/SciterWnd.h"
#include "CoreObjLib/ProcessCall.h"
#include "Platform/Html/Document.h"

namespace {

using namespace ColvaneTest;
using namespace std::chrono_literals;

class GuarantyFlood : public LoopbackSession {
protected:
    // The document of the open form of that file, or null.
    Platform::Html::Document* Form(const std::string& file) const
    {
        for (const Platform::Ui::WindowId id : windows.Windows())
            if (Visual::SciterWnd* w = Visual::SciterWnd::FromWindow(id); w && w->GetFormFileName() == file)
                return &w->GetView()->GetDocument();
        return nullptr;
    }

    std::string Forms() const
    {
        std::string out;
        for (const Platform::Ui::WindowId id : windows.Windows())
            if (Visual::SciterWnd* w = Visual::SciterWnd::FromWindow(id))
                out += w->GetFormFileName() + " ";
        return out;
    }

    // The obligations by (account, ticker), with how often each is listed.
    std::map<std::pair<std::string, std::string>, int> Rows() const
    {
        std::map<std::pair<std::string, std::string>, int> rows;
        for (const auto& row : guaranty->Items)
            if (const auto instrument = row->Ticker.Get())
                ++rows[{row->Account.Get(), instrument->Ticker.Get()}];
        return rows;
    }

    std::shared_ptr<Exchange::MoneyProcessor> mp = Exchange::MoneyProcessor::GetInstance();
    std::shared_ptr<Exchange::MMGuarantyViewer> guaranty = Exchange::MMGuarantyViewer::GetInstance();
};

TEST_F(GuarantyFlood, AThousandObligationsInOneBurstLandOnceAndLeaveTheAccountsAsTheyWere)
{
    // More options than the standard chains, so that a thousand are there.
    SimServer::Market::MarketOptions market;
    market.Seed = 33;
    market.Instruments = 1200;
    SimServer::Book::BookOptions book;
    book.Seed = 33;
    book.GuarantyEvery = 500ms;
    book.GuarantyClearAfter = 10min;
    ASSERT_TRUE(StartSession(market, book));
    ASSERT_TRUE(RunUntil([&] { return client->Connected.Get() && mp->Accounts.GetSize() == 2; }));
    ASSERT_TRUE(RunUntil([&] { return guaranty->Items.GetCount() == 4; }));
    const auto demo = Rows();

    Visual::MainToolbar main;
    ASSERT_TRUE(main.Create());
    Core::ProcessCall("MMGuarantyViewer", {}, nullptr, static_cast<std::int32_t>(main.GetHwnd()))
        .Run("Show m.m. guaranty");
    ASSERT_TRUE(RunUntil([&] { return Form("Accounting/MMGuarantyViewer.htm"); })) << Forms();
    Platform::Html::Document& list = *Form("Accounting/MMGuarantyViewer.htm");

    // The graph of the book with options, drawn.
    std::shared_ptr<Exchange::AggPosition> chosen;
    for (const auto& b : mp->AggPositions)
        if (b->TotalSymbols.Get() >= 3)
            chosen = b;
    ASSERT_TRUE(chosen);
    mp->SelectedAggPosition.Set(chosen);
    chosen->ShowGraph();
    ASSERT_TRUE(RunUntil([&] { return mp->PLGraphItem.GetSize() == 5 && !mp->XAxis.Get().empty(); }));
    const std::size_t positions = mp->AllPositions.GetSize(), books = mp->AggPositions.GetSize();
    const std::size_t points = mp->XAxis.Get().size();

    const std::vector<std::string> sent = server->GetBook()->SendGuarantyBurst(1000);
    ASSERT_EQ(sent.size(), 1000u);
    std::map<std::pair<std::string, std::string>, int> want = demo;
    for (const std::string& ticker : sent)
        want[{"SIM-01", ticker}] = 1;
    ASSERT_TRUE(RunUntil([&] { return guaranty->Items.GetCount() == want.size(); }, 60s))
        << guaranty->Items.GetCount() << " of " << want.size();
    EXPECT_EQ(Rows(), want);
    ASSERT_TRUE(RunUntil([&] { return list.SelectAll("#items tr.item").size() == want.size(); }))
        << list.SelectAll("#items tr.item").size();
    EXPECT_EQ(list.Select("#count").Text(), std::to_string(want.size()) + " obligations");

    // Again: the same rows, refreshed in place.
    std::set<const void*> objects;
    for (const auto& row : guaranty->Items)
        objects.insert(row.get());
    ASSERT_EQ(server->GetBook()->SendGuarantyBurst(1000), sent);
    RunUntil([] { return false; }, 2s);
    EXPECT_EQ(Rows(), want);
    std::set<const void*> after;
    for (const auto& row : guaranty->Items)
        after.insert(row.get());
    EXPECT_EQ(after, objects);
    EXPECT_EQ(list.SelectAll("#items tr.item").size(), want.size());

    // The accounts, their books and the graph as they were.
    EXPECT_EQ(mp->Accounts.GetSize(), 2u);
    EXPECT_EQ(mp->AllPositions.GetSize(), positions);
    EXPECT_EQ(mp->AggPositions.GetSize(), books);
    EXPECT_EQ(mp->SelectedAggPosition.Get(), chosen);
    EXPECT_EQ(mp->PLGraphItem.GetSize(), 5u);
    EXPECT_EQ(mp->XAxis.Get().size(), points);
}

}  // namespace
