// Another process holding a lock on a file the program wants, and another program changing the
// source between open and Save.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "convert/convertcommands.h"
#include "faults/support.h"
#include "platform/file.h"
#include "platform/profile.h"
#include "scramble/scramblecommands.h"
#include "support/profileread.h"
#include "workspace/filecommands.h"
#include "workspace/settings.h"
#include "workspace/workspace.h"

namespace quelfin::faults {
namespace {

using test::choose;
using test::readFile;

// Runs the program's file operations against real files, first while another process holds a lock
// and then after the source was altered between open and Save. Both tests walk a table of cases,
// and each round resets the workspace, empties the directory and replaces the scripted shell, so
// that no case sees the state of the one before. Answers have to be queued in the shell before the
// command that asks for them. The commands and the checks share the global workspace
// (g_strSourcePath, g_strCurWorkFile, g_bSaved), so the order of open, pass and save within a case
// matters.
const std::string kText = "one\ttwo,three\nfour\r\n";

// The steps are public because the case lambdas reach them through a LocksTest&, and a derived
// test class has no access to protected members through a reference to its base.
class LocksTest : public FaultTest {
public:
    void open(const std::string& path) {
        shell.openChoices.push_back(choose(path));
        onFileOpen(shell);
        // A failed ASSERT returns from this helper only; the case that called it goes on.
        ASSERT_EQ(g_strSourcePath, path);
    }
    // Gives the workspace a result that is not yet saved, so that a following Save has something
    // to write.
    void pass() {
        shell.caseAnswers.push_back(0);
        onConvCase(shell);
    }
    // Queues a single yes, enough while the source is as it was opened. A changed source brings a
    // second question, so the other test queues its answers itself.
    void save() {
        shell.yesNoAnswers.push_back(true);
        onFileSave(shell);
    }
};

// Each case runs its operation twice: under the lock, where it must fail, and after the release,
// where it must succeed. A run therefore queues its own answers each time and must not use up what
// setUp made.
TEST_F(LocksTest, AFileLockedByAnotherProcessIsAClearErrorAndNothingIsEmptied) {
    struct Case {
        const char* name;
        // Sets up the state and returns the path the other process locks.
        std::function<std::string(LocksTest&)> setUp;
        // The operation; true when it succeeded as far as it can tell.
        std::function<bool(LocksTest&)> run;
        bool reported = true;  // the failure reaches the user (the profile's does not)
    };
    // Runs compare this count before and after instead of testing it for zero, because the report
    // of the failed first run is still in the shell during the second.
    auto reports = [](LocksTest& t) { return reportCount(t.shell); };
    const Case cases[] = {
        {"open of a locked source", [](LocksTest& t) { return t.dir.write("s.txt", kText); },
         [&](LocksTest& t) {
             const std::size_t r = reports(t);
             t.shell.openChoices.push_back(choose(t.dir.file("s.txt")));
             onFileOpen(t.shell);
             return reports(t) == r;
         }},
        {"open in a folder another program works in",
         [](LocksTest& t) {
             t.dir.write("s.txt", kText);
             // The folder itself is locked here, not the file in it, so the failure may come as a
             // refusal that names the folder.
             return t.dir.path();
         },
         [&](LocksTest& t) {
             const std::size_t r = reports(t);
             t.shell.openChoices.push_back(choose(t.dir.file("s.txt")));
             onFileOpen(t.shell);
             return reports(t) == r;
         }},
        {"pass reading a locked work file",
         [](LocksTest& t) {
             t.open(t.dir.write("s.txt", kText));
             // The work file has its name only once the source is open, so the path is read after
             // open().
             return g_strCurWorkFile;
         },
         [&](LocksTest& t) {
             const std::size_t r = reports(t);
             t.pass();
             return reports(t) == r;
         }},
        {"Save over a locked source",
         [](LocksTest& t) {
             t.open(t.dir.write("s.txt", kText));
             t.pass();
             return g_strSourcePath;
         },
         [&](LocksTest& t) {
             const std::size_t r = reports(t);
             t.save();
             // Both must hold: a Save that reports nothing but leaves the work unsaved counts as
             // failed.
             return reports(t) == r && g_bSaved == 1;
         }},
        {"Save As over a locked file",
         [](LocksTest& t) {
             t.open(t.dir.write("s.txt", kText));
             t.pass();
             // The target has to exist beforehand, for the other process needs a file to lock.
             return t.dir.write("t.txt", "held\n");
         },
         [&](LocksTest& t) {
             const std::size_t r = reports(t);
             t.shell.saveChoices.push_back(t.dir.file("t.txt"));
             onFileSaveAs(t.shell);
             return reports(t) == r && g_bSaved == 1;
         }},
        {"scrambling a locked file", [](LocksTest& t) { return t.dir.write("data.bin", kText); },
         [&](LocksTest& t) {
             const std::size_t r = reports(t);
             const std::string file = t.dir.file("data.bin");
             t.shell.yesNoAnswers.push_back(true);
             t.shell.openChoices.push_back(choose(file));
             t.shell.cryptAnswers.push_back(CryptFields{42, file, 0});
             onFileCrypt(t.shell);
             return reports(t) == r;
         }},
        {"quelfin-convert --in-place on a locked file",
         [](LocksTest& t) { return t.dir.write("c.txt", kText); },
         [](LocksTest& t) {
             auto error = convertInProcess({"--case=upper", "--in-place", t.dir.file("c.txt")});
             // The conversion hands its error back instead of reporting it; passing it to the
             // shell lets the checks below treat this case like the others.
             if (error) {
                 t.shell.reportFileError(*error);
             }
             return !error;
         }},
        {"quelfin-convert onto a locked output file",
         [](LocksTest& t) {
             t.dir.write("c.txt", kText);
             return t.dir.write("out.txt", "held\n");
         },
         [](LocksTest& t) {
             auto error = convertInProcess(
                 {"--tabs-to-commas", t.dir.file("c.txt"), "-o", t.dir.file("out.txt")});
             if (error) {
                 t.shell.reportFileError(*error);
             }
             return !error;
         }},
        {"settings write over a locked profile",
         [](LocksTest& t) {
             return t.dir.write("quelfin.ini", "[ALPHA]\r\nUP_LOW=0\r\n; kept\r\n");
         },
         [](LocksTest& t) {
             g_nUpLow = 1;
             writeSettings(t.dir.file("quelfin.ini"), WindowRect{});
             // The value read back decides. The file starts with UP_LOW=0 and the run writes 1, so
             // a write that did not happen reads as 0, as would a missing key.
             return test::getProfileInt(t.dir.file("quelfin.ini"), "ALPHA", "UP_LOW", 0) == 1;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetWorkspace();
        clearDirectory(dir.path());
        shell = test::ScriptedShell();
        const std::string locked = c.setUp(*this);
        // Opening and converting in setUp may have logged entries; without this they would mix
        // with those of the operation under test.
        shell.clearLog();
        shell.fileErrors.clear();
        // Both snapshots are taken after setUp and before the lock, so any difference comes from
        // the operation alone.
        const WorkspaceState before = captureWorkspace();
        const Tree treeBefore = snapshotTree(dir.path());
        Verdict v;
        {
            // Lives in its own block, so that its end lets go of the lock before the second run.
            LockHolder other(locked);
            ASSERT_TRUE(other.holding());
            v.that(!c.run(*this), "the operation fails while another process holds the lock");
            if (c.reported) {
                // A file error or a refusal, but not both: 1 + 0 and 0 + 1 pass, while a failure
                // reported twice gives 2.
                ASSERT_EQ(
                    shell.fileErrors.size() + static_cast<std::size_t>(shell.count("refusal:")), 1u)
                    << "one report";
                if (!shell.fileErrors.empty()) {
                    const FileError& e = shell.fileErrors.front();
                    EXPECT_EQ(e.op(), FileOp::Lock);
                    EXPECT_EQ(e.error(), EBUSY);
                    EXPECT_NE(std::string(e.what()).find(locked), std::string::npos) << e.what();
                } else {
                    EXPECT_NE(shell.log.back().find(dir.path()), std::string::npos)
                        << "the refusal names the folder: " << shell.log.back();
                }
            } else {
                EXPECT_EQ(reportCount(shell), 0u);
            }
            // Checked before the second run, which succeeds and so changes files and workspace.
            v.workspace(before, "the workspace as before");
            v.tree(dir.path(), treeBefore, "nothing emptied, nothing left behind");
        }
        EXPECT_EQ(shell.waitDepth, 0);
        // Once the other process lets go, the same operation succeeds.
        EXPECT_TRUE(c.run(*this)) << "the operation after the lock was released";
        EXPECT_EQ(v.bytesLost(), 0u);
    }
}

// Save holds the source to what was opened: a source changed since (by any program, replaced,
// rewritten in place, removed) is written over only when the user says so, いいえ being the
// default; いいえ writes nothing.
TEST_F(LocksTest, SourceChangedByAnotherProgramBetweenOpenAndSave) {
    struct Case {
        const char* name;
        void (*change)(const std::string& source);
        bool saves;  // whether Save can write the work copy there
    };
    const Case cases[] = {
        {"left alone", [](const std::string&) {}, true},
        {"replaced by a new file",
         [](const std::string& s) {
             // The path afterwards leads to a different, empty file, although nobody wrote to the
             // one that was opened.
             const std::string fresh = s + ".new";
             ::close(::creat(fresh.c_str(), 0600));
             ASSERT_EQ(::rename(fresh.c_str(), s.c_str()), 0);
         },
         true},
        {"rewritten in place with the same size",
         [](const std::string& s) {
             // All 5020 bytes become 'x', so the size alone would not give the change away.
             const std::string bytes = readFile(s);
             std::ofstream(s, std::ios::binary | std::ios::trunc) << std::string(bytes.size(), 'x');
         },
         true},
        {"truncated", [](const std::string& s) { ASSERT_EQ(::truncate(s.c_str(), 0), 0); }, true},
        {"removed", [](const std::string& s) { ASSERT_EQ(::unlink(s.c_str()), 0); }, true},
        {"grown",
         [](const std::string& s) { std::ofstream(s, std::ios::app) << std::string(100000, 'g'); },
         true},
        {"replaced by a folder",
         [](const std::string& s) {
             // mkdir fails on a name that exists, so the file has to go first.
             ASSERT_EQ(::unlink(s.c_str()), 0);
             ASSERT_EQ(::mkdir(s.c_str(), 0700), 0);
         },
         false},
    };
    // Compared with the shell's log, so title, text and the default answer in the prefix must
    // match the program's wording.
    const std::string question =
        "ask-no:上書き保存:ソースファイルは開いた後で変更されています。上書きしますか？";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case is known by its name; renaming it in the table means renaming it here.
        const bool unchanged = std::string(c.name) == "left alone";
        resetWorkspace();
        clearDirectory(dir.path());
        shell = test::ScriptedShell();
        // The text is 20 bytes and the filling 5000, which makes 5020.
        const std::string source = dir.write("s.txt", kText + std::string(5000, 'w'));
        open(source);
        pass();
        // Read before the change, this is what each successful save below has to produce.
        const std::string work = readFile(g_strCurWorkFile);
        c.change(source);
        const bool existed = test::fileExists(source);
        // Left empty for the removed file, which cannot be read, and for the folder.
        const std::string changed = existed && c.saves ? readFile(source) : "";
        if (!unchanged && c.saves) {
            // No: nothing is written.
            shell.yesNoAnswers = {true, false};
            onFileSave(shell);
            EXPECT_EQ(shell.count(question), 1);
            // Declining is no error: the work stays unsaved and nothing is reported.
            EXPECT_EQ(g_bSaved, 0);
            EXPECT_EQ(reportCount(shell), 0u);
            if (c.saves) {
                EXPECT_EQ(test::fileExists(source), existed);
                // A removed source has no text to compare; the line above checks that it was not
                // created again.
                EXPECT_TRUE(!existed || readFile(source) == changed) << "the other program's text";
            }
        }
        // Assigning replaces the queue, so no answer left from the declined round is used here.
        shell.yesNoAnswers = {true, true};
        shell.clearLog();
        onFileSave(shell);
        // (A folder in its place cannot be written at all: the error comes first.)
        EXPECT_EQ(shell.count(question), unchanged || !c.saves ? 0 : 1);
        EXPECT_EQ(shell.waitDepth, 0);
        if (c.saves) {
            EXPECT_EQ(reportCount(shell), 0u);
            EXPECT_EQ(g_bSaved, 1);
            // Comparing inside EXPECT_TRUE keeps a failure from printing both whole texts.
            EXPECT_TRUE(readFile(source) == work);
            // What was saved is what Save holds the source to from now on.
            shell.yesNoAnswers = {true};
            // Without clearing, the question logged by the save before would be counted again.
            shell.clearLog();
            onFileSave(shell);
            EXPECT_EQ(shell.count(question), 0);
        } else {
            // Stops the test here on a mismatch, since the next line reads the first element.
            ASSERT_EQ(shell.fileErrors.size(), 1u);
            EXPECT_EQ(shell.fileErrors[0].path(), source);
            EXPECT_EQ(g_bSaved, 0);
            EXPECT_TRUE(std::filesystem::is_directory(source)) << "the folder is left alone";
            // The work copy is whole: Save As puts it elsewhere.
            shell.saveChoices.push_back(dir.file("elsewhere.txt"));
            onFileSaveAs(shell);
            EXPECT_TRUE(readFile(dir.file("elsewhere.txt")) == work);
        }
        EXPECT_TRUE(readFile(g_strCurWorkFile) == work);
        // Only the source, the work files and the Save As target may remain; a temporary file left
        // by a save would show up in this list.
        EXPECT_EQ(namesBesides(dir, {"s.txt", "___WORK1.TMP", "___WORK2.TMP", "elsewhere.txt"}),
                  std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace quelfin::faults
