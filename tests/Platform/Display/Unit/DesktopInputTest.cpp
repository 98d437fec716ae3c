// The page's input at the desktop: clicks, values, pass phrases, hostile
// messages, modal dialogs, window changes, the pointer, keys and popups.
#include "tests/Platform/Display/Unit/Fixture.h"
#include "Platform/Display/PatchQueue.h"
#include "Platform/Display/Wire.h"
#include "Platform/Ui/Screen.h"

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <optional>
#include <random>

using namespace DisplayTest;
using ::testing::HasSubstr;
using ::testing::Not;

TEST_F(DesktopFixture, AClickRunsTheFormsScriptAndItsChangeComesBack)
{
    Show(MainForm());
    Connect();
    ASSERT_TRUE(Say(R"({"t":"ready"})"));
    ASSERT_TRUE(Say(R"({"t":"input","w":)" + W() + R"(,"n":)" + Id("#qty") + R"(,"v":"25","q":7})"));
    EXPECT_EQ(Find("#qty").GetValue().AsString(), "25");
    EXPECT_EQ(Find("#echo").Text(), "qty=25");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(Last().at("ack"), 7);
    EXPECT_THAT(sent[1], HasSubstr("[\"t\"," + Id("#echo") + ",\"qty=25\"]"));

    ASSERT_TRUE(Say(R"({"t":"ready"})"));
    ASSERT_TRUE(Say(R"({"t":"click","w":)" + W() + R"(,"n":)" + Id("#buy") + R"(,"m":0})"));
    EXPECT_EQ(Find("#result").Text(), "Bought 25 (1)");
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_THAT(sent[2], HasSubstr("\"Bought 25 (1)\""));
    EXPECT_THAT(sent[2], HasSubstr("[\"t\"," + Id("#bid0") + ",\"4600.00\"]"));

    ASSERT_TRUE(Say(R"({"t":"ready"})"));
    ASSERT_TRUE(Say(R"({"t":"input","w":)" + W() + R"(,"n":)" + Id("#side") + R"(,"v":"S","q":8})"));
    EXPECT_EQ(Find("#side").GetValue().AsString(), "S");
    EXPECT_EQ(Find("#echo").Text(), "side=S");

    // A focus move is numbered like a value: the batch after it says so.
    ASSERT_TRUE(Say(R"({"t":"ready"})"));
    ASSERT_TRUE(Say(R"({"t":"focus","w":)" + W() + R"(,"n":)" + Id("#qty") + R"(,"q":9})"));
    EXPECT_TRUE(Find("#qty").GetDocument()->Focus() == Find("#qty"));
    EXPECT_EQ(Last().at("ack"), 9);
}

// What the user typed into a control that could no longer take it (its
// window lost its input to a modal dialog, or the form disabled the control
// or made it read-only, while the keys were on their way) is not the
// program's value: the page is told the program's value again, so that the
// field never shows what an order will not use.
TEST_F(DesktopFixture, AValueTheProgramDidNotTakeIsSentBackToThePage)
{
    Show(MainForm());
    Connect();
    const std::string qty = Id("#qty");
    const std::function<void(bool)> cases[] = {
        [&](bool on) { windows.Enable(main, !on); },
        [&](bool on) { Find("#qty").SetState(on ? Html::State::Disabled : 0, on ? 0 : Html::State::Disabled); },
        [&](bool on) { Find("#qty").SetState(on ? Html::State::ReadOnly : 0, on ? 0 : Html::State::ReadOnly); },
    };
    int q = 0;
    for (const auto& refuse : cases) {
        refuse(true);
        ASSERT_TRUE(Say(R"({"t":"ready"})"));
        ASSERT_TRUE(
            Say(R"({"t":"input","w":)" + W() + ",\"n\":" + qty + R"(,"v":"250","q":)" + std::to_string(++q) + "}"));
        EXPECT_EQ(Find("#qty").GetValue().AsString(), "1");
        ASSERT_TRUE(Say(R"({"t":"ready"})"));
        const json::value batch = Last();
        EXPECT_EQ(batch.at("ack"), q);
        EXPECT_THAT(sent.back(), HasSubstr("[\"v\"," + qty + ",\"1\"]"));
        refuse(false);
    }
    // A value the program takes comes back as it is.
    ASSERT_TRUE(Say(R"({"t":"ready"})"));
    ASSERT_TRUE(Say(R"({"t":"input","w":)" + W() + ",\"n\":" + qty + R"(,"v":"250","q":9})"));
    ASSERT_TRUE(Say(R"({"t":"ready"})"));
    EXPECT_EQ(Find("#qty").GetValue().AsString(), "250");
    EXPECT_THAT(sent.back(), HasSubstr("[\"v\"," + qty + ",\"250\"]"));
}

