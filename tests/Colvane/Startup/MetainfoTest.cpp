// The program's class metadata document against the program's classes and
// forms.
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <gtest/gtest.h>

#include "ClientBizObjLib/Accounting/Position.h"
#include "ClientBizObjLib/Desks/InstrumentDesk.h"
#include "ClientBizObjLib/Desks/InstrumentDeskItem.h"
#include "ClientBizObjLib/Desks/OptionDeskRow.h"
#include "ClientBizObjLib/Desks/OptionDeskRowInstrument.h"
#include "ClientBizObjLib/ExecStrategy/IClientView.h"
#include "ClientBizObjLib/ExecStrategy/StrategySelector.h"
#include "ClientBizObjLib/Execution/ClientOrder.h"
#include "ClientBizObjLib/Instruments/Futures.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "ClientBizObjLib/MarketDepth/MarketDepthView.h"
#include "ClientBizObjLib/Modules.h"
#include "ClientBizObjLib/OptionStrategies/OptionStrategyMonitor.h"
#include "Colvane/Remote/Client.h"
#include "Colvane/Shell/AppPaths.h"
#include "tests/Colvane/Startup/ProgramStart.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/Process/UiHost.h"
#include "CoreObjLib/Process/VisualActions.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/ResourceData.h"
#include "CoreObjLib/TimeService.h"
#include "Platform/Ui/UiLoop.h"
#include "Protocol/Session/ServerPort.h"

