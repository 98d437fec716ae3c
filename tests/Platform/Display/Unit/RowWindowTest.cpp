// Tables seen through a row window: a page holds only the rows it asked for,
// changes of other rows never reach it, and rows that come, go or move bring
// the window again.
#include "tests/Platform/Display/Unit/Fixture.h"
#include "Platform/Display/RowWindow.h"
#include "Platform/Html/OffPage.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace DisplayTest;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// A header row and `rows` rows of two cells: "r<i>" and the row's price.
std::string TableForm(int rows, bool marked = true)
{
    std::string html = "<html><body><table id=\"grid\"";
    if (marked)
        html += " rowwindow=\"1\"";
    html += "><tr><th>Ticker</th><th>Price</th></tr>";
    for (int r = 0; r < rows; ++r)
        html += "<tr id=\"r" + std::to_string(r) + "\"><td>r" + std::to_string(r) + "</td><td>" + std::to_string(r) +
            "</td></tr>";
    html += "</table></body></html>";
    return html;
}

class RowWindowFixture : public DesktopFixture {
protected:
    Html::Element Row(int i) const { return Find("#r" + std::to_string(i)); }
    std::string RowId(int i) const { return std::to_string(Row(i).Id()); }
    Html::Element Price(int i) const { return Row(i).Child(1); }
    std::string Table() const { return Id("#grid"); }

    // The patches of the last batch of one kind.
    std::vector<json::array> Patches(const std::string& kind) const
    {
        std::vector<json::array> found;
        const json::value batch = Last();
        for (const auto& group : batch.at("p").as_array())
            for (const auto& p : group.as_array().at(1).as_array())
                if (p.as_array().at(0) == kind.c_str())
                    found.push_back(p.as_array());
        return found;
    }
    json::array Window() const
    {
        const auto rw = Patches("rw");
        EXPECT_EQ(rw.size(), 1u);
        return rw.empty() ? json::array{} : rw.front();
    }
    // The rows of the window: ids of rows the page holds, "whole" for a row sent whole.
    static std::vector<std::string> Held(const json::array& rw)
    {
        std::vector<std::string> out;
        for (const auto& r : rw.at(4).as_array())
            out.push_back(r.is_array() ? "whole " + std::to_string(r.as_array().at(0).as_int64())
                                       : std::to_string(r.as_int64()));
        return out;
    }
    bool Ask(std::size_t first, std::size_t count)
    {
        return Say(R"({"t":"rows","w":)" + W() + R"(,"n":)" + Table() + R"(,"first":)" + std::to_string(first) +
                   R"(,"count":)" + std::to_string(count) + "}");
    }
    // A second page, ready, holding rows [first, first + count) of the table;
    // its batches go to sink.
    std::uint64_t SecondPage(std::vector<std::string>& sink, std::size_t first, std::size_t count)
    {
        const std::uint64_t second =
            desktop.Open([&sink](std::shared_ptr<const std::string> m) { sink.push_back(*m); });
        EXPECT_TRUE(desktop.Receive(second, R"({"t":"ready"})"));
        EXPECT_TRUE(desktop.Receive(second,
                                    R"({"t":"rows","w":)" + W() + R"(,"n":)" + Table() + R"(,"first":)" +
                                        std::to_string(first) + R"(,"count":)" + std::to_string(count) + "}"));
        EXPECT_TRUE(desktop.Receive(second, R"({"t":"ready"})"));
        return second;
    }
    void Ready()
    {
        const std::size_t before = sent.size();
        ASSERT_TRUE(Say(R"({"t":"ready"})"));
        desktop.Tick();
        ASSERT_EQ(sent.size(), before + 1) << "no batch";
    }
};

// What a grid does with its rows: a price moved writes the cell, unless the
// row is off the page; then the cell waits until the table hears that rows
// are back. Prices: the row's index, and what the test moved.
class PricesBehind : public Html::EventHandler {
public:
    std::map<int, std::string> prices;
    std::vector<Html::Element> rows;
    int backs = 0;  // how often the table heard of rows back
    // Rows off the page when the table last heard of rows back.
    std::size_t offWhenBack = 0;
    // The rows it heard of one by one.
    std::vector<Html::Element> rowsBack;
    // Rows added without cells: each gets its cell, "built", once back.
    std::vector<Html::Element> empty;

