// Interrupted rewrites in place: nothing reads or writes a torn file, --recover finishes only the
// file the interruption left, whatever name, state folder or file system feature the later run
// has, and nothing that a record needs is ever removed.

#include "platform/recovery.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include <climits>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/digest.h"
#include "platform/faultinject.h"
#include "platform/replacement.h"
#include "platform/stream.h"
#include "support/scopedenv.h"
#include "support/targets.h"
#include "support/tempdir.h"

namespace quelfin::test {
namespace {

// Gives back what the constructor, the write or the commit threw, so a test can ask both whether a
// replacement was refused and for which problem. It may be the constructor that refuses a torn
// target, so that has to be inside the try as well.
std::optional<FileError> replaceWith(const std::string& path, const std::string& bytes,
                                     ReplaceKind kind = ReplaceKind::Whole) {
    try {
        FileReplacement r(path, ReplaceOptions{.kind = kind});
        r.output().write(bytes.data(), bytes.size());
        r.commit();
    } catch (const FileError& e) {
        return e;
    }
    return std::nullopt;
}

// The problem a read of path meets: None when it may be read.
FileProblem readProblem(const std::string& path) {
    try {
        // Opened without a lock, as the question is only what a reader is told. refuseInterrupted
        // reports by throwing, so getting past it means that the file may be read.
        File f = File::open(path, OpenMode::Read, OpenOptions{.lock = false});
        refuseInterrupted(f);
    } catch (const FileError& e) {
        return e.problem();
    }
    return FileProblem::None;
}

// Truncates and writes the file under its own inode instead of putting a new one in its place. A
// record that went by the inode number alone would still take the result for the file it left.
void overwrite(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc) << bytes;
}

// The parameter says whether extended attributes are missing. Each test runs both ways, because a
// torn file must be recognised and finished with and without a mark on the file itself.
class RecoveryTest : public ::testing::TestWithParam<bool> {
public:
    void SetUp() override {
        fault::disarm();
        fault::emulateNone();
        if (GetParam()) {
            fault::emulate(fault::Quirk::NoExtendedAttributes);
        }
        // A small buffer cuts the copy into several writes, so there are many places to interrupt
        // it. The lengths of old and want are chosen in multiples of the same 4096.
        setIoBufferSize(4096);
    }
    void TearDown() override {
        fault::disarm();
        fault::emulateNone();
        setIoBufferSize(256 * 1024);
    }

    // Empties the folder and both state folders.
    void clear() {
        // The second state folder's variable goes first, so that what follows runs with the
        // fixture's own XDG_STATE_HOME again. The folders are emptied because a record from an
        // earlier round would be counted by listRewrites().
        otherState.reset();
        for (const TempDir* d : {&dir, &state, &otherStateDir}) {
            for (const std::string& name : d->list()) {
                std::filesystem::remove_all(d->file(name));
            }
        }
    }

    // f.txt with two names, its rewrite in place to want cut short by a failing write once
    // `blocks` blocks of the copy were written (the failing writes of the commit are tried in
    // turn, and the blocks-th of those that leave a recovery file is kept). Its error.
    FileError tear(std::uint64_t blocks) {
        // A plan without failAt is used to count: this dry run writes the content without
        // committing, and the calls so far tell how many writes belong to the time before the
        // commit.
        fault::arm(fault::Plan{.onlyKind = true, .kind = fault::Call::Write});
        std::uint64_t before = 0;
        dir.write("f.txt", old);
        ::link(file.c_str(), twin.c_str());
        {
            FileReplacement r(file, ReplaceOptions{.kind = ReplaceKind::Rewrite});
            r.output().write(want.data(), want.size());
            before = fault::callCount();
        }
        fault::disarm();
        std::uint64_t seen = 0;
        // Starts at the first write of the commit. The upper bound is a guard; the loop normally
        // leaves by the break once n lies beyond the last write, or by the return.
        for (std::uint64_t n = before + 1; n < before + 100; ++n) {
            // The attempt before may have finished, failed early or torn the file, so both names
            // and the state are built again. Otherwise the write numbers would not match those of
            // the dry run.
            clear();
            dir.write("f.txt", old);
            ::link(file.c_str(), twin.c_str());
            fault::arm(fault::Plan{
                .failAt = n, .error = EIO, .onlyKind = true, .kind = fault::Call::Write});
            std::optional<FileError> error;
            try {
                FileReplacement r(file, ReplaceOptions{.kind = ReplaceKind::Rewrite});
                r.output().write(want.data(), want.size());
                r.commit();
            } catch (const FileError& e) {
                error = e;
            }
            // Read before disarming. No injected fault means that the commit made fewer than n
            // writes, and a larger n could not hit one either.
            const bool injected = fault::faultsInjected() > 0;
            fault::disarm();
            if (!injected) {
                break;
            }
            if (!error) {
                continue;  // a failure the rewrite could do without
            }
            // An error without a recovery file comes from a write that prepares the rewrite. The
            // target must then be intact and no record may point to it.
            if (error->recoveryPath().empty()) {
                EXPECT_TRUE(readFile(file) == old) << "failed before the copy: untouched";
                EXPECT_TRUE(listRewrites().empty());
                continue;
            }
            // Counts just the failures that leave a recovery file. With blocks = 3 the first three
            // such failures, seen 0 to 2, are passed over and the fourth is returned with the file
            // left torn.
            if (seen++ == blocks) {
                return *error;
            }
        }
        ADD_FAILURE() << "no rewrite cut short after " << blocks << " blocks";
        // Reached only after the failure was recorded; the function must return something, and
        // this error has no recovery path, so checks on it fail too.
        return FileError(FileOp::Write, file, EIO);
    }

