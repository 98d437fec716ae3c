// The instrument selector over the catalogue: its criteria, the searches
// they make, the board switches it follows and the instrument lists that
// arrive while it is open.
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <gtest/gtest.h>

#include "ClientBizObjLib/Instruments/InstrumentSelector.h"
#include "CoreObjLib/AttrSignal.h"
#include "tests/ClientBizObjLib/Instruments/Records.h"

namespace {

using namespace InstrumentsTest;
using Exchange::InstrumentProvider;
using Exchange::InstrumentSelector;

// The selector's texts of the module's metadata (its choice lists), without
// the processes, whose classes belong to the program.
std::string SelectorTexts()
{
    namespace ptree = boost::property_tree;
    ptree::ptree module, kept;
    std::istringstream in{std::string(Domain::InstrumentsModule().metainfo)};
    ptree::read_xml(in, module);
    for (const auto& [tag, element] : module.get_child("Metainfo")) {
        if (tag != "Object" || element.get<std::string>("<xmlattr>.Class") != "InstrumentSelector")
            continue;
        ptree::ptree object;
        object.put_child("<xmlattr>", element.get_child("<xmlattr>"));
        object.put_child("Strings", element.get_child("Strings"));
        kept.add_child("Metainfo.Object", object);
    }
    std::ostringstream out;
    ptree::write_xml(out, kept);
    return out.str();
}

// One catalogue per process: the selector's searches look at tickers that
// start with "SL", which no other test uses; the list that arrives later
// brings "SM" ones, which stay in the catalogue for the suite's other tests.
class InstrumentSelectorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        rows = &RegisterClasses();
        static const bool loaded = [] {
            Core::Meta::BizObjFactory::Instance().LoadMetainfo(SelectorTexts());
            // An index with a futures: calls and puts of two expiries; a
            // SIMX futures with calls; an equity.
            InstrumentDataEx index = Underlying(InstrumentType::Index, "SLIDX");
            InstrumentDataEx futures = FuturesRecord("SLF1", InDays(90));
            futures.Derived.push_back(Group("SLF1C", InDays(60), false, {100, 110, 120}));
            futures.Derived.push_back(Group("SLF1P", InDays(60), true, {100, 110, 120}));
            futures.Derived.push_back(Group("SLF1D", InDays(80), false, {100}));
            index.Derived.push_back(futures);
            InstrumentDataEx simx = FuturesRecord("SLS1", InDays(90), "9");
            simx.Derived.push_back(Group("SLS1C", InDays(60), false, {5, 6}, "9"));
            InstrumentDataEx equity = Underlying(InstrumentType::Equity, "SLEQ");
            equity.FullName = "Slate & Stone Holdings";
            Provider().ApplyInstrumentList({index, simx, equity});
            return true;
        }();
        (void)loaded;
    }

    void SetUp() override
    {
        selector = InstrumentSelector::Create();
        selector->SetMode(Core::bomWork);
    }

    static InstrumentProvider& Provider() { return *InstrumentProvider::GetInstance(); }

    static std::shared_ptr<Exchange::ExchangeName> Row(const std::string& name)
    {
        for (const auto& row : Provider().ExchangeNames())
            if (row->Name.Get() == name)
                return row;
        return nullptr;
    }

    // The tickers found that start with prefix (other tests' instruments may be found too).
    std::set<std::string> Found(const std::string& prefix = "SL") const
    {
        std::set<std::string> found;
        for (std::size_t i = 0; i < selector->LookupInstruments.GetCount(); ++i) {
            const std::string& ticker = selector->LookupInstruments.GetObjectAt(i)->GetAttr("Ticker").GetString();
            if (ticker.rfind(prefix, 0) == 0)
                found.insert(ticker);
        }
        return found;
    }

    std::vector<std::string> Boards() const
    {
        std::vector<std::string> texts;
        selector->LookupExchange.GetValueTexts(texts);
        return texts;
    }

    std::shared_ptr<Exchange::ExpDate> Expiry(int days) const { return Provider().ExpDates.FindByKey(InDays(days)); }

    static inline TestSupport::FakeMapper* rows = nullptr;
    std::shared_ptr<InstrumentSelector> selector;
};

