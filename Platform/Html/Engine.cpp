#include "Platform/Html/Engine.h"

#include "Platform/Html/Script/Machine.h"
#include "Platform/Html/View.h"
#include "Platform/System/ThreadCheck.h"

#include <fstream>
#include <sstream>

namespace Platform::Html {

Engine::Engine(Ui::UiLoop& loop)
    : loop_((COLVANE_DCHECK_UI_THREAD(), loop)),
      forms_(std::filesystem::current_path() / "Forms"),
      machine_(std::make_unique<Script::Machine>())
{}

Engine::~Engine()
{
    COLVANE_DCHECK_UI_THREAD();
    auto views = views_;
    for (View* v : views)
        v->Unload();
    machine_.reset();
}

std::filesystem::path Engine::Resolve(std::string_view url, std::string_view base) const
{
    std::string s(url);
    for (auto& c : s)
        if (c == '\\')
            c = '/';
    if (s.rfind("file://", 0) == 0)
        s.erase(0, 7);
    std::filesystem::path p(s);
    if (p.is_absolute())
        return p.lexically_normal();
    std::filesystem::path folder = forms_;
    if (!base.empty())
        folder = Resolve(base).parent_path();
    return (folder / p).lexically_normal();
}

std::optional<std::string> Engine::ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace Platform::Html
