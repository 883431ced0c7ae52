#include "convert/convertcommands.h"

#include <array>

#include "convert/steppass.h"
#include "convert/steps.h"
#include "workspace/settings.h"

namespace quelfin {

void onConvWidth(Shell& shell) {
    std::array<int, 5> fields = {g_nHiragana, g_nKatakana, g_nAlph, g_nNo, g_nKigou};
    if (!shell.runWidthDialog(fields)) {
        return;
    }
    g_nHiragana = fields[0];
    g_nKatakana = fields[1];
    g_nAlph = fields[2];
    g_nNo = fields[3];
    g_nKigou = fields[4];
    runStepPass(shell, Step{StepKind::Width, {g_nHiragana, g_nKatakana, g_nAlph, g_nNo, g_nKigou}});
}

void onConvSymbol(Shell& shell) {
    std::array<int, 7> fields;
    for (std::size_t g = 0; g < fields.size(); ++g) {
        fields[g] = g_nSymbolSw[g];
    }
    if (!shell.runSymbolDialog(fields)) {
        return;
    }
    Step step{StepKind::Symbol, {}};
    for (std::size_t g = 0; g < fields.size(); ++g) {
        g_nSymbolSw[g] = fields[g];
        step.values[g] = fields[g];
    }
    runStepPass(shell, step);
}

void onConvCase(Shell& shell) {
    int field = g_nUpLow;
    if (!shell.runCaseDialog(field)) {
        return;
    }
    g_nUpLow = field;
    runStepPass(shell, Step{StepKind::Case, {g_nUpLow}}, /*recountConv=*/true);
}

void onConvKana(Shell& shell) {
    int field = g_nKanaSw;
    if (!shell.runKanaDialog(field)) {
        return;
    }
    g_nKanaSw = field;
    runStepPass(shell, Step{StepKind::Kana, {g_nKanaSw}});
}

void onTabToSpace(Shell& shell) {
    if (!shell.askYesNo("タブ停止位置までスペースを挿入します。", "タブをスペースに変換")) {
        return;
    }
    runStepPass(shell, Step{StepKind::TabsToSpaces, {g_nTabWidth}});
}

void onTabToComma(Shell& shell) {
    if (!shell.askYesNo("タブをカンマに変換します。", "タブ→カンマ")) {
        return;
    }
    runStepPass(shell, Step{StepKind::TabsToCommas, {}});
}

void onCommaToTab(Shell& shell) {
    if (!shell.askYesNo("カンマをタブに変換します。", "カンマ→タブ")) {
        return;
    }
    runStepPass(shell, Step{StepKind::CommasToTabs, {}});
}

}  // namespace quelfin
