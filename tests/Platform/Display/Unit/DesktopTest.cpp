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

namespace {

int CountPatches(const json::value& batch)
{
    int n = 0;
    for (const auto& group : batch.at("p").as_array())
        n += int(group.as_array().at(1).as_array().size());
    return n;
}

}  // namespace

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

namespace {

// The page's copy of one document, changed patch by patch as the page
// changes its own (desktop.js, applyPatch).
class PageCopy {
public:
    explicit PageCopy(json::value tree) : tree_(std::move(tree)) {}
    const json::value& Tree() const { return tree_; }
    // The text of element id, as the page shows it ("" when it is not there).
    std::string TextOf(std::uint64_t id)
    {
        const json::array* el = Find(tree_, std::int64_t(id));
        std::string text;
        if (el)
            for (const json::value& k : el->at(4).as_array())
                if (k.is_string())
                    text += k.as_string();
        return text;
    }

    void Apply(const json::array& p)
    {
        const std::string_view kind = p.at(0).as_string();
        json::array* el = Find(tree_, p.at(1).to_number<std::int64_t>());
        if (!el)
            return;  // gone since
        json::array& kids = el->at(4).as_array();
        if (kind == "a") {
            json::object& attrs = el->at(2).as_object();
            if (p.at(3).is_null())
                attrs.erase(p.at(2).as_string());
            else
                attrs[p.at(2).as_string()] = p.at(3);
        } else if (kind == "t") {
            const json::string& text = p.at(2).as_string();
            kids.clear();
            if (!text.empty())
                kids.push_back(text);
        } else if (kind == "s") {
            el->at(3) = p.at(2);
        } else if (kind == "v") {
            if (el->size() > 5)
                el->at(5) = p.at(2);
            else
                el->push_back(p.at(2));
        } else if (kind == "c") {
            kids = p.at(2).as_array();
        } else if (kind == "i") {
            json::value child = p.at(3);
            Remove(tree_, child.as_array().at(0).to_number<std::int64_t>());
            json::array& into = Find(tree_, p.at(1).to_number<std::int64_t>())->at(4).as_array();
            auto at = into.begin();
            for (std::int64_t n = p.at(2).to_number<std::int64_t>(); at != into.end(); ++at)
                if (at->is_array() && n-- == 0)
                    break;
            into.insert(at, std::move(child));
        } else if (kind == "d") {
            Remove(tree_, p.at(1).to_number<std::int64_t>());
        } else if (kind == "m") {
            std::vector<json::value*> slots;
            for (json::value& k : kids)
                if (k.is_array())
                    slots.push_back(&k);
            const std::size_t first = std::size_t(p.at(2).to_number<std::int64_t>());
            const json::array& order = p.at(3).as_array();
            if (first + order.size() > slots.size())
                return;
            std::vector<json::value> old;
            for (std::size_t k = 0; k < order.size(); ++k)
                old.push_back(*slots[first + k]);
            for (std::size_t k = 0; k < order.size(); ++k)
                *slots[first + k] = old[std::size_t(order[k].to_number<std::int64_t>())];
        }
    }

private:
    static json::array* Find(json::value& v, std::int64_t id)
    {
        if (!v.is_array())
            return nullptr;
        json::array& el = v.as_array();
        if (el.at(0).to_number<std::int64_t>() == id)
            return &el;
        for (json::value& k : el.at(4).as_array())
            if (json::array* found = Find(k, id))
                return found;
        return nullptr;
    }
    static bool Remove(json::value& v, std::int64_t id)
    {
        if (!v.is_array())
            return false;
        json::array& kids = v.as_array().at(4).as_array();
        for (auto it = kids.begin(); it != kids.end(); ++it) {
            if (it->is_array() && it->as_array().at(0).to_number<std::int64_t>() == id) {
                kids.erase(it);
                return true;
            }
            if (Remove(*it, id))
                return true;
        }
        return false;
    }

    json::value tree_;
};

// The page's side of the pacing (desktop.js): a batch collected before input
// the page sent since its last "ready" is left unapplied and asked for again,
// unless it is marked "again"; any other is applied and the page says it is ready once
// the frame that shows it has been drawn. It keeps a copy of every window's
// document, and a value the user typed stays until the program has heard it.
struct Page {
    const std::vector<std::string>& sent;
    std::function<bool(const std::string&)> say;
    std::string window;  // the main window
    std::map<std::int64_t, PageCopy> copies{};
    std::size_t read = 0;
    bool inputSinceReady = false;
    std::uint64_t inputsSent = 0;
    bool framePending = false;
    int held = 0;
    std::uint64_t inputSeq = 0;
    std::uint64_t acked = 0;
    std::map<std::string, std::uint64_t> lastInput{};  // "w:n" -> sequence number

