// A small program with two forms for the browser test of dragging between
// forms: a list of instruments whose rows drag their instrument, and a chart
// that takes the instrument dropped on it. Prints "URL <url>" once the
// display listens, then runs until its standard input ends.
//
//   dragdrop_test_host --forms DIR
#include <map>

#include "Colvane/DragDrop/DragPrc.h"
#include "Colvane/DragDrop/DragStarter.h"
#include "Colvane/AppClasses.h"
#include "Colvane/Visual/MessageListBhv.h"
#include "Colvane/Visual/ScriptBridge.h"
#include "Colvane/Visual/SciterWnd.h"
#include "Colvane/Visual/UiContext.h"
#include "CoreObjLib/AttrConverter.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/Meta/ClassInfo.h"
#include "CoreObjLib/PlainAttr.h"
#include "CoreObjLib/QVExcept.h"
#include "tests/Support/BrowserHost.h"
#include "tests/Colvane/Support/FakeScriptBridge.h"
#include "tests/Colvane/Support/FormWindows.h"
#include "Platform/Html/Document.h"
#include "Platform/Html/Engine.h"
#include "Platform/Html/Script/Machine.h"
#include "Platform/Ui/UiLoop.h"
#include "Platform/Ui/Window.h"

using namespace Platform;

namespace {

class Instrument final : public Core::BizObjImpl<Instrument, Core::BizObj> {
public:
    Core::StringAttr<Instrument, 0> Ticker;
    Core::DoubleAttr<Instrument, 1> Last;
    static void DeclareAttrs(Decl& d)
    {
        COLVANE_ATTR(d, Ticker);
        COLVANE_ATTR(d, Last);
    }
};

class PriceChart final : public Core::BizObjImpl<PriceChart, Core::BizObj> {
public:
    Core::StringAttr<PriceChart, 0> Ticker;
    static void DeclareAttrs(Decl& d) { COLVANE_ATTR(d, Ticker); }
};

class Instruments final : public Visual::IDropResolver {
public:
    std::map<std::string, std::shared_ptr<Instrument>> byTicker;
    Core::IBizObjPtr FindInstrument(const std::string& ticker) override
    {
        auto it = byTicker.find(ticker);
        if (it == byTicker.end())
            QV_THROW("Instrument '{}' not found", ticker);
        return it->second;
    }
    Core::IBizObjPtr FindAccount(const std::string&) override { return nullptr; }
};

// Business objects reach the forms' scripts as objects with GetAttrValue and SetAttrValue.
using Bridge = ColvaneTest::FakeScriptBridge;

// The list of instruments: one window per instrument object would be the
// program's way; here the list's rows stand for the instruments themselves,
// each row's window object being looked up by the row's ticker.
class InstrumentList final : public ColvaneTest::DeskWindow {
public:
    using DeskWindow::DeskWindow;
    Instruments* instruments = nullptr;
    Bridge* bridge = nullptr;
    std::vector<std::string> ViewMethodNames() const override
    {
        auto names = SciterWnd::ViewMethodNames();
        names.push_back("Instrument");
        return names;
    }

protected:
    bool HandleViewMethod(const std::string& name, const std::vector<Html::Value>& args, Html::Value& result) override
    {
        if (name != "Instrument")
            return SciterWnd::HandleViewMethod(name, args, result);
        const std::string ticker = args.empty() ? std::string() : args[0].AsString();
        auto it = instruments->byTicker.find(ticker);
        if (it != instruments->byTicker.end())
            result = bridge->MakeBizObj(*GetView(), it->second);
        return true;
    }
};

constexpr const char* kListForm = R"(<html><head><title>Instruments</title></head><body>
<table id="list">
<thead><tr><th>Ticker</th><th>Last</th></tr></thead>
<tbody>
<tr id="RIZ6" draggable="true"><td>RIZ6</td><td>112450.0</td></tr>
<tr id="SiZ6" draggable="true"><td>SiZ6</td><td>92415.0</td></tr>
<tr id="BRF7" draggable="true"><td>BRF7</td><td>63.42</td></tr>
</tbody></table>
<div class="status">Drag an instrument to a chart</div>
<script>
$$('#list tbody tr').forEach(function (row) {
    row.addEventListener('dragstart', function () { view.BeginDrag(view.Instrument(this.id), 'Ticker'); return true; });
    row.addEventListener('dragcancel', function () { $('.status').text = 'Drag of ' + this.id + ' cancelled'; return true; });
});
</script></body></html>)";

