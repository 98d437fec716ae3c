#include "Platform/Docking/DockingControl.h"
#include "Platform/Docking/DockingEvents.h"
#include "Platform/Docking/DockingObjects.h"
#include "Platform/Automation/ComError.h"
#include "Platform/System/ThreadCheck.h"
#include "Platform/Ui/Screen.h"
#include "Platform/Ui/WindowStyle.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace Platform;
using Automation::DispParams;
using Automation::Variant;
using Docking::DockingControl;
using Docking::DropTarget;
using Docking::Side;

namespace {

struct Fixture : ::testing::Test {
    Ui::UiLoop loop;
    Ui::WindowManager windows{loop};
    Ui::WindowId main = windows.Create({.title = "Main", .rect = Ui::Rect::FromSize(700, 0, 550, 40)});
    Ui::WindowId host = windows.Create({.title = "", .rect = {}, .owner = main, .style = Ui::Style::Child});

    void SetUp() override { Ui::Screen::Instance().Reset(); }
    void TearDown() override { Ui::Screen::Instance().Reset(); }

    Ui::WindowId PaneWindow() { return windows.Create({.title = "", .owner = host, .style = Ui::Style::Child}); }
};

// Calls by member number, arguments in call order.
Variant Call(Automation::IDispatch& d, Automation::DispId id, std::vector<Variant> args = {},
             Automation::InvokeFlags kind = Automation::InvokeMethod)
{
    DispParams p;
    p.args.assign(args.rbegin(), args.rend());
    return d.Invoke(id, kind, p);
}
void PutProp(Automation::IDispatch& d, Automation::DispId id, Variant v)
{
    DispParams p;
    p.args = {std::move(v)};
    p.named = {Automation::DispIdPropertyPut};
    d.Invoke(id, Automation::InvokePropertyPut, p);
}
Variant GetProp(Automation::IDispatch& d, Automation::DispId id, std::vector<Variant> index = {})
{
    return Call(d, id, std::move(index), Automation::InvokePropertyGet);
}

struct Recorder : Docking::DockingEvents {
    std::vector<std::string> log;
    std::function<void(int action, Automation::IDispatch& item, bool& cancel)> onAction;
    std::function<void(Automation::IDispatch& item)> onAttach;
    void OnAttachPane(const Automation::DispatchPtr& item) override
    {
        log.push_back("attach " + GetProp(*item, 2).ToString());
        if (onAttach)
            onAttach(*item);
    }
    void OnPaneAction(int action, const Automation::DispatchPtr& item, const Automation::DispatchPtr&,
                      bool& cancel) override
    {
        log.push_back("action " + std::to_string(action) + " " + GetProp(*item, 2).ToString());
        if (onAction)
            onAction(action, *item, cancel);
    }
    void OnPaneCaptionHit(const Automation::DispatchPtr& item, int x, int y, bool&) override
    {
        log.push_back("hit " + GetProp(*item, 2).ToString() + " " + std::to_string(x) + "," + std::to_string(y));
    }
};

// Layouts built the way a user arranges panes.
struct LayoutCase {
    const char* name;
    std::function<void(DockingControl&)> build;
};

const LayoutCase kLayouts[] = {
    {"empty", [](DockingControl&) {}},
    {"docked on each side",
     [](DockingControl& c) {
         c.CreatePane(1, 300, 200, Side::Left);
         c.CreatePane(2, 250, 200, Side::Right);
         c.CreatePane(3, 400, 150, Side::Top);
         c.CreatePane(4, 400, 180, Side::Bottom);
     }},
    {"tabbed",
     [](DockingControl& c) {
         c.CreatePane(1, 300, 200, Side::Left);
         c.CreatePane(2, 300, 200, Side::Left);
         c.CreatePane(3, 300, 200, Side::Left);
         c.MovePane(2, {.kind = DropTarget::Kind::Pane, .pane = 1, .tab = true});
         c.MovePane(3, {.kind = DropTarget::Kind::Pane, .pane = 1, .tab = true});
         c.Select(2);
         c.SetCaption(1, "Quotes & \"depth\" <ES>");
         c.SetCaption(2, "Orders\nbook");
     }},
    {"floating",
     [](DockingControl& c) {
         c.CreatePane(5, 200, 120, Side::Top);
         c.FloatPane(5, {100, 120, 500, 420});
         c.CreatePane(6, 200, 120, Side::Top);
         c.FloatPane(6, {900, 300, 1300, 700});
         c.MovePane(5, {.kind = DropTarget::Kind::Pane, .side = Side::Bottom, .pane = 6});
     }},
    {"closed",
     [](DockingControl& c) {
         c.CreatePane(1, 300, 200, Side::Left);
         c.CreatePane(2, 300, 200, Side::Right);
         c.CreatePane(3, 300, 200, Side::Bottom);
         c.ClosePane(1);
         c.ClosePane(3);
         c.SetMinSize(2, {50, 60});
         c.SetMaxSize(2, {900, 800});
     }},
    {"nested",
     [](DockingControl& c) {
         c.CreatePane(1, 300, 200, Side::Left);
         c.CreatePane(2, 300, 200, Side::Top, 1);
         c.CreatePane(3, 120, 200, Side::Right, 2);
         c.CreatePane(4, 300, 200, Side::Bottom);
         c.CreatePane(5, 300, 200, Side::Left, 4);
         c.MovePane(4, {.kind = DropTarget::Kind::Pane, .pane = 3, .tab = true});
         c.MoveSplitter(c.Splitters().front().uid, c.Splitters().front().index, 37);
         c.CreatePane(7, 200, 100, Side::Top);
         c.FloatPane(7, {300, 300, 700, 600});
         c.CreatePane(8, 200, 100, Side::Top);
         c.MovePane(8, {.kind = DropTarget::Kind::Pane, .side = Side::Right, .pane = 7});
         c.ClosePane(5);
     }},
};

class LayoutRoundTrip : public Fixture, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(LayoutRoundTrip, ReadsBackTheSameArrangement)
{
    DockingControl a(windows, host);
    GetParam().build(a);
    const std::string text = a.SaveLayout();

