#include "Colvane/Grid/GridBhv.h"

#include <functional>
#include <limits>
#include <thread>

#include "CoreObjLib/AttrSignal.h"

#include "Platform/Html/Behaviors.h"
#include "Platform/Html/Document.h"
#include "Platform/Html/OffPage.h"
#include "Platform/System/ThreadCheck.h"
#include "tests/Colvane/Script/ScriptFixture.h"
#include "tests/Support/FakeSteadyClock.h"

using namespace ScriptTest;
using Platform::Html::Element;
using Platform::Html::Value;
namespace State = Platform::Html::State;
namespace pt = boost::posix_time;

namespace {

std::string Form(const std::string& tableAttrs = {}, const std::string& path = "Orders")
{
    return R"(<html><body>
<table id="grid" behavior="GridBhv" attrPath=")" +
        path + R"(" fixedrows="1" tabindex="0" )" + tableAttrs + R"(>
<tr><th attrPath="Ticker"></th><th attrPath="Price" Format="%'f">Price</th>
<th attrPath="Qty" EmptyValue="0" tdclass="num" tdstyle="color: red"></th><th attrPath="Active"></th>
<th attrPath="Placed" Format="%d.%m.%Y %H:%M"></th><th attrPath="Volume" dynamic="false" tdstyle="color: blue"></th>
<th>Note</th></tr>
</table>
<script>var inserted = 0; $("#grid").handleOnInsertRow = function(row) { inserted++; };</script>
</body></html>)";
}

constexpr const char* kRowsAfterTurn = R"(RowsAfterTurn="true")";

// The form without its row hook.
std::string WithoutRowHook(std::string form)
{
    const std::string hook = R"($("#grid").handleOnInsertRow = function(row) { inserted++; };)";
    form.erase(form.find(hook), hook.size());
    return form;
}

// A link that holds objects of two classes: a shelf of orders lists them, a
// shelf of notes pins one order where the other keeps its list (the same
// place among its attributes).
class Shelf : public Core::BizObjImpl<Shelf, Core::BizObj> {
public:
    Core::StringAttr<Shelf, 0> Label;
    static void DeclareAttrs(Decl& d) { COLVANE_ATTR(d, Label); }
};
class OrderShelf : public Core::BizObjImpl<OrderShelf, Shelf> {
public:
    Core::One2ManyAssocAttr<OrderShelf, Order, 0> Orders;
    static void DeclareAttrs(Decl& d) { COLVANE_ATTR(d, Orders); }
};
class NoteShelf : public Core::BizObjImpl<NoteShelf, Shelf> {
public:
    Core::One2OneAssocAttr<NoteShelf, Order, Core::HoldStrong, 0> Pinned;
    static void DeclareAttrs(Decl& d) { COLVANE_ATTR(d, Pinned); }
};
class Room : public Core::BizObjImpl<Room, Core::BizObj> {
public:
    Core::One2OneAssocAttr<Room, Shelf, Core::HoldStrong, 0> Current;
    static void DeclareAttrs(Decl& d) { COLVANE_ATTR(d, Current); }
};

void UseShelves()
{
    TestSupport::Use<Shelf>("Shelf");
    TestSupport::Use<OrderShelf>("OrderShelf");
    TestSupport::Use<NoteShelf>("NoteShelf");
    TestSupport::Use<Room>("Room");
}

std::shared_ptr<OrderShelf> ShelfOf(std::initializer_list<const char*> tickers)
{
    auto shelf = OrderShelf::Create();
    for (const char* ticker : tickers)
        shelf->Orders.AddObject(MakeOrder(ticker), true);
    return shelf;
}

std::shared_ptr<NoteShelf> PinningShelf()
{
    auto notes = NoteShelf::Create();
    notes->Pinned.SetObject(MakeOrder("PIN"), true);
    return notes;
}

class GridTest : public ScriptFixture {
protected:
    GridTest()
    {
        Grid::GridBhv::Register(engine.Behaviors());
        add = AddProcess<CountAddPrc, Order>("Add order", false, "New order", "add.png");
        edit = AddProcess<CountEditPrc, Order>("Edit order");
        AddProcess<CountDeletePrc, Order>("Delete order");
        AddProcess<CountPrc, Order>("Refresh");
        AddProcess<CountPrc, Order>("Cancel", true);
        AddProcess<CountPrc, StopOrder>("Trigger");
        for (auto& o : {MakeOrder("NQH7", 20000, 2), MakeOrder("ESZ6", 999.5, 0), MakeOrder("clf7", 1234.5, 10)})
            book->Orders.AddObject(o, true);
    }
    Element Table() { return Select("#grid"); }
    Grid::GridBhv& Bhv()
    {
        for (auto& h : Table().Handlers())
            if (auto g = std::dynamic_pointer_cast<Grid::GridBhv>(h))
                return *g;
        throw std::runtime_error("no grid");
    }
    // The texts of a column, top to bottom (header rows left out).
    std::string Column(std::size_t c)
    {
        std::string out;
        Element t = Table();
        for (std::size_t i = 1; i < t.ChildCount(); ++i) {
            if (i > 1)
                out += ',';
            out += t.Child(i).Child(c).Text();
        }
        return out;
    }
    Element Header(std::size_t c) { return Table().Child(0).Child(c); }
    Order& OrderAt(std::size_t i) { return static_cast<Order&>(*book->Orders.GetObjectAt(i)); }
    Platform::Html::Document& Doc() { return windows.back()->view.GetDocument(); }
    Value CallGrid(const std::string& method, const std::vector<Value>& args = {})
    {
        return Table().CallBehaviorScriptMethod(method, args).value_or(Value("unhandled"));
    }

    std::shared_ptr<Book> book = Book::Create();
    std::shared_ptr<CountAddPrc> add;
    std::shared_ptr<CountEditPrc> edit;
};

