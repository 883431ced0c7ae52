#pragma once
// The command table: every command of the main window with its menu item, key, toolbar slot,
// status prompt, tooltip and handler. Menus, toolbar, keys, help and tests are built from it.

#include <array>
#include <vector>

namespace quelfin {

class Shell;

// What the commands of the table ask of the main window.
class FrameCommands {
public:
    // The user's side of the workspace's commands.
    virtual Shell& commandShell() = 0;
    virtual void closeWindow() = 0;
    virtual void newDocument() = 0;
    virtual void toggleToolBar() = 0;
    virtual void toggleStatusBar() = 0;
    // Opens the help window at the command id (0: at the top).
    virtual void showHelp(int id) = 0;
    virtual void contextHelp() = 0;
    virtual void about() = 0;

protected:
    ~FrameCommands() = default;
};

enum class MenuId { None, File, Convert, View, Help };

struct CommandRow {
    int id;                // ID_... of commandids.h; the QAction's object name is its name
    MenuId menu;           // the menu holding its item; None for a key-only command
    bool separatorBefore;  // a separator above its item
    const char* menuText;  // with the access key marked by '&'
    const char* keys;      // key sequences separated by ';', "" for none
    int toolbarSlot;       // 1 to 18 among the toolbar's buttons, 0 for none
    const char* prompt;    // status pane 0 while the item is highlighted or its button hovered
    const char* tooltip;   // the button's tooltip, "" for none
    const char* icon;      // the button's image in the resources, "" for none
    void (*handler)(FrameCommands& frame);  // nullptr: the command does nothing
};

// Every command, menu items in menu order, then the key-only commands.
const std::vector<CommandRow>& commandTable();
// The row of id, nullptr when it has none.
const CommandRow* findCommand(int id);

// The four menus in order, with their titles.
struct MenuRow {
    MenuId menu;
    const char* title;
};
const std::array<MenuRow, 4>& menuTable();

// The 22 toolbar positions: command ids, 0 for a separator.
const std::array<int, 22>& toolbarLayout();

}  // namespace quelfin
