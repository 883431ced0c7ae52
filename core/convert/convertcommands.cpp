#include "convert/convertcommands.h"

#include <array>

#include "convert/caseconv.h"
#include "convert/kana.h"
#include "convert/symbol.h"
#include "convert/tabs.h"
#include "convert/width.h"
#include "workspace/passes.h"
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
    WidthTransform transform({g_nHiragana, g_nKatakana, g_nAlph, g_nNo, g_nKigou});
    runLinePass(shell, transform);
}

void onConvSymbol(Shell& shell) {
    std::array<int, 7> fields;
    for (std::size_t g = 0; g < fields.size(); ++g) {
        fields[g] = g_nSymbolSw[g];
    }
    if (!shell.runSymbolDialog(fields)) {
        return;
    }
    for (std::size_t g = 0; g < fields.size(); ++g) {
        g_nSymbolSw[g] = fields[g];
    }
    SymbolTransform transform(fields);
    runLinePass(shell, transform);
}

void onConvCase(Shell& shell) {
    int field = g_nUpLow;
    if (!shell.runCaseDialog(field)) {
        return;
    }
    g_nUpLow = field;
    CaseTransform transform(g_nUpLow);
    runLinePass(shell, transform, /*recountConv=*/true);
}

void onConvKana(Shell& shell) {
    int field = g_nKanaSw;
    if (!shell.runKanaDialog(field)) {
        return;
    }
    g_nKanaSw = field;
    KanaTransform transform(g_nKanaSw);
    runLinePass(shell, transform);
}

void onTabToSpace(Shell& shell) {
    if (!shell.askYesNo("タブ停止位置までスペースを挿入します。", "タブをスペースに変換")) {
        return;
    }
    TabExpandTransform transform(g_nTabWidth);
    runLinePass(shell, transform);
}

void onTabToComma(Shell& shell) {
    if (!shell.askYesNo("タブをカンマに変換します。", "タブ→カンマ")) {
        return;
    }
    ByteExchangeTransform transform('\t', ',');
    runBlockPass(shell, transform);
}

void onCommaToTab(Shell& shell) {
    if (!shell.askYesNo("カンマをタブに変換します。", "カンマ→タブ")) {
        return;
    }
    ByteExchangeTransform transform(',', '\t');
    runBlockPass(shell, transform);
}

}  // namespace quelfin
