#pragma once
// The names the program is known by.
namespace Colvane {
inline constexpr const char* kMakerName = "ORVE";
inline constexpr const char* kProgramName = "Colvane";
const char* ProgramVersion();
}  // namespace Colvane