// A docked pane's window is owned by a child of the main window: while a
// dialog of the main window disables it, the pane takes no input either.
TEST_F(DesktopFixture, APaneOfADisabledMainWindowTakesNoInput)
{
    const Ui::WindowId top = windows.Create({.title = "Colvane", .rect = Ui::Rect::FromSize(0, 0, 1200, 800)});
    const Ui::WindowId host = windows.Create({.title = "Dock", .owner = top, .style = Ui::Style::Child});
    main = windows.Create({.title = "Accounts", .rect = Ui::Rect::FromSize(0, 100, 1200, 700), .owner = host});
    view = std::make_unique<Html::View>(engine, main);
    view->LoadHtml(MainForm());
    windows.Activate(main);
    windows.Enable(top, false);
    Connect();
    // The page shows the pane as it shows its main window: taking no input.
    const json::value hello = Last();
    const auto& list = hello.at("win").at("list").as_array();
    const auto pane = std::find_if(list.begin(), list.end(), [&](const json::value& w) { return w.at("id") == main; });
    ASSERT_NE(pane, list.end());
    EXPECT_EQ(pane->at("enabled"), false);
    const std::string qty = Id("#qty");
    ASSERT_TRUE(Say(R"({"t":"ready"})"));
    ASSERT_TRUE(Say(R"({"t":"input","w":)" + W() + ",\"n\":" + qty + R"(,"v":"250","q":1})"));
    EXPECT_EQ(Find("#qty").GetValue().AsString(), "1");
    windows.Enable(top, true);
    ASSERT_TRUE(Say(R"({"t":"ready"})"));
    ASSERT_TRUE(Say(R"({"t":"input","w":)" + W() + ",\"n\":" + qty + R"(,"v":"250","q":2})"));
    EXPECT_EQ(Find("#qty").GetValue().AsString(), "250");
}

TEST_F(DesktopFixture, APassPhraseTypedInThePageNeverComesBack)
{
    Show("<html><body><input type='password' id='pw' value='stored'><input id='name'></body></html>");
    Connect();
    EXPECT_THAT(sent[0], Not(HasSubstr("stored")));
    const std::string pw = Id("#pw");
    ASSERT_TRUE(Say(R"({"t":"ready"})"));
    ASSERT_TRUE(Say(R"({"t":"input","w":)" + W() + ",\"n\":" + pw + R"(,"v":"hunter2","q":1})"));
    EXPECT_EQ(Find("#pw").GetValue().AsString(), "hunter2");
    Find("#pw").SetAttribute("value", "other");
    ASSERT_TRUE(Say(R"({"t":"ready"})"));
    for (const std::string& m : sent) {
        EXPECT_THAT(m, Not(HasSubstr("hunter2")));
        EXPECT_THAT(m, Not(HasSubstr("other")));
    }
    // Its clearing reaches the page, and a reconnect shows nothing of it.
    Find("#pw").SetValue(Html::Value(std::string()));
    ASSERT_TRUE(Say(R"({"t":"ready"})"));
    EXPECT_THAT(sent.back(), HasSubstr("[\"v\"," + pw + ",\"\"]"));
    Find("#pw").SetValue(Html::Value(std::string("again")));
    Connect();
    EXPECT_THAT(sent[0], Not(HasSubstr("again")));
}