    void Move(int row, const std::string& price)
    {
        prices[row] = price;
        if (!Html::IsOffPage(rows[row]))
            rows[row].Child(1).SetText(price);
    }
    bool OnBehaviorEvent(const Html::Element& self, Html::Event& e) override
    {
        // Source: one row back, or the table when all are.
        if (e.cmd != Html::Behavior::TableRowsBack || e.sinking || (e.source != self && e.source.Parent() != self))
            return false;
        ++backs;
        if (e.source != self)
            rowsBack.push_back(e.source);
        offWhenBack = std::size_t(std::count_if(rows.begin(), rows.end(), Html::IsOffPage));
        for (const auto& [row, price] : prices)
            if (!Html::IsOffPage(rows[row]) && rows[row].Child(1).Text() != price)
                rows[row].Child(1).SetText(price);
        for (Html::Element& row : empty)
            if (!Html::IsOffPage(row) && row.ChildCount() == 0)
                row.Append(Html::Element::Create("td", "built"));
        return true;
    }
};

class OffPageFixture : public RowWindowFixture {
protected:
    std::shared_ptr<PricesBehind> grid = std::make_shared<PricesBehind>();

    void ShowGrid(int rows)
    {
        Show(TableForm(rows));
        for (int i = 0; i < rows; ++i)
            grid->rows.push_back(Row(i));
        Find("#grid").AttachHandler(grid);
    }
    std::vector<int> Off() const
    {
        std::vector<int> off;
        for (std::size_t i = 0; i < grid->rows.size(); ++i)
            if (Html::IsOffPage(grid->rows[i]))
                off.push_back(int(i));
        return off;
    }
};

}  // namespace

TEST_F(OffPageFixture, RowsNoPageHoldsAreOffThePageAndComeBackUpToDateInTheirWindow)
{
    ShowGrid(500);
    EXPECT_TRUE(Off().empty()) << "no display has the table yet";
    Connect();
    Ready();
    EXPECT_EQ(grid->backs, 100);  // the first window's rows, one by one
    std::vector<int> off = Off();
    ASSERT_EQ(off.size(), 400u);
    EXPECT_EQ(off.front(), 100);

    grid->Move(5, "5.5");
    grid->Move(300, "300.5");
    EXPECT_EQ(Price(300).Text(), "300");  // behind while away
    Ready();
    EXPECT_EQ(CountPatches(Last()), 1);

    // Scrolled down: the rows come up to date before they go whole, and what
    // that wrote is not sent again.
    ASSERT_TRUE(Ask(290, 30));
    Ready();
    EXPECT_EQ(grid->backs, 130);
    EXPECT_EQ(grid->offWhenBack, 370u);  // the rows sent are back first
    EXPECT_THAT(sent.back(), HasSubstr("[" + RowId(300) + ",\"tr\""));
    EXPECT_THAT(sent.back(), HasSubstr("\"300.5\""));
    EXPECT_EQ(CountPatches(Last()), 1);
    off = Off();
    EXPECT_EQ(off.size(), 470u);
    EXPECT_TRUE(Html::IsOffPage(Row(5))) << "the rows left behind are off again";
    EXPECT_FALSE(Html::IsOffPage(Row(300)));
    const std::size_t batches = sent.size();
    ASSERT_TRUE(Say(R"({"t":"ready"})"));
    desktop.Tick();
    EXPECT_EQ(sent.size(), batches) << "nothing left to send";

    // Back to the top: the row that moved meanwhile is up to date.
    grid->Move(5, "5.75");
    ASSERT_TRUE(Ask(0, 20));
    desktop.Tick();
    EXPECT_EQ(grid->backs, 150);
    EXPECT_THAT(sent.back(), HasSubstr("\"5.75\""));
}