    // The name by which the torn file is read after a case has changed things. A case clears it
    // when there is nothing to read or when a read could not tell the file from another.
    std::string readName;
    FileError torn{FileOp::Write, "", 0};
    std::string tornBytes;
    // Optional so that a case can switch to the second state folder in the middle of a test and
    // clear() can switch back.
    std::optional<ScopedEnv> otherState;
    TempDir otherStateDir;
    TempDir dir;
    TempDir state;
    ScopedEnv stateHome{"XDG_STATE_HOME", state.path().c_str()};
    const std::string file = dir.file("f.txt");
    const std::string twin = dir.file("twin");
    // old has 5 * 4096 + 100 = 20580 bytes and want 6 * 4096 - 7 + 3 = 24572. Both take six
    // blocks, the last one partial, and the file has to grow by 3992 bytes, so a copy must handle
    // a short last block and a changed length.
    const std::string old = std::string(5 * 4096 + 100, 'o');
    const std::string want = std::string(6 * 4096 - 7, 'n') + "end";
};

TEST_P(RecoveryTest, EveryKillPointOfTheCopyEndsFinished) {
    // A failure at each write of the commit stands for a kill there: the file is as before, or
    // --recover makes it whole, both names alike.
    for (std::uint64_t blocks = 0; blocks <= 6; ++blocks) {
        SCOPED_TRACE("copy cut after " + std::to_string(blocks) + " blocks");
        clear();
        const FileError e = tear(blocks);
        // The start of the recovery file is compared, since it may hold more than the new content.
        // That content must be complete at each cut, because the file itself no longer has it.
        EXPECT_TRUE(readFile(e.recoveryPath()).substr(0, want.size()) == want);
        ASSERT_EQ(listRewrites().size(), 1u);
        const RecoverResult done = recover(listRewrites().front());
        EXPECT_TRUE(finishable(done.state)) << stateName(done.state);
        EXPECT_TRUE(readFile(file) == want);
        EXPECT_TRUE(readFile(twin) == want);
        EXPECT_TRUE(listRewrites().empty());
        // The recovery file lay in this folder or in the state folder; after the recovery neither
        // the folder nor the list of records may still show it.
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"f.txt", "twin"}));
    }
}

