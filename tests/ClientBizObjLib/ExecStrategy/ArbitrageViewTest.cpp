// The strategies of several instruments and their legs: the legs' parameter
// names, what a leg sends and when, the server's leg parameters and
// "DeleteTicker", per-leg positions, orders and margins, drops, the leg
// delete process, the reverse and the copy.
#include <cmath>
#include <variant>

#include <gmock/gmock.h>

#include "ClientBizObjLib/ExecStrategy/ArbitrageStrategyView.h"
#include "ClientBizObjLib/ExecStrategy/BuildCopyStgPrc.h"
#include "ClientBizObjLib/ExecStrategy/BuildReverseStgPrc.h"
#include "CoreObjLib/AttrSignal.h"
#include "CoreObjLib/Meta/IClassInfo.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/QVExcept.h"
#include "tests/ClientBizObjLib/ExecStrategy/ExecStrategyFixture.h"

namespace ExecStrategyTest {
namespace {

using ExecStrategy::ArbitrageInstrumentView;
using ExecStrategy::ArbitrageStrategyView;
using ExecStrategy::ConnectedOrdersStrategyView;
using ExecStrategy::DeleteFromArbitragePrc;
using ExecStrategy::ParamMap;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ArbitrageViewTest : public ExecStrategyFixture {
protected:
    // A listed arbitrage strategy of account A as the server reports it.
    std::shared_ptr<ArbitrageStrategyView> Listed(ParamMap params,
                                                  const std::string& srvClass = "ArbitrageExecStrategy")
    {
        const Core::Uuid oid = Core::Uuid::New();
        Report("A", {{srvClass, oid, std::move(params)}});
        calls.clear();
        return std::dynamic_pointer_cast<ArbitrageStrategyView>(Processor()->FindStrategy(oid));
    }
    // The usual two legs: FUT 1 and EQ -1.
    std::shared_ptr<ArbitrageStrategyView> TwoLegs()
    {
        return Listed({{"FUT|Ticker", "FUT"},
                       {"FUT|Shares", "1"},
                       {"EQ|Ticker", "EQ"},
                       {"EQ|Shares", "-1"},
                       {"TargetProfit", "1.5"}});
    }
    static std::vector<std::string> LegTickers(const ArbitrageStrategyView& view)
    {
        std::vector<std::string> tickers;
        for (const auto& leg : view.Tickers)
            tickers.push_back(leg->TickerText() + ":" + std::to_string(leg->Shares.Get()));
        return tickers;
    }
    static std::vector<std::string> Names(ArbitrageInstrumentView& leg)
    {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < leg.Binder().Bound().size(); ++i)
            names.push_back(leg.Binder().ParamName(i));
        return names;
    }
    static bool Delete(const Core::IBizObjPtr& target, const std::vector<Core::IBizObjPtr>& legs)
    {
        Core::ProcessCall call("ArbitrageInstrumentView", legs, target, 0);
        std::vector<std::string> messages;
        return DeleteFromArbitragePrc::Create()->Run(call, nullptr, messages);
    }
    template <class Prc>
    static bool RunOn(const std::vector<Core::IBizObjPtr>& views, std::vector<std::string>& messages)
    {
        // Run from the list's grid: the list is the call's target.
        Core::ProcessCall call("ArbitrageStrategyView", views, Processor(), 0);
        return Prc::Create()->Run(call, nullptr, messages);
    }
};

TEST_F(ArbitrageViewTest, ALegTakesItsFirstInstrumentsTickerAsThePrefixOfItsNames)
{
    auto leg = ArbitrageInstrumentView::Create();
    EXPECT_THAT(Names(*leg), ElementsAre("Ticker", "Shares", "EnableLimitEnter", "MaxOrderDepth", "Coeff"));
    EXPECT_TRUE(leg->EnableLimitEnter.Get());
    EXPECT_EQ(leg->Coeff.Get(), 1);
    EXPECT_EQ(leg->Shares.Get(), 0);
    leg->Ticker.SetKey(Core::StringValue("EQ"));  // by its key: no prefix
    EXPECT_THAT(Names(*leg), ElementsAre("Ticker", "Shares", "EnableLimitEnter", "MaxOrderDepth", "Coeff"));
    leg->Ticker.Set(Instr("FUT"));
    leg->Ticker.Set(Instr("EQ"));  // the first one stays
    EXPECT_THAT(Names(*leg),
                ElementsAre("FUT|Ticker", "FUT|Shares", "FUT|EnableLimitEnter", "FUT|MaxOrderDepth", "FUT|Coeff"));
    std::string ticker;
    std::string rest;
    ASSERT_TRUE(ExecStrategy::StrategyUpdateBuider::SplitParamName("FUT|Coeff|2", ticker, rest));
    EXPECT_EQ(ticker, "FUT");
    EXPECT_EQ(rest, "Coeff|2");
    EXPECT_FALSE(ExecStrategy::StrategyUpdateBuider::SplitParamName("Coeff", ticker, rest));
}

TEST_F(ArbitrageViewTest, TheInstrumentTypeIsReadFromTheInstrumentAndToldOnce)
{
    const std::pair<const char*, const char*> cases[] = {
        {"EQ", "Equity"}, {"FUT", "Futures"}, {"FUTC100", "Call"}, {"IDX", ""}};
    for (const auto& [ticker, text] : cases) {
        auto leg = ArbitrageInstrumentView::Create();
        int told = 0;
        Core::AttrSlot slot([&told](const Core::IAttrChangedInfo&) { ++told; });
        leg->InstrumentType.Subscribe(slot);
        leg->Ticker.Set(Instr(ticker));
        for (int read = 0; read < 3; ++read)
            EXPECT_EQ(leg->InstrumentType.Get(), text) << ticker;
        // Told when the ticker is set, never by a read.
        EXPECT_EQ(told, std::string(text).empty() ? 0 : 1) << ticker;
    }
    Instr("FUTC110")->IsPut = true;
    auto put = ArbitrageInstrumentView::Create();
    put->Ticker.Set(Instr("FUTC110"));
    EXPECT_EQ(put->InstrumentType.Get(), "Put");
    Instr("FUTC110")->IsPut = false;
}

TEST_F(ArbitrageViewTest, TheServersLegsAreTakenWithoutSendingAnythingBackAndTheTradersChangesAreSentOnce)
{
    auto view = TwoLegs();
    ASSERT_TRUE(view);
    EXPECT_THAT(LegTickers(*view), ElementsAre("EQ:-1", "FUT:1"));
    EXPECT_THAT(Changes(), IsEmpty());
    auto eq = view->FindLeg("EQ", true);
    EXPECT_EQ(eq->GetMode(), Core::bomWork);
    EXPECT_TRUE(eq->IsFollowingQuotes());

    eq->Shares.Set(-2);
    eq->Coeff.Set(2);
    eq->Coeff.Set(2);  // the same again
    EXPECT_THAT(Changes(), ElementsAre("EQ|Shares=-2", "EQ|Coeff=2"));
    calls.clear();
    // The echo, and a value of the server's own: nothing goes back, and a
    // new leg the server reports is not announced to it.
    Update(view->GetOID(), 1000,
           {{"EQ|Shares", "-2"}, {"EQ|Coeff", "3"}, {"FUTC100|Shares", "5"}, {"EQ|PossibleTarget", "7.5"}});
    EXPECT_THAT(Changes(), IsEmpty());
    EXPECT_EQ(eq->Coeff.Get(), 3);
    EXPECT_EQ(eq->PossibleTarget.Get(), 7.5);
    auto option = view->FindLeg("FUTC100", true);
    EXPECT_EQ(option->Shares.Get(), 5);
    // Known to hold 5: the trader's 5 is no change for the server.
    option->Shares.Set(5);
    EXPECT_THAT(Changes(), IsEmpty());
    option->Shares.Set(6);
    EXPECT_THAT(Changes(), ElementsAre("FUTC100|Shares=6"));

    // While it runs the legs are locked with the strategy.
    Update(view->GetOID(), 3);
    EXPECT_TRUE(eq->Shares.IsReadOnly());
    Update(view->GetOID(), 4);
    EXPECT_FALSE(eq->Shares.IsReadOnly());
}

TEST_F(ArbitrageViewTest, TheServersCustomParametersAddRemoveOrAreRefused)
{
    auto view = TwoLegs();
    view->AddLeg("FUT", 9);  // a second FUT leg
    calls.clear();
    EXPECT_FALSE(view->ApplyCustomUpdate("Foo", "1"));
    struct Case {
        const char* name;
        const char* value;
        std::vector<std::string> legs;
    };
    const Case cases[] = {
        {"XYZ|Shares", "5", {"EQ:-1", "FUT:1", "FUT:9"}},  // no such instrument: logged
        {"EQ|Stg", "x", {"EQ:-1", "FUT:1", "FUT:9"}},
        {"EQ|Ticker", "FUT", {"EQ:-1", "FUT:1", "FUT:9"}},  // no re-keying
        {"XYZ|Ticker", "FUT", {"EQ:-1", "FUT:1", "FUT:9"}},
        {"EQ|OrderGM", "5", {"EQ:-1", "FUT:1", "FUT:9"}},
        {"EQ|Coeff|2", "2", {"EQ:-1", "FUT:1", "FUT:9"}},
        {"DeleteTicker", "IDX", {"EQ:-1", "FUT:1", "FUT:9"}},
        {"DeleteTicker", "FUT", {"EQ:-1", "FUT:9"}},  // the first only
        {"FUT|Shares", "4", {"EQ:-1", "FUT:4"}},  // the other found now
        {"EQ|Ticker", "EQ", {"EQ:-1", "FUT:4"}},
    };
    for (const Case& c : cases) {
        Update(view->GetOID(), 1000, {{c.name, c.value}});
        EXPECT_EQ(LegTickers(*view), c.legs) << c.name;
    }
    EXPECT_EQ(view->FindLeg("EQ", true)->Coeff.Get(), 1);
    EXPECT_EQ(view->FindLeg("EQ", true)->OrderGM.Get(), 0.0);
    EXPECT_EQ(view->FindLeg("EQ", true)->Stg.Get(), view);
    EXPECT_THAT(Changes(), IsEmpty());
}

TEST_F(ArbitrageViewTest, PositionsAndOrdersGoToTheirLegAndTheOrdersMarginTakesTheAccountsCoefficient)
{
    auto view = TwoLegs();
    view->Account.Get()->CoeffGM = 2.0;
    auto fut = view->FindLeg("FUT", true);
    Update(view->GetOID(), 100, {{"Ticker", "FUT"}, {"OpenPrice", "104.5"}, {"OpenShares", "3"}});
    EXPECT_EQ(fut->OpenPrice.Get(), 104.5);
    EXPECT_EQ(fut->OpenShares.Get(), 3);
    EXPECT_EQ(view->FindLeg("EQ", true)->OpenShares.Get(), 0);
    EXPECT_THROW(view->OnPositionUpdate("IDX", 1, 1), Core::QVExcept);

    calls.clear();
    Update(view->GetOID(), 101, {{"Ticker", "FUT"}, {"ID", "7"}, {"Price", "105.0"}, {"Shares", "2"}});
    EXPECT_EQ(fut->OrderPrice.Get(), 105.0);
    EXPECT_EQ(fut->OrderShares.Get(), 2);
    auto asked = Sent<Remote::Calls::CalcGM>();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Account, "A");
    Remote::GMResponse answer;
    answer.RequestId = asked[0].RequestId;
    answer.GM = InstrumentsTest::Dec(150);
    Handle(answer);
    EXPECT_DOUBLE_EQ(fut->OrderGM.Get(), 300);  // the account's coefficient 2
    // The same order again still asks; no order: 0 at once.
    Update(view->GetOID(), 101, {{"Ticker", "FUT"}, {"ID", "7"}, {"Price", "105.0"}, {"Shares", "2"}});
    EXPECT_EQ(Sent<Remote::Calls::CalcGM>().size(), 2u);
    Update(view->GetOID(), 101, {{"Ticker", "FUT"}, {"ID", "7"}, {"Price", "105.0"}, {"Shares", "0"}});
    EXPECT_EQ(fut->OrderGM.Get(), 0.0);
    answer.RequestId = Sent<Remote::Calls::CalcGM>().back().RequestId;  // overtaken
    Handle(answer);
    EXPECT_EQ(fut->OrderGM.Get(), 0.0);
}

