#pragma once
// Opens a file or folder with the desktop's default application
// ("xdg-open"). The path is passed as one argument to the program, never
// through a shell, so no character in it can run anything.
#include <chrono>
#include <string>

namespace Platform::System {

// Starts the opener; false when it could not be started. With wait the call
// returns after the opener ended (and answers whether it succeeded); without,
// the opener is reaped in the background.
bool OpenInShell(const std::string& path, bool wait = false);

// What the trader is told after asking for a path to be opened.
struct OpenOutcome {
    bool opened = false;
    // Why not: the opener's own error output, its exit code, or why it
    // could not start.
    std::string error;
};

// Starts the opener and waits at most `wait` for its answer: it ended well,
// or it is still busy opening after the wait (taken as opened, reaped in the
// background); it ended with an error, or could not start (not opened, with
// its error).
OpenOutcome OpenInShellChecked(const std::string& path, std::chrono::milliseconds wait);

}  // namespace Platform::System
