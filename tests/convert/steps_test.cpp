// The table of steps, checked once for what its readers take for granted: every row whole, the
// options and commands found again, as many values as its dialog and its profile entries hold.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "convert/steps.h"

namespace quelfin {
namespace {

std::size_t dialogFields(OptionsDialog dialog) {
    return dialog == OptionsDialog::Width ? 5 : dialog == OptionsDialog::Symbol ? 7 : 1;
}

TEST(StepTable, EveryRowIsWholeAndFoundAgain) {
    std::set<std::string> options;
    std::set<int> commands;
    for (const StepRow& row : stepTable()) {
        SCOPED_TRACE(row.option);
        EXPECT_EQ(&stepRow(row.kind), &row);
        EXPECT_EQ(findStepOption(row.option), &row);
        EXPECT_TRUE(options.insert(row.option).second);
        EXPECT_TRUE(commands.insert(row.command).second);
        EXPECT_EQ(std::string(row.usage).rfind("  " + std::string(row.option), 0), 0u);
        EXPECT_EQ(std::string(row.usage).back(), '\n');

        ASSERT_LE(row.valueCount, kMaxStepValues);
        for (std::size_t i = 0; i < kMaxStepValues; ++i) {
            EXPECT_EQ(row.profile[i] != nullptr, i < row.valueCount) << "value " << i;
        }
        switch (row.form) {
            case ValueForm::Integers:
                EXPECT_NE(row.shape, nullptr);
                EXPECT_GT(row.valueCount, 0u);
                break;
            case ValueForm::Words:
                EXPECT_TRUE(row.words[0] != nullptr && row.words[1] != nullptr);
                EXPECT_EQ(row.valueCount, 1u);
                break;
            case ValueForm::None:
                EXPECT_EQ(row.shape, nullptr);
                break;
        }
        if (row.hasDialog) {
            EXPECT_EQ(row.valueCount, dialogFields(row.dialog));
        } else {
            EXPECT_TRUE(row.question != nullptr && row.caption != nullptr);
        }

        // One factory, which makes a transform for the lowest defined values.
        EXPECT_NE(row.pieceTransform == nullptr, row.blockTransform == nullptr);
        EXPECT_EQ(row.isLine(), row.pieceTransform != nullptr);
        Step step{row.kind, {}};
        for (std::size_t i = 0; i < row.valueCount; ++i) {
            step.values[i] = std::max(row.defined[i].low, 0);
        }
        EXPECT_GE(row.growth(step), 1u);
        if (row.isLine()) {
            EXPECT_NE(row.pieceTransform(step, TextEncoding::ShiftJis), nullptr);
        } else {
            EXPECT_NE(row.blockTransform(step, TextEncoding::ShiftJis), nullptr);
        }
    }
    EXPECT_EQ(findStepOption("--nothing"), nullptr);
}

}  // namespace
}  // namespace quelfin
