#pragma once
// The HTML engine of one UI thread: the forms folder that documents are
// loaded from, the behaviour registry, the script machine, and the way
// posted events reach the UI loop. Views (one per window) use it; they must
// be destroyed before it (the engine unloads any that remain).
#include "Platform/Html/Behaviors.h"

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace Platform::Ui {
class UiLoop;
}

namespace Platform::Html {

namespace Script {
class Machine;
}
class View;

class Engine {
public:
    // Posted events go to the loop; without one they wait for RunPosted.
    explicit Engine(Ui::UiLoop* loop = nullptr);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The base folder of forms ("Forms" under the current directory by default).
    void SetFormsFolder(std::filesystem::path folder) { forms_ = std::move(folder); }
    const std::filesystem::path& FormsFolder() const { return forms_; }

    BehaviorRegistry& Behaviors() { return behaviors_; }
    Script::Machine& GetMachine() { return *machine_; }
    Ui::UiLoop* Loop() const { return loop_; }

    void Post(std::function<void()> work);
    std::size_t RunPosted();

    // A URL or path to the file it names: "file://" is dropped, '\' becomes
    // '/', and a relative path is taken relative to the folder of `base`
    // (the forms folder when base is empty).
    std::filesystem::path Resolve(std::string_view url, std::string_view base = {}) const;
    static std::optional<std::string> ReadFile(const std::filesystem::path& path);

    // The views that exist now (a display mirrors their documents).
    const std::set<View*>& Views() const { return views_; }

    // Internal, for views.
    void AddView(View* v) { views_.insert(v); }
    void RemoveView(View* v) { views_.erase(v); }

private:
    Ui::UiLoop* loop_;
    std::filesystem::path forms_;
    BehaviorRegistry behaviors_;
    std::unique_ptr<Script::Machine> machine_;
    std::deque<std::function<void()>> posted_;
    std::set<View*> views_;
};

}  // namespace Platform::Html
