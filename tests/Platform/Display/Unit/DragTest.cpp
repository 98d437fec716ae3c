// Dragging an element of one window onto an element of another: the page's
// drag messages become the engine's drag events, the dragged text reaches the
// drop target, and bad messages are refused.
#include "tests/Platform/Display/Unit/Fixture.h"

#include "Platform/Html/Drag.h"

namespace DisplayTest {
namespace {

// A form that begins a drag of its item's text when asked to.
constexpr const char* kSourceForm = R"(<html><body>
<ul><li id="item" draggable="true">RIZ6</li><li id="still">SiZ6</li></ul>
<script>
$('#item').addEventListener('dragstart', function (e) { view.BeginDrag('payload ' + this.text); return true; });
$('#item').addEventListener('dragcancel', function (e) { this.setAttribute('cancelled', 'yes'); return true; });
</script></body></html>)";

// A form that shows what is dragged over it and dropped on it.
constexpr const char* kTargetForm = R"(<html><body>
<div id="target">nothing</div><div id="other">other</div>
<script>
var t = $('#target');
t.addEventListener('dragenter', function (e) { this.setAttribute('over', e.data); return true; });
t.addEventListener('dragleave', function (e) { this.removeAttribute('over'); return true; });
t.addEventListener('drop', function (e) { this.text = e.data + ' from #' + e.source.id; return true; });
</script></body></html>)";

// The source window's `view.BeginDrag(text)` offers the text to the engine.
class Starter : public Html::EventHandler {
public:
    Html::Engine& engine;
    Ui::WindowId window = 0;
    std::vector<bool> ends;  // one per drag ended: dropped or not
    explicit Starter(Html::Engine& e) : engine(e) {}
    bool OnScriptCall(const Html::Element&, const std::string& name, const std::vector<Html::Value>& args,
                      Html::Value&) override
    {
        if (name != "BeginDrag")
            return false;
        Html::DragExchange::Current().Begin(
            window, [text = args.at(0).AsString()] { return text; }, [this](bool dropped) { ends.push_back(dropped); });
        return true;
    }
};

class DragFixture : public DesktopFixture {
protected:
    Ui::WindowId second = 0;
    std::unique_ptr<Html::View> targetView;
    Starter starter{engine};

    void SetUp() override
    {
        main = windows.Create({.title = "Positions", .rect = Ui::Rect::FromSize(0, 0, 600, 400)});
        view = std::make_unique<Html::View>(engine, main);
        view->SetViewMethods({"BeginDrag"});
        view->SetEventHandler(&starter);
        starter.window = main;
        view->LoadHtml(kSourceForm);
        second = windows.Create({.title = "Chart", .rect = Ui::Rect::FromSize(620, 0, 600, 400)});
        targetView = std::make_unique<Html::View>(engine, second);
        targetView->LoadHtml(kTargetForm);
        windows.Activate(main);
        Connect();
    }
    void TearDown() override
    {
        Html::DragExchange::Current().End(false);
        DesktopFixture::TearDown();
        targetView.reset();
    }
    Html::Element Target(const std::string& sel) const { return targetView->GetDocument().Select(sel); }
    std::string TargetId(const std::string& sel) const { return std::to_string(Target(sel).Id()); }
    std::string Msg(const std::string& t, Ui::WindowId w, const std::string& n) const
    {
        return R"({"t":")" + t + R"(","w":)" + std::to_string(w) + R"(,"n":)" + n + "}";
    }
};

TEST_F(DragFixture, AnItemDraggedToAnotherWindowIsDroppedThereWithItsText)
{
    ASSERT_TRUE(Say(Msg("dragstart", main, Id("#item"))));
    ASSERT_TRUE(Html::DragExchange::Current().Active());
    EXPECT_EQ(Html::DragExchange::Current().SourceWindow(), main);

    ASSERT_TRUE(Say(Msg("dragover", second, TargetId("#other"))));
    ASSERT_TRUE(Say(Msg("dragover", second, TargetId("#target"))));
    EXPECT_EQ(Target("#target").GetAttribute("over"), "payload RIZ6");
    ASSERT_TRUE(Say(Msg("dragover", second, TargetId("#other"))));
    EXPECT_FALSE(Target("#target").GetAttribute("over"));
    ASSERT_TRUE(Say(Msg("dragover", second, TargetId("#target"))));

    ASSERT_TRUE(Say(Msg("drop", second, TargetId("#target"))));
    EXPECT_EQ(Target("#target").Text(), "payload RIZ6 from #item");
    EXPECT_FALSE(Html::DragExchange::Current().Active());
    EXPECT_EQ(starter.ends, std::vector<bool>{true});
    // The change goes out to the page with its next batch.
    ASSERT_TRUE(Say(R"({"t":"ready"})"));
    EXPECT_NE(sent.back().find("payload RIZ6 from #item"), std::string::npos);

    // A second drop without a new drag does nothing.
    Target("#target").SetText("nothing");
    ASSERT_TRUE(Say(Msg("drop", second, TargetId("#target"))));
    EXPECT_EQ(Target("#target").Text(), "nothing");
}

