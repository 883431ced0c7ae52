// The desktop program holds its source to what was opened: a source that changes while it is
// copied is not opened, a source whose rewrite in place was interrupted is opened only once
// finished, and Save and the end of the run reach the folder through the descriptor the
// workspace holds, whatever is done to its path meanwhile.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

#include "platform/faultinject.h"
#include "platform/recovery.h"
#include "platform/replacement.h"
#include "support/scopedenv.h"
#include "support/singlepass.h"
#include "workspace/passes.h"
#include "workspacefixture.h"

namespace quelfin::test {
namespace {

class Upper : public PieceTransform {
public:
    void convert(const unsigned char* piece, std::size_t n, Sink& out) override {
        std::string s(reinterpret_cast<const char*>(piece), n);
        for (char& c : s) {
            if (c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 32);
            }
        }
        out.write(reinterpret_cast<const unsigned char*>(s.data()), s.size());
    }
};

// A shell that lets another program act at the first progress report of a command.
class MeddledShell : public ScriptedShell {
public:
    std::function<void()> meddle;
    void progress(std::uint64_t done, std::uint64_t total) override {
        if (meddle) {
            auto once = std::move(meddle);
            meddle = nullptr;
            once();
        }
        ScriptedShell::progress(done, total);
    }
};

class SourceChecks : public WorkspaceTest {
protected:
    MeddledShell meddled;
};

TEST_F(SourceChecks, ASourceChangedWhileItIsCopiedIsNotOpened) {
    const std::string text(200000, 'a');
    const std::string path = dir.write("s.txt", text);
    setIoBufferSize(4096);
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"rewritten in place",
         [&] {
             std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(1000, 'b');
         }},
        {"appended to", [&] { std::ofstream(path, std::ios::app) << "more"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("s.txt", text);
        meddled = MeddledShell();
        meddled.meddle = c.change;
        meddled.openChoices.push_back(choose(path));
        onFileOpen(meddled);
        EXPECT_EQ(g_bFileOpen, 0);
        ASSERT_EQ(meddled.fileErrors.size(), 1u);
        EXPECT_EQ(meddled.fileErrors[0].problem(), FileProblem::Changed);
        EXPECT_EQ(dir.list(), std::vector<std::string>{"s.txt"}) << "no work file";
    }
}

TEST_F(SourceChecks, AnInterruptedRewriteIsFinishedBeforeTheOpenOrNothingHappens) {
    TempDir state;
    ScopedEnv stateHome("XDG_STATE_HOME", state.path().c_str());
    const std::string old(9000, 'o'), want(9000, 'n');
    const std::string path = dir.write("s.txt", old);
    ::link(path.c_str(), dir.file("twin").c_str());
    setIoBufferSize(4096);
    // The third write of the copy fails, as a kill there would end it.
    fault::arm(fault::Plan{.onlyKind = true, .kind = fault::Call::Write});
    std::uint64_t before = 0;
    {
        FileReplacement r(path, ReplaceOptions{.kind = ReplaceKind::Rewrite});
        r.output().write(want.data(), want.size());
        before = fault::callCount();
    }
    for (std::uint64_t n = before + 1;; ++n) {
        dir.write("s.txt", old);
        fault::arm(
            fault::Plan{.failAt = n, .error = EIO, .onlyKind = true, .kind = fault::Call::Write});
        try {
            FileReplacement r(path, ReplaceOptions{.kind = ReplaceKind::Rewrite});
            r.output().write(want.data(), want.size());
            r.commit();
        } catch (const FileError& e) {
            if (!e.recoveryPath().empty()) {
                break;
            }
        }
        fault::disarm();
        ASSERT_LT(n, before + 40);
    }
    fault::disarm();
    const std::string torn = readFile(path);
    const std::string question =
        "ask-no:開く:s.txt の書き換えが中断されています。完了してから開きますか？";

    shell.openChoices.push_back(choose(path));
    onOpen();
    EXPECT_EQ(shell.count(question), 1);
    EXPECT_EQ(g_bFileOpen, 0) << "No: nothing happens";
    EXPECT_TRUE(readFile(path) == torn);

    shell.openChoices.push_back(choose(path));
    shell.yesNoAnswers.push_back(true);
    onOpen();
    EXPECT_EQ(g_bFileOpen, 1);
    EXPECT_TRUE(readFile(path) == want);
    EXPECT_TRUE(readFile(g_strCurWorkFile) == want) << "the finished text is what is opened";
    EXPECT_TRUE(listRewrites().empty());
}

TEST_F(SourceChecks, SaveAndTheEndOfTheRunReachTheFolderTheWorkspaceHolds) {
    // Between the open and Save the source's folder is swapped for a link to another folder
    // holding files of the same names: Save writes the real source, the end of the run removes
    // the real work files, and the other folder's files are left alone.
    ASSERT_EQ(::mkdir(dir.file("src").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.file("other").c_str(), 0755), 0);
    const std::string source = dir.write("src/s.txt", "text\n");
    for (const char* name : {"s.txt", "___WORK1.TMP", "___WORK2.TMP"}) {
        dir.write(std::string("other/") + name, "another folder's file\n");
    }
    shell.openChoices.push_back(choose(source));
    onOpen();
    Upper upper;
    ASSERT_TRUE(runLinePass(shell, upper));
    ASSERT_EQ(::rename(dir.file("src").c_str(), dir.file("real").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("other").c_str(), dir.file("src").c_str()), 0);

    shell.yesNoAnswers.push_back(true);
    onFileSave(shell);
    EXPECT_EQ(g_bSaved, 1);
    EXPECT_EQ(readFile(dir.file("real/s.txt")), "TEXT\r\n");
    removeWorkFiles();
    std::vector<std::string> real;
    if (DIR* d = ::opendir(dir.file("real").c_str())) {
        while (const struct dirent* e = ::readdir(d)) {
            if (e->d_name[0] != '.') {
                real.emplace_back(e->d_name);
            }
        }
        ::closedir(d);
    }
    EXPECT_EQ(real, std::vector<std::string>{"s.txt"}) << "the real work files are gone";
    for (const char* name : {"s.txt", "___WORK1.TMP", "___WORK2.TMP"}) {
        EXPECT_EQ(readFile(dir.file(std::string("other/") + name)), "another folder's file\n");
    }
}

}  // namespace
}  // namespace quelfin::test
