#include "Platform/Html/Document.h"
#include "Platform/Html/Engine.h"
#include "Platform/Html/Selector.h"
#include "Platform/Html/View.h"
#include "Platform/Ui/ErrorReport.h"
#include "Platform/Ui/UiLoop.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace Platform::Html;

namespace {

const char* kPage = R"(<html><body>
<div id="top" class="bar main"><span class="x">a</span><p><span>b</span></p></div>
<input id="name" type="text" value="initial"><input id="qty" type="number" value="5">
<input id="flag" type="checkbox" checked><input id="r1" type="radio" name="g" checked><input id="r2" type="radio" name="g">
<select id="side"><option value="B">Buy</option><option value="S" selected>Sell</option></select>
<button id="ok" role="default-button" disabled>OK</button>
<table id="t" fixedrows="1"><tr><th>H</th></tr><tr><td>3</td></tr><tr><td>1</td></tr></table>
</body></html>)";

std::vector<std::string> Ids(const std::vector<Element>& list)
{
    std::vector<std::string> ids;
    for (auto& e : list)
        ids.push_back(e.Attribute("id", e.Tag()));
    return ids;
}

std::vector<std::string> Describe(const std::vector<Patch>& patches)
{
    std::vector<std::string> out;
    for (auto& p : patches)
        out.push_back(Describe(p));
    return out;
}

}  // namespace

TEST(Selectors, EverySupportedForm)
{
    Document doc;
    doc.LoadHtml(kPage);
    EXPECT_EQ(doc.SelectAll("select").size(), 1u);  // type
    EXPECT_EQ(Ids(doc.SelectAll("#top")), std::vector<std::string>{"top"});  // id
    EXPECT_EQ(doc.SelectAll(".main").size(), 1u);  // class
    EXPECT_EQ(doc.SelectAll("div.bar.main").size(), 1u);  // compound
    EXPECT_EQ(doc.SelectAll("[fixedrows]").size(), 1u);  // attribute present
    EXPECT_EQ(Ids(doc.SelectAll("[role='default-button']")), std::vector<std::string>{"ok"});
    EXPECT_EQ(Ids(doc.SelectAll("input[type=\"radio\"]")), (std::vector<std::string>{"r1", "r2"}));
    EXPECT_EQ(Ids(doc.SelectAll("input:checked")), (std::vector<std::string>{"flag", "r1"}));
    EXPECT_EQ(Ids(doc.SelectAll(":disabled")), std::vector<std::string>{"ok"});
    EXPECT_EQ(doc.SelectAll("#top span").size(), 2u);  // descendant
    EXPECT_EQ(doc.SelectAll("#top > span").size(), 1u);  // child
    EXPECT_EQ(doc.SelectAll("th, td").size(), 3u);  // list
    EXPECT_EQ(doc.SelectAll("*").size(), doc.SelectAll("*").size());
    EXPECT_EQ(doc.Select("TABLE").Attribute("id"), "t");  // type ignores case
    Element tr = doc.Select("table > tr");  // no implied tbody
    EXPECT_EQ(tr.Parent().Tag(), "table");

    Element row = doc.Select("td").Parent();
    row.SetState(State::Current);
    EXPECT_EQ(doc.SelectAll("tr:current").size(), 1u);
    row.SetState(State::Visited, State::Current);
    EXPECT_EQ(doc.SelectAll("tr:visited").size(), 1u);
    EXPECT_TRUE(row.Matches("table tr:visited"));
    EXPECT_EQ(doc.Select("td").SelectParent("table").Attribute("id"), "t");
}

TEST(Selectors, UnsupportedFormsAreErrors)
{
    Document doc;
    doc.LoadHtml(kPage);
    for (const char* bad : {"div + p", "div ~ p", "a:hover", "li:nth-child(2)", "p::before", "[a^=b]", "", "div,",
                            "[x='unterminated", "#"})
        EXPECT_THROW(doc.SelectAll(bad), SelectorError) << bad;
}