    DockingControl b(windows, host);
    b.LoadLayout(text);
    EXPECT_EQ(b.SaveLayout(), text);
    EXPECT_EQ(b.GetLayout(), a.GetLayout());
    ASSERT_EQ(b.PaneCount(), a.PaneCount());
    for (int i = 0; i < a.PaneCount(); ++i) {
        const int id = *a.PaneAt(i);
        EXPECT_EQ(b.PaneAt(i), id);
        EXPECT_EQ(b.ClientRect(id), a.ClientRect(id)) << "pane " << id;
        EXPECT_EQ(b.IsClosed(id), a.IsClosed(id));
        EXPECT_EQ(b.Pane(id).caption, a.Pane(id).caption);
    }
    // The same text loaded again over itself changes nothing.
    b.LoadLayout(text);
    EXPECT_EQ(b.SaveLayout(), text);
}

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutRoundTrip, ::testing::ValuesIn(kLayouts), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

TEST_F(Fixture, RefusesDamagedOrForeignTextAndKeepsItsArrangement)
{
    DockingControl c(windows, host);
    c.CreatePane(1, 300, 200, Side::Left);
    c.CreatePane(2, 300, 200, Side::Right);
    const std::string before = c.SaveLayout();
    const std::string head = "<DockingLayout version=\"1\"><Panes>"
                             "<Pane id=\"1\" caption=\"\" width=\"1\" height=\"1\" minWidth=\"0\" minHeight=\"0\" "
                             "maxWidth=\"9\" maxHeight=\"9\" closed=\"0\"/></Panes>";
    const struct {
        std::string text;
        const char* why;
    } cases[] = {
        {"", "no element"},
        {"garbage", "no element"},
        {"<?xml version=\"1.0\"?><DockingPaneLayouts><Pane/></DockingPaneLayouts>", "is not a docking layout"},
        {"<DockingLayout version=\"2\"></DockingLayout>", "version 2"},
        {before.substr(0, before.size() / 2), "Docking layout refused: line"},
        {head + "<Docked><Client size=\"0\"/></Docked></DockingLayout>", "without a place"},
        {head +
             "<Docked><Split size=\"0\" vertical=\"0\"><Tabs size=\"1\" selected=\"1\"><Item id=\"1\"/></Tabs>"
             "<Tabs size=\"1\" selected=\"1\"><Item id=\"1\"/></Tabs></Split></Docked></DockingLayout>",
         "a second time"},
        {head +
             "<Docked><Split size=\"0\" vertical=\"0\"><Tabs size=\"1\" selected=\"1\"><Item id=\"7\"/></Tabs>"
             "<Client size=\"0\"/></Split></Docked></DockingLayout>",
         "not listed"},
        {head + "<Docked><Tabs size=\"1\" selected=\"1\"><Item id=\"1\"/></Tabs></Docked></DockingLayout>",
         "centre exactly once"},
        {head +
             "<Docked><Split size=\"0\" vertical=\"0\"><Tabs size=\"x1\" selected=\"1\"><Item id=\"1\"/></Tabs>"
             "<Client size=\"0\"/></Split></Docked></DockingLayout>",
         "not a number"},
        {head +
             "<Docked><Client size=\"0\"/></Docked><Floating left=\"5\" top=\"5\" right=\"2\" bottom=\"9\">"
             "<Tabs size=\"0\" selected=\"1\"><Item id=\"1\"/></Tabs></Floating></DockingLayout>",
         "out of range"},
        {head + "<Docked><Client size=\"0\" onload=\"x\"/></Docked></DockingLayout>", "unknown attribute"},
        {head + "<Docked><Client size=\"0\"/></Docked>", "unterminated"},
        {"<DockingLayout version=\"1\"><Panes><Pane id=\"1\" caption=\"&bogus;\"", "unknown entity"},
    };
    for (const auto& k : cases) {
        try {
            c.LoadLayout(k.text);
            ADD_FAILURE() << "accepted: " << k.text;
        } catch (const Docking::LayoutError& e) {
            EXPECT_NE(std::string(e.Description()).find(k.why), std::string::npos)
                << e.Description() << " for " << k.text;
            EXPECT_EQ(e.Result(), Automation::Result::InvalidArg);
        }
        EXPECT_EQ(c.SaveLayout(), before);
    }
}

TEST_F(Fixture, TheScreensZoomGoesWithTheLayoutAndADamagedOneNeverCostsIt)
{
    DockingControl c(windows, host);
    c.CreatePane(1, 300, 200, Side::Left);
    Ui::Screen::Instance().SetZoom(1.25);
    const std::string saved = c.SaveLayout();
    EXPECT_NE(saved.find("zoom=\"125\""), std::string::npos) << saved;
    Ui::Screen::Instance().SetZoom(1.0);
    c.LoadLayout(saved);
    EXPECT_EQ(Ui::Screen::Instance().Zoom(), 1.25);

    // Stored zooms: beyond the range brought to its nearer end; not a number,
    // or not stated (a layout of an earlier run), the zoom is left as it is.
    const std::string tag = "<DockingLayout version=\"1\"";
    const struct {
        const char* zoom;
        double kept;
    } cases[] = {{" zoom=\"400\"", 4.0},   {" zoom=\"3\"", 0.25},    {" zoom=\"-50\"", 0.25},
                 {" zoom=\"90000\"", 5.0}, {" zoom=\"1e400\"", 0.8}, {" zoom=\"99999999999999999999\"", 5.0},
                 {" zoom=\"\"", 0.8},      {" zoom=\"abc\"", 0.8},   {"", 0.8}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.zoom);
        Ui::Screen::Instance().SetZoom(0.8);
        std::string text = saved;
        text.replace(text.find(tag), text.find('>') - text.find(tag), tag + k.zoom);
        c.LoadLayout(text);  // read, whatever its zoom says
        EXPECT_EQ(Ui::Screen::Instance().Zoom(), k.kept);
    }
}

