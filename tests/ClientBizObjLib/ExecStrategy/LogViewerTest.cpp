// The strategy log viewer: its requests (when, how many rows, to whom the
// answer goes) and the answers it shows.
#include <boost/date_time/posix_time/posix_time.hpp>

#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/ProcessCall.h"
#include "tests/ClientBizObjLib/ExecStrategy/ExecStrategyFixture.h"

namespace ExecStrategyTest {
namespace {

class LogViewerTest : public ExecStrategyFixture {
protected:
    std::shared_ptr<StrategyLogViewer> Opened(const Core::Uuid& strategy)
    {
        auto viewer = StrategyLogViewer::Create();
        viewer->StrategyOID.Set(strategy);
        viewer->SetMode(Core::bomWork);
        return viewer;
    }
    std::vector<int> Requested() const
    {
        std::vector<int> lines;
        for (const auto& request : Sent<Remote::Calls::RequestExecStrategyLog>())
            lines.push_back(request.Lines);
        return lines;
    }
    void Answer(const Core::Uuid& strategy, const std::vector<std::string>& messages)
    {
        Remote::StrategyLogRequestResponse packet;
        packet.StrategyId = strategy;
        for (const std::string& message : messages) {
            ExecStrategy::StrategyLogRow row;
            row.Message = message;
            row.Num = 65535;
            row.MomentMsec = 1234;
            packet.Rows.push_back(row);
        }
        Handle(packet);
    }
    static std::vector<std::string> Shown(const StrategyLogViewer& viewer)
    {
        std::vector<std::string> messages;
        for (const auto& item : viewer.StatusLog)
            messages.push_back(item->Message.Get());
        return messages;
    }
    const Core::Uuid strategy = Core::Uuid::New();
};

TEST_F(LogViewerTest, OpeningAsksForFiftyRowsOfItsStrategyAndShowsTheAnswer)
{
    auto viewer = Opened(strategy);
    ASSERT_EQ(Requested(), (std::vector<int>{50}));
    EXPECT_EQ(Sent<Remote::Calls::RequestExecStrategyLog>()[0].StrategyId, strategy);
    Answer(strategy, {"Placed", "Placed"});
    ASSERT_EQ(Shown(*viewer), (std::vector<std::string>{"Placed", "Placed"}));
    EXPECT_NE(viewer->StatusLog.At(0)->GetOID(), viewer->StatusLog.At(1)->GetOID());
    EXPECT_EQ(viewer->StatusLog.At(0)->Num.Get(), 65535);
    EXPECT_EQ(viewer->StatusLog.At(0)->MomentMsec.Get(), 1234);
}

// Each item holds its row whole: the ticker, the moment and whether it is an
// error (the form colours error rows by it), beside the message.
TEST_F(LogViewerTest, AnItemHoldsItsRowsTickerMomentAndErrorMark)
{
    namespace pt = boost::posix_time;
    auto viewer = Opened(strategy);
    const pt::ptime moment(boost::gregorian::date(2026, 3, 10), pt::hours(9) + pt::minutes(31) + pt::microsec(250000));
    const struct {
        const char* ticker;
        pt::ptime at;
        const char* message;
        bool isError;
    } rows[] = {
        {"FUT", moment, "Order 7 3@101.25", false},
        {"EQ", moment + pt::seconds(2), "Order refused: price off the step", true},
        {"", moment + pt::milliseconds(2001), "Placed", false},
    };
    Remote::StrategyLogRequestResponse packet;
    packet.StrategyId = strategy;
    for (const auto& r : rows) {
        ExecStrategy::StrategyLogRow row;
        row.Ticker = r.ticker;
        row.Moment = r.at;
        row.Message = r.message;
        row.IsError = r.isError;
        packet.Rows.push_back(row);
    }
    Handle(packet);
    ASSERT_EQ(viewer->StatusLog.GetSize(), std::size(rows));
    for (std::size_t k = 0; k < std::size(rows); ++k) {
        SCOPED_TRACE(rows[k].message);
        const auto item = viewer->StatusLog.At(k);
        EXPECT_EQ(item->Ticker.Get(), rows[k].ticker);
        EXPECT_EQ(item->Moment.Get(), rows[k].at);
        EXPECT_EQ(item->Message.Get(), rows[k].message);
        EXPECT_EQ(item->IsError.Get(), rows[k].isError);
    }
}

TEST_F(LogViewerTest, LogSizeIsBoundToWhatTheRequestCarries)
{
    auto viewer = Opened(strategy);
    Answer(strategy, {"kept"});
    viewer->LogSize.Set(50);  // unchanged
    viewer->LogSize.Set(-1);  // refused
    viewer->LogSize.Set(0);  // asks nothing, keeps the rows
    EXPECT_EQ(viewer->LogSize.Get(), 0);
    EXPECT_EQ(Shown(*viewer), (std::vector<std::string>{"kept"}));
    viewer->LogSize.Set(70000);  // kept as the most a request carries
    EXPECT_EQ(viewer->LogSize.Get(), 65535);
    viewer->LogSize.Set(5);
    viewer->LogSize.Set(7, true);  // silent: no request
    EXPECT_EQ(Requested(), (std::vector<int>{50, 65535, 5}));
    EXPECT_TRUE(Shown(*viewer).empty());
}

TEST_F(LogViewerTest, OnlyTheLatestRequestsAnswerForTheLatestViewerIsShown)
{
    auto viewer = Opened(strategy);
    viewer->LogSize.Set(5);
    Answer(strategy, {"r1", "r2", "r3"});  // the answer to the first request
    EXPECT_TRUE(Shown(*viewer).empty());
    Answer(Core::Uuid::New(), {"other"});
    Answer(strategy, {"r1"});
    EXPECT_EQ(Shown(*viewer), (std::vector<std::string>{"r1"}));

    auto second = Opened(Core::Uuid::New());
    Answer(strategy, {"late"});
    EXPECT_EQ(Shown(*viewer), (std::vector<std::string>{"r1"}));
    const Core::Uuid secondStrategy = second->StrategyOID.Get();
    second.reset();
    Answer(secondStrategy, {"closed"});  // dropped without harm
}

// Two viewers open at once, of one strategy or of two: each shows the answer
// to its own request, in the order the server answers.
TEST_F(LogViewerTest, TwoViewersEachShowTheAnswerToTheirOwnRequest)
{
    const Core::Uuid other = Core::Uuid::New();
    const struct {
        const char* name;
        Core::Uuid secondStrategy;
    } cases[] = {{"one strategy", strategy}, {"two strategies", other}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto first = Opened(strategy);
        auto second = Opened(c.secondStrategy);
        Answer(strategy, {"first's"});
        Answer(c.secondStrategy, {"second's"});
        EXPECT_EQ(Shown(*first), (std::vector<std::string>{"first's"}));
        EXPECT_EQ(Shown(*second), (std::vector<std::string>{"second's"}));
    }
}

TEST_F(LogViewerTest, AnAnswerLongerThanAskedShowsItsLatestRowsOnly)
{
    auto viewer = StrategyLogViewer::Create();
    viewer->StrategyOID.Set(strategy);
    viewer->LogSize.Set(2, true);
    viewer->SetMode(Core::bomWork);
    Answer(strategy, {"r1", "r2", "r3", "r4", "r5"});
    EXPECT_EQ(Shown(*viewer), (std::vector<std::string>{"r4", "r5"}));
}

TEST_F(LogViewerTest, EveryViewerWhoseRequestTheConnectionLostIsTold)
{
    auto first = Opened(strategy);
    auto second = Opened(Core::Uuid::New());
    Disconnect();
    EXPECT_FALSE(first->RequestState.Get().empty());
    EXPECT_FALSE(second->RequestState.Get().empty());
    // What the lost connection would have answered is not taken for a new
    // request's answer.
    first->RequestLog();
    first->LogSize.Set(1);
    Answer(strategy, {"to the request before"});
    EXPECT_TRUE(Shown(*first).empty());
    Answer(strategy, {"latest"});
    EXPECT_EQ(Shown(*first), (std::vector<std::string>{"latest"}));
}

TEST_F(LogViewerTest, ARequestTheConnectionLostIsSaidLostAndTheNextAnswerIsShown)
{
    auto viewer = Opened(strategy);
    Disconnect();  // the connection ended unanswered
    EXPECT_FALSE(viewer->RequestState.Get().empty());
    viewer->RequestLog();
    EXPECT_TRUE(viewer->RequestState.Get().empty());
    Answer(strategy, {"again"});
    EXPECT_EQ(Shown(*viewer), (std::vector<std::string>{"again"}));

    Disconnect();  // nothing was due: nothing to say
    EXPECT_TRUE(viewer->RequestState.Get().empty());

    // A new login ends the requests of the last one too.
    viewer->RequestLog();
    NewLogin();
    EXPECT_FALSE(viewer->RequestState.Get().empty());
}

TEST_F(LogViewerTest, APushedRowReachesTheStrategysViewNotTheViewer)
{
    auto view = Listed();
    auto viewer = Opened(view->GetOID());
    Remote::StrategyLogResponse row;
    row.StrategyId = view->GetOID();
    row.Row.Message = "Filled 1@101.25";
    Handle(row);
    EXPECT_TRUE(Shown(*viewer).empty());
    EXPECT_EQ(view->CurrentStatusText.Get(), "Filled 1@101.25");
}

TEST_F(LogViewerTest, AViewerWithoutAStrategyAsksNothing)
{
    auto viewer = StrategyLogViewer::Create();
    viewer->SetMode(Core::bomWork);
    std::vector<std::string> messages;
    Core::ProcessCall call("StrategyLogViewer", {}, viewer, 0);
    viewer->GetClassInfo().FindProcess("RequestLog")->Run(call, viewer, messages);
    EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace ExecStrategyTest

namespace ExecStrategyTest {
namespace {

TEST_F(LogViewerTest, ShowStrategyLogOpensTheViewerOfTheStrategyModally)
{
    auto view = Listed();
    auto& host = Visual::GetHeadlessUiHost();
    Core::ProcessCall call("LimitStrategyView", {view}, nullptr, 0);
    call.Execute(view->GetClassInfo().FindProcess("Show strategy log", true));
    for (const auto& box : host.messageBoxes)
        ADD_FAILURE() << (box.lines.empty() ? std::string() : box.lines[0]);
    ASSERT_EQ(host.dialogs.size(), 1u);
    EXPECT_EQ(host.dialogs[0].form, "Execution/StrategyLogViewer.htm");
    auto viewer = std::dynamic_pointer_cast<StrategyLogViewer>(host.dialogs[0].object);
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->StrategyOID.Get(), view->GetOID());
    EXPECT_EQ(Requested(), (std::vector<int>{50}));
}

}  // namespace
}  // namespace ExecStrategyTest