constexpr const char* kChartForm = R"(<html><head><title>Chart</title></head><body>
<div class="toolbar"><span>Instrument</span><b id="ticker">none</b></div>
<div id="plot" style="height: 300px; display: flex; align-items: center; justify-content: center;">
<span id="hint" class="muted">Drop an instrument here</span></div>
<script>
var chart = view.GetBizObj(self);
var plot = $('#plot');
plot.addEventListener('drop', function (e) {
    view.Drop(chart, e.data);
    $('#ticker').text = chart.GetAttrValue('Ticker');
    $('#hint').text = 'Price history of ' + chart.GetAttrValue('Ticker');
    return true;
});
</script></body></html>)";

}  // namespace

int main(int argc, char** argv)
{
    const TestHost::Options options(argc, argv);
    const TestHost::FormsFolder folder(options.Forms(),
                                       {{"Test/Instruments.htm", kListForm}, {"Test/Chart.htm", kChartForm}});

    Colvane::RegisterAllClasses();
    Core::Meta::ClassInfo<Instrument>::Instance().Register("Instrument", false, 666);
    Core::Meta::ClassInfo<PriceChart>::Instance().Register("PriceChart", false, 666);
    Core::Meta::BizObjFactory::Instance().InitializeClasses();
    auto drag = Visual::DragPrc::Create();
    drag->Name = "BeginDrag";
    Core::Meta::ClassInfo<Instrument>::Instance().RegisterProcess(drag);
    auto drop = Visual::DropInstrumentPrc::Create();
    drop->Name = "Drop";
    drop->InstrumentPath = "Ticker";
    Core::Meta::ClassInfo<PriceChart>::Instance().RegisterProcess(drop);

    Instruments instruments;
    for (const char* t : {"RIZ6", "SiZ6", "BRF7"}) {
        auto i = Instrument::Create();
        i->Ticker.Set(t, true);
        instruments.byTicker[t] = i;
    }
    Visual::SetDropResolver(&instruments);

    Ui::UiLoop loop;
    Ui::WindowManager windows(loop);
    Html::Engine engine(loop);
    engine.SetFormsFolder(folder.Path());
    Visual::RegisterVisualBehaviors(engine);
    Bridge bridge(engine);
    Visual::SetScriptBridge(&bridge);
    Visual::InstallDragDrop();
    {
        Visual::ScopedUiContext context({&loop, &windows, &engine});
        InstrumentList list(nullptr, "Test/Instruments.htm", nullptr);
        list.instruments = &instruments;
        list.bridge = &bridge;
        list.CreateFrame(0x00C00000u | 0x00080000u, 0, 0, Ui::Rect::FromSize(40, 40, 420, 220));
        windows.SetTitle(list.GetHwnd(), "Instruments");
        auto chart = PriceChart::Create();
        Visual::SciterWnd chartWnd(nullptr, "Test/Chart.htm", chart);
        chartWnd.CreateFrame(0x00C00000u | 0x00080000u, 0, 0, Ui::Rect::FromSize(520, 40, 640, 380));
        windows.SetTitle(chartWnd.GetHwnd(), "Chart");
        windows.Activate(list.GetHwnd());
        TestHost::Serve(loop, windows, engine);
        chartWnd.DestroyWindow();
        list.DestroyWindow();
    }
    Visual::UninstallDragDrop();
    Visual::SetScriptBridge(nullptr);
    Visual::SetDropResolver(nullptr);
    TestHost::Exit();
}