TEST(Elements, AttributeTextValueAndStateRoundTrips)
{
    Document doc;
    doc.LoadHtml(kPage);
    Element top = doc.Select("#top");
    EXPECT_EQ(*top.GetAttribute("CLASS"), "bar main");
    top.SetAttribute("data-Name", "x&\"y\"");
    EXPECT_EQ(top.Attribute("data-name"), "x&\"y\"");
    EXPECT_NE(top.OuterHtml().find("data-name=\"x&amp;&quot;y&quot;\""), std::string::npos);
    top.RemoveAttribute("data-name");
    EXPECT_FALSE(top.HasAttribute("data-name"));

    EXPECT_EQ(top.Text(), "ab");
    EXPECT_EQ(top.InnerHtml(), "<span class=\"x\">a</span><p><span>b</span></p>");
    top.SetText("<plain> & text");
    EXPECT_EQ(top.Text(), "<plain> & text");
    EXPECT_EQ(top.ChildCount(), 0u);
    EXPECT_EQ(top.InnerHtml(), "&lt;plain&gt; &amp; text");
    top.SetInnerHtml("<b>bold</b> tail");
    EXPECT_EQ(top.ChildCount(), 1u);
    EXPECT_EQ(top.Text(), "bold tail");

    Element name = doc.Select("#name");
    EXPECT_EQ(name.GetValue(), Value("initial"));
    name.SetValue(Value("typed"));
    EXPECT_EQ(name.GetValue(), Value("typed"));
    Element qty = doc.Select("#qty");
    EXPECT_EQ(qty.GetValue(), Value(5));
    qty.SetValue(Value(2.5));
    EXPECT_EQ(qty.GetValue(), Value(2.5));
    Element flag = doc.Select("#flag");
    EXPECT_EQ(flag.GetValue(), Value(true));
    flag.SetValue(Value(false));
    EXPECT_FALSE(flag.HasState(State::Checked));
    Element side = doc.Select("#side");
    EXPECT_EQ(side.GetValue(), Value("S"));
    side.SetValue(Value("B"));
    EXPECT_EQ(side.GetValue(), Value("B"));
    Element cell = doc.Select("td");
    cell.SetValue(Value(true));
    EXPECT_EQ(cell.Text(), "true");

    Element ok = doc.Select("#ok");
    EXPECT_TRUE(ok.HasState(State::Disabled));
    ok.SetState(State::Focus | State::Checked, State::Disabled);
    EXPECT_EQ(ok.GetState(), State::Focus | State::Checked);
    EXPECT_EQ(doc.Focus(), ok);
    name.SetState(State::Focus);
    EXPECT_FALSE(ok.HasState(State::Focus));  // one focus per document
    EXPECT_EQ(doc.Focus(), name);
}

TEST(Elements, InsertDetachAndStableSortWithAComparator)
{
    Document doc;
    doc.LoadHtml("<html><body><ul id='l'></ul></body></html>");
    Element list = doc.Select("#l");
    const char* items[][2] = {{"b", "1"}, {"a", "2"}, {"b", "3"}, {"a", "4"}, {"c", "5"}};
    for (auto& it : items) {
        Element li = Element::Create("li", it[0]);
        li.SetAttribute("n", it[1]);
        list.Append(li);
    }
    Element first = list.Child(0);
    Element extra = Element::Create("li", "0");
    list.Insert(extra, 0);
    EXPECT_EQ(extra.Index(), 0u);
    EXPECT_EQ(first.Index(), 1u);
    extra.Detach();
    EXPECT_FALSE(extra.Parent());
    EXPECT_EQ(extra.Text(), "0");  // still valid after detach
    EXPECT_EQ(list.ChildCount(), 5u);

    list.SortChildren(0, list.ChildCount(),
                      [](const Element& a, const Element& b) { return a.Text().compare(b.Text()); });
    std::vector<std::string> order;
    for (auto& c : list.Children())
        order.push_back(c.Text() + c.Attribute("n"));
    EXPECT_EQ(order, (std::vector<std::string>{"a2", "a4", "b1", "b3", "c5"}));  // equal keys keep their order
    // A sub-range only.
    list.SortChildren(2, 5, [](const Element& a, const Element& b) { return b.Text().compare(a.Text()); });
    order.clear();
    for (auto& c : list.Children())
        order.push_back(c.Text() + c.Attribute("n"));
    EXPECT_EQ(order, (std::vector<std::string>{"a2", "a4", "c5", "b1", "b3"}));
    for (std::size_t i = 0; i < list.ChildCount(); ++i)
        EXPECT_EQ(list.Child(i).Index(), i);

    // Moving an element that is already in the tree.
    list.Insert(list.Child(4), 0);
    EXPECT_EQ(list.Child(0).Attribute("n"), "3");
    EXPECT_THROW(list.Child(0).Insert(list, 0), std::invalid_argument);
}