TEST_F(Fixture, PanesWindowsFollowTheLayout)
{
    DockingControl c(windows, host);
    const Ui::Rect area = Ui::Screen::Instance().WorkArea();
    c.CreatePane(1, 300, 200, Side::Left);
    c.CreatePane(2, 300, 200, Side::Left);
    const Ui::WindowId w1 = PaneWindow(), w2 = PaneWindow();
    c.SetWindow(1, w1);
    c.SetWindow(2, w2);
    // Pane 2 went to the outer left, pane 1 beside it; each below its caption.
    EXPECT_EQ(c.ClientRect(2), (Ui::Rect{area.left, area.top + 22, area.left + 300, area.bottom}));
    EXPECT_EQ(c.ClientRect(1), (Ui::Rect{area.left + 305, area.top + 22, area.left + 605, area.bottom}));
    EXPECT_EQ(windows.GetRect(w1), c.ClientRect(1));
    EXPECT_TRUE(windows.IsVisible(w1) && windows.IsVisible(w2));

    // Tabbed together: one client area, only the selected window shows.
    c.MovePane(2, {.kind = DropTarget::Kind::Pane, .pane = 1, .tab = true});
    EXPECT_EQ(c.Groups().size(), 1u);
    EXPECT_EQ(c.ClientRect(1), c.ClientRect(2));
    EXPECT_EQ(c.ClientRect(1).Height(), area.Height() - 22 - 24);
    EXPECT_TRUE(windows.IsVisible(w2));
    EXPECT_FALSE(windows.IsVisible(w1));
    c.Select(1);
    EXPECT_TRUE(windows.IsVisible(w1));
    EXPECT_FALSE(windows.IsVisible(w2));

    // The splitter between the group and the centre moves its edge.
    const auto s = c.Splitters().front();
    ASSERT_TRUE(c.MoveSplitter(s.uid, s.index, 50));
    EXPECT_EQ(c.ClientRect(1).Width(), 350);
    EXPECT_FALSE(c.MoveSplitter(s.uid, 5, 10));
    EXPECT_FALSE(c.MoveSplitter(9999, 0, 10));

    // Floating: a frame window of its own, owned by the main window; it goes
    // when its last pane leaves.
    c.FloatPane(2, {400, 300, 800, 600});
    const Ui::WindowId frame = c.FrameOf(2);
    ASSERT_NE(frame, 0u);
    EXPECT_EQ(windows.Owner(frame), main);
    EXPECT_EQ(c.ClientRect(2), (Ui::Rect{401, 301 + 22, 799, 599}));
    // The user resizes the frame in the display.
    windows.SetRect(frame, {400, 300, 900, 700});
    c.SyncFrames();
    EXPECT_EQ(c.ClientRect(2), (Ui::Rect{401, 323, 899, 699}));
    EXPECT_EQ(windows.GetRect(w2), c.ClientRect(2));
    c.MovePane(2, {.kind = DropTarget::Kind::Side, .side = Side::Bottom});
    EXPECT_FALSE(windows.Exists(frame));
    EXPECT_EQ(c.ClientRect(2).bottom, area.bottom);
}

