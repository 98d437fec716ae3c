// Shows the log viewer and a chart through the browser display, for the
// browser tests. Prints "URL <url>" once the display listens, then runs until
// its standard input ends.
//
//   colvane_shell_test_host [--forms DIR] --log | --chart
//     --log    a log viewer fed by the program's log sink; a line is logged
//              every 150 ms ("tick N")
//     --chart  a chart of a thousand-point line; a click on the line shows
//              what the chart reported
//     --splash the program's splash over a hidden log viewer, held at 60 %
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <thread>

#include <spdlog/spdlog.h>

#include "Colvane/Chart/TeeChartBhv.h"
#include "Colvane/LoggerViewer/LoggerViewer.h"
#include "Colvane/Script/QVDispatch.h"
#include "Colvane/AppClasses.h"
#include "Colvane/Shell/DisplaySplash.h"
#include "CoreObjLib/AttrConverter.h"
#include "CoreObjLib/AttrSignal.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "Platform/Display/Display.h"
#include "Platform/Html/Engine.h"
#include "Platform/Html/View.h"
#include "Platform/Ui/UiLoop.h"
#include "Platform/Ui/Window.h"

using namespace Platform;

namespace {

constexpr const char* kLogForm = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>Log</title>
<link rel="stylesheet" href="Common/colvane.css">
<style>body{display:flex;flex-direction:column;padding:0;height:100%} .lines{flex:1 1 auto;overflow:auto}
td.time{width:150px;color:#9aa4b2} td.level{width:70px} tr.Warning td.level{color:#e3b341}</style></head>
<body><div class="toolbar"><b>Log</b><span class="grow"></span><span id="count">0 lines</span></div>
<div class="lines"><table id="msgs"><thead><tr><th>Time</th><th>Level</th><th>Message</th></tr></thead>
<tbody></tbody></table></div></body></html>)";

constexpr const char* kChartForm = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>Chart</title>
<link rel="stylesheet" href="Common/colvane.css"></head>
<body><div class="toolbar"><b>RIZ6 · last</b><span class="grow"></span><span id="level">Level 100000</span>
<span id="cursor">No cursor yet</span><span id="clicked">No click yet</span>
<div id="spark" behavior="TeeChartBhv" width="160" height="50"></div></div>
<div id="chart" behavior="TeeChartBhv" width="1200" height="600"></div>
<script>
var c = document.getElementById("chart");
c.handleClickSeries = function(series, index, button, shift, x, y) {
  document.getElementById("clicked").text = "Series " + series + " point " + index;
};
c.handleGetAxisLabel = function(axis, text) { return axis == 3 ? "D" + text : text; };
// A level the trader drags, and the cursor on the line's points.
var drags = [];
c.colorLineToolBeginDragLine = function() { drags = ["begin"]; };
c.colorLineToolDragLine = function() { if (drags[drags.length - 1] != "drag") drags.push("drag"); };
c.colorLineToolEndDragLine = function() {
  drags.push("end");
  var level = c.GetTeeChart().GetProperty("ColorLine", 0).GetProperty("Value");
  document.getElementById("level").text = drags.join(",") + " at " + Math.round(level);
};
c.handleCursorToolSnapChange = function(series, index, shift, xValue, yValue, x, y) {
  document.getElementById("cursor").text = "Cursor " + index + ": " + Math.round(yValue);
};
var chart = c.GetTeeChart();
chart.PutProperty("Header", "RIZ6 · last price");
var s = chart.GetProperty("Series", chart.InvokeMethod("AddSeries", 0));
s.PutProperty("Title", "Last");
for (var i = 0; i < 1000; ++i) s.InvokeMethod("AddXY", i, 100000 + Math.sin(i / 40) * 2500 + i * 3);
chart.GetProperty("ColorLine", chart.InvokeMethod("AddColorLine", 0, 100000)).PutProperty("Color", 0xD9534F);
var cursor = chart.GetProperty("Cursor");
cursor.PutProperty("Series", 0);
cursor.PutProperty("Active", true);
</script></body></html>)";

}  // namespace

