#pragma once
// What every test host of the browser tests does around its own windows: reads
// "--forms DIR" and its own flags, puts its own forms beside the program's
// common ones, serves the windows through the browser display (printing
// "URL <url>" once it listens) until its standard input ends, and ends.
//
//     TestHost::Options options(argc, argv);
//     ... the loop, the windows, the engine and the host's own windows ...
//     TestHost::Serve(loop, windows, engine);  // returns when stdin ends or the loop quits
//     TestHost::Exit();
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Platform::Ui {
class UiLoop;
class WindowManager;
}  // namespace Platform::Ui
namespace Platform::Html {
class Engine;
}

namespace TestHost {

// The host's command line: "--forms DIR", flags ("--chart") and options with
// a value ("--layout FILE").
class Options {
public:
    Options(int argc, char** argv);
    // The program's forms folder; empty when not given.
    const std::string& Forms() const { return forms_; }
    bool Has(std::string_view flag) const;
    // The word after the option; empty when it is not given.
    std::string Value(std::string_view option) const;

private:
    std::string forms_;
    std::vector<std::string> args_;
};

// A temporary forms folder: copies of folders of the program's forms ("Common"
// unless others are named; none when no program folder is given) and the
// host's own files, each a path below the folder and its text. Removed with
// the object, or by Exit.
class FormsFolder {
public:
    using File = std::pair<std::string_view, std::string_view>;
    FormsFolder(const std::string& programForms, std::initializer_list<File> files,
                std::initializer_list<std::string_view> programFolders = {"Common"});
    ~FormsFolder();
    FormsFolder(const FormsFolder&) = delete;
    FormsFolder& operator=(const FormsFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Serves the windows through the browser display, prints "URL <url>" and
// runs the loop until standard input ends or something quits the loop; each
// line read is handed to onLine on the UI thread (it may quit the loop).
// The display is stopped when it returns.
void Serve(Platform::Ui::UiLoop& loop, Platform::Ui::WindowManager& windows, Platform::Html::Engine& engine,
           std::function<void(const std::string&)> onLine = {});

// Ends the host at once, removing the forms folders still there: the reader
// of standard input may still block on its read when the loop ended for
// another reason.
[[noreturn]] void Exit();

}  // namespace TestHost