TEST_F(ArbitrageViewTest, ADropAddsALegAnnouncedTickerFirstOnAPlacedStrategyAndNothingOnANewOne)
{
    auto placed = TwoLegs();
    EXPECT_TRUE(placed->InitFromDrop(Instr("FUTC100"), 0.0, 0.0));
    EXPECT_THAT(Changes(),
                ElementsAre("FUTC100|Ticker=FUTC100", "FUTC100|Shares=1", "FUTC100|EnableLimitEnter=true",
                            "FUTC100|MaxOrderDepth=0", "FUTC100|Coeff=1"));
    EXPECT_TRUE(placed->FindLeg("FUTC100", true)->IsFollowingQuotes());
    calls.clear();
    placed->FindLeg("FUTC100", true)->Shares.Set(1);
    EXPECT_THAT(Changes(), IsEmpty());

    struct Case {
        const char* ticker;
        double shares;
        bool taken;
        int legShares;
    };
    const Case cases[] = {
        {"FUT", 1, true, 1},         {"FUT", 1, false, 1},  // a leg already
        {"IDX", 1, false, 0},        {"EQ", 2.9, true, 2},
        {"FUTC100", -2.9, true, -2}, {"FUTC110", std::nan(""), false, 0},
        {"FUTC110", 3e9, false, 0},
    };
    auto fresh = ArbitrageStrategyView::Create();
    for (const Case& c : cases) {
        EXPECT_EQ(fresh->InitFromDrop(Instr(c.ticker), c.shares, 0.0), c.taken) << c.ticker << " " << c.shares;
        const auto leg = fresh->FindLeg(c.ticker, false);
        EXPECT_EQ(leg ? leg->Shares.Get() : 0, c.legShares) << c.ticker;
    }
    EXPECT_THAT(Changes(), IsEmpty());
    EXPECT_FALSE(fresh->FindLeg("FUT", true)->IsFollowingQuotes());
    fresh->CurrentStatus.Set(1);
    EXPECT_FALSE(fresh->InitFromDrop(Instr("FUTC110"), 1, 0));
}

