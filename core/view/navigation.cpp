/*
 * Turns keys and view commands into changes of shared view state: the top piece of the shown file,
 * which file is shown, and the tab width. The commands then invalidate the view, while an arrow
 * step within range scrolls it by one row instead. Page size comes from the last paint that had a
 * file open.
 */
#include "view/navigation.h"

#include <array>
#include <cstdint>

#include "view/page.h"
#include "workspace/settings.h"
#include "workspace/workspace.h"

namespace quelfin {

namespace {

constexpr std::array<std::int32_t, 5> kTabWidths = {2, 4, 6, 8, 10};

// One arrow step: direction -1 moves the top piece back, +1 on.
void step(int direction, Shell& shell) {
    std::int32_t& top = shownTopLine();
    std::int64_t count = shownLineCount();
    // Computed in 64 bits so that a step from INT32_MAX cannot overflow before the range test.
    std::int64_t next = std::int64_t{top} + direction;
    if (next < 0) {
        shell.beep();
        top = 0;
    } else if (next >= count + 1) {
        shell.beep();
        top = static_cast<std::int32_t>(count);
    } else {
        top = static_cast<std::int32_t>(next);
        shell.scrollView(-kRowPixels * direction);
    }
}

}  // namespace

void onKeyDown(int vk, Shell& shell) {
    switch (vk) {
        case kVkPageUp:
            onViewLastLine(shell);
            break;
        case kVkPageDown:
            onViewTop(shell);
            break;
        case kVkUp:
            step(-1, shell);
            break;
        case kVkDown:
            step(+1, shell);
            break;
        default:
            break;
    }
}

void onViewTop(Shell& shell) {
    shownTopLine() = 0;
    shell.invalidateView();
}

void onViewLastLine(Shell& shell) {
    // With 100 pieces and 30 whole rows the top becomes 70, so pieces 70 to 99 fill the page.
    std::int64_t top = std::int64_t{shownLineCount()} - g_nLinesPerPage;
    shownTopLine() = top < 0 ? 0 : static_cast<std::int32_t>(top);
    shell.invalidateView();
}

void onViewConverted(Shell& shell) {
    g_bShowConverted = 1;
    shell.invalidateView();
}

void onViewSource(Shell& shell) {
    g_bShowConverted = 0;
    shell.invalidateView();
}

void onViewTabWidth(Shell& shell) {
    // Stays -1 when the current width is not in the table; the check after the dialog keeps such
    // an index out of the lookup.
    int index = -1;
    for (std::size_t i = 0; i < kTabWidths.size(); ++i) {
        if (g_nTabWidth == kTabWidths[i]) {
            index = static_cast<int>(i);
        }
    }
    if (shell.runOptionsDialog(OptionsDialog::TabWidth, std::span<int>(&index, 1)) && index >= 0 &&
        index < static_cast<int>(kTabWidths.size())) {
        g_nTabWidth = kTabWidths[static_cast<std::size_t>(index)];
    }
    shell.invalidateView();
}

}  // namespace quelfin