TEST_F(Fixture, AutomationFaceServesTheHostsCalls)
{
    DockingControl c(windows, host);
    auto control = c.Dispatch();
    auto item = Call(*control, 3, {7, 200, 120, 2, Variant(Automation::DispatchPtr())}).ToDispatch();
    ASSERT_TRUE(item);
    EXPECT_EQ(GetProp(*item, 2).ToInt32(), 7);
    EXPECT_EQ(Call(*control, 7, {7}).ToDispatch(), item);
    EXPECT_FALSE(Call(*control, 7, {8}).ToDispatch());
    EXPECT_EQ(GetProp(*control, 21).ToInt32(), 1);
    EXPECT_EQ(GetProp(*control, 0, {0}).ToDispatch(), item);
    EXPECT_FALSE(GetProp(*control, 0, {1}).ToDispatch());
    EXPECT_EQ(control->GetIdOfName("findpane"), 7);

    const Ui::WindowId w = PaneWindow();
    PutProp(*item, 0, Variant(std::int64_t(w)));
    PutProp(*item, 1, "Quotes");
    EXPECT_EQ(GetProp(*item, 0).ToInt64(), std::int64_t(w));
    EXPECT_EQ(c.Pane(7).caption, "Quotes");
    Call(*control, 26, {Variant(item), 100, 100, 500, 400});
    EXPECT_NE(c.FrameOf(7), 0u);
    EXPECT_EQ(windows.Title(c.FrameOf(7)), "Quotes");

    // The client rectangle comes back through the four by-reference arguments.
    DispParams rect;
    rect.args = {0, 0, 0, 0};
    item->Invoke(25, Automation::InvokeMethod, rect);
    EXPECT_EQ(rect.args[3].ToInt32(), 101);
    EXPECT_EQ(rect.args[2].ToInt32(), 123);
    EXPECT_EQ(rect.args[1].ToInt32(), 499);
    EXPECT_EQ(rect.args[0].ToInt32(), 399);

    // A forced size: both limits set, the layout recalculated, the limits freed.
    auto minSize = GetProp(*item, 15).ToDispatch();
    auto maxSize = GetProp(*item, 16).ToDispatch();
    Call(*minSize, 3, {300, 200});
    Call(*maxSize, 3, {300, 200});
    Call(*control, 17);
    Call(*minSize, 3, {0, 0});
    Call(*maxSize, 3, {32000, 32000});
    EXPECT_EQ(c.ClientRect(7).Width(), 300);
    EXPECT_EQ(c.ClientRect(7).Height(), 200);
    Call(*control, 17);
    EXPECT_EQ(c.ClientRect(7).Width(), 300);

    // Layout text out and in; a refused text is a call error with its reason.
    const std::string text = Call(*control, 16).ToString();
    Call(*control, 15, {text});
    try {
        Call(*control, 15, {"<x/>"});
        ADD_FAILURE();
    } catch (const Automation::ComError& e) {
        EXPECT_NE(e.Description().find("not a docking layout"), std::string::npos);
    }

    // Removed: the item object stops answering, the window is hidden.
    Call(*control, 18, {Variant(item)});
    EXPECT_EQ(GetProp(*control, 21).ToInt32(), 0);
    EXPECT_FALSE(windows.IsVisible(w));
    EXPECT_THROW(GetProp(*item, 2), Automation::ComError);
    EXPECT_THROW(Call(*control, 18, {Variant(item)}), Automation::ComError);
    EXPECT_THROW(Call(*control, 3, {1, 2}), Automation::ComError);
    EXPECT_THROW(Call(*control, 99), Automation::ComError);

    // The kit's settings objects take what the host gives them.
    auto options = GetProp(*control, 14).ToDispatch();
    PutProp(*options, 10, true);
    EXPECT_TRUE(GetProp(*options, 10).ToBool());
    auto global = Docking::CreateGlobalSettings();
    auto resources = GetProp(*global, 6).ToDispatch();
    EXPECT_TRUE(Call(*resources, 1, {"res.dll", "theme.ini"}).ToBool());
}

