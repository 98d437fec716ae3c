// The hedging kinds (hedger, range hedger, re-hedger): their parameters, the
// drops they take, the positions they cover and when those are gathered
// again, and the range hedger's read-only rules with what they send.
#include <gmock/gmock.h>

#include "ClientBizObjLib/ExecStrategy/HedgingStrategyView.h"
#include "ClientBizObjLib/ExecStrategy/ParamText.h"
#include "ClientBizObjLib/ExecStrategy/RangeHedgerStrategyView.h"
#include "ClientBizObjLib/ExecStrategy/ReHedgerStrategyView.h"
#include "ClientBizObjLib/Instruments/QuoteChange.h"
#include "CoreObjLib/AttrSignal.h"
#include "CoreObjLib/Process/MessageList.h"
#include "tests/ClientBizObjLib/ExecStrategy/ExecStrategyFixture.h"
#include "tests/CoreObjLib/Foundation/LogCapture.h"

namespace ExecStrategyTest {
namespace {

using namespace InstrumentsTest;
using ExecStrategy::HedgingStrategyView;
using ExecStrategy::IClientViewPtr;
using ExecStrategy::RangeHedgerStrategyView;
using ExecStrategy::ReHedgerStrategyView;
using testing::ElementsAre;
using testing::IsEmpty;

class HedgingViewTest : public ExecStrategyFixture {
protected:
    void SetUp() override
    {
        ExecStrategyFixture::SetUp();
        // IX, an index with the futures IXF1 (calls IXC100) and IXF2; FUT2 and
        // FUT3 (calls F3C10), futures of their own.
        Remote::InitialInstrumentsResponse list;
        InstrumentDataEx ix = Underlying(InstrumentType::Index, "IX");
        InstrumentDataEx ixf1 = FuturesRecord("IXF1", InDays(90));
        ixf1.Derived.push_back(Group("IXC", InDays(60), false, {100}));
        ix.Derived.push_back(ixf1);
        ix.Derived.push_back(FuturesRecord("IXF2", InDays(180)));
        list.Instruments.push_back(ix);
        list.Instruments.push_back(FuturesRecord("FUT2", InDays(90)));
        InstrumentDataEx fut3 = FuturesRecord("FUT3", InDays(90));
        fut3.Derived.push_back(Group("F3C", InDays(60), false, {10}));
        list.Instruments.push_back(fut3);
        Handle(list);
        Hold({Pos("FUT", 1), Pos("FUTC100", 2, 5, 0, "Bull call"), Pos("FUTC110", -2, 2, 0, "Bull call"), Pos("EQ", 1),
              Pos("EQC50", 1), Pos("IDX", 1), Pos("IX", 1), Pos("IXF1", 1), Pos("IXF2", -1), Pos("IXC100", 1),
              Pos("FUT2", 3)});
        PositionPacket("B", Pos("FUT", -4));
        calls.clear();
    }

    // Account A's positions from now on, in this order: the ones held are
    // closed, then these come, one position packet each.
    void Hold(const std::vector<Remote::PositionData>& positions)
    {
        std::vector<std::string> open;
        for (const auto& position : mp->FindAccount("A")->Positions)
            open.push_back(position->Ticker.GetKey()->GetString());
        for (const std::string& ticker : open)
            PositionPacket("A", Pos(ticker, 0));
        for (const auto& position : positions)
            PositionPacket("A", position);
    }
    void ReportA(std::vector<Remote::StrategyData> strategies) { Report("A", std::move(strategies)); }

