// The desktop's batches: what a page is sent, coalesced and paced by its
// "ready", sent again or whole.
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

TEST_F(DesktopFixture, HelloHoldsEveryWindowAndDocumentWhole)
{
    Show(MainForm());
    Connect();
    ASSERT_EQ(sent.size(), 1u);
    const json::value hello = Last();
    EXPECT_EQ(hello.at("t"), "hello");
    const auto& list = hello.at("win").at("list").as_array();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].at("title"), "Colvane");
    EXPECT_EQ(list[0].at("w"), 1200);
    EXPECT_EQ(hello.at("win").at("active"), main);
    EXPECT_THAT(sent[0], HasSubstr("\"ESZ6\""));
    EXPECT_THAT(sent[0], HasSubstr("[" + Id("#buy") + ",\"button\""));
    // The form's own style sheet travels as text; its scripts stay in the program.
    EXPECT_THAT(sent[0], HasSubstr("font-weight: 600"));
    EXPECT_THAT(sent[0], HasSubstr("\"script\",{},0,[]"));
}

TEST_F(DesktopFixture, ABurstWithinOneFrameIsOneCoalescedBatch)
{
    Show(GridForm(50, 20));
    Connect();
    std::vector<Html::Element> cells = Find("#grid").SelectAll("td");
    ASSERT_EQ(cells.size(), 1000u);
    ASSERT_TRUE(Say(R"({"t":"ready"})"));
    for (int i = 0; i < 10000; ++i)
        cells[i % 1000].SetText(std::to_string(i));
    desktop.Tick();
    desktop.Tick();
    ASSERT_EQ(sent.size(), 2u);  // hello, then one batch
    const json::value batch = Last();
    EXPECT_EQ(CountPatches(batch), 1000);
    EXPECT_THAT(sent[1], HasSubstr("[\"t\"," + std::to_string(cells[999].Id()) + ",\"9999\"]"));
    EXPECT_THAT(sent[1], Not(HasSubstr("\"8999\"")));

    // Nothing more until the page has painted the batch.
    cells[0].SetText("x");
    desktop.Tick();
    EXPECT_EQ(sent.size(), 2u);
    ASSERT_TRUE(Say(R"({"t":"ready"})"));
    EXPECT_EQ(sent.size(), 3u);
    EXPECT_EQ(CountPatches(Last()), 1);
}

TEST_F(DesktopFixture, AReadyPageGetsEverythingThatChangedUpToNow)
{
    Show(GridForm(2, 2));
    Connect();
    std::vector<Html::Element> cells = Find("#grid").SelectAll("td");
    ASSERT_TRUE(Say(R"({"t":"ready"})"));
    cells[0].SetText("a");
    desktop.Tick();
    ASSERT_EQ(sent.size(), 2u);
    cells[1].SetText("b");
    desktop.Tick();  // collected while the page draws the last batch
    cells[2].SetText("c");
    cells[1].SetText("b2");
    ASSERT_TRUE(Say(R"({"t":"ready"})"));
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(CountPatches(Last()), 2);
    EXPECT_THAT(sent[2], HasSubstr("\"b2\""));
    EXPECT_THAT(sent[2], HasSubstr("\"c\""));
}

