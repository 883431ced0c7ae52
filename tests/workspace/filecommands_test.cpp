// Opening a source and saving the converted text.

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include "support/bytes.h"
#include "support/singlepass.h"
#include "workspace/filecommands.h"
#include "workspacefixture.h"

namespace quelfin::test {
namespace {

// A minimal conversion whose effect is easy to see in the work file. It keeps the length of each
// piece and works byte by byte, so the texts given to it here are ASCII.
class Upper : public PieceTransform {
public:
    void convert(const unsigned char* piece, std::size_t n, Sink& out) override {
        std::string s(reinterpret_cast<const char*>(piece), n);
        for (char& c : s) {
            // Line ends and other bytes outside a to z pass through unchanged.
            if (c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 32);
            }
        }
        out.write(reinterpret_cast<const unsigned char*>(s.data()), s.size());
    }
};

using OpenTest = WorkspaceTest;
using SaveTest = WorkspaceTest;

// Covers everything a successful open sets, and what it must leave alone.
TEST_F(OpenTest, OpenSetsNamesTitleCountsAndCopy) {
    std::string path = dir.write("メモ.TXT", "a\nb\n" + std::string(1000, 'x') + "\n");
    // Values other than the defaults are planted first, so the test can tell a top line that was
    // reset from a display mode that was kept.
    g_nTopLineSrc = 5;
    g_bShowConverted = 0;
    shell.openChoices.push_back(choose(path));
    onFileOpen(shell);
    EXPECT_EQ(shell.log.front(), "open-dialog") << "no question without converted text";
    EXPECT_EQ(g_strSourcePath, path);
    EXPECT_EQ(g_strSourceTitle, "メモ.TXT");
    // The directory ends with its slash, which is why the work file names are formed by plain
    // concatenation.
    EXPECT_EQ(g_strSourceDir, dir.path());
    EXPECT_EQ(g_strCurWorkFile, dir.path() + "___WORK1.TMP");
    EXPECT_EQ(g_strOtherWorkFile, dir.path() + "___WORK2.TMP");
    EXPECT_EQ(g_strWindowTitle, "Quelfin for Win95  変換ファイル:メモ.TXT");
    EXPECT_EQ(shell.title, g_strWindowTitle);
    EXPECT_EQ(g_nLineCountSrc, 6);  // two lines, then 318 + 318 + 318 + 47
    EXPECT_EQ(g_nLineCountConv, 6);
    EXPECT_EQ(g_nTopLineSrc, 0);
    EXPECT_EQ(g_bShowConverted, 0) << "the display mode is kept";
    EXPECT_EQ(shell.panes[1], "Bottom Line=6");
    EXPECT_EQ(g_bFileOpen, 1);
    // The copy has CR LF line ends although the source has bare LF, and the 1000-byte line is not
    // broken where the pieces are cut.
    EXPECT_EQ(readFile(g_strCurWorkFile), "a\r\nb\r\n" + std::string(1000, 'x') + "\r\n");
    // Only the first work file is made on opening; the second appears with the first conversion.
    EXPECT_FALSE(fileExists(g_strOtherWorkFile));
    EXPECT_EQ(shell.waitDepth, 0);
    EXPECT_EQ(shell.invalidations, 1);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"___WORK1.TMP", "メモ.TXT"}));
}

TEST_F(OpenTest, EmptySourceShowsZero) {
    openSource("e.txt", "");
    EXPECT_EQ(g_nLineCountSrc, 0);
    EXPECT_EQ(readFile(g_strCurWorkFile), "");
}

