// A window's title from the form's "title" element, with live attribute items.
#include <gtest/gtest.h>

#include "Colvane/Visual/SciterTitle.h"
#include "Colvane/Visual/SciterWnd.h"
#include "tests/CoreObjLib/Process/ProcessClasses.h"
#include "tests/Colvane/Visual/Unit/VisualFixture.h"

namespace {

using namespace VisualTest;
using Visual::SciterWnd;

class Captions final : public Visual::ISciterWndContainer {
public:
    void SetCaption(const std::string& text) override { seen.push_back(text); }
    std::vector<std::string> seen;
};

class SciterTitleTest : public VisualFixture {
protected:
    SciterTitleTest() { ProcessTest::UseProcessClasses(); }

    std::unique_ptr<SciterWnd> Open(const std::string& title, Core::IBizObjPtr obj)
    {
        WriteForm("T.htm", "<html><head>" + title + "</head><body></body></html>");
        auto wnd = std::make_unique<SciterWnd>(&captions, "T.htm", std::move(obj));
        wnd->CreateFrame(0, 0, 0, {});
        return wnd;
    }

    Captions captions;
};

TEST_F(SciterTitleTest, ParsesTextAndBracketedAttributePaths)
{
    struct Case {
        const char* text;
        std::vector<std::string> items;  // "t:<text>" or "a:<path>|<format>"
    };
    const Case cases[] = {
        {"Order [Price:%.2f] of [Account.Number]", {"t:Order ", "a:Price|%.2f", "t: of ", "a:Account.Number|"}},
        {"Plan {A}", {"t:Plan {A}"}},
        {"a:b", {"t:a:b"}},
        {"[x:y:z]", {"a:x|y:z"}},
        {"Ticker]", {"a:Ticker|"}},
        {"", {}},
    };
    auto wnd = Open("", nullptr);
    for (const Case& c : cases) {
        Visual::SciterTitle title(*wnd);
        title.Parse(c.text);
        std::vector<std::string> got;
        for (const auto& item : title.Items()) {
            if (auto* a = dynamic_cast<Visual::AttrTitleItem*>(item.get()))
                got.push_back("a:" + a->GetPath() + "|" + a->GetFormat());
            else
                got.push_back("t:" + item->GetText());
        }
        EXPECT_EQ(got, c.items) << c.text;
    }
}

TEST_F(SciterTitleTest, AttributeItemsFollowTheObjectAlongTheirPath)
{
    auto leg = ProcessTest::MakeLeg("A-17", 2.5);
    auto portfolio = ProcessTest::Portfolio::Create();
    portfolio->Name.Set("Hedge", true);
    leg->Portfolio.SetObject(portfolio, true);
    auto wnd = Open("<title>Leg [Ticker] x[Shares:%.2f] in [Portfolio.Name]</title>", leg);
    EXPECT_EQ(wnd->GetTitle().GetTitle(), "Leg A-17 x2.50 in Hedge");

    leg->Ticker.Set("B-2");
    ASSERT_FALSE(captions.seen.empty());
    EXPECT_EQ(captions.seen.back(), "Leg B-2 x2.50 in Hedge");
    portfolio->Name.Set("Spread");
    EXPECT_EQ(captions.seen.back(), "Leg B-2 x2.50 in Spread");
    // An empty item makes the whole title the class's display name.
    leg->Ticker.Set("");
    EXPECT_EQ(captions.seen.back(),
              leg->GetClassInfo().GetScreenName().empty() ? leg->GetClassInfo().GetName()
                                                          : leg->GetClassInfo().GetScreenName());
    // The items go with the window: later changes reach nobody.
    const std::size_t seen = captions.seen.size();
    wnd.reset();
    leg->Ticker.Set("C-3");
    EXPECT_EQ(captions.seen.size(), seen);
}

TEST_F(SciterTitleTest, WithoutTitleElementTheClassNameElseNothing)
{
    auto leg = ProcessTest::MakeLeg("A-17");
    const auto& info = leg->GetClassInfo();
    const std::string display = info.GetScreenName().empty() ? info.GetName() : info.GetScreenName();
    EXPECT_EQ(Open("", leg)->GetTitle().GetTitle(), display);
    EXPECT_EQ(Open("", nullptr)->GetTitle().GetTitle(), "");
    EXPECT_EQ(Open("<title>Positions</title>", nullptr)->GetTitle().GetTitle(), "Positions");
}

}  // namespace
