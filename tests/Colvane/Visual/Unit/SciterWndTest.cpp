// The window behind every form: loading, the form size, the view methods,
// the attribute helpers, and closing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Colvane/Visual/SciterTitle.h"
#include "Colvane/Visual/SciterWnd.h"
#include "tests/CoreObjLib/Foundation/LogCapture.h"
#include "tests/CoreObjLib/Process/ProcessClasses.h"
#include "tests/Colvane/Visual/Unit/VisualFixture.h"

namespace {

using namespace VisualTest;
using Visual::SciterWnd;

constexpr const char* kPlain = "<html><body><p id='p'>Quotes</p></body></html>";

// Keeps settings in a map and reports a fixed client size.
class Container final : public Visual::ISciterWndContainer {
public:
    std::string GetStoredSettings(const std::string& id) override { return settings[id]; }
    void SetStoredSettings(const std::string& id, const std::string& text) override { settings[id] = text; }
    void SetCaption(const std::string& text) override { captions.push_back(text); }
    void SetPaneSize(int w, int h) override { paneSize = {w, h}; }
    std::pair<int, int> GetClientSize() override { return {640, 480}; }

    std::map<std::string, std::string> settings;
    std::vector<std::string> captions;
    std::pair<int, int> paneSize{};
};

// A window that refuses to close while told so.
class Stubborn final : public SciterWnd {
public:
    using SciterWnd::SciterWnd;
    bool refuse = true;

protected:
    bool OnWindowMessage(const Ui::Message& m, std::int64_t& result) override
    {
        if (m.code != Ui::Msg::Close || !refuse)
            return false;
        result = 0;
        return true;
    }
};

class SciterWndTest : public VisualFixture {
protected:
    SciterWndTest() { ProcessTest::UseProcessClasses(); }