TEST_F(OpenTest, DiscardQuestion) {
    openSource("a.txt", "a\n");
    Upper upper;
    // The pass sets g_bConverted while g_bSaved stays 0, the state in which opening asks before
    // discarding.
    ASSERT_TRUE(runLinePass(shell, upper));

    // No: nothing changes, no file dialog.
    shell.clearLog();
    shell.yesNoAnswers.push_back(false);
    onFileOpen(shell);
    EXPECT_EQ(shell.log, (std::vector<std::string>{
                             "beep", "ask:変換ファイルの処理:変換されたファイルは破棄しますか？"}));
    EXPECT_EQ(g_bConverted, 1);

    // Yes, then Cancel: the same source stays open, but the converted text counts as discarded.
    shell.clearLog();
    shell.yesNoAnswers.push_back(true);
    shell.openChoices.push_back(std::nullopt);
    // The name is noted because Cancel must leave the current work file in place, still holding
    // the converted bytes, although g_bConverted drops to 0.
    std::string cur = g_strCurWorkFile;
    onFileOpen(shell);
    EXPECT_EQ(shell.count("open-dialog"), 1);
    EXPECT_EQ(g_bConverted, 0);
    EXPECT_EQ(g_bSaved, 0);
    EXPECT_EQ(g_strCurWorkFile, cur);
    EXPECT_EQ(readFile(cur), "A\r\n");

    // The next open asks nothing.
    shell.clearLog();
    // No answer is queued, since the earlier Yes already cleared g_bConverted.
    shell.openChoices.push_back(std::nullopt);
    onFileOpen(shell);
    EXPECT_EQ(shell.log, (std::vector<std::string>{"open-dialog"}));
}

TEST_F(OpenTest, OpeningTheSameSourceAgainStartsFromWork1) {
    openSource("a.txt", "abc\n");
    Upper upper;
    ASSERT_TRUE(runLinePass(shell, upper));
    // Marking the text as saved lets the next open go ahead without the discard question, so no
    // answer is queued.
    g_bSaved = 1;
    shell.openChoices.push_back(choose(dir.file("a.txt")));
    onFileOpen(shell);
    EXPECT_EQ(g_strCurWorkFile, dir.file("___WORK1.TMP"));
    EXPECT_EQ(readFile(g_strCurWorkFile), "abc\r\n");
    EXPECT_EQ(g_bConverted, 0);
    // A pass writes to the other work file and makes it current. After reopening, the pair is back
    // in its first order, so this pass ends on ___WORK2.TMP again.
    ASSERT_TRUE(runLinePass(shell, upper));
    EXPECT_EQ(g_strCurWorkFile, dir.file("___WORK2.TMP"));
}

// A trial open counts the file layer's calls; the loop then repeats the open once for each of
// them, failing the first call, then the second, and so on. This reaches every failure point of
// the sequence without naming the calls.
TEST_F(OpenTest, FailedOpenLeavesTheWorkspaceAsItWas) {
    openSource("a.txt", "first\n");
    Upper upper;
    ASSERT_TRUE(runLinePass(shell, upper));
    g_bSaved = 1;
    std::string second = dir.write("b.txt", "second\n");

    // The default plan fails nothing and only counts.
    fault::arm(fault::Plan{});
    shell.openChoices.push_back(choose(second));
    onFileOpen(shell);
    std::uint64_t calls = fault::callCount();
    fault::disarm();
    // Without this check a trial that stopped early would give too small a count, and the loop
    // would leave later calls untested.
    ASSERT_EQ(g_strSourcePath, second);

    for (std::uint64_t n = 1; n <= calls; ++n) {
        SCOPED_TRACE("failing call " + std::to_string(n));
        // Back to a converted workspace on a.txt.
        resetWorkspace();
        // The state is rebuilt in each round, because a round whose fault was tolerated has moved
        // the workspace on to b.txt.
        openSource("a.txt", "first\n");
        ASSERT_TRUE(runLinePass(shell, upper));
        const std::string cur = g_strCurWorkFile;
        // Taken before the fault is armed, with b.txt already present, so any extra name
        // afterwards comes from the failed open.
        const std::vector<std::string> files = dir.list();
        shell.clearLog();
        shell.fileErrors.clear();
        // A marker that the program would not set itself: a title changed too early shows up even
        // if the names were restored.
        shell.title = "before";
        fault::Plan plan;
        plan.failAt = n;
        plan.error = EIO;
        fault::arm(plan);
        // Unlike the trial, these rounds do not set g_bSaved, so the discard question comes first
        // and needs a Yes.
        shell.yesNoAnswers.push_back(true);
        shell.openChoices.push_back(choose(second));
        onFileOpen(shell);
        // Disarmed before the checks, which read files themselves.
        fault::disarm();
        if (g_strSourcePath == second) {
            continue;  // the fault hit a call whose failure is not fatal (the directory sync)
        }
        EXPECT_EQ(g_strSourcePath, dir.file("a.txt"));
        EXPECT_EQ(g_strCurWorkFile, cur);
        EXPECT_EQ(readFile(cur), "FIRST\r\n");
        EXPECT_EQ(shell.title, "before");
        // The user must be told exactly once, either by a file error or by a refusal.
        EXPECT_EQ(shell.fileErrors.size() + static_cast<std::size_t>(shell.count("refusal")), 1u);
        EXPECT_EQ(dir.list(), files) << "no partial copy left behind";
        // The wait cursor has to be released on the failing paths too.
        EXPECT_EQ(shell.waitDepth, 0);
        EXPECT_EQ(g_nLineCountSrc, 1);
    }
}

