// Export and import of objects as the program offers them, for the browser
// test of the forms "ImportExport/Export.htm" and "Import.htm": two books of
// option strategies, each in a window with a grid and the buttons "Export..."
// and "Import...", which run the processes "Export" and "Import" of the
// strategy class (the program's process class, metadata and forms). The
// "Desk" book starts with three strategies of every kind of value, the
// "Scratch" book empty. Prints "URL <url>" once the display listens, then
// reads commands, one a line:
//   dump <book>    one line per strategy of the book, "STRATEGY <book> <attr>=<value>|..."
//                  (every stored attribute, legs as "<ticker> x<ratio>,...")
// It ends when its standard input does.
//
//   colvane_importexport_test_host --forms DIR
#include <iostream>
#include <map>
#include <string>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <fmt/format.h>

#include "tests/Support/BrowserHost.h"
#include "ClientBizObjLib/Modules.h"
#include "Colvane/AppClasses.h"
#include "Colvane/Visual/SciterWnd.h"
#include "CoreObjLib/AttrConverter.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/Meta/ClassInfo.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"
#include "CoreObjLib/ResourceData.h"
#include "CoreObjLib/SelectAttr.h"
#include "Platform/Html/Engine.h"
#include "Platform/Ui/UiLoop.h"
#include "Platform/Ui/Window.h"
#include "tests/Colvane/Support/FormWindows.h"

using namespace Platform;

namespace {

class StrategyLeg final : public Core::BizObjImpl<StrategyLeg, Core::BizObj> {
public:
    Core::StringAttr<StrategyLeg, 0> Ticker;
    Core::DoubleAttr<StrategyLeg, 1> Ratio;
    static void DeclareAttrs(Decl& d)
    {
        COLVANE_ATTR(d, Ticker);
        COLVANE_ATTR(d, Ratio);
    }
};

class Strategy final : public Core::BizObjImpl<Strategy, Core::BizObj> {
public:
    Core::StringAttr<Strategy, 0> Name;
    Core::StringAttr<Strategy, 1> Underlying;
    Core::SelectAttr<Strategy, 2> Side;
    Core::IntAttr<Strategy, 3> Qty;
    Core::Int64Attr<Strategy, 4> Volume;
    Core::DoubleAttr<Strategy, 5> Price;
    Core::DateTimeAttr<Strategy, 6> Expiry;
    Core::BoolAttr<Strategy, 7> Active;
    Core::One2ManyAssocAttr<Strategy, StrategyLeg, 8> Legs;
    static void DeclareAttrs(Decl& d)
    {
        COLVANE_ATTR(d, Name);
        COLVANE_ATTR(d, Underlying);
        COLVANE_ATTR(d, Side).AddValue(0, "Buy").AddValue(1, "Sell");
        COLVANE_ATTR(d, Qty);
        COLVANE_ATTR(d, Volume);
        COLVANE_ATTR(d, Price);
        COLVANE_ATTR(d, Expiry);
        COLVANE_ATTR(d, Active);
        COLVANE_ATTR(d, Legs);
    }
};

class StrategyBook final : public Core::BizObjImpl<StrategyBook, Core::BizObj> {
public:
    Core::StringAttr<StrategyBook, 0> Name;
    Core::One2ManyAssocAttr<StrategyBook, Strategy, 1> Strategies;
    static void DeclareAttrs(Decl& d)
    {
        COLVANE_ATTR(d, Name);
        COLVANE_ATTR(d, Strategies);
    }
};

// The strategy class offers export and import as the program's metadata does.
constexpr const char* kMetainfo = R"(<Object Class="Strategy" ScreenName="Strategy">
    <Processes>
      <Process Name="Export" Class="ImportExportPrc" ScreenName="Export to file" IsImport="false" Icon="ImportExport/Export.png" Form="ImportExport/Export.htm"/>
      <Process Name="Import" Class="ImportExportPrc" ScreenName="Import from file" IsImport="true" Import2AttrPath="Strategies" Icon="ImportExport/Import.png" Form="ImportExport/Import.htm"/>
    </Processes>
  </Object>
</Metainfo>)";

constexpr const char* kBookForm = R"(<html><head><title>Strategies</title>
<link rel="stylesheet" href="../Common/colvane.css">
<style>body { display: flex; flex-direction: column; padding: 0; height: 100%; } .rows { flex: 1 1 auto; overflow: auto; }</style>
</head><body width="900" height="300">
<div class="toolbar"><b id="book"></b><span class="grow"></span>
<button id="export">Export&#8230;</button><button id="import">Import&#8230;</button></div>
<div class="rows">
<table id="list" behavior="GridBhv" attrPath="Strategies" fixedrows="1" tabindex="0">
<tr><th attrPath="Name">Strategy</th><th attrPath="Underlying">Underlying</th><th attrPath="Side">Side</th>
<th attrPath="Qty">Qty</th><th attrPath="Volume">Volume</th><th attrPath="Price" Format="%.2f">Price</th>
<th attrPath="Expiry" Format="%d.%m.%Y %H:%M:%S">Expiry</th><th attrPath="Active">Active</th></tr>
</table></div>
<div class="status">Click a row, Ctrl+click more; Export writes them to a file, Import adds a file's strategies.</div>
<script>
var grid = document.getElementById("list");
document.getElementById("book").text = view.GetBizObj(grid).GetAttrValue("Name");
document.getElementById("export").addEventListener("buttonclick", function() { grid.RunProcess("Export"); return true; });
document.getElementById("import").addEventListener("buttonclick", function() { grid.RunProcess("Import"); return true; });
</script></body></html>)";