TEST_F(DesktopFixture, MalformedOrHostileMessagesAreRefused)
{
    Show(MainForm());
    Connect();
    const std::string w = W(), n = Id("#qty");
    const std::string refused[] = {
        "not json",
        "[1,2]",
        R"({"w":1})",
        R"({"t":5})",
        R"({"t":"launch","w":)" + w + "}",
        R"({"t":"click","w":99})",
        R"({"t":"click","w":-1,"n":1})",
        R"({"t":"focus","w":)" + w + R"(,"n":)" + n + R"(,"q":-1})",
        R"({"t":"key","w":)" + w + R"(,"k":"down","c":13,"f":1})",
        R"({"t":"click","w":)" + w + R"(,"n":"1"})",
        R"({"t":"click","w":)" + w + R"(,"n":0})",
        R"({"t":"click","w":)" + w + R"(,"n":1,"m":99})",
        R"({"t":"click","w":)" + w + R"(,"n":1,"px":"3","py":4})",
        R"({"t":"click","w":)" + w + R"(,"n":1,"px":3})",
        R"({"t":"dblclick","w":)" + w + R"(,"n":1,"px":3,"py":1e9})",
        R"({"t":"pointer","w":)" + w + R"(,"n":1,"k":"down","px":3,"py":4})",
        R"({"t":"pointer","w":)" + w + R"(,"n":1,"k":"hover","px":3,"py":4,"b":0})",
        R"({"t":"pointer","w":)" + w + R"(,"n":1,"k":"up","px":3,"py":4,"b":3})",
        R"({"t":"pointer","w":)" + w + R"(,"n":1,"k":"move","py":4,"b":0})",
        R"({"t":"pointer","w":)" + w + R"(,"n":1,"k":7,"px":3,"py":4,"b":0})",
        R"({"t":"pointer","w":)" + w + R"(,"n":1,"k":"wheel","px":3,"py":4,"b":0})",
        R"({"t":"pointer","w":)" + w + R"(,"n":1,"k":"wheel","px":3,"py":4,"b":0,"d":0})",
        R"({"t":"pointer","w":)" + w + R"(,"n":1,"k":"wheel","px":3,"py":4,"b":0,"d":1e9})",
        R"({"t":"input","w":)" + w + R"(,"n":)" + n + R"(,"v":")" + std::string(70000, 'x') + R"(","q":1})",
        R"({"t":"input","w":)" + w + R"(,"n":)" + n + R"(,"v":{"a":1},"q":1})",
        R"({"t":"input","w":)" + w + R"(,"n":)" + n + R"(,"v":"1"})",
        R"({"t":"key","w":)" + w + R"(,"k":"down","c":-5})",
        R"({"t":"key","w":)" + w + R"(,"k":"sideways","c":13})",
        R"({"t":"move","w":)" + w + R"(,"x":1e12,"y":0})",
        R"({"t":"move","w":)" + w + R"(,"x":1e300,"y":-1e300})",
        R"({"t":"click","w":1e300,"n":1})",
        R"({"t":"resize","w":)" + w + R"(,"width":0,"height":100})",
        R"({"t":"minsize","w":)" + w + R"(,"width":99999,"height":10})",
        R"({"t":"ready","again":1})",
        std::string(300000, ' '),
    };
    for (const std::string& m : refused) {
        std::string why;
        EXPECT_FALSE(desktop.Receive(session, m, &why)) << m.substr(0, 80);
        EXPECT_FALSE(why.empty());
    }
    // Late but well-formed input (an element that is gone) is only ignored.
    EXPECT_TRUE(Say(R"({"t":"click","w":)" + w + R"(,"n":999999})"));
    const auto before = Find("#result").Text();
    EXPECT_TRUE(Say(R"({"t":"move","w":)" + w + R"(,"x":10,"y":20})"));
    EXPECT_EQ(windows.GetRect(main)->left, 10);
    EXPECT_EQ(Find("#result").Text(), before);
}

