#include "Platform/Html/Engine.h"

#include "Platform/Html/Script/Machine.h"
#include "Platform/Html/View.h"
#include "Platform/Ui/ErrorReport.h"
#include "Platform/Ui/UiLoop.h"

#include <fstream>
#include <sstream>

namespace Platform::Html {

Engine::Engine(Ui::UiLoop* loop)
    : loop_(loop), forms_(std::filesystem::current_path() / "Forms"), machine_(std::make_unique<Script::Machine>())
{}

Engine::~Engine()
{
    auto views = views_;
    for (View* v : views)
        v->Unload();
    posted_.clear();
    machine_.reset();
}

void Engine::Post(std::function<void()> work)
{
    if (loop_)
        loop_->Post(std::move(work));
    else
        posted_.push_back(std::move(work));
}

std::size_t Engine::RunPosted()
{
    std::size_t n = 0;
    while (!posted_.empty()) {
        auto work = std::move(posted_.front());
        posted_.pop_front();
        try {
            work();
        } catch (...) {
            Ui::ReportCurrentException("Html/Engine");
        }
        ++n;
    }
    return n;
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
