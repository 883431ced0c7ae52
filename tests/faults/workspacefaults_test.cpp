// Every file call of open, the passes, Save, Save As and the settings write at the end of the run
// failing in turn: nothing is lost, the workspace is as before or as after, the failure is
// reported once, and the program carries on.

#include <sys/stat.h>

#include <filesystem>

#include "convert/convertcommands.h"
#include "faults/support.h"
#include "platform/faultinject.h"
#include "platform/file.h"
#include "platform/profile.h"
#include "platform/stream.h"
#include "scramble/scramblecommands.h"
#include "support/bytes.h"
#include "support/naivetext.h"
#include "support/profileread.h"
#include "support/resetoptions.h"
#include "workspace/filecommands.h"
#include "workspace/settings.h"
#include "workspace/workspace.h"

namespace quelfin::faults {
namespace {

using test::choose;
using test::readFile;
using test::ScriptedShell;
namespace naive = test::naive;

// Small buffers, so that a fault can strike in the middle of a stream as well as at its ends.
constexpr std::size_t kSmallBuffer = 128;

// Tabs, commas, a line longer than a piece, CR LF and LF ends, hiragana, no LF at the end.
const std::string kText = "abc\tdef,ghi\n" + std::string(400, 'x') + "\t,\r\n" +
                          "\x82\xA0\x82\xA2\tkana\r\n" + "last\tline";

// Creates one level only, so the parent must already exist; a folder that is there already is no
// error. The returned path ends in a slash so that a file name can be appended directly, as in
// mkdir(dir, "out") + "new.txt".
std::string mkdir(const test::TempDir& dir, const std::string& name) {
    std::filesystem::create_directory(dir.file(name));
    return dir.file(name) + "/";
}

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string comes back. For a
// work file directly under the test directory the result is also its key in a Tree, whose keys are
// relative to the root.
std::string baseName(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

// A fresh start for each run of a sweep: no workspace, an empty directory, a new shell.
class WorkspaceFaults : public FaultTest {
protected:
    // Disarming comes first, so that a fault still planned from the run before cannot strike the
    // clean-up. The tab width is set after the options are reset and must stay 4, the width that
    // the expected result of the tabs-to-spaces pass is computed with. With 128-byte buffers the
    // 436 bytes of kText take four blocks: three full ones and 52 bytes.
    void fresh() {
        fault::disarm();
        resetWorkspace();
        test::resetOptions();
        g_nTabWidth = 4;
        clearDirectory(dir.path());
        shell = ScriptedShell();
        setIoBufferSize(kSmallBuffer);
    }
    // The answer is queued before the command, which takes it from the shell while it runs. A
    // failed ASSERT here leaves only this helper: the caller goes on, with the failure recorded.
    void open(const std::string& path) {
        shell.openChoices.push_back(choose(path));
        onFileOpen(shell);
        ASSERT_EQ(g_strSourcePath, path);
    }
    // Answer 0 asks for upper case, the result that asciiUpper computes for the first entry of
    // kPasses. Afterwards the workspace holds converted text that has not been saved, the state
    // from which the Save and discard cases start.
    void pass() {
        shell.caseAnswers.push_back(0);
        onConvCase(shell);
        ASSERT_EQ(reportCount(shell), 0u);
    }
    // Needs a workspace with an open source. The queued Yes answers the question that Save asks.
    void save() {
        shell.yesNoAnswers.push_back(true);
        onFileSave(shell);
        ASSERT_EQ(g_bSaved, 1);
    }
    // Forgets what the shell saw while the state was being set up.
    void quiet() {
        // Reports, repaints and titles from the set-up would otherwise be counted against the
        // command under test, whose checks ask for no repaint, no title and at most one report. So
        // this runs after the last set-up command and before the run.
        shell.clearLog();
        shell.fileErrors.clear();
        shell.invalidations = 0;
        shell.title.clear();
    }
};

// Both members are plain function pointers, so their lambdas can capture nothing: the shell comes
// in as a parameter and the expected bytes depend on the old work file alone.
struct Command {
    const char* name;
    void (*run)(ScriptedShell&);
    // The new work file from the one before, computed without the program.
    std::string (*want)(const std::string& before);
};

const Command kPasses[] = {
    {"line pass (case, recounting the pieces)",
     [](ScriptedShell& s) {
         s.caseAnswers.push_back(0);
         onConvCase(s);
     },
     [](const std::string& before) { return asciiUpper(before); }},
    {"line pass (tabs to spaces)",
     [](ScriptedShell& s) {
         s.yesNoAnswers.push_back(true);
         onTabToSpace(s);
     },
     [](const std::string& before) {
         // naiveExpand counts columns from each LF, so the text goes through textRead first and
         // back through textWrite afterwards. With width 4, the tab in "abc\tdef" stands at column
         // 3 and becomes one space, up to the stop at column 4.
         return naive::textWrite(naiveExpand(naive::textRead(before), 4));
     }},
    {"block pass (tabs to commas)",
     [](ScriptedShell& s) {
         s.yesNoAnswers.push_back(true);
         onTabToComma(s);
     },
     [](const std::string& before) { return exchangeBytes(before, '\t', ','); }},
};

// The counting run, which comes first, checks the result against bytes computed without the
// program and records the state and files after success. A faulted run must then match one of two
// pictures: with no report, that recorded success; with a report, the state before the pass.
TEST_F(WorkspaceFaults, EveryPassUnderEveryFault) {
    for (const Command& command : kPasses) {
        WorkspaceState before, after;
        Tree treeBefore, treeAfter;
        std::string workBefore;
        Sweep sweep;
        sweep.name = command.name;
        sweep.prepare = [&] {
            fresh();
            open(dir.write("s.txt", kText));
            // A first pass and a Save: both work files exist and the workspace is Saved.
            shell.yesNoAnswers.push_back(true);
            onCommaToTab(shell);
            save();
            // Both values are set by hand before the capture. No recount of a text this short
            // could give 12345, and a top line of 2 shows a reset to 0, so a failed pass that
            // touches either one differs from before.
            g_nLineCountConv = 12345;  // a case pass that fails must keep it
            g_nTopLineConv = 2;
            quiet();
            before = captureWorkspace();
            treeBefore = snapshotTree(dir.path());
            // Read now because a successful pass makes its output the current work file: in the
            // check, g_strCurWorkFile is used to find the result, no longer the input.
            workBefore = readFile(g_strCurWorkFile);
        };
        sweep.run = [&] { command.run(shell); };
        sweep.check = [&](const Fault* fault, bool, Verdict& v) {
            v.that(shell.waitDepth == 0, "the wait cursor is removed");
            if (fault == nullptr) {
                ASSERT_EQ(reportCount(shell), 0u);
                v.file(g_strCurWorkFile, command.want(workBefore), "the pass's result");
                // Captured before expectCarryOn below, which runs another pass and a Save and so
                // changes both the workspace and the files.
                after = captureWorkspace();
                treeAfter = snapshotTree(dir.path());
            } else if (reportCount(shell) == 0) {
                v.workspace(after, "a pass that succeeded");
                v.tree(dir.path(), treeAfter, "the files of a pass that succeeded");
            } else {
                // A pass reads the current work file and writes the other one, so the report may
                // name either. The names come from before, not from the globals, which the pass
                // may have changed.
                expectOneReport(v, shell, fault, {before.cur, before.other});
                v.workspace(before, "the workspace as before the failed pass");
                // Only the output the pass was writing may be gone.
                v.tree(dir.path(), treeBefore, "the files as before the failed pass",
                       {baseName(before.other)});
                v.that(shell.invalidations == 0, "no repaint after a failed pass");
            }
            expectCarryOn(v, shell);
        };
        runSweep(sweep);
    }
}

// Covers three starting points: nothing open, converted text to be given up, and a workspace in
// another folder. WorkspaceState includes the device and inode of the locked folder, so in the
// last case a failed open must still hold the lock on the first folder, not on the second.
TEST_F(WorkspaceFaults, OpenUnderEveryFault) {
    struct Case {
        const char* name;
        bool discard;                        // the open answers Yes to the discard question first
        std::function<std::string()> setUp;  // the state before; returns the file to open
    };
    const Case cases[] = {
        {"open with no workspace yet", false, [&] { return dir.write("s.txt", kText); }},
        {"open over unsaved converted text in the same folder", true,
         [&] {
             open(dir.write("a.txt", "first\n"));
             pass();
             return dir.write("b.txt", kText);
         }},
        {"open in another folder over a saved workspace", false,
         [&] {
             // The text is saved before the second file is opened, so no discard question is
             // expected and discard stays false. The two folders make the open move its work files
             // and its lock.
             mkdir(dir, "one");
             mkdir(dir, "two");
             open(dir.write("one/a.txt", "first\n"));
             pass();
             save();
             return dir.write("two/b.txt", kText);
         }},
    };
    for (const Case& c : cases) {
        WorkspaceState before, after;
        Tree treeBefore, treeAfter;
        std::string chosen;
        Sweep sweep;
        sweep.name = c.name;
        sweep.prepare = [&] {
            fresh();
            chosen = c.setUp();
            quiet();
            before = captureWorkspace();
            treeBefore = snapshotTree(dir.path());
        };
        sweep.run = [&] {
            if (c.discard) {
                shell.yesNoAnswers.push_back(true);
            }
            shell.openChoices.push_back(choose(chosen));
            onFileOpen(shell);
        };
        sweep.check = [&](const Fault* fault, bool, Verdict& v) {
            v.that(shell.waitDepth == 0, "the wait cursor is removed");
            // The slash is kept, so the work file's name can be appended and the folder itself can
            // be matched as a name in the report. It is taken from the chosen file because in the
            // third case that is not the test directory itself.
            const std::string folder = chosen.substr(0, chosen.rfind('/') + 1);
            if (fault == nullptr) {
                ASSERT_EQ(reportCount(shell), 0u);
                // Only the first line of kText ends in a bare LF, so the work copy gains one CR
                // and has 437 bytes against 436 in the source.
                v.file(folder + "___WORK1.TMP", naiveOpenCopy(kText), "the work copy");
                after = captureWorkspace();
                treeAfter = snapshotTree(dir.path());
            } else if (reportCount(shell) == 0) {
                v.workspace(after, "an open that succeeded");
                v.tree(dir.path(), treeAfter, "the files of an open that succeeded");
            } else {
                expectOneReport(v, shell, fault, {chosen, folder + "___WORK1.TMP", folder});
                // The Yes to the discard question takes effect before the file is opened, so a
                // failure later does not bring the flags back: converted falls from 1 to 0, while
                // paths, counters and lock must be as before.
                WorkspaceState want = before;
                if (c.discard) {
                    // What the discard question did stays done.
                    want.converted = 0;
                    want.saved = 0;
                }
                v.workspace(want, "the workspace as before the failed open");
                // No name is excused here, unlike after a failed pass. In the second case the old
                // work copy has the same name as the new one, so it must still hold the old text;
                // in the first case no work file may be left at all.
                v.tree(dir.path(), treeBefore, "the files as before the failed open");
                v.that(shell.count("title:") == 0, "the title is not changed");
                v.that(shell.invalidations == 0, "no repaint after a failed open");
                // This happens when the sweep began with no workspace. expectCarryOn runs a pass
                // and a Save, which need an open source, so the open is repeated first.
                if (g_bFileOpen == 0) {
                    // Nothing to carry on with yet: the same open succeeds now.
                    shell.openChoices.push_back(choose(chosen));
                    onFileOpen(shell);
                    v.that(g_strSourcePath == chosen, "the open succeeds after the fault");
                }
            }
            expectCarryOn(v, shell);
        };
        runSweep(sweep);
    }
}

TEST_F(WorkspaceFaults, SaveAndSaveAsUnderEveryFault) {
    struct Case {
        const char* name;
        bool saveAs;
        std::function<std::string()> setUp;  // after the open and the pass; returns the target
    };
    // The modes 0640 and 0604 are not what a newly created file usually gets, so a failed Save
    // that left a recreated target would differ from treeBefore even with the right bytes. The
    // folder "out" is made here, before the snapshot, so it belongs to the expected tree and a
    // partial new.txt in it counts as a leftover.
    const Case cases[] = {
        {"Save over the source", false,
         [&] {
             ::chmod(g_strSourcePath.c_str(), 0640);
             sourceAsOpened() = *identityAt(g_strSourcePath);  // as if opened so
             return g_strSourcePath;
         }},
        {"Save As to a new file in another folder", true,
         [&] { return mkdir(dir, "out") + "new.txt"; }},
        {"Save As over an existing file", true,
         [&] {
             std::string target = dir.write("old.txt", "old content\n");
             ::chmod(target.c_str(), 0604);
             return target;
         }},
    };
    for (const Case& c : cases) {
        WorkspaceState before, after;
        Tree treeBefore, treeAfter;
        std::string target;
        Sweep sweep;
        sweep.name = c.name;
        sweep.prepare = [&] {
            fresh();
            open(dir.write("s.txt", kText));
            pass();
            // Must follow the open and the pass: the first case works on g_strSourcePath, which is
            // set only by then.
            target = c.setUp();
            quiet();
            before = captureWorkspace();
            treeBefore = snapshotTree(dir.path());
        };
        sweep.run = [&] {
            if (c.saveAs) {
                shell.saveChoices.push_back(target);
                onFileSaveAs(shell);
            } else {
                shell.yesNoAnswers.push_back(true);
                onFileSave(shell);
            }
        };
        sweep.check = [&](const Fault* fault, bool, Verdict& v) {
            v.that(shell.waitDepth == 0, "the wait cursor is removed");
            if (fault == nullptr) {
                ASSERT_EQ(reportCount(shell), 0u);
                // The result of two steps: the open puts a CR before the bare LF, then the case
                // pass raises the letters. The first line, "abc\tdef,ghi\n", is thus saved as
                // "ABC\tDEF,GHI\r\n". The hiragana bytes contain no ASCII letters and stay.
                v.file(target, asciiUpper(naiveOpenCopy(kText)), "the saved file");
                after = captureWorkspace();
                treeAfter = snapshotTree(dir.path());
                v.that(after.saved == 1, "g_bSaved after a Save");
            } else if (reportCount(shell) == 0) {
                v.workspace(after, "a Save that succeeded");
                v.tree(dir.path(), treeAfter, "the files of a Save that succeeded");
            } else {
                // A Save reads the current work file and writes the target, so either may be the
                // one that failed.
                expectOneReport(v, shell, fault, {target, before.cur});
                v.workspace(before, "the workspace (g_bSaved 0) as before the failed Save");
                v.tree(dir.path(), treeBefore, "the files as before the failed Save");
            }
            expectCarryOn(v, shell);
        };
        runSweep(sweep);
    }
}

// The user cancels at every report of the progress of a pass, an open, a Save, a Save As and the
// scrambling in turn: each then ends as a failed one does, without a message, and the workspace
// and every file are exactly as before.
TEST_F(WorkspaceFaults, CancelAtAnyReportLeavesEverythingAsItWas) {
    struct Case {
        const char* name;
        std::function<void()> setUp;
        std::function<void()> run;
        bool discards = false;  // the command gives up unsaved converted text first
    };
    // Shared by the cases: setUp stores the path that run then hands to the shell. It is set anew
    // before each run, since the directory has been cleared in between.
    std::string other;
    const Case cases[] = {
        {"case pass", [&] { open(dir.write("s.txt", kText)); },
         [&] {
             shell.caseAnswers.push_back(0);
             onConvCase(shell);
         }},
        {"width pass after a Save",
         [&] {
             open(dir.write("s.txt", kText));
             pass();
             save();
         },
         [&] {
             shell.widthAnswers.push_back(std::array<int, 5>{1, 1, 2, 2, 1});
             onConvWidth(shell);
         }},
        {"tabs to commas", [&] { open(dir.write("s.txt", kText)); },
         [&] {
             shell.yesNoAnswers.push_back(true);
             onTabToComma(shell);
         }},
        {"open over unsaved converted text",
         [&] {
             open(dir.write("a.txt", "first\n"));
             pass();
             other = dir.write("b.txt", kText);
         },
         [&] {
             shell.yesNoAnswers.push_back(true);
             shell.openChoices.push_back(choose(other));
             onFileOpen(shell);
         },
         true},
        {"Save",
         [&] {
             open(dir.write("s.txt", kText));
             pass();
         },
         [&] {
             shell.yesNoAnswers.push_back(true);
             onFileSave(shell);
         }},
        {"Save As over another file",
         [&] {
             open(dir.write("s.txt", kText));
             pass();
             other = dir.write("old.txt", "old content\n");
         },
         [&] {
             shell.saveChoices.push_back(other);
             onFileSaveAs(shell);
         }},
        {"scrambling", [&] { other = dir.write("secret.bin", kText + kText); },
         [&] {
             shell.yesNoAnswers.push_back(true);
             shell.openChoices.push_back(choose(other));
             CryptFields fields;
             fields.number = 1234;
             fields.fileName = other;
             fields.mode = 0;
             shell.cryptAnswers.push_back(fields);
             onFileCrypt(shell);
         }},
    };
    // Each command first runs uncancelled to learn how many reports it makes, then once more for
    // each report, cancelled there, always from a fresh set-up.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        c.setUp();
        // The set-up's own open, pass and Save report progress too; without this reset their
        // reports would be counted as the command's.
        shell.progressReports = 0;
        c.run();
        const int reports = shell.progressReports;
        ASSERT_GE(reports, 3) << "the command reads in a few blocks";
        for (int at = 1; at <= reports; ++at) {
            SCOPED_TRACE("cancelled at report " + std::to_string(at));
            fresh();
            c.setUp();
            quiet();
            WorkspaceState before = captureWorkspace();
            if (c.discards) {
                // What the discard question did stays done.
                before.converted = 0;
                before.saved = 0;
            }
            const Tree treeBefore = snapshotTree(dir.path());
            shell.progressReports = 0;
            shell.cancelAtProgress = at;
            c.run();
            shell.cancelAtProgress = 0;
            // Shows both that the chosen report was reached and that the command stopped there,
            // with no further report after the cancel.
            EXPECT_EQ(shell.progressReports, at);
            EXPECT_EQ(reportCount(shell), 0u);
            EXPECT_EQ(shell.count("message:"), 0);
            EXPECT_EQ(shell.waitDepth, 0);
            EXPECT_EQ(shell.invalidations, 0);
            EXPECT_EQ(toString(captureWorkspace()), toString(before));
            // Stricter than after a failed pass, where the output file may be gone. In the width
            // pass after a Save, the work file not in use must be there too, with its old bytes.
            EXPECT_TRUE(snapshotTree(dir.path()) == treeBefore);
        }
    }
}

TEST_F(WorkspaceFaults, SettingsWriteAtTheEndOfTheRunUnderEveryFault) {
    // Lines the program does not own: a comment, an unknown section and entry, a duplicate, an
    // LF-only line, bytes that are no text; and entries it updates in place.
    const std::string foreign = std::string(";\x83\x81\x83\x82 comment\r\n") +
                                "[ALPHA]\r\nUP_LOW=0\r\nUP_LOW=7\r\nOTHER=x\n" +
                                "[MINE]\r\nkey=\xFF" + std::string(1, '\0') + "\x81\r\n" +
                                "[TAB]\r\nTAB\x8C\x85\x90\x94=4\r\n";
    struct Case {
        const char* name;
        const char* profile;  // below the test directory
        bool existing;
    };
    const Case cases[] = {
        {"settings write over a profile with foreign lines", "config/quelfin.ini", true},
        {"settings write into a missing configuration folder", "none/deeper/quelfin.ini", false},
    };
    for (const Case& c : cases) {
        const std::string profile = dir.file(c.profile);
        std::string written;
        bool threw = false;
        Sweep sweep;
        sweep.name = c.name;
        sweep.prepare = [&] {
            fresh();
            // The source and its work files get a folder of their own, so that the profile's
            // folder can be checked for strays. The open and the pass below leave work files for
            // the end of the run to remove.
            std::filesystem::create_directories(dir.file("work"));
            if (c.existing) {
                std::filesystem::create_directories(dir.file("config"));
                dir.write(c.profile, foreign);
            }
            open(dir.write("work/s.txt", kText));
            pass();
            // Differs from the 4 set by fresh() and from the 4 in the existing profile, as
            // UP_LOW=1 differs from the 0 there, so an entry left untouched is noticed.
            g_nTabWidth = 8;
            g_nUpLow = 1;
            g_nKatakana = 3;
            g_nSymbolSw[6] = 2;
            g_nKanaSw = 1;
            threw = false;
        };
        // The same order as at the end of a run: the removal goes first, so a failure in it must
        // not keep the settings from being written. An exception is only noted here, for the check
        // to report.
        sweep.run = [&] {
            try {
                removeWorkFiles();
                writeSettings(profile, WindowRect{10, -20, 630, 400});
            } catch (...) {
                threw = true;
            }
        };
        sweep.check = [&](const Fault* fault, bool, Verdict& v) {
            v.that(!threw, "the end of the run reports nothing and throws nothing");
            const std::string folder = profile.substr(0, profile.rfind('/'));
            if (fault == nullptr) {
                written = readFile(profile);
                v.that(test::getProfileInt(profile, "TAB", "TAB\x8C\x85\x90\x94", 0) == 8 &&
                           test::getProfileInt(profile, "ALPHA", "UP_LOW", 0) == 1 &&
                           test::getProfileInt(profile, "WINDOW", "TOP", 0) == -20,
                       "the values are written");
                // Every line the program does not own is kept, in its order.
                if (c.existing) {
                    // Each search starts where the last line was found, so a line that moved ahead
                    // of an earlier one is not found. After a miss, at is npos and the later
                    // searches fail as well. UP_LOW=7 is the duplicate, which stays while the
                    // first entry changes to 1. The last pattern stops at \xFF because a NUL
                    // follows in the profile.
                    std::size_t at = 0;
                    for (const char* line : {";\x83\x81\x83\x82 comment\r\n", "UP_LOW=7\r\n",
                                             "OTHER=x\n", "[MINE]\r\n", "key=\xFF"}) {
                        at = written.find(line, at);
                        v.that(at != std::string::npos, std::string("kept: ") + line);
                    }
                }
            } else {
                // A fault may leave the old profile or the complete new one, never a mixture.
                // Where there was no profile, it may also still be absent.
                if (c.existing) {
                    v.fileOneOf(profile, {foreign, written}, "the profile");
                } else if (test::fileExists(profile)) {
                    v.file(profile, written, "the profile");
                }
                // When the call that failed was a removal, the old or absent profile accepted
                // above is not enough: the new settings must be there.
                if (fault::injectedCall() == fault::Call::Remove) {
                    v.file(profile, written, "the settings are written after a failed removal");
                }
            }
            // With the missing folder, a fault may strike before it is created, and the directory
            // iterator would throw on a path that does not exist. At most one name is accepted, so
            // a temporary file left beside the profile fails the check.
            if (std::filesystem::exists(folder)) {
                std::vector<std::string> names;
                for (const auto& e : std::filesystem::directory_iterator(folder)) {
                    names.push_back(e.path().filename().string());
                }
                v.that(names.empty() || names == std::vector<std::string>{"quelfin.ini"},
                       "nothing but the profile in its folder");
            }
            // The next end of a run writes them.
            writeSettings(profile, WindowRect{10, -20, 630, 400});
            // The options and the window rectangle are unchanged, so the bytes must equal the
            // first result, also when the profile was already written: writing twice may add or
            // repeat nothing.
            v.file(profile, written, "the profile written by the next run");
        };
        runSweep(sweep);
    }
}

}  // namespace
}  // namespace quelfin::faults