TEST_F(InstrumentSelectorTest, ANewSelectorReadsItsDefaultsAndTakesTheBoardsInWorkingMode)
{
    auto fresh = InstrumentSelector::Create();
    EXPECT_EQ(fresh->LookupType.GetValueText(), "by ticker");
    EXPECT_EQ(fresh->SelectType.GetValueText(), "All");
    EXPECT_EQ(fresh->ResultCount.Get(), 100);
    EXPECT_TRUE(fresh->ShowFutures.Get());
    EXPECT_FALSE(fresh->ShowOptions.Get());
    EXPECT_FALSE(fresh->ShowOthers.Get());
    EXPECT_EQ(fresh->LookupExchange.GetValueId(), Core::ISelectAttr::kNone);
    EXPECT_EQ(fresh->LookupInstruments.GetCount(), 0u);  // no search outside working mode

    EXPECT_EQ(Boards(), (std::vector<std::string>{"<ALL>", "FORTS", "SIMX"}));
    EXPECT_EQ(selector->LookupExchange.GetValueText(), "<ALL>");
    // Every board's row, switched off or on, in the order they came.
    ASSERT_GE(selector->ExchangeNames.GetSize(), 2u);
    EXPECT_EQ(selector->ExchangeNames.GetAt(0)->GetAttr("Name").GetString(), "FORTS");
    EXPECT_EQ(selector->ExchangeNames.GetAt(1), Row("SIMX"));
    // With no text: futures of every enabled board, at most ResultCount.
    EXPECT_EQ(Found(), (std::set<std::string>{"SLF1", "SLS1"}));
    EXPECT_LE(selector->LookupInstruments.GetCount(), 100u);
}

TEST_F(InstrumentSelectorTest, Searches)
{
    struct Case {
        const char* text;
        const char* lookup;
        const char* board;
        bool futures, options, others;
        int expiryDays;  // 0: no date chosen
        std::set<std::string> found;
    };
    const std::set<std::string> none;
    const std::string overlong(100000, 'S');
    const std::set<std::string> seriesOfSlf1At60 = {"SLF1C100", "SLF1C110", "SLF1C120",
                                                    "SLF1P100", "SLF1P110", "SLF1P120"};
    std::set<std::string> optionsOfSlf1 = seriesOfSlf1At60;
    optionsOfSlf1.insert("SLF1D100");
    const Case cases[] = {
        {"sl", "by ticker", "<ALL>", true, false, false, 0, {"SLF1", "SLS1"}},
        {"sl", "by ticker", "SIMX", true, true, false, 0, {"SLS1", "SLS1C5", "SLS1C6"}},
        {"SL?1", "by ticker", "<ALL>", true, false, false, 0, {"SLF1", "SLS1"}},
        {"**slf1?1*2", "by ticker", "<ALL>", true, true, true, 0, {"SLF1C120", "SLF1P120"}},
        {"*", "by ticker", "<ALL>", true, true, true, 0, none},
        {"?", "by ticker", "<ALL>", true, true, true, 0, none},
        {"stone", "by name", "<ALL>", true, true, true, 0, {"SLEQ"}},
        {"stone", "by name", "<ALL>", true, true, false, 0, none},
        {"slf1", "by base instrument", "<ALL>", false, true, false, 0, optionsOfSlf1},
        {"slidx", "by base instrument", "<ALL>", true, true, false, 0, {"SLF1"}},
        {"slf1", "by base instrument and exp.date", "<ALL>", false, true, false, 60, seriesOfSlf1At60},
        {"slf1", "by base instrument and exp.date", "<ALL>", false, true, false, 0, none},
        {"sl", "by ticker and exp.date", "<ALL>", true, true, true, 90, {"SLF1", "SLS1"}},
        {"sl", "by ticker and exp.date", "FORTS", true, true, true, 90, {"SLF1"}},
        {overlong.c_str(), "by ticker", "<ALL>", true, true, true, 0, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text).substr(0, 20) + " " + c.lookup + " " + c.board);
        selector->SearchText.Set("");
        selector->LookupExpDate.Set(nullptr, true);
        selector->LookupType.SetValueText(c.lookup);
        selector->LookupExchange.SetValueText(c.board);
        selector->ShowFutures.Set(c.futures);
        selector->ShowOptions.Set(c.options);
        selector->ShowOthers.Set(c.others);
        if (c.expiryDays)
            selector->LookupExpDate.Set(Expiry(c.expiryDays), true);
        selector->SearchText.Set(std::string(c.text));
        EXPECT_EQ(Found(), c.found);
    }
}