// The page holds a batch back only when it was collected before input the
// page sent since: each batch says how many input messages it follows.
TEST_F(DesktopFixture, EveryBatchSaysHowManyOfThePagesInputsItFollows)
{
    Show(GridForm(2, 2));
    Connect();
    const auto in = [&] { return Last().at("in").to_number<int>(); };
    ASSERT_TRUE(Say(R"({"t":"ready"})"));
    ASSERT_TRUE(Say(R"({"t":"screen","width":1600,"height":900})"));
    ASSERT_TRUE(Say(R"({"t":"minsize","w":)" + W() + R"(,"width":300,"height":200})"));
    Find("#c1_1").SetText("a");
    desktop.Tick();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(in(), 0);  // ready, screen and minsize are no input

    // A click while the page draws: its effect comes with the next ready.
    const std::string click = R"({"t":"click","w":)" + W() + R"(,"n":)" + Id("#c0_0") + R"(,"m":0})";
    ASSERT_TRUE(Say(click));
    ASSERT_EQ(sent.size(), 2u);
    ASSERT_TRUE(Say(R"({"t":"ready"})"));
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_THAT(sent[2], HasSubstr("\"hit 1\""));
    EXPECT_EQ(in(), 1);

    // A click on a page that is ready: its effect goes at once, and says so.
    ASSERT_TRUE(Say(R"({"t":"ready"})"));
    ASSERT_TRUE(Say(click));
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_THAT(sent[3], HasSubstr("\"hit 2\""));
    EXPECT_EQ(in(), 2);

    // A focus move and a window moved count as well; a page that connects
    // again counts from nothing.
    ASSERT_TRUE(Say(R"({"t":"focus","w":)" + W() + R"(,"n":)" + Id("#grid") + R"(,"q":1})"));
    ASSERT_TRUE(Say(R"({"t":"move","w":)" + W() + R"(,"x":10,"y":20})"));
    Find("#c1_1").SetText("b");
    ASSERT_TRUE(Say(R"({"t":"ready"})"));
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(in(), 4);
    desktop.CloseAll();
    Connect();
    ASSERT_TRUE(Say(R"({"t":"ready"})"));
    Find("#c1_1").SetText("c");
    desktop.Tick();
    EXPECT_EQ(in(), 0);
}

TEST_F(DesktopFixture, ABatchLeftUnappliedComesAgainMergedWithWhatChangedSince)
{
    Show(GridForm(2, 2));
    Connect();
    std::vector<Html::Element> cells = Find("#grid").SelectAll("td");
    ASSERT_TRUE(Say(R"({"t":"ready"})"));
    cells[0].SetText("a1");
    cells[1].SetText("b1");
    windows.SetTitle(main, "Quotes");
    desktop.Beep(0x30);
    desktop.Tick();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_FALSE(Last().as_object().contains("again"));

    // The page sent a click before this batch arrived: it asks for it again.
    cells[0].SetText("a2");
    cells[3].SetText("d2");
    ASSERT_TRUE(Say(R"({"t":"ready","again":true})"));
    ASSERT_EQ(sent.size(), 3u);
    const json::value again = Last();
    EXPECT_EQ(again.at("again"), true);
    EXPECT_EQ(CountPatches(again), 3);  // the first cell once, with its last text
    EXPECT_THAT(sent[2], HasSubstr("[\"t\"," + std::to_string(cells[0].Id()) + ",\"a2\"]"));
    EXPECT_THAT(sent[2], Not(HasSubstr("\"a1\"")));
    EXPECT_THAT(sent[2], HasSubstr("\"b1\""));
    EXPECT_THAT(sent[2], HasSubstr("\"d2\""));
    EXPECT_EQ(again.at("win").at("list").at(0).at("title"), "Quotes");
    EXPECT_EQ(again.at("beep"), json::parse("[48]"));

    // Once a batch is shown, nothing of it travels again.
    cells[2].SetText("c3");
    ASSERT_TRUE(Say(R"({"t":"ready"})"));
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(CountPatches(Last()), 1);
    EXPECT_FALSE(Last().as_object().contains("win"));
    EXPECT_FALSE(Last().as_object().contains("again"));
}

TEST_F(DesktopFixture, AReconnectStartsOverFromTheWholeDocuments)
{
    Show(MainForm());
    Connect();
    ASSERT_TRUE(Say(R"({"t":"ready"})"));
    Find("#result").SetText("changed while connected");
    desktop.Tick();
    ASSERT_EQ(sent.size(), 2u);
    desktop.Close(session);
    Find("#result").SetText("changed while away");
    Find("#quotes").Append(Html::Element::Create("tr"));
    desktop.Tick();
    Connect();  // the page reloaded
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Last().at("t"), "hello");
    EXPECT_THAT(sent[0], HasSubstr("changed while away"));
    EXPECT_THAT(sent[0], Not(HasSubstr("changed while connected")));
    // The new page is not sent what the hello already holds.
    ASSERT_TRUE(Say(R"({"t":"ready"})"));
    desktop.Tick();
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(DesktopFixture, AReloadedFormIsSentWhole)
{
    Show(MainForm());
    Connect();
    ASSERT_TRUE(Say(R"({"t":"ready"})"));
    Find("#result").SetText("before");
    view->LoadHtml(DialogForm());
    desktop.Tick();
    ASSERT_EQ(sent.size(), 2u);
    const json::value batch = Last();
    ASSERT_EQ(batch.at("docs").as_array().size(), 1u);
    EXPECT_THAT(sent[1], HasSubstr("New order"));
    EXPECT_EQ(CountPatches(batch), 0);
}

