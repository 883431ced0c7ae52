/*
 * Ties each conversion step to its option text, value ranges, profile entries, transform factory
 * and desktop command in one constant table, and answers look-ups over it. A row is found by kind
 * or by option; its profile pointers supply values, and its factory and growth function feed the
 * engine's recipe. The small factories ahead of the table pick values out of a Step and pass them
 * to a transform. chainRecipe stores closures over those factories, so a transform comes into
 * being only when a closure is called.
 */
#include "convert/steps.h"

#include <algorithm>
#include <cstdlib>

#include "convert/caseconv.h"
#include "convert/kana.h"
#include "convert/symbol.h"
#include "convert/tabs.h"
#include "convert/width.h"
#include "workspace/commandids.h"
#include "workspace/settings.h"

namespace quelfin {

namespace {

constexpr unsigned char kTab = 0x09;
constexpr unsigned char kComma = 0x2C;

// The default bounds span the whole int32 range, so no value counts as undefined.
constexpr DefinedValues kAny{};
constexpr DefinedValues kNoneHalfFull{0, 2};  // 0 no change, 1 and 2 a direction
constexpr DefinedValues kOneOfTwo{0, 1};

// Text of every encoding is converted by its Shift_JIS rules today.
std::unique_ptr<PieceTransform> width(const Step& s, TextEncoding) {
    const auto& v = s.values;
    return std::make_unique<WidthTransform>(WidthOptions{v[0], v[1], v[2], v[3], v[4]});
}

// The copy fills all seven settings, which start uninitialised, and fits only because
// kMaxStepValues is also 7; raising that constant would write past the end of settings.
std::unique_ptr<PieceTransform> symbol(const Step& s, TextEncoding) {
    std::array<int, 7> settings;
    std::copy(s.values.begin(), s.values.end(), settings.begin());
    return std::make_unique<SymbolTransform>(settings);
}

std::unique_ptr<PieceTransform> letterCase(const Step& s, TextEncoding) {
    return std::make_unique<CaseTransform>(s.values[0]);
}

std::unique_ptr<PieceTransform> kana(const Step& s, TextEncoding) {
    return std::make_unique<KanaTransform>(s.values[0]);
}

// The transform carries its column from one call to the next, so every call here returns a fresh
// object that starts at its own column.
std::unique_ptr<PieceTransform> tabsToSpaces(const Step& s, TextEncoding) {
    return std::make_unique<TabExpandTransform>(s.values[0]);
}

std::unique_ptr<BlockTransform> tabsToCommas(const Step&, TextEncoding) {
    return std::make_unique<ByteExchangeTransform>(kTab, kComma);
}

// Not an inverse of tabsToCommas: a tab, b, comma, c becomes all commas there, and coming back
// both commas turn into tabs.
std::unique_ptr<BlockTransform> commasToTabs(const Step&, TextEncoding) {
    return std::make_unique<ByteExchangeTransform>(kComma, kTab);
}

// A one-byte character may become a double-byte one; a tab becomes up to width spaces; the
// other steps keep the length or shorten it.
std::uint64_t doubles(const Step&) {
    return 2;
}
std::uint64_t keeps(const Step&) {
    return 1;
}
// A tab at column 0 with width 8 yields 8 spaces, hence growth 8. A width below 1 leaves the text
// unchanged, so the bound is 1; without the clamp a negative width would turn into a huge unsigned
// number.
std::uint64_t tabStop(const Step& s) {
    return static_cast<std::uint64_t>(std::max<std::int32_t>(s.values[0], 1));
}

// clang-format off
constexpr StepRow kTable[] = {
    {StepKind::Width, "--width", ValueForm::Integers, "H,K,A,N,O", {},
     "  --width=H,K,A,N,O     full/half width of hiragana, katakana, letters, digits,\n"
     "                        other characters\n",
     5, {kNoneHalfFull, DefinedValues{0, 3}, kNoneHalfFull, kNoneHalfFull, kNoneHalfFull},
     {&g_nHiragana, &g_nKatakana, &g_nAlph, &g_nNo, &g_nKigou}, false,
     width, nullptr, doubles,
     ID_CONV_WIDTH, true, OptionsDialog::Width, nullptr, nullptr, false},
    {StepKind::Symbol, "--symbol", ValueForm::Integers, "S1,...,S7", {},
     "  --symbol=S1,...,S7    the seven symbol groups\n",
     7, {kNoneHalfFull, kNoneHalfFull, kNoneHalfFull, kNoneHalfFull, kNoneHalfFull,
         kNoneHalfFull, kNoneHalfFull},
     {&g_nSymbolSw[0], &g_nSymbolSw[1], &g_nSymbolSw[2], &g_nSymbolSw[3], &g_nSymbolSw[4],
      &g_nSymbolSw[5], &g_nSymbolSw[6]}, false,
     symbol, nullptr, doubles,
     ID_CONV_SYMBOL, true, OptionsDialog::Symbol, nullptr, nullptr, false},
    {StepKind::Case, "--case", ValueForm::Words, nullptr, {"upper", "lower"},
     "  --case=upper|lower    Latin letters to upper or lower case\n",
     1, {kOneOfTwo}, {&g_nUpLow}, false,
     letterCase, nullptr, keeps,
     ID_CONV_CASE, true, OptionsDialog::Case, nullptr, nullptr, true},
    {StepKind::Kana, "--kana", ValueForm::Words, nullptr, {"to-hiragana", "to-katakana"},
     "  --kana=to-hiragana|to-katakana\n",
     1, {kOneOfTwo}, {&g_nKanaSw}, false,
     kana, nullptr, keeps,
     ID_CONV_KANA, true, OptionsDialog::Kana, nullptr, nullptr, false},
    {StepKind::TabsToSpaces, "--tabs-to-spaces", ValueForm::None, nullptr, {},
     "  --tabs-to-spaces      tabs to spaces up to the next tab stop\n",
     1, {kAny}, {&g_nTabWidth}, true,
     tabsToSpaces, nullptr, tabStop,
     ID_TAB_TO_SPACE, false, {}, "タブ停止位置までスペースを挿入します。", "タブをスペースに変換",
     false},
    {StepKind::TabsToCommas, "--tabs-to-commas", ValueForm::None, nullptr, {},
     "  --tabs-to-commas      every tab byte to a comma\n",
     0, {}, {}, false,
     nullptr, tabsToCommas, keeps,
     ID_TAB_TO_COMMA, false, {}, "タブをカンマに変換します。", "タブ→カンマ", false},
    {StepKind::CommasToTabs, "--commas-to-tabs", ValueForm::None, nullptr, {},
     "  --commas-to-tabs      every comma byte to a tab\n",
     0, {}, {}, false,
     nullptr, commasToTabs, keeps,
     ID_COMMA_TO_TAB, false, {}, "カンマをタブに変換します。", "カンマ→タブ", false},
};
// clang-format on

}  // namespace

std::span<const StepRow> stepTable() {
    return kTable;
}

// The reference points into the constant table and stays valid for the whole run, which
// chainRecipe relies on.
const StepRow& stepRow(StepKind kind) {
    for (const StepRow& row : kTable) {
        if (row.kind == kind) {
            return row;
        }
    }
    std::abort();  // every kind has its row
}

// Compares the whole text, so "--width=1,1,1,1,1" finds nothing; the caller passes the part before
// '='.
const StepRow* findStepOption(std::string_view option) {
    for (const StepRow& row : kTable) {
        if (option == row.option) {
            return &row;
        }
    }
    return nullptr;
}

std::array<std::int32_t, kMaxStepValues> profileValues(const StepRow& row) {
    std::array<std::int32_t, kMaxStepValues> values{};
    // Stops at valueCount because the profile pointers after it are null; the remaining values
    // stay 0.
    for (std::size_t i = 0; i < row.valueCount; ++i) {
        values[i] = *row.profile[i];
    }
    return values;
}

// Keeps the order of steps, since each stage works on what the previous one produced; an empty
// list gives a recipe without stages.
ChainRecipe chainRecipe(const std::vector<Step>& steps, TextEncoding encoding) {
    ChainRecipe recipe;
    for (const Step& step : steps) {
        const StepRow& row = stepRow(step.kind);
        StageRecipe stage;
        if (row.isLine()) {
            // The step is captured by value so the closure can outlive the caller's vector, while
            // row may be a reference because the table is static.
            stage.pieceTransform = [&row, step, encoding] {
                return row.pieceTransform(step, encoding);
            };
        } else {
            stage.blockTransform = [&row, step, encoding] {
                return row.blockTransform(step, encoding);
            };
        }
        // Computed now from the same values the closure copied, so the bound matches the transform
        // built later.
        stage.growth = row.growth(step);
        recipe.stages.push_back(std::move(stage));
    }
    return recipe;
}

}  // namespace quelfin