TEST_F(ArbitrageViewTest, AFailedAnnouncementTakesTheLegOutAndAsksTheServerToDropIt)
{
    auto view = TwoLegs();
    int changes = 0;
    const auto failing = [&](const Remote::SessionCall& call) {
        if (std::holds_alternative<Remote::Calls::ChangeExecStrategy>(call) && ++changes == 2)
            throw Core::QVExcept(__FILE__, __LINE__, "Link lost");
        calls.push_back(call);
    };
    port->Call = failing;
    EXPECT_THROW(view->InitFromDrop(Instr("FUTC100"), 1, 0), Core::QVExcept);
    EXPECT_THAT(LegTickers(*view), ElementsAre("EQ:-1", "FUT:1"));
    EXPECT_FALSE(view->FindLeg("FUTC100", false));
    EXPECT_THAT(Changes(), ElementsAre("FUTC100|Ticker=FUTC100", "DeleteTicker=FUTC100"));
}

TEST_F(ArbitrageViewTest, DeleteInstrumentAsksForTheSelectedLegsInOrderOrDropsThemOnANewStrategy)
{
    auto view = TwoLegs();
    auto fut = view->FindLeg("FUT", true);
    auto eq = view->FindLeg("EQ", true);
    auto other = TwoLegs();
    auto process = DeleteFromArbitragePrc::Create();
    EXPECT_TRUE(process->IsAvailable(view, {eq}));
    EXPECT_FALSE(process->IsAvailable(view, {}));
    EXPECT_FALSE(process->IsAvailable(Listed({{"FUT|Ticker", "FUT"}}, "ConnectedOrdersExecStrategy"), {}));
    EXPECT_FALSE(process->IsAvailable(eq, {eq}));  // not a strategy

    // In selection order; a row that is no leg and a leg of another strategy
    // are passed over; the legs stay until the server answers.
    EXPECT_TRUE(Delete(view, {eq, view, other->FindLeg("FUT", true), fut}));
    EXPECT_THAT(Changes(), ElementsAre("DeleteTicker=EQ", "DeleteTicker=FUT"));
    for (const auto& call : Sent<Remote::Calls::ChangeExecStrategy>())
        EXPECT_EQ(call.StrategyId, view->GetOID());
    EXPECT_THAT(LegTickers(*view), ElementsAre("EQ:-1", "FUT:1"));
    EXPECT_THAT(LegTickers(*other), ElementsAre("EQ:-1", "FUT:1"));
    Update(view->GetOID(), 1000, {{"DeleteTicker", "EQ"}});
    EXPECT_THAT(LegTickers(*view), ElementsAre("FUT:1"));
    EXPECT_FALSE(eq->IsFollowingQuotes());
    EXPECT_EQ(view->FindLeg("EQ", false), nullptr);

    Update(view->GetOID(), 3);
    calls.clear();
    EXPECT_FALSE(process->IsAvailable(view, {fut}));
    EXPECT_FALSE(Delete(view, {fut}));
    EXPECT_THAT(Changes(), IsEmpty());

    // Not on the server yet: the leg goes at once, nothing is sent.
    auto fresh = ArbitrageStrategyView::Create();
    fresh->InitFromDrop(Instr("FUT"), 1, 0);
    fresh->InitFromDrop(Instr("EQ"), 1, 0);
    EXPECT_TRUE(Delete(fresh, {fresh->FindLeg("FUT", true)}));
    EXPECT_THAT(LegTickers(*fresh), ElementsAre("EQ:1"));
    EXPECT_THAT(Changes(), IsEmpty());
}