TEST_F(GridTest, RowsShowTheCollectionWithTheColumnsOfTheHeader)
{
    OrderAt(0).Active.Set(true, true);
    OrderAt(0).Placed.Set(pt::ptime(boost::gregorian::date(2026, 3, 20), pt::hours(9)), true);
    OrderAt(2).Volume.Set(7, true);
    Open(book, Form());
    EXPECT_EQ(Table().ChildCount(), 4u);
    EXPECT_EQ(Header(0).Text(), "Ticker");  // the attribute's screen name
    EXPECT_EQ(Header(1).Text(), "Price");
    // Sorted ascending by the first column, case-insensitively; marked visited.
    EXPECT_EQ(Column(0), "clf7,ESZ6,NQH7");
    EXPECT_TRUE(Header(0).HasState(State::Visited));
    EXPECT_EQ(Column(1), "1234.5000,999.5000,20000");
    EXPECT_EQ(Column(2), "10,,2");  // 0 is left blank
    EXPECT_EQ(Column(3), ",,\u2713");  // yes/no as a mark (below)
    EXPECT_EQ(Column(4), ",,20.03.2026 09:00");
    EXPECT_EQ(Column(5), "7,0,0");
    EXPECT_EQ(Column(6), ",,");
    Element qty = Table().Child(1).Child(2);
    EXPECT_EQ(qty.Attribute("class"), "num");
    EXPECT_FALSE(qty.HasAttribute("style"));
    EXPECT_EQ(Table().Child(1).Child(5).Attribute("style"), "color: blue");
    // Numbers stand right-aligned under right-aligned headers; texts and dates do not.
    for (std::size_t c : {1u, 2u, 5u}) {
        SCOPED_TRACE(c);
        EXPECT_EQ(Header(c).Attribute("class"), "num");
        EXPECT_EQ(Table().Child(1).Child(c).Attribute("class"), "num");
    }
    for (std::size_t c : {0u, 4u, 6u}) {
        SCOPED_TRACE(c);
        EXPECT_FALSE(Header(c).HasAttribute("class"));
        EXPECT_FALSE(Table().Child(1).Child(c).HasAttribute("class"));
    }
    EXPECT_EQ(Eval("inserted"), Value(3));
}

TEST_F(GridTest, RowsFollowTheLiveCollection)
{
    Open(book, Form());
    auto added = MakeOrder("AAPL", 10, 1);
    book->Orders.AddObject(added);
    loop.RunPending();  // rows join once the turn's notifications are over
    EXPECT_EQ(Column(0), "AAPL,clf7,ESZ6,NQH7");

    OrderAt(0).Qty.Set(5);  // NQH7
    OrderAt(0).Volume.Set(99);  // a column that does not follow
    EXPECT_EQ(Column(2), "1,10,,5");
    EXPECT_EQ(Column(5), "0,0,0,0");

    book->Orders.DeleteObject(book->Orders.GetObjectAt(1));  // ESZ6
    EXPECT_EQ(Column(0), "AAPL,clf7,NQH7");
    book->Orders.Clear();
    EXPECT_EQ(Table().ChildCount(), 1u);
    EXPECT_EQ(Bhv().RowCount(), 0u);
}

// What the form's row hook posts (the ladder brings its inside row into
// view that way) runs once the rows are in their sorted order.
TEST_F(GridTest, WhatTheRowHookPostsRunsOnTheSortedRows)
{
    std::string form = Form();
    const std::string hook = "inserted++;";
    form.replace(form.find(hook), hook.size(), "inserted++; document.body.postEvent(0x101);");
    form.replace(form.find("</script>"), 9,
                 "var top = ''; document.body.addEventListener('behavior', function(e) {"
                 " if (e.cmd != 0x101) return false; top = $('#grid').child(1).child(0).text; return true; });"
                 "</script>");
    Open(book, form);
    loop.RunPending();
    EXPECT_EQ(Eval("top"), Value("clf7"));
    book->Orders.AddObject(MakeOrder("AAPL", 10, 1));
    loop.RunPending();
    EXPECT_EQ(Column(0), "AAPL,clf7,ESZ6,NQH7");
    EXPECT_EQ(Eval("top"), Value("AAPL"));
}

// Rows added to a sorted grid, some above its rows, some between, some
// below: each stands at its place the moment it is added (the page may be
// shown at any moment, and a form may look the row up at once), or, with
// RowsAfterTurn, they join together once the turn is over, each at its
// place.
class SortedGridTest : public GridTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SortedGridTest, RowsAddedStandAtTheirPlaces)
{
    const bool afterTurn = GetParam();
    std::string form = Form(afterTurn ? kRowsAfterTurn : "");
    const std::string price = R"(<th attrPath="Price" Format="%'f">)";
    form.replace(form.find(price), price.size(), R"(<th attrPath="Price" Format="%g" sort="desc">)");
    Open(book, form);
    EXPECT_EQ(Column(1), "20000,1234.5,999.5");
    for (const double p : {30000.0, 1000.0, 1.0, 1234.5, 25000.0})
        book->Orders.AddObject(MakeOrder("X", p, 1));
    if (afterTurn) {
        EXPECT_EQ(Column(1), "20000,1234.5,999.5");
        loop.RunPending();
    }
    EXPECT_EQ(Column(1), "30000,25000,20000,1234.5,1234.5,1000,999.5,1");
    // Among equal prices the new row follows the old, as the stable sort
    // leaves it.
    EXPECT_EQ(Column(0), "X,X,NQH7,clf7,X,X,ESZ6,X");
}

INSTANTIATE_TEST_SUITE_P(AtOnceOrAfterTheTurn, SortedGridTest, ::testing::Bool());

// Objects that come and go within one turn of the loop (most orders of a
// running strategy) never cost a row: no row is built, the form's row hook
// is not called, the page gets no change. One added again after its
// removal gets one row.
TEST_F(GridTest, AnObjectAddedAndRemovedInOneTurnNeverGetsARow)
{
    Open(book, Form(kRowsAfterTurn));
    Doc().ClearPatches();
    auto passing = MakeOrder("PASS", 1, 1);
    auto back = MakeOrder("BACK", 2, 1);
    book->Orders.AddObject(passing);
    book->Orders.AddObject(back);
    book->Orders.DeleteObject(passing);
    book->Orders.DeleteObject(back);
    book->Orders.AddObject(back);
    loop.RunPending();
    EXPECT_EQ(Column(0), "BACK,clf7,ESZ6,NQH7");
    EXPECT_EQ(Bhv().RowCount(), 4u);
    EXPECT_EQ(Eval("inserted"), Value(4));
    for (const Platform::Html::Patch& patch : Doc().TakePatches())
        EXPECT_EQ(patch.text.value_or("").find("PASS"), std::string::npos);
}

// The form's row hook changes the collection while the turn's rows are
// built after it: an object it removes that was still waiting gets no row,
// one it adds joins the same pass at its sorted place.
TEST_F(GridTest, ObjectsTheRowHookAddsOrRemovesDuringThePassAreFollowed)
{
    std::string form = Form(kRowsAfterTurn);
    const std::string hook = "inserted++;";
    form.replace(form.find(hook), hook.size(),
                 "inserted++; var o = $('#grid').GetRowObject(row); if (o.GetAttrValue('Ticker') == 'AAA') "
                 "o.SetAttrValue('Qty', 77);");
    Open(book, form);
    auto first = MakeOrder("AAA", 1, 1);
    auto waiting = MakeOrder("BBB", 1, 1);
    auto late = MakeOrder("CCC", 1, 1);
    Core::ConnectionGuard guard;
    Core::Subscribe(
        first->Qty,
        [&](const Core::IAttrChangedInfo&) {
            book->Orders.DeleteObject(waiting);
            book->Orders.AddObject(late);
        },
        guard.Get());
    book->Orders.AddObject(first);
    book->Orders.AddObject(waiting);
    loop.RunPending();
    EXPECT_EQ(Column(0), "AAA,CCC,clf7,ESZ6,NQH7");
    EXPECT_EQ(Bhv().RowCount(), 5u);
    EXPECT_EQ(Eval("inserted"), Value(5));
    // Nothing is left waiting: the removed one added back gets its row.
    book->Orders.AddObject(waiting);
    loop.RunPending();
    EXPECT_EQ(Column(0), "AAA,BBB,CCC,clf7,ESZ6,NQH7");
}