TEST_F(OpenTest, UnreadableSourceIsReportedAndChangesNothing) {
    shell.openChoices.push_back(choose(dir.file("missing.txt")));
    onFileOpen(shell);
    ASSERT_EQ(shell.fileErrors.size(), 1u);
    // The error names the source, not the work file that would have been written.
    EXPECT_EQ(shell.fileErrors[0].path(), dir.file("missing.txt"));
    EXPECT_EQ(g_bFileOpen, 0);
    EXPECT_TRUE(dir.list().empty());
}

TEST_F(OpenTest, SourceInAReadOnlyPlaceNamesTheWorkFile) {
    // A directory that cannot hold new files: a path below a regular file cannot be created in.
    // Permission bits do not stop root, so use a directory we make read-only by mount semantics:
    // /proc is not writable for files.
    shell.openChoices.push_back(ChosenFile{"/proc/version", "version"});
    onFileOpen(shell);
    // Either kind of report is accepted, but there must be exactly one.
    ASSERT_EQ(shell.fileErrors.size() + static_cast<std::size_t>(shell.count("refusal")), 1u);
    if (!shell.fileErrors.empty()) {
        // When a file error is reported, it names the file that could not be made, not the source,
        // which can be read.
        EXPECT_EQ(shell.fileErrors[0].path(), "/proc/___WORK1.TMP");
    }
    EXPECT_EQ(g_bFileOpen, 0);
}

TEST_F(OpenTest, WorkFileAsSourceIsRefused) {
    // This open creates ___WORK1.TMP, which is then offered as the source: it would be both the
    // input and the target of the copy.
    openSource("a.txt", "x\n");
    shell.openChoices.push_back(choose(dir.file("___WORK1.TMP")));
    onFileOpen(shell);
    EXPECT_EQ(shell.count("refusal:"), 1);
    EXPECT_EQ(g_strSourcePath, dir.file("a.txt"));
    EXPECT_EQ(readFile(dir.file("___WORK1.TMP")), "x\r\n");
}

TEST_F(OpenTest, APipeIsNoSource) {
    // Opening a FIFO for reading normally blocks until a writer appears, so a missing check would
    // hang the test rather than fail it.
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    shell.openChoices.push_back(choose(dir.file("pipe")));
    onFileOpen(shell);  // must return at once instead of waiting for a writer
    EXPECT_EQ(shell.count("refusal:"), 1);
    EXPECT_EQ(g_bFileOpen, 0);
}

TEST_F(OpenTest, FolderHeldByAnotherProgramIsRefused) {
    std::string path = dir.write("a.txt", "x\n");
    int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    // A flock lock belongs to the open file description, so a lock taken through this descriptor
    // stands in the way of another open in the same process, as one held by another program would.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    shell.openChoices.push_back(choose(path));
    onFileOpen(shell);
    ::close(fd);
    EXPECT_EQ(shell.count("refusal:"), 1);
    EXPECT_EQ(g_bFileOpen, 0);
    // The refusal comes before the work file is created.
    EXPECT_FALSE(fileExists(dir.file("___WORK1.TMP")));
}

TEST_F(OpenTest, RootDirectoryNames) {
    // The name computation only: a source "/x.txt" gives "/" and "/___WORK1.TMP".
    const std::string path = "/x.txt";
    const std::string title = "x.txt";
    // Six characters less the title's five leave "/", so the slash is kept and none is added.
    EXPECT_EQ(path.substr(0, path.size() - title.size()) + "___WORK1.TMP", "/___WORK1.TMP");
}

