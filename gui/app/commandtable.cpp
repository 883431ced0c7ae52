/*
 * Describes the commands of the main window as data: one row for each command joins its id to its
 * menu, texts, keys and handler. findCommand leads from an id to its row, while menuTable and
 * toolbarLayout give the order of the menus and of the tool bar's ids. A handler receives the
 * frame and either calls one of the frame's own methods or, through onView, passes the frame's
 * shell to a workspace command. The tables are constant and built on first use, so references and
 * pointers into them stay valid while the program runs.
 */
#include "app/commandtable.h"

#include "convert/convertcommands.h"
#include "scramble/scramblecommands.h"
#include "view/navigation.h"
#include "workspace/commandids.h"
#include "workspace/filecommands.h"

namespace quelfin {

namespace {

// The workspace's commands take the frame's shell as the user's side of the command.
template <void (*command)(Shell&)>
void onView(FrameCommands& frame) {
    // The command is a template argument, not a captured value, so onView<onFileOpen> is a plain
    // function taking the frame, just like the captureless lambdas in the table. The shell is
    // fetched anew at each call.
    command(frame.commandShell());
}

}  // namespace

// The rows stand in menu order, File, Convert, View and Help, with those that belong to no menu
// last. Some handlers are nullptr, so a caller must test the handler before calling it. Two keys
// for one command share one string, parted by a semicolon, as in "Ctrl+C;Ctrl+Ins". Help has two
// ids, one for the menu item and one for F1, and both call showHelp(0), so a change to one row
// usually belongs in the other as well.
const std::vector<CommandRow>& commandTable() {
    using M = MenuId;
    // clang-format off
    static const std::vector<CommandRow> table = {
        {ID_FILE_OPEN, M::File, false, "開く(&O)...", "Ctrl+O", 1,
         "ｿｰｽﾌｧｲﾙを読込む", "ｿｰｽﾌｧｲﾙを読み込む", "open", &onView<onFileOpen>},
        {ID_FILE_SAVE, M::File, false, "上書き保存(&S)", "Ctrl+S", 2,
         "ﾌｧｲﾙを上書きして保存", "ﾌｧｲﾙを上書きして保存", "save", &onView<onFileSave>},
        {ID_FILE_SAVE_AS, M::File, false, "名前を付けて保存(&A)...", "", 3,
         "ﾌｧｲﾙを新しい名前で保存", "ﾌｧｲﾙを新しい名前で保存", "saveas", &onView<onFileSaveAs>},
        {ID_APP_EXIT, M::File, true, "終了(&X)", "", 18,
         "終了", "終了", "exit", [](FrameCommands& f) { f.closeWindow(); }},

        {ID_CONV_WIDTH, M::Convert, false, "全角←→半角(&C)...", "", 4,
         "全角・半角変換", "全角･半角変換", "width", &onView<onConvWidth>},
        {ID_CONV_SYMBOL, M::Convert, false, "半角記号変換(&G)...", "", 5,
         "半角記号変換", "半角記号変換", "symbol", &onView<onConvSymbol>},
        {ID_CONV_CASE, M::Convert, false, "大文字←→小文字(&U)...", "", 6,
         "大文字・小文字変換", "大文字･小文字変換", "case", &onView<onConvCase>},
        {ID_CONV_KANA, M::Convert, false, "カタカナ←→ひらがな(&H)...", "", 7,
         "カタカナ･ひらがな変換", "カタカナ･ひらがな変換", "kana", &onView<onConvKana>},
        {ID_TAB_TO_SPACE, M::Convert, true, "ﾀﾌﾞ→ｽﾍﾟｰｽ(&T)", "", 8,
         "ﾀﾌﾞ停止位置までｽﾍﾟｰｽ挿入", "ﾀﾌﾞ停止位置までｽﾍﾟｰｽを挿入", "tabspace",
         &onView<onTabToSpace>},
        {ID_TAB_TO_COMMA, M::Convert, true, "ﾀﾌﾞ→ｶﾝﾏ(&M)", "", 9,
         "ﾀﾌﾞをｶﾝﾏに変換", "ﾀﾌﾞをｶﾝﾏに変換", "tabcomma", &onView<onTabToComma>},
        {ID_COMMA_TO_TAB, M::Convert, false, "ｶﾝﾏ→ﾀﾌﾞ(&K)", "", 10,
         "ｶﾝﾏをﾀﾌﾞに変換", "ｶﾝﾏをﾀﾌﾞに変換", "commatab", &onView<onCommaToTab>},
        {ID_FILE_CRYPT, M::Convert, true, "ﾌｧｲﾙの暗号化(&A)...", "", 11,
         "ﾌｧｲﾙの暗号化", "ﾌｧｲﾙの暗号化", "crypt", &onView<onFileCrypt>},

        {ID_VIEW_CONVERTED, M::View, false, "変換ファイル表示(&C)", "", 12,
         "変換されたﾌｧｲﾙ表示", "変換されたﾌｧｲﾙを表示", "viewconv", &onView<onViewConverted>},
        {ID_VIEW_SOURCE, M::View, false, "ソースファイル表示(&M)", "", 13,
         "ｿｰｽﾌｧｲﾙ表示", "ｿｰｽﾌｧｲﾙを表示", "viewsrc", &onView<onViewSource>},
        {ID_VIEW_TOP, M::View, true, "ﾌｧｲﾙ先頭に(&U)", "", 14,
         "ﾌｧｲﾙ先頭に", "ﾌｧｲﾙ先頭に", "top", &onView<onViewTop>},
        {ID_VIEW_LAST_LINE, M::View, false, "ﾌｧｲﾙ最終行に(&E)", "", 15,
         "ﾌｧｲﾙの最終行に", "ﾌｧｲﾙ最終行に", "lastline", &onView<onViewLastLine>},
        {ID_VIEW_TAB_WIDTH, M::View, true, "タブ設定(&B)...", "", 16,
         "ﾀﾌﾞの桁数設定", "ﾀﾌﾞの桁数設定", "tabwidth", &onView<onViewTabWidth>},
        {ID_VIEW_TOOLBAR, M::View, true, "ツールバー(&T)", "", 0,
         "ﾂｰﾙﾊﾞｰの表示または非表示", "", "", [](FrameCommands& f) { f.toggleToolBar(); }},
        {ID_VIEW_STATUS_BAR, M::View, false, "ステータス バー(&S)", "", 0,
         "ｽﾃｰﾀｽﾊﾞｰの表示または非表示", "", "", [](FrameCommands& f) { f.toggleStatusBar(); }},

        {ID_HELP_FINDER, M::Help, false, "ヘルプ(&G)", "", 17,
         "ヘルプ", "ヘルプ", "help", [](FrameCommands& f) { f.showHelp(0); }},
        {ID_APP_ABOUT, M::Help, true, "バージョン情報(&A)...", "", 0,
         "ﾊﾞｰｼﾞｮﾝ､版権の表示", "ﾊﾞｰｼﾞｮﾝ、版権の表示", "", [](FrameCommands& f) { f.about(); }},

        // Keys without a menu item. The edit and pane commands have no handler.
        {ID_FILE_NEW, M::None, false, "", "Ctrl+N", 0,
         "ｳｨﾝﾄﾞｳのﾀｲﾄﾙを元に戻して再表示", "", "", [](FrameCommands& f) { f.newDocument(); }},
        {ID_HELP, M::None, false, "", "F1", 0,
         "ﾍﾙﾌﾟを表示", "", "", [](FrameCommands& f) { f.showHelp(0); }},
        {ID_CONTEXT_HELP, M::None, false, "", "Shift+F1", 0,
         "ﾍﾙﾌﾟ ﾓｰﾄﾞ: ﾒﾆｭｰ項目やﾎﾞﾀﾝをｸﾘｯｸするとその説明を表示", "", "",
         [](FrameCommands& f) { f.contextHelp(); }},
        {ID_EDIT_COPY, M::None, false, "", "Ctrl+C;Ctrl+Ins", 0, "", "", "", nullptr},
        {ID_EDIT_PASTE, M::None, false, "", "Ctrl+V;Shift+Ins", 0, "", "", "", nullptr},
        {ID_EDIT_CUT, M::None, false, "", "Ctrl+X;Shift+Del", 0, "", "", "", nullptr},
        {ID_EDIT_UNDO, M::None, false, "", "Ctrl+Z;Alt+Backspace", 0, "", "", "", nullptr},
        {ID_NEXT_PANE, M::None, false, "", "F6", 0, "", "", "", nullptr},
        {ID_PREV_PANE, M::None, false, "", "Shift+F6", 0, "", "", "", nullptr},
    };
    // clang-format on
    return table;
}

// Scans from the start, which is enough for a table this short; if an id stood in two rows, the
// first would win. The result points into the table itself and must not be freed.
const CommandRow* findCommand(int id) {
    for (const CommandRow& row : commandTable()) {
        if (row.id == id) {
            return &row;
        }
    }
    // An id without a row is an ordinary outcome, which the caller has to check for.
    return nullptr;
}

// MenuId::None has no row here, so commands filed under it appear in no menu. The letter after &
// is a menu's access key, and F, E, V and H must stay distinct for each to open its own menu.
const std::array<MenuRow, 4>& menuTable() {
    static const std::array<MenuRow, 4> menus = {{
        {MenuId::File, "ﾌｧｲﾙ(&F)"},
        {MenuId::Convert, "変換(&E)"},
        {MenuId::View, "表示(&V)"},
        {MenuId::Help, "ﾍﾙﾌﾟ(&H)"},
    }};
    return menus;
}

// Eighteen ids, with four zeros that part them into groups of 3, 7, 1, 5 and 2. Leaving out the
// zeros, an id's place here equals the number in the sixth column of its row in commandTable:
// ID_FILE_CRYPT is the eleventh id and has 11 there, and ID_APP_EXIT, though a File command, comes
// last with 18. Rows with 0 in that column are absent here. Moving or adding an id therefore
// touches both tables, and the array size as well when the count changes.
const std::array<int, 22>& toolbarLayout() {
    static const std::array<int, 22> layout = {
        ID_FILE_OPEN,      ID_FILE_SAVE,
        ID_FILE_SAVE_AS,   0,
        ID_CONV_WIDTH,     ID_CONV_SYMBOL,
        ID_CONV_CASE,      ID_CONV_KANA,
        ID_TAB_TO_SPACE,   ID_TAB_TO_COMMA,
        ID_COMMA_TO_TAB,   0,
        ID_FILE_CRYPT,     0,
        ID_VIEW_CONVERTED, ID_VIEW_SOURCE,
        ID_VIEW_TOP,       ID_VIEW_LAST_LINE,
        ID_VIEW_TAB_WIDTH, 0,
        ID_HELP_FINDER,    ID_APP_EXIT,
    };
    return layout;
}

}  // namespace quelfin
