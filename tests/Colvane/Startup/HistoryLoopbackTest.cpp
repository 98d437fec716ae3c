// The history viewer in the program against SimServer on loopback: a
// request whose answer is cut off by a disconnect says so after the next
// login, and the viewer asks again.
#include <chrono>
#include <string>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include "ClientBizObjLib/Accounting/HistoryViewer.h"
#include "ClientBizObjLib/Accounting/MoneyProcessor.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/TimeService.h"
#include "tests/Colvane/Startup/LoopbackSession.h"

namespace {

using namespace ColvaneTest;
using namespace std::chrono_literals;

class HistoryLoopback : public LoopbackSession {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartSession(SimServer::Market::MarketOptions{.Seed = 37, .Tick = 100ms},
                                 SimServer::Book::BookOptions{.Seed = 37, .DemoOwners = {"trader"}}));
        auto mp = Exchange::MoneyProcessor::GetInstance();
        ASSERT_TRUE(RunUntil([&] { return client->Connected.Get() && mp->Accounts.GetSize() > 0; }));
        viewer = Exchange::HistoryViewer::GetInstance();
        Run("Clear");
        viewer->Account.Set(mp->Accounts.begin()->second);
        viewer->HistoryType.SetValueId(Exchange::HistoryViewer::kOrder);
        viewer->BeginDate = Core::Now() - boost::posix_time::hours(24 * 10);
    }
    void TearDown() override
    {
        if (viewer)
            Run("Clear");
        viewer.reset();
        LoopbackSession::TearDown();
    }
    void Run(const char* process)
    {
        Core::ProcessCall call("HistoryViewer", {viewer}, viewer, 0);
        call.Run(process);
    }
    bool Reconnect()
    {
        client->StopSession();
        if (!RunUntil([&] { return !client->IsThreadAlive(); }))
            return false;
        loop.RunPending();
        return client->Connect() && RunUntil([&] { return client->Connected.Get(); });
    }

    std::shared_ptr<Exchange::HistoryViewer> viewer;
};

TEST_F(HistoryLoopback, ARequestCutOffByADisconnectSaysSoAfterTheNextLogin)
{
    Run("RequestHistory");
    ASSERT_EQ(viewer->Status.Get().rfind("Requesting 50 order history from ", 0), 0u) << viewer->Status.Get();
    // The session ends before its answer is handled: the answer is gone with it.
    ASSERT_TRUE(Reconnect());
    EXPECT_TRUE(viewer->RequestAvailable.Get());
    EXPECT_EQ(viewer->Status.Get(), "The request was lost with the connection: request again");
    EXPECT_EQ(viewer->Orders.GetSize(), 0u);

    Run("RequestHistory");
    ASSERT_TRUE(RunUntil([&] { return viewer->RequestAvailable.Get(); }));
    EXPECT_EQ(viewer->Status.Get().rfind("Received 50 order history from ", 0), 0u) << viewer->Status.Get();
    EXPECT_EQ(viewer->Orders.GetSize(), 50u);
}

}  // namespace