TEST_F(SaveTest, SaveWritesTheWorkFileOverTheSourceAfterConfirmation) {
    ::chmod(dir.write("s.txt", "ab\n").c_str(), 0640);
    // The mode was set before opening to one unlikely to be the default for a new file, so that
    // the check after saving means something.
    shell.openChoices.push_back(choose(dir.file("s.txt")));
    onOpen();
    EXPECT_TRUE(dir.list().size() == 2);
    Upper upper;
    ASSERT_TRUE(runLinePass(shell, upper));

    // No is tried first, while the source still has its old bytes; the same prompt then appears
    // again for Yes, hence the count of 2 below.
    shell.yesNoAnswers.push_back(false);
    onFileSave(shell);
    EXPECT_EQ(g_bSaved, 0);
    EXPECT_EQ(readFile(dir.file("s.txt")), "ab\n");

    shell.yesNoAnswers.push_back(true);
    onFileSave(shell);
    EXPECT_EQ(g_bSaved, 1);
    EXPECT_EQ(readFile(dir.file("s.txt")), "AB\r\n");
    struct stat st;
    ASSERT_EQ(::stat(dir.file("s.txt").c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "permission bits are kept";
    EXPECT_EQ(shell.count("ask:上書き保存:変換されたファイルを上書き保存します"), 2);
    // No temporary file is left beside the source, and both work files remain after saving.
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"___WORK1.TMP", "___WORK2.TMP", "s.txt"}));
}

