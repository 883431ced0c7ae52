// The availability rule for every command in each workspace state.

#include <gtest/gtest.h>

#include "workspace/availability.h"

namespace quelfin {
namespace {

// The flags are passed in as a value, so the rule is checked without touching the workspace
// globals.
TEST(Availability, EachStateEnablesAndChecksTheRightCommands) {
    struct Case {
        const char* name;
        // In order: a source is open, converted text exists, the converted text is shown.
        WorkspaceFlags flags;
        bool save, conversions, view, converted, source;
    };
    // Each row differs from the one before in what it unlocks: opening enables conversions and
    // view commands, and converting adds the two save commands.
    const Case cases[] = {
        {"no source", {0, 0, 1}, false, false, false, true, false},
        {"opened, showing converted", {1, 0, 1}, false, true, true, true, false},
        {"converted, showing source", {1, 1, 0}, true, true, true, false, true},
    };
    const int conversions[] = {ID_CONV_WIDTH,   ID_CONV_SYMBOL,  ID_CONV_CASE,   ID_CONV_KANA,
                               ID_TAB_TO_SPACE, ID_TAB_TO_COMMA, ID_COMMA_TO_TAB};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(availability(ID_FILE_SAVE, c.flags).enabled, c.save);
        EXPECT_EQ(availability(ID_FILE_SAVE_AS, c.flags).enabled, c.save);
        for (int id : conversions) {
            // The command name is printed on failure, because the loop hides which id was being
            // checked.
            EXPECT_EQ(availability(id, c.flags).enabled, c.conversions) << commandName(id);
            EXPECT_FALSE(availability(id, c.flags).checked);
        }
        EXPECT_EQ(availability(ID_VIEW_TOP, c.flags).enabled, c.view);
        EXPECT_EQ(availability(ID_VIEW_LAST_LINE, c.flags).enabled, c.view);
        EXPECT_EQ(availability(ID_VIEW_CONVERTED, c.flags).enabled, c.view);
        EXPECT_EQ(availability(ID_VIEW_SOURCE, c.flags).enabled, c.view);
        // The check mark follows the display flag alone: with no source, the converted view is
        // checked although its command is disabled.
        EXPECT_EQ(availability(ID_VIEW_CONVERTED, c.flags).checked, c.converted);
        EXPECT_EQ(availability(ID_VIEW_SOURCE, c.flags).checked, c.source);
        for (int id : {ID_FILE_OPEN, ID_FILE_CRYPT, ID_VIEW_TAB_WIDTH, ID_APP_EXIT, ID_APP_ABOUT}) {
            EXPECT_TRUE(availability(id, c.flags).enabled) << commandName(id);
        }
        // These commands stay disabled in all three states, unlike the group above, which stays
        // enabled.
        for (int id :
             {ID_EDIT_COPY, ID_EDIT_PASTE, ID_EDIT_CUT, ID_EDIT_UNDO, ID_NEXT_PANE, ID_PREV_PANE}) {
            EXPECT_FALSE(availability(id, c.flags).enabled) << commandName(id);
        }
    }
}

}  // namespace
}  // namespace quelfin