// By ticker from the start and by name anywhere, letters in any case, with
// wildcards and boards, the same before and after instruments come, are
// renamed by a list sent again, and go.
TEST_F(InstrumentSelectorTest, SearchesByTickerAndNameFollowTheCatalogue)
{
    struct Case {
        const char* text;
        const char* lookup;
        const char* board;
        std::set<std::string> found;
    };
    const auto check = [this](const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.text) + " " + c.lookup + " " + c.board);
            selector->SearchText.Set("");
            selector->LookupType.SetValueText(c.lookup);
            selector->LookupExchange.SetValueText(c.board);
            selector->SearchText.Set(std::string(c.text));
            EXPECT_EQ(Found("SQ"), c.found);
        }
    };
    selector->ShowOptions.Set(true);
    selector->ShowOthers.Set(true);
    selector->ResultCount.Set(1000);
    InstrumentDataEx alpha = Underlying(InstrumentType::Equity, "SQALPHA");
    alpha.FullName = "Quartz Mining Co";
    InstrumentDataEx beta = Underlying(InstrumentType::Equity, "SQbeta");
    beta.FullName = "quasar optics";
    InstrumentDataEx futures = FuturesRecord("SQF1", InDays(90), "9");
    futures.FullName = "Quartz futures";
    Provider().ApplyInstrumentList({alpha, beta, futures});
    check({
        {"sq", "by ticker", "<ALL>", {"SQALPHA", "SQbeta", "SQF1"}},
        {"SQB", "by ticker", "<ALL>", {"SQbeta"}},
        {"sq?1", "by ticker", "<ALL>", {"SQF1"}},
        {"*alpha", "by ticker", "<ALL>", {"SQALPHA"}},
        {"SQ", "by ticker", "SIMX", {"SQF1"}},
        {"SQALPHAX", "by ticker", "<ALL>", {}},
        {"ALPHA", "by ticker", "<ALL>", {}},
        {"quartz", "by name", "<ALL>", {"SQALPHA", "SQF1"}},
        {"ning c", "by name", "<ALL>", {"SQALPHA"}},
        {"O", "by name", "<ALL>", {"SQALPHA", "SQbeta"}},
        {"qu*op", "by name", "<ALL>", {"SQbeta"}},
        {"Q?AS", "by name", "<ALL>", {"SQbeta"}},
        {"*?", "by name", "<ALL>", {"SQALPHA", "SQbeta", "SQF1"}},
        {"quartz", "by name", "SIMX", {"SQF1"}},
        {"qz", "by name", "<ALL>", {}},
    });

    InstrumentDataEx delta = Underlying(InstrumentType::Equity, "SQDELTA");
    delta.FullName = "Delta Quartz";
    beta.FullName = "Quartz Optics";
    Provider().ApplyInstrumentList({delta, beta});
    Provider().DeleteInstrument(Provider().GetInstrument("SQF1", true));
    check({
        {"sq", "by ticker", "<ALL>", {"SQALPHA", "SQbeta", "SQDELTA"}},
        {"SQF", "by ticker", "<ALL>", {}},
        {"SQ", "by ticker", "SIMX", {}},
        {"quartz", "by name", "<ALL>", {"SQALPHA", "SQbeta", "SQDELTA"}},
        {"quasar", "by name", "<ALL>", {}},
        {"quartz f", "by name", "<ALL>", {}},
    });

    // A list that brings the deleted one again.
    Provider().ApplyInstrumentList({futures});
    check({
        {"SQ", "by ticker", "SIMX", {"SQF1"}},
        {"quartz f", "by name", "<ALL>", {"SQF1"}},
    });
}

TEST_F(InstrumentSelectorTest, ResultCountLimitsTheResultButLeavesOneAtLeast)
{
    selector->ShowOptions.Set(true);
    selector->SearchText.Set("SLF1C");
    EXPECT_EQ(selector->LookupInstruments.GetCount(), 3u);
    for (const auto& [count, found] : {std::pair{2, 2u}, {1, 1u}, {0, 1u}, {-5, 1u}}) {
        selector->ResultCount.Set(count);
        EXPECT_EQ(selector->LookupInstruments.GetCount(), found) << count;
    }
}

