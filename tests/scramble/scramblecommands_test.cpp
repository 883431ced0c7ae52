/*
 * Drives onFileCrypt through a scripted shell and checks the exact run of dialogs, beeps,
 * wait-cursor changes and boxes it logs, together with the bytes left in the chosen file. The
 * fixture puts the workspace and settings variables into a distinctive state, takes a snapshot and
 * compares it after the test, so a command that disturbs them fails in whichever test runs it. A
 * test queues the answers first, then calls the command, then reads the log. An empty queue of
 * number-dialog answers counts as Cancel.
 */
#include "scramble/scramblecommands.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <fcntl.h>

#include "scramble/scramble.h"
#include "support/resetoptions.h"
#include "support/scriptedshell.h"
#include "support/tempdir.h"
#include "workspace/settings.h"
#include "workspace/workspace.h"

namespace quelfin {
namespace {

using test::choose;
using test::readFile;
using Log = std::vector<std::string>;

// Log entries are compared whole and byte for byte. This one spells the word for file full-width
// in its first part and half-width in its second, and both spellings must stay.
const std::string kAsk = "ask:ファイル暗号化:ﾌｧｲﾙを暗号化・復元します";
const std::string kCancelled = "ﾌｧｲﾙの暗号化・復元を中止します";

// A snapshot of every workspace and settings variable, to show the command touches none.
struct State {
    std::vector<std::string> strings;
    std::vector<std::int64_t> numbers;
    bool operator==(const State&) const = default;
};

// TearDown guards only what is listed here, so a new workspace or settings variable has to be
// added to one of the two lists.
State snapshot() {
    State s;
    s.strings = {g_strSourcePath,    g_strSourceTitle, g_strSourceDir,  g_strCurWorkFile,
                 g_strOtherWorkFile, g_strScratch,     g_strWindowTitle};
    s.numbers = {g_bFileOpen,   g_bConverted,   g_bSaved,        g_bShowConverted,
                 g_nTopLineSrc, g_nTopLineConv, g_nLineCountSrc, g_nLineCountConv,
                 g_nTabWidth,   g_nUpLow,       g_nHiragana,     g_nKatakana,
                 g_nAlph,       g_nNo,          g_nKigou,        g_nKanaSw};
    s.numbers.insert(s.numbers.end(), g_nSymbolSw.begin(), g_nSymbolSw.end());
    return s;
}

class FileCryptTest : public ::testing::Test {
protected:
    // The globals outlive a test, so they are reset first. The snapshot comes after the
    // assignments, because it must hold these unusual values and not the defaults.
    void SetUp() override {
        resetWorkspace();
        test::resetOptions();
        // A workspace in some state the command must leave alone.
        g_strSourcePath = dir.file("source.txt");
        g_strCurWorkFile = dir.file("___WORK2.TMP");
        g_bFileOpen = 1;
        g_bConverted = 1;
        g_nTopLineSrc = 3;
        g_nLineCountConv = 17;
        g_nTabWidth = 8;
        g_nSymbolSw[2] = 2;
        before = snapshot();
        path = dir.write("secret.txt", plain);
    }
    // The comparison has to come before the reset, which would wipe out the very changes it looks
    // for.
    void TearDown() override {
        EXPECT_EQ(snapshot(), before) << "no workspace or settings variable changes";
        EXPECT_EQ(shell.invalidations, 0);
        EXPECT_EQ(shell.waitDepth, 0);
        resetWorkspace();
        test::resetOptions();
    }

