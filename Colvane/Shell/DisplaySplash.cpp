#include "Colvane/Shell/DisplaySplash.h"

#include <fstream>
#include <iterator>
#include <mutex>

#include <fmt/format.h>

#include "Platform/Display/Desktop.h"
#include "Platform/Html/Element.h"
#include "Platform/Html/Engine.h"
#include "Platform/Html/View.h"
#include "Platform/Ui/Screen.h"
#include "Platform/Ui/UiLoop.h"
#include "Platform/Ui/Window.h"

namespace Visual {

namespace {

constexpr const char* kForm = "Common/Splash.htm";

std::string Base64(const std::string& bytes)
{
    static const char* const kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
            (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], kDigits[v & 63]};
    }
    if (i + 1 == bytes.size()) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        const unsigned v =
            (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], '='};
    }
    return out;
}

}  // namespace

std::string PictureDataUrl(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.empty() ? std::string() : "data:image/png;base64," + Base64(bytes);
}

// Shared with the posted work; `attached` says whether the loop still runs.
struct DisplaySplash::State {
    Platform::Ui::UiLoop& loop;
    Platform::Ui::WindowManager& windows;
    Platform::Html::Engine& engine;
    std::string formsFolder;

    std::mutex mutex;
    bool attached = true;  // guarded by mutex

    // UI thread only.
    Platform::Ui::WindowId window = 0;
    std::unique_ptr<Platform::Html::View> view;
    int progress = -1;  // the bar's position shown

    State(Platform::Ui::UiLoop& l, Platform::Ui::WindowManager& w, Platform::Html::Engine& e, std::string forms)
        : loop(l), windows(w), engine(e), formsFolder(std::move(forms))
    {}

    bool Attached()
    {
        std::lock_guard lock(mutex);
        return attached;
    }

    // Any thread: runs the work on the UI loop unless detached, also when
    // the detach comes while the work waits in the loop (a window opened
    // then would stay with nothing to close it).
    void Post(std::function<void(State&)> work)
    {
        std::lock_guard lock(mutex);
        if (!attached)
            return;
        std::weak_ptr<State> weak = self;
        loop.Post([weak, work = std::move(work)] {
            if (auto s = weak.lock(); s && s->Attached())
                work(*s);
        });
    }

    Platform::Html::Element Find(const char* selector) const
    {
        return view ? view->Root().Select(selector) : Platform::Html::Element();
    }

    void OpenWindow(const SplashPicture& picture, const std::string& text)
    {
        if (window)
            return;
        // Centred on the work area, also when the screen changes (the page
        // that shows it reports its own size).
        const auto centred = [width = picture.width, height = picture.height] {
            const Platform::Ui::Rect work = Platform::Ui::Screen::Instance().WorkArea();
            const int left = (work.left + work.right - width) / 2;
            const int top = (work.top + work.bottom - height) / 2;
            return Platform::Ui::Rect{left, top, left + width, top + height};
        };
        window = windows.Create(
            {.title = text,
             .rect = centred(),
             .style = Platform::Display::Style::Popup,
             .exStyle = Platform::Display::ExStyle::TopMost,
             .handler = [&manager = windows, centred](Platform::Ui::WindowId id,
                                                      const Platform::Ui::Message& msg) -> std::optional<std::int64_t> {
                 if (msg.code != Platform::Ui::Msg::DisplayChange)
                     return std::nullopt;
                 manager.SetRect(id, centred());
                 return 0;
             }});
        view = std::make_unique<Platform::Html::View>(engine, window);
        if (!view->LoadFile(formsFolder + "/" + kForm))
            return;
        if (auto img = Find("#picture")) {
            img.SetAttribute("src", PictureDataUrl(picture.file));
            img.SetAttribute("width", std::to_string(picture.width));
            img.SetAttribute("height", std::to_string(picture.height));
        }
        if (auto label = Find("#text"))
            label.SetText(text);
    }

    void CloseWindow()
    {
        view.reset();
        if (window)
            windows.Destroy(window);
        window = 0;
    }

    std::weak_ptr<State> self;
};

DisplaySplash::DisplaySplash(Platform::Ui::UiLoop& loop, Platform::Ui::WindowManager& windows,
                             Platform::Html::Engine& engine, std::string formsFolder)
    : state_(std::make_shared<State>(loop, windows, engine, std::move(formsFolder)))
{
    state_->self = state_;
}

DisplaySplash::~DisplaySplash()
{
    std::lock_guard lock(state_->mutex);
    state_->attached = false;
}

bool DisplaySplash::Open(const SplashPicture& picture, const std::string& text)
{
    log_.Open(picture, text);
    state_->Post([picture, text](State& s) { s.OpenWindow(picture, text); });
    return true;
}

void DisplaySplash::SetProgress(int position)
{
    log_.SetProgress(position);
    state_->Post([position](State& s) {
        if (auto bar = s.Find("#bar")) {
            bar.RemoveAttribute("hidden");
            bar.SetAttribute("value", std::to_string(position));
            s.progress = position;
        }
    });
}

void DisplaySplash::SetBarColour(std::uint32_t colour)
{
    log_.SetBarColour(colour);
    // 0x00BBGGRR, as the bar's colour message carries it.
    const std::string css =
        fmt::format("accent-color: #{:02x}{:02x}{:02x}", colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    state_->Post([css](State& s) {
        if (auto bar = s.Find("#bar")) {
            bar.RemoveAttribute("hidden");
            bar.SetAttribute("style", css);
        }
    });
}

void DisplaySplash::Close()
{
    log_.Close();
    state_->Post([](State& s) { s.CloseWindow(); });
}

void DisplaySplash::Detach()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->attached = false;
    }
    state_->CloseWindow();
}

std::function<void()> DisplaySplash::Detacher()
{
    return [state = state_] {
        {
            std::lock_guard lock(state->mutex);
            state->attached = false;
        }
        state->CloseWindow();
    };
}

std::uint64_t DisplaySplash::Window() const
{
    return state_->window;
}

DisplaySplash::Shown DisplaySplash::Watch() const
{
    Shown shown;
    shown.state_ = state_;
    return shown;
}

std::uint64_t DisplaySplash::Shown::Window() const
{
    return state_->window;
}

int DisplaySplash::Shown::Progress() const
{
    return state_->progress;
}

}  // namespace Visual
