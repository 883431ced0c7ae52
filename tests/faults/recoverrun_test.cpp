// quelfin-convert around an interrupted rewrite in place, as a user meets it after a kill: a
// torn file is neither read nor written, --recover finishes it or keeps it and says why, --list
// and --drop see and forget records, and every message quotes file names.

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "faults/support.h"
#include "platform/fileerror.h"
#include "support/sanitized.h"

namespace quelfin::faults {
namespace {

using test::readFile;

// Kills the hooked converter partway through a rewrite in place, then checks what later runs
// print, write and exit with. tear() produces the damaged file and sh() runs every command in the
// same folder with the same state directory, so a later run can find what the dead one recorded.
// The commands of a recovery test build on each other and must keep their order, starting with
// tear(), which empties both directories. The tests that need a process death are skipped under
// the sanitizers.
struct Ran {
    int status = -1;
    std::string out, err;
};

class RecoverRun : public FaultTest {
protected:
    // Runs a shell command with QC standing for the hooked program, in the test's folder.
    Ran sh(const std::string& command, const std::string& env = "") {
        // Kept outside the test's folder, where the captured output would show up among the names
        // checked there.
        const std::string out = scratch.file("out"), err = scratch.file("err");
        // The command stands between single quotes and so must contain none itself. The inner
        // shell expands $QC and $F, which arrive through the environment.
        const std::string full = "cd '" + dir.path() + "' && env XDG_STATE_HOME='" + state.path() +
                                 "' " + env + " QC='" + QUELFIN_HOOKED_CONVERT + "' sh -c '" +
                                 command + "' </dev/null >'" + out + "' 2>'" + err + "'";
        const int rc = std::system(full.c_str());
        // A death by signal is reported as 128 plus its number, so signal 9 gives 137.
        return {WIFEXITED(rc) ? WEXITSTATUS(rc) : 128 + WTERMSIG(rc), readFile(out), readFile(err)};
    }
    // name with a second name, its --in-place to upper case killed during the copy over it.
    void tear(const std::string& name) {
        std::string text;
        // Comes to about 429 KB, long enough for a death to fall between two writes of the copy.
        for (int i = 0; i < 40000; ++i) {
            text += "line " + std::to_string(i) + "\n";
        }
        // Handing the name over as a variable lets it hold a line feed or an escape.
        const std::string env = "F='" + name + "'";
        // Tries the late calls first. A death before the copy leaves only old text and a run that
        // gets through leaves only new, so the search goes down until both are in the file. Each
        // try starts from fresh files.
        for (int at = 300; at > 0; --at) {
            clearDirectory(dir.path());
            clearDirectory(state.path());
            dir.write(name, text);
            // The second name makes the program rewrite the file in place instead of replacing it.
            ASSERT_EQ(sh("ln \"$F\" twin", env).status, 0);
            sh("$QC --case=upper --in-place \"$F\"",
               env + " QUELFIN_CRASH_AT=" + std::to_string(at));
            const std::string now = readFile(dir.file(name));
            if (now.compare(0, 4, "LINE") == 0 && now.find("line ") != std::string::npos) {
                return;  // torn: new at the start, old further on
            }
        }
        FAIL() << "no death fell into the copy";
    }