    test::TempDir dir;
    test::ScriptedShell shell;
    State before;
    // 82 A0 is one double-byte character in Shift_JIS, so the content mixes high bytes, ASCII and
    // a CR LF line end.
    const std::string plain = "\x82\xA0 text\r\n";
    std::string path;
};

// Each row gets one dialog further than the row before. Answering No ends silently, while the two
// later cancels beep first and then show their box.
TEST_F(FileCryptTest, CancelsEndWithTheirBeepsAndBoxes) {
    const struct {
        const char* name;
        bool yes;
        bool chooseFile;
        Log log;
    } cases[] = {
        {"No at the start", false, false, {kAsk}},
        {"file dialog cancelled",
         true,
         false,
         {kAsk, "open-dialog", "beep", "message:ファイル選択なし:" + kCancelled}},
        {"number dialog cancelled",
         true,
         true,
         {kAsk, "open-dialog", "crypt-dialog", "beep", "message:暗証番号入力なし:" + kCancelled}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shell.clearLog();
        shell.yesNoAnswers = {c.yes};
        shell.openChoices.clear();
        if (c.chooseFile) {
            shell.openChoices.push_back(choose(path));
        } else {
            // The No row queues this as well, but the command ends before the file dialog, and the
            // clear in the next round drops the leftover.
            shell.openChoices.push_back(std::nullopt);
        }
        shell.cryptAnswers.clear();  // the number dialog ends with Cancel
        onFileCrypt(shell);
        EXPECT_EQ(shell.log, c.log);
        EXPECT_EQ(readFile(path), plain);
    }
}

TEST_F(FileCryptTest, DialogsOpenWithTheirFilterAndFields) {
    // No number-dialog answer is queued, so the command stops there, after the shell has recorded
    // the fields the dialog opened with.
    shell.yesNoAnswers = {true};
    shell.openChoices.push_back(choose(path));
    onFileCrypt(shell);
    ASSERT_EQ(shell.filtersShown.size(), 1u);
    const FileFilter want = {
        {"全部(*.*)", "*.*"},
        {"文章ﾌｧｲﾙ(*.DOC *.TXT)", "*.DOC;*.TXT"},
        {"C++ﾌｧｲﾙ(*.cpp *.h)", "*.cpp;*.h"},
        {"Cﾌｧｲﾙ(*.c *.h)", "*.c;*.h"},
    };
    ASSERT_EQ(shell.filtersShown[0].size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(shell.filtersShown[0][i].name, want[i].name);
        EXPECT_EQ(shell.filtersShown[0][i].patterns, want[i].patterns);
    }
    ASSERT_EQ(shell.cryptShown.size(), 1u);
    EXPECT_EQ(shell.cryptShown[0].number, 0u);
    EXPECT_EQ(shell.cryptShown[0].fileName, path);
    EXPECT_EQ(shell.cryptShown[0].mode, 0);
}

TEST_F(FileCryptTest, CompletionBoxFollowsTheMode) {
    const struct {
        const char* name;
        int mode;
        std::string box;
    } cases[] = {
        {"encrypt", 0, "message:暗号化終了:ﾌｧｲﾙは暗号化されました"},
        {"restore", 1, "message:復元終了:ﾌｧｲﾙは復元されました"},
        {"any other mode restores", 5, "message:復元終了:ﾌｧｲﾙは復元されました"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The command changes the file in place, so each round needs the plain content again.
        dir.write("secret.txt", plain);
        shell.clearLog();
        shell.yesNoAnswers = {true};
        shell.openChoices = {choose(path)};
        // The path shown in the dialog is not the one used: the file dialog's is.
        shell.cryptAnswers = {CryptFields{300, "/elsewhere", c.mode}};
        onFileCrypt(shell);
        // The wait cursor has to be gone before the completion box appears.
        EXPECT_EQ(shell.log, (Log{kAsk, "open-dialog", "crypt-dialog", "wait+", "wait-", c.box}));
        // The expected bytes come from the cipher functions themselves, one byte at a time with
        // the key for 300. This checks that the command passes on the right number and mode, not
        // the cipher's own values.
        std::string want = plain;
        for (char& ch : want) {
            const auto b = static_cast<unsigned char>(ch);
            ch = static_cast<char>(c.mode == 0 ? encryptByte(b, cryptKey(300))
                                               : restoreByte(b, cryptKey(300)));
        }
        EXPECT_EQ(readFile(path), want);
    }
}

TEST_F(FileCryptTest, FileFailureIsReportedAfterTheWaitCursorAndTouchesNothing) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    // A flock lock belongs to the open file description, so it also shuts out a second open of the
    // file in this same process. Closing fd releases it before the content is read back.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    shell.yesNoAnswers = {true};
    shell.openChoices = {choose(path)};
    shell.cryptAnswers = {CryptFields{1, path, 0}};
    onFileCrypt(shell);
    ::close(fd);
    EXPECT_EQ(shell.log,
              (Log{kAsk, "open-dialog", "crypt-dialog", "wait+", "wait-", "error:lock:" + path}));
    EXPECT_EQ(readFile(path), plain);
    // A listing with nothing but the original file shows that no temporary file stays behind.
    EXPECT_EQ(dir.list(), std::vector<std::string>{"secret.txt"});
}

}  // namespace
}  // namespace quelfin
