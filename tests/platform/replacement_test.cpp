// Replacing a file, as a careless user and a careful attacker meet it: new files invisible until
// complete, metadata kept and never escalated, write protection and the kernel's link
// protections obeyed, files changed while read left alone, rewrites in place that survive an
// interruption, and nothing left behind.

#include "platform/replacement.h"

#include <acl/libacl.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/acl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/faultinject.h"
#include "platform/recovery.h"
#include "platform/stream.h"
#include "scramble/cryptfile.h"
#include "support/asuser.h"
#include "support/scopedenv.h"
#include "support/tempdir.h"

namespace quelfin::test {
namespace {

// Uses lstat, so a symbolic link is described itself and not the file it leads to; the link test
// depends on this. A missing path leaves the struct zeroed.
struct stat statOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

// Replaces path with bytes; the error, if any.
std::optional<FileError> replaceWith(const std::string& path, const std::string& bytes,
                                     ReplaceOptions options = {}) {
    try {
        // Declared inside the try so that a refusal by the constructor is caught as well, and so
        // that an abandoned replacement is cleaned up before the error reaches the test.
        FileReplacement r(path, options);
        r.output().write(bytes.data(), bytes.size());
        r.commit();
    } catch (const FileError& e) {
        return e;
    }
    return std::nullopt;
}

// Turns the access ACL into one comparable string. The text that libacl allocates must be released
// with acl_free, like the ACL itself, so it is copied first.
std::string aclText(const std::string& path) {
    acl_t acl = ::acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
    if (acl == nullptr) {
        return "none";
    }
    char* text = ::acl_to_any_text(acl, nullptr, ',', 0);
    std::string out = text != nullptr ? text : "";
    ::acl_free(text);
    ::acl_free(acl);
    return out;
}

int inodeFlags(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting should the path be a FIFO. If the open or the ioctl
    // fails the result is 0, the same as a file without flags.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    int flags = 0;
    if (fd >= 0) {
        ::ioctl(fd, FS_IOC_GETFLAGS, &flags);
        ::close(fd);
    }
    return flags;
}

std::vector<std::string> listing(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const struct dirent* e = ::readdir(d)) {
            // The two entries for the folder itself and its parent are left out, so an empty
            // result means an empty folder.
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") {
                names.push_back(e->d_name);
            }
        }
        ::closedir(d);
    }
    return names;
}

class ReplacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        fault::disarm();
        // With 1024 bytes even the small contents used here are larger than the buffer in several
        // tests, so writes and their failures happen before the commit too.
        setIoBufferSize(1024);
    }
    void TearDown() override {
        fault::disarm();
        setIoBufferSize(256 * 1024);
    }
    // The folder open to every user, as the attacks need.
    void openUp(const std::string& folder, mode_t mode = 0777) { ::chmod(folder.c_str(), mode); }

    TempDir dir;
    TempDir state;
    ScopedEnv stateHome{"XDG_STATE_HOME", state.path().c_str()};
};

TEST_F(ReplacementTest, NewContentIsInvisibleUntilCommittedAndNothingStaysBehind) {
    const std::string target = dir.file("t.txt");
    {
        FileReplacement r(target);
        r.output().write("new", 3);
        EXPECT_TRUE(dir.list().empty()) << "an unfinished new file has no name";
    }
    EXPECT_TRUE(dir.list().empty()) << "an abandoned new file is gone";

    ASSERT_FALSE(replaceWith(target, "first"));
    EXPECT_EQ(readFile(target), "first");
    // A new file gets the mode an ordinary program would give it, 0666 less the umask. Whatever
    // tighter mode it had while unfinished must not remain.
    EXPECT_EQ(statOf(target).st_mode & 07777, 0666 & ~currentUmask());

    ::chmod(target.c_str(), 0640);
    const ino_t before = statOf(target).st_ino;
    {
        FileReplacement r(target);
        r.output().write("second", 6);
        // Three bytes longer than what is there, the new content must not show through the old
        // name while the replacement is open.
        EXPECT_EQ(readFile(target), "first");
    }
    EXPECT_EQ(readFile(target), "first") << "abandoned: the old file stays";
    ASSERT_FALSE(replaceWith(target, "second"));
    EXPECT_EQ(readFile(target), "second");
    // A different inode proves that the file was swapped and not overwritten, so a program that
    // has the old one open keeps reading the old content.
    EXPECT_NE(statOf(target).st_ino, before) << "replaced by a new file";
    EXPECT_EQ(statOf(target).st_mode & 07777, 0640u);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"t.txt"}));
}