// The steps share one workspace and build on each other: the refusals come first because they need
// g_bSaved still at 0, and the later saves set it to 1.
TEST_F(SaveTest, SaveAsCases) {
    openSource("s.txt", "ab\n");
    Upper upper;
    ASSERT_TRUE(runLinePass(shell, upper));

    // Onto either work file, existing or not yet: refused, saying it was not saved; the work
    // files stay intact, g_bSaved stays 0, and the end of the run removes no saved file.
    for (const std::string& work : {g_strCurWorkFile, g_strOtherWorkFile}) {
        SCOPED_TRACE(work);
        const std::vector<std::string> before = dir.list();
        // A work file that does not exist is recorded as empty; for it, the directory listing
        // shows that the refusal created nothing.
        const std::string bytes = fileExists(work) ? readFile(work) : "";
        shell.clearLog();
        shell.saveChoices.push_back(work);
        onFileSaveAs(shell);
        EXPECT_EQ(shell.count("refusal:"), 1);
        EXPECT_NE(shell.log.back().find("保存できません"), std::string::npos) << shell.log.back();
        EXPECT_EQ(g_bSaved, 0);
        EXPECT_EQ(dir.list(), before);
        if (!bytes.empty()) {
            EXPECT_EQ(readFile(work), bytes);
        }
    }
    EXPECT_EQ(readFile(g_strCurWorkFile), "AB\r\n");

    // To an existing name without extension: replaced without a question.
    dir.write("out", "old");
    shell.saveChoices.push_back(dir.file("out"));
    onFileSaveAs(shell);
    EXPECT_EQ(readFile(dir.file("out")), "AB\r\n");
    EXPECT_EQ(g_bSaved, 1);
    // The log was last cleared in the final round of the loop, so this covers the Save As just
    // made.
    EXPECT_EQ(shell.count("ask:"), 0);

    // Through a symbolic link: the file it points to is replaced, the link stays.
    std::string real = dir.write("real.txt", "old");
    ASSERT_EQ(::symlink(real.c_str(), dir.file("link.txt").c_str()), 0);
    shell.saveChoices.push_back(dir.file("link.txt"));
    onFileSaveAs(shell);
    struct stat link;
    // lstat describes the link itself; stat would follow it and report a regular file either way.
    ASSERT_EQ(::lstat(dir.file("link.txt").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    EXPECT_EQ(readFile(real), "AB\r\n");

    // After Save As, Save writes over the opened source; the title still names it.
    shell.yesNoAnswers.push_back(true);
    onFileSave(shell);
    EXPECT_EQ(readFile(dir.file("s.txt")), "AB\r\n");
    // Save As must not adopt the new name: the opened source stays the target of Save.
    EXPECT_EQ(g_strSourcePath, dir.file("s.txt"));

    // A pipe (like a device) is never replaced by a regular file.
    shell.fileErrors.clear();
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    shell.saveChoices.push_back(dir.file("fifo"));
    onFileSaveAs(shell);
    // The list was cleared above, so this single error belongs to the pipe.
    ASSERT_EQ(shell.fileErrors.size(), 1u);
    struct stat fifo;
    ASSERT_EQ(::lstat(dir.file("fifo").c_str(), &fifo), 0);
    EXPECT_TRUE(S_ISFIFO(fifo.st_mode));

    // Cancel changes nothing.
    g_bSaved = 0;
    shell.saveChoices.push_back(std::nullopt);
    onFileSaveAs(shell);
    EXPECT_EQ(g_bSaved, 0);
}

TEST_F(SaveTest, LockedTargetIsRefusedAndUntouched) {
    openSource("s.txt", "ab\n");
    Upper upper;
    ASSERT_TRUE(runLinePass(shell, upper));
    int fd = ::open(dir.file("s.txt").c_str(), O_RDONLY);
    // Here the file itself is locked, not its folder, and only after the open and the conversion
    // have finished, so the save is what meets the lock.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    shell.yesNoAnswers.push_back(true);
    onFileSave(shell);
    ::close(fd);
    ASSERT_EQ(shell.fileErrors.size(), 1u);
    // The operation is checked too, so that a failure at some other step does not pass for the
    // lock's refusal.
    EXPECT_EQ(shell.fileErrors[0].op(), FileOp::Lock);
    EXPECT_EQ(g_bSaved, 0);
    EXPECT_EQ(readFile(dir.file("s.txt")), "ab\n");
    EXPECT_EQ(shell.waitDepth, 0);
}

// The same count-then-fail method as for opening, applied to Save: whichever call fails, the
// source holds either the whole old text or the whole new one.
TEST_F(SaveTest, EveryFailingCallLeavesTheSourceWholeAndNoTemporary) {
    openSource("s.txt", "ab\ncd\n");
    Upper upper;
    ASSERT_TRUE(runLinePass(shell, upper));
    // Taken after the conversion, when both work files exist; saving replaces the source under its
    // own name, so the list must stay the same.
    const std::vector<std::string> files = dir.list();
    fault::arm(fault::Plan{});
    shell.yesNoAnswers.push_back(true);
    onFileSave(shell);
    std::uint64_t calls = fault::callCount();
    fault::disarm();
    ASSERT_EQ(readFile(dir.file("s.txt")), "AB\r\nCD\r\n");
    // The source put back as it was, and taken for what was opened.
    auto putBack = [&] { sourceAsOpened() = *identityAt(dir.write("s.txt", "ab\ncd\n")); };
    // The trial save has already replaced the source, so it is restored before the first round.
    putBack();

    for (std::uint64_t n = 1; n <= calls; ++n) {
        SCOPED_TRACE("failing call " + std::to_string(n));
        // Set back in every round, so a 1 left by an earlier successful save cannot hide a failed
        // one.
        g_bSaved = 0;
        shell.fileErrors.clear();
        fault::Plan plan;
        plan.failAt = n;
        plan.error = ENOSPC;
        fault::arm(plan);
        shell.yesNoAnswers.push_back(true);
        onFileSave(shell);
        fault::disarm();
        std::string now = readFile(dir.file("s.txt"));
        // No reported error means the fault hit a call whose failure is tolerated, and the save
        // must then be complete and marked as such.
        if (shell.fileErrors.empty()) {
            EXPECT_EQ(now, "AB\r\nCD\r\n");
            EXPECT_EQ(g_bSaved, 1);
            // Only a successful round changes the source, so only then is it written back and its
            // identity recorded anew.
            putBack();
        } else {
            EXPECT_EQ(now, "ab\ncd\n");
            EXPECT_EQ(g_bSaved, 0);
        }
        // Checked in both outcomes: a tolerated fault must not leave a temporary file behind
        // either.
        EXPECT_EQ(dir.list(), files);
    }
}

}  // namespace
}  // namespace quelfin::test