// Adds and removes over several turns leave the rows in their sorted order,
// and the row the trader chose stays chosen while it stays.
TEST_F(GridTest, RowsComingAndGoingOverTurnsKeepTheSortAndTheChosenRow)
{
    Open(book, Form(kRowsAfterTurn));
    Table().Child(3).SetState(State::Current);  // NQH7
    const auto chosen = [&] { return Eval("$('#grid').GetSelectedObj().GetAttrValue('Ticker')"); };
    auto aapl = MakeOrder("AAPL", 1, 1);
    book->Orders.AddObject(aapl);
    book->Orders.DeleteObject(book->Orders.GetObjectAt(1));  // ESZ6
    EXPECT_EQ(chosen(), Value("NQH7"));
    loop.RunPending();
    EXPECT_EQ(Column(0), "AAPL,clf7,NQH7");
    book->Orders.AddObject(MakeOrder("ZZZ", 1, 1));
    book->Orders.AddObject(MakeOrder("BBB", 1, 1));
    book->Orders.DeleteObject(aapl);
    loop.RunPending();
    EXPECT_EQ(Column(0), "BBB,clf7,NQH7,ZZZ");
    EXPECT_EQ(chosen(), Value("NQH7"));
    EXPECT_TRUE(Table().Child(3).HasState(State::Current));
}

TEST_F(GridTest, ADuplicateGetsNoRow)
{
    Open(book, Form());
    LogCapture log;
    Bhv().InsertRow(book->Orders.GetObjectAt(0));
    EXPECT_EQ(Table().ChildCount(), 4u);
    EXPECT_NE(log.Text().find("Try to insert row with duplicated OID"), std::string::npos);
}

TEST_F(GridTest, ReplacingALinkOnThePathReloadsTheRows)
{
    auto desk = Desk::Create();
    desk->Current.SetObject(book, true);
    Open(desk, Form({}, "Current.Orders"));
    EXPECT_EQ(Column(0), "clf7,ESZ6,NQH7");
    auto other = Book::Create();
    other->Orders.AddObject(MakeOrder("ZNH7"), true);
    desk->Current.SetObject(other);
    EXPECT_EQ(Column(0), "ZNH7");
    book->Orders.AddObject(MakeOrder("OLD"));
    other->Orders.AddObject(MakeOrder("GCG7"));
    loop.RunPending();
    EXPECT_EQ(Column(0), "GCG7,ZNH7");
    EXPECT_EQ(Eval("$('#grid').GetMainObject() !== null"), Value(true));
}

TEST_F(GridTest, ACellThroughALinkFollowsTheLinksNewTargetAndLeavesTheOld)
{
    auto first = Book::Create();
    first->Name.Set("First", true);
    auto second = Book::Create();
    second->Name.Set("Second", true);
    for (std::size_t i = 0; i < book->Orders.GetCount(); ++i)
        OrderAt(i).Book.SetObject(i == 0 ? first : nullptr, true);
    Open(book, R"(<html><body><table id="grid" behavior="GridBhv" attrPath="Orders" fixedrows="1" Sortable="false">
<tr><th attrPath="Ticker"></th><th attrPath="Book.Name"></th></tr></table></body></html>)");
    EXPECT_EQ(Column(1), "First,,");
    OrderAt(0).Book.SetObject(second);
    OrderAt(1).Book.SetObject(first);  // an empty link taking a target
    EXPECT_EQ(Column(1), "Second,First,");
    second->Name.Set("Second*");
    first->Name.Set("First*");
    EXPECT_EQ(Column(1), "Second*,First*,");
    // A link emptied: its cell empty, not the old target's value.
    OrderAt(0).Book.SetObject(nullptr);
    EXPECT_EQ(Column(1), ",First*,");
}

// A link on the way that changes only its read-only mark (a leg's instrument
// when its strategy starts) leaves the cell on the target's value; a column
// ending at the link still shows the link's key.
TEST_F(GridTest, ALinkOnThePathLockedOrFreedLeavesTheCellOnItsTargetsValue)
{
    auto first = Book::Create();
    first->Name.Set("First", true);
    OrderAt(0).Book.SetObject(first, true);
    Open(book, R"(<html><body><table id="grid" behavior="GridBhv" attrPath="Orders" fixedrows="1" Sortable="false">
<tr><th attrPath="Ticker"></th><th attrPath="Book.Name"></th><th attrPath="Book"></th></tr></table></body></html>)");
    const std::string key = first->GetOID().ToString();
    ASSERT_EQ(Column(1), "First,,");
    ASSERT_EQ(Table().Child(1).Child(2).Text(), key);
    for (const bool locked : {true, false}) {
        OrderAt(0).Book.SetReadOnly(locked);
        EXPECT_EQ(Column(1), "First,,") << locked;
        EXPECT_EQ(Table().Child(1).Child(2).Text(), key) << locked;
    }
    first->Name.Set("First*");
    EXPECT_EQ(Column(1), "First*,,");
}

TEST_F(GridTest, AFlashingColumnMarksEveryMoveOfItsNumberAndNothingElse)
{
    Open(book, R"(<html><body><table id="grid" behavior="GridBhv" attrPath="Orders" fixedrows="1" Sortable="false">
<tr><th attrPath="Ticker"></th><th attrPath="Price" Flash="true" tdclass="px"></th><th attrPath="Qty"></th></tr>
</table></body></html>)");
    Element price = Table().Child(1).Child(1);
    Element qty = Table().Child(1).Child(2);
    EXPECT_EQ(price.Attribute("class"), "px num");
    const std::pair<double, const char*> moves[] = {
        {20001, "px num tick-up"},   {20002, "px num tick-up"},
        {20002, "px num tick-up"},  // the same number: no move, the mark as it was
        {19000, "px num tick-down"}, {18000, "px num tick-down"},
        {18500, "px num tick-up"}};
    for (const auto& [value, classes] : moves) {
        OrderAt(0).Price.Set(value);
        EXPECT_EQ(price.Attribute("class"), classes) << value;
    }
    OrderAt(0).Qty.Set(7);
    EXPECT_EQ(qty.Attribute("class"), "num");  // a column without Flash
}

