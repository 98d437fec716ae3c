// The splash in the display: its window above the others at the picture's
// size, centred on the work area, with the program's picture, the text and
// the progress bar, and gone when the splash closes.
#include <cstdlib>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "Colvane/Shell/DisplaySplash.h"
#include "Platform/Display/Desktop.h"
#include "Platform/Html/Element.h"
#include "Platform/Html/Engine.h"
#include "Platform/Html/View.h"
#include "Platform/Ui/Screen.h"
#include "Platform/Ui/UiLoop.h"
#include "Platform/Ui/Window.h"

namespace {

using namespace std::chrono_literals;

// Runs the loop until the condition holds, at most 5 s.
bool Wait(Platform::Ui::UiLoop& loop, const std::function<bool()>& done)
{
    for (int i = 0; i < 500; ++i) {
        if (done())
            return true;
        loop.RunFor(10ms);
    }
    return done();
}

TEST(DisplaySplash, TheProgramsSplashShowsItsPictureTextAndProgress)
{
    const std::string forms = std::string(std::getenv("COLVANE_SOURCE_DIR")) + "/Forms";
    Platform::Ui::UiLoop loop;
    Platform::Ui::WindowManager windows(loop);
    Platform::Html::Engine engine(loop);
    engine.SetFormsFolder(forms);
    auto owned = std::make_unique<Visual::DisplaySplash>(loop, windows, engine, forms);
    Visual::DisplaySplash& shown = *owned;
    Visual::SplashScreen splash(std::move(owned), Visual::SplashScreen::Timing{5000ms, 1000ms, 20ms});
    splash.Show(forms);
    ASSERT_TRUE(Wait(loop, [&] { return shown.Window() != 0; }));

    const auto id = static_cast<Platform::Ui::WindowId>(shown.Window());
    const Platform::Ui::Rect work = Platform::Ui::Screen::Instance().WorkArea();
    const Platform::Ui::Rect rect = *windows.GetRect(id);
    EXPECT_EQ(rect.right - rect.left, 640);  // the picture's size
    EXPECT_EQ(rect.bottom - rect.top, 360);
    EXPECT_EQ(rect.left + rect.right, work.left + work.right);  // centred
    EXPECT_EQ(rect.top + rect.bottom, work.top + work.bottom);
    EXPECT_NE(windows.ExStyle(id) & Platform::Display::ExStyle::TopMost, 0u);

    Platform::Html::View* view = nullptr;
    for (Platform::Html::View* v : engine.Views())
        if (v->Window() == id)
            view = v;
    ASSERT_NE(view, nullptr);
    const auto picture = view->Root().Select("#picture");
    EXPECT_EQ(picture.Attribute("src").rfind("data:image/png;base64,iVBORw0KGgo", 0), 0u);
    EXPECT_EQ(view->Root().Select("#text").Text(), "Wait while application load its data...");
    EXPECT_TRUE(view->Root().Select("#bar").GetAttribute("hidden"));  // no step yet

    splash.PostProgress(40);
    ASSERT_TRUE(Wait(loop, [&] { return view->Root().Select("#bar").Attribute("value") == "40"; }));
    EXPECT_FALSE(view->Root().Select("#bar").GetAttribute("hidden"));
    splash.PostBarColour(0x0000FF);  // red, as 0x00BBGGRR
    ASSERT_TRUE(Wait(loop, [&] { return !view->Root().Select("#bar").Attribute("style").empty(); }));
    EXPECT_EQ(view->Root().Select("#bar").Attribute("style"), "accent-color: #ff0000");

    splash.Stop();
    ASSERT_TRUE(Wait(loop, [&] { return shown.Window() == 0; }));
    EXPECT_FALSE(windows.GetRect(id));
    shown.Detach();
}

// The start detaches the splash while the splash thread's calls may still
// wait in the loop (a start that fails at once): none of them opens a window
// that nothing would close.
TEST(DisplaySplash, CallsStillQueuedWhenDetachedOpenNoWindow)
{
    const std::string forms = std::string(std::getenv("COLVANE_SOURCE_DIR")) + "/Forms";
    Platform::Ui::UiLoop loop;
    Platform::Ui::WindowManager windows(loop);
    Platform::Html::Engine engine(loop);
    engine.SetFormsFolder(forms);
    Visual::DisplaySplash shown(loop, windows, engine, forms);
    const std::function<void()> detach = shown.Detacher();
    shown.Open({.file = forms + "/Common/Images/splashscreen.png", .width = 640, .height = 360}, "Loading");
    shown.SetProgress(10);
    detach();
    loop.RunFor(50ms);
    EXPECT_EQ(shown.Window(), 0u);
    EXPECT_TRUE(engine.Views().empty());
}

TEST(DisplaySplash, APictureBecomesADataAddress)
{
    const std::string forms = std::string(std::getenv("COLVANE_SOURCE_DIR")) + "/Forms";
    EXPECT_EQ(Visual::PictureDataUrl(forms + "/missing.png"), "");
    const std::string url = Visual::PictureDataUrl(forms + "/Common/Images/splashscreen.png");
    EXPECT_EQ(url.rfind("data:image/png;base64,", 0), 0u);
    EXPECT_EQ(url.size() % 4, std::string("data:image/png;base64,").size() % 4);
}

}  // namespace
