// The margin of a strategy's working order as the server's order updates
// drive it: one ask a loop turn of the order as it stands at the end of the
// turn, one ask in flight, a lost answer holding nothing back, no order
// showing 0 at once.
#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "Platform/Ui/UiLoop.h"
#include "tests/ClientBizObjLib/ExecStrategy/ExecStrategyFixture.h"

namespace ExecStrategyTest {
namespace {

class OrderMarginTest : public ExecStrategyFixture {
protected:
    void SetUp() override
    {
        ExecStrategyFixture::SetUp();
        view = Listed({{"Ticker", "FUT"}});
        ASSERT_TRUE(view && view->Ticker.Get());
    }

    // Packet 13 of the view's working order.
    void Order(const std::string& price, int shares)
    {
        Update(view->GetOID(), Remote::StrategyUpdateKind::Order,
               {{"Ticker", "FUT"}, {"ID", "7"}, {"Price", price}, {"Shares", std::to_string(shares)}});
    }
    std::vector<Remote::Calls::CalcGM> Asked() const { return Sent<Remote::Calls::CalcGM>(); }
    // The ask's account, price and shares.
    static std::string What(const Remote::Calls::CalcGM& ask)
    {
        const Exchange::GMRequest& e = ask.Positions.at(0);
        return fmt::format("{}: {} x {}", ask.Account, e.Price.ToDouble(), e.Shares.ToDouble());
    }
    void Answer(const Remote::Calls::CalcGM& ask, double gm)
    {
        Remote::GMResponse packet;
        packet.RequestId = ask.RequestId;
        packet.GM = InstrumentsTest::Dec(gm);
        Handle(packet);
    }