TEST_F(Fixture, EventsReachTheSink)
{
    DockingControl c(windows, host);
    auto sink = std::make_shared<Recorder>();
    c.Advise(sink);
    EXPECT_THROW(c.Advise(std::make_shared<Recorder>()), Automation::ComError);

    c.CreatePane(1, 300, 200, Side::Left);
    c.CreatePane(2, 300, 200, Side::Right);
    c.CreatePane(3, 300, 200, Side::Bottom);
    EXPECT_TRUE(sink->log.empty());  // a new item is the creator's to fill
    c.ClosePane(3);
    const std::string text = c.SaveLayout();

    // Loading asks for the windows of open items only.
    DockingControl d(windows, host);
    auto sinkD = std::make_shared<Recorder>();
    sinkD->onAttach = [&](Automation::IDispatch& item) { PutProp(item, 0, Variant(std::int64_t(PaneWindow()))); };
    d.Advise(sinkD);
    d.LoadLayout(text);
    EXPECT_EQ(sinkD->log, (std::vector<std::string>{"attach 1", "attach 2"}));

    // Closing: the sink may cancel; otherwise it hears Closed.
    sink->log.clear();
    sink->onAction = [](int action, Automation::IDispatch&, bool& cancel) { cancel = action == 2; };
    c.ClosePane(1);
    EXPECT_FALSE(c.IsClosed(1));
    sink->onAction = nullptr;
    c.ClosePane(1);
    EXPECT_TRUE(c.IsClosed(1));
    EXPECT_EQ(sink->log, (std::vector<std::string>{"action 2 1", "action 2 1", "action 3 1"}));

    // The host removes the item when it hears Closed, from inside the event.
    sink->log.clear();
    sink->onAction = [&](int action, Automation::IDispatch& item, bool&) {
        if (action == 3)
            Call(*c.Dispatch(), 18, {Variant(c.Item(GetProp(item, 2).ToInt32()))});
    };
    c.ClosePane(2);
    EXPECT_FALSE(c.HasPane(2));

    c.CreatePane(4, 300, 200, Side::Left);
    sink->log.clear();
    c.CaptionHit(4, {250, 10});
    EXPECT_EQ(sink->log, (std::vector<std::string>{"hit 4 250,10"}));
    c.Unadvise();
    c.CaptionHit(4, {250, 10});
    EXPECT_EQ(sink->log.size(), 1u);
}