// A large replaced file is closed on a thread of its own; its descriptor must still go.
TEST_F(ReplacementTest, ALargeReplacedFileIsLetGoOfInTheBackground) {
    // Reading this folder takes a descriptor of its own, which is counted too. It is there in each
    // measurement, so comparing two of them stays correct.
    const auto openDescriptors = [] { return listing("/proc/self/fd").size(); };
    const std::string target = dir.file("big.txt");
    ASSERT_FALSE(replaceWith(target, "old"));
    // 64 << 20 is 64 MiB, large enough for the replaced file to be handed to the background
    // thread.
    ASSERT_EQ(::truncate(target.c_str(), 64 << 20), 0);  // sparse: large without writing
    const std::size_t before = openDescriptors();
    ASSERT_FALSE(replaceWith(target, "new"));
    EXPECT_EQ(readFile(target), "new");
    // The thread may finish after the replacement has returned, so this waits up to 200 times 10
    // ms, two seconds, and ends as soon as the number has fallen.
    for (int i = 0; i < 200 && openDescriptors() > before; ++i) {
        ::usleep(10000);
    }
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"big.txt"}));
}

TEST_F(ReplacementTest, ACLsAttributesAndFlagsAreCarriedOver) {
    const std::string target = dir.write("t.txt", "old");
    ::chmod(target.c_str(), 0640);
    // The named user's r-x and the mask's rwx differ on purpose. Setting the mode after the ACL,
    // or just copying mode bits, could change the mask and would show in the comparison.
    acl_t acl = ::acl_from_text("u::rw-,u:64001:r-x,g::r-x,m::rwx,o::---");
    ASSERT_NE(acl, nullptr);
    if (::acl_set_file(target.c_str(), ACL_TYPE_ACCESS, acl) != 0) {
        ::acl_free(acl);
        GTEST_SKIP() << "this file system takes no ACLs";
    }
    ::acl_free(acl);
    ASSERT_EQ(::setxattr(target.c_str(), "user.quelfin", "kept", 4, 0), 0);
    const int fd = ::open(target.c_str(), O_RDONLY);
    int flags = 0;
    // The flags are read first and written back with one bit added, so those already there stay.
    // The result remembers whether this file system took the flag; if not, the check below is left
    // out.
    const bool nodump = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                        (flags |= FS_NODUMP_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    ::close(fd);
    const std::string aclBefore = aclText(target);
    // Read after the ACL was set, because the group bits then show the mask: the mode is no longer
    // the 0640 from above but 0670.
    const mode_t modeBefore = statOf(target).st_mode & 07777;

    for (ReplaceKind kind : {ReplaceKind::Whole, ReplaceKind::Rewrite}) {
        SCOPED_TRACE(kind == ReplaceKind::Whole ? "whole" : "rewrite");
        const ino_t inode = statOf(target).st_ino;
        ASSERT_FALSE(replaceWith(target, "new", ReplaceOptions{.kind = kind}));
        EXPECT_EQ(readFile(target), "new");
        // A rewrite also makes a new file here: the file has one name and its owner, ACL and
        // attributes can be given to another, so nothing forces it in place.
        EXPECT_NE(statOf(target).st_ino, inode);
        EXPECT_EQ(aclText(target), aclBefore) << "the named user keeps r-x, the mask rwx";
        EXPECT_EQ(statOf(target).st_mode & 07777, modeBefore);
        char value[16] = {};
        // Four bytes were stored without a terminator. The zeroed buffer supplies it for the
        // string comparison on the next line.
        EXPECT_EQ(::getxattr(target.c_str(), "user.quelfin", value, sizeof value), 4);
        EXPECT_STREQ(value, "kept");
        if (nodump) {
            EXPECT_TRUE(inodeFlags(target) & FS_NODUMP_FL);
        }
    }
}

TEST_F(ReplacementTest, OwnerAndGroupAreKeptButNeverTheSetIdBits) {
    if (!canActAsOtherUsers()) {
        GTEST_SKIP() << "needs root to make files of other users";
    }
    // The literal is split because a hexadecimal escape takes in as many hex digits as follow:
    // joined together, the E of ELF would become part of the number.
    const std::string file = dir.write("tool",
                                       "\x7F"
                                       "ELF scrambled");
    // The owner comes before the mode: changing the owner of an executable clears its set-id bits,
    // and 06755 would already be down to 0755 before the test began.
    giveTo(file, kVictim);
    ::chmod(file.c_str(), 06755);
    // Root restores the user's file: it stays the user's, and the set-id bits do not survive.
    scrambleFile(file, 77, false);
    const struct stat st = statOf(file);
    EXPECT_EQ(st.st_uid, kVictim);
    EXPECT_EQ(st.st_gid, static_cast<gid_t>(kVictim));
    EXPECT_EQ(st.st_mode & 07777, 0755u);
}

// A file whose owner or group a new file cannot be given, or that has several names, is
// rewritten in place: same inode, every name and all metadata kept, nothing left behind.
TEST_F(ReplacementTest, WhatANewFileCannotKeepIsRewrittenInPlace) {
    struct Case {
        const char* name;
        bool needsRoot;
        std::function<void(const std::string& file)> setUp;
        uid_t caller;  // 0: this process
    };
    const Case cases[] = {
        {"a file with a second name", false,
         [&](const std::string& file) { ::link(file.c_str(), dir.file("twin").c_str()); }, 0},
        {"the caller's file in a group the caller is not in", true,
         [&](const std::string& file) {
             ::chown(file.c_str(), kVictim, 0);
             ::chmod(file.c_str(), 0664);
         },
         kVictim},
        {"another user's writable file in a shared folder", true,
         [&](const std::string& file) {
             giveTo(file, kAttacker);
             ::chmod(file.c_str(), 0666);
         },
         kVictim},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves out a single case, not the test: the file with a second name needs no other user
        // and is checked without root too.
        if (c.needsRoot && !canActAsOtherUsers()) {
            continue;
        }
        TempDir folder, callerState;
        openUp(folder.path());
        // 5000 bytes are replaced by 4000, so a rewrite in place also has to shorten the file.
        // Forgetting that would leave 1000 old letters at the end.
        const std::string file = folder.write("f.txt", std::string(5000, 'o'));
        c.setUp(file);
        if (c.caller != 0) {
            // The record of the rewrite is written by the caller, who therefore must own the state
            // folder that this process made.
            giveTo(callerState.path(), c.caller);
        }
        const struct stat before = statOf(file);
        const std::string want(4000, 'n');
        // The variable is set inside, so that it holds in whichever process the function runs. The
        // outcome is a number because runAs hands back an exit status, not an object.
        auto replace = [&] {
            ScopedEnv home("XDG_STATE_HOME", callerState.path().c_str());
            return replaceWith(file, want, ReplaceOptions{.kind = ReplaceKind::Rewrite}) ? 1 : 0;
        };
        ASSERT_EQ(c.caller == 0 ? replace() : runAs(c.caller, replace), 0);
        const struct stat after = statOf(file);
        EXPECT_EQ(readFile(file), want);
        EXPECT_EQ(after.st_ino, before.st_ino);
        // The owner, the group and the full mode are compared because they are why a new file was
        // not possible: the caller could not have given it these.
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        for (const std::string& name : folder.list()) {
            EXPECT_TRUE(name == "f.txt" || name == "twin") << name << " left behind";
        }
        if (fileExists(folder.file("twin"))) {
            EXPECT_EQ(readFile(folder.file("twin")), want) << "every name sees the new content";
        }
        // The folder "quelfin" shows that a record was kept in this state folder during the
        // rewrite; that it is empty shows that the record was taken away afterwards.
        EXPECT_EQ(callerState.list(), (std::vector<std::string>{"quelfin"}));
        EXPECT_TRUE(listing(callerState.file("quelfin")).empty())
            << "the record is gone once the copy is done";
    }
}

TEST_F(ReplacementTest, WriteProtectedFilesAreRefusedAndUntouched) {
    if (!canActAsOtherUsers()) {
        GTEST_SKIP() << "needs another user: root may write any file";
    }
    // With the folder writable for everyone, renaming a new file over the old one would succeed.
    // The refusal must therefore come from looking at the file's own write permission.
    openUp(dir.path());
    const std::string own = dir.write("own.txt", "mine");
    // The first file is the caller's own but read-only, the second belongs to someone else and may
    // only be read. Both have to count as write-protected.
    giveTo(own, kVictim);
    ::chmod(own.c_str(), 0444);
    const std::string others = dir.write("others.txt", "theirs");
    giveTo(others, kAttacker);
    ::chmod(others.c_str(), 0644);
    for (const std::string& file : {own, others}) {
        for (ReplaceKind kind : {ReplaceKind::Whole, ReplaceKind::Rewrite}) {
            SCOPED_TRACE(file);
            const std::string bytes = readFile(file);
            const int result = runAs(kVictim, [&] {
                std::optional<FileError> e = replaceWith(file, "x", ReplaceOptions{.kind = kind});
                // The test's macros would not report from the other process, so the three
                // conditions are folded into one exit status: an error, the right number, and the
                // note that the target existed.
                return e && e->error() == EACCES && e->existingTarget() ? 0 : 1;
            });
            EXPECT_EQ(result, 0) << "refused with EACCES, as an existing file";
            EXPECT_EQ(readFile(file), bytes);
        }
    }
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"others.txt", "own.txt"}));
}

