#pragma once
// SIGTERM, SIGHUP and SIGINT (a session's end, a closed terminal, Ctrl+C) end the desktop
// program as closing its window does: a running command is cancelled and left as a cancelled
// command leaves everything, any open dialog is closed as by Cancel, and then the window closes,
// which removes the work files and writes the profile.

namespace quelfin {

class CMainFrame;

// Catches the three signals for frame's lifetime (their handlers only note them; the window
// acts on them from its event loop).
void endOnQuitSignals(CMainFrame& frame);

}  // namespace quelfin
