// The docking panes in the desktop page: what the page is told, and the
// page's docking gestures checked like every other input.
#include "Platform/Display/Desktop.h"
#include "Platform/Docking/DockingControl.h"
#include "Platform/Docking/DockingEvents.h"
#include "Platform/Html/Engine.h"
#include "Platform/Html/View.h"
#include "Platform/Ui/Screen.h"
#include "Platform/Ui/WindowStyle.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include <gtest/gtest.h>

using namespace Platform;
namespace json = boost::json;

namespace {

constexpr std::uint32_t kChild = Platform::Ui::Style::Child;

class DockViewTest : public ::testing::Test {
protected:
    Ui::UiLoop loop;
    Ui::WindowManager windows{loop};
    Html::Engine engine{loop};
    Ui::WindowId main = windows.Create({.title = "Colvane", .rect = Ui::Rect::FromSize(685, 0, 550, 66)});
    Ui::WindowId host = windows.Create({.title = "", .owner = main, .style = kChild});
    Docking::DockingControl control{windows, host};
    std::vector<std::unique_ptr<Html::View>> views;
    Display::Desktop desktop{windows, engine};
    std::vector<std::string> sent;
    std::uint64_t session = 0;

    void SetUp() override
    {
        Ui::Screen::Instance().Reset();
        control.CreatePane(1, 300, 200, Docking::Side::Left);
        control.CreatePane(2, 300, 200, Docking::Side::Right);
        for (int id : {1, 2}) {
            const Ui::WindowId w = windows.Create({.title = "", .owner = host, .style = kChild});
            views.push_back(std::make_unique<Html::View>(engine, w));
            views.back()->LoadHtml("<html><body><h3>pane " + std::to_string(id) + "</h3></body></html>");
            control.SetWindow(id, w);
            control.SetCaption(id, id == 1 ? "Quotes" : "Orders");
        }
        windows.Activate(main);
        session = desktop.Open([this](std::shared_ptr<const std::string> m) { sent.push_back(*m); });
    }
    void TearDown() override { desktop.CloseAll(); }

    bool Say(const std::string& m, std::string* why = nullptr) { return desktop.Receive(session, m, why); }
    std::string Dock(const std::string& rest)
    {
        return R"({"t":"dock","h":)" + std::to_string(host) + "," + rest + "}";
    }
};

TEST_F(DockViewTest, ThePageLearnsTheGroupsAndGetsThePanesDocuments)
{
    ASSERT_EQ(sent.size(), 1u);
    const json::value hello = json::parse(sent[0]);
    const auto& dock = hello.at("win").at("dock").as_array();
    ASSERT_EQ(dock.size(), 1u);
    EXPECT_EQ(dock[0].at("h"), host);
    const auto& groups = dock[0].at("groups").as_array();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].at("panes").at(0).at("t"), "Quotes");
    EXPECT_EQ(groups[0].at("r").as_array()[2], 300);
    // The panes' windows are mirrored (their documents travel) though they are children.
    EXPECT_NE(sent[0].find("\"pane 1\""), std::string::npos);
    EXPECT_NE(sent[0].find("\"pane 2\""), std::string::npos);
    EXPECT_EQ(hello.at("win").at("list").as_array().size(), 3u);
}

TEST_F(DockViewTest, GesturesArrangeThePanes)
{
    ASSERT_TRUE(Say(Dock(R"("op":"move","p":2,"g":true,"to":"side","side":"left")")));
    EXPECT_EQ(control.ClientRect(2).left, 0);
    ASSERT_TRUE(Say(Dock(R"("op":"move","p":2,"g":false,"to":"pane","tp":1,"tab":true)")));
    EXPECT_EQ(control.Groups().size(), 1u);
    ASSERT_TRUE(Say(Dock(R"("op":"select","p":1)")));
    EXPECT_EQ(control.Groups()[0].selected, 1);
    ASSERT_TRUE(Say(Dock(R"("op":"move","p":1,"to":"float","x":600,"y":200,"width":402,"height":302)")));
    const Ui::WindowId frame = control.FrameOf(1);
    ASSERT_NE(frame, 0u);
    EXPECT_EQ(windows.GetRect(frame), Ui::Rect::FromSize(600, 200, 402, 302));
    // The frame is a window of the page; the user resizes it by its grip.
    ASSERT_TRUE(Say(R"({"t":"ready"})"));
    ASSERT_TRUE(Say(R"({"t":"resize","w":)" + std::to_string(frame) + R"(,"width":500,"height":400})"));
    EXPECT_EQ(control.ClientRect(1).Width(), 498);
    const auto split = control.Splitters().front();
    ASSERT_TRUE(Say(Dock(R"("op":"split","s":)" + std::to_string(split.uid) + R"(,"i":0,"d":40)")));
    EXPECT_EQ(control.ClientRect(2).Width(), 340);
    ASSERT_TRUE(Say(Dock(R"("op":"close","p":2)")));
    EXPECT_TRUE(control.IsClosed(2));
}

// The patches a batch holds for window w, as the wire carries them.
std::vector<std::string> PatchesOf(const json::value& batch, Ui::WindowId w)
{
    std::vector<std::string> out;
    for (const auto& group : batch.at("p").as_array())
        if (group.as_array().at(0) == w)
            for (const auto& p : group.as_array().at(1).as_array())
                out.push_back(json::serialize(p));
    return out;
}

