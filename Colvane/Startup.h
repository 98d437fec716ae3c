#pragma once
// The spine of the process: the entry with its options, application
// initialisation in its fixed order, and the orderly shutdown.
#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace Core::Persistent {
class IContext;
}
namespace Platform::Html {
class Engine;
}
namespace Platform::Ui {
class UiLoop;
class WindowManager;
}

namespace Colvane {

// Exit codes of the process.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;

// The entry: options, splash, initialisation, shutdown. Returns the exit
// code; nothing escapes it.
int RunApplication(int argc, const char* const* argv);

// Names and title, the log file, the start-up line, then (guarded) the
// classes, the remote time service, the class metadata and the local
// database with its mappers; logs "System started". False after a failure,
// which is logged (or written to stderr when there is no log yet). step, when
// given, is told how far the start has come (percent) after each part.
bool InitApplication(const std::function<void(int percent)>& step = {});

// Closes every persistence context and logs "System stopped"; the logger
// stays up.
void ShutdownApplication();

// What the program wires around its windows before the first one opens,
// undone in reverse order at its end: the behaviours the forms name (message
// lists, grids, charts), the forms' script classes, the UI context and host
// through which processes reach the user, drag and drop between forms, and
// the scripts' link to the server session. UI thread only.
class ScopedProgramWiring {
public:
    ScopedProgramWiring(Platform::Ui::UiLoop& loop, Platform::Ui::WindowManager& windows,
                        Platform::Html::Engine& engine);
    ~ScopedProgramWiring();
    ScopedProgramWiring(const ScopedProgramWiring&) = delete;
    ScopedProgramWiring& operator=(const ScopedProgramWiring&) = delete;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

// Registers every behaviour that the program's forms may name with the engine.
void RegisterBehaviors(Platform::Html::Engine& engine);

// The local database on that file with the mapper of every stored class;
// not opened yet.
std::unique_ptr<Core::Persistent::IContext> MakeLocalDatabase(const std::string& path);

}  // namespace Colvane