TEST_F(ReplacementTest, AFailureSaysWhetherAnExistingFileWasToBeReplaced) {
    const std::string existing = dir.write("old.txt", "old");
    for (const std::string& file : {existing, dir.file("new.txt")}) {
        for (ReplaceKind kind : {ReplaceKind::Whole, ReplaceKind::Rewrite}) {
            SCOPED_TRACE(file);
            // The first call the plan counts fails, so the answer about the target must already be
            // known at the earliest failure. It cannot be worked out later from what the
            // replacement left.
            fault::arm(fault::Plan{.failAt = 1, .error = EACCES, .onlyKind = true});
            std::optional<FileError> e = replaceWith(file, "x", ReplaceOptions{.kind = kind});
            fault::disarm();
            ASSERT_TRUE(e);
            EXPECT_EQ(e->error(), EACCES);
            EXPECT_EQ(e->existingTarget(), file == existing);
        }
    }
    EXPECT_EQ(readFile(existing), "old");
}

TEST_F(ReplacementTest, ALinkPlantedInAStickyFolderIsNotFollowed) {
    if (!canActAsOtherUsers()) {
        GTEST_SKIP() << "needs root to act as two users";
    }
    const char* knob = "/proc/sys/fs/protected_symlinks";
    std::string old;
    try {
        old = readFile(knob);
    } catch (const std::exception&) {
        GTEST_SKIP() << "no " << knob;
    }
    const int fd = ::open(knob, O_WRONLY);
    // The setting is changed for the whole machine and is a condition of the test. When it cannot
    // be written nothing has changed, so leaving without a restore is right.
    if (fd < 0 || ::write(fd, "1", 1) != 1) {
        if (fd >= 0) {
            ::close(fd);
        }
        GTEST_SKIP() << "may not set fs.protected_symlinks here";
    }
    ::close(fd);
    // Opens the setting again in its destructor, so the old value returns on an early exit through
    // an ASSERT as well.
    struct Restore {
        const char* knob;
        std::string value;
        ~Restore() {
            const int f = ::open(knob, O_WRONLY);
            if (f >= 0) {
                [[maybe_unused]] ssize_t n = ::write(f, value.data(), value.size());
                ::close(f);
            }
        }
    } restore{knob, old};

    ::mkdir(dir.file("sticky").c_str(), 0);
    ::chmod(dir.file("sticky").c_str(), 01777);
    ::mkdir(dir.file("private").c_str(), 0);
    ::chmod(dir.file("private").c_str(), 0777);
    openUp(dir.path(), 0755);
    const std::string secret = dir.write("private/secret.txt", "the owner's secret");
    ::chmod(secret.c_str(), 0600);
    const std::string link = dir.file("sticky/report.txt");
    // The link has to be made by the other user: the kernel refuses to follow a link in a sticky
    // folder open to everyone when it belongs neither to the one who follows it nor to the
    // folder's owner.
    ASSERT_EQ(
        runAs(kAttacker, [&] { return ::symlink(secret.c_str(), link.c_str()) == 0 ? 0 : 1; }), 0);
    for (ReplaceKind kind : {ReplaceKind::Whole, ReplaceKind::Rewrite}) {
        const int result = runAs(kVictim, [&] {
            std::optional<FileError> e = replaceWith(link, "REPORT", ReplaceOptions{.kind = kind});
            return e && e->error() == EACCES ? 0 : 1;
        });
        EXPECT_EQ(result, 0) << "the kernel refuses to follow the link, and so do we";
    }
    EXPECT_EQ(readFile(secret), "the owner's secret");
    // The link is still a link, so the replacement did not evade the refusal by putting a regular
    // file in its place either.
    EXPECT_TRUE(S_ISLNK(statOf(link).st_mode));
}

