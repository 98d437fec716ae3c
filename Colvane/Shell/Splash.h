#pragma once
// The splash: a picture shown on a thread of its own while the program
// starts, with an optional progress bar driven by messages to that thread.
// The entry shows it before initialisation and stops it right after, whatever
// the outcome. What draws it is an ISplashDisplay; the headless one writes
// each step to the log.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace Visual {

// The splash picture: its file and size (0 by 0 when the file is missing or
// unreadable).
struct SplashPicture {
    std::string file;
    int width = 0;
    int height = 0;
};

// Reads the size of a PNG file; 0 by 0 when it cannot.
SplashPicture LoadSplashPicture(const std::string& file);

// Draws the splash. Every call comes from the splash thread.
class ISplashDisplay {
public:
    virtual ~ISplashDisplay() = default;
    // Shows the window with the picture and the text; false when it cannot be made.
    virtual bool Open(const SplashPicture& picture, const std::string& text) = 0;
    // The progress bar (range 0 to 100) at the position; shown on first use.
    virtual void SetProgress(int position) = 0;
    // The progress bar's colour (0x00BBGGRR); shown at 0 on first use.
    virtual void SetBarColour(std::uint32_t colour) = 0;
    virtual void Close() = 0;
};

// Writes "Splash ..." lines to the program's log.
class HeadlessSplashDisplay final : public ISplashDisplay {
public:
    bool Open(const SplashPicture& picture, const std::string& text) override;
    void SetProgress(int position) override;
    void SetBarColour(std::uint32_t colour) override;
    void Close() override;
};

class SplashScreen {
public:
    static constexpr const char* kPictureFile = "Common/Images/splashscreen.png";
    static constexpr const char* kText = "Wait while application load its data...";

    struct Timing {
        std::chrono::milliseconds startWait{5000};  // for the window to be up
        std::chrono::milliseconds stopWait{1000};  // for the thread to end
        std::chrono::milliseconds stepPeriod{1000};  // of the progress steps
    };

    explicit SplashScreen(std::unique_ptr<ISplashDisplay> display);
    SplashScreen(std::unique_ptr<ISplashDisplay> display, Timing timing);
    // Stops the thread if it still runs.
    ~SplashScreen();
    SplashScreen(const SplashScreen&) = delete;
    SplashScreen& operator=(const SplashScreen&) = delete;

    // The picture of the forms folder, the text, then Start.
    void Show(const std::string& formsFolder);
    // Keeps the picture unless one is kept already.
    void SetPicture(const SplashPicture& picture);
    void SetText();
    // Starts the splash thread unless it runs and waits for its window, at
    // most Timing::startWait ("Error starting SplashThread" after that).
    // False when the window did not report within the wait.
    bool Start();
    // Tells the thread to quit and waits for it at most Timing::stopWait;
    // after that the thread is left to end on its own. Nothing when none runs.
    void Stop();
    bool IsRunning() const noexcept { return state_ != nullptr; }

    // Messages to the splash thread, in order of posting.
    // The bar at the position.
    void PostProgress(int position);
    // The bar at start, then one step of (end - start) / steps per period,
    // steps times. steps is at least 1.
    void PostSteps(int start, int end, int steps);
    void PostBarColour(std::uint32_t colour);

private:
    struct State;
    static void ThreadMain(std::shared_ptr<State> state);

    Timing timing_;
    std::shared_ptr<ISplashDisplay> display_;  // shared with a thread that outlives Stop
    SplashPicture picture_;
    bool hasPicture_ = false;
    std::string text_;
    std::shared_ptr<State> state_;
};

}  // namespace Visual
