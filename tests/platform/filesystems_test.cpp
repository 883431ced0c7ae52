// Replacing files where the file system or the kernel's rules differ from ext4's defaults: file
// systems without rename flags, hard links or unnamed files (exFAT, FUSE), a bind-mounted file,
// the kernel's pseudo file systems, other users' files in sticky folders, descriptors named as
// files, a full folder beside the file. What the tests cannot mount is emulated through the
// fault seam with the errors such file systems give.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/faultinject.h"
#include "platform/recovery.h"
#include "platform/replacement.h"
#include "platform/stream.h"
#include "support/asuser.h"
#include "support/scopedenv.h"
#include "support/tempdir.h"

namespace quelfin::test {
namespace {

using fault::Quirk;

// Runs a replacement from opening to commit and hands a FileError back as a value, so that an
// empty result means success and EXPECT_FALSE reads as "no error". When a step throws, the
// FileReplacement is destroyed during unwinding, before the caller sees the error, so a folder
// listing taken afterwards shows what an abandoned replacement leaves. Other exception types pass
// through.
std::optional<FileError> replaceWith(const std::string& path, const std::string& bytes,
                                     ReplaceOptions options = {}) {
    try {
        FileReplacement r(path, options);
        r.output().write(bytes.data(), bytes.size());
        r.commit();
    } catch (const FileError& e) {
        return e;
    }
    return std::nullopt;
}

// Tells a rewrite in place, which keeps the inode number, from a replacement by a new file, which
// changes it. A failed stat leaves the zeroed struct, so a missing file gives 0.
ino_t inodeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
}

class FileSystemsTest : public ::testing::Test {
protected:
    // Faults and quirks are set through free functions and outlive a test object, so they are
    // cleared on both sides of a test: a failed ASSERT may have left the test body before its own
    // disarm.
    void SetUp() override {
        fault::disarm();
        fault::emulateNone();
    }
    void TearDown() override {
        fault::disarm();
        fault::emulateNone();
        setIoBufferSize(256 * 1024);
    }
    TempDir dir;
    TempDir state;
    // Declared after state because its initialiser takes that folder's path. Members are destroyed
    // in reverse order, so the variable's scope ends before the folder it names is gone.
    ScopedEnv stateHome{"XDG_STATE_HOME", state.path().c_str()};
};

TEST_F(FileSystemsTest, NewFilesOnFileSystemsWithoutRenameFlagsOrHardLinks) {
    struct Case {
        const char* name;
        std::vector<Quirk> quirks;
    };
    const Case cases[] = {
        // renameat2(RENAME_NOREPLACE) gives EINVAL, linkat EPERM, O_TMPFILE EOPNOTSUPP.
        {"exFAT",
         {Quirk::NoRenameFlags, Quirk::NoHardLinks, Quirk::NoUnnamedFiles,
          Quirk::NoExtendedAttributes}},
        {"unnamed files but no links", {Quirk::NoRenameFlags, Quirk::NoHardLinks}},
        {"no rename flags, links", {Quirk::NoRenameFlags}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Quirks add up from one emulate call to the next, so the set is emptied before a case
        // adds its own; otherwise the last case, which still has hard links, would inherit
        // NoHardLinks from the one before.
        fault::emulateNone();
        for (Quirk q : c.quirks) {
            fault::emulate(q);
        }
        // The case's name is part of the file name, so the target does not exist yet in any round
        // and the path for new files is taken, where an existing file must not be overwritten by
        // accident.
        const std::string fresh = dir.file(std::string(c.name) + "-new.txt");
        EXPECT_FALSE(replaceWith(fresh, "a new file")) << "-o or Save As to a new name";
        EXPECT_EQ(readFile(fresh), "a new file");
        const std::string old = dir.write(std::string(c.name) + "-old.txt", "old");
        EXPECT_FALSE(replaceWith(old, "replaced"));
        EXPECT_EQ(readFile(old), "replaced");
        // The same file once more as a rewrite. It has a single name, so this goes through the
        // same missing features as the whole replacement above but by the other kind of request.
        EXPECT_FALSE(replaceWith(old, "REPLACED", ReplaceOptions{.kind = ReplaceKind::Rewrite}));
        EXPECT_EQ(readFile(old), "REPLACED");
    }
    fault::emulateNone();
    // Checked once after the three cases: a temporary name left by any of them would still be in
    // the folder, and it would carry neither of the two endings used here.
    for (const std::string& name : dir.list()) {
        EXPECT_TRUE(name.find("-new.txt") != std::string::npos ||
                    name.find("-old.txt") != std::string::npos)
            << name << " left behind";
    }
}

TEST_F(FileSystemsTest, AFileThatCannotBeRenamedOverIsRewrittenInPlace) {
    // A bind-mounted file: rename onto it gives EBUSY, a rewrite in place works.
    const std::string file = dir.write("mounted.txt", "old text\n");
    ::chmod(file.c_str(), 0640);
    const ino_t inode = inodeOf(file);
    struct stat st {};
    ::stat(file.c_str(), &st);
    // The busy file is given by device and inode, not by path, so the emulation holds for whatever
    // name the replacement uses to reach it. The numbers must be taken before the first
    // replacement.
    fault::emulateBusyFile(st.st_dev, st.st_ino);
    for (ReplaceKind kind : {ReplaceKind::Whole, ReplaceKind::Rewrite}) {
        EXPECT_FALSE(replaceWith(file, "new text\n", ReplaceOptions{.kind = kind}));
        EXPECT_EQ(readFile(file), "new text\n");
        EXPECT_EQ(inodeOf(file), inode) << "the same file, still mounted";
    }
    ::stat(file.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // The failed rename had a finished new file to put in place; that file and the recovery data
    // of the rewrite must both be gone again.
    EXPECT_EQ(dir.list(), std::vector<std::string>{"mounted.txt"});
    EXPECT_TRUE(listRewrites().empty());
}

TEST_F(FileSystemsTest, FilesOfPseudoFileSystemsAreNeverReplaced) {
    // /proc and /sys files look regular; none is replaced or rewritten in place, none written.
    const std::string name = readFile("/proc/self/comm");
    for (const char* path : {"/proc/self/comm", "/sys/kernel/profiling"}) {
        // Where the path is missing or may not be written, a refusal would come from permissions
        // and say nothing about the rule tested here, so such paths are left out.
        if (::access(path, W_OK) != 0) {
            continue;
        }
        for (ReplaceKind kind : {ReplaceKind::Whole, ReplaceKind::Rewrite}) {
            SCOPED_TRACE(path);
            const std::string before = readFile(path);
            const std::optional<FileError> e =
                replaceWith(path, "written", ReplaceOptions{.kind = kind});
            ASSERT_TRUE(e);
            // ENOTSUP shows that the kind of file was recognised, rather than some later step
            // having failed on a file system that cannot hold temporary files.
            EXPECT_EQ(e->error(), ENOTSUP);
            EXPECT_EQ(readFile(path), before);
        }
    }
    // Writing to this file would rename the running process, so the old name shows from the
    // kernel's side that no write got through.
    EXPECT_EQ(readFile("/proc/self/comm"), name);
    EXPECT_TRUE(listRewrites().empty());
}

TEST_F(FileSystemsTest, DescriptorNamesAreWrittenIntoTheirDescriptor) {
    // { echo start; ... -o /dev/fd/N; echo end; } > log: the output lands between the two.
    const std::string log = dir.write("log", "");
    // With O_APPEND a write lands at the end of the log whatever offset its descriptor holds, so
    // the pieces stay in order even if a descriptor name is opened anew.
    const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "start\n", 6), 6);
    for (const std::string& name :
         {"/dev/fd/" + std::to_string(fd), "/proc/self/fd/" + std::to_string(fd)}) {
        EXPECT_FALSE(replaceWith(name, "TEXT\n", ReplaceOptions{.intoStream = true})) << name;
    }
    ASSERT_EQ(::write(fd, "end\n", 4), 4);
    ::close(fd);
    // TEXT is there twice, once for each of the two descriptor names. Had the log been replaced by
    // a new file, "start" would be missing and "end" would have gone to the old inode.
    EXPECT_EQ(readFile(log), "start\nTEXT\nTEXT\nend\n");
    EXPECT_EQ(dir.list(), std::vector<std::string>{"log"});
    // The descriptor was closed above, so its number now names nothing. The number is reused on
    // purpose: the error must be that of a bad descriptor, not of a missing file.
    const std::optional<FileError> closed =
        replaceWith("/dev/fd/" + std::to_string(fd), "x", ReplaceOptions{.intoStream = true});
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->error(), EBADF);
}