std::shared_ptr<Strategy> MakeStrategy(const std::string& name, const std::string& underlying, int side, int qty,
                                       std::int64_t volume, double price, const std::string& expiry, bool active,
                                       std::initializer_list<std::pair<const char*, double>> legs)
{
    auto s = Strategy::Create();
    s->Name.Set(name, true);
    s->Underlying.Set(underlying, true);
    s->Side.SetValueId(side);
    s->Qty.Set(qty, true);
    s->Volume.Set(volume, true);
    s->Price.Set(price, true);
    s->Expiry.Set(boost::posix_time::time_from_string(expiry), true);
    s->Active.Set(active, true);
    for (const auto& [ticker, ratio] : legs) {
        auto leg = StrategyLeg::Create();
        leg->Ticker.Set(ticker, true);
        leg->Ratio.Set(ratio, true);
        s->Legs.AddObject(leg, true);
    }
    return s;
}

// "STRATEGY <book> Name=...|Underlying=...|...|Legs=RIZ6 x1,SiZ6 x-2"
void Dump(const StrategyBook& book)
{
    for (std::size_t i = 0; i < book.Strategies.GetCount(); ++i) {
        auto& s = static_cast<Strategy&>(*book.Strategies.GetObjectAt(i));
        std::string line = "STRATEGY " + book.Name.Get();
        char sep = ' ';
        for (Core::Meta::IAttrInfo* info : s.GetClassInfo().GetAttrInfos()) {
            if (info->GetID() == 0 || !info->IsPersistent() || info->GetName() == "ClassName" ||
                info->GetName() == "Legs")
                continue;
            const Core::IAttr& attr = s.GetAttr(info->GetID());
            std::string text;
            if (attr.GetType() == Core::vtDouble)
                text = fmt::format("{}", attr.GetDouble());  // every digit
            else
                Core::AttrConverter::AttrToString(&attr, text);
            line += sep + info->GetName() + "=" + text;
            sep = '|';
        }
        line += "|Legs=";
        for (std::size_t j = 0; j < s.Legs.GetCount(); ++j) {
            auto& leg = static_cast<StrategyLeg&>(*s.Legs.GetObjectAt(j));
            line += fmt::format("{}{} x{}", j ? "," : "", leg.Ticker.Get(), leg.Ratio.Get());
        }
        std::cout << line << std::endl;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const TestHost::Options options(argc, argv);
    const TestHost::FormsFolder folder(options.Forms(), {{"Test/Book.htm", kBookForm}}, {"Common", "ImportExport"});

    Colvane::RegisterAllClasses();
    Core::Meta::ClassInfo<StrategyLeg>::Instance().Register("StrategyLeg", false, 666);
    Core::Meta::ClassInfo<Strategy>::Instance().Register("Strategy", false, 666);
    Core::Meta::ClassInfo<StrategyBook>::Instance().Register("StrategyBook", false, 666);
    std::string metainfo = Core::ResourceData::Load("metainfo", "xml");
    metainfo.replace(metainfo.rfind("</Metainfo>"), std::string("</Metainfo>").size(), kMetainfo);
    Core::Meta::BizObjFactory::Instance().LoadMetainfo(metainfo);
    for (const Domain::DomainModule* module : Domain::Modules())
        Core::Meta::BizObjFactory::Instance().LoadMetainfo(std::string(module->metainfo));

    std::map<std::string, std::shared_ptr<StrategyBook>> books;
    for (const char* name : {"Desk", "Scratch"}) {
        auto book = StrategyBook::Create();
        book->Name.Set(name, true);
        book->SetMode(Core::bomWork);
        books[name] = book;
    }
    books["Desk"]->Strategies.AddObject(MakeStrategy("RI calendar", "RIZ6", 0, 3, 1250000, 112450.5,
                                                     "2026-12-17 18:45:00", true, {{"RIZ6", 1}, {"RIH7", -1}}),
                                        true);
    books["Desk"]->Strategies.AddObject(MakeStrategy("Si strangle \"wide\" <&>", "SiZ6", 1, 10, 0, 0.1 + 0.2,
                                                     "2027-03-18 10:00:00", false, {{"SiZ6C95000", -1}}),
                                        true);
    books["Desk"]->Strategies.AddObject(
        MakeStrategy("Brent fly", "BRF7", 0, 1, 9000000000, 63.42, "2027-01-30 23:50:00", true, {}), true);

    Ui::UiLoop loop;
    Ui::WindowManager windows(loop);
    Html::Engine engine(loop);
    engine.SetFormsFolder(folder.Path());
    {
        ColvaneTest::ProgramForms program(loop, windows, engine);
        constexpr std::uint32_t kFrame = 0x00C00000u | 0x00080000u;  // caption, menu
        Visual::SciterWnd desk(nullptr, "Test/Book.htm", books["Desk"]);
        desk.CreateFrame(kFrame, 0, 0, Ui::Rect::FromSize(40, 40, 900, 300));
        windows.SetTitle(desk.GetHwnd(), "Strategies: Desk");
        Visual::SciterWnd scratch(nullptr, "Test/Book.htm", books["Scratch"]);
        scratch.CreateFrame(kFrame, 0, 0, Ui::Rect::FromSize(980, 40, 900, 300));
        windows.SetTitle(scratch.GetHwnd(), "Strategies: Scratch");
        windows.Activate(desk.GetHwnd());
        TestHost::Serve(loop, windows, engine, [&](const std::string& line) {
            if (line.starts_with("dump "))
                if (auto it = books.find(line.substr(5)); it != books.end())
                    Dump(*it->second);
            std::cout << "DONE" << std::endl;
        });
        scratch.DestroyWindow();
        desk.DestroyWindow();
    }
    TestHost::Exit();
}
