// A small program that shows a main window with a docking host and two panes
// through the browser display, for the docking browser tests. Prints
// "URL <url>" once the display listens; then reads commands, one a line:
//   layout        prints "LAYOUT <the layout text as a JSON string>"
//   quit          ends the program (so does the end of the standard input)
//
//   docking_test_host [--forms DIR] [--layout FILE]
//     --layout  restores the arrangement saved in FILE (its layout text)
// The event sink behaves as the program's host does: a closed pane's item is
// removed and its window destroyed; each event is printed ("CLOSED 2").
#include "tests/Support/BrowserHost.h"
#include "Platform/Display/Desktop.h"
#include "Platform/Display/Wire.h"
#include "Platform/Docking/DockingControl.h"
#include "Platform/Docking/DockingEvents.h"
#include "Platform/Html/Engine.h"
#include "Platform/Html/View.h"
#include "Platform/Ui/UiLoop.h"
#include "Platform/Ui/Window.h"
#include "Platform/Ui/WindowStyle.h"

#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>

using namespace Platform;

namespace {

constexpr std::uint32_t kChild = Platform::Ui::Style::Child;

const char* kToolbar = R"(<html><body style="margin:0;padding:6px 10px;display:flex;gap:8px;align-items:center">
<b>Colvane</b><span id="status">Ready</span></body></html>)";

std::string PaneForm(const std::string& title, const std::string& rows)
{
    return "<html><head><title>" + title + "</title></head><body style=\"margin:0;padding:6px\"><h3 id=\"heading\">" +
        title + "</h3><table class=\"grid\"><tr><th>Symbol</th><th>Bid</th><th>Ask</th></tr>" + rows +
        "</table><input id=\"note\" placeholder=\"Note\"></body></html>";
}

struct Sink : Docking::DockingEvents {
    std::function<void(int action, int id)> onAction;
    void OnPaneAction(int action, const Automation::DispatchPtr& item, const Automation::DispatchPtr&, bool&) override
    {
        Automation::DispParams p;
        const int id = item->Invoke(2, Automation::InvokePropertyGet, p).ToInt32();
        onAction(action, id);
    }
    void OnPaneCaptionHit(const Automation::DispatchPtr& item, int x, int y, bool&) override
    {
        Automation::DispParams p;
        const int id = item->Invoke(2, Automation::InvokePropertyGet, p).ToInt32();
        std::cout << "HIT " << id << ' ' << x << ' ' << y << std::endl;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    const TestHost::Options options(argc, argv);
    const std::string layoutFile = options.Value("--layout");
    Ui::UiLoop loop;
    Ui::WindowManager windows(loop);
    Html::Engine engine(loop);
    if (!options.Forms().empty())
        engine.SetFormsFolder(options.Forms());

    const Ui::WindowId main =
        windows.Create({.title = "Colvane",
                        .rect = Ui::Rect::FromSize(685, 300, 550, 40 + 26),
                        .style = Display::Style::Caption | Display::Style::SysMenu,
                        .handler = [&](Ui::WindowId, const Ui::Message& m) -> std::optional<std::int64_t> {
                            if (m.code == Ui::Msg::Close)
                                loop.Quit();
                            return std::nullopt;
                        }});
    Html::View toolbar(engine, main);
    toolbar.LoadHtml(kToolbar);
    const Ui::WindowId host = windows.Create({.title = "", .owner = main, .style = kChild});

    Docking::DockingControl control(windows, host);
    std::map<int, std::unique_ptr<Html::View>> views;
    auto makeWindow = [&](int id) {
        const Ui::WindowId w = windows.Create({.title = "", .owner = host, .style = kChild});
        auto view = std::make_unique<Html::View>(engine, w);
        if (id == 1)
            view->LoadHtml(PaneForm("Quotes",
                                    "<tr><td>ESZ6</td><td>4598.25</td><td>4598.50</td></tr>"
                                    "<tr><td>NQZ6</td><td>16012.00</td><td>16012.75</td></tr>"));
        else
            view->LoadHtml(PaneForm("Orders", "<tr><td>CLF7</td><td>71.02</td><td>71.04</td></tr>"));
        views[id] = std::move(view);
        control.SetWindow(id, w);
        control.SetCaption(id, id == 1 ? "Quotes" : "Orders");
    };
    auto sink = std::make_shared<Sink>();
    sink->onAction = [&](int action, int id) {
        std::cout << (action == 3 ? "CLOSED " : "ACTION " + std::to_string(action) + " ") << id << std::endl;
        if (action != 3)
            return;
        // As the program's host does: the pane's window goes, then its item.
        if (auto it = views.find(id); it != views.end()) {
            const auto w = Ui::WindowId(it->second->Window());
            views.erase(it);
            windows.Destroy(w);
        }
        control.RemovePane(id);
    };
    control.Advise(sink);

    if (!layoutFile.empty()) {
        std::ifstream in(layoutFile);
        std::stringstream text;
        text << in.rdbuf();
        control.LoadLayout(text.str());
        for (int i = 0; i < control.PaneCount(); ++i)
            if (!control.Pane(*control.PaneAt(i)).window && !control.IsClosed(*control.PaneAt(i)))
                makeWindow(*control.PaneAt(i));
    } else {
        control.CreatePane(1, 420, 300, Docking::Side::Left);
        control.CreatePane(2, 460, 300, Docking::Side::Right);
        makeWindow(1);
        makeWindow(2);
    }
    windows.Activate(main);

    TestHost::Serve(loop, windows, engine, [&](const std::string& line) {
        if (line == "quit") {
            loop.Quit();
        } else if (line == "layout") {
            control.SyncFrames();
            std::string out = "LAYOUT ";
            Display::AppendJsonString(out, control.SaveLayout());
            std::cout << out << std::endl;
        }
    });
    TestHost::Exit();
}
