#pragma once
// Every command id of the program, with its numeric value, its name and when it is enabled.
// Defined once; the desktop program's actions, the availability rule and the command logic all
// use these. A new command is a value here and a row of the table in commandids.cpp.

namespace quelfin {

enum CommandId : int {
    // The program's own commands.
    ID_CONV_WIDTH = 32768,
    ID_TAB_TO_SPACE = 32772,
    ID_TAB_TO_COMMA = 32773,
    ID_COMMA_TO_TAB = 32775,
    ID_CONV_CASE = 32777,
    ID_VIEW_SOURCE = 32780,
    ID_VIEW_CONVERTED = 32781,
    ID_VIEW_TAB_WIDTH = 32782,
    ID_FILE_CRYPT = 32790,
    ID_VIEW_TOP = 32795,
    ID_VIEW_LAST_LINE = 32796,
    ID_CONV_SYMBOL = 32798,
    ID_CONV_KANA = 32801,
    // The framework's commands.
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_UNDO = 57643,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_HELP_FINDER = 57667,
    ID_CONTEXT_HELP = 57669,
    ID_HELP = 57670,
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
};

// When a command is enabled, from the workspace flags (availability.h applies it).
enum class EnabledWhen {
    Always,      // the framework's commands and those that need no source
    SourceOpen,  // a source is open: the conversions and the page's commands
    Converted,   // a pass ran since the open: save and save as
    Never,       // no handler: the edit and pane commands
};

struct CommandInfo {
    int id;
    const char* name;  // as written above
    EnabledWhen enabled;
};

// The row of id, or nullptr for an unknown value.
const CommandInfo* findCommandInfo(int id);
// The id's name as written above ("ID_CONV_WIDTH"), or nullptr for an unknown value.
const char* commandName(int id);

}  // namespace quelfin