TEST_F(ArbitrageViewTest, TheReverseTurnsEachLegInANewStrategyOfTheSameKindWhoseLegsWorkOncePlaced)
{
    for (const char* srvClass : {"ArbitrageExecStrategy", "ConnectedOrdersExecStrategy"}) {
        auto source = Listed({{"FUT|Ticker", "FUT"},
                              {"FUT|Shares", "3"},
                              {"EQ|Ticker", "EQ"},
                              {"EQ|Shares", "-2"},
                              {"LotCount", "4"},
                              {"TargetProfit", "1.5"}},
                             srvClass);
        std::vector<std::string> messages;
        ASSERT_TRUE(RunOn<ExecStrategy::BuildReverseStgPrc>({source}, messages)) << ::testing::PrintToString(messages);
        auto reverse = std::dynamic_pointer_cast<ArbitrageStrategyView>(Processor()->SelectedStrategy.Get());
        ASSERT_TRUE(reverse);
        EXPECT_EQ(reverse->GetClassName(), source->GetClassName());
        EXPECT_NE(reverse->GetOID(), source->GetOID());
        EXPECT_THAT(LegTickers(*reverse), ElementsAre("EQ:2", "FUT:-3"));
        EXPECT_EQ(reverse->LotCount.Get(), 4);
        EXPECT_EQ(reverse->TargetProfit.Get(), 0.0);
        EXPECT_EQ(reverse->Account.Get(), source->Account.Get());
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_NE(reverse->Tickers.At(i)->GetOID(), source->Tickers.At(i)->GetOID());
            EXPECT_TRUE(reverse->Tickers.At(i)->IsFollowingQuotes());
        }
        const auto placed = Sent<Remote::Calls::PlaceExecStrategy>();
        ASSERT_EQ(placed.size(), 1u);
        EXPECT_EQ(placed[0].Strategy.SrvClassName, srvClass);
        EXPECT_EQ(placed[0].Strategy.Params.at("FUT|Shares"), "-3");
        EXPECT_EQ(placed[0].Strategy.Params.at("EQ|Ticker"), "EQ");
        EXPECT_EQ(placed[0].Strategy.Params.at("LotCount"), "4");
        EXPECT_THAT(Changes(), IsEmpty());
        calls.clear();
        // Placed: the trader's change is sent.
        reverse->Tickers.At(0)->Shares.Set(5);
        EXPECT_THAT(Changes(), ElementsAre("EQ|Shares=5"));
        calls.clear();
    }
}

