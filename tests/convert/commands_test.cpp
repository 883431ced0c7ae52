// The conversion commands over a real workspace: dialogs filled from the settings, choices stored
// on OK before the pass, the right pass with the right transform, nothing changed on refusal.

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "convert/convertcommands.h"
#include "platform/faultinject.h"
#include "platform/stream.h"
#include "support/bytes.h"
#include "support/resetoptions.h"
#include "support/scriptedshell.h"
#include "support/tempdir.h"
#include "workspace/filecommands.h"
#include "workspace/settings.h"
#include "workspace/workspace.h"

namespace quelfin::test {
namespace {

// Runs each conversion command from start to finish on a temporary file. A test opens a source,
// sets the global settings, queues the answers the scripted shell will give, calls the command,
// and then reads back the globals, the shell's records and the current work file. Answers must be
// queued before the call, because an empty queue counts as Cancel or No. Workspace, options and
// buffer size are global, so they are reset both before and after each test to keep one test from
// leaking into the next.
class ConvertCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetWorkspace();
        resetOptions();
        setIoBufferSize(256 * 1024);
    }
    void TearDown() override {
        resetWorkspace();
        resetOptions();
        setIoBufferSize(256 * 1024);
    }

    // Queues the new file as the answer to the open dialog, then opens it through the real
    // command. The log is cleared last, so later checks on it see only what the command under test
    // did.
    void openSource(const std::string& bytes) {
        shell.openChoices.push_back(choose(dir.write("src.txt", bytes)));
        onFileOpen(shell);
        ASSERT_EQ(g_bFileOpen, 1) << "open failed";
        shell.clearLog();
    }
    // The path is read from the global at each call because a pass moves the work file names; a
    // path kept from before the command could name the old text.
    std::string converted() const { return readFile(g_strCurWorkFile); }

    TempDir dir;
    ScriptedShell shell;
};

TEST_F(ConvertCommandsTest, WidthDialogShowsTheSettingsAndStoresTheChoice) {
    openSource(hex("82AA 41 B6DE 0A"));  // が A ｶﾞ
    // These five values all differ, so a dialog filled in the wrong order would show. They must
    // also arrive unaltered, without being clamped.
    g_nHiragana = 2;
    g_nKatakana = 3;
    g_nAlph = 1;
    g_nNo = -1;
    g_nKigou = 7;
    shell.widthAnswers.push_back(std::array<int, 5>{1, 1, 1, 0, -1});
    onConvWidth(shell);
    ASSERT_EQ(shell.widthShown.size(), 1u);
    EXPECT_EQ(shell.widthShown[0], (std::array<int, 5>{2, 3, 1, -1, 7}));
    EXPECT_EQ((std::array<int, 5>{g_nHiragana, g_nKatakana, g_nAlph, g_nNo, g_nKigou}),
              (std::array<int, 5>{1, 1, 1, 0, -1}));
    // The new choice drives the pass: が becomes half-width ｶ plus its voicing mark, A becomes
    // full-width, and ｶﾞ joins into the single character ガ. The lone LF comes out as CR LF.
    EXPECT_EQ(toHex(converted()), toHex(hex("B6DE 8260 834B 0D0A")));
    EXPECT_EQ(g_strCurWorkFile, dir.file("___WORK2.TMP"));
    EXPECT_EQ(g_bConverted, 1);
}