    static std::vector<std::string> Tickers(const Core::IOne2ManyAssocAttr& positions)
    {
        std::vector<std::string> tickers;
        for (std::size_t i = 0; i < positions.GetSize(); ++i)
            tickers.push_back(
                std::static_pointer_cast<Exchange::Position>(positions.GetAt(i))->GetChecked()->Ticker.Get());
        return tickers;
    }
    // A hedger of account A on the ticker, in work as the server reports it.
    std::shared_ptr<HedgingStrategyView> Hedger(const std::string& ticker, ExecStrategy::ParamMap params = {})
    {
        params["Ticker"] = ticker;
        const Core::Uuid oid = Core::Uuid::New();
        ReportA({{"HedgingExecStrategy", oid, std::move(params)}});
        calls.clear();
        return std::dynamic_pointer_cast<HedgingStrategyView>(Processor()->FindStrategy(oid));
    }
    std::shared_ptr<RangeHedgerStrategyView> RangeHedger(ExecStrategy::ParamMap params = {})
    {
        params.emplace("Ticker", "FUT");
        const Core::Uuid oid = Core::Uuid::New();
        ReportA({{"RangeHedgerExecStrategy", oid, std::move(params)}});
        calls.clear();
        return std::dynamic_pointer_cast<RangeHedgerStrategyView>(Processor()->FindStrategy(oid));
    }
    void Quote(const std::string& ticker)
    {
        auto instrument = Instr(ticker);
        instrument->GetQuoteSignal()(*instrument, Exchange::QuoteChange{});
    }
    static std::vector<std::string> Restrictions(Core::IBizObj& view)
    {
        std::vector<std::string> messages;
        view.GetClassInfo().CheckRestrictions(view, &Core::Meta::ClassInfo<Core::MessageList>::Instance(), messages);
        return messages;
    }
};

TEST_F(HedgingViewTest, ANewViewOfEachKindReadsItsDefaults)
{
    auto hedger = HedgingStrategyView::Create();
    EXPECT_EQ(hedger->StgName.Get(), "Hedger");
    EXPECT_EQ(hedger->SrvClassName(), "HedgingExecStrategy");
    EXPECT_EQ(hedger->BasketSize.Get(), 1);
    EXPECT_EQ(hedger->HedgeType.GetValueText(), "Delta");
    EXPECT_EQ(hedger->OrderType.GetValueText(), "Market");

    auto range = RangeHedgerStrategyView::Create();
    EXPECT_EQ(range->StgName.Get(), "Range hedger");
    EXPECT_EQ(range->SrvClassName(), "RangeHedgerExecStrategy");
    EXPECT_EQ(range->BasketSize.Get(), 0);
    EXPECT_EQ(range->OptionEquityRatio.Get(), 1);
    EXPECT_EQ(range->StartPriceType.GetValueText(), "Not used");
    EXPECT_EQ(range->VolatilityType.GetValueText(), "Instrument");

    auto rehedger = ReHedgerStrategyView::Create();
    EXPECT_EQ(rehedger->StgName.Get(), "ReHedger");
    EXPECT_EQ(rehedger->SrvClassName(), "ReHedgerExecStrategy");
    EXPECT_EQ(rehedger->Sensibility.Get(), 2);
    EXPECT_EQ(rehedger->OptionEquityRatio.Get(), 1);

    std::vector<std::string> choices;
    range->OrderType.GetValueTexts(choices);
    EXPECT_THAT(choices, ElementsAre("Market", "Theor", "Spread", "Last"));
    choices.clear();
    range->StartPriceType.GetValueTexts(choices);
    EXPECT_THAT(choices, ElementsAre("Not used", ">", "<"));
    choices.clear();
    rehedger->VolatilityType.GetValueTexts(choices);
    EXPECT_THAT(choices, ElementsAre("Instrument", "MarketMaker", "Position"));
}

TEST_F(HedgingViewTest, TheRestrictionsStopAStartWithTheirMessages)
{
    const std::string stepRange = "The value of 'Step' must be between 1.0 and 100000.0";
    const std::string timeoutRange = "The value of 'OrderTimeout' must be between 0.0 and 60.0";
    const struct {
        double step;
        std::vector<std::string> messages;
    } steps[] = {
        {0, {"Value of 'Step' should not be empty", stepRange}},
        {0.5, {stepRange}},
        {1.0, {}},
        {100000.0, {}},
        {100000.5, {stepRange}},
    };
    for (const auto& c : steps) {
        SCOPED_TRACE(c.step);
        auto hedger = HedgingStrategyView::Create();
        hedger->Step.Set(c.step);
        EXPECT_EQ(Restrictions(*hedger), c.messages);
    }
    const struct {
        int timeout;
        std::vector<std::string> messages;
    } timeouts[] = {{-1, {timeoutRange}}, {0, {}}, {60, {}}, {61, {timeoutRange}}};
    for (const auto& c : timeouts) {
        SCOPED_TRACE(c.timeout);
        auto range = RangeHedgerStrategyView::Create();
        range->BasketSize.Set(1);
        range->MaxBasketSize.Set(5);
        range->OrderTimeout.Set(c.timeout);
        EXPECT_EQ(Restrictions(*range), c.messages);
    }
    auto empty = RangeHedgerStrategyView::Create();
    EXPECT_EQ(Restrictions(*empty),
              (std::vector<std::string>{"Value of 'BasketSize' should not be empty",
                                        "Value of 'MaxBasketSize' should not be empty"}));
    auto rehedger = ReHedgerStrategyView::Create();
    rehedger->BasketSize.Set(-3);
    EXPECT_THAT(Restrictions(*rehedger), IsEmpty());
}

TEST_F(HedgingViewTest, ADropTakesTheInstrumentsOfTheKind)
{
    const struct {
        const char* ticker;
        bool hedgers;
        bool rehedger;
    } cases[] = {{"EQ", true, true}, {"FUT", true, true}, {"FUTC100", true, false}, {"IDX", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ticker);
        std::vector<std::pair<IClientViewPtr, bool>> views = {{HedgingStrategyView::Create(), c.hedgers},
                                                              {RangeHedgerStrategyView::Create(), c.hedgers},
                                                              {ReHedgerStrategyView::Create(), c.rehedger}};
        for (auto& [view, taken] : views) {
            EXPECT_EQ(view->InitFromDrop(Instr(c.ticker), 5, 101.0), taken) << view->GetClassName();
            auto* one = dynamic_cast<ExecStrategy::OneInstrumentView*>(view.get());
            EXPECT_EQ(one->Ticker.Get(), taken ? Instr(c.ticker) : nullptr);
        }
    }
}

// The base of an instrument: an equity and an index are their own, a futures
// its parent's or its own without one, an option its parent's. A futures of
// its own never covers another's positions.
TEST_F(HedgingViewTest, PositionsAreTheAccountsOnTheBaseOfTheInstrument)
{
    const struct {
        const char* ticker;
        std::vector<std::string> covered;
    } cases[] = {
        {"EQ", {"EQ", "EQC50"}},
        {"IDX", {"IDX"}},
        {"FUT", {"FUT", "FUTC100", "FUTC110"}},
        {"FUTC110", {"FUT", "FUTC100", "FUTC110"}},
        {"FUT2", {"FUT2"}},
        {"IXF2", {"IX", "IXF1", "IXF2", "IXC100"}},
        {"IXC100", {"IX", "IXF1", "IXF2", "IXC100"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ticker);
        auto view = Hedger(c.ticker);
        ASSERT_TRUE(view);
        EXPECT_EQ(Tickers(view->Positions), c.covered);
    }
}

TEST_F(HedgingViewTest, AGroupNarrowsTheListAtOnceComparedByteForByte)
{
    auto view = Hedger("FUT");
    view->PosGroup.Set("Bull call");
    EXPECT_THAT(Tickers(view->Positions), ElementsAre("FUTC100", "FUTC110"));
    view->PosGroup.Set("Bull call ");
    EXPECT_THAT(Tickers(view->Positions), IsEmpty());
    view->PosGroup.Set("");
    EXPECT_THAT(Tickers(view->Positions), ElementsAre("FUT", "FUTC100", "FUTC110"));
    EXPECT_THAT(Changes(), ElementsAre("PosGroup=Bull call", "PosGroup=Bull call ", "PosGroup="));
}

// The list follows its members, not only their number: a position closed and
// another opened between two quotes shows at the next one. A quote that
// changes nothing tells nobody.
TEST_F(HedgingViewTest, TheListIsRebuiltWhenItsMembersDifferAndOnlyThen)
{
    Hold({Pos("EQ", 1), Pos("FUT", 1), Pos("EQC50", 1)});
    auto view = Hedger("EQ");
    EXPECT_THAT(Tickers(view->Positions), ElementsAre("EQ", "EQC50"));
    int notified = 0;
    Core::ConnectionGuard panel;
    Core::Subscribe(
        view->Positions, [&](const Core::IAttrChangedInfo&) { ++notified; }, panel.Get());
    Quote("EQ");
    EXPECT_EQ(notified, 0);

    // As many positions as before, not the same ones (nor in that order).
    const auto before = view->Positions.At(0);
    Hold({Pos("EQC50", 1), Pos("EQ", 1)});
    Quote("EQ");
    EXPECT_THAT(Tickers(view->Positions), ElementsAre("EQC50", "EQ"));
    EXPECT_NE(view->Positions.At(0), before);
    const int afterChange = notified;
    EXPECT_GE(afterChange, 1);
    Quote("EQ");
    Quote("EQ");
    EXPECT_EQ(notified, afterChange);
}

TEST_F(HedgingViewTest, AnotherTickerOrAccountRefreshesAtOnceAndTheQuotesFollowTheTicker)
{
    auto view = Hedger("FUT");
    const std::size_t futSlots = Instr("FUT")->GetQuoteSignal().slot_count();
    view->Ticker.Set(Instr("EQ"));
    EXPECT_THAT(Tickers(view->Positions), ElementsAre("EQ", "EQC50"));
    EXPECT_EQ(Instr("FUT")->GetQuoteSignal().slot_count(), futSlots - 1);

    view->Ticker.Set(Instr("FUT"));
    view->Account.Set(mp->FindAccount("B"));
    EXPECT_THAT(Tickers(view->Positions), ElementsAre("FUT"));
    EXPECT_EQ(view->Positions.At(0)->Shares.Get(), -4);

    // An account the client does not hold covers nothing.
    auto stranger = Exchange::Account::Create();
    stranger->Number.Set("Z");
    view->Account.Set(stranger);
    EXPECT_THAT(Tickers(view->Positions), IsEmpty());

    // A ticker the catalogue does not know leaves the list as it was.
    view->Account.Set(mp->FindAccount("A"));
    ASSERT_EQ(view->Positions.GetSize(), 3u);
    ExecStrategy::ParamText::Read(view->Ticker, "NOSUCH");
    Quote("FUT");
    EXPECT_EQ(view->Positions.GetSize(), 3u);
}

TEST_F(HedgingViewTest, AViewOutOfWorkGathersNothingUntilItEntersWork)
{
    auto view = HedgingStrategyView::Create();
    view->Account.Set(mp->FindAccount("A"));
    view->InitFromDrop(Instr("FUT"), 1, 0);
    view->PosGroup.Set("Bull call");
    EXPECT_THAT(Tickers(view->Positions), IsEmpty());
    view->SetMode(Core::bomWork);
    EXPECT_THAT(Tickers(view->Positions), ElementsAre("FUTC100", "FUTC110"));
}

// A position whose base cannot be told (an option without a parent, a ticker
// the catalogue does not know) is left out, logged once; the others stay.
TEST_F(HedgingViewTest, APositionWithoutAKnownBaseIsLeftOutAndTheOthersListed)
{
    Hold({Pos("FUT3", 1), Pos("F3C10", 1), Pos("FUT2", 2), Pos("FUT", 1)});
    // The catalogue outlives the test: the option gets its parent back.
    const auto parent = Instr("F3C10")->ParentInstrument.Get();
    Instr("F3C10")->ParentInstrument.Set(nullptr);
    struct Restore {
        std::shared_ptr<Exchange::Instrument> option, parent;
        ~Restore() { option->ParentInstrument.Set(parent); }
    } restore{Instr("F3C10"), parent};
    // An instrument the catalogue has since dropped.
    ExecStrategy::ParamText::Read(mp->FindAccount("A")->FindPosition("FUT2")->Ticker, "GONE");
    LogCapture log;
    auto view = Hedger("FUT3");
    EXPECT_THAT(Tickers(view->Positions), ElementsAre("FUT3"));
    Quote("FUT3");
    Quote("FUT3");
    const std::string text = log.Text();
    auto count = [&](const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("Position 'F3C10' has no known base instrument"), 1u) << text;
    EXPECT_EQ(count("Position 'GONE' has no known base instrument"), 1u) << text;

    // A view on the orphan option itself covers nothing.
    auto orphan = Hedger("F3C10");
    EXPECT_THAT(Tickers(orphan->Positions), IsEmpty());
}

TEST_F(HedgingViewTest, ReportedValuesArriveAndNothingGoesBack)
{
    auto view = Hedger("FUT");
    Update(view->GetOID(), 1000,
           {{"CurrentLevel", "3.5"},
            {"OrderPriceCalc", "105.0"},
            {"BaseTicker", "FUT"},
            {"NeedShares", "-3"},
            {"TickerDelta", "1.0"},
            {"TickerVega", "0.0"}});
    EXPECT_EQ(view->CurrentLevel.Get(), 3.5);
    EXPECT_EQ(view->NeedShares.Get(), -3);
    EXPECT_EQ(view->BaseTicker.Get(), Instr("FUT"));
    LogCapture log;
    Update(view->GetOID(), 1000, {{"HedgeType", "Gamma"}});
    EXPECT_EQ(view->HedgeType.GetValueText(), "Delta");
    EXPECT_NE(log.Text().find("Gamma"), std::string::npos) << log.Text();
    view->CurrentLevel.Set(1.0);
    EXPECT_THAT(Changes(), IsEmpty());
    view->Level.Set(2.0);
    view->HedgeType.SetValueText("Vega");
    EXPECT_THAT(Changes(), ElementsAre("Level=2.0", "HedgeType=Vega"));
}

TEST_F(HedgingViewTest, ServerStrategiesOfTheThreeClassesBecomeTheirViews)
{
    const struct {
        const char* srvClass;
        const char* view;
    } cases[] = {{"HedgingExecStrategy", "HedgingStrategyView"},
                 {"RangeHedgerExecStrategy", "RangeHedgerStrategyView"},
                 {"ReHedgerExecStrategy", "ReHedgerStrategyView"}};
    for (const auto& c : cases) {
        const Core::Uuid oid = Core::Uuid::New();
        ReportA({{c.srvClass, oid, {{"Ticker", "FUT"}, {"BasketSize", "2"}}}});
        auto view = Processor()->FindStrategy(oid);
        ASSERT_TRUE(view) << c.srvClass;
        EXPECT_EQ(view->GetClassName(), c.view);
        EXPECT_EQ(ExecStrategy::ParamText::Write(view->GetAttr("BasketSize")), "2");
    }
}

// --- The range hedger's read-only rules ------------------------------------------

// Level is read-only while HoldOnLevel is off, StartPrice while StartPriceType
// is "Not used", both only in work; the status lock (1, 2, 3) holds them
// whatever the rule says.
TEST_F(HedgingViewTest, RangeHedgerReadOnlyIsTheStatusLockOrTheRule)
{
    const struct {
        bool work;
        int status;
        bool hold;
        const char* startType;
        bool levelLocked;
        bool startLocked;
    } cases[] = {
        {false, 0, false, "Not used", false, false},
        {false, 0, true, ">", false, false},
        {true, 0, false, "Not used", true, true},
        {true, 0, true, "Not used", false, true},
        {true, 0, false, ">", true, false},
        {true, 0, true, "<", false, false},
        {true, 3, true, ">", true, true},
        {true, 2, false, "Not used", true, true},
        {true, 4, true, ">", false, false},
        {true, 6, false, ">", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.work) + " " + std::to_string(c.status) + " " + std::to_string(c.hold) + " " +
                     c.startType);
        auto view = RangeHedgerStrategyView::Create();
        view->Account.Set(mp->FindAccount("A"));
        if (c.work)
            view->SetMode(Core::bomWork);
        view->CurrentStatus.Set(c.status);
        view->HoldOnLevel.Set(c.hold);
        view->StartPriceType.SetValueText(c.startType);
        EXPECT_EQ(view->Level.IsReadOnly(), c.levelLocked);
        EXPECT_EQ(view->StartPrice.IsReadOnly(), c.startLocked);
        EXPECT_EQ(view->MinLevel.IsReadOnly(), c.status >= 1 && c.status <= 3);
        EXPECT_FALSE(view->AutoReStart.IsReadOnly());
    }
}

// A rule that flips a flag sends nothing; an edit sends only itself. The
// server's HoldOnLevel while the strategy runs leaves Level locked; once
// stopped, the rules hold again (StartPrice with "Not used" stays locked).
TEST_F(HedgingViewTest, RangeHedgerSendsOnlyWhatChangedAndTheRulesFollowTheServer)
{
    auto view = RangeHedger();
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->Level.IsReadOnly());
    EXPECT_TRUE(view->StartPrice.IsReadOnly());
    EXPECT_THAT(Changes(), IsEmpty());