// The mark stays 500 ms after the number's last move, then the grid's own
// timer takes it off; cells that did not move since keep no mark.
TEST_F(GridTest, AChangeMarkGoesOffOnItsOwnAfterTheLastMove)
{
    TestSupport::FakeSteadyClock clock;
    Open(book, R"(<html><body><table id="grid" behavior="GridBhv" attrPath="Orders" fixedrows="1" Sortable="false">
<tr><th attrPath="Ticker"></th><th attrPath="Price" Flash="true"></th><th attrPath="Volume" Flash="true"></th></tr>
</table></body></html>)");
    Element price = Table().Child(1).Child(1);
    Element volume = Table().Child(1).Child(2);
    const auto sweep = [&](std::chrono::milliseconds step) {
        clock.Advance(step);
        loop.RunFor(std::chrono::milliseconds(250));  // the sweep runs every 100 ms
    };
    OrderAt(0).Price.Set(20001);
    OrderAt(0).Volume.Set(5);
    sweep(std::chrono::milliseconds(300));
    OrderAt(0).Price.Set(20002);  // moves again: its mark lasts from here
    sweep(std::chrono::milliseconds(199));
    EXPECT_EQ(volume.Attribute("class"), "num tick-up");  // 499 ms
    sweep(std::chrono::milliseconds(1));
    EXPECT_EQ(volume.Attribute("class"), "num");  // 500 ms
    EXPECT_EQ(price.Attribute("class"), "num tick-up");  // 200 ms since its move
    sweep(std::chrono::milliseconds(300));
    EXPECT_EQ(price.Attribute("class"), "num");
    // With no mark left the sweep stops (an idle grid wakes for nothing); a
    // later move starts it again.
    EXPECT_EQ(loop.RunFor(std::chrono::milliseconds(250)), 0u);
    OrderAt(0).Price.Set(19000);
    EXPECT_EQ(price.Attribute("class"), "num tick-down");
    sweep(std::chrono::milliseconds(500));
    EXPECT_EQ(price.Attribute("class"), "num");
}

// A grid closed or reloaded while a mark is up: its sweep ends with it.
TEST_F(GridTest, TheSweepOfAGridThatIsGoneEnds)
{
    const std::string form =
        R"(<html><body><table id="grid" behavior="GridBhv" attrPath="Orders" fixedrows="1" Sortable="false">
<tr><th attrPath="Ticker"></th><th attrPath="Price" Flash="true"></th></tr></table></body></html>)";
    for (const bool reload : {false, true}) {
        SCOPED_TRACE(reload);
        Open(book, form);
        OrderAt(0).Price.Set(OrderAt(0).Price.Get() + 1);
        EXPECT_EQ(Table().Child(1).Child(1).Attribute("class"), "num tick-up");
        if (reload)
            windows.back()->view.LoadHtml(form);
        else
            windows.clear();
        loop.RunFor(std::chrono::milliseconds(150));  // the sweep finds its grid gone
        EXPECT_EQ(loop.RunFor(std::chrono::milliseconds(250)), 0u);
    }
}

// The form's row hook may put cells of its own before the grid's: the mark
// still goes off the cell it was set on.
TEST_F(GridTest, AMarkGoesOffItsOwnCellWhenTheFormAddsCells)
{
    TestSupport::FakeSteadyClock clock;
    Open(book, R"(<html><body><table id="grid" behavior="GridBhv" attrPath="Orders" fixedrows="1" Sortable="false">
<tr><th attrPath="Ticker"></th><th attrPath="Price" Flash="true"></th></tr></table>
<script>$("#grid").handleOnInsertRow = function(row) { row.insert(document.createElement("td"), 0); };</script>
</body></html>)");
    Element row = Table().Child(1);
    ASSERT_EQ(row.ChildCount(), 3u);
    OrderAt(0).Price.Set(20001);
    EXPECT_EQ(row.Child(2).Attribute("class"), "num tick-up");
    clock.Advance(Grid::kChangeMarkTime);
    loop.RunFor(std::chrono::milliseconds(250));
    EXPECT_EQ(row.Child(2).Attribute("class"), "num");
    EXPECT_EQ(row.Child(1).Attribute("class"), "");  // the ticker's cell
    EXPECT_EQ(row.Child(0).Attribute("class"), "");
}

TEST_F(GridTest, HeaderClicksSortByTheValuesType)
{
    OrderAt(0).Placed.Set(pt::ptime(boost::gregorian::date(2026, 1, 2)), true);
    OrderAt(1).Placed.Set(pt::ptime(boost::gregorian::date(2025, 12, 31)), true);
    Open(book, Form());
    struct Case {
        std::size_t column;
        std::string ascending;  // tickers, top to bottom
    };
    const Case cases[] = {
        {1, "ESZ6,clf7,NQH7"},  // numbers, not their grouped texts
        {2, "ESZ6,NQH7,clf7"},  // the blank cell holds 0
        {4, "clf7,ESZ6,NQH7"},  // no date first, then in time order
        {0, "clf7,ESZ6,NQH7"},  // text without case
    };
    for (const Case& c : cases) {
        Doc().Click(Header(c.column));  // a new column keeps the direction: ascending
        EXPECT_EQ(Column(0), c.ascending) << c.column;
        EXPECT_TRUE(Header(c.column).HasState(State::Visited));
        Doc().Click(Header(c.column));  // the same column again: descending
        EXPECT_TRUE(Header(c.column).HasState(State::Checked));
        Doc().Click(Header(c.column));  // and back
        EXPECT_EQ(Column(0), c.ascending) << c.column;
    }
    Doc().Click(Header(1));
    Doc().Click(Header(1));
    EXPECT_EQ(Column(0), "NQH7,clf7,ESZ6");
    EXPECT_TRUE(Bhv().IsDescending());
}

