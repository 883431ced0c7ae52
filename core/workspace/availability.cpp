/*
 * Turns a snapshot of the three workspace flags and a command id into an enabled and checked
 * state, by the EnabledWhen of the id's row in the command table.
 */
#include "workspace/availability.h"

#include "workspace/workspace.h"

namespace quelfin {

WorkspaceFlags currentFlags() {
    return WorkspaceFlags{g_bFileOpen, g_bConverted, g_bShowConverted};
}

CommandState availability(int id, const WorkspaceFlags& flags) {
    // Flags count as set only at exactly 1.
    const bool open = flags.fileOpen == 1;
    // The two views of the page carry the check mark of the one shown.
    if (id == ID_VIEW_CONVERTED) {
        // Answered before the table lookup, since a row holds no check mark; with no source open
        // the mark still shows on the disabled command.
        return {open, flags.showConverted == 1};
    }
    if (id == ID_VIEW_SOURCE) {
        return {open, flags.showConverted == 0};
    }
    const CommandInfo* command = findCommandInfo(id);
    if (command == nullptr) {
        return {false, false};
    }
    switch (command->enabled) {
        case EnabledWhen::Always:
            return {true, false};
        case EnabledWhen::SourceOpen:
            return {open, false};
        case EnabledWhen::Converted:
            return {flags.converted == 1, false};
        case EnabledWhen::Never:
            break;
    }
    return {false, false};
}

}  // namespace quelfin