TEST_P(RecoveryTest, ARecordFinishesOnlyTheFileItLeft) {
    struct Case {
        const char* name;
        // Runs between the interruption and the recovery and may change the fixture's readName and
        // otherState. A failed ASSERT in such a function leaves that function alone, and the loop
        // below goes on with its checks.
        std::function<void(RecoveryTest&)> after;  // what happens to the torn file
        FileProblem read;                          // what a read of it then meets
        RewriteState state;                        // what --recover finds
        std::function<void(RecoveryTest&)> check;
    };
    const std::string edit = "edit after the crash\n";
    // 20580 bytes, exactly the length of old, so neither the size nor, with the birth times
    // switched off, the age of the inode can show that the content is new. It has to be told by
    // the bytes.
    const std::string sameSize(5 * 4096 + 100, 'x');
    const Case cases[] = {
        {"left alone: a read is refused and writes nothing", [](RecoveryTest&) {},
         FileProblem::Unfinished, RewriteState::Torn,
         [](RecoveryTest& t) { EXPECT_TRUE(readFile(t.file) == t.want); }},
        {"edited after the crash", [&](RecoveryTest& t) { overwrite(t.file, edit); },
         FileProblem::None, RewriteState::Changed,
         [&](RecoveryTest& t) {
             EXPECT_TRUE(readFile(t.file) == edit);
             EXPECT_EQ(listRewrites().size(), 1u) << "the record and its copy stay";
         }},
        {"new content on the same inode, no birth times",
         [&](RecoveryTest& t) {
             fault::emulate(fault::Quirk::NoBirthTimes);
             overwrite(t.file, sameSize);
         },
         FileProblem::None, RewriteState::Changed,
         [&](RecoveryTest& t) { EXPECT_TRUE(readFile(t.file) == sameSize); }},
        {"renamed: found from its other name and in its folder",
         [](RecoveryTest& t) {
             ASSERT_EQ(::rename(t.file.c_str(), t.dir.file("moved.txt").c_str()), 0);
             // The first name no longer exists, but the second still leads to the same inode. The
             // record holds the old path, so recognising the file must not depend on it.
             t.readName = t.twin;
         },
         FileProblem::Unfinished, RewriteState::Torn,
         [](RecoveryTest& t) { EXPECT_TRUE(readFile(t.dir.file("moved.txt")) == t.want); }},
        {"another state folder: its sweep keeps the copy, its run finds the record",
         [](RecoveryTest& t) {
             t.otherState.emplace("XDG_STATE_HOME", t.otherStateDir.path().c_str());
             // A rewrite of an unrelated file with two names, done with the other state folder. It
             // gives that run the occasion to clean up in the same folder, where the torn file's
             // recovery copy must survive.
             const std::string third = t.dir.write("third.txt", "abc");
             ::link(third.c_str(), t.dir.file("third-twin").c_str());
             ASSERT_FALSE(replaceWith(third, "ABC", ReplaceKind::Rewrite));
         },
         FileProblem::Unfinished, RewriteState::Torn,
         [](RecoveryTest& t) { EXPECT_TRUE(readFile(t.file) == t.want); }},
        {"its recovery file cut short: damaged, nothing written",
         [](RecoveryTest& t) {
             // 100 bytes are far less than the 24572 of the new content, so the copy can no longer
             // complete the file. Recovery must notice this before it writes to the target.
             ASSERT_EQ(::truncate(t.torn.recoveryPath().c_str(), 100), 0);
             if (t.GetParam()) {
                 t.readName.clear();  // without the attribute no read can tell it from any other
             }
         },
         FileProblem::Unfinished, RewriteState::Damaged,
         [](RecoveryTest& t) {
             EXPECT_TRUE(readFile(t.file) == t.tornBytes);
             EXPECT_EQ(listRewrites().size(), 1u) << "listed until dropped";
             // A damaged record stays listed after recover(), so it is dropped here by hand.
             dropRewrite(listRewrites().front());
         }},
        {"deleted: gone, its new content kept under a visible name",
         [](RecoveryTest& t) {
             ::unlink(t.file.c_str());
             ::unlink(t.twin.c_str());
             t.readName.clear();
         },
         FileProblem::None, RewriteState::Gone,
         [](RecoveryTest& t) {
             // With both names gone there is no file to finish. The hidden recovery copy is then
             // the last place the new content exists, so it gets a name the user can see.
             EXPECT_TRUE(readFile(t.dir.file("quelfin-recovered-f.txt")) == t.want);
             EXPECT_TRUE(listRewrites().empty());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        // Three copied blocks put the cut in the middle: the file starts with new bytes and ends
        // with old ones. The two ASSERTs below make sure of that, as an untouched or finished file
        // would make the cases meaningless.
        torn = tear(3);
        tornBytes = readFile(file);
        ASSERT_NE(tornBytes, old);
        ASSERT_NE(tornBytes, want);
        readName = file;
        c.after(*this);
        if (!readName.empty()) {
            EXPECT_EQ(readProblem(readName), c.read);
            if (c.read == FileProblem::Unfinished) {
                EXPECT_TRUE(readFile(readName) == tornBytes) << "reading wrote nothing";
                // Even a replacement by a whole new file is refused, since it would put an
                // unrelated file where the record expects the torn one.
                const std::optional<FileError> w = replaceWith(readName, "new text");
                ASSERT_TRUE(w) << "a write over a torn file is refused";
                EXPECT_EQ(w->problem(), FileProblem::Unfinished);
            }
        }
        // Whatever state folder the later run has, it finds the record (the read above noted
        // it in the index of its own).
        std::vector<RewriteRecord> records = listRewrites();
        // When the second state folder's list knows nothing of the record, the variable is set
        // back and the first folder's list is used. In either case exactly one record must be
        // found.
        if (records.empty()) {
            otherState.reset();
            records = listRewrites();
        }
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(recover(records.front()).state, c.state);
        c.check(*this);
        // After a change by someone else recover() writes nothing and throws nothing away: the
        // record and the complete new content stay until dropRewrite() is called, which removes
        // both.
        if (c.state == RewriteState::Changed) {
            EXPECT_TRUE(readFile(torn.recoveryPath()).substr(0, want.size()) == want)
                << "the copy is kept";
            dropRewrite(listRewrites().front());
            EXPECT_TRUE(listRewrites().empty());
            EXPECT_FALSE(fileExists(torn.recoveryPath()));
        }
        // Switches off this one quirk. emulateNone() would also clear NoExtendedAttributes, which
        // SetUp() set for the whole test, and the remaining cases would silently run with
        // attributes.
        fault::emulate(fault::Quirk::NoBirthTimes, false);
    }
}

TEST_P(RecoveryTest, AFullDiskFailsBeforeTheFileIsTouched) {
    // ENOSPC where the space of the new content is made sure of: nothing was written.
    dir.write("f.txt", old);
    ::link(file.c_str(), twin.c_str());
    // A dry run that counts the writes before the commit, as in tear(). The replacement is then
    // abandoned, so the file is still in its first state for the real run.
    fault::arm(fault::Plan{.onlyKind = true, .kind = fault::Call::Write});
    std::uint64_t before = 0;
    {
        FileReplacement r(file, ReplaceOptions{.kind = ReplaceKind::Rewrite});
        r.output().write(want.data(), want.size());
        before = fault::callCount();
    }
    // before + 1 is the first write of the commit. A full disk has to show itself there, while the
    // old content is still whole, and not halfway through the copy.
    fault::arm(fault::Plan{
        .failAt = before + 1, .error = ENOSPC, .onlyKind = true, .kind = fault::Call::Write});
    std::optional<FileError> e;
    try {
        FileReplacement r(file, ReplaceOptions{.kind = ReplaceKind::Rewrite});
        r.output().write(want.data(), want.size());
        r.commit();
    } catch (const FileError& error) {
        e = error;
    }
    fault::disarm();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->error(), ENOSPC);
    // No recovery path means that the user is not told to recover a file that was not touched.
    EXPECT_TRUE(e->recoveryPath().empty());
    EXPECT_TRUE(readFile(file) == old);
    EXPECT_TRUE(listRewrites().empty());
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"f.txt", "twin"}));
}

