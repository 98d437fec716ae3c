#pragma once
// The names the program is known by and its version.
namespace Colvane {
inline constexpr const char* kMakerName = "ORVE";
inline constexpr const char* kProgramName = "Colvane";
inline constexpr int kVersionMajor = 2;
inline constexpr int kVersionMinor = 7;
inline constexpr int kVersionBuild = 53;
const char* ProgramVersion();
}  // namespace Colvane