    std::unique_ptr<SciterWnd> Open(const std::string& html, Core::IBizObjPtr obj = nullptr,
                                    Visual::ISciterWndContainer* container = nullptr, std::uint32_t style = 0)
    {
        WriteForm("Test/Form.htm", html);
        auto wnd = std::make_unique<SciterWnd>(container, "Test/Form.htm", std::move(obj));
        wnd->CreateFrame(style, 0, 0, Ui::Rect::FromSize(0, 0, 300, 200));
        return wnd;
    }
    Html::Value Eval(SciterWnd& wnd, const std::string& code) { return wnd.GetView()->Eval(code); }
};

TEST_F(SciterWndTest, LoadsItsFormFromTheFormsFolderAndShowsTheWindow)
{
    auto wnd = Open(kPlain);
    ASSERT_NE(wnd->GetHwnd(), 0u);
    EXPECT_TRUE(windows.IsVisible(wnd->GetHwnd()));
    EXPECT_EQ(wnd->GetView()->GetDocument().Select("#p").Text(), "Quotes");
    EXPECT_EQ(SciterWnd::FromWindow(wnd->GetHwnd()), wnd.get());
    EXPECT_EQ(bridge.registered, 1);
    const std::string base = SciterWnd::GetFormsBaseUrl("Test/Form.htm");
    EXPECT_EQ(base.rfind("file://", 0), 0u);
    EXPECT_EQ(base.substr(base.size() - 14), "/Test/Form.htm");
}

TEST_F(SciterWndTest, AMissingFormIsADefinedError)
{
    SciterWnd wnd(nullptr, "Nowhere/Missing.htm", nullptr);
    EXPECT_QV_THROW(wnd.CreateFrame(0, 0, 0, {}), "Can't load html 'Nowhere/Missing.htm'");
    wnd.DestroyWindow();
    EXPECT_TRUE(windows.Windows().empty());
}

TEST_F(SciterWndTest, AFormNameReachingOutsideTheFormsFolderIsRefused)
{
    namespace fs = std::filesystem;
    ColvaneTest::TempDir outside;
    std::ofstream(outside.Path() / "Secret.htm") << kPlain;
    fs::create_symlink(outside.Path() / "Secret.htm", dir.Path() / "Link.htm");
    fs::create_directory_symlink(outside.Path(), dir.Path() / "Linked");
    const std::string up = "../" + outside.Path().filename().string() + "/Secret.htm";
    const std::string names[] = {
        up,
        "Test/../../" + outside.Path().filename().string() + "/Secret.htm",
        "..\\" + outside.Path().filename().string() + "\\Secret.htm",
        (outside.Path() / "Secret.htm").string(),
        "file://" + (outside.Path() / "Secret.htm").string(),
        "Link.htm",
        "Linked/Secret.htm",
    };
    for (const std::string& name : names) {
        SciterWnd wnd(nullptr, name, nullptr);
        EXPECT_QV_THROW(wnd.CreateFrame(0, 0, 0, {}), "Can't load html '" + name + "'");
        wnd.DestroyWindow();
    }
    EXPECT_TRUE(windows.Windows().empty());

    // Inside the folder, also through a link or by its full name, a form loads.
    WriteForm("Test/Form.htm", kPlain);
    fs::create_symlink(dir.Path() / "Test/Form.htm", dir.Path() / "Alias.htm");
    for (const std::string& name :
         {std::string("Alias.htm"), (dir.Path() / "Test/Form.htm").string(), std::string("Test/../Test/Form.htm")}) {
        SciterWnd wnd(nullptr, name, nullptr);
        EXPECT_NE(wnd.CreateFrame(0, 0, 0, {}), 0u) << name;
        EXPECT_EQ(wnd.GetView()->GetDocument().Select("#p").Text(), "Quotes") << name;
        wnd.DestroyWindow();
    }
}

TEST_F(SciterWndTest, AFormThatIsADirectoryEmptyOrBinaryFailsOrLoadsWithoutHarm)
{
    std::filesystem::create_directories(dir.Path() / "Dir.htm");
    SciterWnd folder(nullptr, "Dir.htm", nullptr);
    EXPECT_QV_THROW(folder.CreateFrame(0, 0, 0, {}), "Can't load html 'Dir.htm'");
    folder.DestroyWindow();

    std::string binary;
    for (int i = 0; i < 4096; ++i)
        binary += static_cast<char>((i * 131) & 0xFF);
    for (const std::string& content : {std::string(), binary, std::string("<html><body><div><p><table>")}) {
        WriteForm("Odd.htm", content);
        SciterWnd wnd(nullptr, "Odd.htm", nullptr);
        try {
            wnd.CreateFrame(0, 0, 0, {});
            wnd.GetFormSize();
            wnd.GetTitle().GetTitle();
        } catch (const Core::QVExcept& e) {
            EXPECT_EQ(std::string(e.what()), "Can't load html 'Odd.htm'");
        }
        wnd.DestroyWindow();
    }
    Drain();
    EXPECT_TRUE(windows.Windows().empty());
}

TEST_F(SciterWndTest, ViewMethodsWithWrongArgumentsFailWithoutHarm)
{
    Container container;
    auto wnd = Open(kPlain, nullptr, &container);
    LogCapture log;
    for (const char* call :
         {"view.SetPaneSize()", "view.SetPaneSize('wide', {})", "view.SetPaneSize(1e300, -1e300)",
          "view.SetStoredSettings()", "view.SetStoredSettings({a: 1}, [1, 2])", "view.GetStoredSettings(null)",
          "view.GetBizObj(5)", "view.GetBizObj('body')", "view.GetBizObj(null)", "view.CreateBizObj()",
          "view.CreateBizObj(7)", "view.Drop()", "view.Drop(1, 2, 3)", "view.BeginDrag()", "view.BeginDrag(null)",
          "view.Reload(1, 2)", "view.IsWindowVisible('x')", "view.GetFormFileName(1)"}) {
        try {
            Eval(*wnd, call);
        } catch (const Html::Script::ScriptError&) {}
    }
    Drain();
    EXPECT_EQ(wnd->GetView()->GetDocument().Select("#p").Text(), "Quotes");
}

TEST_F(SciterWndTest, FormSizeFollowsTheBodyElseTheMeasuredForm)
{
    struct Case {
        const char* body;
        std::uint32_t style;
        Ui::Size size;
    };
    const Ui::Size frame = Visual::FrameExtent(Visual::WndStyle::Caption);
    const Case cases[] = {
        {"<body width='500' height='300'>", 0, {500, 300}},
        {"<body width='500'>", 0, {500, 0}},
        {"<body width='480px' height='2x'>", 0, {480, 2}},
        // Measured 400 x 100: a bare window gets the side margin only, a
        // captioned one its frame as well; nothing below the measured body.
        {"<body>", 0, {400 + 20, 100}},
        {"<body>", Visual::WndStyle::Caption, {400 + frame.width + 20, 100 + frame.height}},
    };
    for (const Case& c : cases) {
        auto wnd = Open(std::string("<html>") + c.body + "<p>x</p></body></html>", nullptr, nullptr, c.style);
        wnd->GetView()->SetMeasuredMinSize(400, 100);
        EXPECT_EQ(wnd->GetFormSize(), c.size) << c.body << " style " << c.style;
        wnd->DestroyWindow();
    }
    // Not measured yet: the engine's estimate with the frame, a scroll bar's
    // height and the margins.
    auto estimated = Open("<html><body><p>x</p></body></html>", nullptr, nullptr, Visual::WndStyle::Caption);
    const int w = estimated->GetView()->MinWidth() + frame.width;
    EXPECT_EQ(estimated->GetFormSize(),
              (Ui::Size{w + 20,
                        estimated->GetView()->MinHeight(w) + frame.height + Visual::kHorizontalScrollBarHeight + 30}));
    estimated->DestroyWindow();
    SciterWnd unloaded(nullptr, "x.htm", nullptr);
    EXPECT_EQ(unloaded.GetFormSize(), (Ui::Size{800, 600}));
}

TEST_F(SciterWndTest, ViewMethodsReachTheContainerAndTheWindow)
{
    Container container;
    auto wnd = Open(kPlain, nullptr, &container);
    EXPECT_EQ(Eval(*wnd, "view.GetFormFileName()").AsString(), "Test/Form.htm");
    Eval(*wnd, "view.SetStoredSettings('cols', 'Bid,Ask')");
    EXPECT_EQ(container.settings["cols"], "Bid,Ask");
    EXPECT_EQ(Eval(*wnd, "view.GetStoredSettings('cols')").AsString(), "Bid,Ask");
    Eval(*wnd, "view.SetPaneSize(320, 240)");
    EXPECT_EQ(container.paneSize, (std::pair{320, 240}));
    EXPECT_EQ(Eval(*wnd, "var s = view.GetClientSize(); s.cx + 'x' + s.cy").AsString(), "640x480");
    EXPECT_TRUE(Eval(*wnd, "view.IsWindowVisible()").AsBool());

    // Without a container of its own a window keeps nothing.
    auto bare = Open(kPlain);
    EXPECT_EQ(Eval(*bare, "view.GetStoredSettings('cols')").AsString(), "");
    EXPECT_EQ(Eval(*bare, "var s = view.GetClientSize(); s.cx + 'x' + s.cy").AsString(), "0x0");
}

// A form that defines handleSize hears its window's size whenever it
// changes and when the window is shown again, not while it is hidden nor
// when only its place changes; a form without one is not troubled.
TEST_F(SciterWndTest, AFormHearsItsWindowsNewSizeAndWhenItIsShown)
{
    auto wnd = Open("<html><body><script>var sizes = [];"
                    "function handleSize(w, h) { sizes.push(w + 'x' + h); }</script></body></html>");
    const auto sizes = [&] { return Eval(*wnd, "sizes.join(' ')").AsString(); };
    Drain();
    const std::string start = sizes();
    const Ui::WindowId id = wnd->GetHwnd();
    windows.SetRect(id, Ui::Rect::FromSize(10, 10, 500, 320));
    windows.SetRect(id, Ui::Rect::FromSize(40, 40, 500, 320));  // moved only
    Drain();
    EXPECT_EQ(sizes(), start + (start.empty() ? "" : " ") + "500x320");
    windows.Show(id, false);
    windows.SetRect(id, Ui::Rect::FromSize(40, 40, 260, 120));
    Drain();
    EXPECT_EQ(sizes(), start + (start.empty() ? "" : " ") + "500x320");
    windows.Show(id, true);
    Drain();
    EXPECT_EQ(sizes(), start + (start.empty() ? "" : " ") + "500x320 260x120");

    auto plain = Open(kPlain);
    windows.SetRect(plain->GetHwnd(), Ui::Rect::FromSize(0, 0, 90, 90));
    Drain();
    EXPECT_TRUE(windows.Exists(plain->GetHwnd()));
}

TEST_F(SciterWndTest, ReloadLoadsTheFormAgain)
{
    auto wnd = Open(kPlain);
    WriteForm("Test/Form.htm", "<html><body><p id='p'>Depth</p></body></html>");
    Eval(*wnd, "view.Reload()");
    Drain();
    EXPECT_EQ(wnd->GetView()->GetDocument().Select("#p").Text(), "Depth");
}

TEST_F(SciterWndTest, AfterAReloadTheFormsScriptGetsItsObjectsAfresh)
{
    auto leg = ProcessTest::MakeLeg("ESZ6");
    auto wnd = Open(kPlain, leg);
    EXPECT_EQ(Eval(*wnd, "view.GetBizObj(self).GetAttrValue('Ticker')").AsString(), "ESZ6");
    Eval(*wnd, "view.CreateBizObj('Leg')");
    for (int i = 0; i < 3; ++i) {
        Eval(*wnd, "view.Reload(); view.Reload()");
        Drain();
        EXPECT_EQ(Eval(*wnd, "view.GetBizObj(self).GetAttrValue('Ticker')").AsString(), "ESZ6");
        EXPECT_TRUE(Eval(*wnd, "view.GetBizObj(self) === view.GetBizObj(document.body)").AsBool());
    }
}

TEST_F(SciterWndTest, GetBizObjGivesTheObjectOfTheElementsWindowOnce)
{
    auto leg = ProcessTest::MakeLeg("ESZ6", 3);
    auto portfolio = ProcessTest::Portfolio::Create();
    portfolio->Name.Set("Hedge", true);
    auto legWnd = Open(kPlain, leg);
    WriteForm("Test/Other.htm", kPlain);
    SciterWnd other(nullptr, "Test/Other.htm", portfolio);
    other.CreateFrame(0, 0, 0, {});

    EXPECT_EQ(Eval(*legWnd, "view.GetBizObj(document.body).GetAttrValue('Ticker')").AsString(), "ESZ6");
    EXPECT_TRUE(Eval(*legWnd, "view.GetBizObj(document.body) === view.GetBizObj(self)").AsBool());
    // An element of another window gives that window's object.
    Html::Element otherBody = other.GetView()->GetDocument().Body();
    EXPECT_EQ(legWnd->GetView()->CallViewMethod("GetBizObj", {Html::Value(otherBody)}).IsObject(), true);
    EXPECT_EQ(bridge.objects.back(), portfolio);

    // A window without an object gives no object.
    auto bare = Open(kPlain);
    EXPECT_TRUE(Eval(*bare, "view.GetBizObj(self)").IsNullOrUndefined());
}

// The form's script gets the failure's own text (a drop of an unknown
// ticker says which), not a claim that the method does not exist.
TEST_F(SciterWndTest, AFailingViewMethodIsLoggedAndRaisesItsTextInTheScript)
{
    auto wnd = Open(kPlain);
    LogCapture log;
    for (const char* call : {"view.GetBizObj()", "view.GetBizObj(self, self)"}) {
        EXPECT_THROW(Eval(*wnd, call), Html::Script::ScriptError) << call;
        EXPECT_NE(log.Text().find("Wrong call. Use view.GetBizObj(this)"), std::string::npos) << call;
        const std::string seen = Eval(*wnd, std::string("try { ") + call + "; '' } catch (e) { e.message }").AsString();
        EXPECT_NE(seen.find("Wrong call. Use view.GetBizObj(this)"), std::string::npos) << seen;
    }
    EXPECT_THROW(Eval(*wnd, "view.NoSuchMethod()"), Html::Script::ScriptError);
}

TEST_F(SciterWndTest, CreateBizObjMakesObjectsInWorkModeAndOneSingletonScriptObjectPerWindow)
{
    auto wnd = Open(kPlain);
    Eval(*wnd, "var a = view.CreateBizObj('Leg'); var b = view.CreateBizObj('Leg');");
    ASSERT_EQ(bridge.objects.size(), 2u);
    EXPECT_NE(bridge.objects[0]->GetOID(), bridge.objects[1]->GetOID());
    EXPECT_EQ(bridge.objects[0]->GetMode(), Core::bomWork);
    EXPECT_EQ(bridge.objects[1]->GetMode(), Core::bomWork);
    EXPECT_FALSE(Eval(*wnd, "a === b").AsBool());
    EXPECT_THROW(Eval(*wnd, "view.CreateBizObj('NoSuchClass')"), Html::Script::ScriptError);
}

TEST_F(SciterWndTest, DropRunsTheTargetsDropProcessWithThePayload)
{
    // A leg's "Drop" process records what it was given.
    struct DropPrc final : Core::BizObjImpl<DropPrc, Core::IProcess> {
        Core::StringAttr<DropPrc, 0> DragData;
        static void DeclareAttrs(Decl& d) { COLVANE_ATTR(d, DragData); }
        std::string seen;
        std::int32_t window = 0;
        bool Run(Core::ProcessCall& call, const Core::IBizObjPtr&, std::vector<std::string>&) override
        {
            seen = DragData.Get();
            window = call.ownerWindow;
            return true;
        }
        Core::IBizObjPtr GetTargetObject(Core::ProcessCall& call) override { return call.GetTarget(); }
    };
    TestSupport::Use<DropPrc>("VisualTestDropPrc");
    auto drop = ProcessTest::MakeProcess<DropPrc, ProcessTest::Portfolio>("Drop");
    Core::Meta::ClassInfo<ProcessTest::Portfolio>::Instance().RegisterProcess(drop);

    auto portfolio = ProcessTest::Portfolio::Create();
    auto wnd = Open(kPlain, portfolio);
    Eval(*wnd, "view.Drop(view.GetBizObj(self), '<Drag Ticker=\"ESZ6\"/>')");
    EXPECT_EQ(drop->seen, "<Drag Ticker=\"ESZ6\"/>");
    EXPECT_EQ(drop->window, static_cast<std::int32_t>(wnd->GetHwnd()));
    // A class without a "Drop" process, and a drag of nothing: nothing happens.
    auto legWnd = Open(kPlain, ProcessTest::MakeLeg("NQZ6"));
    Eval(*legWnd, "view.Drop(view.GetBizObj(self), 'x'); view.BeginDrag([], 'Ticker'); view.BeginDrag(5, 'Ticker')");
}

TEST_F(SciterWndTest, HostCallbackLogsChannelsOneAndTwoOnly)
{
    auto wnd = Open(kPlain);
    LogCapture log;
    Eval(*wnd, "console.log('quote feed up'); console.error('quote feed down'); view.hostCallback(3, 'silent')");
    EXPECT_NE(log.Text().find("info|quote feed up"), std::string::npos);
    EXPECT_NE(log.Text().find("error|quote feed down"), std::string::npos);
    EXPECT_EQ(log.Text().find("silent"), std::string::npos);
}

TEST_F(SciterWndTest, ARefusedCloseKeepsTheDocumentAndDestroyUnloadsIt)
{
    WriteForm("Test/Form.htm", "<html><body><p id='p'>Orders</p><script>var n = 5;</script></body></html>");
    auto obj = ProcessTest::MakeLeg("ESZ6");
    Stubborn wnd(nullptr, "Test/Form.htm", obj);
    const auto id = wnd.CreateFrame(0, 0, 0, {});
    windows.Send(id, {Ui::Msg::Close});
    ASSERT_TRUE(windows.Exists(id));
    EXPECT_EQ(wnd.GetView()->GetDocument().Select("#p").Text(), "Orders");
    EXPECT_EQ(wnd.GetView()->Eval("n + 1").AsInt(), 6);
    EXPECT_EQ(bridge.unregistered, 0);

    wnd.refuse = false;
    windows.Send(id, {Ui::Msg::Close});
    EXPECT_FALSE(windows.Exists(id));
    EXPECT_EQ(wnd.GetHwnd(), 0u);
    EXPECT_EQ(wnd.GetView(), nullptr);
    EXPECT_EQ(wnd.GetBizObj(), nullptr);
    EXPECT_EQ(SciterWnd::FromWindow(id), nullptr);
    EXPECT_EQ(bridge.unregistered, 1);
    Drain();
}

TEST_F(SciterWndTest, AScriptThatDestroysItsOwnWindowFinishesSafely)
{
    // A window whose script can destroy it at once.
    class Fragile final : public SciterWnd {
    public:
        using SciterWnd::SciterWnd;
        std::vector<std::string> ViewMethodNames() const override
        {
            auto names = SciterWnd::ViewMethodNames();
            names.push_back("CloseNow");
            return names;
        }

    protected:
        bool HandleViewMethod(const std::string& name, const std::vector<Html::Value>& args,
                              Html::Value& result) override
        {
            if (name != "CloseNow")
                return SciterWnd::HandleViewMethod(name, args, result);
            DestroyWindow();
            return true;
        }
    };
    WriteForm("Test/Form.htm", "<html><body><p id='p'>x</p></body></html>");
    Fragile wnd(nullptr, "Test/Form.htm", nullptr);
    const auto id = wnd.CreateFrame(0, 0, 0, {});
    Html::View* view = wnd.GetView();
    EXPECT_EQ(view->Eval("view.CloseNow(); var r = document.querySelector('#p') ? 2 : 1; r").AsInt(), 2);
    EXPECT_FALSE(windows.Exists(id));
    Drain();
    EXPECT_TRUE(engine.Views().empty());
}

TEST_F(SciterWndTest, ElementAttributeHelpers)
{
    auto wnd = Open("<html><body><table id='t' sortable='true' Live='True' empty=''></table></body></html>");
    Html::Element t = wnd->GetView()->GetDocument().Select("#t");
    EXPECT_EQ(Visual::GetElementStringAttr(t, "sortable"), "true");
    EXPECT_EQ(Visual::GetElementStringAttr(t, "path", std::string("Items")), "Items");
    EXPECT_QV_THROW(Visual::GetElementStringAttr(t, "path"),
                    "String attribute 'path' not found in '" + t.OuterHtml() + "'");
    EXPECT_TRUE(Visual::GetElementBoolAttr(t, "sortable", false));
    EXPECT_FALSE(Visual::GetElementBoolAttr(t, "live", true));  // only "true" is true
    EXPECT_TRUE(Visual::GetElementBoolAttr(t, "empty", true));
    EXPECT_FALSE(Visual::GetElementBoolAttr(t, "missing", false));
}

}  // namespace
