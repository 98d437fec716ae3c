#pragma once
// Showing the display to the user: Chromium in app mode, with a profile
// folder of its own, when there is a graphical session; otherwise (or when
// asked not to open a browser) the page's address on standard error, for the
// user to open. The address holds the launch's token: it is shown to the
// user, and the log gets it without the token. The browser gets a one-time
// launch ticket instead (Display::LaunchUrl), read from a file only the user
// can read (never from its command line, which every local user can read).
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Platform::Display {

class Display;

struct ShowOptions {
    bool openBrowser = true;
    std::filesystem::path profileFolder;  // the browser's own profile (under the data folder)
    std::string browser = "chromium";
};

enum class Shown { Browser, Address };

// The command line that opens the launch page in its own app window. It
// holds no token: the page does (see WriteLaunchPage).
std::vector<std::string> BrowserCommand(const ShowOptions& options, const std::filesystem::path& launchPage);
// Writes "launch.html" into folder (made the user's alone, 0700), readable by
// the user only (0600), which sends the browser on to url; its path, or
// nothing when it could not be written.
std::optional<std::filesystem::path> WriteLaunchPage(const std::filesystem::path& folder, const std::string& url);
// True when a desktop session (X11 or Wayland) is there to show a window.
bool HasGraphicalSession();

// log receives one line for the program's log.
Shown ShowDisplay(Display& display, const ShowOptions& options, const std::function<void(const std::string&)>& log);

}  // namespace Platform::Display