    // The state directory outlives the single command, as the records in it must.
    test::TempDir scratch, state;
};

TEST_F(RecoverRun, ATornFileIsReportedUntilRecoverDealsWithIt) {
    if (test::kSanitized) {
        GTEST_SKIP() << "process deaths are checked in the plain build";
    }
    tear("f.txt");
    const std::string torn = readFile(dir.file("f.txt"));
    const struct {
        const char* command;
        int status;
    } refused[] = {
        {"$QC f.txt", 1}, {"$QC twin -o out.txt", 1}, {"$QC --case=lower --in-place twin", 1}};
    // The commands through twin are refused as well, so the record is matched to the file and not
    // to the name used.
    for (const auto& r : refused) {
        SCOPED_TRACE(r.command);
        const Ran run = sh(r.command);
        EXPECT_EQ(run.status, r.status);
        EXPECT_NE(run.err.find("has an interrupted rewrite; quelfin-convert --recover finishes it"),
                  std::string::npos)
            << run.err;
        EXPECT_TRUE(run.out.empty());
        EXPECT_TRUE(readFile(dir.file("f.txt")) == torn) << "nothing written";
    }
    // Listing leaves the record alone: the --recover after it still has the rewrite to finish.
    const Ran list = sh("$QC --recover --list");
    EXPECT_EQ(list.status, 0);
    EXPECT_NE(list.out.find(quotedName(dir.file("f.txt")) + "\tinterrupted during its copy\t"),
              std::string::npos)
        << list.out;
    const Ran done = sh("$QC --recover");
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_NE(done.err.find(quotedName(dir.file("f.txt")) + ": finished the interrupted rewrite"),
              std::string::npos)
        << done.err;
    EXPECT_EQ(readFile(dir.file("f.txt")).compare(0, 6, "LINE 0"), 0);
    // Both names show the finished text, which a new file renamed over f.txt would not achieve:
    // twin would keep the torn one.
    EXPECT_TRUE(readFile(dir.file("twin")) == readFile(dir.file("f.txt")));
    // The first command refused above now succeeds.
    EXPECT_EQ(sh("$QC f.txt >/dev/null").status, 0);
    EXPECT_EQ(namesBesides(dir, {"f.txt", "twin"}), std::vector<std::string>{});
}

TEST_F(RecoverRun, AFileChangedAfterTheKillKeepsItsCopyUntilDropped) {
    if (test::kSanitized) {
        GTEST_SKIP() << "process deaths are checked in the plain build";
    }
    // A name with a line feed and an escape: every message quotes it as the others do.
    const std::string name = "a\nb\x1b.txt";
    tear(name);
    // This text is neither the old content nor the new, so --recover must not write over it.
    dir.write(name, "edit after the crash\n");
    // The pattern spares quoting the odd name and does not match twin.
    EXPECT_EQ(sh("$QC ./a*.txt >/dev/null").status, 0) << "a file someone else wrote is read";
    const Ran kept = sh("$QC --recover");
    // Status 1 tells that a rewrite remains unfinished, even though its content was kept.
    EXPECT_EQ(kept.status, 1);
    EXPECT_NE(kept.err.find(quotedName(dir.file(name)) + ": changed since; its new content is in"),
              std::string::npos)
        << kept.err;
    EXPECT_EQ(kept.err.find('\x1b'), std::string::npos) << "no raw control byte";
    EXPECT_EQ(readFile(dir.file(name)), "edit after the crash\n");
    EXPECT_EQ(namesBesides(dir, {name, "twin"}).size(), 1u) << "the recovery file stays";
    EXPECT_EQ(sh("$QC --recover").status, 1) << "and is listed again";
    // The record is found through the other name too, and the recovery file goes with it.
    const Ran dropped = sh("$QC --recover --drop twin");
    EXPECT_EQ(dropped.status, 0) << dropped.err;
    EXPECT_EQ(namesBesides(dir, {name, "twin"}), std::vector<std::string>{});
    EXPECT_EQ(sh("$QC --recover").status, 0);
    // The command line is valid, so this is the 1 of a failed operation and not the 2 of wrong
    // usage.
    EXPECT_EQ(sh("$QC --recover --drop twin").status, 1) << "nothing left to drop";
    EXPECT_EQ(readFile(dir.file(name)), "edit after the crash\n");
}

// f.txt does not exist here, yet the status is 2, that of a wrong command line.
TEST_F(RecoverRun, ListAndDropGoWithRecoverOnly) {
    for (const char* line : {"$QC --list", "$QC --drop f.txt", "$QC --recover f.txt",
                             "$QC --recover --drop", "$QC --recover --list --drop f.txt",
                             "$QC --recover --list --list", "$QC --case=upper --recover --list"}) {
        SCOPED_TRACE(line);
        const Ran ran = sh(line);
        EXPECT_EQ(ran.status, 2) << ran.err;
        EXPECT_TRUE(ran.out.empty());
    }
    // With no records, listing succeeds and prints nothing.
    const Ran none = sh("$QC --recover --list");
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "");
}

TEST_F(RecoverRun, OutputToADescriptorNameGoesIntoTheDescriptor) {
    dir.write("a.txt", "abc\n");
    for (const char* name : {"/dev/stdout", "/dev/fd/1"}) {
        SCOPED_TRACE(name);
        // The log is already open and holds "start". Replacing or truncating it by name would lose
        // that line or misplace "end".
        EXPECT_EQ(sh(std::string("{ echo start; $QC --case=upper a.txt -o ") + name +
                     "; echo end; } > log")
                      .status,
                  0);
        EXPECT_EQ(readFile(dir.file("log")), "start\nABC\r\nend\n");
    }
    const Ran err = sh("$QC --case=upper a.txt -o /dev/stderr");
    // The exact match also shows that no message was added to the text.
    EXPECT_EQ(err.err, "ABC\r\n");
}

}  // namespace
}  // namespace quelfin::faults
