#include "Platform/Display/Launch.h"

#include "Platform/Display/Display.h"

#include <cstdlib>
#include <iostream>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Platform::Display {

std::vector<std::string> BrowserCommand(const ShowOptions& options, const std::string& url)
{
    std::vector<std::string> args{options.browser,
                                  "--app=" + url,
                                  "--user-data-dir=" + options.profileFolder.string(),
                                  "--no-first-run",
                                  "--no-default-browser-check",
                                  "--disable-background-networking",
                                  "--disable-component-update",
                                  "--disable-sync",
                                  "--window-size=1920,1080"};
    // Chromium refuses to start as root with its sandbox on.
    if (::geteuid() == 0)
        args.push_back("--no-sandbox");
    return args;
}

bool HasGraphicalSession()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* v = std::getenv(name); v && *v)
            return true;
    return false;
}

namespace {

bool Spawn(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    // The browser lives on its own; its exit is collected here so it leaves no zombie.
    std::thread([pid] {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
    return true;
}

}  // namespace

Shown ShowDisplay(const Display& display, const ShowOptions& options,
                  const std::function<void(const std::string&)>& log)
{
    if (options.openBrowser && HasGraphicalSession()) {
        std::error_code ec;
        std::filesystem::create_directories(options.profileFolder, ec);
        if (Spawn(BrowserCommand(options, display.Url()))) {
            log("Display opened in " + options.browser + " at " + display.RedactedUrl());
            return Shown::Browser;
        }
        log("Could not start " + options.browser + "; open the display's address yourself");
    }
    // The masked address goes to the log; the whole one is the last line
    // written, where the trader looks for it.
    log("Display at " + display.RedactedUrl() + " (the address with its token is on standard error)");
    std::cerr << "Colvane is shown at " << display.Url() << std::endl;
    return Shown::Address;
}

}  // namespace Platform::Display
