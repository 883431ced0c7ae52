#pragma once
// The conversion commands of the view: each asks through its step's options dialog or yes/no box
// and then runs one pass of its step, as the table of steps (steps.h) says. Refused, they change
// nothing.

#include "convert/steps.h"
#include "workspace/shell.h"

namespace quelfin {

// The desktop command of the step kind: its dialog (filled from the step's profile entries, which
// take the answers on OK) or its question, then one pass of the step with the profile's values.
void runConversion(Shell& shell, StepKind kind);

// The command of a step as the command table takes it.
template <StepKind kKind>
void onConversion(Shell& shell) {
    runConversion(shell, kKind);
}

inline constexpr auto& onConvWidth = onConversion<StepKind::Width>;          // ID_CONV_WIDTH
inline constexpr auto& onConvSymbol = onConversion<StepKind::Symbol>;        // ID_CONV_SYMBOL
inline constexpr auto& onConvCase = onConversion<StepKind::Case>;            // ID_CONV_CASE
inline constexpr auto& onConvKana = onConversion<StepKind::Kana>;            // ID_CONV_KANA
inline constexpr auto& onTabToSpace = onConversion<StepKind::TabsToSpaces>;  // ID_TAB_TO_SPACE
inline constexpr auto& onTabToComma = onConversion<StepKind::TabsToCommas>;  // ID_TAB_TO_COMMA
inline constexpr auto& onCommaToTab = onConversion<StepKind::CommasToTabs>;  // ID_COMMA_TO_TAB

}  // namespace quelfin
