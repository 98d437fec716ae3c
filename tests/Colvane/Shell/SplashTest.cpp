// The splash protocol on its own thread: shown, progress messages in order,
// closed; and its waits when the display does not answer.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Colvane/Shell/Splash.h"
#include "tests/Colvane/Support/ChildProcess.h"
#include "tests/CoreObjLib/Foundation/LogCapture.h"

namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Visual::SplashScreen;

// Records each step; Open and Close can be held back to try the waits.
class RecordingDisplay : public Visual::ISplashDisplay {
public:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::string> steps;
        std::chrono::milliseconds openDelay{0};
        std::chrono::milliseconds closeDelay{0};
        bool openSucceeds = true;

        void Add(std::string step)
        {
            {
                std::lock_guard lock(mutex);
                steps.push_back(std::move(step));
            }
            changed.notify_all();
        }
        std::vector<std::string> Steps()
        {
            std::lock_guard lock(mutex);
            return steps;
        }
        // Waits until n steps are recorded (at most 10 s).
        bool WaitFor(std::size_t n)
        {
            std::unique_lock lock(mutex);
            return changed.wait_for(lock, 10s, [&] { return steps.size() >= n; });
        }
    };

    explicit RecordingDisplay(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    bool Open(const Visual::SplashPicture& picture, const std::string& text) override
    {
        std::this_thread::sleep_for(shared_->openDelay);
        shared_->Add("open " + text + " " + std::to_string(picture.width) + "x" + std::to_string(picture.height));
        return shared_->openSucceeds;
    }
    void SetProgress(int position) override { shared_->Add("progress " + std::to_string(position)); }
    void SetBarColour(std::uint32_t colour) override { shared_->Add("colour " + std::to_string(colour)); }
    void Close() override
    {
        std::this_thread::sleep_for(shared_->closeDelay);
        shared_->Add("close");
    }

private:
    std::shared_ptr<Shared> shared_;
};

struct Splash {
    explicit Splash(SplashScreen::Timing timing = {})
        : shared(std::make_shared<RecordingDisplay::Shared>()),
          splash(std::make_unique<RecordingDisplay>(shared), timing)
    {}
    std::shared_ptr<RecordingDisplay::Shared> shared;
    SplashScreen splash;
};

// A 3x2 PNG: signature, then the IHDR chunk with width and height.
void WritePng(const std::filesystem::path& file, int width, int height)
{
    std::filesystem::create_directories(file.parent_path());
    const unsigned char head[] = {0x89, 'P',  'N',  'G',
                                  '\r', '\n', 0x1A, '\n',
                                  0,    0,    0,    13,
                                  'I',  'H',  'D',  'R',
                                  0,    0,    0,    static_cast<unsigned char>(width),
                                  0,    0,    0,    static_cast<unsigned char>(height),
                                  8,    6,    0,    0,
                                  0};
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(head), sizeof head);
}

TEST(SplashPicture, SizeComesFromThePngHeader)
{
    ColvaneTest::TempDir dir;
    WritePng(dir / "a.png", 3, 2);
    std::ofstream(dir / "b.png") << "not a picture at all, longer than a header";
    const auto good = Visual::LoadSplashPicture((dir / "a.png").string());
    EXPECT_EQ(good.width, 3);
    EXPECT_EQ(good.height, 2);
    for (const char* name : {"b.png", "missing.png"}) {
        const auto bad = Visual::LoadSplashPicture((dir / name).string());
        EXPECT_EQ(bad.width, 0);
        EXPECT_EQ(bad.height, 0);
    }
}

TEST(SplashScreen, ShownMessagesInOrderThenClosed)
{
    ColvaneTest::TempDir forms;
    WritePng(forms / "Common/Images/splashscreen.png", 200, 100);
    Splash s(SplashScreen::Timing{5000ms, 1000ms, 20ms});
    s.splash.Show(forms.Str());
    EXPECT_TRUE(s.splash.IsRunning());
    // Shown before Show returns.
    EXPECT_THAT(s.shared->Steps(), ElementsAre("open Wait while application load its data... 200x100"));

    s.splash.PostBarColour(0x0000ff);  // the bar appears at 0 first
    s.splash.PostProgress(30);
    s.splash.PostSteps(0, 100, 4);  // at 0, then +25 each period, four times
    ASSERT_TRUE(s.shared->WaitFor(9));
    s.splash.PostProgress(150);  // the bar's range ends at 100
    s.splash.Stop();
    EXPECT_FALSE(s.splash.IsRunning());
    EXPECT_THAT(s.shared->Steps(),
                ElementsAre("open Wait while application load its data... 200x100", "progress 0", "colour 255",
                            "progress 30", "progress 0", "progress 25", "progress 50", "progress 75", "progress 100",
                            "progress 100", "close"));
}

TEST(SplashScreen, MissingPictureStillShowsTheSplash)
{
    ColvaneTest::TempDir forms;
    Splash s;
    s.splash.Show(forms.Str());
    s.splash.Stop();
    EXPECT_THAT(s.shared->Steps(), ElementsAre("open Wait while application load its data... 0x0", "close"));
}

TEST(SplashScreen, WindowThatDoesNotComeUpInTimeIsNotWaitedFor)
{
    LogCapture log;
    Splash s(SplashScreen::Timing{100ms, 1000ms, 1000ms});
    s.shared->openDelay = 600ms;
    s.splash.SetPicture({"x.png", 1, 1});
    s.splash.SetText();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(s.splash.Start());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 550ms);
    EXPECT_THAT(log.Text(), HasSubstr("warning|Error starting SplashThread"));
    s.splash.Stop();  // the late window still gets its quit message
    EXPECT_THAT(s.shared->Steps(), ElementsAre("open Wait while application load its data... 1x1", "close"));
}

TEST(SplashScreen, ThreadThatDoesNotEndInTimeIsLeftBehind)
{
    Splash s(SplashScreen::Timing{5000ms, 100ms, 1000ms});
    s.shared->closeDelay = 700ms;
    s.splash.SetPicture({"x.png", 1, 1});
    ASSERT_TRUE(s.splash.Start());
    const auto started = std::chrono::steady_clock::now();
    s.splash.Stop();
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, 100ms);
    EXPECT_LT(waited, 650ms);
    EXPECT_FALSE(s.splash.IsRunning());
    // The thread ends later on its own, with what it shares kept alive.
    EXPECT_TRUE(s.shared->WaitFor(2));
}

TEST(SplashScreen, NoWindowNoPictureOrStartedTwice)
{
    LogCapture log;
    {
        Splash s;
        s.shared->openSucceeds = false;
        s.splash.SetPicture({"x.png", 1, 1});
        EXPECT_FALSE(s.splash.Start());
        s.splash.Stop();
    }
    EXPECT_THAT(log.Text(), HasSubstr("Unable to create SplashWnd"));
    {
        Splash s;
        EXPECT_FALSE(s.splash.Start());  // no picture: no thread window
        EXPECT_TRUE(s.shared->Steps().empty());
    }
    {
        Splash s;
        s.splash.SetPicture({"x.png", 1, 1});
        s.splash.SetPicture({"y.png", 5, 5});  // the first picture stays
        EXPECT_TRUE(s.splash.Start());
        EXPECT_TRUE(s.splash.Start());  // already running: nothing new
        s.splash.Stop();
        s.splash.Stop();
        EXPECT_THAT(s.shared->Steps(), ElementsAre("open  1x1", "close"));
    }
}

}  // namespace