TEST_F(ReplacementTest, AFileChangedWhileItIsReadIsNotReplaced) {
    struct Case {
        const char* name;
        // A second name sends the replacement down the in-place path, where the check for changes
        // has to come before the first byte of the file is overwritten.
        bool secondName;  // rewritten in place
        std::function<void(const std::string&)> change;
    };
    auto append = [](const std::string& path) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
        [[maybe_unused]] ssize_t n = ::write(fd, "appended line\n", 14);
        ::close(fd);
    };
    // Ten bytes are fewer than the 1000 already read, so the file ends before the reader's
    // position and a check that only looked for growth would miss it.
    auto cut = [](const std::string& path) { ::truncate(path.c_str(), 10); };
    const Case cases[] = {
        {"appended to", false, append},
        {"truncated", false, cut},
        {"appended to, several names", true, append},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        const std::string file = folder.write("f.txt", std::string(3000, 'a'));
        if (c.secondName) {
            ::link(file.c_str(), folder.file("twin").c_str());
        }
        std::optional<FileError> error;
        std::string changed;
        try {
            FileReplacement r(file, ReplaceOptions{.kind = ReplaceKind::Rewrite});
            char buffer[1000];
            // Reads 1000 of the 3000 bytes before the change is made. The order matters: the
            // replacement has opened the file and built on content that is then no longer current.
            r.current().read(buffer, sizeof buffer);
            c.change(file);
            // Taken after the change and before the commit, so the comparison below holds the file
            // to the other program's version and not to the one first read.
            changed = readFile(file);
            r.output().write(buffer, sizeof buffer);
            r.commit();
        } catch (const FileError& e) {
            error = e;
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(error->problem(), FileProblem::Changed);
        EXPECT_EQ(readFile(file), changed) << "the file as the other program left it";
        EXPECT_EQ(folder.list().size(), c.secondName ? 2u : 1u);
        EXPECT_TRUE(listRewrites().empty());
    }
}