TEST_F(Fixture, HostSweepOfClosedItemsAfterALoad)
{
    // Four items, closed at indexes 0 and 2: the host's sweep removes both.
    DockingControl a(windows, host);
    for (int id : {10, 11, 12, 13})
        a.CreatePane(id, 200, 150, Side::Left);
    a.ClosePane(10);
    a.ClosePane(12);
    DockingControl c(windows, host);
    auto control = c.Dispatch();
    Call(*control, 15, {a.SaveLayout()});
    int deleted = 0;
    for (int i = 0; i < GetProp(*control, 21).ToInt32();) {
        auto item = GetProp(*control, 0, {i}).ToDispatch();
        if (item && GetProp(*item, 5).ToBool()) {
            Call(*control, 18, {Variant(item)});
            ++deleted;
            i = 0;
        } else {
            ++i;
        }
    }
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(GetProp(*control, 21).ToInt32(), 2);
    EXPECT_EQ(c.PaneAt(0), 11);
    EXPECT_EQ(c.PaneAt(1), 13);
}

TEST_F(Fixture, SelectShowsAClosedPaneAgainAndDropsOnItselfChangeNothing)
{
    DockingControl c(windows, host);
    auto sink = std::make_shared<Recorder>();
    c.Advise(sink);
    c.CreatePane(1, 300, 200, Side::Left);
    c.ClosePane(1);
    EXPECT_TRUE(c.ClientRect(1).Empty());
    sink->log.clear();
    c.Select(1);
    EXPECT_FALSE(c.IsClosed(1));
    EXPECT_NE(c.FrameOf(1), 0u);
    EXPECT_EQ(sink->log, (std::vector<std::string>{"attach 1"}));
    const std::string before = c.SaveLayout();
    c.MovePane(1, {.kind = DropTarget::Kind::Pane, .pane = 1, .tab = true});
    EXPECT_EQ(c.SaveLayout(), before);
    EXPECT_THROW(c.CreatePane(1, 10, 10, Side::Left), Automation::ComError);
    EXPECT_THROW(c.MovePane(1, {.kind = DropTarget::Kind::Pane, .pane = 42}), Automation::ComError);
}

}  // namespace

