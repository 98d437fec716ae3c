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

}  // namespace Platform::System