// A row that no page holds is not written while its values move, and a sort
// still goes by the values; back on a page, it shows them at once, a number
// that moved meanwhile without a mark (the page saw no move), and follows
// again as any row.
TEST_F(GridTest, ARowNoPageHoldsCatchesUpWhenItIsBack)
{
    Open(book, R"(<html><body><table id="grid" behavior="GridBhv" attrPath="Orders" fixedrows="1">
<tr><th attrPath="Ticker"></th><th attrPath="Price" Flash="true"></th><th attrPath="Qty"></th></tr>
</table></body></html>)");
    const auto rowOf = [&](const std::string& ticker) {
        for (std::size_t i = 1; i < Table().ChildCount(); ++i)
            if (Table().Child(i).Child(0).Text() == ticker)
                return Table().Child(i);
        return Element();
    };
    Element nq = rowOf("NQH7");
    Element cl = rowOf("clf7");
    ASSERT_TRUE(nq && cl);
    Platform::Html::SetOffPage(nq, true);
    const std::string price = nq.Child(1).Text();
    const std::string qty = nq.Child(2).Text();
    OrderAt(0).Price.Set(1);  // NQH7
    OrderAt(0).Qty.Set(3);
    OrderAt(2).Price.Set(1);  // clf7, on a page
    EXPECT_EQ(nq.Child(1).Text(), price);
    EXPECT_EQ(nq.Child(2).Text(), qty);
    EXPECT_EQ(nq.Child(1).Attribute("class"), "num");
    EXPECT_EQ(cl.Child(1).Attribute("class"), "num tick-down");

    Doc().Click(Header(1));  // by price: the values, not the texts shown
    EXPECT_EQ(Column(0), "clf7,NQH7,ESZ6");

    Platform::Html::SetOffPage(nq, false);
    Table().SendEvent(Platform::Html::Behavior::TableRowsBack, Table());
    EXPECT_EQ(nq.Child(1).Text(), cl.Child(1).Text());
    EXPECT_EQ(nq.Child(2).Text(), "3");
    EXPECT_EQ(nq.Child(1).Attribute("class"), "num");
    OrderAt(0).Price.Set(2);
    EXPECT_EQ(nq.Child(1).Attribute("class"), "num tick-up");
    EXPECT_NE(nq.Child(1).Text(), cl.Child(1).Text());
}

// A row added while the table's new rows start off the page is built
// without cells, or with empty ones for a form's row hook (it may mark
// them), and follows nothing; a page taking it fills it, fixed columns too,
// and from then on it follows its object.
TEST_F(GridTest, ARowAddedOffThePageIsFilledOnlyWhenAPageTakesIt)
{
    for (const bool hook : {true, false}) {
        SCOPED_TRACE(hook);
        windows.clear();
        Open(book, hook ? Form() : WithoutRowHook(Form()));
        Platform::Html::SetRowsStartOffPage(Table(), true);
        auto added = MakeOrder("AAPL", 10, 1);
        added->Volume.Set(7, true);
        book->Orders.AddObject(added);
        loop.RunPending();
        const Element row = Table().Child(1);  // at its sorted place
        ASSERT_TRUE(Platform::Html::IsOffPage(row));
        if (hook) {
            EXPECT_EQ(Eval("inserted"), Value(4));
            EXPECT_EQ(Column(0), ",clf7,ESZ6,NQH7");
            EXPECT_EQ(Column(5), ",0,0,0");
            EXPECT_EQ(row.Child(2).Attribute("class"), "num");
        } else {
            EXPECT_EQ(row.ChildCount(), 0u);
        }
        added->Qty.Set(3);
        EXPECT_EQ(Column(2), ",10,,2");

        // Another row back changes nothing of it.
        Table().SendEvent(Platform::Html::Behavior::TableRowsBack, Table().Child(2));
        EXPECT_EQ(row.Child(0).Text(), "");
        Platform::Html::SetOffPage(row, false);
        Table().SendEvent(Platform::Html::Behavior::TableRowsBack, row);
        EXPECT_EQ(Column(0), "AAPL,clf7,ESZ6,NQH7");
        EXPECT_EQ(Column(2), "3,10,,2");
        EXPECT_EQ(Column(5), "7,0,0,0");
        EXPECT_EQ(row.Child(2).Attribute("class"), "num");
        EXPECT_EQ(row.Child(5).Attribute("style"), "color: blue");
        added->Qty.Set(4);
        added->Volume.Set(8);  // a column that does not follow
        EXPECT_EQ(Column(2), "4,10,,2");
        EXPECT_EQ(Column(5), "7,0,0,0");
        book->Orders.DeleteObject(added);
    }
}

// A row joins its table built whole, as one change: with its cells, or, in
// a table whose rows start off the page, as its id alone (it has no cells
// yet, and no page takes it from that change).
TEST_F(GridTest, ARowJoinsItsTableWholeInOneChange)
{
    Open(book, WithoutRowHook(Form()));
    for (const bool offPage : {false, true}) {
        SCOPED_TRACE(offPage);
        Platform::Html::SetRowsStartOffPage(Table(), offPage);
        Doc().ClearPatches();
        book->Orders.AddObject(MakeOrder("AAPL", 10, offPage ? 5 : 4));
        loop.RunPending();
        const std::vector<Platform::Html::Patch> patches = Doc().TakePatches();
        ASSERT_EQ(patches.size(), 1u);
        EXPECT_EQ(patches[0].kind, Platform::Html::Patch::Kind::Inserted);
        EXPECT_EQ(patches[0].node, Table().Id());
        EXPECT_EQ(patches[0].ids.size(), offPage ? 1u : 8u);  // the row and its seven cells
        if (offPage)
            EXPECT_FALSE(patches[0].text);
        else
            EXPECT_NE(patches[0].text.value_or("").find(">AAPL</td>"), std::string::npos);
    }
}

// A yes/no column shows a check mark for yes and nothing for no, centred
// ("flag"); the cell's accessible name and tooltip say "Yes" or "No". The
// mark follows the attribute, and sorting goes by the value, not the mark.
TEST_F(GridTest, YesNoColumnsShowAMarkThatSaysWhatItMeans)
{
    OrderAt(1).Active.Set(true, true);  // ESZ6
    Open(book, Form(R"(Sortable="true")"));
    ASSERT_EQ(Column(0), "clf7,ESZ6,NQH7");
    EXPECT_EQ(Header(3).Attribute("class"), "flag");
    struct Expect {
        std::size_t row;
        const char* text;
        const char* name;
    };
    auto check = [&](std::initializer_list<Expect> rows) {
        for (const Expect& e : rows) {
            SCOPED_TRACE(e.row);
            Element cell = Table().Child(e.row).Child(3);
            EXPECT_EQ(cell.Text(), e.text);
            EXPECT_EQ(cell.Attribute("aria-label"), e.name);
            EXPECT_EQ(cell.Attribute("title"), e.name);
            EXPECT_EQ(cell.Attribute("class"), "flag");
        }
    };
    check({{1, "", "No"}, {2, "\u2713", "Yes"}, {3, "", "No"}});
    // Live: the mark and its name change with the attribute.
    OrderAt(1).Active.Set(false);
    OrderAt(2).Active.Set(true);  // clf7
    check({{1, "\u2713", "Yes"}, {2, "", "No"}, {3, "", "No"}});
    // Sorted by the value: no before yes, yes first descending.
    Doc().Click(Header(3));
    EXPECT_EQ(Column(0), "ESZ6,NQH7,clf7");
    Doc().Click(Header(3));
    EXPECT_EQ(Column(0), "clf7,ESZ6,NQH7");
    // A class of the form's own keeps the mark's.
    Open(book, R"(<html><body><table id="grid" behavior="GridBhv" attrPath="Orders" fixedrows="1">
<tr><th attrPath="Ticker"></th><th attrPath="Active" tdclass="held"></th></tr></table></body></html>)",
         8);
    EXPECT_EQ(Table().Child(1).Child(1).Attribute("class"), "held flag");
}