    PageCopy* Copy(const std::string& w)
    {
        auto it = copies.find(std::stoll(w));
        return it == copies.end() ? nullptr : &it->second;
    }
    PageCopy* Copy() { return Copy(window); }

    // Applies (or leaves) what the program sent since.
    void Read()
    {
        for (; read < sent.size(); ++read) {
            const json::value m = json::parse(sent[read]);
            if (m.at("t") == "hello") {
                copies.clear();
                lastInput.clear();
                acked = inputSeq;
                for (const auto& d : m.at("docs").as_array())
                    if (!d.at("tree").is_null())
                        copies.emplace(d.at("w").to_number<std::int64_t>(), PageCopy(d.at("tree")));
                framePending = true;
                continue;
            }
            const bool again = m.as_object().contains("again") && m.at("again").as_bool();
            const auto in = std::uint64_t(m.at("in").to_number<std::int64_t>());
            if (!again && inputSinceReady && in < inputsSent) {
                ++held;
                inputSinceReady = false;
                ASSERT_TRUE(say(R"({"t":"ready","again":true})"));
                continue;
            }
            if (in >= inputsSent)
                inputSinceReady = false;
            acked = std::max(acked, std::uint64_t(m.at("ack").to_number<std::int64_t>()));
            if (m.as_object().contains("win")) {
                std::set<std::int64_t> open;
                for (const auto& w : m.at("win").at("list").as_array())
                    open.insert(w.at("id").to_number<std::int64_t>());
                std::erase_if(copies, [&](const auto& c) { return !open.count(c.first); });
            }
            for (const auto& d : m.at("docs").as_array()) {
                const std::int64_t w = d.at("w").to_number<std::int64_t>();
                copies.erase(w);
                if (!d.at("tree").is_null())
                    copies.emplace(w, PageCopy(d.at("tree")));
            }
            for (const auto& group : m.at("p").as_array()) {
                const std::int64_t w = group.as_array().at(0).to_number<std::int64_t>();
                auto copy = copies.find(w);
                if (copy == copies.end())
                    continue;
                for (const auto& p : group.as_array().at(1).as_array()) {
                    // Not over what the user typed since.
                    if (p.at(0) == "v" &&
                        lastInput[std::to_string(w) + ":" + std::to_string(p.at(1).to_number<std::int64_t>())] > acked)
                        continue;
                    copy->second.Apply(p.as_array());
                }
            }
            framePending = true;
        }
    }
    // The frame that shows the last batch is drawn.
    void Frame()
    {
        Read();
        if (!framePending)
            return;
        framePending = false;
        inputSinceReady = false;
        ASSERT_TRUE(say(R"({"t":"ready"})"));
    }
    void Click(const Html::Element& el, const std::string& w = {})
    {
        ASSERT_TRUE(say(R"({"t":"click","w":)" + (w.empty() ? window : w) + R"(,"n":)" + std::to_string(el.Id()) +
                        R"(,"m":0})"));
        inputSinceReady = true;
        ++inputsSent;
    }
    // The user types into a text field (its value shows at once) or picks
    // from a list.
    void Type(const Html::Element& el, const std::string& text)
    {
        const std::uint64_t q = ++inputSeq;
        const std::string n = std::to_string(el.Id());
        lastInput[window + ":" + n] = q;
        if (PageCopy* c = Copy(); c && el.Tag() == "input")
            c->Apply(json::array{"v", el.Id(), json::string(text)});
        ASSERT_TRUE(say(R"({"t":"input","w":)" + window + R"(,"n":)" + n + R"(,"v":")" + text + R"(","q":)" +
                        std::to_string(q) + "}"));
        inputSinceReady = true;
        ++inputsSent;
    }
    void Focus(const Html::Element& el)
    {
        ASSERT_TRUE(say(R"({"t":"focus","w":)" + window + R"(,"n":)" + std::to_string(el.Id()) + R"(,"q":)" +
                        std::to_string(++inputSeq) + "}"));
        inputSinceReady = true;
        ++inputsSent;
    }
};

// What a click on a cell of the grid does besides the form's own script.
class ClickEffects : public Html::EventHandler {
public:
    explicit ClickEffects(std::function<void(int clicks, const Html::Element& cell)> effect)
        : effect_(std::move(effect))
    {}
    bool OnMouse(const Html::Element& self, Html::Event& e) override
    {
        if (e.cmd == Html::Mouse::Click && e.target.Tag() == "td")
            effect_(++clicks_, e.target);
        return false;
    }

private:
    std::function<void(int, const Html::Element&)> effect_;
    int clicks_ = 0;
};

std::string CellsTreeOf(const Html::View& view)
{
    std::string out;
    Platform::Display::AppendTree(out, view.GetDocument().Root().Raw());
    return out;
}

// The grid with a price field and a side list under it.
std::string TradingGridForm(int rows, int cols)
{
    std::string html = GridForm(rows, cols);
    html.insert(html.find("<script>"),
                R"(<input id="price" type="text" value="1"><select id="side">)"
                R"(<option value="B">Buy</option><option value="S">Sell</option></select>)");
    return html;
}

}  // namespace

