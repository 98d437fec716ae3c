// The program's class metadata document against the program's classes and
// forms.
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <gtest/gtest.h>

#include "ClientBizObjLib/Desks/OptionDeskRow.h"
#include "ClientBizObjLib/Desks/OptionDeskRowInstrument.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "ClientBizObjLib/MarketDepth/MarketDepthView.h"
#include "ClientBizObjLib/Modules.h"
#include "Colvane/Shell/AppPaths.h"
#include "tests/Colvane/Startup/ProgramStart.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/Process/UiHost.h"
#include "CoreObjLib/Process/VisualActions.h"
#include "CoreObjLib/ProcessCall.h"
#include "CoreObjLib/ResourceData.h"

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

TEST(ProgramMetainfo, EveryFormAndIconItNamesExistsUnderItsOneSpelling)
{
    ASSERT_TRUE(ColvaneTest::ProgramStart::Started());
    const fs::path forms = Colvane::GetFormsFolder();
    ASSERT_TRUE(fs::is_directory(forms)) << forms;

    // The documents the program loads at its start, in its order.
    std::vector<std::pair<std::string, std::string>> documents = {
        {"metainfo.xml", Core::ResourceData::Load("metainfo", "xml")}};
    for (const Domain::DomainModule* module : Domain::Modules())
        documents.emplace_back(std::string(module->name) + "/metainfo.xml", std::string(module->metainfo));

    std::vector<Named> named;
    std::set<std::string> skipped;
    for (const auto& [name, text] : documents) {
        std::istringstream in(text);
        ptree doc;
        boost::property_tree::read_xml(in, doc);
        Collect(doc, name, named, skipped);
    }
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

}  // namespace