namespace {

namespace fs = std::filesystem;
using boost::property_tree::ptree;

TEST(ProgramMetainfo, LoadsAtStartUp)
{
    ASSERT_TRUE(ColvaneTest::ProgramStart::Started());
    struct Case {
        const char* cls;
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"AddPrc", "Icon", "Common/Images/Add.png"},
        {"EditPrc", "Icon", "Common/Images/edit.png"},
        {"DeletePrc", "Form", "Common/MsgBoxQuestion.htm"},
        {"DeletePrc", "Title", "Delete this objects?"},
        {"MessageList", "RestrictionFailTitle", "The following restrictions violated:"},
        {"MessageList", "MinMaxRestriction", "The value of '{}' must be between {} and {}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto* cls = Core::Meta::BizObjFactory::Instance().FindClassInfo(c.cls);
        EXPECT_EQ(cls->GetStrings().GetString(c.name), c.text);
        EXPECT_EQ(cls->GetScreenName(), c.cls);
    }
    EXPECT_EQ(Core::Meta::BizObjFactory::Instance().FindClassInfo("Settings")->GetScreenName(), "Settings");
}

// Every file the program's metadata names, with where it is named.
struct Named {
    std::string file;
    std::string where;
};

bool Registered(const std::string& cls)
{
    return Core::Meta::BizObjFactory::Instance().FindClassInfo(cls, false) != nullptr;
}

bool NamesAFile(const std::string& text)
{
    for (const char* ending : {".htm", ".html", ".png", ".ico", ".svg", ".gif"})
        if (text.ends_with(ending))
            return true;
    return false;
}

// Walks one element. The program offers nothing of a class it does not
// have, so an Object element of an unregistered class, and a process whose
// own class or whose object's class (its Object) is unregistered, name
// nothing the program can show; they are left out, and the count of what was
// left out is kept so the rule can be seen at work.
void Collect(const ptree& element, const std::string& where, std::vector<Named>& named, std::set<std::string>& skipped)
{
    if (const auto attrs = element.get_child_optional("<xmlattr>")) {
        for (const auto& [name, value] : *attrs)
            if (NamesAFile(value.data()))
                named.push_back({value.data(), where + "@" + name});
    }
    if (NamesAFile(element.data()))
        named.push_back({element.data(), where});
    for (const auto& [tag, child] : element) {
        if (tag == "<xmlattr>" || tag == "<xmlcomment>")
            continue;
        std::string place = where + "/" + tag;
        if (tag == "Object" || tag == "Process") {
            const std::string cls = child.get("<xmlattr>.Class", "");
            const std::string object = child.get("<xmlattr>.Object", "");
            place += "[" + child.get("<xmlattr>.Name", cls) + "]";
            if ((!cls.empty() && !Registered(cls)) || (!object.empty() && !Registered(object))) {
                skipped.insert(place);
                continue;
            }
        }
        Collect(child, place, named, skipped);
    }
}

// The documents the program loads at its start, in its order.
std::vector<std::pair<std::string, ptree>> ProgramDocuments()
{
    std::vector<std::pair<std::string, std::string>> texts = {
        {"metainfo.xml", Core::ResourceData::Load("metainfo", "xml")}};
    for (const Domain::DomainModule* module : Domain::Modules())
        texts.emplace_back(std::string(module->name) + "/metainfo.xml", std::string(module->metainfo));
    std::vector<std::pair<std::string, ptree>> documents;
    for (const auto& [name, text] : texts) {
        std::istringstream in(text);
        ptree doc;
        boost::property_tree::read_xml(in, doc);
        documents.emplace_back(name, std::move(doc));
    }
    return documents;
}

TEST(ProgramMetainfo, EveryFormAndIconItNamesExistsUnderItsOneSpelling)
{
    ASSERT_TRUE(ColvaneTest::ProgramStart::Started());
    const fs::path forms = Colvane::GetFormsFolder();
    ASSERT_TRUE(fs::is_directory(forms)) << forms;

    std::vector<Named> named;
    std::set<std::string> skipped;
    for (const auto& [name, doc] : ProgramDocuments())
        Collect(doc, name, named, skipped);
    ASSERT_GT(named.size(), 30u);

    for (const Named& n : named) {
        SCOPED_TRACE(n.where);
        const fs::path path(n.file);
        // One spelling: relative to the forms folder, forward slashes, no
        // empty, "." or ".." part.
        EXPECT_FALSE(path.is_absolute()) << n.file;
        EXPECT_EQ(n.file.find('\\'), std::string::npos) << n.file;
        EXPECT_EQ(n.file.find("//"), std::string::npos) << n.file;
        for (const fs::path& part : path)
            EXPECT_TRUE(part != "." && part != "..") << n.file;
        // The file under exactly this name (the names are case-sensitive here).
        bool found = fs::is_regular_file(forms / path);
        if (found) {
            fs::path at = forms;
            for (const fs::path& part : path) {
                bool exact = false;
                for (const auto& entry : fs::directory_iterator(at))
                    exact = exact || entry.path().filename() == part;
                found = found && exact;
                at /= part;
            }
        }
        EXPECT_TRUE(found) << n.file << " under " << forms;
    }
    // While the price chart is not in the program, the option desk row's
    // "Show OHLC chart" is what the rule leaves out.
    if (!Registered("OHLCChart")) {
        EXPECT_TRUE(
            skipped.contains("Desks/metainfo.xml/Metainfo/Object[OptionDeskRow]/Processes/Process[Show OHLC chart]"))
            << skipped.size();
    }
}

// The option desk's row offers the market depth the program has, and not yet
// the chart it has not; an empty cell says so and opens nothing.
TEST(ProgramMetainfo, TheOptionDeskRowOffersTheLadderOfItsCellsOptionOnly)
{
    ASSERT_TRUE(ColvaneTest::ProgramStart::Started());
    auto& host = Visual::GetHeadlessUiHost();
    host.Reset();
    const auto* rowClass = Core::Meta::BizObjFactory::Instance().FindClassInfo("OptionDeskRow", true);

    auto option = Exchange::Option::Create();
    option->Ticker = "ROWTEST-C100";
    auto row = Desks::OptionDeskRow::Create();
    auto full = Desks::OptionDeskRowInstrument::Create();
    full->Symbol.Set(option);
    row->Symbol2.Set(full);
    row->Symbol3.Set(Desks::OptionDeskRowInstrument::Create());

    const Core::IProcessPtr depth = rowClass->FindProcess("Show market depth", true);
    const Core::IProcessPtr chart = rowClass->FindProcess("Show OHLC chart", true);
    EXPECT_TRUE(depth->IsAvailable(nullptr, {row}));
    EXPECT_EQ(chart->IsAvailable(nullptr, {row}), Registered("OHLCChart"));

    const auto run = [&](const std::string& column) {
        Core::ProcessCall call("OptionDeskRow", {row}, nullptr, 0);
        call.text = column;
        call.Execute(depth);
    };
    run("Symbol3.Bid");
    EXPECT_TRUE(host.views.empty());
    ASSERT_EQ(host.messageBoxes.size(), 1u);
    EXPECT_EQ(host.messageBoxes[0].form, Visual::kMsgBoxError);
    EXPECT_EQ(host.messageBoxes[0].lines, std::vector<std::string>{"OptionDesk row instrument not found"});

    run("Symbol2.Bid");
    ASSERT_EQ(host.views.size(), 1u);
    EXPECT_EQ(host.views[0].form, "MarketDepth/MarketDepth.htm");
    auto view = std::dynamic_pointer_cast<Exchange::MarketDepthView>(host.views[0].object);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->Ticker.Get(), option);
    EXPECT_EQ(view->GetMode(), Core::bomWork);
    host.Reset();
    view->SetMode(Core::bomCreated);
}