TEST_F(ConvertCommandsTest, SymbolDialogShowsTheSettingsAndStoresTheChoice) {
    openSource("(a,b)\n");
    g_nSymbolSw = {2, 0, 0, 3, 0, 0, -1};
    // With only the first and fourth switches on, both parentheses and the comma widen while the
    // letters stay as they are.
    shell.symbolAnswers.push_back(std::array<int, 7>{1, 0, 0, 1, 0, 0, 0});
    onConvSymbol(shell);
    ASSERT_EQ(shell.symbolShown.size(), 1u);
    EXPECT_EQ(shell.symbolShown[0], (std::array<int, 7>{2, 0, 0, 3, 0, 0, -1}));
    EXPECT_EQ(g_nSymbolSw, (std::array<std::int32_t, 7>{1, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(toHex(converted()), toHex(hex("8169 61 8143 62 816A 0D0A")));
}

TEST_F(ConvertCommandsTest, KanaDialogShowsTheSettingAndStoresTheChoice) {
    openSource(hex("82A0 8341 0A"));  // あア
    g_nKanaSw = 5;
    shell.kanaAnswers.push_back(0);
    onConvKana(shell);
    EXPECT_EQ(shell.kanaShown, std::vector<int>{5});
    EXPECT_EQ(g_nKanaSw, 0);
    EXPECT_EQ(toHex(converted()), toHex(hex("82A0 82A0 0D0A")));
}

TEST_F(ConvertCommandsTest, CasePassRecountsThePieces) {
    struct Case {
        const char* name;
        std::string source;
        std::int32_t pieces;
        std::string want;
    };
    // Pieces are not the same as lines: the 400-byte line counts as two, and an empty file as
    // none.
    const Case cases[] = {
        {"three short lines", "Ab\ncD\nef\n", 3, "AB\r\nCD\r\nEF\r\n"},
        {"one line of 400 bytes", std::string(400, 'q') + "\n", 2, std::string(400, 'Q') + "\r\n"},
        {"empty", "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetWorkspace();
        openSource(c.source);
        // 99 matches no expected count, so a pass that left the old number in place would fail,
        // even for the empty file.
        g_nLineCountConv = 99;
        g_nUpLow = 1;
        shell.caseAnswers.push_back(0);
        onConvCase(shell);
        // The shell lives through all the cases and its record grows, so only the last entry
        // belongs to this one.
        EXPECT_EQ(shell.caseShown.back(), 1);
        EXPECT_EQ(g_nUpLow, 0);
        EXPECT_EQ(g_nLineCountConv, c.pieces);
        EXPECT_EQ(converted(), c.want);
        EXPECT_EQ(g_bConverted, 1);
    }
}

TEST_F(ConvertCommandsTest, OnlyTheCasePassRecounts) {
    openSource("ab\n");
    g_nLineCountConv = 7;
    shell.widthAnswers.push_back(std::array<int, 5>{0, 0, 1, 0, 0});
    onConvWidth(shell);
    shell.kanaAnswers.push_back(1);
    onConvKana(shell);
    EXPECT_EQ(g_nLineCountConv, 7);
}

TEST_F(ConvertCommandsTest, TabCommandsAskAndRunTheirPass) {
    openSource("a\tb,c\r\nd\te\n");
    g_nTabWidth = 8;
    // One answer is used up by each of the three commands. Each command works on the output of the
    // one before it, not on the source.
    shell.yesNoAnswers = {true, true, true};

    onTabToSpace(shell);
    EXPECT_EQ(shell.log.front(), "ask:タブをスペースに変換:タブ停止位置までスペースを挿入します。");
    // With stops every 8 columns, a tab after one character at column 1 fills columns 1 to 7,
    // which is seven spaces.
    EXPECT_EQ(converted(), "a       b,c\r\nd       e\r\n");
    EXPECT_EQ(g_nTabWidth, 8);

    shell.clearLog();
    onCommaToTab(shell);
    EXPECT_EQ(shell.log.front(), "ask:カンマ→タブ:カンマをタブに変換します。");
    EXPECT_EQ(converted(), "a       b\tc\r\nd       e\r\n");

    shell.clearLog();
    onTabToComma(shell);
    EXPECT_EQ(shell.log.front(), "ask:タブ→カンマ:タブをカンマに変換します。");
    EXPECT_EQ(converted(), "a       b,c\r\nd       e\r\n");
    EXPECT_EQ(g_bConverted, 1);
    EXPECT_EQ(g_bSaved, 0);
}

// Everything a refused command could change.
struct Snapshot {
    std::vector<std::string> strings;
    std::vector<std::int64_t> numbers;
    std::map<std::string, std::string> files;
    // Compares member by member. Since the map holds names and contents, an added, missing or
    // rewritten file makes two snapshots differ.
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const TempDir& dir) {
    Snapshot s;
    s.strings = {g_strSourcePath, g_strCurWorkFile, g_strOtherWorkFile, g_strScratch,
                 g_strWindowTitle};
    s.numbers = {g_bFileOpen,   g_bConverted,   g_bSaved,        g_bShowConverted,
                 g_nTopLineSrc, g_nTopLineConv, g_nLineCountSrc, g_nLineCountConv,
                 g_nTabWidth,   g_nUpLow,       g_nHiragana,     g_nKatakana,
                 g_nAlph,       g_nNo,          g_nKigou,        g_nKanaSw};
    s.numbers.insert(s.numbers.end(), g_nSymbolSw.begin(), g_nSymbolSw.end());
    for (const std::string& name : dir.list()) {
        s.files[name] = readFile(dir.file(name));
    }
    return s;
}

TEST_F(ConvertCommandsTest, RefusingChangesNothing) {
    openSource("a\tb,c\nAb\n");
    // A first pass, so that both work files exist and the names have moved once.
    shell.widthAnswers.push_back(std::array<int, 5>{0, 0, 1, 0, 0});
    onConvWidth(shell);
    // Values are set after the first pass and before the snapshot, so a refused command that
    // stored an answer or recounted the pieces would be noticed.
    g_nHiragana = 1;
    g_nUpLow = 1;
    g_nKanaSw = 1;
    g_nSymbolSw = {1, 2, 1, 2, 1, 2, 1};
    g_nTabWidth = 4;
    g_nLineCountConv = 42;
    const std::pair<const char*, std::function<void()>> commands[] = {
        {"width", [&] { onConvWidth(shell); }},
        {"symbol", [&] { onConvSymbol(shell); }},
        {"case", [&] { onConvCase(shell); }},
        {"kana", [&] { onConvKana(shell); }},
        {"tab to space", [&] { onTabToSpace(shell); }},
        {"tab to comma", [&] { onTabToComma(shell); }},
        {"comma to tab", [&] { onCommaToTab(shell); }},
    };
    // One snapshot serves all seven commands, because none of them may change anything for the
    // next.
    const Snapshot before = snapshot(dir);
    for (const auto& [name, run] : commands) {
        SCOPED_TRACE(name);
        shell.clearLog();
        shell.invalidations = 0;
        run();  // every queue is empty: Cancel, No
        EXPECT_EQ(shell.log.size(), 1u) << "only the question";
        EXPECT_EQ(shell.invalidations, 0);
        EXPECT_TRUE(snapshot(dir) == before);
    }
}

TEST_F(ConvertCommandsTest, LinePassesOverTinyIoBuffers) {
    // CR LF pairs, cut characters and voicing marks fall across the file layer's buffer edges.
    const std::string source = hex("B6DE 0D0A B6 0D0A") + std::string(317, 'x') + hex("955C 0D0A");
    const std::string want = hex("834B 0D0A 834A 0D0A") + std::string(317, 'x') + hex("955C 0D0A");
    for (std::size_t size : {1u, 2u, 3u}) {
        SCOPED_TRACE(size);
        resetWorkspace();
        openSource(source);
        setIoBufferSize(size);
        shell.widthAnswers.push_back(std::array<int, 5>{0, 1, 0, 0, 1});
        onConvWidth(shell);
        // Restored before the result is read and the next source is opened, so the tiny size
        // applies to the pass alone.
        setIoBufferSize(256 * 1024);
        EXPECT_EQ(toHex(converted()), toHex(want));
    }
}

}  // namespace
}  // namespace quelfin::test