TEST_F(ReplacementTest, FifosAndDevicesAreWrittenIntoOnlyWhereAsked) {
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Nobody reads the FIFO: the open never waits, and neither Save nor a rewrite takes it.
    for (ReplaceKind kind : {ReplaceKind::Whole, ReplaceKind::Rewrite}) {
        // Opening a FIFO for writing normally waits for a reader. That this returns at all, with
        // ENOTSUP, shows that the kind of file is decided without such an open.
        std::optional<FileError> e = replaceWith(fifo, "x", ReplaceOptions{.kind = kind});
        ASSERT_TRUE(e);
        EXPECT_EQ(e->error(), ENOTSUP);
    }
    EXPECT_TRUE(S_ISFIFO(statOf(fifo).st_mode));
    std::optional<FileError> e = replaceWith("/dev/null", "x");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->error(), ENOTSUP);
    EXPECT_FALSE(replaceWith("/dev/null", "x", ReplaceOptions{.intoStream = true}));
    // Still a character device: for root, a replacement by rename would have succeeded and left a
    // regular file called /dev/null.
    EXPECT_TRUE(S_ISCHR(statOf("/dev/null").st_mode));
}

TEST_F(ReplacementTest, AWriteBeyondTheFileSizeLimitFailsAndLeavesNothing) {
    const std::string target = dir.write("t.txt", "old");
    // The limit is set in a child because it cannot be taken back: an unprivileged process may not
    // raise a hard limit again, and the rest of the tests would run under it.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // By default this signal ends the process. Ignored, it leaves the write to fail with
        // EFBIG, which is the error the replacement has to report.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {
            4096, 4096
        };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // 10000 bytes against a limit of 4096: the failure comes after part of the new content was
        // written, so there is a partial file to clean up.
        std::optional<FileError> e = replaceWith(target, std::string(10000, 'n'));
        ::_exit(e && e->error() == EFBIG ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "EFBIG reported, no signal";
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"t.txt"}));
}