TEST_P(RecoveryTest, APathLongerThanPathMaxIsRecordedWhole) {
    // A run in a folder deeper than PATH_MAX, naming the file relatively: the record holds the
    // whole absolute path, and --recover from elsewhere reaches the file by it.
    const std::string part(200, 'd');
    // 25 folders of 200 letters with their slashes make 25 * 201 = 5025 characters, above Linux's
    // PATH_MAX of 4096 even without the part before them.
    const int levels = 25;
    char cwd[PATH_MAX];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    // The working folder belongs to the whole process, so it is restored in a destructor, which
    // also runs when an ASSERT returns early. Later tests would otherwise start somewhere deep in
    // a folder about to be removed.
    struct Back {
        const char* to;
        ~Back() { [[maybe_unused]] int ignored = ::chdir(to); }
    } back{cwd};
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    // Goes down one level at a time, because the kernel takes no path argument longer than
    // PATH_MAX. The same is done below to check the result and to clean up.
    for (int i = 0; i < levels; ++i) {
        ASSERT_EQ(::mkdir(part.c_str(), 0755), 0);
        ASSERT_EQ(::chdir(part.c_str()), 0);
    }
    std::ofstream("deep.txt") << old;
    ::link("deep.txt", "twin");
    std::optional<FileError> error;
    // Tries the writes of the replacement one after another until a failure leaves a recovery
    // file. Failures before the copy, or ones the rewrite can do without, just lead to the next n.
    for (std::uint64_t n = 1; n < 60 && !(error && !error->recoveryPath().empty()); ++n) {
        // Truncating keeps the inode and with it the second name, which is what makes the next
        // attempt a rewrite in place again. The records of earlier attempts are dropped so that
        // one remains at the end.
        std::ofstream("deep.txt", std::ios::trunc) << old;
        for (const RewriteRecord& r : listRewrites()) {
            dropRewrite(r);
        }
        error.reset();
        fault::arm(
            fault::Plan{.failAt = n, .error = EIO, .onlyKind = true, .kind = fault::Call::Write});
        try {
            FileReplacement r("deep.txt", ReplaceOptions{.kind = ReplaceKind::Rewrite});
            r.output().write(want.data(), want.size());
            r.commit();
        } catch (const FileError& e) {
            error = e;
        }
        fault::disarm();
    }
    ASSERT_TRUE(error && !error->recoveryPath().empty()) << (error ? error->what() : "none");
    ASSERT_EQ(listRewrites().size(), 1u);
    const RewriteRecord record = listRewrites().front();
    EXPECT_EQ(record.target[0], '/');
    EXPECT_GT(record.target.size(), static_cast<std::size_t>(PATH_MAX));
    // The last nine characters are "/deep.txt". Together with the leading slash and the length,
    // this shows that the path was neither cut off nor stored as the relative name it was given
    // as.
    EXPECT_EQ(record.target.substr(record.target.size() - 9), "/deep.txt");
    // From the root folder the relative name "deep.txt" leads nowhere, so the recovery can succeed
    // only by way of the recorded path.
    ASSERT_EQ(::chdir("/"), 0);
    EXPECT_TRUE(finishable(recover(record).state));
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    for (int i = 0; i < levels; ++i) {
        ASSERT_EQ(::chdir(part.c_str()), 0);
    }
    std::string bytes;
    // The content holds no zero byte, so reading up to '\0' takes the whole file in one call.
    std::getline(std::ifstream("deep.txt"), bytes, '\0');
    EXPECT_TRUE(bytes == want);
    ::unlink("deep.txt");
    ::unlink("twin");
    for (int i = 0; i < levels; ++i) {
        ASSERT_EQ(::chdir(".."), 0);
        // rmdir takes empty folders only, so the first round also proves that no recovery or
        // temporary file stayed beside deep.txt.
        ASSERT_EQ(::rmdir(part.c_str()), 0);
    }
}

