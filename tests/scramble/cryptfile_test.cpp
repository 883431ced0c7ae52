/*
 * Exercises the in-place scrambling of a file on disk, through real files in a temporary
 * directory. A typical test writes known bytes, calls scrambleFile, reads the file back and
 * compares it with the same bytes run through encryptByte or restoreByte in memory. Directory
 * listings and inode numbers show which route the file layer took, a renamed temporary or a
 * rewrite in place. Fault plans and the I/O buffer size are set outside the fixture object, so
 * they must be reset after each test.
 */
#include "scramble/cryptfile.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <cerrno>

#include "platform/faultinject.h"
#include "platform/fileerror.h"
#include "platform/stream.h"
#include "scramble/scramble.h"
#include "scramble/unwritable.h"
#include "support/bytes.h"
#include "support/tempdir.h"

namespace quelfin {
namespace {

using test::hex;
using test::readFile;
using test::TempDir;

// n bytes running through every value, CR, LF and NUL included.
std::string sample(std::size_t n) {
    // As 7 is odd, each run of 256 bytes takes every value once, and i / 256 shifts the next run
    // by one: byte 0 is 0, byte 256 is 1. A block written at the wrong offset therefore shows up
    // even when it is off by exactly 256.
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        s[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    }
    return s;
}

// Works out the expected content byte by byte, without buffers or files, so block handling in
// scrambleFile can't hide its own errors. The cast to unsigned char comes first because plain char
// may be signed.
std::string scrambled(std::string s, std::uint32_t number, bool encrypt) {
    for (char& c : s) {
        const auto b = static_cast<unsigned char>(c);
        c = static_cast<char>(encrypt ? encryptByte(b, cryptKey(number))
                                      : restoreByte(b, cryptKey(number)));
    }
    return s;
}

ino_t inodeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
}

class ScrambleFileTest : public ::testing::Test {
protected:
    // Runs after a failed ASSERT or a skip too, so neither an armed fault nor a tiny buffer
    // reaches the next test.
    void TearDown() override {
        fault::disarm();
        setIoBufferSize(256 * 1024);
    }
    TempDir dir;
};

TEST_F(ScrambleFileTest, EveryByteChangesAndTheSizeStays) {
    // A buffer of 3 puts block ends at odd places: 1023 bytes are 341 full blocks, 1024 leave one
    // byte over and 1025 leave two.
    for (std::size_t buffer : {std::size_t{3}, std::size_t{256 * 1024}}) {
        setIoBufferSize(buffer);
        for (std::size_t size : {0u, 1u, 1023u, 1024u, 1025u, 2048u, 70000u}) {
            SCOPED_TRACE("size " + std::to_string(size) + ", buffer " + std::to_string(buffer));
            // 70000 bytes in blocks of 3 would take over 23,000 reads, so that size runs with the
            // large buffer only.
            if (buffer == 3 && size > 2048) {
                continue;
            }
            const std::string plain = sample(size);
            const std::string path = dir.write("f.bin", plain);
            scrambleFile(path, 4321, true);
            EXPECT_EQ(readFile(path), scrambled(plain, 4321, true));
            scrambleFile(path, 4321, false);
            EXPECT_EQ(readFile(path), plain);
            EXPECT_EQ(dir.list(), std::vector<std::string>{"f.bin"}) << "no temporary file left";
        }
    }
}

// Literal bytes pin the stored format. The tests that compare against scrambled() would still pass
// if encryptByte and the file code changed together.
TEST_F(ScrambleFileTest, GoldenBytes) {
    // Key byte (1234 + 511) mod 256 = 0xD1: A 41^D1 = 90 -> 09, B 93 -> 39, C 92 -> 29,
    // CR DC -> CD, LF DB -> BD.
    const std::string path = dir.write("g.txt", "ABC\r\n");
    scrambleFile(path, 1234, true);
    EXPECT_EQ(test::toHex(readFile(path)), test::toHex(hex("09 39 29 CD BD")));
    // Restoring those bytes under 1234: swap first, then the key byte.
    scrambleFile(path, 1234, false);
    EXPECT_EQ(readFile(path), "ABC\r\n");
}

// The cases share one file that is written once, so each must end on the plain bytes for the next
// to start correctly. Order matters with two numbers: 12 and 3456 give the keys 0B and 7F, and
// undoing 12 first would leave every byte off by 33 hex.
TEST_F(ScrambleFileTest, RulesUndoEachOther) {
    const std::string plain = sample(3000);
    const std::string path = dir.write("f.bin", plain);
    const struct {
        const char* name;
        std::vector<std::pair<std::uint32_t, bool>> runs;  // number, encrypt
    } cases[] = {
        {"encrypt then restore", {{77, true}, {77, false}}},
        {"restore then encrypt", {{77, false}, {77, true}}},
        {"numbers 256 apart share the key", {{5, true}, {261, false}}},
        {"0 and 9984", {{9984, true}, {0, false}}},
        {"two numbers undone in reverse order",
         {{12, true}, {3456, true}, {3456, false}, {12, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [number, encrypt] : c.runs) {
            scrambleFile(path, number, encrypt);
        }
        EXPECT_EQ(readFile(path), plain);
    }
}

// Keys 63 and 64 hex differ by the bits 07, so every byte comes back XORed with 07: 'p' (70) turns
// into 'w' (77). Nothing is reported, since a wrong number can't be told from the bytes.
TEST_F(ScrambleFileTest, WrongNumberGivesOtherBytes) {
    const std::string plain = "plain text\r\n";
    const std::string path = dir.write("f.txt", plain);
    scrambleFile(path, 100, true);
    scrambleFile(path, 101, false);
    EXPECT_NE(readFile(path), plain);
    EXPECT_EQ(readFile(path).size(), plain.size());
}

TEST_F(ScrambleFileTest, PermissionBitsAreKept) {
    const std::string path = dir.write("f.sh", "#!/bin/sh\n");
    // An unusual mode, so that a replacement file created with ordinary default bits would not
    // match by chance.
    ASSERT_EQ(::chmod(path.c_str(), 0741), 0);
    const ino_t before = inodeOf(path);
    scrambleFile(path, 1, true);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0741u);
    EXPECT_NE(st.st_ino, before) << "replaced through a temporary file";
}

TEST_F(ScrambleFileTest, SymbolicLinkIsFollowedAndKept) {
    ASSERT_EQ(::mkdir(dir.file("real").c_str(), 0700), 0);
    const std::string target = dir.write("real/data.bin", "data\n");
    const std::string link = dir.file("link");
    ASSERT_EQ(::symlink("real/data.bin", link.c_str()), 0);
    scrambleFile(link, 9, true);
    // readlink adds no terminator; the zeroed buffer and the size less one supply it for the
    // string comparison.
    char buf[64] = {};
    ASSERT_GT(::readlink(link.c_str(), buf, sizeof buf - 1), 0);
    EXPECT_STREQ(buf, "real/data.bin");
    EXPECT_EQ(readFile(target), scrambled("data\n", 9, true));
    // The link must still be there, with no temporary beside it.
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"link", "real"}));
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(ScrambleFileTest, LockedFileIsRefusedUntouched) {
    const std::string path = dir.write("held.txt", "held\n");
    // flock belongs to the open file description, so this descriptor conflicts with the one
    // scrambleFile opens even within one process.
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    try {
        scrambleFile(path, 1, true);
        ADD_FAILURE() << "a locked file was scrambled";
    } catch (const FileError& e) {
        EXPECT_EQ(e.op(), FileOp::Lock);
        EXPECT_EQ(e.path(), path);
    }
    ::close(fd);
    EXPECT_EQ(readFile(path), "held\n");
    EXPECT_EQ(dir.list(), std::vector<std::string>{"held.txt"});
}

