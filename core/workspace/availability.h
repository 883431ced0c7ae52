#pragma once
// The availability rule: for every command, whether it is enabled and whether it carries a check
// mark, from the workspace flags alone.

#include "workspace/commandids.h"

namespace quelfin {

struct WorkspaceFlags {
    int fileOpen = 0;
    int converted = 0;
    int showConverted = 1;
};

struct CommandState {
    bool enabled = false;
    bool checked = false;
};

// The flags as the workspace record holds them now.
WorkspaceFlags currentFlags();

// The state of command id under flags. The framework's commands are always enabled and never
// checked here; the check marks of ID_VIEW_TOOLBAR and ID_VIEW_STATUS_BAR follow the bars, which
// the frame knows. The edit and pane commands have no handler: never enabled.
CommandState availability(int id, const WorkspaceFlags& flags);

}  // namespace quelfin
