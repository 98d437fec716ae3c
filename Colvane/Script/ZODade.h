#pragma once
// The script class "ZODade": program-wide functions of the forms, called on
// the class itself.
//   ZODade.DoSrvCommand(text)           to the server's console (right "admin")
//   ZODade.EnablePaneWindows(bool)      panes of log and test classes stay as they are
//   ZODade.ClosePane(caption), ZODade.SelectPane(caption)
//   ZODade.GetPanesCaptions(class)      captions of the panes showing that class
//   ZODade.CloseAllPanes(class)         "" closes every pane that shows an object
//   ZODade.PlaySound(file)              returns at once
//   ZODade.HasRole(right), ZODade.HasClass(class)
//   ZODade.OpenMDView(ticker, price, shares, flag)  market depth in a new pane
// Failures are raised in the script (see ScriptServices.h for what each
// needs of the program).
#include "Platform/Html/Script/Machine.h"

namespace Script::ZODade {

inline constexpr const char* kAdminRight = "admin";
inline constexpr const char* kMarketDepthForm = "MarketDepth/MarketDepth.htm";

Platform::Html::Script::ClassId DefineClass(Platform::Html::Script::Machine& machine);

}  // namespace Script::ZODade
