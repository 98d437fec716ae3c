#include "tests/Support/BrowserHost.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <thread>

#include <stdlib.h>

#include "Platform/Display/Display.h"
#include "Platform/Ui/UiLoop.h"
#include "tests/Support/TempDir.h"

namespace fs = std::filesystem;

namespace TestHost {

namespace {

// The forms folders alive now, for Exit to remove.
std::vector<fs::path>& LiveFolders()
{
    static std::vector<fs::path> folders;
    return folders;
}

void RemoveFolder(const fs::path& path)
{
    std::error_code ec;
    fs::remove_all(path, ec);
    std::erase(LiveFolders(), path);
}

}  // namespace

Options::Options(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--forms" && i + 1 < argc)
            forms_ = argv[++i];
        else
            args_.emplace_back(argv[i]);
    }
}

bool Options::Has(std::string_view flag) const
{
    for (const std::string& a : args_)
        if (a == flag)
            return true;
    return false;
}

std::string Options::Value(std::string_view option) const
{
    for (std::size_t i = 0; i + 1 < args_.size(); ++i)
        if (args_[i] == option)
            return args_[i + 1];
    return {};
}

FormsFolder::FormsFolder(const std::string& programForms, std::initializer_list<File> files,
                         std::initializer_list<std::string_view> programFolders)
{
    path_ = TestSupport::MakeTempFolder("colvane-host");
    LiveFolders().push_back(path_);
    if (!programForms.empty())
        for (std::string_view folder : programFolders)
            fs::copy(fs::path(programForms) / folder, path_ / folder, fs::copy_options::recursive);
    for (const auto& [name, text] : files) {
        const fs::path file = path_ / name;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
}

FormsFolder::~FormsFolder()
{
    RemoveFolder(path_);
}

void Serve(Platform::Ui::UiLoop& loop, Platform::Ui::WindowManager& windows, Platform::Html::Engine& engine,
           std::function<void(const std::string&)> onLine)
{
    Platform::Display::Display display(loop, windows, engine);
    display.Start();
    std::cout << "URL " << display.Url() << std::endl;
    // Shared with the posted calls, which may run after the reader has ended.
    auto handler = std::make_shared<std::function<void(const std::string&)>>(std::move(onLine));
    std::thread reader([&loop, handler] {
        std::string line;
        while (std::getline(std::cin, line))
            if (*handler)
                loop.Post([handler, line] { (*handler)(line); });
        loop.Post([&loop] { loop.Quit(); });
    });
    reader.detach();
    loop.Run();
    display.Stop();
}

void Exit()
{
    while (!LiveFolders().empty())
        RemoveFolder(LiveFolders().back());
    std::cout.flush();
    std::_Exit(0);
}

}  // namespace TestHost
