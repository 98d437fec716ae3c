// An input's effect travelling ahead of what changed before it: the page's
// side of the pacing, seeded streams of changes and input, and the patch queue's
// rules of what may go ahead.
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

// The grid with a price field and a side list under it.
std::string TradingGridForm(int rows, int cols)
{
    std::string html = GridForm(rows, cols);
    html.insert(html.find("<script>"),
                R"(<input id="price" type="text" value="1"><select id="side">)"
                R"(<option value="B">Buy</option><option value="S">Sell</option></select>)");
    return html;
}

// One seed's stream on the grid's form: the program changes its document in
// every way it can (and opens and closes a second window) while the page
// clicks, types, moves the focus, draws frames and reads, and a click's effect
// touches all of these.
class SeededDesktop : public DesktopFixture {
protected:
    Ui::WindowId second = 0;
    std::unique_ptr<Html::View> secondView;
    std::mt19937 random;
    int rows = 0;
    std::shared_ptr<ClickEffects> effects;
    std::unique_ptr<Page> page;

    void Start(int seed)
    {
        Show(TradingGridForm(12, 6));
        second = 0;
        secondView.reset();
        random.seed(seed);
        rows = 0;
        effects = std::make_shared<ClickEffects>([this](int k, const Html::Element& clicked) { Effect(k, clicked); });
        Grid().AttachHandler(effects);
        Connect();
        page.reset(new Page{sent, [this](const std::string& m) { return Say(m); }, W()});
    }
    void Stop()
    {
        desktop.CloseAll();
        secondView.reset();
        if (second && windows.Exists(second))
            windows.Destroy(second);
        view.reset();
        windows.Destroy(main);
    }
    void ToggleSecond()
    {
        if (secondView) {
            secondView.reset();
            windows.Destroy(second);
            return;
        }
        second = windows.Create({.title = "Ticket", .rect = Ui::Rect::FromSize(300, 200, 400, 200)});
        secondView = std::make_unique<Html::View>(engine, second);
        secondView->LoadHtml(DialogForm());
    }
    Html::Element Grid() const { return Find("#grid"); }
    Html::Element NewestRow() const { return Grid().SelectAll("tr").back(); }
    std::vector<Html::Element> Cells() const { return Grid().SelectAll("td"); }
    Html::Element Pick(const std::vector<Html::Element>& from)
    {
        return from.empty() ? Html::Element() : from[random() % from.size()];
    }

    // What the k-th click on a cell does besides the form's own script.
    void Effect(int k, const Html::Element& clicked)
    {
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
            NewestRow().Child(0).SetText("touched " + std::to_string(k));
        if (k % 7 == 0)
            row.Append(Html::Element::Create("td", "added"));
        if (k % 11 == 0 && Grid().SelectAll("tr").size() > 4)
            row.Detach();
        if (k % 13 == 0)
            cell.ScrollIntoView();
        if (k % 17 == 0)
            ToggleSecond();
        if (k % 19 == 0)
            row.SetAttribute("style", k % 2 ? "color: red" : "");
    }

    // One step: a change of the program's (what below 85) or a move of the page's.
    void Step(unsigned what)
    {
        if (what < 85)
            Change(what);
        else
            Act(what);
    }