// A document sent whole holds no scroll position: a form that brings a row
// into view while its document waits to go whole (a window that opened while
// the page draws, a form loaded again) would otherwise show its list at the
// top. The request follows the document in its batch, also when the page
// asks for that batch again, and only then.
TEST_F(DesktopFixture, AScrollRequestFollowsTheDocumentSentWhole)
{
    Show(MainForm());
    Connect();
    ASSERT_TRUE(Say(R"({"t":"ready"})"));
    Find("#result").SetText("drawing");
    desktop.Tick();  // the page draws this batch; the next waits for its ready
    ASSERT_EQ(sent.size(), 2u);

    const Ui::WindowId pane = windows.Create({.title = "Ladder", .rect = Ui::Rect::FromSize(0, 0, 400, 300)});
    Html::View ladder(engine, pane);
    ladder.LoadHtml(MainForm(40));
    desktop.Tick();  // its document now waits to go whole
    Html::Element row = ladder.GetDocument().Select("#quotes").Child(20);
    row.ScrollIntoView();
    desktop.Tick();
    const std::string scroll = "[" + std::to_string(pane) + ",[[\"sv\"," + std::to_string(row.Id()) + "]]]";
    ASSERT_TRUE(Say(R"({"t":"ready"})"));
    ASSERT_EQ(sent.size(), 3u);
    ASSERT_EQ(Last().at("docs").as_array().size(), 1u);
    EXPECT_THAT(sent[2], HasSubstr(scroll));
    // Left unapplied: the document comes again, and the request with it.
    ASSERT_TRUE(Say(R"({"t":"ready","again":true})"));
    ASSERT_EQ(sent.size(), 4u);
    ASSERT_EQ(Last().at("docs").as_array().size(), 1u);
    EXPECT_THAT(sent[3], HasSubstr(scroll));
    // Shown: it does not come again.
    ASSERT_TRUE(Say(R"({"t":"ready"})"));
    Find("#result").SetText("next");
    desktop.Tick();
    EXPECT_THAT(sent.back(), Not(HasSubstr("\"sv\"")));

    // A form loaded again and scrolled in the same turn.
    ladder.LoadHtml(MainForm(30));
    Html::Element again = ladder.GetDocument().Select("#quotes").Child(25);
    again.ScrollIntoView();
    ASSERT_TRUE(Say(R"({"t":"ready"})"));
    desktop.Tick();
    EXPECT_THAT(sent.back(), HasSubstr("[" + std::to_string(pane) + ",[[\"sv\"," + std::to_string(again.Id()) + "]]]"));
}
TEST_F(DesktopFixture, StructuralChangesTravelWithTheirIds)
{
    Show(MainForm(2));
    Connect();
    ASSERT_TRUE(Say(R"({"t":"ready"})"));
    auto table = Find("#quotes");
    auto row = Html::Element::Create("tr");
    table.Append(row);
    row.SetInnerHtml("<td>NEW</td><td>1</td>");
    table.Child(1).Detach();
    table.SortChildren(1, 99, [](const Html::Element& a, const Html::Element& b) {
        return a.Child(0).Text() < b.Child(0).Text() ? -1 : 1;
    });
    desktop.Tick();
    ASSERT_EQ(sent.size(), 2u);
    const std::string& b = sent[1];
    EXPECT_THAT(b, HasSubstr("[\"i\"," + Id("#quotes") + ",3,[" + std::to_string(row.Id()) + ",\"tr\""));
    EXPECT_THAT(b,
                HasSubstr("[\"c\"," + std::to_string(row.Id()) + ",[[" + std::to_string(row.Child(0).Id()) +
                          ",\"td\",{},0,[\"NEW\"]]"));
    EXPECT_THAT(b, HasSubstr("[\"d\","));
    EXPECT_THAT(b, HasSubstr("[\"m\"," + Id("#quotes") + ",1,[1,0]]"));
}