TEST_P(RecoveryTest, ASignalDuringTheCopyWaitsUntilTheFileIsWhole) {
    // SIGTERM, SIGHUP or SIGINT at any moment of a rewrite in place: the run ends with the file
    // as before and no record, or with the file whole.
    const std::string big(2 << 20, 'o');
    // 2 MiB make the copy long enough for signals to fall inside it, and the same length for both
    // contents lets one comparison with each tell a whole file from a torn one.
    const std::string bigWant(2 << 20, 'N');
    int whole = 0;
    std::chrono::microseconds duration{0};  // of a commit without a signal, measured first
    // Round -1 sends no signal and measures a commit. The other 24 wait for round / 20 of that
    // time: round 0 fires at once, round 10 halfway through, and round 23 at 1.15 times the
    // measured length.
    for (int round = -1; round < 24; ++round) {
        clear();
        dir.write("f.txt", big);
        ::link(file.c_str(), twin.c_str());
        // Lets the child say that the new content is written and the commit comes next. Without it
        // the delay would run from the fork, and many signals would arrive before the copy.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            FileReplacement r(file, ReplaceOptions{.kind = ReplaceKind::Rewrite});
            r.output().write(bigWant.data(), bigWant.size());
            [[maybe_unused]] ssize_t n = ::write(ready[1], "x", 1);
            r.commit();
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte;
        // If the child dies early, its end of the pipe closes and the read gives 0, so the test
        // fails instead of waiting. This works because the parent has closed its own writing end
        // first.
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        const auto start = std::chrono::steady_clock::now();
        if (round >= 0) {
            // Spread over the commit's whole length and a little beyond.
            ::usleep(static_cast<useconds_t>(duration.count() * round / 20));
            ::kill(pid, round % 3 == 0 ? SIGTERM : round % 3 == 1 ? SIGHUP : SIGINT);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (round < 0) {
            // Includes the child's exit and the wait for it, so it is a little longer than the
            // commit itself. That is close enough for spreading the signals.
            duration = std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::steady_clock::now() - start);
            continue;
        }
        const std::string now = readFile(file);
        EXPECT_TRUE(now == big || now == bigWant) << "round " << round;
        // Holds for both outcomes: a run ended before the copy must have taken back its record,
        // and one that finished the copy must have removed it before it ended.
        EXPECT_TRUE(listRewrites().empty()) << "round " << round;
        whole += now == bigWant ? 1 : 0;
    }
    // Guards the test itself: if each signal came before the copy, the rounds would pass without
    // having tried the waiting at all.
    EXPECT_GT(whole, 0) << "some signal came during the copy and waited for it";
}