    view->HoldOnLevel.Set(true);
    EXPECT_FALSE(view->Level.IsReadOnly());
    view->StartPriceType.SetValueText(">");
    EXPECT_FALSE(view->StartPrice.IsReadOnly());
    view->HoldOnLevel.Set(false);
    EXPECT_TRUE(view->Level.IsReadOnly());
    view->StartPriceType.SetValueText("Not used");
    EXPECT_TRUE(view->StartPrice.IsReadOnly());
    EXPECT_THAT(Changes(),
                ElementsAre("HoldOnLevel=true", "StartPriceType=>", "HoldOnLevel=false", "StartPriceType=Not used"));
    calls.clear();

    Update(view->GetOID(), 3);
    Update(view->GetOID(), 1000, {{"HoldOnLevel", "true"}, {"StartPriceType", "<"}});
    EXPECT_TRUE(view->HoldOnLevel.Get());
    EXPECT_TRUE(view->Level.IsReadOnly());
    EXPECT_TRUE(view->StartPrice.IsReadOnly());
    Update(view->GetOID(), 1000, {{"StartPriceType", "Not used"}});
    Update(view->GetOID(), 4);
    EXPECT_FALSE(view->Level.IsReadOnly());
    EXPECT_TRUE(view->StartPrice.IsReadOnly());
    EXPECT_FALSE(view->MinLevel.IsReadOnly());
    EXPECT_THAT(Changes(), IsEmpty());
}

// The view's own placement: nothing goes before it, the full map with it.
TEST_F(HedgingViewTest, ANewRangeHedgerIsPlacedWithEveryParameterAndSendsNothingBefore)
{
    auto view = RangeHedgerStrategyView::Create();
    view->Account.Set(mp->FindAccount("A"));
    ASSERT_TRUE(view->InitFromDrop(Instr("FUT"), 1, 0));
    view->HoldOnLevel.Set(true);
    view->Level.Set(0.5);
    Processor()->AddStrategy(view);
    auto placed = Sent<Remote::Calls::PlaceExecStrategy>();
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].Strategy.SrvClassName, "RangeHedgerExecStrategy");
    EXPECT_EQ(placed[0].Strategy.Params.at("HoldOnLevel"), "true");
    EXPECT_EQ(placed[0].Strategy.Params.at("Level"), "0.5");
    EXPECT_EQ(placed[0].Strategy.Params.at("StartPriceType"), "Not used");
    EXPECT_EQ(placed[0].Strategy.Params.count("CurrentLevel"), 0u);
    EXPECT_EQ(placed[0].Strategy.Params.count("BaseTicker"), 0u);
    EXPECT_THAT(Changes(), IsEmpty());
    EXPECT_FALSE(view->Level.IsReadOnly());
    EXPECT_TRUE(view->StartPrice.IsReadOnly());
    EXPECT_THAT(Tickers(view->Positions), ElementsAre("FUT", "FUTC100", "FUTC110"));
}

}  // namespace
}  // namespace ExecStrategyTest
