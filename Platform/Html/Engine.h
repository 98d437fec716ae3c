#pragma once
// The HTML engine of the UI thread: the forms folder that documents are
// loaded from, the behaviour registry, the script machine, and the UI loop
// that posted events go through (the one queue for posted work). Views (one
// per window) use it; they must be destroyed before it (the engine unloads
// any that remain). UI thread only.
#include "Platform/Html/Behaviors.h"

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
    explicit Engine(Ui::UiLoop& loop);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The base folder of forms ("Forms" under the current directory by default).
    void SetFormsFolder(std::filesystem::path folder) { forms_ = std::move(folder); }
    const std::filesystem::path& FormsFolder() const { return forms_; }

    BehaviorRegistry& Behaviors() { return behaviors_; }
    Script::Machine& GetMachine() { return *machine_; }
    // Posted events and other deferred work of documents go through this loop.
    Ui::UiLoop& Loop() const { return loop_; }

    // A URL or path to the file it names: "file://" is dropped, '\' becomes
    // '/', and a relative path is taken relative to the folder of `base`
    // (the forms folder when base is empty).
    std::filesystem::path Resolve(std::string_view url, std::string_view base = {}) const;
    // Any thread: touches nothing of the engine.
    static std::optional<std::string> ReadFile(const std::filesystem::path& path);

    // The views that exist now (a display mirrors their documents).
    const std::set<View*>& Views() const { return views_; }

    // Internal, for views.
    void AddView(View* v) { views_.insert(v); }
    void RemoveView(View* v) { views_.erase(v); }

private:
    Ui::UiLoop& loop_;
    std::filesystem::path forms_;
    BehaviorRegistry behaviors_;
    std::unique_ptr<Script::Machine> machine_;
    std::set<View*> views_;
};

}  // namespace Platform::Html