// What an input changed travels ahead of the changes collected before it only
// when both sides show the same in the end: seeded streams of changes of every
// kind (text, attributes, states, values, rows inserted, removed, reordered
// and rewritten, a form loaded again, a second window opened and closed),
// with clicks whose effects touch all of these, typing, focus moves and
// frames, applied the way the page applies them, end with the page's copies
// equal to the program's documents. COLVANE_DISPLAY_SEEDS runs more seeds.
TEST_F(DesktopFixture, ThePagesCopyEndsEqualToTheProgramsDocumentWhateverTheInputsEffectsOvertake)
{
    int seeds = 6;
    if (const char* n = std::getenv("COLVANE_DISPLAY_SEEDS"))
        seeds = std::max(1, std::atoi(n));
    for (int seed = 11; seed < 11 + seeds; ++seed) {
        SCOPED_TRACE(seed);
        Show(TradingGridForm(12, 6));
        Ui::WindowId second = 0;
        std::unique_ptr<Html::View> secondView;
        auto toggleSecond = [&] {
            if (secondView) {
                secondView.reset();
                windows.Destroy(second);
                return;
            }
            second = windows.Create({.title = "Ticket", .rect = Ui::Rect::FromSize(300, 200, 400, 200)});
            secondView = std::make_unique<Html::View>(engine, second);
            secondView->LoadHtml(DialogForm());
        };
        auto grid = [&] { return Find("#grid"); };
        auto newestRow = [&] { return grid().SelectAll("tr").back(); };
        std::mt19937 random(seed);
        int rows = 0;
        auto effects = std::make_shared<ClickEffects>([&](int k, const Html::Element& clicked) {
            Html::Element cell = clicked;
            Html::Element row = cell.Parent();
            if (k % 3 == 0)
                row.SetAttribute("class", "marked" + std::to_string(k));
            if (k % 4 == 0)
                cell.SetState(cell.HasState(Html::State::Expanded) ? 0 : Html::State::Expanded,
                              cell.HasState(Html::State::Expanded) ? Html::State::Expanded : 0);
            if (k % 5 == 0)
                Find("#price").SetValue(Html::Value("p" + std::to_string(k)));
            // A row that what changed before the click may have brought.
            if (k % 6 == 0)
                newestRow().Child(0).SetText("touched " + std::to_string(k));
            if (k % 7 == 0)
                row.Append(Html::Element::Create("td", "added"));
            if (k % 11 == 0 && grid().SelectAll("tr").size() > 4)
                row.Detach();
            if (k % 13 == 0)
                cell.ScrollIntoView();
            if (k % 17 == 0)
                toggleSecond();
            if (k % 19 == 0)
                row.SetAttribute("style", k % 2 ? "color: red" : "");
        });
        grid().AttachHandler(effects);
        Connect();
        Page page{sent, [this](const std::string& m) { return Say(m); }, W()};
        auto cells = [&] { return grid().SelectAll("td"); };
        auto pick = [&](const std::vector<Html::Element>& from) {
            return from.empty() ? Html::Element() : from[random() % from.size()];
        };
        for (int step = 0; step < 4000; ++step) {
            const unsigned what = random() % 200;
            if (what < 50) {
                for (int i = 0; i < 5; ++i)
                    pick(cells()).SetText(std::to_string(random() % 10000));
            } else if (what < 60) {
                pick(cells()).SetAttribute("class", random() % 2 ? "up" : "down");
            } else if (what < 64) {
                pick(grid().SelectAll("tr")).SetAttribute("style", random() % 2 ? "font-weight: 600" : "");
            } else if (what < 70) {
                const auto bit = random() % 2 ? Html::State::Current : Html::State::Checked;
                auto cell = pick(cells());
                cell.SetState(cell.HasState(bit) ? 0 : bit, cell.HasState(bit) ? bit : 0);
            } else if (what < 74) {
                auto rowsNow = grid().SelectAll("tr");
                if (random() % 2 && rowsNow.size() > 4) {
                    pick(rowsNow).Detach();
                } else {
                    auto row = Html::Element::Create("tr");
                    row.Append(Html::Element::Create("td", "new" + std::to_string(++rows)));
                    rowsNow.front().Parent().Insert(row,
                                                    random() % 2 ? std::size_t(-1) : random() % (rowsNow.size() + 1));
                }
            } else if (what < 76) {
                const std::uint32_t salt = random();
                Html::Element body = grid().SelectAll("tr").front().Parent();
                body.SortChildren(0, body.ChildCount(), [&](const Html::Element& a, const Html::Element& b) {
                    return int((a.Id() * salt) % 97) - int((b.Id() * salt) % 97);
                });
            } else if (what < 77) {
                pick(grid().SelectAll("tr"))
                    .SetInnerHtml("<td>rewritten " + std::to_string(random() % 100) + "</td><td>x</td>");
            } else if (what < 78) {
                if (auto all = cells(); all.size() > 20)
                    pick(all).Detach();
            } else if (what < 81) {
                Find("#price").SetValue(Html::Value(std::to_string(random() % 500)));
            } else if (what < 82) {
                pick(cells()).ScrollIntoView();
            } else if (what < 83) {
                pick(cells()).SetState(Html::State::Focus);
            } else if (what == 83) {
                if (random() % 4 == 0) {
                    view->LoadHtml(TradingGridForm(6 + int(random() % 6), 6));
                    grid().AttachHandler(effects);
                }
            } else if (what < 85) {
                if (random() % 4 == 0)
                    toggleSecond();
            } else if (what < 125) {
                desktop.Tick();
            } else if (what < 160) {
                page.Frame();
            } else if (what < 176) {
                // Often a cell of the newest row, which may not have reached the page yet.
                if (auto cell = random() % 2 ? pick(cells()) : pick(newestRow().SelectAll("td")))
                    page.Click(cell);
            } else if (what < 182) {
                page.Type(Find("#price"), std::to_string(random() % 1000));
            } else if (what < 184) {
                page.Type(Find("#side"), random() % 2 ? "B" : "S");
            } else if (what < 188) {
                page.Focus(random() % 2 ? Find("#price") : pick(cells()));
            } else if (what < 192 && secondView && page.Copy(std::to_string(second))) {
                page.Click(secondView->GetDocument().Select("#price"), std::to_string(second));
            } else {
                page.Read();
            }
            ASSERT_FALSE(HasFailure()) << "at step " << step;
        }
        for (int i = 0; i < 4; ++i) {
            desktop.Tick();
            page.Frame();
        }
        page.Read();
        ASSERT_TRUE(page.Copy());
        EXPECT_EQ(page.Copy()->Tree(), json::parse(CellsTreeOf(*view)));
        EXPECT_EQ(page.copies.size(), secondView ? 2u : 1u);
        if (secondView && page.Copy(std::to_string(second))) {
            EXPECT_EQ(page.Copy(std::to_string(second))->Tree(), json::parse(CellsTreeOf(*secondView)));
        }
        EXPECT_GT(page.held, 0);  // the seed reaches the page's holding too
        desktop.CloseAll();
        secondView.reset();
        if (second && windows.Exists(second))
            windows.Destroy(second);
        view.reset();
        windows.Destroy(main);
    }
}