// A row added to a windowed table is off the page from the start, so that
// whoever fills the table can leave it unwritten; one added inside the
// page's window is back, on its own, before it goes whole.
TEST_F(OffPageFixture, RowsAddedStartOffThePageUntilAWindowTakesThem)
{
    ShowGrid(300);
    Html::Element table = Find("#grid");
    EXPECT_FALSE(Html::RowsStartOffPage(table)) << "no display has the table yet";
    Connect();
    Ready();
    EXPECT_TRUE(Html::RowsStartOffPage(table));
    const auto add = [&](const std::string& name, std::size_t at) {
        Html::Element row = Html::Element::Create("tr");
        row.SetAttribute("id", name);
        table.Insert(row, at);
        for (const char* text : {"x", "1"}) {
            Html::Element cell = Html::Element::Create("td");
            row.Append(cell);
            cell.SetText(text);
        }
        return row;
    };
    const Html::Element deep = add("deep", 251);
    const Html::Element top = add("top", 1);
    grid->rowsBack.clear();
    Ready();
    EXPECT_TRUE(Html::IsOffPage(deep));
    EXPECT_FALSE(Html::IsOffPage(top));
    EXPECT_EQ(grid->rowsBack, std::vector<Html::Element>{top});
    EXPECT_THAT(sent.back(), HasSubstr("[" + std::to_string(top.Id()) + ",\"tr\""));
    EXPECT_THAT(sent.back(), Not(HasSubstr("\"deep\"")));

    // No longer windowed: they start on the page again.
    table.RemoveAttribute(Display::kRowWindowAttribute);
    Ready();
    EXPECT_FALSE(Html::RowsStartOffPage(table));
    EXPECT_FALSE(Html::IsOffPage(deep));
}

// A row added empty whose cell is built only as a window takes it: the cell
// goes with the row, and its changes then go only where the row is held.
TEST_F(OffPageFixture, ACellBuiltAsItsRowComesBackFollowsItsRow)
{
    ShowGrid(300);
    Connect();
    Ready();
    Html::Element row = Html::Element::Create("tr");
    Find("#grid").Insert(row, 1);
    grid->empty.push_back(row);
    Ready();
    ASSERT_EQ(row.ChildCount(), 1u);
    EXPECT_THAT(sent.back(), HasSubstr("[" + std::to_string(row.Id()) + ",\"tr\""));
    EXPECT_THAT(sent.back(), HasSubstr("\"built\""));
    Html::Element cell = row.Child(0);
    cell.SetText("seen");
    Ready();
    EXPECT_THAT(sent.back(), HasSubstr("\"seen\""));

    ASSERT_TRUE(Ask(200, 30));
    Ready();
    ASSERT_TRUE(Html::IsOffPage(row));
    cell.SetText("unseen");
    Price(205).SetText("205.5");  // a row the page holds now
    Ready();
    EXPECT_THAT(sent.back(), HasSubstr("\"205.5\""));
    EXPECT_THAT(sent.back(), Not(HasSubstr("unseen")));
}

// A window sent marks the rows it let go of, and looks at no other: a row
// elsewhere in the table is left as it is.
TEST_F(OffPageFixture, AWindowMarksOnlyTheRowsItLetGoOf)
{
    ShowGrid(300);
    Connect();
    Ready();
    Html::SetOffPage(Row(200), false);
    ASSERT_TRUE(Ask(0, 20));
    Ready();
    EXPECT_TRUE(Html::IsOffPage(Row(50)));
    EXPECT_TRUE(Html::IsOffPage(Row(99)));
    EXPECT_FALSE(Html::IsOffPage(Row(10)));
    EXPECT_FALSE(Html::IsOffPage(Row(200)));
}

TEST_F(OffPageFixture, ARowHeldByAnotherPageStaysOnTheirs)
{
    ShowGrid(400);
    Connect();
    Ready();
    std::vector<std::string> other;
    const std::uint64_t second = SecondPage(other, 0, 20);
    ASSERT_FALSE(HasFailure());
    // The first page scrolls away; the second still holds the first rows.
    ASSERT_TRUE(Ask(300, 20));
    Ready();
    EXPECT_FALSE(Html::IsOffPage(Row(5)));
    EXPECT_FALSE(Html::IsOffPage(Row(310)));
    EXPECT_TRUE(Html::IsOffPage(Row(50)));
    grid->Move(5, "5.5");
    ASSERT_TRUE(desktop.Receive(second, R"({"t":"ready"})"));
    EXPECT_THAT(other.back(), HasSubstr("\"5.5\""));
}

