#pragma once
// Opens a file or folder with the desktop's default application
// ("xdg-open"). The path is passed as one argument to the program, never
// through a shell, so no character in it can run anything.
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

// Starts the opener and waits for it to end: it ended well (opened), it
// ended with an error or could not start (not opened, with its error). It
// may take as long as the opener does: call it off the UI thread.
OpenOutcome OpenInShellChecked(const std::string& path);

}  // namespace Platform::System