TEST_F(ScrambleFileTest, ReadOnlyAndMissingFilesAreRefused) {
    const std::string path = dir.write("ro.txt", "read only\n");
    {
        test::Unwritable readOnly(path);
        // Root, for instance, can write despite permission bits, and then no refusal could be
        // expected.
        if (!readOnly.effective()) {
            GTEST_SKIP() << "cannot make a file read-only for this process";
        }
        EXPECT_THROW(scrambleFile(path, 1, true), FileError);
    }
    EXPECT_EQ(readFile(path), "read only\n");
    EXPECT_EQ(dir.list(), std::vector<std::string>{"ro.txt"});
    try {
        scrambleFile(dir.file("missing"), 1, true);
        ADD_FAILURE() << "a missing file was scrambled";
    } catch (const FileError& e) {
        EXPECT_EQ(e.error(), ENOENT);
    }
    EXPECT_EQ(dir.list(), std::vector<std::string>{"ro.txt"});
}

// Every call of the file layer in turn fails: the file is then either as before (the failure was
// reported) or wholly scrambled (the failure came after the rename), and no temporary is left.
TEST_F(ScrambleFileTest, AnyFailureLeavesTheFileWholeAndNoTemporary) {
    setIoBufferSize(1000);
    const std::string plain = sample(2500);
    const std::string path = dir.write("f.bin", plain);
    // A dry run with an empty plan only counts the calls, which sets the range for the loop below.
    fault::arm(fault::Plan{});
    scrambleFile(path, 42, true);
    const std::uint64_t calls = fault::callCount();
    fault::disarm();
    ASSERT_GT(calls, 8u);
    for (std::uint64_t n = 1; n <= calls; ++n) {
        SCOPED_TRACE("failing call " + std::to_string(n));
        // An earlier round may have left the file scrambled, so each starts from plain bytes,
        // written while no fault is armed.
        dir.write("f.bin", plain);
        fault::Plan plan;
        plan.failAt = n;
        plan.error = EIO;
        fault::arm(plan);
        bool failed = false;
        try {
            scrambleFile(path, 42, true);
        } catch (const FileError& e) {
            failed = true;
            EXPECT_EQ(e.path(), path) << "errors name the file, not the temporary";
        }
        fault::disarm();
        EXPECT_EQ(readFile(path), failed ? plain : scrambled(plain, 42, true));
        EXPECT_EQ(dir.list(), std::vector<std::string>{"f.bin"});
    }
}