// A window no page shows (a tab behind another): none of its rows is held,
// so the grid writes none and the page gets nothing; shown again, its rows
// come whole and up to date in the batch that shows it.
TEST_F(OffPageFixture, AHiddenWindowsRowsAreOffThePageUntilItIsShownThenComeUpToDate)
{
    ShowGrid(300);
    Connect();
    Ready();
    ASSERT_EQ(Off().size(), 200u);
    windows.Show(main, false);
    Ready();  // the window list says it is hidden
    EXPECT_EQ(CountPatches(Last()), 0);
    EXPECT_EQ(Off().size(), 300u);
    grid->Move(5, "5.5");
    grid->Move(6, "6.5");
    EXPECT_EQ(Price(5).Text(), "5");
    const std::size_t batches = sent.size();
    ASSERT_TRUE(Say(R"({"t":"ready"})"));
    desktop.Tick();
    EXPECT_EQ(sent.size(), batches) << "nothing goes to a hidden window";
    // The page scrolls meanwhile: the rows it asks for wait as well.
    ASSERT_TRUE(Ask(0, 30));
    desktop.Tick();
    EXPECT_EQ(sent.size(), batches);

    windows.Show(main, true);
    desktop.Tick();
    ASSERT_EQ(sent.size(), batches + 1);
    EXPECT_EQ(Last().at("win").at("list").at(0).at("visible"), true);
    const json::array rw = Window();
    const std::vector<std::string> held = Held(rw);
    ASSERT_EQ(held.size(), 30u);
    EXPECT_EQ(held.front(), "whole " + RowId(0)) << "the page's old rows are stale";
    EXPECT_THAT(sent.back(), HasSubstr("\"5.5\""));
    EXPECT_THAT(sent.back(), HasSubstr("\"6.5\""));
    EXPECT_EQ(Off().size(), 270u);
}

TEST_F(OffPageFixture, ThePagesThatGoLetGoOfTheirRows)
{
    ShowGrid(300);
    Connect();
    Ready();
    std::vector<std::string> other;
    const std::uint64_t second = SecondPage(other, 250, 20);
    ASSERT_FALSE(HasFailure());
    ASSERT_FALSE(Html::IsOffPage(Row(260)));
    desktop.Close(second);
    EXPECT_TRUE(Html::IsOffPage(Row(260)));
    EXPECT_FALSE(Html::IsOffPage(Row(5))) << "still on the first page";
    grid->Move(260, "260.5");
    EXPECT_EQ(Price(260).Text(), "260");
}

TEST_F(OffPageFixture, ATableLetGoOfHasAllItsRowsBackUpToDate)
{
    ShowGrid(300);
    Connect();
    Ready();
    grid->Move(250, "250.5");
    ASSERT_FALSE(Off().empty());
    // No longer windowed: the page gets the document whole, every row in it.
    Find("#grid").RemoveAttribute(Display::kRowWindowAttribute);
    Ready();
    EXPECT_TRUE(Off().empty());
    EXPECT_EQ(Price(250).Text(), "250.5");
    EXPECT_THAT(sent.back(), HasSubstr("\"250.5\""));
}

// Rows held by one page, by another, and by none, each moved before the
// table stops being windowed: every page gets the document whole with every
// row's latest text, and nothing after it says the same again.
TEST_F(OffPageFixture, ATableNoLongerWindowedReachesEveryPageUpToDate)
{
    ShowGrid(300);
    Connect();
    Ready();
    std::vector<std::string> other;
    const std::uint64_t second = SecondPage(other, 250, 20);
    ASSERT_FALSE(HasFailure());
    grid->Move(5, "5.5");
    grid->Move(200, "200.5");
    grid->Move(260, "260.5");
    ASSERT_TRUE(Html::IsOffPage(Row(200)));
    Find("#grid").RemoveAttribute(Display::kRowWindowAttribute);
    grid->Move(7, "7.5");
    Ready();
    ASSERT_TRUE(desktop.Receive(second, R"({"t":"ready"})"));
    for (const std::string* batch : {&sent.back(), &other.back()}) {
        const json::value b = json::parse(*batch);
        ASSERT_EQ(b.at("docs").as_array().size(), 1u) << *batch;
        for (const char* price : {"\"5.5\"", "\"7.5\"", "\"200.5\"", "\"260.5\"", "\"299\""})
            EXPECT_THAT(*batch, HasSubstr(price));
    }
    EXPECT_TRUE(Off().empty());
    const std::size_t mine = sent.size(), theirs = other.size();
    ASSERT_TRUE(Say(R"({"t":"ready"})"));
    ASSERT_TRUE(desktop.Receive(second, R"({"t":"ready"})"));
    desktop.Tick();
    EXPECT_EQ(sent.size(), mine) << sent.back();
    EXPECT_EQ(other.size(), theirs) << other.back();
}