TEST_F(InstrumentSelectorTest, ChoosingAnExpiryDatesTheLookupAndSearchesOnce)
{
    int searches = 0;
    Core::AttrSlot counter([&](const Core::IAttrChangedInfo& info) {
        searches += info.GetKind() == Core::IAttrChangedInfo::ctOne2ManyAssocCleared;
    });
    selector->LookupInstruments.Subscribe(counter);
    selector->ShowOptions.Set(true);
    selector->SearchText.Set("slf1");
    selector->LookupType.SetValueText("by name");
    searches = 0;

    selector->LookupExpDate.Set(Expiry(80));
    EXPECT_EQ(selector->LookupType.GetValueText(), "by ticker and exp.date");
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(Found(), (std::set<std::string>{"SLF1D100"}));

    selector->LookupType.SetValueText("by base instrument");
    searches = 0;
    selector->LookupExpDate.Set(Expiry(60));
    EXPECT_EQ(selector->LookupType.GetValueText(), "by base instrument and exp.date");
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(Found().size(), 6u);
}

TEST_F(InstrumentSelectorTest, AChangedCriterionIsAnnouncedAfterTheNewResult)
{
    selector->SearchText.Set("SLF1C1");
    std::size_t seen = 0;
    Core::AttrSlot listener([&](const Core::IAttrChangedInfo&) { seen = selector->LookupInstruments.GetCount(); });
    selector->ShowOptions.Subscribe(listener);
    selector->ShowOptions.Set(true);
    EXPECT_EQ(seen, 3u);
}

TEST_F(InstrumentSelectorTest, SwitchingABoardOffTakesItOutOfTheChoicesAndTheResults)
{
    selector->LookupExchange.SetValueText("SIMX");
    selector->SearchText.Set("SL");
    ASSERT_EQ(Found(), std::set<std::string>{"SLS1"});
    auto other = InstrumentSelector::Create();
    other->SetMode(Core::bomWork);

    auto simx = std::static_pointer_cast<Exchange::ExchangeName>(selector->ExchangeNames.FindByKey("SIMX"));
    ASSERT_EQ(simx, Row("SIMX"));
    simx->Enabled.Set(false);
    EXPECT_EQ(Boards(), (std::vector<std::string>{"<ALL>", "FORTS"}));
    EXPECT_EQ(selector->LookupExchange.GetValueText(), "<ALL>");
    EXPECT_EQ(Found(), std::set<std::string>{"SLF1"});
    std::vector<std::string> otherBoards;
    other->LookupExchange.GetValueTexts(otherBoards);
    EXPECT_EQ(otherBoards, (std::vector<std::string>{"<ALL>", "FORTS"}));
    const auto* stored = rows->Find(simx->GetOID());
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->at(simx->Enabled.GetID())->GetBool());

    // A selector that is gone hears nothing more.
    other.reset();
    simx->Enabled.Set(true);
    EXPECT_EQ(Boards(), (std::vector<std::string>{"<ALL>", "FORTS", "SIMX"}));
    EXPECT_EQ(Found(), (std::set<std::string>{"SLF1", "SLS1"}));
}

TEST_F(InstrumentSelectorTest, AListArrivingLaterBringsItsBoardsAndKeepsTheChoice)
{
    selector->LookupExchange.SetValueText("FORTS");
    selector->SearchText.Set("SMN");
    EXPECT_TRUE(Found("SM").empty());

    // A board seen for the first time and an instrument of it, as after a
    // login that follows the selector's start.
    auto boards = InstrumentsTest::Boards();
    boards.emplace(12, "SMNEWB");
    Provider().SetSecBoards(boards);
    InstrumentDataEx fresh = FuturesRecord("SMNEW", InDays(90), "12");
    Provider().ApplyInstrumentList({fresh, FuturesRecord("SMNF", InDays(90))});

    EXPECT_EQ(Boards(), (std::vector<std::string>{"<ALL>", "FORTS", "SIMX", "SMNEWB"}));
    EXPECT_EQ(selector->LookupExchange.GetValueText(), "FORTS");
    EXPECT_TRUE(selector->ExchangeNames.FindByKey("SMNEWB"));
    EXPECT_EQ(Found("SM"), std::set<std::string>{"SMNF"});

    // The suite's other tests share the catalogue and its boards: the new
    // board is switched off again (its row, once made, stays).
    if (auto row = Row("SMNEWB"))
        row->Enabled.Set(false);
}

}  // namespace