TEST_F(ScrambleFileTest, WithoutRoomForATemporaryTheFileIsRewrittenInPlace) {
    ASSERT_EQ(::mkdir(dir.file("sealed").c_str(), 0700), 0);
    const std::string plain = sample(5000);
    const std::string path = dir.write("sealed/f.bin", plain);
    const ino_t inode = inodeOf(path);
    // 5000 bytes make four blocks of 1024 and a last one of 904.
    setIoBufferSize(1024);
    test::Unwritable sealed(dir.file("sealed"));
    if (!sealed.effective()) {
        GTEST_SKIP() << "cannot take write access to a directory away from this process";
    }
    scrambleFile(path, 7, true);
    EXPECT_EQ(readFile(path), scrambled(plain, 7, true));
    EXPECT_EQ(inodeOf(path), inode);

    // A read failure in the whole first reading leaves the file untouched. The first reading
    // takes five full blocks and the end: calls 1 to 6.
    for (std::uint64_t n = 1; n <= 6; ++n) {
        SCOPED_TRACE("failing read " + std::to_string(n));
        fault::Plan plan;
        plan.failAt = n;
        plan.error = EIO;
        // Counts reads alone, so n picks the nth read whatever other calls lie between.
        plan.onlyKind = true;
        plan.kind = fault::Call::Read;
        fault::arm(plan);
        // The file is scrambled at this point, hence the restoring direction. Rewriting in place
        // has no second copy to fall back on, so everything must be read once before the first
        // write.
        EXPECT_THROW(scrambleFile(path, 7, false), FileError);
        fault::disarm();
        EXPECT_EQ(readFile(path), scrambled(plain, 7, true));
    }
    scrambleFile(path, 7, false);
    EXPECT_EQ(readFile(path), plain);
}

// Only a temporary that can't be made for want of access, as in the sealed directory above, may
// lead to the rewrite in place.
TEST_F(ScrambleFileTest, ATemporaryFailingForAnotherReasonLeavesTheFileUntouched) {
    const std::string plain = sample(3000);
    const std::string path = dir.write("f.bin", plain);
    fault::Plan plan;
    plan.failAt = 2;  // the file itself is the first open, the temporary the second
    plan.error = EIO;
    plan.onlyKind = true;
    plan.kind = fault::Call::Open;
    fault::arm(plan);
    EXPECT_THROW(scrambleFile(path, 9, true), FileError);
    fault::disarm();
    EXPECT_EQ(readFile(path), plain) << "no rewrite in place after an I/O error";
    EXPECT_EQ(dir.list(), std::vector<std::string>{"f.bin"});
}

}  // namespace
}  // namespace quelfin