TEST_F(OffPageFixture, ADesktopThatGoesLeavesNoRowBehind)
{
    ShowGrid(300);
    auto own = std::make_unique<Display::Desktop>(windows, engine);
    const std::uint64_t page = own->Open([](std::shared_ptr<const std::string>) {});
    ASSERT_TRUE(own->Receive(page, R"({"t":"ready"})"));
    own->Tick();
    ASSERT_EQ(Off().size(), 200u);
    grid->Move(260, "260.5");
    const std::size_t recorded = Price(260).GetDocument()->Patches().size();
    own.reset();
    EXPECT_TRUE(Off().empty());
    EXPECT_EQ(Price(260).Text(), "260.5");
    // No page shows them: rows caught up record nothing to send.
    EXPECT_EQ(Price(260).GetDocument()->Patches().size(), recorded);
}

TEST_F(RowWindowFixture, TheDocumentCarriesTheHeaderAndTheFirstBatchTheFirstRows)
{
    Show(TableForm(500));
    Connect();
    EXPECT_THAT(sent[0], HasSubstr("\"Ticker\""));
    EXPECT_THAT(sent[0], Not(HasSubstr("\"r0\"")));
    Ready();
    const json::array rw = Window();
    EXPECT_EQ(rw.at(1).as_int64(), Find("#grid").Id());
    EXPECT_EQ(rw.at(2).as_int64(), 500);  // total
    EXPECT_EQ(rw.at(3).as_int64(), 0);  // first
    ASSERT_EQ(rw.at(4).as_array().size(), Display::kDefaultWindowRows);
    EXPECT_EQ(Held(rw).front(), "whole " + RowId(0));
    EXPECT_THAT(sent.back(), HasSubstr("\"r99\""));
    EXPECT_THAT(sent.back(), Not(HasSubstr("\"r100\"")));
}

TEST_F(RowWindowFixture, OnlyTheRowsThePageHoldsSendTheirChanges)
{
    Show(TableForm(500));
    Connect();
    Ready();
    Price(5).SetText("5.5");
    Price(300).SetText("300.5");
    Row(301).SetState(Html::State::Current);
    Ready();
    EXPECT_EQ(CountPatches(Last()), 1);
    EXPECT_THAT(sent.back(), HasSubstr("\"5.5\""));

    // Scrolled down: the rows come whole, with what changed while away.
    ASSERT_TRUE(Ask(290, 30));
    Ready();
    const json::array rw = Window();
    EXPECT_EQ(rw.at(3).as_int64(), 290);
    ASSERT_EQ(rw.at(4).as_array().size(), 30u);
    EXPECT_THAT(sent.back(), HasSubstr("\"300.5\""));
    EXPECT_THAT(sent.back(),
                HasSubstr("[" + RowId(301) + ",\"tr\",{\"id\":\"r301\"}," + std::to_string(Html::State::Current)));
    // ... and the rows left behind no longer send theirs.
    Price(5).SetText("5.75");
    Price(300).SetText("300.75");
    Ready();
    EXPECT_EQ(CountPatches(Last()), 1);
    EXPECT_THAT(sent.back(), HasSubstr("\"300.75\""));
}

TEST_F(RowWindowFixture, RowsStillHeldAreNamedNotSentAgain)
{
    Show(TableForm(500));
    Connect();
    Ready();
    ASSERT_TRUE(Ask(90, 20));
    Ready();
    const std::vector<std::string> held = Held(Window());
    ASSERT_EQ(held.size(), 20u);
    EXPECT_EQ(held[0], RowId(90));  // held since the first window
    EXPECT_EQ(held[9], RowId(99));
    EXPECT_EQ(held[10], "whole " + RowId(100));
}