namespace {

const char* kList = "<html><body><ul id='l'><li>d</li><li>c</li><li>b</li><li>a</li><li>e</li></ul></body></html>";

std::vector<std::string> Texts(const Element& list)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < list.ChildCount(); ++i) {
        EXPECT_EQ(list.Child(i).Index(), i);
        out.push_back(list.Child(i).Text());
    }
    return out;
}

}  // namespace

// An element inserted before others, with or without text between them:
// each child taken out afterwards is that child, in the tree and in its HTML.
TEST(Elements, ChildrenInsertedAtAnyPlaceAreTakenOutAsThemselves)
{
    for (const char* html :
         {"<ul id='l'><li>a</li><li>b</li><li>c</li></ul>", "<ul id='l'> <li>a</li> <li>b</li> <li>c</li></ul>"}) {
        for (std::size_t at = 0; at <= 3; ++at) {
            for (std::size_t out = 0; out < 4; ++out) {
                SCOPED_TRACE(std::string(html) + " at " + std::to_string(at) + " out " + std::to_string(out));
                Document doc;
                doc.LoadHtml(std::string("<html><body>") + html + "</body></html>");
                Element list = doc.Select("#l");
                list.Insert(Element::Create("li", "x"), at);
                std::vector<std::string> left;
                for (const Element& c : list.Children())
                    left.push_back(c.Text());
                ASSERT_EQ(left.size(), 4u);
                EXPECT_EQ(left[at], "x");
                list.Child(out).Detach();
                left.erase(left.begin() + std::ptrdiff_t(out));
                std::string expected;
                for (const std::string& t : left)
                    expected += "<li>" + t + "</li>";
                std::string inner = list.InnerHtml();
                std::erase(inner, ' ');
                EXPECT_EQ(inner, expected);
                EXPECT_EQ(Texts(list), left);
            }
        }
    }
}

// A list that takes rows at its top and loses them from its middle, with
// text between them, keeps every position right: where a child stands, where
// an insert says it went, what a sort moves and what goes out.
TEST(Elements, PositionsStayRightAsRowsComeAtTheTopAndGoFromTheMiddle)
{
    Document doc;
    doc.LoadHtml("<html><body><ul id='l'> <li>h</li> </ul></body></html>");
    Element list = doc.Select("#l");
    std::vector<std::string> model{"h"};
    const auto check = [&] {
        ASSERT_EQ(list.ChildCount(), model.size());
        std::string expected;
        for (std::size_t i = 0; i < model.size(); ++i) {
            EXPECT_EQ(list.Child(i).Index(), i);
            EXPECT_EQ(list.Child(i).Text(), model[i]);
            expected += "<li>" + model[i] + "</li>";
        }
        std::string inner = list.InnerHtml();
        std::erase(inner, ' ');
        EXPECT_EQ(inner, expected);
    };
    for (int n = 0; n < 40; ++n) {
        const std::string text = std::to_string(n);
        doc.ClearPatches();
        list.Insert(Element::Create("li", text), 1);  // under the header
        model.insert(model.begin() + 1, text);
        ASSERT_EQ(doc.Patches().size(), 1u);
        EXPECT_EQ(doc.Patches()[0].index, 1u);
        if (n % 3 == 2) {
            const std::size_t out = model.size() / 2;
            list.Child(out).Detach();
            model.erase(model.begin() + std::ptrdiff_t(out));
        }
    }
    check();
    // A child whose place was never asked since many came before it.
    Element last = list.Child(model.size() - 1);
    last.Detach();
    model.pop_back();
    check();
    list.SortChildren(1, list.ChildCount(),
                      [](const Element& a, const Element& b) { return std::stoi(a.Text()) - std::stoi(b.Text()); });
    std::sort(model.begin() + 1, model.end(),
              [](const std::string& a, const std::string& b) { return std::stoi(a) < std::stoi(b); });
    check();
    list.Insert(Element::Create("li", "x"), 3);
    model.insert(model.begin() + 3, "x");
    check();
}

