#include "Colvane/Shell/Splash.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "CoreObjLib/Logger.h"

namespace Visual {

SplashPicture LoadSplashPicture(const std::string& file)
{
    SplashPicture picture;
    picture.file = file;
    // A PNG starts with its 8-byte signature and the IHDR chunk: length,
    // type, then width and height as 32-bit big-endian numbers.
    std::ifstream in(file, std::ios::binary);
    unsigned char head[24] = {};
    if (!in.read(reinterpret_cast<char*>(head), sizeof head))
        return picture;
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!std::equal(std::begin(kSignature), std::end(kSignature), head) || std::string(head + 12, head + 16) != "IHDR")
        return picture;
    auto be32 = [&](int at) {
        return static_cast<int>((std::uint32_t{head[at]} << 24) | (std::uint32_t{head[at + 1]} << 16) |
                                (std::uint32_t{head[at + 2]} << 8) | std::uint32_t{head[at + 3]});
    };
    const int width = be32(16);
    const int height = be32(20);
    if (width > 0 && height > 0) {
        picture.width = width;
        picture.height = height;
    }
    return picture;
}

bool HeadlessSplashDisplay::Open(const SplashPicture& picture, const std::string& text)
{
    Core::Logging::Info(fmt::format("Splash shown: '{}' ({}x{})", text, picture.width, picture.height));
    return true;
}

void HeadlessSplashDisplay::SetProgress(int position)
{
    Core::Logging::Info(fmt::format("Splash progress {}", position));
}

void HeadlessSplashDisplay::SetBarColour(std::uint32_t colour)
{
    Core::Logging::Info(fmt::format("Splash bar colour {:06x}", colour));
}

void HeadlessSplashDisplay::Close()
{
    Core::Logging::Info("Splash closed");
}

// What the entry and the splash thread share. The thread holds it too, so a
// thread that ends late touches nothing of the entry.
struct SplashScreen::State {
    struct Message {
        enum Kind { Quit, Progress, Steps, Colour } kind = Quit;
        int a = 0;
        int b = 0;
        int c = 0;
        std::uint32_t colour = 0;
    };

    std::shared_ptr<ISplashDisplay> display;
    SplashPicture picture;
    bool hasPicture = false;
    std::string text;
    std::chrono::milliseconds stepPeriod{1000};

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Message> queue;
    bool ready = false;
    bool ended = false;

    void Post(const Message& message)
    {
        {
            std::lock_guard lock(mutex);
            queue.push_back(message);
        }
        wake.notify_all();
    }
};

SplashScreen::SplashScreen(std::unique_ptr<ISplashDisplay> display) : SplashScreen(std::move(display), Timing{})
{}

SplashScreen::SplashScreen(std::unique_ptr<ISplashDisplay> display, Timing timing)
    : timing_(timing), display_(std::move(display))
{}

SplashScreen::~SplashScreen()
{
    Stop();
}

void SplashScreen::Show(const std::string& formsFolder)
{
    const std::string file = formsFolder.empty() ? std::string(kPictureFile) : formsFolder + "/" + kPictureFile;
    SetPicture(LoadSplashPicture(file));
    SetText();
    Start();
}

void SplashScreen::SetPicture(const SplashPicture& picture)
{
    if (hasPicture_)
        return;
    picture_ = picture;
    hasPicture_ = true;
}

void SplashScreen::SetText()
{
    text_ = kText;
}

bool SplashScreen::Start()
{
    if (state_)
        return true;
    auto state = std::make_shared<State>();
    state->display = display_;
    state->picture = picture_;
    state->hasPicture = hasPicture_ && display_;
    state->text = text_;
    state->stepPeriod = timing_.stepPeriod;
    std::thread(&SplashScreen::ThreadMain, state).detach();
    state_ = state;

    std::unique_lock lock(state->mutex);
    if (!state->wake.wait_for(lock, timing_.startWait, [&] { return state->ready || state->ended; }) || !state->ready) {
        lock.unlock();
        Core::Logging::Warn("Error starting SplashThread");
        return false;
    }
    return true;
}

void SplashScreen::Stop()
{
    if (!state_)
        return;
    std::shared_ptr<State> state = std::move(state_);
    state->Post({State::Message::Quit});
    std::unique_lock lock(state->mutex);
    state->wake.wait_for(lock, timing_.stopWait, [&] { return state->ended; });
}

void SplashScreen::PostProgress(int position)
{
    if (state_)
        state_->Post({State::Message::Progress, position});
}

void SplashScreen::PostSteps(int start, int end, int steps)
{
    if (state_)
        state_->Post({State::Message::Steps, start, end, std::max(steps, 1)});
}

void SplashScreen::PostBarColour(std::uint32_t colour)
{
    if (state_) {
        State::Message message{State::Message::Colour};
        message.colour = colour;
        state_->Post(message);
    }
}

void SplashScreen::ThreadMain(std::shared_ptr<State> state)
{
    struct EndMark {
        State& state;
        ~EndMark()
        {
            {
                std::lock_guard lock(state.mutex);
                state.ended = true;
            }
            state.wake.notify_all();
        }
    } endMark{*state};

    if (!state->hasPicture)
        return;
    try {
        if (!state->display->Open(state->picture, state->text)) {
            Core::Logging::Warn("Unable to create SplashWnd");
            return;
        }
    } catch (const std::exception& e) {
        Core::Logging::Warn(fmt::format("Unable to create SplashWnd: {}", e.what()));
        return;
    }
    {
        std::lock_guard lock(state->mutex);
        state->ready = true;
    }
    state->wake.notify_all();

    bool barShown = false;
    int position = 0;
    int step = 0;
    int stepsLeft = 0;
    auto nextStep = std::chrono::steady_clock::now();
    auto setPosition = [&](int value) {
        position = std::clamp(value, 0, 100);
        barShown = true;
        state->display->SetProgress(position);
    };

    try {
        for (;;) {
            State::Message message;
            bool timerDue = false;
            {
                std::unique_lock lock(state->mutex);
                if (stepsLeft > 0)
                    state->wake.wait_until(lock, nextStep, [&] {
                        return !state->queue.empty() || std::chrono::steady_clock::now() >= nextStep;
                    });
                else
                    state->wake.wait(lock, [&] { return !state->queue.empty(); });
                if (!state->queue.empty()) {
                    message = state->queue.front();
                    state->queue.pop_front();
                } else {
                    timerDue = true;
                }
            }
            if (timerDue) {
                setPosition(position + step);
                if (--stepsLeft <= 0) {
                    stepsLeft = 0;
                } else {
                    nextStep += state->stepPeriod;
                }
                continue;
            }
            switch (message.kind) {
            case State::Message::Quit: state->display->Close(); return;
            case State::Message::Progress: setPosition(message.a); break;
            case State::Message::Steps:
                setPosition(message.a);
                step = (message.b - message.a) / message.c;
                stepsLeft = message.c;
                nextStep = std::chrono::steady_clock::now() + state->stepPeriod;
                break;
            case State::Message::Colour:
                if (!barShown)
                    setPosition(0);
                state->display->SetBarColour(message.colour);
                break;
            }
        }
    } catch (const std::exception& e) {
        Core::Logging::Warn(fmt::format("Splash: {}", e.what()));
    }
}

}  // namespace Visual