    // Text, attributes, states, rows inserted, removed, reordered and
    // rewritten, values, scrolling, focus, the form loaded again, the second
    // window opened or closed.
    void Change(unsigned what)
    {
        if (what < 50) {
            for (int i = 0; i < 5; ++i)
                Pick(Cells()).SetText(std::to_string(random() % 10000));
        } else if (what < 60) {
            Pick(Cells()).SetAttribute("class", random() % 2 ? "up" : "down");
        } else if (what < 64) {
            Pick(Grid().SelectAll("tr")).SetAttribute("style", random() % 2 ? "font-weight: 600" : "");
        } else if (what < 70) {
            const auto bit = random() % 2 ? Html::State::Current : Html::State::Checked;
            auto cell = Pick(Cells());
            cell.SetState(cell.HasState(bit) ? 0 : bit, cell.HasState(bit) ? bit : 0);
        } else if (what < 74) {
            auto rowsNow = Grid().SelectAll("tr");
            if (random() % 2 && rowsNow.size() > 4) {
                Pick(rowsNow).Detach();
            } else {
                auto row = Html::Element::Create("tr");
                row.Append(Html::Element::Create("td", "new" + std::to_string(++rows)));
                rowsNow.front().Parent().Insert(row, random() % 2 ? std::size_t(-1) : random() % (rowsNow.size() + 1));
            }
        } else if (what < 76) {
            const std::uint32_t salt = random();
            Html::Element body = Grid().SelectAll("tr").front().Parent();
            body.SortChildren(0, body.ChildCount(), [&](const Html::Element& a, const Html::Element& b) {
                return int((a.Id() * salt) % 97) - int((b.Id() * salt) % 97);
            });
        } else if (what < 77) {
            Pick(Grid().SelectAll("tr"))
                .SetInnerHtml("<td>rewritten " + std::to_string(random() % 100) + "</td><td>x</td>");
        } else if (what < 78) {
            if (auto all = Cells(); all.size() > 20)
                Pick(all).Detach();
        } else if (what < 81) {
            Find("#price").SetValue(Html::Value(std::to_string(random() % 500)));
        } else if (what < 82) {
            Pick(Cells()).ScrollIntoView();
        } else if (what < 83) {
            Pick(Cells()).SetState(Html::State::Focus);
        } else if (what == 83) {
            if (random() % 4 == 0) {
                view->LoadHtml(TradingGridForm(6 + int(random() % 6), 6));
                Grid().AttachHandler(effects);
            }
        } else if (random() % 4 == 0) {
            ToggleSecond();
        }
    }

    // The desktop's tick, or the page: a frame, a click, typing, a focus move, a read.
    void Act(unsigned what)
    {
        if (what < 125) {
            desktop.Tick();
        } else if (what < 160) {
            page->Frame();
        } else if (what < 176) {
            // Often a cell of the newest row, which may not have reached the page yet.
            if (auto cell = random() % 2 ? Pick(Cells()) : Pick(NewestRow().SelectAll("td")))
                page->Click(cell);
        } else if (what < 182) {
            page->Type(Find("#price"), std::to_string(random() % 1000));
        } else if (what < 184) {
            page->Type(Find("#side"), random() % 2 ? "B" : "S");
        } else if (what < 188) {
            page->Focus(random() % 2 ? Find("#price") : Pick(Cells()));
        } else if (what < 192 && secondView && page->Copy(std::to_string(second))) {
            page->Click(secondView->GetDocument().Select("#price"), std::to_string(second));
        } else {
            page->Read();
        }
    }
};

}  // namespace

// What an input changed travels ahead of the changes collected before it only
// when both sides show the same in the end: seeded streams of changes of every
// kind, with clicks whose effects touch all of them, typing, focus moves and
// frames, applied the way the page applies them, end with the page's copies
// equal to the program's documents. COLVANE_DISPLAY_SEEDS runs more seeds.
TEST_F(SeededDesktop, ThePagesCopyEndsEqualToTheProgramsDocumentWhateverTheInputsEffectsOvertake)
{
    int seeds = 6;
    if (const char* n = std::getenv("COLVANE_DISPLAY_SEEDS"))
        seeds = std::max(1, std::atoi(n));
    for (int seed = 11; seed < 11 + seeds; ++seed) {
        SCOPED_TRACE(seed);
        Start(seed);
        for (int step = 0; step < 4000; ++step) {
            Step(random() % 200);
            ASSERT_FALSE(HasFailure()) << "at step " << step;
        }
        for (int i = 0; i < 4; ++i) {
            desktop.Tick();
            page->Frame();
        }
        page->Read();
        ASSERT_TRUE(page->Copy());
        EXPECT_EQ(page->Copy()->Tree(), json::parse(CellsTreeOf(*view)));
        EXPECT_EQ(page->copies.size(), secondView ? 2u : 1u);
        if (secondView && page->Copy(std::to_string(second))) {
            EXPECT_EQ(page->Copy(std::to_string(second))->Tree(), json::parse(CellsTreeOf(*secondView)));
        }
        EXPECT_GT(page->held, 0);  // the seed reaches the page's holding too
        Stop();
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
