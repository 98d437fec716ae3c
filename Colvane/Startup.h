#pragma once
// Start-up and shutdown of what the program has so far: the business classes,
// the time service, the class metadata and the local database.
#include <string>

namespace Colvane {

// The data folder: the given one, else $XDG_DATA_HOME (or ~/.local/share)
// joined with the maker's and the program's names, created when missing.
std::string ResolveDataFolder(const std::string& datapath);

// Registers the classes, installs the remote time service, loads the class
// metadata and opens "qv.sqlite" in the data folder. False after logging the
// failure.
bool InitApplication(const std::string& dataFolder);
// Closes every persistence context.
void ShutdownApplication();

}  // namespace Colvane
