/*
 * Checks reading and writing of profile files on a real file system: which paths count as missing,
 * which bytes a rewrite keeps, and what is left when a file call fails. Failures come from a fault
 * plan that is armed around the call under test and disarmed before the results are read. The last
 * test arms an empty plan to count the file calls of one good rewrite, then repeats the rewrite
 * with each of those calls failing in turn.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/faultinject.h"
#include "support/bytes.h"
#include "support/profileread.h"
#include "support/tempdir.h"

namespace quelfin {
namespace {

using test::readFile;
using test::TempDir;
using test::toHex;

// Spelled as Shift_JIS bytes, two for each of the last two characters, so the name does not depend
// on the encoding of this source.
const std::string kTabWidth = "TAB\x8C\x85\x90\x94";  // TAB桁数

// The plan is disarmed on both sides of a test, so one that stops at a failed assertion cannot
// hand its fault to the next.
class ProfileFileTest : public ::testing::Test {
protected:
    void SetUp() override { fault::disarm(); }
    void TearDown() override { fault::disarm(); }

    TempDir dir;
};

// The default -9 differs from every stored or parsed result here. An entry that is present but
// empty therefore shows as 0, while a path that cannot hold a profile shows as -9, just like a
// missing file.
TEST_F(ProfileFileTest, DefaultOnlyWhenFileOrEntryIsMissing) {
    std::string ini = dir.write("quelfin.ini", "[TAB]\n" + kTabWidth + "=\n[ALPHA]\nUP_LOW=1\n");
    std::string plain = dir.write("plain", "x");
    ::mkdir(dir.file("folder.ini").c_str(), 0700);
    struct Case {
        const char* name;
        std::string path, section, entry;
        std::int32_t want;
    } cases[] = {
        {"stored", ini, "ALPHA", "UP_LOW", 1},
        {"stored empty value", ini, "TAB", kTabWidth, 0},
        {"missing entry", ini, "ALPHA", "SW1", -9},
        {"missing section", ini, "WINDOW", "LEFT", -9},
        {"missing file", dir.file("none.ini"), "ALPHA", "UP_LOW", -9},
        {"missing directory", dir.file("none/quelfin.ini"), "ALPHA", "UP_LOW", -9},
        {"under a regular file", plain + "/quelfin.ini", "ALPHA", "UP_LOW", -9},
        {"a directory", dir.file("folder.ini"), "ALPHA", "UP_LOW", -9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(test::getProfileInt(c.path, c.section, c.entry, -9), c.want);
    }
}

TEST_F(ProfileFileTest, AFileThatCannotBeReadGivesTheDefault) {
    std::string ini = dir.write("quelfin.ini", "[ALPHA]\r\nUP_LOW=1\r\n");
    fault::Plan plan;
    plan.failAt = 1;
    plan.error = EIO;
    // Limiting the plan to Read calls lets the file be opened first, so the failure hits the
    // reading itself. The stored 1 differs from the default 5, so a result of 5 can only be the
    // default.
    plan.onlyKind = true;
    plan.kind = fault::Call::Read;
    fault::arm(plan);
    EXPECT_EQ(test::getProfileInt(ini, "ALPHA", "UP_LOW", 5), 5);
}

TEST_F(ProfileFileTest, MissingFileIsCreatedWithTheEntriesInOrder) {
    std::string ini = dir.file("quelfin.ini");
    // Sections appear in the order they are first named, and both WINDOW entries share one section
    // line.
    ASSERT_TRUE(writeProfileInts(ini, {{"TAB", kTabWidth, 4},
                                       {"ALPHA", "UP_LOW", 0},
                                       {"WINDOW", "LEFT", -4},
                                       {"WINDOW", "TOP", 12}}));
    // Hex makes line ends and Shift_JIS bytes visible when the comparison fails.
    EXPECT_EQ(toHex(readFile(ini)), toHex("[TAB]\r\n" + kTabWidth +
                                          "=4\r\n[ALPHA]\r\nUP_LOW=0\r\n"
                                          "[WINDOW]\r\nLEFT=-4\r\nTOP=12\r\n"));
    EXPECT_EQ(dir.list(), std::vector<std::string>{"quelfin.ini"});
}

TEST_F(ProfileFileTest, RewriteKeepsTheLinesItDoesNotOwn) {
    std::string ini =
        dir.write("quelfin.ini", "; hand-written\n[ALPHA]\nUP_LOW=0\nMINE=x\n\n[OTHER]\r\nK=v");
    ASSERT_TRUE(writeProfileInts(
        ini, {{"ALPHA", "UP_LOW", 1}, {"ALPHA", "NEW", 2}, {"TAB", kTabWidth, 8}}));
    // The updated UP_LOW line keeps its bare LF, while added lines end in CR LF. NEW goes after
    // MINE=x, the last entry of its section, and before the blank line. K=v had no line end and
    // gets one, because [TAB] now follows it.
    EXPECT_EQ(toHex(readFile(ini)),
              toHex("; hand-written\n[ALPHA]\nUP_LOW=1\nMINE=x\nNEW=2\r\n\n[OTHER]\r\nK=v\r\n"
                    "[TAB]\r\n" +
                    kTabWidth + "=8\r\n"));
    EXPECT_EQ(dir.list(), std::vector<std::string>{"quelfin.ini"});
}

TEST_F(ProfileFileTest, UnchangedProfileIsNotRewritten) {
    std::string ini = dir.write("quelfin.ini", "[ALPHA]\nUP_LOW=1\n");
    struct stat before {};
    ASSERT_EQ(::stat(ini.c_str(), &before), 0);
    // The names match despite their case and the value is already 1, so there is nothing to write,
    // and that still counts as success.
    EXPECT_TRUE(writeProfileInts(ini, {{"alpha", "up_low", 1}}));
    struct stat after {};
    ASSERT_EQ(::stat(ini.c_str(), &after), 0);
    // Replacing the file by a new one would normally change its inode number, so an equal number
    // shows it was left in place.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(readFile(ini), "[ALPHA]\nUP_LOW=1\n");
}

TEST_F(ProfileFileTest, ASymbolicLinkStaysAndItsFileIsUpdated) {
    std::string real = dir.write("real.ini", "[ALPHA]\nUP_LOW=0\n");
    std::string link = dir.file("quelfin.ini");
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    ASSERT_TRUE(writeProfileInts(link, {{"ALPHA", "UP_LOW", 1}}));
    struct stat st {};
    // lstat looks at the link itself. Renaming a new file over the link's path would have turned
    // it into a regular file and left real.ini with the old value.
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(readFile(real), "[ALPHA]\nUP_LOW=1\n");
}

// Tests run as root, where permission bits stop nothing: these paths fail for everyone.
TEST_F(ProfileFileTest, WriteThatCannotSucceedReturnsFalseAndChangesNothing) {
    std::string plain = dir.write("plain", "not a folder");
    ::mkdir(dir.file("folder.ini").c_str(), 0700);
    dir.write("folder.ini/inside", "kept");
    // In turn: the parent is a regular file, the parent does not exist, and the target is itself a
    // directory. The listing below also shows that the missing parent is not created at this
    // level.
    const char* cases[] = {"plain/quelfin.ini", "none/quelfin.ini", "folder.ini"};
    for (const char* name : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(writeProfileInts(dir.file(name), {{"ALPHA", "UP_LOW", 1}}));
    }
    EXPECT_EQ(readFile(plain), "not a folder");
    EXPECT_EQ(readFile(dir.file("folder.ini/inside")), "kept");
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"folder.ini", "plain"}));
}

// Every call of the file layer made by one rewrite fails in turn: the profile then holds either
// all of its old bytes or all of the new ones, matching the result, and no temporary file stays.
TEST_F(ProfileFileTest, AFailureAtAnyStepKeepsTheOldProfile) {
    const std::string old = "; keep me\r\n[ALPHA]\r\nUP_LOW=0\r\n";
    const std::string wanted =
        "; keep me\r\n[ALPHA]\r\nUP_LOW=1\r\n[TAB]\r\n" + kTabWidth + "=6\r\n";
    const std::vector<ProfileWrite> values = {{"ALPHA", "UP_LOW", 1}, {"TAB", kTabWidth, 6}};
    std::string ini = dir.write("quelfin.ini", old);

    // An empty plan makes nothing fail but still counts the calls, which gives the range for the
    // loop below.
    fault::arm(fault::Plan{});
    ASSERT_TRUE(writeProfileInts(ini, values));
    std::uint64_t calls = fault::callCount();
    fault::disarm();
    ASSERT_GT(calls, 4u);

    int failures = 0;
    for (std::uint64_t at = 1; at <= calls; ++at) {
        SCOPED_TRACE("failing call " + std::to_string(at));
        // The old content is put back before arming, so that the fault can only hit the rewrite
        // and not this preparation.
        dir.write("quelfin.ini", old);
        fault::Plan plan;
        plan.failAt = at;
        plan.error = EIO;
        fault::arm(plan);
        bool written = writeProfileInts(ini, values);
        fault::disarm();
        // A failing call need not spoil the rewrite, so a round may still succeed and must then
        // show the new bytes. At least one round has to fail, or the test would prove nothing
        // about failures.
        failures += written ? 0 : 1;
        EXPECT_EQ(toHex(readFile(ini)), toHex(written ? wanted : old));
        EXPECT_EQ(dir.list(), std::vector<std::string>{"quelfin.ini"});
    }
    EXPECT_GT(failures, 0);
}

}  // namespace
}  // namespace quelfin