TEST_F(DragFixture, EscapeOrALetGoOutsideEveryFormCancelsTheDrag)
{
    ASSERT_TRUE(Say(Msg("dragstart", main, Id("#item"))));
    ASSERT_TRUE(Say(Msg("dragover", second, TargetId("#target"))));
    ASSERT_TRUE(Say(R"({"t":"dragcancel"})"));
    EXPECT_FALSE(Html::DragExchange::Current().Active());
    EXPECT_EQ(starter.ends, std::vector<bool>{false});
    EXPECT_EQ(Find("#item").GetAttribute("cancelled"), "yes");
    EXPECT_FALSE(Target("#target").GetAttribute("over"));
    // What comes after the cancel is too late.
    ASSERT_TRUE(Say(Msg("drop", second, TargetId("#target"))));
    EXPECT_EQ(Target("#target").Text(), "nothing");
    // A cancel with no drag is harmless.
    EXPECT_TRUE(Say(R"({"t":"dragcancel"})"));
}

TEST_F(DragFixture, ADropOnAWindowThatTakesNoInputCancels)
{
    ASSERT_TRUE(Say(Msg("dragstart", main, Id("#item"))));
    windows.Enable(second, false);
    ASSERT_TRUE(Say(Msg("dragover", second, TargetId("#target"))));
    EXPECT_FALSE(Target("#target").GetAttribute("over"));
    ASSERT_TRUE(Say(Msg("drop", second, TargetId("#target"))));
    EXPECT_EQ(Target("#target").Text(), "nothing");
    EXPECT_EQ(starter.ends, std::vector<bool>{false});
}

TEST_F(DragFixture, AnElementItsFormDoesNotDragStartsNothing)
{
    ASSERT_TRUE(Say(Msg("dragstart", main, Id("#still"))));
    EXPECT_FALSE(Html::DragExchange::Current().Active());
    ASSERT_TRUE(Say(Msg("drop", second, TargetId("#target"))));
    EXPECT_EQ(Target("#target").Text(), "nothing");
}

TEST_F(DragFixture, APageThatGoesAwayInTheMiddleOfADragCancelsIt)
{
    ASSERT_TRUE(Say(Msg("dragstart", main, Id("#item"))));
    desktop.Close(session);
    EXPECT_FALSE(Html::DragExchange::Current().Active());
    EXPECT_EQ(Find("#item").GetAttribute("cancelled"), "yes");
}

TEST_F(DragFixture, MalformedDragMessagesAreRefused)
{
    const std::string w = std::to_string(main);
    const std::string item = Id("#item");
    const struct {
        std::string message;
        bool accepted;
    } cases[] = {
        {R"({"t":"dragstart","w":)" + w + "}", false},  // no node
        {R"({"t":"dragstart","w":)" + w + R"(,"n":"1"})", false},
        {R"({"t":"dragstart","w":)" + w + R"(,"n":0})", false},
        {R"({"t":"dragstart","w":)" + w + R"(,"n":-4})", false},
        {R"({"t":"dragstart","w":)" + w + R"(,"n":1.5})", false},
        {R"({"t":"dragstart","n":)" + item + "}", false},  // no window
        {R"({"t":"dragstart","w":987654,"n":)" + item + "}", false},  // a window the page never heard of
        {R"({"t":"dragover","w":)" + w + R"(,"n":null})", false},
        {R"({"t":"drop","w":"x","n":)" + item + "}", false},
        {R"({"t":"dragstart","w":)" + w + R"(,"n":99999999})", true},  // a node gone since: ignored
        {R"({"t":"dragcancel","w":"anything"})", true},
    };
    for (const auto& c : cases) {
        Connect();
        EXPECT_EQ(Say(c.message), c.accepted) << c.message;
        EXPECT_FALSE(Html::DragExchange::Current().Active()) << c.message;
    }
}

}  // namespace
}  // namespace DisplayTest