int main(int argc, char** argv)
{
    std::string forms;
    bool chart = false;
    bool splash = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--forms" && i + 1 < argc)
            forms = argv[++i];
        else if (a == "--chart")
            chart = true;
        else if (a == "--splash")
            splash = true;
    }
    Ui::UiLoop loop;
    Ui::WindowManager windows(loop);
    Html::Engine engine(loop);
    if (!forms.empty())
        engine.SetFormsFolder(forms);
    Script::QVDispatch::DefineClass(engine.GetMachine());
    Visual::RegisterChartBehavior(engine.Behaviors());

    const Ui::WindowId main =
        windows.Create({.title = chart ? "Chart" : "Log",
                        .rect = Ui::Rect::FromSize(40, 40, 1260, 700),
                        .visible = !splash,
                        .handler = [&](Ui::WindowId, const Ui::Message& m) -> std::optional<std::int64_t> {
                            if (m.code == Ui::Msg::Close)
                                loop.Quit();
                            return std::nullopt;
                        }});
    Html::View view(engine, main);

    std::shared_ptr<LogView::LoggerViewer> viewer;
    std::shared_ptr<spdlog::logger> logger;
    int n = 0;  // lines logged by the timer
    if (chart) {
        view.LoadHtml(kChartForm, (std::filesystem::path(engine.FormsFolder()) / "x.htm").string());
    } else {
        view.LoadHtml(kLogForm, (std::filesystem::path(engine.FormsFolder()) / "x.htm").string());
        Colvane::RegisterAllClasses();
        Core::Meta::BizObjFactory::Instance().InitializeClasses();
        auto sink = std::make_shared<Visual::lv_sink>([&loop](std::function<void()> f) { loop.Post(std::move(f)); });
        Visual::SetLogSink(sink);
        logger = std::make_shared<spdlog::logger>("host", sink);
        for (int i = 0; i < 3; ++i)
            logger->info("before the viewer {}", i);
        viewer = LogView::LoggerViewer::Create();
        // Each line the viewer gets becomes a row of the table.
        viewer->Msgs.Subscribe(Core::AttrSlot([&](const Core::IAttrChangedInfo& info) {
            if (info.GetKind() != Core::IAttrChangedInfo::ctOne2ManyAssocAdded)
                return;
            auto item = std::static_pointer_cast<LogView::LoggerViewItem>(
                static_cast<const Core::AddObjectChangedInfo&>(info).element.lock());
            if (!item)
                return;
            Html::Element body = view.GetDocument().Select("#msgs tbody");
            Html::Element row = Html::Element::Create("tr");
            row.SetAttribute("class", item->Type.Get());
            std::string time;
            Core::AttrConverter::ValueToString(item->Time, time, "%d.%m.%Y %H:%M:%S");
            for (auto [cls, text] :
                 {std::pair{"time", time}, std::pair{"level", item->Type.Get()}, std::pair{"text", item->Text.Get()}}) {
                Html::Element td = Html::Element::Create("td", text);
                td.SetAttribute("class", cls);
                row.Append(td);
            }
            body.Append(row);
            view.GetDocument().Select("#count").SetText(std::to_string(viewer->Msgs.GetCount()) + " lines");
        }));
        viewer->SetMode(Core::bomWork);
        loop.SetTimer(
            std::chrono::milliseconds(150),
            [&] {
                ++n;
                if (n % 5 == 0)
                    logger->warn("tick {}", n);
                else
                    logger->info("tick {}", n);
            },
            true);
    }
    windows.Activate(main);

    Display::Display display(loop, windows, engine);
    display.Start();
    // Printed before the splash thread starts: its steps go to the log (this
    // host's standard output) and would cut into the line.
    std::cout << "URL " << display.Url() << std::endl;
    // The splash as the program's start shows it, held at one of its steps.
    std::unique_ptr<Visual::SplashScreen> splashScreen;
    std::function<void()> detachSplash = [] {};
    if (splash) {
        auto shown = std::make_unique<Visual::DisplaySplash>(loop, windows, engine, engine.FormsFolder());
        detachSplash = shown->Detacher();
        splashScreen = std::make_unique<Visual::SplashScreen>(std::move(shown));
        splashScreen->Show(engine.FormsFolder());
        splashScreen->PostProgress(60);
    }
    std::thread watcher([&] {
        std::string line;
        while (std::getline(std::cin, line)) {}
        loop.Post([&] { loop.Quit(); });
    });
    watcher.detach();
    loop.Run();
    if (splashScreen)
        splashScreen->Stop();
    detachSplash();
    display.Stop();
    std::_Exit(0);  // the watcher thread may still block on its read
}