    Platform::Ui::UiLoop loop;  // the test thread's: its turn ends at RunPending
    std::shared_ptr<LimitStrategyView> view;
};

TEST_F(OrderMarginTest, ManyUpdatesInOneTurnAskOnceWithTheLastOrderAndItsAnswerShows)
{
    Order("100.0", 1);
    Order("101.0", 2);
    Order("102.0", 3);
    EXPECT_TRUE(Asked().empty());
    loop.RunPending();
    ASSERT_EQ(Asked().size(), 1u);
    EXPECT_EQ(What(Asked()[0]), "A: 102 x 3");
    Answer(Asked()[0], 250);
    EXPECT_DOUBLE_EQ(view->OrderGM.Get(), 250);

    // The same order again is asked again.
    Order("102.0", 3);
    loop.RunPending();
    EXPECT_EQ(Asked().size(), 2u);
}

TEST_F(OrderMarginTest, UpdatesWhileAnAskIsInFlightGoAsOneAskOfTheLastOrderWhenTheAnswerComes)
{
    Order("100.0", 1);
    loop.RunPending();
    ASSERT_EQ(Asked().size(), 1u);
    Order("101.0", 2);
    loop.RunPending();
    Order("103.0", 4);
    loop.RunPending();
    EXPECT_EQ(Asked().size(), 1u);

    Answer(Asked()[0], 100);
    EXPECT_DOUBLE_EQ(view->OrderGM.Get(), 100);
    loop.RunPending();
    ASSERT_EQ(Asked().size(), 2u);
    EXPECT_EQ(What(Asked()[1]), "A: 103 x 4");
    Answer(Asked()[1], 400);
    EXPECT_DOUBLE_EQ(view->OrderGM.Get(), 400);
    loop.RunPending();
    EXPECT_EQ(Asked().size(), 2u);  // nothing more was waiting
}

// An answer that will never come frees the way: the ask waiting behind it
// goes, and so do later ones.
TEST_F(OrderMarginTest, AnAnswerThatWillNeverComeDoesNotHoldLaterAsks)
{
    const struct {
        const char* name;
        bool connectionEnds;  // else the feed gives the answer up
    } cases[] = {{"the connection ended", true}, {"the feed gave it up", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        Order("100.0", 1);
        loop.RunPending();
        ASSERT_EQ(Asked().size(), 1u);
        Order("101.0", 2);
        loop.RunPending();
        EXPECT_EQ(Asked().size(), 1u);
        if (c.connectionEnds)
            for (const auto& step : session.Disconnected)
                step();
        else
            Remote::RemoteDataFeed::Instance().ExpirePendingGM(std::chrono::steady_clock::now() +
                                                               Remote::RemoteDataFeed::GMAnswerWait);
        loop.RunPending();
        ASSERT_EQ(Asked().size(), 2u);
        EXPECT_EQ(What(Asked()[1]), "A: 101 x 2");
        Answer(Asked()[1], 200);
        EXPECT_DOUBLE_EQ(view->OrderGM.Get(), 200);
    }
}

TEST_F(OrderMarginTest, AnAskThatCouldNotBeSentDoesNotHoldTheNext)
{
    port->Call = [](const Remote::SessionCall&) { QV_THROW("Not connected to the server"); };
    Order("100.0", 1);
    loop.RunPending();
    port->Call = [this](const Remote::SessionCall& call) { calls.push_back(call); };
    Order("101.0", 2);
    loop.RunPending();
    ASSERT_EQ(Asked().size(), 1u);
    Answer(Asked()[0], 200);
    EXPECT_DOUBLE_EQ(view->OrderGM.Get(), 200);
}

// No shares, or an instrument that has expired: no margin at once, and
// neither the ask waiting nor the late answer of the one in flight changes it.
// The connection ends with many views waiting behind their asks: the asks
// set free cannot go, and the log says so once, not once or twice a view.
TEST_F(OrderMarginTest, TheConnectionEndingWithManyViewsWaitingLogsTheUnsentAsksOnce)
{
    std::vector<std::shared_ptr<LimitStrategyView>> views{view};
    for (int k = 0; k < 20; ++k)
        views.push_back(Listed({{"Ticker", "FUT"}}));
    const auto order = [this](const std::shared_ptr<LimitStrategyView>& v, int shares) {
        Update(v->GetOID(), Remote::StrategyUpdateKind::Order,
               {{"Ticker", "FUT"}, {"ID", "7"}, {"Price", "100.0"}, {"Shares", std::to_string(shares)}});
    };
    for (const auto& v : views)
        order(v, 1);
    loop.RunPending();
    ASSERT_EQ(Asked().size(), views.size());
    for (const auto& v : views)
        order(v, 2);
    loop.RunPending();  // each waits behind its ask in flight

    const auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(1000);
    const std::shared_ptr<spdlog::logger> was = spdlog::default_logger();
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("margin", sink));
    const auto errors = [&sink] {
        std::size_t n = 0;
        for (const auto& line : sink->last_formatted())
            n += line.find("[error]") != std::string::npos;
        return n;
    };
    port->Call = [](const Remote::SessionCall&) { QV_THROW("Not connected to the server"); };
    for (const auto& step : session.Disconnected)
        step();
    loop.RunPending();
    const std::size_t atTheEnd = errors();

    // Sent again, then refused again: that is told anew.
    port->Call = [this](const Remote::SessionCall& call) { calls.push_back(call); };
    order(view, 3);
    loop.RunPending();
    port->Call = [](const Remote::SessionCall&) { QV_THROW("Not connected to the server"); };
    for (const auto& step : session.Disconnected)
        step();
    order(view, 4);
    loop.RunPending();
    const std::size_t atTheSecondEnd = errors() - atTheEnd;
    spdlog::set_default_logger(was);

    EXPECT_EQ(atTheEnd, 1u);
    EXPECT_EQ(atTheSecondEnd, 1u);
}

TEST_F(OrderMarginTest, NoOrderShowsNoMarginAtOnceAndNeitherTheAskDueNorALateAnswerChangesIt)
{
    const struct {
        const char* name;
        bool expires;  // else the order's shares go to 0
    } cases[] = {{"no shares", false}, {"expired", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Core::GetTimeService().SetTime(boost::posix_time::second_clock::local_time());
        calls.clear();
        Order("100.0", 1);
        loop.RunPending();
        ASSERT_EQ(Asked().size(), 1u);
        Answer(Asked()[0], 100);
        Order("101.0", 2);
        loop.RunPending();  // in flight
        Order("102.0", 3);
        loop.RunPending();  // waiting behind it
        if (c.expires)
            Core::GetTimeService().SetTime(boost::posix_time::second_clock::local_time() + boost::gregorian::days(100));
        Order("102.0", c.expires ? 3 : 0);
        EXPECT_EQ(view->OrderGM.Get(), 0.0);
        Answer(Asked()[1], 200);
        loop.RunPending();
        EXPECT_EQ(view->OrderGM.Get(), 0.0);
        EXPECT_EQ(Asked().size(), 2u);

        // An ask due in the turn is dropped too.
        if (!c.expires) {
            Order("103.0", 5);
            Order("103.0", 0);
            loop.RunPending();
            EXPECT_EQ(Asked().size(), 2u);
            EXPECT_EQ(view->OrderGM.Get(), 0.0);
        }
    }
}

// The order goes and another comes while the first ask is in flight: the
// first answer, late, is not shown and does not let the ask waiting behind
// the second one go before the second answer.
TEST_F(OrderMarginTest, ALateAnswerOfAnOrderGoneNeitherShowsNorFreesTheWayOfTheNextOrder)
{
    Order("100.0", 1);
    loop.RunPending();
    Order("100.0", 0);
    Order("101.0", 2);
    loop.RunPending();
    ASSERT_EQ(Asked().size(), 2u);
    Order("102.0", 3);
    loop.RunPending();  // waits behind the second

    Answer(Asked()[0], 100);
    loop.RunPending();
    EXPECT_EQ(view->OrderGM.Get(), 0.0);
    EXPECT_EQ(Asked().size(), 2u);
    Answer(Asked()[1], 200);
    EXPECT_DOUBLE_EQ(view->OrderGM.Get(), 200);
    loop.RunPending();
    ASSERT_EQ(Asked().size(), 3u);
    EXPECT_EQ(What(Asked()[2]), "A: 102 x 3");
}

TEST_F(OrderMarginTest, AViewGoneGetsNoAskAndNoAnswer)
{
    Order("100.0", 1);
    loop.RunPending();
    ASSERT_EQ(Asked().size(), 1u);
    Order("101.0", 2);
    loop.RunPending();  // waiting behind the one in flight
    Order("102.0", 3);  // due at the end of the turn
    std::weak_ptr<LimitStrategyView> gone = view;
    Processor()->Strategies.Clear();
    view.reset();
    ASSERT_TRUE(gone.expired());
    loop.RunPending();
    Answer(Asked()[0], 100);
    loop.RunPending();
    EXPECT_EQ(Asked().size(), 1u);
}

}  // namespace
}  // namespace ExecStrategyTest