// The frame that shows a click draws only what the click changed, unless
// what changed before it could end otherwise on the page.
TEST_F(DesktopFixture, AClicksEffectTravelsAheadOfWhatChangedBeforeItWhenTheOrderCannotMatter)
{
    struct Case {
        const char* what;
        std::function<void()> before;  // changed while the page draws
        bool ahead;
    } cases[] = {
        {"other cells' text",
         [this] {
             Find("#c1_1").SetText("1");
             Find("#c2_2").SetText("2");
         },
         true},
        {"the clicked cell's text, which the click sets again",
         [this] {
             Find("#c0_0").SetText("0");
             Find("#c2_2").SetText("2");
         },
         true},
        {"another kind of change of the clicked cell",
         [this] {
             Find("#c0_0").SetAttribute("class", "up");
             Find("#c2_2").SetText("2");
         },
         false},
        {"a structural change", [this] { Find("#grid").Append(Html::Element::Create("tr")); }, false},
        {"a reloaded form",
         [this] {
             Find("#c2_2").SetText("2");
             view->LoadHtml(GridForm(3, 3));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Show(GridForm(3, 3));
        Connect();
        ASSERT_TRUE(Say(R"({"t":"ready"})"));
        Find("#c1_0").SetText("shown");
        desktop.Tick();  // a batch the page draws
        ASSERT_EQ(sent.size(), 2u);
        c.before();
        desktop.Tick();
        const std::string cell = Id("#c0_0");
        ASSERT_TRUE(Say(R"({"t":"click","w":)" + W() + R"(,"n":)" + cell + R"(,"m":0})"));
        Find("#c1_2").SetText("after");  // changed after the click, before the page is ready
        desktop.Tick();
        ASSERT_EQ(sent.size(), 2u);
        ASSERT_TRUE(Say(R"({"t":"ready"})"));
        ASSERT_EQ(sent.size(), 3u);
        const std::string hit = "\"hit 1\"";
        EXPECT_THAT(sent[2], HasSubstr(hit));
        if (c.ahead) {
            // The cell, its row made current and the grid focused: nothing else.
            EXPECT_EQ(CountPatches(Last()), 3) << sent[2];
            EXPECT_THAT(sent[2], Not(HasSubstr("\"2\"")));
            EXPECT_THAT(sent[2], Not(HasSubstr("\"after\"")));
            // Next: what changed before the click and after it, without the
            // cell's older text.
            ASSERT_TRUE(Say(R"({"t":"ready"})"));
            ASSERT_EQ(sent.size(), 4u);
            EXPECT_THAT(sent[3], HasSubstr("\"after\""));
            EXPECT_THAT(sent[3], HasSubstr("\"2\""));
            EXPECT_THAT(sent[3], Not(HasSubstr("[\"t\"," + cell)));
        } else {
            EXPECT_THAT(sent[2], HasSubstr("\"after\""));
            // In order: the change before the click comes first.
            if (const auto at = sent[2].find("\"2\""); at != std::string::npos) {
                EXPECT_LT(at, sent[2].find(hit));
            }
        }
        desktop.CloseAll();
        view.reset();
        windows.Destroy(main);
    }
}

// A user who clicks, types or holds a key down gives input before nearly
// every frame: the input's effect goes ahead of what changed before it once,
// never again and again, so that a stream of prices keeps reaching the page.
TEST_F(DesktopFixture, WhatAnInputOvertookReachesThePageWhileInputKeepsComing)
{
    Show(GridForm(3, 3));
    Connect();
    Page page{sent, [this](const std::string& m) { return Say(m); }, W()};
    page.Frame();
    const std::uint64_t quote = Find("#c2_2").Id();
    for (int i = 0; i < 8; ++i) {
        Find("#c2_2").SetText("q" + std::to_string(i));
        desktop.Tick();
        page.Click(Find("#c0_0"));
        page.Frame();
        ASSERT_FALSE(HasFailure()) << "at " << i;
        // The price shown is at most one frame old.
        if (i > 0) {
            EXPECT_THAT(page.Copy()->TextOf(quote),
                        ::testing::AnyOf("q" + std::to_string(i), "q" + std::to_string(i - 1)))
                << "at " << i;
        }
    }
}

TEST(DisplayPatchQueue, CoalescesOnlyWhereOrderCannotMatter)
{
    struct Case {
        const char* what;
        std::vector<std::tuple<char, std::uint64_t, std::string>> adds;
        std::string expected;
    } cases[] = {
        {"text set twice", {{'t', 4, ""}, {'t', 4, ""}}, "[t4#2]"},
        {"attributes by name", {{'a', 4, "class"}, {'a', 4, "title"}, {'a', 4, "class"}}, "[a4#3,a4#2]"},
        {"state and value apart", {{'s', 4, ""}, {'v', 4, ""}, {'s', 4, ""}}, "[s4#3,v4#2]"},
        {"an insert between keeps both", {{'t', 4, ""}, {'i', 4, ""}, {'t', 4, ""}}, "[t4#1,i4#2,t4#3]"},
        {"new content between keeps both", {{'a', 5, "x"}, {'c', 4, ""}, {'a', 5, "x"}}, "[a5#1,c4#2,a5#3]"},
        {"other elements", {{'t', 4, ""}, {'t', 5, ""}, {'t', 4, ""}}, "[t4#3,t5#2]"},
    };
    for (const Case& c : cases) {
        // Added to one queue, or the first half to one and the rest to a
        // later one merged into it: the same entries.
        for (std::size_t split : {c.adds.size(), c.adds.size() / 2}) {
            Platform::Display::PatchQueue q, later;
            int n = 0;
            for (std::size_t i = 0; i < c.adds.size(); ++i) {
                const auto& [kind, node, name] = c.adds[i];
                (i < split ? q : later).Add(kind, node, name, fmt::format("{}{}#{}", kind, node, ++n));
            }
            q.AddAll(later);
            std::string out;
            q.TakeInto(out);
            EXPECT_EQ(out, c.expected) << c.what << " split at " << split;
            EXPECT_TRUE(q.Empty());
        }
    }
}

// Changes that may be shown before older ones: none structural, and an
// element changed on both sides only where the newer side repeats the older.
TEST(DisplayPatchQueue, NewerChangesGoAheadOnlyWhereTheEndIsTheSame)
{
    using Adds = std::vector<std::tuple<char, std::uint64_t, std::string>>;
    struct Case {
        const char* what;
        Adds older, newer;
        bool ahead;
        std::string olderLeft;  // the older queue once the repeated changes are dropped
    } cases[] = {
        {"other elements", {{'t', 4, ""}, {'a', 5, "class"}}, {{'t', 6, ""}}, true, "[t4#1,a5#2]"},
        {"the same change repeated", {{'t', 4, ""}, {'t', 5, ""}}, {{'t', 4, ""}}, true, "[t5#2]"},
        {"an attribute by name", {{'a', 4, "class"}}, {{'a', 4, "title"}}, false, ""},
        {"state and value of one element", {{'v', 4, ""}}, {{'s', 4, ""}}, false, ""},
        {"one element's change repeated, another not", {{'t', 4, ""}, {'a', 4, "class"}}, {{'t', 4, ""}}, false, ""},
        {"a structural older change", {{'i', 9, ""}, {'t', 4, ""}}, {{'t', 6, ""}}, false, ""},
        {"a structural newer change", {{'t', 4, ""}}, {{'d', 6, ""}}, false, ""},
    };
    for (const Case& c : cases) {
        Platform::Display::PatchQueue older, newer;
        int n = 0;
        for (const auto& [kind, node, name] : c.older)
            older.Add(kind, node, name, fmt::format("{}{}#{}", kind, node, ++n));
        for (const auto& [kind, node, name] : c.newer)
            newer.Add(kind, node, name, fmt::format("{}{}#{}", kind, node, ++n));
        EXPECT_EQ(older.CanGoBehind(newer), c.ahead) << c.what;
        if (!c.ahead)
            continue;
        older.DropRepeatedIn(newer);
        std::string out;
        older.AppendTo(out);
        EXPECT_EQ(out, c.olderLeft) << c.what;
    }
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
        seen.push_back(std::to_string(e.cmd) + " " + (x ? std::to_string(x->AsInt()) : "-") + "," +
                       (y ? std::to_string(y->AsInt()) : "-") + " " + (b ? std::to_string(b->AsInt()) : "-") + " m" +
                       std::to_string(e.modifiers));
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
    EXPECT_EQ(mouse.seen, (std::vector<std::string>{"4 10,20 2 m1", "2 11,22 0 m0", "3 12,24 2 m0"}));

    // A window that takes no input (the owner of a modal dialog) hears none.
    windows.Enable(main, false);
    ASSERT_TRUE(Say(at + R"(,"k":"down","px":10,"py":20,"b":0})"));
    EXPECT_EQ(mouse.seen.size(), 3u);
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