TEST_F(FileSystemsTest, AFullFolderBesideTheFileSendsTheRecoveryFileToTheStateFolder) {
    // A file with two names is rewritten in place; its folder fills up while the new content is
    // written beside it: the content moves on to the state folder and the rewrite succeeds.
    const std::string file = dir.write("g.txt", std::string(20000, 'g'));
    ::link(file.c_str(), dir.file("twin").c_str());
    const std::string want(30000, 'G');
    // The usual 256 KiB buffer could hold the 30000 bytes until the commit. With 4096 the content
    // goes out while it is being written, so there is a second write to fail before the commit
    // begins.
    setIoBufferSize(4096);
    {
        FileReplacement r(file, ReplaceOptions{.kind = ReplaceKind::Rewrite});
        // Counting starts here and takes in writes alone: the first succeeds, so content already
        // lies beside the file when the second meets ENOSPC. What was written so far has to move
        // along to the state folder.
        fault::arm(fault::Plan{
            .failAt = 2, .error = ENOSPC, .onlyKind = true, .kind = fault::Call::Write});
        r.output().write(want.data(), 10000);
        r.output().write(want.data() + 10000, want.size() - 10000);
        // Disarmed before the commit, so the copy into the file itself runs without faults and the
        // test covers the move of the recovery file and nothing else.
        fault::disarm();
        r.commit();
    }
    EXPECT_TRUE(readFile(file) == want);
    // The twin shares the inode, so it shows the new content only if the file was rewritten in
    // place; a rename would have left it with the old 20000 bytes.
    EXPECT_TRUE(readFile(dir.file("twin")) == want);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"g.txt", "twin"}));
    EXPECT_TRUE(listRewrites().empty());
}