// Messages no page of ours sends, after real input: each is refused (the
// connection closes) or, where it is only late, ignored; none changes the
// program's document or what the page is sent.
TEST_F(DesktopFixture, HostileMessagesLeaveTheDocumentAsItWas)
{
    Show(MainForm());
    const Ui::WindowId other = windows.Create({.title = "Ticket", .rect = Ui::Rect::FromSize(300, 200, 400, 200)});
    auto otherView = std::make_unique<Html::View>(engine, other);
    otherView->LoadHtml(DialogForm());
    const std::string w = W(), qty = Id("#qty"), price = std::to_string(otherView->GetDocument().Select("#price").Id());
    const std::string input = R"({"t":"input","w":)" + w + R"(,"n":)" + qty + R"(,"v":)";
    std::string deep = "1";
    for (int i = 0; i < 5000; ++i)
        deep = "[" + deep + "]";
    struct Case {
        std::string message;
        bool refused;
    } cases[] = {
        {input + R"("7","q":5})", true},  // the last input sent again
        {input + R"("7","q":4})", true},  // an older one
        {R"({"t":"focus","w":)" + w + R"(,"n":)" + qty + R"(,"q":5})", true},
        {input + "\"\xff\xfe\",\"q\":9}", true},  // not UTF-8
        {input + R"("7","q":9,"x":)" + deep + "}", true},
        {input + R"(7,"q":9})", true},
        {R"({"t":"input","w":)" + w + R"(,"n":999999,"v":"7","q":10})", false},  // an element gone since
        {R"({"t":"input","w":)" + std::to_string(other + 1000) + R"(,"n":1,"v":"7","q":11})", true},
        {R"({"t":"ready","again":true})", false},  // nothing to send again
        {R"({"t":"click","w":)" + w + R"(,"n":)" + qty + R"(,"m":0,"t":"close"})", false},
    };
    Connect();
    ASSERT_TRUE(Say(R"({"t":"ready"})"));
    ASSERT_TRUE(Say(input + R"("25","q":5})"));
    ASSERT_TRUE(Say(R"({"t":"input","w":)" + std::to_string(other) + R"(,"n":)" + price + R"(,"v":"4500.5","q":6})"));
    const std::string before = CellsTreeOf(*view) + CellsTreeOf(*otherView);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.substr(0, 60));
        const std::size_t batches = sent.size();
        std::string why;
        EXPECT_EQ(desktop.Receive(session, c.message, &why), !c.refused) << why;
        if (c.refused) {
            // The connection is closed: the page starts over.
            desktop.Close(session);
            Connect();
            ASSERT_TRUE(Say(R"({"t":"ready"})"));
            ASSERT_TRUE(Say(input + R"("25","q":5})"));
            ASSERT_TRUE(Say(R"({"t":"ready"})"));
        } else {
            EXPECT_LE(sent.size(), batches + 1);
        }
        EXPECT_EQ(CellsTreeOf(*view) + CellsTreeOf(*otherView), before);
    }
    EXPECT_EQ(Find("#qty").GetValue().AsString(), "25");
    EXPECT_EQ(otherView->GetDocument().Select("#price").GetValue().AsString(), "4500.5");
    desktop.Close(session);
    otherView.reset();
    windows.Destroy(other);
}

TEST_F(DesktopFixture, AModalDialogBlocksItsOwnerAndEndsWithEnterOrEscape)
{
    Show(MainForm());
    for (auto [key, command] : {std::pair{13, 1}, std::pair{27, 2}}) {
        std::vector<std::int64_t> commands;
        const Ui::WindowId dialog =
            windows.Create({.title = "Order ticket",
                            .rect = Ui::Rect::FromSize(100, 100, 400, 200),
                            .owner = main,
                            .style = Display::Style::Caption | Display::Style::SysMenu,
                            .handler = [&](Ui::WindowId id, const Ui::Message& m) -> std::optional<std::int64_t> {
                                if (m.code == Ui::Msg::Command) {
                                    commands.push_back(m.wparam);
                                    windows.Destroy(id);
                                    return 0;
                                }
                                return std::nullopt;
                            }});
        Html::View dialogView(engine, dialog);
        dialogView.LoadHtml(DialogForm());
        windows.Enable(main, false);  // as the modal loop does
        windows.Activate(dialog);
        Connect();
        const json::value hello = Last();
        const auto& list = hello.at("win").at("list").as_array();
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[1].at("id"), dialog);  // above its owner
        EXPECT_EQ(list[0].at("enabled"), false);

        ASSERT_TRUE(Say(R"({"t":"click","w":)" + W() + R"(,"n":)" + Id("#buy") + "}"));
        EXPECT_EQ(Find("#result").Text(), "Ready");  // the owner took no input
        ASSERT_TRUE(
            Say(R"({"t":"key","w":)" + std::to_string(dialog) + R"(,"k":"down","c":)" + std::to_string(key) + "}"));
        loop.RunPending();
        EXPECT_EQ(commands, std::vector<std::int64_t>{command});
        EXPECT_FALSE(windows.Exists(dialog));
        windows.Enable(main, true);
        desktop.CloseAll();
    }
}