TEST_F(ArbitrageViewTest, ACopysLegsAreNewObjectsUnderTheirTickersNames)
{
    auto source = TwoLegs();
    source->FindLeg("EQ", true)->Coeff.Set(2);
    calls.clear();
    std::vector<std::string> messages;
    ASSERT_TRUE(RunOn<ExecStrategy::BuildCopyStgPrc>({source}, messages)) << ::testing::PrintToString(messages);
    auto copy = std::dynamic_pointer_cast<ArbitrageStrategyView>(Processor()->SelectedStrategy.Get());
    ASSERT_TRUE(copy);
    EXPECT_THAT(LegTickers(*copy), ElementsAre("EQ:-1", "FUT:1"));
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_NE(copy->Tickers.At(i)->GetOID(), source->Tickers.At(i)->GetOID());
    EXPECT_EQ(copy->FindLeg("EQ", true)->Coeff.Get(), 2);
    const auto placed = Sent<Remote::Calls::PlaceExecStrategy>();
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].Strategy.Params.at("EQ|Coeff"), "2");
    EXPECT_EQ(placed[0].Strategy.Params.at("TargetProfit"), "1.5");
}

TEST_F(ArbitrageViewTest, TheKindsAreRegisteredWithTheirMetadataAndProcesses)
{
    auto connected = ConnectedOrdersStrategyView::Create();
    EXPECT_EQ(connected->GetClassName(), "ConnectedOrdersStrategyView");
    EXPECT_EQ(connected->SrvClassName(), "ConnectedOrdersExecStrategy");
    EXPECT_EQ(connected->LotCount.Get(), 1);
    EXPECT_EQ(connected->Sensibility.Get(), 2);
    EXPECT_EQ(connected->BasketSize.Get(), 1);
    EXPECT_EQ(connected->Indent.Get(), 2);
    auto arbitrage = ArbitrageStrategyView::Create();
    EXPECT_EQ(arbitrage->SrvClassName(), "ArbitrageExecStrategy");
    EXPECT_EQ(arbitrage->GetClassInfo().GetScreenName(), "Arbitrage strategy");
    const auto drop = connected->GetClassInfo().FindProcess("Drop");
    ASSERT_TRUE(drop);
    EXPECT_TRUE(drop->IsHidden.Get());
    const auto remove = ArbitrageInstrumentView::Create()->GetClassInfo().FindProcess("Delete ticker");
    ASSERT_TRUE(std::dynamic_pointer_cast<DeleteFromArbitragePrc>(remove));
    EXPECT_EQ(remove->ScreenName.Get(), "Delete instrument");
    EXPECT_TRUE(ArbitrageInstrumentView::Create()->GetClassInfo().FindProcess("Show market depth"));
}

}  // namespace
}  // namespace ExecStrategyTest