namespace {

TEST_F(Fixture, MaximisingAndRestoringGivesBackTheExactArrangement)
{
    // The host's maximise: keep the layout text, float the pane over the work
    // area; restore: give the text back. The pane keeps its window throughout.
    DockingControl c(windows, host);
    auto sink = std::make_shared<Recorder>();
    c.Advise(sink);
    c.CreatePane(1, 300, 200, Side::Left);
    c.CreatePane(2, 300, 200, Side::Bottom, 1);
    c.SetWindow(1, PaneWindow());
    const Ui::WindowId w = PaneWindow();
    c.SetWindow(2, w);
    const Ui::Rect before = c.ClientRect(2);
    auto control = c.Dispatch();
    const std::string saved = Call(*control, 16).ToString();
    const Ui::Rect work = Ui::Screen::Instance().WorkArea();
    Call(*control, 26, {Variant(c.Item(2)), work.left, work.top, work.right, work.bottom});
    EXPECT_EQ(c.ClientRect(2).Width(), work.Width() - 2);
    EXPECT_EQ(windows.GetRect(w), c.ClientRect(2));
    sink->log.clear();
    Call(*control, 15, {saved});
    EXPECT_EQ(c.SaveLayout(), saved);
    EXPECT_EQ(c.ClientRect(2), before);
    EXPECT_EQ(windows.GetRect(w), before);
    EXPECT_TRUE(windows.IsVisible(w));
    EXPECT_EQ(c.FrameOf(2), 0u);
    EXPECT_TRUE(sink->log.empty());  // nothing to attach: the window stayed
}

}  // namespace

