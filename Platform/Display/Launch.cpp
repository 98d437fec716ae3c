#include "Platform/Display/Launch.h"

#include "Platform/Display/Display.h"

#include <cstdlib>
#include <iostream>
#include <thread>

#include <cerrno>
#include <chrono>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Platform::Display {

std::vector<std::string> BrowserCommand(const ShowOptions& options, const std::filesystem::path& launchPage)
{
    std::vector<std::string> args{options.browser,
                                  "--app=file://" + launchPage.string(),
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

std::optional<std::filesystem::path> WriteLaunchPage(const std::filesystem::path& folder, const std::string& url)
{
    // The folder and the page are the user's alone; the page is written
    // anew (never through a link someone else left there).
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (::chmod(folder.c_str(), 0700) != 0)
        return std::nullopt;
    const std::filesystem::path page = folder / "launch.html";
    ::unlink(page.c_str());
    const int fd = ::open(page.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::nullopt;
    const std::string html = "<!DOCTYPE html><meta charset=\"utf-8\"><meta name=\"referrer\" content=\"no-referrer\">"
                             "<meta http-equiv=\"refresh\" content=\"0;url=" +
        url + "\"><title>Colvane</title>\n";
    std::size_t done = 0;
    while (done < html.size()) {
        const ssize_t n = ::write(fd, html.data() + done, html.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (done != html.size()) {
        ::unlink(page.c_str());
        return std::nullopt;
    }
    return page;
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

Shown ShowDisplay(Display& display, const ShowOptions& options, const std::function<void(const std::string&)>& log)
{
    if (options.openBrowser && HasGraphicalSession()) {
        // The browser gets a ticket that opens the page once, through a page
        // only this user can read: a command line is readable by every local
        // user. The page's own address it learns from the server alone.
        const auto page = WriteLaunchPage(options.profileFolder / "launch", display.LaunchUrl());
        if (page && Spawn(BrowserCommand(options, *page))) {
            log("Display opened in " + options.browser + " at " + display.RedactedUrl());
            // Once the browser has read it the page is not needed.
            std::thread([file = *page] {
                std::this_thread::sleep_for(std::chrono::seconds(30));
                ::unlink(file.c_str());
            }).detach();
            return Shown::Browser;
        }
        if (page)
            ::unlink(page->c_str());
        log("Could not start " + options.browser + "; open the display's address yourself");
    }
    // The masked address goes to the log; the whole one is the last line
    // written, where the trader looks for it.
    log("Display at " + display.RedactedUrl() + " (the address with its token is on standard error)");
    std::cerr << "Colvane is shown at " << display.Url() << std::endl;
    return Shown::Address;
}

}  // namespace Platform::Display
