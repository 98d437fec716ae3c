#pragma once
// The spine of the process: the entry with its options, application
// initialisation in its fixed order, and the orderly shutdown.
#include <memory>
#include <ostream>
#include <string>

namespace Core::Persistent {
class IContext;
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
// which is logged (or written to stderr when there is no log yet).
bool InitApplication();

// Closes every persistence context and logs "System stopped"; the logger
// stays up.
void ShutdownApplication();

// The local database on that file with the mapper of every stored class;
// not opened yet.
std::unique_ptr<Core::Persistent::IContext> MakeLocalDatabase(const std::string& path);

}  // namespace Colvane