TEST_F(RowWindowFixture, ASortSendsTheNewOrderByIdNotTheMoves)
{
    Show(TableForm(300));
    Connect();
    Ready();
    ASSERT_TRUE(Ask(0, 4));
    Html::Element table = Find("#grid");
    // Descending by the row's number: the last rows come first.
    const auto number = [](const Html::Element& row) { return std::stoi(row.Attribute("id").substr(1)); };
    table.SortChildren(1, table.ChildCount(),
                       [&](const Html::Element& a, const Html::Element& b) { return number(b) - number(a); });
    Ready();
    EXPECT_TRUE(Patches("m").empty());
    const json::array rw = Window();
    EXPECT_EQ(rw.at(2).as_int64(), 300);
    EXPECT_EQ(Held(rw),
              (std::vector<std::string>{"whole " + RowId(299), "whole " + RowId(298), "whole " + RowId(297),
                                        "whole " + RowId(296)}));
}

TEST_F(RowWindowFixture, RowsInsertedOrRemovedBringTheWindowWithTheNewTotal)
{
    Show(TableForm(300));
    Connect();
    Ready();
    ASSERT_TRUE(Ask(0, 3));
    Html::Element table = Find("#grid");
    Html::Element added = Html::Element::Create("tr");
    added.SetAttribute("id", "new");
    table.Insert(added, 1);  // at the top of the rows
    Row(250).Detach();
    Row(1).Detach();
    Ready();
    EXPECT_TRUE(Patches("i").empty());
    EXPECT_TRUE(Patches("d").empty());
    const json::array rw = Window();
    EXPECT_EQ(rw.at(2).as_int64(), 299);
    EXPECT_EQ(Held(rw), (std::vector<std::string>{"whole " + std::to_string(added.Id()), RowId(0), RowId(2)}));

    // A row gone from the page's window sends nothing; one inserted in it
    // sends its changes.
    added.SetAttribute("class", "fresh");
    Ready();
    EXPECT_THAT(sent.back(), HasSubstr("\"fresh\""));
}

TEST_F(RowWindowFixture, ARowAskedIntoViewBringsItsWindowThenTheScroll)
{
    Show(TableForm(1000));
    Connect();
    Ready();
    ASSERT_TRUE(Ask(0, 40));
    Row(700).SetState(Html::State::Current);
    Row(700).ScrollIntoView();
    Ready();
    EXPECT_TRUE(Patches("sv").empty());
    const json::array rw = Window();
    const std::int64_t first = rw.at(3).as_int64();
    EXPECT_LE(first, 700);
    EXPECT_GT(first + 40, 700);
    const auto sr = Patches("sr");
    ASSERT_EQ(sr.size(), 1u);
    EXPECT_EQ(sr[0].at(2).as_int64(), 700);
    // The scroll goes after the window that holds the row.
    EXPECT_LT(sent.back().find("\"rw\""), sent.back().find("\"sr\""));

    // A row held already is only scrolled to.
    Row(first + 1).ScrollIntoView();
    Ready();
    EXPECT_EQ(Window().at(3).as_int64(), first);
    EXPECT_EQ(Patches("sr").at(0).at(2).as_int64(), first + 1);
}

TEST_F(RowWindowFixture, ChangesWithinAFrameCoalesceToTheLastValue)
{
    Show(TableForm(200));
    Connect();
    Ready();
    for (int i = 0; i < 50; ++i) {
        Price(3).SetText(std::to_string(i));
        Price(150).SetText(std::to_string(i));
    }
    Ready();
    EXPECT_EQ(CountPatches(Last()), 1);
    EXPECT_THAT(sent.back(), HasSubstr("[\"t\"," + std::to_string(Price(3).Id()) + ",\"49\"]"));
}