TEST_F(ReplacementTest, OnlyTheCallersOwnMarkedLeftoversAreSwept) {
    if (!canActAsOtherUsers()) {
        GTEST_SKIP() << "needs another user's leftover";
    }
    TempDir folder;
    // Makes a file that looks like a temporary file of the program: the name comes from the
    // caller, the extended attribute is what marks it.
    auto marked = [&](const std::string& name, const char* bytes) {
        const std::string path = folder.write(name, bytes);
        ::setxattr(path.c_str(), kTemporaryMark, "1", 1, 0);
        return path;
    };
    // Four names of the same generated form. The files differ in one point each from the one that
    // may go: one is locked, one belongs to another user, one has no mark.
    const std::string leftover = temporaryName(), held = temporaryName(), theirs = temporaryName(),
                      unmarked = temporaryName();
    marked(leftover, "killed run");  // an unlocked leftover of ours: goes
    const std::string heldPath = marked(held, "a live run");
    giveTo(marked(theirs, "another user's"), kAttacker);
    folder.write(unmarked, "named so, but not marked");
    folder.write(".quelfin-backup", "the user's own");  // six letters, not our form
    folder.write(".quelfin-Ab3xYz", "an older version's form");
    folder.write(".quelfin-recovery-1-2", "a recovery file");  // never swept
    const int lock = ::open(heldPath.c_str(), O_RDONLY);
    // The lock belongs to this open descriptor, so a later open of the same file, in another
    // process too, finds it taken. That is how a run still at work is told from a dead one.
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    // The sweep runs once per folder and process: in a process of its own here.
    const int result = runAs(0, [&] { return replaceWith(folder.file("t.txt"), "new") ? 1 : 0; });
    ::close(lock);
    EXPECT_EQ(result, 0);
    std::vector<std::string> want = {
        held,   theirs, unmarked, ".quelfin-backup", ".quelfin-Ab3xYz", ".quelfin-recovery-1-2",
        "t.txt"};
    // The generated names are known only at run time, so their place among the fixed ones is too,
    // and the expected list has to be sorted before it is compared.
    std::sort(want.begin(), want.end());
    EXPECT_EQ(folder.list(), want);
}

TEST_F(ReplacementTest, WithoutUnnamedFilesANamedTemporaryIsUsedAndSwept) {
    // Where the file system has no O_TMPFILE the new file gets a private name at once. Every
    // open of a replacement failing with EOPNOTSUPP in turn: the ones the layer can work around
    // succeed with the right bytes, and no name is left either way.
    const std::string target = dir.write("t.txt", "old");
    // Without failAt nothing fails; the run is there to count the opens of one replacement, which
    // the loop below then fails one after another.
    fault::arm(fault::Plan{.onlyKind = true, .kind = fault::Call::Open});
    ASSERT_FALSE(replaceWith(target, "counted"));
    const std::uint64_t opens = fault::callCount();
    fault::disarm();
    int workedAround = 0;
    for (std::uint64_t n = 1; n <= opens; ++n) {
        SCOPED_TRACE("open " + std::to_string(n));
        dir.write("t.txt", "old");
        fault::arm(fault::Plan{
            .failAt = n, .error = EOPNOTSUPP, .onlyKind = true, .kind = fault::Call::Open});
        std::optional<FileError> e = replaceWith(target, "new");
        fault::disarm();
        // Checked for each open: an error goes with the old content and success with the new. A
        // reported failure that had replaced the file, or the reverse, would show here.
        EXPECT_EQ(readFile(target), e ? "old" : "new");
        workedAround += e ? 0 : 1;
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"t.txt"}));
    }
    EXPECT_EQ(workedAround, 1) << "the unnamed file's open is the one with a way around it";

    // A run killed with its named temporary file: the next run in the folder removes it.
    TempDir folder;
    const std::string other = folder.write("t.txt", "old");
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Fails the last of the counted opens, that of the unnamed file, so the child works with a
        // named temporary file. The other folder holds the same kind of target, so the count from
        // above fits.
        fault::arm(fault::Plan{
            .failAt = opens, .error = EOPNOTSUPP, .onlyKind = true, .kind = fault::Call::Open});
        FileReplacement r(other);
        r.output().write("half", 4);
        ::_exit(0);  // killed before the end: no destructor runs
    }
    ::waitpid(pid, nullptr, 0);
    EXPECT_EQ(folder.list().size(), 2u) << "the dead run's temporary file";
    // Runs in a new process, like the real next run, since the cleaning of a folder is done once
    // per process. The dead child no longer holds a lock, so its file may go.
    EXPECT_EQ(runAs(::geteuid(), [&] { return replaceWith(other, "later") ? 1 : 0; }), 0);
    EXPECT_EQ(folder.list(), (std::vector<std::string>{"t.txt"}));
    EXPECT_EQ(readFile(other), "later");
}

}  // namespace
}  // namespace quelfin::test
