#pragma once
// The splash in the browser display: a borderless window above the others,
// centred on the work area at the picture's size, with the picture, the
// text and (once a step comes) the progress bar along its bottom edge. Its
// steps are logged as the headless splash logs them.
//
// The splash thread calls it; each call is posted to the UI loop, which the
// start-up runs between its steps. Detach (UI thread) before the loop ends:
// a splash thread that ends late then posts nothing.
#include <functional>
#include <memory>
#include <string>

#include "Colvane/Shell/Splash.h"

namespace Platform::Html {
class Engine;
}
namespace Platform::Ui {
class UiLoop;
class WindowManager;
}  // namespace Platform::Ui

namespace Visual {

class DisplaySplash final : public ISplashDisplay {
public:
    struct State;

    DisplaySplash(Platform::Ui::UiLoop& loop, Platform::Ui::WindowManager& windows, Platform::Html::Engine& engine,
                  std::string formsFolder);
    ~DisplaySplash() override;

    bool Open(const SplashPicture& picture, const std::string& text) override;
    void SetProgress(int position) override;
    void SetBarColour(std::uint32_t colour) override;
    void Close() override;

    // UI thread: closes the window if it is still open; later calls do nothing.
    void Detach();
    // The same as Detach, for after the splash itself may be gone.
    std::function<void()> Detacher();
    // UI thread: the splash window; 0 while none is open.
    std::uint64_t Window() const;

    // What the window shows, read on the UI thread, also after the splash
    // itself is gone: the start-up runs the loop until its step is shown.
    class Shown {
    public:
        // The splash window; 0 while none is open.
        std::uint64_t Window() const;
        // The bar's position; -1 before the first step is shown.
        int Progress() const;

    private:
        friend class DisplaySplash;
        std::shared_ptr<State> state_;
    };
    Shown Watch() const;

private:
    std::shared_ptr<State> state_;
    HeadlessSplashDisplay log_;
};

// The picture file as a "data:" address (PNG), for a page that takes no
// other images; empty when the file cannot be read.
std::string PictureDataUrl(const std::string& file);

}  // namespace Visual