TEST_F(GridTest, EqualKeysKeepTheirOrder)
{
    for (auto* t : {"B1", "B2", "B3"})
        book->Orders.AddObject(MakeOrder(t, 1, 0), true);
    Open(book, Form(R"(Sortable="true")"));
    EXPECT_EQ(Column(0), "B1,B2,B3,clf7,ESZ6,NQH7");
    Doc().Click(Header(3));  // every Active is false
    EXPECT_EQ(Column(0), "B1,B2,B3,clf7,ESZ6,NQH7");
    Doc().Click(Header(3));
    EXPECT_EQ(Column(0), "B1,B2,B3,clf7,ESZ6,NQH7");
}

TEST_F(GridTest, WithoutSortingRowsKeepTheCollectionOrder)
{
    Open(book, Form(R"(Sortable="false" InsertAtTop="true")"));
    EXPECT_EQ(Column(0), "clf7,ESZ6,NQH7");  // each new row on top
    Doc().Click(Header(1));
    EXPECT_EQ(Column(0), "clf7,ESZ6,NQH7");
    EXPECT_FALSE(Header(0).HasState(State::Visited));
}

TEST_F(GridTest, SelectionMenuAndProcessRuns)
{
    Open(book, Form());
    // The menu: available, visible processes by name.
    EXPECT_EQ(Eval("$('#grid').GetProcessMenu().map(function(p) { return p.name; }).join('|')"),
              Value("Add order|Delete order|Edit order|Refresh"));
    EXPECT_EQ(Eval("var m = $('#grid').GetProcessMenu()[0]; m.screenName + ' ' + m.icon"), Value("New order add.png"));
    EXPECT_EQ(Eval("$('#grid').GetProcessMenu()[2].icon === undefined"), Value(true));

    // Nothing selected: a double click adds, on the collection's owner.
    Doc().DoubleClick(Table().Child(2).Child(0));
    ASSERT_EQ(Runs().size(), 1u);
    EXPECT_EQ(Runs()[0].process, "Add order");
    EXPECT_TRUE(Runs()[0].selection.empty());
    EXPECT_EQ(Runs()[0].target, book);
    EXPECT_EQ(Runs()[0].window, 7);

    Doc().Click(Table().Child(1).Child(0));  // clf7 current
    Doc().Click(Table().Child(3).Child(0), Platform::Html::Key::Control);  // NQH7 checked too
    EXPECT_EQ(Eval("$('#grid').GetSelectedObjects().map(function(o) { return o.GetAttrValue('Ticker'); }).join()"),
              Value("NQH7,clf7"));
    EXPECT_EQ(Eval("$('#grid').GetSelectedObj().GetAttrValue('Ticker')"), Value("NQH7"));
    EXPECT_EQ(Eval("$('#grid').GetRowObject($('#grid').child(2)).GetAttrValue('Ticker')"), Value("ESZ6"));
    EXPECT_EQ(Eval("$('#grid').GetRowObject($('#grid').child(0))"), Value::Null());

    Doc().DoubleClick(Table().Child(1).Child(1));
    EXPECT_EQ(Runs().back().process, "Edit order");
    EXPECT_EQ(Runs().back().selection.size(), 2u);

    Doc().SetFocus(Table());
    Doc().KeyDown(0x2E);
    EXPECT_EQ(Runs().back().process, "Delete order");
    Doc().KeyDown(0x2D);
    EXPECT_EQ(Runs().back().process, "Add order");

    Eval("$('#grid').RunProcess('Refresh', 1)");
    EXPECT_EQ(Runs().back().process, "Refresh");
    EXPECT_EQ(Runs().back().text, "Price");
    EXPECT_EQ(Runs().back().className, "Order");

    // Hidden processes run only by the double-click name.
    const std::size_t before = Runs().size();
    LogCapture log;
    Eval("$('#grid').RunProcess('Cancel')");
    EXPECT_EQ(Runs().size(), before);
    EXPECT_NE(log.Text().find("Process 'Cancel' not found"), std::string::npos);
}

TEST_F(GridTest, OnClickPrcRunsOnACellClickWithItsColumnButNotOnUpAndDown)
{
    Open(book, Form(R"(OnClickPrc="Cancel")"));
    Doc().Click(Table().Child(2).Child(1));  // the Price cell of the second row
    ASSERT_EQ(Runs().size(), 1u);
    EXPECT_EQ(Runs().back().process, "Cancel");
    EXPECT_EQ(Runs().back().text, "Price");
    ASSERT_EQ(Runs().back().selection.size(), 1u);
    EXPECT_EQ(std::static_pointer_cast<Order>(Runs().back().selection[0])->Ticker.Get(),
              Table().Child(2).Child(0).Text());
    Doc().Click(Table().Child(1).Child(2));
    EXPECT_EQ(Runs().back().text, "Qty");

    // Up and Down make a row current as a click would, and run nothing.
    Doc().SetFocus(Table());
    Doc().KeyDown(0x28);
    Doc().KeyDown(0x26);
    EXPECT_EQ(Runs().size(), 2u);
    // The form's script may run the hidden process the table names.
    Eval("$('#grid').RunProcess('Cancel', 3)");
    ASSERT_EQ(Runs().size(), 3u);
    EXPECT_EQ(Runs().back().text, "Active");
}

TEST_F(GridTest, UpAndDownChooseTheRowAsAClickWould)
{
    Open(book, Form());
    Eval("clicked = 0; $('#grid').addEventListener('rowclick', function() { ++clicked; return false; });");
    Doc().SetFocus(Table());
    const auto chosen = [&] {
        std::string tickers;
        for (std::size_t i = 1; i < Table().ChildCount(); ++i)
            if (Table().Child(i).HasState(State::Current))
                tickers += Table().Child(i).Child(0).Text() + ";";
        return tickers;
    };
    // Sorted clf7, ESZ6, NQH7. Without a current row Down takes the first.
    const std::pair<std::uint32_t, const char*> steps[] = {
        {0x28, "clf7;"}, {0x28, "ESZ6;"}, {0x28, "NQH7;"}, {0x28, "NQH7;"},
        {0x26, "ESZ6;"}, {0x26, "clf7;"}, {0x26, "clf7;"},
    };
    for (const auto& [key, expected] : steps) {
        Doc().KeyDown(key);
        EXPECT_EQ(chosen(), expected);
    }
    EXPECT_EQ(Eval("$('#grid').GetSelectedObj().GetAttrValue('Ticker') == 'clf7'"), Value(true));
    // The form heard of each move, and of nothing else.
    EXPECT_EQ(Eval("clicked == 5"), Value(true));
    Table().Child(3).SetState(0, State::Current);
    Table().Child(1).SetState(0, State::Current);
    Doc().KeyDown(0x26);  // without a current row Up takes the last
    EXPECT_EQ(chosen(), "NQH7;");
}

