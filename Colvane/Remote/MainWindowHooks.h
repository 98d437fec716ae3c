#pragma once
// The session's part of the main window: what the toolbar runs once it is
// shown, the title while connected, and the handler of received packets.
//
// Once shown the main window sets the session client up (Init: its packet
// handlers, its stored row, the server list), follows the client's
// Connected attribute and opens the login form. A change of Connected or
// of Stale updates the title; the first connection of a run restores the stored
// layout (when the client's LoadLayout says so) and shows the message centre
// when it holds messages; a connection lost without the user asking for it
// brings the login form back. Closing the main window ends the session first.
// UI thread only.
#include "Colvane/Docking/MainToolbar.h"

namespace Remote {

Visual::MainToolbar::Hooks MakeMainWindowHooks();

// The toolbar's title while connected: the application title, the user and
// the server ("AppTitleConnected" of the client's class), and while the
// connection is stale the client's StaleStatus in brackets; empty while not
// connected.
std::string ConnectedTitle();

// Whether a login form (the client's form) is open.
bool IsLoginFormOpen();

}  // namespace Remote