TEST(BlockDigests, FedInAnyPiecesTheyAreTheDigestsOfTheBlocks) {
    // The digests a rewrite takes while bytes go by must be those a later reading takes.
    std::string bytes;
    // 12411 bytes, three full blocks and one of 123. The pattern repeats after 251 bytes, which
    // does not divide 4096, so the blocks start at different points of it and a digest stored for
    // the wrong block would not match.
    for (int i = 0; i < 3 * 4096 + 123; ++i) {
        bytes += static_cast<char>(i * 7 % 251);
    }
    // 1 and 1000 need many pieces to fill a block, 4096 fits exactly, 5000 crosses a block border
    // in one piece, and the last size feeds everything at once.
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{1000}, std::size_t{4096}, std::size_t{5000}, bytes.size()}) {
        SCOPED_TRACE(piece);
        BlockDigests d(100);
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            d.feed(bytes.data() + at, std::min(piece, bytes.size() - at));
            d.feed(bytes.data(), 0);  // a read at the end feeds nothing
        }
        ASSERT_TRUE(d.complete(bytes.size()));
        for (std::size_t k = 0; k * 4096 < bytes.size(); ++k) {
            // The last block is cut to what is left: k = 3 gives 12411 - 12288 = 123 bytes. Its
            // digest covers just those, without padding to 4096.
            const std::size_t n = std::min<std::size_t>(4096, bytes.size() - k * 4096);
            EXPECT_EQ(d.digest(k), digestOf(bytes.data() + k * 4096, n)) << "block " << k;
        }
    }
    // Room for two blocks while the bytes need four. complete() then has to say no, so that nobody
    // takes the digests of the first part for those of the whole.
    BlockDigests small(2);
    small.feed(bytes.data(), bytes.size());
    EXPECT_FALSE(small.complete(bytes.size())) << "more blocks than it may hold: none";

    // Records are read on other machines: every instruction set gives the same digests.
    std::vector<std::uint64_t> first;
    forEachTestedTarget([&](const std::string& target) {
        std::vector<std::uint64_t> now;
        // The lengths lie on and beside the borders of 64 and 4096 bytes, where code that works in
        // wide steps hands over to its handling of the rest. The longest, 12000, stays within the
        // 12411 bytes available.
        for (const std::size_t n : {0u, 1u, 63u, 64u, 65u, 4096u, 4097u, 12000u}) {
            now.push_back(digestOf(bytes.data(), n, 7));
        }
        // The first target's results become the measure for the others, so the test demands
        // equality between instruction sets and does not fix the digest values.
        if (first.empty()) {
            first = now;
        }
        EXPECT_EQ(now, first) << target;
    });
}

INSTANTIATE_TEST_SUITE_P(Attributes, RecoveryTest, ::testing::Values(false, true),
                         [](const auto& info) {
                             // Gives the two runs readable names in place of /0 and /1. The names
                             // may hold letters and digits only, as the test framework requires.
                             return info.param ? "WithoutExtendedAttributes" : "WithThem";
                         });

}  // namespace
}  // namespace quelfin::test