// A current row that leaves a grid marked KeepCurrentRow hands the mark to
// the row in its place (the next, else the one before); a grid not marked
// loses it, and a row that was not current hands nothing on.
TEST_F(GridTest, ACurrentRowThatLeavesHandsItsPlaceOnWhenTheGridKeepsIt)
{
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        book->Orders.Clear();
        for (auto& o : {MakeOrder("AAA", 1, 1), MakeOrder("BBB", 2, 1), MakeOrder("CCC", 3, 1), MakeOrder("DDD", 4, 1)})
            book->Orders.AddObject(o, true);
        Open(book, Form(keep ? R"(KeepCurrentRow="true")" : ""), keep ? 7 : 8);
        const auto chosen = [&] {
            std::string tickers;
            for (std::size_t i = 1; i < Table().ChildCount(); ++i)
                if (Table().Child(i).HasState(State::Current))
                    tickers += Table().Child(i).Child(0).Text() + ";";
            return tickers;
        };
        const auto remove = [&](const std::string& ticker) {
            for (std::size_t i = 0; i < book->Orders.GetCount(); ++i)
                if (static_cast<Order&>(*book->Orders.GetObjectAt(i)).Ticker.Get() == ticker)
                    return book->Orders.DeleteObject(book->Orders.GetObjectAt(i));
        };
        Table().Child(2).SetState(State::Current);  // BBB
        remove("AAA");  // not the current one
        EXPECT_EQ(chosen(), "BBB;");
        remove("BBB");
        EXPECT_EQ(chosen(), keep ? "CCC;" : "");
        Table().Child(2).SetState(State::Current);  // DDD, the last
        remove("DDD");
        EXPECT_EQ(chosen(), keep ? "CCC;" : "");
        Table().Child(1).SetState(State::Current);
        remove("CCC");  // the last row leaves: none is left to take it
        EXPECT_EQ(chosen(), "");
        EXPECT_EQ(Table().ChildCount(), 1u);
    }
}

TEST_F(GridTest, NamedDoubleClickAndDerivedMenus)
{
    Open(book, Form(R"(OnDblClickPrc="Cancel" ShowDerivedObjectsMenu="true")"));
    Doc().DoubleClick(Table().Child(1).Child(0));
    ASSERT_EQ(Runs().size(), 1u);
    EXPECT_EQ(Runs()[0].process, "Cancel");
    EXPECT_EQ(Runs()[0].text, "Ticker");
    EXPECT_EQ(Eval("$('#grid').GetProcessMenu().map(function(p) { return p.name; }).join('|')"),
              Value("Add order|Delete order|Edit order|Refresh|Trigger"));
}

TEST_F(GridTest, AReadOnlyCollectionOffersNoMenu)
{
    book->Orders.SetReadOnly(true);
    Open(book, Form(R"(DisableDblClick="true")"));
    EXPECT_TRUE(Eval("$('#grid').GetProcessMenu()").IsUndefined());
    Doc().DoubleClick(Table().Child(1).Child(0));
    EXPECT_TRUE(Runs().empty());
}

// A price that is not a number has no value to sort by: such rows go with
// the empty ones, and the numbers keep one order around them.
TEST_F(GridTest, NotANumberSortsAsNoValueAndInfinitiesAsNumbers)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    auto prices = Book::Create();
    const std::pair<const char*, double> rows[] = {{"A", nan}, {"B", 3}, {"C", nan}, {"D", 1}, {"E", inf}, {"F", -inf}};
    for (const auto& [ticker, price] : rows)
        prices->Orders.AddObject(MakeOrder(ticker, price), true);
    Open(prices, Form());
    Doc().Click(Header(1));
    EXPECT_EQ(Column(0), "A,C,F,D,B,E");
    Doc().Click(Header(1));
    EXPECT_EQ(Column(0), "E,B,D,F,A,C");
}

// The form's script runs for every row built; what it does to the collection
// or to the path meanwhile must leave the grid showing what is there, and live.
TEST_F(GridTest, ChangesMadeWhileRowsAreBuiltLeaveTheGridRightAndLive)
{
    auto desk = Desk::Create();
    desk->Current.SetObject(book, true);
    auto other = Book::Create();
    other->Orders.AddObject(MakeOrder("ZNH7"), true);
    std::weak_ptr<Book> old = book;
    book.reset();  // the desk alone holds the first book
    // Setting an order's quantity from the form switches the desk to the other book.
    Core::ConnectionGuard guard;
    Core::IBizObjPtr first = old.lock()->Orders.GetObjectAt(0);
    Core::Subscribe(
        static_cast<Order&>(*first).Qty, [&](const Core::IAttrChangedInfo&) { desk->Current.SetObject(other); },
        guard.Get());
    std::string form = Form({}, "Current.Orders");
    const std::string hook = "inserted++;";
    form.replace(form.find(hook), hook.size(),
                 "inserted++; var o = $('#grid').GetRowObject(row); if (o.GetAttrValue('Ticker') == 'NQH7') "
                 "o.SetAttrValue('Qty', 77);");
    first.reset();
    Open(desk, form);
    EXPECT_TRUE(old.expired());
    EXPECT_EQ(Column(0), "ZNH7");
    other->Orders.AddObject(MakeOrder("GCG7"));
    loop.RunPending();
    EXPECT_EQ(Column(0), "GCG7,ZNH7");
}

TEST_F(GridTest, AnObjectRemovedWhileRowsAreBuiltGetsNoRow)
{
    std::string form = Form();
    const std::string hook = "inserted++;";
    form.replace(form.find(hook), hook.size(),
                 "inserted++; var o = $('#grid').GetRowObject(row); if (o.GetAttrValue('Ticker') == 'NQH7') "
                 "o.SetAttrValue('Qty', 77);");
    Core::ConnectionGuard guard;
    Core::IBizObjPtr last = book->Orders.GetObjectAt(2);
    Core::Subscribe(
        OrderAt(0).Qty, [&](const Core::IAttrChangedInfo&) { book->Orders.DeleteObject(last); }, guard.Get());
    Open(book, form);
    EXPECT_EQ(Column(0), "ESZ6,NQH7");
    EXPECT_EQ(Bhv().RowCount(), 2u);
    book->Orders.AddObject(MakeOrder("AAPL"));
    loop.RunPending();
    EXPECT_EQ(Column(0), "AAPL,ESZ6,NQH7");
}