TEST_F(DockViewTest, ATabBehindAnotherGetsNothingUntilBroughtToFrontThenItsCurrentTexts)
{
    ASSERT_TRUE(Say(Dock(R"("op":"move","p":2,"g":false,"to":"pane","tp":1,"tab":true)")));
    ASSERT_TRUE(Say(Dock(R"("op":"select","p":1)")));
    ASSERT_TRUE(Say(R"({"t":"ready"})"));
    const Ui::WindowId front = control.Pane(1).window, behind = control.Pane(2).window;
    Html::Element shown = views[0]->GetDocument().Select("h3");
    Html::Element hidden = views[1]->GetDocument().Select("h3");
    for (const char* text : {"quote 1", "quote 2", "quote 3"}) {
        shown.SetText(text);
        hidden.SetText(text);
        const std::size_t before = sent.size();
        ASSERT_TRUE(Say(R"({"t":"ready"})"));
        ASSERT_EQ(sent.size(), before + 1) << text;
        const json::value batch = json::parse(sent.back());
        EXPECT_EQ(PatchesOf(batch, front).size(), 1u) << text;
        EXPECT_TRUE(PatchesOf(batch, behind).empty()) << text;
    }
    // Nothing but the hidden tab's changes: no batch at all.
    hidden.SetText("quote 4");
    const std::size_t before = sent.size();
    ASSERT_TRUE(Say(R"({"t":"ready"})"));
    EXPECT_EQ(sent.size(), before);

    // Brought to front: the batch that shows it has its last text, once.
    ASSERT_TRUE(Say(Dock(R"("op":"select","p":2)")));
    ASSERT_EQ(sent.size(), before + 1);
    const json::value batch = json::parse(sent.back());
    EXPECT_EQ(batch.at("win").at("dock").at(0).at("groups").at(0).at("sel"), 2);
    const auto patches = PatchesOf(batch, behind);
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_NE(patches[0].find("\"quote 4\""), std::string::npos) << patches[0];
    // The tab now behind gets nothing in turn.
    shown.SetText("quote 5");
    hidden.SetText("quote 5");
    ASSERT_TRUE(Say(R"({"t":"ready"})"));
    EXPECT_TRUE(PatchesOf(json::parse(sent.back()), front).empty());
    EXPECT_EQ(PatchesOf(json::parse(sent.back()), behind).size(), 1u);
}

TEST_F(DockViewTest, CaptionClicksReachTheSink)
{
    struct Sink : Docking::DockingEvents {
        std::vector<int> hits;
        void OnPaneCaptionHit(const Automation::DispatchPtr&, int x, int y, bool&) override
        {
            hits.insert(hits.end(), {x, y});
        }
    };
    auto sink = std::make_shared<Sink>();
    control.Advise(sink);
    ASSERT_TRUE(Say(Dock(R"("op":"hit","p":1,"x":280,"y":11)")));
    EXPECT_EQ(sink->hits, (std::vector<int>{280, 11}));
}

TEST_F(DockViewTest, MalformedGesturesAreRefusedAndLateOnesIgnored)
{
    const std::string before = control.SaveLayout();
    const struct {
        std::string message;
        const char* why;
    } bad[] = {
        {R"({"t":"dock","op":"close","p":1})", "bad docking message"},
        {Dock(R"("op":7)"), "bad docking message"},
        {Dock(R"("op":"close")"), "bad pane"},
        {Dock(R"("op":"close","p":"1")"), "bad pane"},
        {Dock(R"("op":"explode","p":1)"), "unknown docking operation"},
        {Dock(R"("op":"move","p":1,"to":"side","side":"middle")"), "bad side"},
        {Dock(R"("op":"move","p":1,"to":"float","x":0,"y":0,"width":0,"height":10)"), "bad floating rectangle"},
        {Dock(R"("op":"move","p":1,"to":"float","x":99999999,"y":0,"width":10,"height":10)"), "bad floating rectangle"},
        {Dock(R"("op":"move","p":1,"to":"pane","tp":2,"tab":"yes")"), "bad drop target"},
        {Dock(R"("op":"move","p":1,"to":"pane","tp":2,"tab":false)"), "bad drop target"},
        {Dock(R"("op":"move","p":1,"to":"moon")"), "bad drop target"},
        {Dock(R"("op":"move","p":1,"g":1,"to":"side","side":"left")"), "bad move"},
        {Dock(R"("op":"hit","p":1,"x":1.5,"y":0)"), "bad point"},
        {Dock(R"("op":"split","s":0,"i":0,"d":5)"), "bad splitter move"},
    };
    for (const auto& b : bad) {
        std::string why;
        EXPECT_FALSE(Say(b.message, &why)) << b.message;
        EXPECT_EQ(why, b.why) << b.message;
    }
    // Too late: a pane, a target or a control that is gone; a splitter that changed.
    EXPECT_TRUE(Say(Dock(R"("op":"close","p":42)")));
    EXPECT_TRUE(Say(Dock(R"("op":"move","p":1,"to":"pane","tp":42,"tab":true)")));
    EXPECT_TRUE(Say(R"({"t":"dock","h":999,"op":"close","p":1})"));
    EXPECT_TRUE(Say(Dock(R"("op":"split","s":9999,"i":0,"d":5)")));
    // While a modal dialog disables the main window, nothing moves.
    windows.Enable(main, false);
    EXPECT_TRUE(Say(Dock(R"("op":"move","p":1,"to":"side","side":"right")")));
    EXPECT_TRUE(Say(Dock(R"("op":"close","p":1)")));
    EXPECT_EQ(control.SaveLayout(), before);
}

}  // namespace
