/*
 * Settles a step's values through its dialog, or just confirms it, then runs one pass with them.
 */
#include "convert/convertcommands.h"

#include <array>

#include "convert/steppass.h"

namespace quelfin {

void runConversion(Shell& shell, StepKind kind) {
    const StepRow& row = stepRow(kind);
    if (row.hasDialog) {
        // The dialog edits this copy, so a refusal returns with the profile entries untouched.
        std::array<int, kMaxStepValues> fields{};
        for (std::size_t i = 0; i < row.valueCount; ++i) {
            fields[i] = *row.profile[i];
        }
        if (!shell.runOptionsDialog(row.dialog, std::span<int>(fields.data(), row.valueCount))) {
            return;
        }
        for (std::size_t i = 0; i < row.valueCount; ++i) {
            *row.profile[i] = fields[i];
        }
    } else if (!shell.askYesNo(row.question, row.caption)) {
        return;
    }
    // Built only now, so that the step carries the answers just stored.
    runStepPass(shell, Step{kind, profileValues(row)}, row.recountConv);
}

}  // namespace quelfin