TEST_F(RowWindowFixture, ATableMarkedLaterIsWindowedFromThen)
{
    Show(TableForm(300, false));
    Connect();
    EXPECT_THAT(sent[0], HasSubstr("\"r299\""));
    Find("#grid").SetAttribute("rowwindow", "1");
    Ready();
    const json::array rw = Window();
    EXPECT_EQ(rw.at(2).as_int64(), 300);
    // With the count of its header rows: the mark may reach the page after
    // the window, and the header is not among the rows the page drops.
    ASSERT_EQ(rw.size(), 6u);
    EXPECT_EQ(rw.at(5).as_int64(), 1);
    // The rows it held come whole: the page drops those not in the window.
    EXPECT_EQ(Held(rw).front(), "whole " + RowId(0));
    Price(200).SetText("gone");
    Price(1).SetText("here");
    Ready();
    EXPECT_THAT(sent.back(), HasSubstr("\"here\""));
    EXPECT_THAT(sent.back(), Not(HasSubstr("\"gone\"")));
}

TEST_F(RowWindowFixture, ABadAskIsRefusedAndOneForAGoneTableIgnored)
{
    Show(TableForm(10));
    Connect();
    Ready();
    EXPECT_FALSE(Say(R"({"t":"rows","w":)" + W() + R"(,"n":)" + Table() + R"(,"first":-1,"count":5})"));
    EXPECT_FALSE(Say(R"({"t":"rows","w":)" + W() + R"(,"n":)" + Table() + R"(,"first":0})"));
    EXPECT_FALSE(Say(R"({"t":"rows","w":999,"n":)" + Table() + R"(,"first":0,"count":5})"));
    EXPECT_TRUE(Say(R"({"t":"rows","w":)" + W() + R"(,"n":)" + Id("#r3") + R"(,"first":0,"count":5})"));
}

TEST_F(RowWindowFixture, ASecondPageHasAWindowOfItsOwn)
{
    Show(TableForm(400));
    Connect();
    Ready();
    std::vector<std::string> other;
    const std::uint64_t second = SecondPage(other, 300, 20);
    ASSERT_FALSE(HasFailure());
    ASSERT_THAT(other.back(), HasSubstr("\"rw\""));
    Price(310).SetText("310.5");
    Price(10).SetText("10.5");
    ASSERT_TRUE(desktop.Receive(second, R"({"t":"ready"})"));
    Ready();
    EXPECT_THAT(sent.back(), HasSubstr("\"10.5\""));
    EXPECT_THAT(sent.back(), Not(HasSubstr("\"310.5\"")));
    EXPECT_THAT(other.back(), HasSubstr("\"310.5\""));
    EXPECT_THAT(other.back(), Not(HasSubstr("\"10.5\"")));
}

// A list asked for again: the click empties it and says so, and the answer
// (its rows and their count) comes before the page is ready for the click's
// effect. A window's rows go as they are when the batch leaves, so what came
// with them goes in that batch too: the page never shows the answer's rows
// beside "No rows yet".
TEST_F(RowWindowFixture, RowsThatCameAfterAClickTravelWithWhatCameWithThem)
{
    class Emptied : public Html::EventHandler {
    public:
        bool OnMouse(const Html::Element& self, Html::Event& e) override
        {
            if (e.cmd != Html::Mouse::Click)
                return false;
            Html::Element table = self;
            while (table.ChildCount() > 1)
                table.Child(1).Detach();
            table.Parent().Select("#count").SetText("No rows yet");
            return false;
        }
    };
    std::string html = TableForm(3);
    html.insert(html.find("</body>"), "<span id=\"count\">3 rows</span>");
    Show(html);
    Connect();
    Ready();
    Find("#grid").AttachHandler(std::make_shared<Emptied>());
    ASSERT_TRUE(Say(R"({"t":"click","w":)" + W() + R"(,"n":)" + std::to_string(Price(0).Id()) + R"(,"m":0})"));
    ASSERT_EQ(Find("#count").Text(), "No rows yet");
    Html::Element table = Find("#grid");
    for (int i = 0; i < 5; ++i) {
        Html::Element row = Html::Element::Create("tr");
        row.SetAttribute("id", "a" + std::to_string(i));
        table.Insert(row, table.ChildCount());
    }
    Find("#count").SetText("5 rows");
    desktop.Tick();
    Ready();
    EXPECT_EQ(Window().at(2).as_int64(), 5);
    EXPECT_THAT(sent.back(), HasSubstr("\"5 rows\""));
    EXPECT_THAT(sent.back(), Not(HasSubstr("\"No rows yet\"")));
}