// The process lists of the rows a trader works on, in the order their
// design gives, as the program's start loads them: its metadata names them
// in that order and the classes have each of them.
TEST(ProgramMetainfo, TheRowsOfferTheirDocumentedProcessesInOrder)
{
    ASSERT_TRUE(ColvaneTest::ProgramStart::Started());
    struct Listed {
        const char* cls;
        std::vector<std::string> processes;
    };
    const Listed lists[] = {
        {"Position",
         {"BeginDrag", "Show market depth", "Expiration request", "Change position group", "Remove position from group",
          "Close position"}},
        {"ClientOrder", {"Show market depth", "Show history"}},
        // The coefficients editor and the volatility chart are the program's own,
        // after the documented tools.
        {"InstrumentDeskItem",
         {"Add InstrumentDeskItem", "Delete InstrumentDeskItem", "Set caption", "Show instrument properties",
          "Show market depth", "Show option desk", "Show option calculator", "Show vertical option calculator",
          "Show option strategy monitor", "Show option spread calculator", "Show volatility editor",
          "Show volatility editor (coefficients)", "Show volatility chart", "BeginDrag"}},
    };
    const auto documents = ProgramDocuments();
    // What an object without processes lists: it outlives the loops that
    // walk it (a default made in the loop's own line would not).
    const ptree noProcesses;
    for (const Listed& list : lists) {
        SCOPED_TRACE(list.cls);
        std::vector<std::string> named;
        for (const auto& [name, doc] : documents)
            for (const auto& [tag, object] : doc.get_child("Metainfo"))
                if (tag == "Object" && object.get("<xmlattr>.Class", "") == list.cls)
                    for (const auto& [processTag, process] : object.get_child("Processes", noProcesses))
                        if (processTag == "Process")
                            named.push_back(process.get("<xmlattr>.Name", ""));
        EXPECT_EQ(named, list.processes);
        const auto* cls = Core::Meta::BizObjFactory::Instance().FindClassInfo(list.cls, true);
        for (const std::string& process : list.processes)
            EXPECT_TRUE(cls->FindProcess(process, false)) << process;
    }
}

