#pragma once
// The keys and display commands of the view: moving the top piece of the shown file, choosing
// which file is shown, and the tab width.

#include "workspace/shell.h"

namespace quelfin {

// Virtual-key codes the page handles.
inline constexpr int kVkPageUp = 0x21;
inline constexpr int kVkPageDown = 0x22;
inline constexpr int kVkUp = 0x26;
inline constexpr int kVkDown = 0x28;

// A key pressed in the view: Page Up jumps to the last page, Page Down to the first piece, the
// arrows move one piece (the page scrolls one row) and beep at the ends. Other keys do nothing.
void onKeyDown(int vk, Shell& shell);

// ID_VIEW_TOP: the first piece at the top.
void onViewTop(Shell& shell);
// ID_VIEW_LAST_LINE: the last piece on the last whole row (the first piece for a short file).
void onViewLastLine(Shell& shell);
// ID_VIEW_CONVERTED, ID_VIEW_SOURCE: which file the page shows.
void onViewConverted(Shell& shell);
void onViewSource(Shell& shell);
// ID_VIEW_TAB_WIDTH: the tab width dialog (2, 4, 6, 8, 10); repaints after OK and Cancel alike.
void onViewTabWidth(Shell& shell);

}  // namespace quelfin