TEST_F(GridTest, ATableTakenAwayByItsRowHandlerLeavesTheGridSafely)
{
    // The form's row handler takes the table out of the document while a
    // live change is building a row, once as an object is added, once as a
    // link on the way is replaced and the rows are loaded again.
    auto desk = Desk::Create();
    desk->Current.SetObject(book, true);
    for (const char* change : {"add", "reload"}) {
        SCOPED_TRACE(change);
        std::string form = Form({}, "Current.Orders");
        const std::string hook = "inserted++;";
        form.replace(form.find(hook), hook.size(), "inserted++; if (typeof armed != 'undefined') $('#grid').remove();");
        Open(desk, form);
        EXPECT_EQ(Column(0), "clf7,ESZ6,NQH7");
        EXPECT_EQ(Eval("inserted"), Value(3));
        Eval("var armed = true;");
        if (std::string(change) == "add") {
            book->Orders.AddObject(MakeOrder("AAPL"));
        } else {
            auto other = Book::Create();
            other->Orders.AddObject(MakeOrder("ZNH7"), true);
            other->Orders.AddObject(MakeOrder("GCG7"), true);
            desk->Current.SetObject(other);
        }
        loop.RunPending();
        EXPECT_FALSE(Select("#grid"));
        EXPECT_EQ(Eval("inserted"), Value(4));
        // Later changes reach no grid.
        book->Orders.AddObject(MakeOrder("SIH7"));
        desk->Current.SetObject(book);
        loop.RunPending();
        EXPECT_EQ(Eval("inserted"), Value(4));
        windows.clear();
        for (const char* gone : {"AAPL", "SIH7"})
            for (std::size_t i = book->Orders.GetCount(); i > 0; --i)
                if (OrderAt(i - 1).Ticker.Get() == gone)
                    book->Orders.DeleteObject(book->Orders.GetObjectAt(i - 1));
        desk->Current.SetObject(book);
    }
}

TEST_F(GridTest, ALiveChangeOffTheUiThreadFailsLoudly)
{
    if (!COLVANE_THREAD_CHECKS)
        GTEST_SKIP() << "thread checks are off in this build";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Open(book, Form());
    auto added = MakeOrder("AAPL");
    const struct {
        const char* function;
        std::function<void()> change;
    } cases[] = {
        // The write itself is refused, before any grid hears of it.
        {"IOne2ManyAssocAttr::AddObject", [&] { book->Orders.AddObject(added); }},
        {"PlainAttr<.*>::Set", [&] { OrderAt(0).Qty.Set(9); }},
    };
    for (const auto& c : cases) {
        EXPECT_DEATH(std::thread(c.change).join(), std::string("UI thread check failed: .*") + c.function)
            << c.function;
    }
}

// With the link on the way emptied the grid shows nothing, and the collection
// it showed before is no longer followed; the link still is.
TEST_F(GridTest, AnEmptiedLinkStopsFollowingTheOldCollection)
{
    auto desk = Desk::Create();
    desk->Current.SetObject(book, true);
    Open(desk, Form({}, "Current.Orders"));
    desk->Current.SetObject(nullptr);
    EXPECT_EQ(Table().ChildCount(), 1u);
    book->Orders.AddObject(MakeOrder("OLD"));
    loop.RunPending();
    EXPECT_EQ(Table().ChildCount(), 1u);
    EXPECT_EQ(Bhv().RowCount(), 0u);
    auto other = Book::Create();
    other->Orders.AddObject(MakeOrder("ZNH7"), true);
    desk->Current.SetObject(other);
    EXPECT_EQ(Column(0), "ZNH7");
}

TEST_F(GridTest, AMissingPathStopsTheGridAndIsLogged)
{
    LogCapture log;
    Open(book, R"(<html><body><table behavior="GridBhv" fixedrows="1"><tr><th/></tr></table></body></html>)");
    EXPECT_NE(log.Text().find("String attribute 'attrPath' not found"), std::string::npos);
}

// A link holding an object without the list (a kind of strategy without
// legs chosen) shows an empty grid and logs nothing, whichever class the link
// held first; an object with the list shows its rows again.
TEST_F(GridTest, AnObjectWithoutTheListOnThePathShowsAnEmptyGridQuietly)
{
    UseShelves();
    for (const bool notesFirst : {true, false}) {
        SCOPED_TRACE(notesFirst ? "notes first" : "orders first");
        auto room = Room::Create();
        room->Current.SetObject(notesFirst ? Core::IBizObjPtr(PinningShelf()) : ShelfOf({"NQH7", "ESZ6"}), true);
        LogCapture log;
        Open(room, Form(R"(DisplayClass="Order")", "Current.Orders"));
        EXPECT_EQ(Column(0), notesFirst ? "" : "ESZ6,NQH7");
        room->Current.SetObject(notesFirst ? Core::IBizObjPtr(ShelfOf({"NQH7", "ESZ6"})) : PinningShelf());
        EXPECT_EQ(Column(0), notesFirst ? "ESZ6,NQH7" : "");
        room->Current.SetObject(ShelfOf({"ZNH7"}));
        EXPECT_EQ(Column(0), "ZNH7");
        room->Current.SetObject(PinningShelf());
        loop.RunPending();
        EXPECT_EQ(Bhv().RowCount(), 0u);
        EXPECT_EQ(Eval("$('#grid').GetProcessMenu() === undefined"), Value(true));
        EXPECT_EQ(log.Text(), "");
        windows.clear();
    }
}

// A path configured to something that is no list, or to a name no object it
// may reach has, still says so in the log.
TEST_F(GridTest, APathToNoListIsLogged)
{
    UseShelves();
    const struct {
        const char* Path;
        bool Notes;
        const char* Logged;
    } cases[] = {
        {"Current.Pinned", true, "Wrong type 'vtOne2OneAssoc' for One2ManyAssoc attrPath 'Current.Pinned'"},
        {"Current.Label", false, "Wrong type 'vtString' for One2ManyAssoc attrPath 'Current.Label'"},
        {"Current.Order", false, "Attribute name='Order' not found in class 'OrderShelf' of attrPath 'Current.Order'"},
        {"Shelf.Orders", false, "Attribute name='Shelf' not found in class 'Room' of attrPath 'Shelf.Orders'"},
    };
    for (const auto& c : cases) {
        auto room = Room::Create();
        room->Current.SetObject(c.Notes ? Core::IBizObjPtr(PinningShelf()) : ShelfOf({"NQH7"}), true);
        LogCapture log;
        Open(room, Form(R"(DisplayClass="Order")", c.Path));
        EXPECT_NE(log.Text().find(c.Logged), std::string::npos) << c.Path << ": " << log.Text();
        EXPECT_EQ(Table().ChildCount(), 1u) << c.Path;
        windows.clear();
    }
}

}  // namespace