TEST_F(DesktopFixture, WindowChangesReachThePageAndItsMeasuresReachTheView)
{
    Show(MainForm());
    Connect();
    ASSERT_TRUE(Say(R"({"t":"ready"})"));
    windows.SetTitle(main, "Colvane - demo");
    windows.SetRect(main, Ui::Rect::FromSize(5, 6, 700, 500));
    desktop.Tick();
    ASSERT_EQ(sent.size(), 2u);
    const json::value batch = Last();
    const auto& w = batch.at("win").at("list").as_array().at(0);
    EXPECT_EQ(w.at("title"), "Colvane - demo");
    EXPECT_EQ(w.at("x"), 5);
    EXPECT_EQ(w.at("h"), 500);

    ASSERT_TRUE(Say(R"({"t":"minsize","w":)" + W() + R"(,"width":640,"height":310})"));
    EXPECT_EQ(view->MinWidth(), 640);
    EXPECT_EQ(view->MinHeight(640), 310);
    EXPECT_EQ(desktop.MeasuredMinSize(main)->width, 640);

    ASSERT_TRUE(Say(R"({"t":"close","w":)" + W() + "}"));
    loop.RunPending();
    EXPECT_FALSE(windows.Exists(main));
}

// Hears the forms' view.done(n).
class ScriptCalls : public Html::EventHandler {
public:
    explicit ScriptCalls(std::function<void(const std::vector<Html::Value>&)> f) : f_(std::move(f)) {}
    std::uint32_t Subscription() const override { return Html::Group::ScriptCall; }
    bool OnScriptCall(const Html::Element&, const std::string&, const std::vector<Html::Value>& args,
                      Html::Value&) override
    {
        f_(args);
        return true;
    }

private:
    std::function<void(const std::vector<Html::Value>&)> f_;
};

// Hears the mouse events that reach the window's form.
class MouseEvents : public Html::EventHandler {
public:
    std::uint32_t Subscription() const override { return Html::Group::Mouse; }
    bool OnMouse(const Html::Element&, Html::Event& e) override
    {
        if (e.sinking)
            return false;
        const Html::Value* x = e.data.Find("x");
        const Html::Value* y = e.data.Find("y");
        const Html::Value* b = e.data.Find("button");
        const Html::Value* steps = e.data.Find("steps");
        seen.push_back(std::to_string(e.cmd) + " " + (x ? std::to_string(x->AsInt()) : "-") + "," +
                       (y ? std::to_string(y->AsInt()) : "-") + " " + (b ? std::to_string(b->AsInt()) : "-") + " m" +
                       std::to_string(e.modifiers) + (steps ? " steps " + std::to_string(steps->AsInt()) : ""));
        return false;
    }
    std::vector<std::string> seen;
};

TEST_F(DesktopFixture, ThePointersPressMovesAndReleaseReachTheForm)
{
    Show(MainForm());
    MouseEvents mouse;
    view->SetEventHandler(&mouse);
    Connect();
    const std::string at = R"({"t":"pointer","w":)" + W() + R"(,"n":)" + Id("#result");
    ASSERT_TRUE(Say(at + R"(,"k":"down","px":10,"py":20,"b":2,"m":1})"));
    ASSERT_TRUE(Say(at + R"(,"k":"move","px":11,"py":22,"b":0})"));
    ASSERT_TRUE(Say(at + R"(,"k":"up","px":12,"py":24,"b":2})"));
    // The wheel over an element that takes it: its notches, either way.
    ASSERT_TRUE(Say(at + R"(,"k":"wheel","px":5,"py":6,"b":0,"d":-3})"));
    EXPECT_EQ(mouse.seen,
              (std::vector<std::string>{"4 10,20 2 m1", "2 11,22 0 m0", "3 12,24 2 m0", "8 5,6 0 m0 steps -3"}));

    // A window that takes no input (the owner of a modal dialog) hears none.
    windows.Enable(main, false);
    ASSERT_TRUE(Say(at + R"(,"k":"down","px":10,"py":20,"b":0})"));
    ASSERT_TRUE(Say(at + R"(,"k":"wheel","px":5,"py":6,"b":0,"d":1})"));
    EXPECT_EQ(mouse.seen.size(), 4u);
    windows.Enable(main, true);
    view->SetEventHandler(nullptr);
}

