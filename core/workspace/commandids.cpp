/*
 * Holds the one table that ties each command id to its name and its enabling rule, and looks rows
 * up in it. commandName goes through findCommandInfo, and availability() reads the enabled field
 * of the row it gets. The table is constant and fixed at build time, so lookups share no changing
 * state and need no order of calls.
 */
#include "workspace/commandids.h"

namespace quelfin {

namespace {

// clang-format off
constexpr CommandInfo kCommands[] = {
    {ID_CONV_WIDTH,       "ID_CONV_WIDTH",       EnabledWhen::SourceOpen},
    {ID_TAB_TO_SPACE,     "ID_TAB_TO_SPACE",     EnabledWhen::SourceOpen},
    {ID_TAB_TO_COMMA,     "ID_TAB_TO_COMMA",     EnabledWhen::SourceOpen},
    {ID_COMMA_TO_TAB,     "ID_COMMA_TO_TAB",     EnabledWhen::SourceOpen},
    {ID_CONV_CASE,        "ID_CONV_CASE",        EnabledWhen::SourceOpen},
    {ID_VIEW_SOURCE,      "ID_VIEW_SOURCE",      EnabledWhen::SourceOpen},
    {ID_VIEW_CONVERTED,   "ID_VIEW_CONVERTED",   EnabledWhen::SourceOpen},
    {ID_VIEW_TAB_WIDTH,   "ID_VIEW_TAB_WIDTH",   EnabledWhen::Always},
    {ID_FILE_CRYPT,       "ID_FILE_CRYPT",       EnabledWhen::Always},
    {ID_VIEW_TOP,         "ID_VIEW_TOP",         EnabledWhen::SourceOpen},
    {ID_VIEW_LAST_LINE,   "ID_VIEW_LAST_LINE",   EnabledWhen::SourceOpen},
    {ID_CONV_SYMBOL,      "ID_CONV_SYMBOL",      EnabledWhen::SourceOpen},
    {ID_CONV_KANA,        "ID_CONV_KANA",        EnabledWhen::SourceOpen},
    {ID_FILE_NEW,         "ID_FILE_NEW",         EnabledWhen::Always},
    {ID_FILE_OPEN,        "ID_FILE_OPEN",        EnabledWhen::Always},
    {ID_FILE_SAVE,        "ID_FILE_SAVE",        EnabledWhen::Converted},
    {ID_FILE_SAVE_AS,     "ID_FILE_SAVE_AS",     EnabledWhen::Converted},
    {ID_EDIT_COPY,        "ID_EDIT_COPY",        EnabledWhen::Never},
    {ID_EDIT_CUT,         "ID_EDIT_CUT",         EnabledWhen::Never},
    {ID_EDIT_PASTE,       "ID_EDIT_PASTE",       EnabledWhen::Never},
    {ID_EDIT_UNDO,        "ID_EDIT_UNDO",        EnabledWhen::Never},
    {ID_APP_ABOUT,        "ID_APP_ABOUT",        EnabledWhen::Always},
    {ID_APP_EXIT,         "ID_APP_EXIT",         EnabledWhen::Always},
    {ID_HELP_FINDER,      "ID_HELP_FINDER",      EnabledWhen::Always},
    {ID_CONTEXT_HELP,     "ID_CONTEXT_HELP",     EnabledWhen::Always},
    {ID_HELP,             "ID_HELP",             EnabledWhen::Always},
    {ID_NEXT_PANE,        "ID_NEXT_PANE",        EnabledWhen::Never},
    {ID_PREV_PANE,        "ID_PREV_PANE",        EnabledWhen::Never},
    {ID_VIEW_TOOLBAR,     "ID_VIEW_TOOLBAR",     EnabledWhen::Always},
    {ID_VIEW_STATUS_BAR,  "ID_VIEW_STATUS_BAR",  EnabledWhen::Always},
};
// clang-format on

}  // namespace

// Walks the rows from the first and stops at the first match, so a second row with the same id
// would never be reached. For 57603 it returns the ID_FILE_SAVE row, whose Converted rule enables
// the command only after a pass. The pointer leads into the static table: it stays valid for the
// whole run and must not be freed.
const CommandInfo* findCommandInfo(int id) {
    for (const CommandInfo& c : kCommands) {
        if (c.id == id) {
            return &c;
        }
    }
    // An id declared in the enum but given no row also ends here, and availability() then reports
    // it disabled and unchecked.
    return nullptr;
}

const char* commandName(int id) {
    const CommandInfo* c = findCommandInfo(id);
    return c != nullptr ? c->name : nullptr;
}

}  // namespace quelfin