// "Show market depth" of an order and of a position opens the ladder of its
// instrument; "Show option strategy monitor" of a desk's row, the monitor of
// its instrument.
TEST(ProgramMetainfo, TheRowsToolsOpenTheirViewsOnTheRowsInstrument)
{
    ASSERT_TRUE(ColvaneTest::ProgramStart::Started());
    // The program's session set up as at its start (not connected: the
    // views' subscriptions and requests go to a stand-in for the server).
    Platform::Ui::UiLoop loop;
    auto client = Remote::Client::GetInstance();
    client->Init(loop.Poster());
    auto& host = Visual::GetHeadlessUiHost();
    auto previous = std::exchange(Remote::ServerPort::Instance().Call, [](const Remote::SessionCall&) {});
    // A futures with one call.
    auto futures = Exchange::Futures::Create();
    futures->Ticker = "TOOLTEST";
    auto option = Exchange::Option::Create();
    option->Ticker = "TOOLTEST-C100";
    option->Strike = 100.0;
    option->ExpDate = Core::Now() + boost::posix_time::hours(24 * 30);
    futures->AddDerivedInstrument(option);
    // The feed keeps the instruments it subscribes for the run, as the
    // catalogue keeps its own.
    static std::vector<std::shared_ptr<Exchange::Instrument>> keptForTheRun;
    keptForTheRun.insert(keptForTheRun.end(), {futures, option});
    auto order = Exchange::ClientOrder::Create();
    order->Symbol.Set(option);
    auto position = Exchange::Position::Create();
    position->Ticker.Set(option);
    auto item = Desks::InstrumentDeskItem::Create();
    item->Ticker.Set(futures);

    const auto run = [&](const Core::IBizObjPtr& row, const char* process) -> Core::IBizObjPtr {
        host.Reset();
        const auto* cls = &row->GetClassInfo();
        Core::ProcessCall call(cls->GetName(), {row}, nullptr, 0);
        call.Execute(cls->FindProcess(process, true));
        for (const auto& box : host.messageBoxes)
            ADD_FAILURE() << process << ": " << (box.lines.empty() ? std::string() : box.lines[0]);
        return host.views.size() == 1 ? host.views[0].object : nullptr;
    };
    for (const Core::IBizObjPtr& row : {Core::IBizObjPtr(order), Core::IBizObjPtr(position)}) {
        SCOPED_TRACE(row->GetClassName());
        auto view = std::dynamic_pointer_cast<Exchange::MarketDepthView>(run(row, "Show market depth"));
        ASSERT_TRUE(view);
        EXPECT_EQ(host.views[0].form, "MarketDepth/MarketDepth.htm");
        EXPECT_EQ(view->Ticker.Get(), option);
        view->SetMode(Core::bomCreated);
    }
    auto monitor =
        std::dynamic_pointer_cast<OptionStrategies::OptionStrategyMonitor>(run(item, "Show option strategy monitor"));
    ASSERT_TRUE(monitor);
    EXPECT_EQ(host.views[0].form, "OptionStrategies/OptionStrategyMonitor.htm");
    EXPECT_EQ(monitor->BaseInstrument.Get(), futures);
    EXPECT_EQ(monitor->GetMode(), Core::bomWork);
    monitor->SetMode(Core::bomCreated);
    host.Reset();
    Remote::ServerPort::Instance().Call = std::move(previous);
    client->Shutdown();
}

// The strategy kinds the program's own start-up registers: the selector offers
// them in registration order under their screen names, each the view of its
// server class.
TEST(ProgramMetainfo, TheStrategySelectorOffersEveryKindInRegistrationOrder)
{
    ASSERT_TRUE(ColvaneTest::ProgramStart::Started());
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Limit", "LimitExecStrategy"},
        {"Volatility limit", "VolatilityLimitExecStrategy"},
        {"Speed test", "SpeedTestExecStrategy"},
        {"Market Maker", "MarketMakerExecStrategy"},
        {"Hedger", "HedgingExecStrategy"},
        {"Range hedger", "RangeHedgerExecStrategy"},
        {"ReHedger", "ReHedgerExecStrategy"},
        {"Arbitrage strategy", "ArbitrageExecStrategy"},
        {"Connected orders strategy", "ConnectedOrdersExecStrategy"},
        {"Buy flex option", "BuyFlexOptionExecStrategy"},
        {"Sell flex option", "SellFlexOptionExecStrategy"},
        {"Hunter I.V.", "HunterIVExecStrategy"},
    };
    auto selector = ExecStrategy::StrategySelector::Build();
    std::vector<std::pair<std::string, std::string>> offered;
    for (const auto& item : selector->Strategies) {
        auto view = std::dynamic_pointer_cast<ExecStrategy::IClientView>(
            Core::Meta::BizObjFactory::Instance().CreateObject(item->StgClassName.Get()));
        ASSERT_TRUE(view) << item->StgClassName.Get();
        offered.emplace_back(item->Name.Get(), view->SrvClassName());
    }
    EXPECT_EQ(offered, expected);
}

}  // namespace