TEST_F(DesktopFixture, EachPointerEventMovesTheScreensCursorToItsDesktopPosition)
{
    Show(MainForm());
    Connect();
    Ui::Screen::Instance().SetCursorPos({0, 0});
    const std::string click = R"({"t":"click","w":)" + W() + R"(,"n":)" + Id("#result");
    const std::string pointer = R"({"t":"pointer","w":)" + W() + R"(,"n":)" + Id("#result");
    ASSERT_TRUE(Say(click + R"(,"dx":640,"dy":360})"));
    EXPECT_EQ(Ui::Screen::Instance().CursorPos(), (Ui::Point{640, 360}));
    ASSERT_TRUE(Say(R"({"t":"dblclick","w":)" + W() + R"(,"n":)" + Id("#result") + R"(,"dx":10,"dy":20})"));
    EXPECT_EQ(Ui::Screen::Instance().CursorPos(), (Ui::Point{10, 20}));
    ASSERT_TRUE(Say(pointer + R"(,"k":"move","px":1,"py":2,"b":0,"dx":1900,"dy":1000})"));
    EXPECT_EQ(Ui::Screen::Instance().CursorPos(), (Ui::Point{1900, 1000}));
    // A message without a position leaves the cursor where it was; a bad one is refused.
    ASSERT_TRUE(Say(click + "}"));
    EXPECT_EQ(Ui::Screen::Instance().CursorPos(), (Ui::Point{1900, 1000}));
    std::string why;
    EXPECT_FALSE(desktop.Receive(session, click + R"(,"dx":"3","dy":4})", &why));
    EXPECT_FALSE(desktop.Receive(session, click + R"(,"dx":3})", &why));
    EXPECT_EQ(Ui::Screen::Instance().CursorPos(), (Ui::Point{1900, 1000}));
    Ui::Screen::Instance().Reset();
}

TEST_F(DesktopFixture, EnterOnAFocusedButtonIsThatButtonsOwn)
{
    Show(MainForm());
    std::vector<std::int64_t> commands;
    const Ui::WindowId dialog =
        windows.Create({.title = "Order ticket",
                        .rect = Ui::Rect::FromSize(100, 100, 400, 200),
                        .owner = main,
                        .style = Display::Style::Caption | Display::Style::SysMenu,
                        .handler = [&](Ui::WindowId, const Ui::Message& m) -> std::optional<std::int64_t> {
                            if (m.code == Ui::Msg::Command)
                                commands.push_back(m.wparam);
                            return std::nullopt;
                        }});
    Html::View dialogView(engine, dialog);
    // The form's buttons call view.done(n).
    std::vector<std::int64_t> calls;
    ScriptCalls done([&](const std::vector<Html::Value>& args) { calls.push_back(args.at(0).AsInt()); });
    dialogView.SetEventHandler(&done);
    dialogView.SetViewMethods({"done"});
    dialogView.LoadHtml(DialogForm());
    Connect();
    const std::string d = std::to_string(dialog);
    const std::string cancel = std::to_string(dialogView.GetDocument().Select("#cancel").Id());
    const std::string price = std::to_string(dialogView.GetDocument().Select("#price").Id());
    ASSERT_TRUE(Say(R"({"t":"focus","w":)" + d + R"(,"n":)" + cancel + "}"));
    ASSERT_TRUE(Say(R"({"t":"key","w":)" + d + R"(,"k":"down","c":13})"));
    loop.RunPending();
    EXPECT_TRUE(commands.empty());
    ASSERT_TRUE(Say(R"({"t":"focus","w":)" + d + R"(,"n":)" + price + "}"));
    ASSERT_TRUE(Say(R"({"t":"key","w":)" + d + R"(,"k":"down","c":13})"));
    loop.RunPending();
    EXPECT_EQ(commands, std::vector<std::int64_t>{1});

    // The program focused a button, but the page's focus was still on the
    // window's frame: the browser pressed nothing, so the program presses
    // the button. On a text field, Enter from the frame is the dialog's.
    commands.clear();
    ASSERT_TRUE(Say(R"({"t":"focus","w":)" + d + R"(,"n":)" + cancel + "}"));
    ASSERT_TRUE(Say(R"({"t":"key","w":)" + d + R"(,"k":"down","c":13,"f":true})"));
    loop.RunPending();
    EXPECT_TRUE(commands.empty());
    EXPECT_TRUE(calls.empty());
    ASSERT_TRUE(Say(R"({"t":"key","w":)" + d + R"(,"k":"down","c":13,"f":false})"));
    loop.RunPending();
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(calls, std::vector<std::int64_t>{2});
    ASSERT_TRUE(Say(R"({"t":"focus","w":)" + d + R"(,"n":)" + price + "}"));
    ASSERT_TRUE(Say(R"({"t":"key","w":)" + d + R"(,"k":"down","c":13,"f":false})"));
    loop.RunPending();
    EXPECT_EQ(commands, std::vector<std::int64_t>{1});
}