TEST(Elements, SortRefusesAComparatorThatChangesTheChildren)
{
    struct Case {
        const char* name;
        std::function<void(Element& list)> change;
    };
    const Case cases[] = {
        {"detaches a child in the range", [](Element& list) { list.Child(2).Detach(); }},
        {"detaches a child before the range", [](Element& list) { list.Child(0).Detach(); }},
        {"inserts a child", [](Element& list) { list.Insert(Element::Create("li", "x"), 2); }},
        {"moves a child inside the range", [](Element& list) { list.Insert(list.Child(3), 1); }},
        {"replaces every child", [](Element& list) { list.SetText("gone"); }},
    };
    for (const auto& c : cases) {
        // What the change alone leaves: the refused sort must leave the same.
        Document expectedDoc;
        expectedDoc.LoadHtml(kList);
        Element expectedList = expectedDoc.Select("#l");
        c.change(expectedList);

        Document doc;
        doc.LoadHtml(kList);
        Element list = doc.Select("#l");
        const std::vector<Element> before = list.Children();
        doc.ClearPatches();
        bool changed = false;
        auto comparator = [&](const Element& a, const Element& b) {
            if (!changed) {
                changed = true;
                c.change(list);
            }
            return a.Text().compare(b.Text());
        };
        EXPECT_THROW(list.SortChildren(1, 5, comparator), std::logic_error) << c.name;
        EXPECT_EQ(Texts(list), Texts(expectedList)) << c.name;
        for (const auto& p : doc.Patches())
            EXPECT_NE(p.kind, Patch::Kind::Moved) << c.name;
        for (const auto& e : before)  // every element the sort was handed is still whole
            EXPECT_EQ(e.Text().size(), 1u) << c.name;
    }
}