TEST_F(FileSystemsTest, OthersFilesInStickyFoldersAreRefusedWhereTheShellRefusesThem) {
    if (!canActAsOtherUsers()) {
        GTEST_SKIP() << "needs root to act as two users";
    }
    const char* knob = "/proc/sys/fs/protected_regular";
    std::string old;
    try {
        old = readFile(knob);
    } catch (const std::exception&) {
        GTEST_SKIP() << "no " << knob;
    }
    // Gives true only when the whole value was taken. The setting belongs to the running kernel,
    // not to this process, which is why the old value is kept and put back.
    auto set = [&](const std::string& value) {
        const int f = ::open(knob, O_WRONLY);
        const bool ok =
            f >= 0 && ::write(f, value.data(), value.size()) == static_cast<ssize_t>(value.size());
        if (f >= 0) {
            ::close(f);
        }
        return ok;
    };
    // A trial with the strictest level, before any file is made: it shows that this kernel knows
    // the value and lets the test set it. Nothing needs restoring when it fails.
    if (!set("2")) {
        GTEST_SKIP() << "may not set fs.protected_regular here";
    }
    // Puts the old setting back in its destructor, so that a failed ASSERT, which returns from the
    // test at once, cannot leave the machine with a changed one.
    struct Restore {
        std::function<bool(const std::string&)> set;
        std::string value;
        ~Restore() { set(value); }
    } restore{set, old};

    const std::string secret = dir.write("secret.txt", "the victim's secret\n");
    ::chown(secret.c_str(), kVictim, kVictim);
    ::chmod(secret.c_str(), 0600);
    ::chmod(dir.path().c_str(), 0755);
    struct Folder {
        const char* name;
        mode_t mode;
    };
    // The two modes differ in who else may write to the folder. Level 1 guards sticky folders that
    // everyone may write to, level 2 also those writable by a group, so 01770 with level 1 is the
    // combination the kernel lets through.
    for (const Folder& f : {Folder{"world-writable", 01777}, Folder{"group-writable", 01770}}) {
        for (const char* level : {"1", "2"}) {
            ASSERT_TRUE(set(level));
            // A folder for each combination, so that no round sees a file an earlier one emptied
            // or replaced. It is made with mode 0 and then changed, since the umask would cut a
            // mode given to mkdir.
            const std::string folder = dir.file(std::string(f.name) + level);
            ::mkdir(folder.c_str(), 0);
            ::chmod(folder.c_str(), f.mode);
            ::chown(folder.c_str(), 0, kVictim);  // the folder is root's, the victim in its group
            const std::string out = folder + "/out.txt";
            ASSERT_EQ(runAs(kAttacker,
                            [&] {
                                // The umask may cut 0666 here, hence the fchmod after it. With the
                                // file's own mode letting the victim write, a refusal can only
                                // come from the sticky folder rule.
                                const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT, 0666);
                                ::fchmod(fd, 0666);
                                return fd >= 0 ? 0 : 1;
                            },
                            {kVictim}),
                      0);
            for (ReplaceKind kind : {ReplaceKind::Whole, ReplaceKind::Rewrite}) {
                SCOPED_TRACE(std::string(f.name) + ", protected_regular " + level +
                             (kind == ReplaceKind::Whole ? ", -o" : ", --in-place"));
                // What the shell's `cat secret > out` meets, and what we meet.
                const int shell = runAs(kVictim, [&] {
                    // O_CREAT matters although the file exists: the kernel applies this protection
                    // to opens that may create. The outcome is measured rather than written down
                    // as a table, so the test follows the kernel it runs on.
                    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
                    return fd >= 0 ? 0 : 1;
                });
                const int ours = runAs(kVictim, [&] {
                    return replaceWith(out, readFile(secret), ReplaceOptions{.kind = kind}) ? 1 : 0;
                });
                EXPECT_EQ(ours, shell) << "refused exactly where the shell is refused";
                if (shell != 0) {
                    // The file was created empty and nothing has been written where the shell is
                    // refused, so a single byte here would mean that our own attempt got through.
                    EXPECT_EQ(readFile(out), "") << "the other user's file is left alone";
                }
            }
        }
    }
}

}  // namespace
}  // namespace quelfin::test