TEST_F(DesktopFixture, PopupsCloseWhenAnotherWindowIsActivatedAndTheWaitCursorShows)
{
    Show(MainForm());
    const Ui::WindowId popup = windows.Create(
        {.title = "Menu", .rect = Ui::Rect::FromSize(10, 30, 200, 120), .owner = main, .style = Display::Style::Popup});
    windows.Activate(popup);
    Connect();
    ASSERT_TRUE(Say(R"({"t":"ready"})"));
    Ui::Screen::Instance().SetWaitCursor(true);
    desktop.Tick();
    Ui::Screen::Instance().SetWaitCursor(false);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(Last().at("win").at("wait"), true);

    ASSERT_TRUE(Say(R"({"t":"activate","w":)" + W() + "}"));
    loop.RunPending();
    EXPECT_FALSE(windows.Exists(popup));
    EXPECT_EQ(windows.Active(), main);
}

TEST_F(DesktopFixture, ThePagesViewportIsTheScreenAndTheLastReportWins)
{
    Ui::Screen::Instance().Reset();
    Show(MainForm());
    windows.SetRect(main, Ui::Rect::FromSize(900, 500, 1200, 800));
    // The fixture's window manager outlives this body and tells the window of its
    // end: the count the handler keeps lives as long as the handler.
    auto toldCount = std::make_shared<int>(0);
    windows.SetHandler(main, [toldCount](Ui::WindowId, const Ui::Message& m) -> std::optional<std::int64_t> {
        *toldCount += m.code == Ui::Msg::DisplayChange;
        return std::nullopt;
    });
    const int& told = *toldCount;
    Connect();
    const std::uint64_t first = session;
    ASSERT_TRUE(Say(R"({"t":"screen","width":1280,"height":720})"));
    // No task bar band: the work area is the whole viewport.
    EXPECT_EQ(Ui::Screen::Instance().WorkArea(), (Ui::Rect{0, 0, 1280, 720}));
    EXPECT_EQ(Ui::Screen::Instance().VirtualScreen(), (Ui::Rect{0, 0, 1280, 720}));
    EXPECT_EQ(told, 1);
    // The window is kept inside, shrunk to the screen's height.
    EXPECT_EQ(windows.GetRect(main), Ui::Rect::FromSize(80, 0, 1200, 720));

    // A second page at another size: it reported last, it is the screen;
    // when it goes, the first page's size is the screen again.
    Connect();
    ASSERT_TRUE(Say(R"({"t":"screen","width":2560,"height":1440})"));
    EXPECT_EQ(Ui::Screen::Instance().WorkArea(), (Ui::Rect{0, 0, 2560, 1440}));
    desktop.Close(session);
    EXPECT_EQ(Ui::Screen::Instance().WorkArea(), (Ui::Rect{0, 0, 1280, 720}));
    session = first;
    EXPECT_FALSE(Say(R"({"t":"screen","width":0,"height":720})"));
    Ui::Screen::Instance().Reset();
}

TEST_F(DesktopFixture, ThePagesZoomIsTheScreensAndGoesBackToEveryPage)
{
    Ui::Screen::Instance().Reset();
    Show(MainForm());
    Connect();
    // Taken as the screen's, brought within 25 % to 500 %; the next batch
    // carries it and answers the input that told it.
    const struct {
        const char* z;
        double kept;
    } cases[] = {{"1.25", 1.25}, {"0.1", 0.25}, {"1e300", 5.0}, {"-2", 0.25}, {"3", 3.0}};
    std::int64_t q = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.z);
        ASSERT_TRUE(Say(std::string(R"({"t":"zoom","z":)") + c.z + R"(,"q":)" + std::to_string(++q) + "}"));
        ASSERT_TRUE(Say(R"({"t":"ready"})"));
        EXPECT_EQ(Ui::Screen::Instance().Zoom(), c.kept);
        EXPECT_EQ(Last().at("win").at("zoom").to_number<double>(), c.kept);
        EXPECT_EQ(Last().at("ack").to_number<std::int64_t>(), q);
    }
    // What is not a number changes nothing.
    for (const char* bad : {R"({"t":"zoom","z":"2","q":9})", R"({"t":"zoom","z":null,"q":9})", R"({"t":"zoom","q":9})",
                            R"({"t":"zoom","z":2})"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Say(bad));
        EXPECT_EQ(Ui::Screen::Instance().Zoom(), 3.0);
    }
    Ui::Screen::Instance().Reset();
}