namespace {

TEST_F(Fixture, InFillModeTheDockedPanesShareTheAreaBelowAMainWindowAlongTheTop)
{
    namespace M = Docking::Metrics;
    Ui::Screen::Instance().SetMonitors({{{0, 0, 1280, 720}, {0, 0, 1280, 720}, true}});
    windows.SetRect(main, {0, 0, 1280, 60});
    DockingControl c(windows, host);
    c.SetFillArea(true);
    EXPECT_EQ(c.DockArea(), (Ui::Rect{0, 60, 1280, 720}));
    c.CreatePane(1, 300, 200, Side::Left);
    // Alone it takes the whole area: no free centre beside it, no splitter.
    EXPECT_EQ(c.Groups().at(0).rect, (Ui::Rect{0, 60, 1280, 720}));
    EXPECT_TRUE(c.Splitters().empty());
    c.CreatePane(2, 300, 200, Side::Right);
    ASSERT_EQ(c.Groups().size(), 2u);
    ASSERT_EQ(c.Splitters().size(), 1u);
    const Ui::Rect a = c.Groups()[0].rect, b = c.Groups()[1].rect;
    EXPECT_EQ(a.left, 0);
    EXPECT_EQ(b.right, 1280);
    EXPECT_EQ(b.left - a.right, M::Splitter);
    // The splitter moves both neighbours: the gap between them stays the splitter.
    const auto s = c.Splitters()[0];
    ASSERT_TRUE(c.MoveSplitter(s.uid, s.index, -100));
    const Ui::Rect a2 = c.Groups()[0].rect, b2 = c.Groups()[1].rect;
    EXPECT_EQ(a2.right, a.right - 100);
    EXPECT_EQ(b2.left, b.left - 100);
    EXPECT_EQ(b2.right, 1280);
    // Without fill the free centre takes the rest, as before.
    c.SetFillArea(false);
    EXPECT_LT(c.Groups()[0].rect.Width() + c.Groups()[1].rect.Width(), 1280 - 2 * M::Splitter);
    // A main window elsewhere leaves the whole work area docked.
    windows.SetRect(main, Ui::Rect::FromSize(300, 200, 550, 60));
    EXPECT_EQ(c.DockArea(), (Ui::Rect{0, 0, 1280, 720}));
}

TEST_F(Fixture, ADropPreviewIsTheRectangleTheMoveGivesAndChangesNothing)
{
    Ui::Screen::Instance().SetMonitors({{{0, 0, 1280, 720}, {0, 0, 1280, 720}, true}});
    windows.SetRect(main, {0, 0, 1280, 60});
    struct Case {
        const char* name;
        DropTarget target;
    };
    const Case cases[] = {
        {"left of the area", {.kind = DropTarget::Kind::Side, .side = Side::Left}},
        {"below the area", {.kind = DropTarget::Kind::Side, .side = Side::Bottom}},
        {"right of pane 2", {.kind = DropTarget::Kind::Pane, .side = Side::Right, .pane = 2}},
        {"below pane 2", {.kind = DropTarget::Kind::Pane, .side = Side::Bottom, .pane = 2}},
        {"tabbed with pane 2", {.kind = DropTarget::Kind::Pane, .pane = 2, .tab = true}},
        {"floating", {.kind = DropTarget::Kind::Float, .rect = Ui::Rect::FromSize(100, 100, 400, 300)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DockingControl control(windows, host);
        control.SetFillArea(true);
        const Ui::WindowId w1 = PaneWindow();
        control.CreatePane(1, 300, 200, Side::Left);
        control.SetWindow(1, w1);
        control.CreatePane(2, 300, 200, Side::Right);
        control.CreatePane(3, 300, 200, Side::Bottom, 2);
        const std::string before = control.SaveLayout();
        const auto windowBefore = windows.GetRect(w1);
        const auto preview = control.PreviewMove(1, c.target);
        ASSERT_TRUE(preview);
        EXPECT_EQ(control.SaveLayout(), before);
        EXPECT_EQ(windows.GetRect(w1), windowBefore);
        control.MovePane(1, c.target);
        Ui::Rect after;
        for (const auto& g : control.Groups())
            if (std::find(g.panes.begin(), g.panes.end(), 1) != g.panes.end())
                after = g.rect;
        if (c.target.kind == DropTarget::Kind::Float) {
            EXPECT_EQ(*preview, c.target.rect);
        } else {
            EXPECT_EQ(*preview, after);
        }
    }
    // Dropped on itself: no preview.
    DockingControl control(windows, host);
    control.CreatePane(1, 300, 200, Side::Left);
    EXPECT_FALSE(control.PreviewMove(1, {.kind = DropTarget::Kind::Pane, .pane = 1, .tab = true}));
}

TEST_F(Fixture, FitToScreenBringsFloatingFramesIntoASmallerScreen)
{
    DockingControl c(windows, host);
    c.CreatePane(1, 300, 200, Side::Left);
    c.FloatPane(1, Ui::Rect::FromSize(1500, 900, 600, 400));
    Ui::Screen::Instance().SetMonitors({{{0, 0, 1280, 720}, {0, 0, 1280, 720}, true}});
    c.FitToScreen();
    EXPECT_EQ(c.GetLayout().floating.at(0).rect, Ui::Rect::FromSize(680, 320, 600, 400));
    EXPECT_EQ(windows.GetRect(c.FrameOf(1)), Ui::Rect::FromSize(680, 320, 600, 400));
    // Larger than the screen: shrunk to it.
    c.FloatPane(1, Ui::Rect::FromSize(-50, 10, 2000, 900));
    c.FitToScreen();
    EXPECT_EQ(c.GetLayout().floating.at(0).rect, (Ui::Rect{0, 0, 1280, 720}));
}

TEST(DockingThreads, CallsFromAnotherThreadAreCaught)
{
    if (!COLVANE_THREAD_CHECKS)
        GTEST_SKIP() << "thread checks are off in this build";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Ui::UiLoop loop;
            Ui::WindowManager windows(loop);
            DockingControl control(windows, 0);
            std::thread worker([&] { control.CreatePane(1, 10, 10, Side::Left); });
            worker.join();
        },
        "UI thread check failed: .*DockingControl::CreatePane");
}

}  // namespace
