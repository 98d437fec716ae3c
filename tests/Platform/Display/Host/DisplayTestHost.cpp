// A small program that shows test forms through the browser display, for the
// browser tests and the display benchmark. Prints "URL <url>" on its standard
// output once the display listens, then runs until its standard input ends.
//
//   display_test_host [--forms DIR] [--grid | --list [--wrapped] [--long N] [--margin N]] [--splash]
//     --grid    one window of 50 x 20 cells that change continuously
//     --list    one window of two lists in panes, a short and a long one,
//               whose statuses change and whose panes hide, show and grow
//               at the click of its buttons
//     --wrapped the long list's first row several lines tall
//     --long N  the long list's rows (300)
//     --margin N the rows beyond its pane the page is to hold of the long
//               list (its "rowmargin")
//     --splash  a splash window with a moving progress bar as well
#include "tests/Support/BrowserHost.h"
#include "Platform/Display/Desktop.h"
#include "Platform/Html/Engine.h"
#include "Platform/Html/Events.h"
#include "Platform/Html/View.h"
#include "Platform/Ui/UiLoop.h"
#include "Platform/Ui/Window.h"
#include "tests/Platform/Display/Host/TestForms.h"

#include <cstdlib>
#include <memory>
#include <random>

using namespace Platform;

namespace {

// Answers the forms' `view` calls.
class Calls : public Html::EventHandler {
public:
    std::function<void(const std::string&, const std::vector<Html::Value>&)> call;
    std::uint32_t Subscription() const override { return Html::Group::ScriptCall; }
    bool OnScriptCall(const Html::Element&, const std::string& name, const std::vector<Html::Value>& args,
                      Html::Value&) override
    {
        call(name, args);
        return true;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    const TestHost::Options options(argc, argv);
    const bool grid = options.Has("--grid");
    const bool splash = options.Has("--splash");
    const bool list = options.Has("--list");
    Ui::UiLoop loop;
    Ui::WindowManager windows(loop);
    Html::Engine engine(loop);
    if (!options.Forms().empty())
        engine.SetFormsFolder(options.Forms());

    Calls mainCalls;
    const Ui::WindowId main =
        windows.Create({.title = grid ? "Quotes" : "Colvane",
                        .rect = Ui::Rect::FromSize(0, 0, 1920, 1040),
                        .handler = [&](Ui::WindowId, const Ui::Message& m) -> std::optional<std::int64_t> {
                            if (m.code == Ui::Msg::Close)
                                loop.Quit();
                            return std::nullopt;
                        }});
    Html::View mainView(engine, main);
    mainView.SetEventHandler(&mainCalls);
    mainView.SetViewMethods({"openDialog", "rename", "panes"});

    std::unique_ptr<Html::View> dialogView;
    Calls dialogCalls;
    int renamed = 0;
    mainCalls.call = [&](const std::string& name, const std::vector<Html::Value>& args) {
        Html::Document& doc = mainView.GetDocument();
        if (name == "rename") {
            const std::string text = "Running " + std::to_string(++renamed);
            for (const char* table : {"#short", "#long"})
                for (auto& cell : doc.SelectAll(std::string(table) + " td.status")) {
                    cell.SetText(text);
                    // A mark that comes with each new text, as a grid marks a number that moved.
                    cell.SetAttribute("class", "status run" + std::to_string(renamed));
                }
            return;
        }
        if (name == "panes") {
            const std::string how = args.empty() ? std::string() : args[0].AsString();
            for (const char* pane : {"#shortpane", "#longpane"})
                doc.Select(pane).SetAttribute("style",
                                              how == "none"       ? "display:none"
                                                  : how == "grow" ? "height:400px"
                                                                  : "");
            return;
        }
        if (name != "openDialog" || dialogView)
            return;
        loop.Post([&] {
            const std::uint32_t dialogStyle = Display::Style::Caption | Display::Style::SysMenu;
            Ui::WindowId dialog = 0;
            dialog =
                windows.Create({.title = "Order ticket",
                                .rect = Ui::Rect::FromSize(760, 400, 400, 150),
                                .owner = main,
                                .style = dialogStyle,
                                .handler = [&](Ui::WindowId id, const Ui::Message& m) -> std::optional<std::int64_t> {
                                    if (m.code == Ui::Msg::Command && (m.wparam == 1 || m.wparam == 2)) {
                                        mainView.GetDocument().Select("#result").SetText(
                                            m.wparam == 1 ? "Dialog: OK" : "Dialog: Cancel");
                                        windows.Destroy(id);
                                        return 0;
                                    }
                                    if (m.code == Ui::Msg::Close)
                                        mainView.GetDocument().Select("#result").SetText("Dialog: Closed");
                                    return std::nullopt;
                                }});
            dialogView = std::make_unique<Html::View>(engine, dialog);
            dialogCalls.call = [&, dialog](const std::string& n, const std::vector<Html::Value>& args) {
                if (n == "done")
                    windows.Post(dialog, {Ui::Msg::Command, args.empty() ? 2 : args[0].AsInt()});
            };
            dialogView->SetEventHandler(&dialogCalls);
            dialogView->SetViewMethods({"done"});
            dialogView->LoadHtml(DisplayTest::DialogForm());
            windows.RunModal(dialog);
            dialogView.reset();
        });
    };

    constexpr int kRows = 50, kCols = 20;
    std::vector<Html::Element> cells;
    std::mt19937 random(7);
    if (grid) {
        mainView.LoadHtml(DisplayTest::GridForm(kRows, kCols));
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c)
                cells.push_back(mainView.GetDocument().Select("#c" + std::to_string(r) + "_" + std::to_string(c)));
        // Every 4 ms a fifth of the cells change: a continuous stream of quotes.
        loop.SetTimer(
            std::chrono::milliseconds(4),
            [&] {
                for (int i = 0; i < 200; ++i) {
                    Html::Element& cell = cells[random() % cells.size()];
                    if (cell.Text().rfind("hit", 0) == 0)
                        continue;
                    cell.SetText(std::to_string(4000 + random() % 1000) + "." + std::to_string(random() % 100));
                }
            },
            true);
    } else if (list) {
        const std::string rows = options.Value("--long");
        const std::string margin = options.Value("--margin");
        mainView.LoadHtml(DisplayTest::ListForm(rows.empty() ? 300 : std::stoi(rows), options.Has("--wrapped"),
                                                margin.empty() ? 0 : std::stoi(margin)));
    } else {
        mainView.LoadHtml(DisplayTest::MainForm());
    }
    windows.Activate(main);

    std::unique_ptr<Html::View> splashView;
    if (splash) {
        const Ui::WindowId s = windows.Create({.title = "Colvane",
                                               .rect = Ui::Rect::FromSize(710, 420, 500, 135),
                                               .style = Display::Style::Popup,
                                               .exStyle = Display::ExStyle::TopMost});
        splashView = std::make_unique<Html::View>(engine, s);
        splashView->LoadHtml(DisplayTest::SplashForm());
        loop.SetTimer(
            std::chrono::milliseconds(100),
            [&] {
                auto bar = splashView->GetDocument().Select("#progress");
                const int v = (std::atoi(bar.Attribute("value").c_str()) + 5) % 100;
                bar.SetAttribute("value", std::to_string(v));
            },
            true);
    }

    TestHost::Serve(loop, windows, engine);
    dialogView.reset();
    splashView.reset();
    TestHost::Exit();
}
