#include "workspace/availability.h"

#include "workspace/workspace.h"

namespace quelfin {

WorkspaceFlags currentFlags() {
    return WorkspaceFlags{g_bFileOpen, g_bConverted, g_bShowConverted};
}

CommandState availability(int id, const WorkspaceFlags& flags) {
    const bool open = flags.fileOpen == 1;
    switch (id) {
        case ID_FILE_SAVE:
        case ID_FILE_SAVE_AS:
            return {flags.converted == 1, false};
        case ID_CONV_WIDTH:
        case ID_CONV_SYMBOL:
        case ID_CONV_CASE:
        case ID_CONV_KANA:
        case ID_TAB_TO_SPACE:
        case ID_TAB_TO_COMMA:
        case ID_COMMA_TO_TAB:
        case ID_VIEW_TOP:
        case ID_VIEW_LAST_LINE:
            return {open, false};
        case ID_VIEW_CONVERTED:
            return {open, flags.showConverted == 1};
        case ID_VIEW_SOURCE:
            return {open, flags.showConverted == 0};
        case ID_FILE_OPEN:
        case ID_FILE_CRYPT:
        case ID_VIEW_TAB_WIDTH:
        case ID_FILE_NEW:
        case ID_APP_EXIT:
        case ID_APP_ABOUT:
        case ID_VIEW_TOOLBAR:
        case ID_VIEW_STATUS_BAR:
        case ID_HELP_FINDER:
        case ID_HELP:
        case ID_CONTEXT_HELP:
            return {true, false};
        default:
            return {false, false};
    }
}

}  // namespace quelfin