TEST(Elements, SortWithAnInconsistentComparatorKeepsEveryChild)
{
    // A script comparator need not be a strict weak order (it may answer at
    // random): the children come out in some order, all of them, once each.
    Document doc;
    doc.LoadHtml(kList);
    Element list = doc.Select("#l");
    int calls = 0;
    list.SortChildren(0, list.ChildCount(), [&](const Element&, const Element&) { return ++calls % 2 ? 1 : -1; });
    auto texts = Texts(list);
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

TEST(Patches, EverySequenceOfChangesIsRecordedInOrder)
{
    Document doc;
    doc.LoadHtml("<html><body><table id='t'></table></body></html>");
    ASSERT_EQ(doc.Patches().size(), 1u);
    EXPECT_EQ(doc.Patches()[0].kind, Patch::Kind::Reset);
    EXPECT_EQ(doc.Patches()[0].ids.size(), 4u);  // html head body table
    doc.ClearPatches();

    Element table = doc.Select("#t");
    const auto t = table.Id();
    Element row = Element::Create("tr");
    row.SetAttribute("class", "r");  // not in the document yet: not recorded
    table.Append(row);
    Element cell = Element::Create("td", "1");
    row.Append(cell);
    cell.SetText("2");
    row.SetState(State::Current);
    row.SetAttribute("class", "s");
    row.RemoveAttribute("class");
    Element row2 = Element::Create("tr");
    table.Insert(row2, 0);
    table.SortChildren(0, 2, [&](const Element& a, const Element&) { return a == row ? -1 : 1; });
    row.ScrollIntoView();
    table.Update();
    row2.Detach();
    row2.SetAttribute("x", "y");  // detached: not recorded

    const auto r = row.Id(), c = cell.Id(), r2 = row2.Id();
    const std::string ts = std::to_string(t), rs = std::to_string(r), cs = std::to_string(c), r2s = std::to_string(r2);
    EXPECT_EQ(Describe(doc.Patches()),
              (std::vector<std::string>{
                  "insert #" + ts + " @0 <tr class=\"r\"></tr>",
                  "insert #" + rs + " @0 <td>1</td>",
                  "text #" + cs + " \"2\"",
                  "state #" + rs + " 0x20",
                  "attr #" + rs + " class=\"s\"",
                  "attr #" + rs + " class removed",
                  "insert #" + ts + " @0 <tr></tr>",
                  "move #" + ts + " @0 [1,0]",
                  "scroll #" + rs,
                  "update #" + ts,
                  "detach #" + r2s,
              }));
    // Ids are stable and distinct.
    EXPECT_NE(r, c);
    EXPECT_EQ(doc.FindById(c), cell);
    auto taken = doc.TakePatches();
    EXPECT_EQ(taken.size(), 11u);
    EXPECT_TRUE(doc.Patches().empty());
}

namespace {

// Records what it sees; handles what it is told to.
struct Recorder : EventHandler {
    std::vector<std::string>* log;
    std::string name;
    std::uint32_t handle = 0xFFFFFFFF;  // phased command to handle
    Recorder(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
    bool OnEvent(const Element& self, Event& e) override
    {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s:%x", name.c_str(), e.PhasedCmd());
        log->push_back(buf);
        return e.PhasedCmd() == handle;
    }
};

}  // namespace

TEST(Events, SinkingThenBubblingAndTheHandledFlag)
{
    Document doc;
    doc.LoadHtml("<html><body><div id='outer'><button id='b'>x</button></div></body></html>");
    std::vector<std::string> log;
    auto window = std::make_shared<Recorder>(&log, "win");
    auto outer = std::make_shared<Recorder>(&log, "outer");
    auto button = std::make_shared<Recorder>(&log, "button");
    doc.SetWindowHandler(window.get());
    doc.Select("#outer").AttachHandler(outer);
    doc.Select("#b").AttachHandler(button);

    EXPECT_FALSE(doc.Select("#b").SendEvent(0x100));
    EXPECT_EQ(
        log, (std::vector<std::string>{"win:8100", "outer:8100", "button:8100", "button:100", "outer:100", "win:100"}));
    log.clear();
    button->handle = 0x100;  // handled while bubbling: the rest sees the handled bit
    EXPECT_TRUE(doc.Select("#b").SendEvent(0x100));
    EXPECT_EQ(
        log,
        (std::vector<std::string>{"win:8100", "outer:8100", "button:8100", "button:100", "outer:10100", "win:10100"}));
    log.clear();
    outer->handle = 0x8100;  // consumed while sinking: nobody else sees it
    EXPECT_TRUE(doc.Select("#b").SendEvent(0x100));
    EXPECT_EQ(log, (std::vector<std::string>{"win:8100", "outer:8100"}));
    doc.SetWindowHandler(nullptr);
}

TEST(Events, ClicksKeysAndTableEvents)
{
    Document doc;
    doc.LoadHtml(kPage);
    std::vector<std::string> log;
    auto table = std::make_shared<Recorder>(&log, "table");
    doc.Select("#t").AttachHandler(table);
    // Nothing handles them: the answers are false.
    EXPECT_FALSE(doc.Click(doc.Select("th")));
    EXPECT_FALSE(doc.Click(doc.SelectAll("td")[1]));
    EXPECT_EQ(doc.Select("tr:current").Text(), "1");
    EXPECT_FALSE(doc.DoubleClick(doc.SelectAll("td")[0]));
    EXPECT_EQ(log,
              (std::vector<std::string>{"table:80ff", "table:ff", "table:8081", "table:81",  // header click
                                        "table:80ff", "table:ff", "table:8082", "table:82",  // row click
                                        "table:8005", "table:5", "table:8083", "table:83"}));
    EXPECT_EQ(doc.Focus(), doc.Select("#t"));
    log.clear();
    EXPECT_FALSE(doc.KeyDown(0x2D));
    EXPECT_EQ(log, (std::vector<std::string>{"table:8000", "table:0"}));

    // Checkboxes toggle, radios check their group, disabled elements ignore clicks.
    doc.Click(doc.Select("#flag"));
    EXPECT_FALSE(doc.Select("#flag").HasState(State::Checked));
    doc.Click(doc.Select("#r2"));
    EXPECT_TRUE(doc.Select("#r2").HasState(State::Checked));
    EXPECT_FALSE(doc.Select("#r1").HasState(State::Checked));
    EXPECT_FALSE(doc.Click(doc.Select("#ok")));
    EXPECT_FALSE(doc.Select("#ok").Click());
}

// Rows chosen by clicks: a plain click chooses its row alone, Ctrl adds or
// takes away one row, Shift chooses the rows from the current one to the
// clicked one. "c" is the current row, "x" a checked one, "." neither.
TEST(Events, RowClicksChooseOneRowOrSeveral)
{
    struct Step {
        std::size_t row;
        std::uint32_t modifiers;
        const char* chosen;
    };
    const std::vector<Step> steps = {
        {1, Key::Shift, ".c..."},  // no current row yet: no range, as a plain click
        {3, Key::Control, ".c.x."},
        {4, Key::Control, ".c.xx"},
        {3, Key::Control, ".c..x"},  // taken away again
        {3, Key::Shift, ".cxx."},  // the range from the current row, the rest unchosen
        {0, Key::Shift, "xc..."},  // upwards
        {2, 0, "..c.."},  // a plain click: its row alone
    };
    Document doc;
    doc.LoadHtml("<html><body><table id='t'><tr><th>H</th></tr><tr><td>a</td></tr><tr><td>b</td></tr>"
                 "<tr><td>c</td></tr><tr><td>d</td></tr><tr><td>e</td></tr></table></body></html>");
    const std::vector<Element> cells = doc.SelectAll("td");
    for (std::size_t i = 0; i < steps.size(); ++i) {
        doc.Click(cells[steps[i].row], steps[i].modifiers);
        std::string chosen;
        for (const Element& cell : cells) {
            const Element row = cell.Parent();
            chosen += row.HasState(State::Current) ? 'c' : row.HasState(State::Checked) ? 'x' : '.';
        }
        EXPECT_EQ(chosen, steps[i].chosen) << "step " << i;
    }
}

TEST(Events, AKeyForAControlDisabledWhileFocusedGoesToTheDocument)
{
    Document doc;
    doc.LoadHtml("<html><body><input id='user'></body></html>");
    std::vector<std::string> log;
    auto window = std::make_shared<Recorder>(&log, "win");
    doc.SetWindowHandler(window.get());
    doc.SetFocus(doc.Select("#user"));
    doc.Select("#user").SetState(State::Disabled);
    doc.KeyDown(27);
    ASSERT_FALSE(log.empty());
    doc.SetWindowHandler(nullptr);
}

TEST(Events, PostedEventsArriveLaterWhileTheElementIsInTheDocument)
{
    Platform::Ui::UiLoop loop;
    Engine engine(loop);
    View view(engine);
    view.LoadHtml("<html><body><p id='p'></p><p id='q'></p></body></html>");
    std::vector<std::string> log;
    view.GetDocument().Select("#p").AttachHandler(std::make_shared<Recorder>(&log, "p"));
    view.GetDocument().Select("#p").PostEvent(0x103);
    view.GetDocument().Select("#q").PostEvent(0x103);
    view.GetDocument().Select("#q").Detach();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(loop.RunPending(), 2u);  // both went to the UI loop, the only queue
    EXPECT_EQ(log, (std::vector<std::string>{"p:8103", "p:103"}));
}

TEST(Events, APostedEventWithoutAUiLoopIsReportedNotKept)
{
    std::vector<std::string> reports;
    auto old = Platform::Ui::SetErrorReporter(
        [&](const Platform::Ui::ErrorReport& r) { reports.push_back(r.source + ": " + r.message); });
    Document doc;  // shown in no view
    doc.LoadHtml("<html><body><p id='p'></p></body></html>");
    doc.Select("#p").PostEvent(0x103);
    Platform::Ui::SetErrorReporter(old);
    EXPECT_EQ(reports,
              std::vector<std::string>{"Html/Events: posted work dropped: the document is not shown in a view"});
}

TEST(Documents, MinimumSize)
{
    Platform::Ui::UiLoop loop;
    Engine engine(loop);
    View view(engine);
    view.LoadHtml("<html><body width='500' height='300'>x</body></html>");
    EXPECT_EQ(view.MinWidth(), 500);
    EXPECT_EQ(view.MinHeight(500), 300);
    view.LoadHtml("<html><body><p>0123456789</p><p>x</p></body></html>");
    EXPECT_EQ(view.MinWidth(), 100);  // 70 + 16, at least 100
    EXPECT_EQ(view.MinHeight(100), 56);
    view.LoadHtml(std::string("<html><body><p>") + std::string(100, 'x') + "</p></body></html>");
    EXPECT_EQ(view.MinWidth(), 716);
}
