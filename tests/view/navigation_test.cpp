/*
 * Key and menu handlers are driven directly against a scripted shell, which logs beeps, scrolls
 * and repaints in place of a window. The handlers read and change the global view state, so each
 * test sets those globals first, calls a handler, then checks both the globals and the log. The
 * converted text and the source have separate top lines and counts, and g_bShowConverted selects
 * the pair in use.
 */
#include "view/navigation.h"

#include <gtest/gtest.h>

#include "support/resetoptions.h"
#include "support/scriptedshell.h"
#include "view/page.h"
#include "workspace/settings.h"
#include "workspace/workspace.h"

namespace quelfin {
namespace {

using test::ScriptedShell;

class NavigationTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetWorkspace();
        test::resetOptions();
        // The converted text is longer than a page and the source shorter, so both outcomes of the
        // last-page computation can be reached.
        g_nLinesPerPage = 10;
        g_bFileOpen = 1;
        g_nLineCountConv = 25;
        g_nLineCountSrc = 4;
    }
    void TearDown() override { resetWorkspace(); }
    ScriptedShell shell;
};

TEST_F(NavigationTest, ArrowsStepOnePieceAndBeepAtTheEnds) {
    onKeyDown(kVkUp, shell);  // T = 0: beep, nothing moves
    EXPECT_EQ(g_nTopLineConv, 0);
    EXPECT_EQ(shell.log, (std::vector<std::string>{"beep"}));

    shell.clearLog();
    // Starting at 23, the keys give 24, 25, a refused step, then 24 again, which is the order of
    // the four log entries below.
    g_nTopLineConv = 23;
    onKeyDown(kVkDown, shell);  // to C - 1
    onKeyDown(kVkDown, shell);  // to C: an empty page, no beep
    EXPECT_EQ(g_nTopLineConv, 25);
    onKeyDown(kVkDown, shell);  // beyond C: beep, T stays at C
    EXPECT_EQ(g_nTopLineConv, 25);
    onKeyDown(kVkUp, shell);
    EXPECT_EQ(g_nTopLineConv, 24);
    EXPECT_EQ(shell.log,
              (std::vector<std::string>{"scroll:-16", "scroll:-16", "beep", "scroll:16"}));
    EXPECT_EQ(shell.invalidations, 0);
}

TEST_F(NavigationTest, PageKeysJumpToTheEnds) {
    // A top of 3 is neither end, so both jumps are visible: first to 25 - 10 = 15, then to 0.
    g_nTopLineConv = 3;
    onKeyDown(kVkPageUp, shell);  // the last page: C - lines per page
    EXPECT_EQ(g_nTopLineConv, 15);
    onKeyDown(kVkPageDown, shell);
    EXPECT_EQ(g_nTopLineConv, 0);
    EXPECT_EQ(shell.invalidations, 2);

    g_bShowConverted = 0;  // fewer pieces than rows: the first piece
    g_nTopLineSrc = 2;
    onViewLastLine(shell);
    // 4 - 10 would be -6; the result is held at 0, and the converted text's top is not touched.
    EXPECT_EQ(g_nTopLineSrc, 0);
    EXPECT_EQ(g_nTopLineConv, 0);
    EXPECT_EQ(shell.beeps, 0);
}

TEST_F(NavigationTest, OtherKeysDoNothing) {
    g_nTopLineConv = 5;
    for (int vk : {0x24, 0x23, 0x25, 0x27, 0x0D, 0x41}) {  // Home, End, Left, Right, Return, A
        onKeyDown(vk, shell);
    }
    EXPECT_EQ(g_nTopLineConv, 5);
    EXPECT_TRUE(shell.log.empty());
}

TEST_F(NavigationTest, WithoutASourceArrowsBeepAndPageKeysRepaint) {
    resetWorkspace();
    onKeyDown(kVkUp, shell);
    onKeyDown(kVkDown, shell);
    onKeyDown(kVkDown, shell);
    onKeyDown(kVkPageUp, shell);
    EXPECT_EQ(shell.beeps, 3);  // with C = 0 a step down to 1 is already beyond C
    EXPECT_EQ(g_nTopLineConv, 0);
    EXPECT_EQ(shell.count("scroll"), 0);
    EXPECT_EQ(shell.invalidations, 1);
}

// Switching the view must select the other top, not copy or reset it, so 2 and 7 both survive.
TEST_F(NavigationTest, EachFileKeepsItsOwnTop) {
    g_nTopLineConv = 7;
    g_nTopLineSrc = 2;
    onViewSource(shell);
    EXPECT_EQ(g_bShowConverted, 0);
    EXPECT_EQ(shownTopLine(), 2);
    EXPECT_EQ(shownLineCount(), 4);
    onViewConverted(shell);
    EXPECT_EQ(g_bShowConverted, 1);
    EXPECT_EQ(shownTopLine(), 7);
    EXPECT_EQ(shell.invalidations, 2);
}

TEST_F(NavigationTest, TopAtTheLargestCountDoesNotOverflow) {
    // One step beyond INT32_MAX does not fit in 32 bits, so the bound has to be tested without
    // forming that sum in the same type.
    g_nLineCountConv = INT32_MAX;
    g_nTopLineConv = INT32_MAX;
    onKeyDown(kVkDown, shell);
    EXPECT_EQ(g_nTopLineConv, INT32_MAX);
    EXPECT_EQ(shell.beeps, 1);
}

TEST_F(NavigationTest, TabWidthDialog) {
    struct Case {
        const char* name;
        std::int32_t width;
        std::optional<int> answer;  // nullopt: Cancel
        // The button index, counted from 0, stands for a width of 2 * (index + 1): index 1 is 4
        // and index 4 is 10. A width without a button is shown as -1.
        int wantShown;
        std::int32_t want;
    };
    const Case cases[] = {
        {"4 shows the second button", 4, 3, 1, 8},
        {"10 shows the last", 10, 0, 4, 2},
        {"3 shows none; OK keeps it", 3, -1, -1, 3},
        {"3, then x8", 3, 3, -1, 8},
        {"Cancel keeps the width", 6, std::nullopt, 2, 6},
        {"an index out of range keeps it", 6, 5, 2, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new shell for each case keeps the dialog record and the repaint count from adding up.
        ScriptedShell s;
        g_nTabWidth = c.width;
        s.tabWidthAnswers.push_back(c.answer);
        onViewTabWidth(s);
        EXPECT_EQ(s.tabWidthShown, std::vector<int>{c.wantShown});
        EXPECT_EQ(g_nTabWidth, c.want);
        EXPECT_EQ(s.invalidations, 1);  // after OK and Cancel alike
    }
}

}  // namespace
}  // namespace quelfin
