/*
 * Runs an operation over and over with a different file-layer call made to fail each time, and
 * checks what the failure leaves on disk, in the workspace and in the user's reports. A sweep
 * first makes one undisturbed run to count the calls, then repeats the operation once per call
 * number and error code, preparing afresh before each run. Each run's findings gather in a
 * Verdict, which feeds the sweep's Tally, and the tallies add up in one process-wide total printed
 * after the last test. The remaining helpers snapshot state, compute expected bytes by simple
 * means, drive the desktop and command-line conversions, and hold a lock from a second process.
 */
#include "faults/support.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "convert/convertcommands.h"
#include "platform/faultinject.h"
#include "platform/file.h"
#include "platform/replacement.h"
#include "platform/stream.h"
#include "support/bytes.h"
#include "support/naivetext.h"
#include "support/resetoptions.h"
#include "workspace/filecommands.h"
#include "workspace/folderlock.h"
#include "workspace/settings.h"
#include "workspace/workspace.h"

namespace quelfin::faults {

namespace fs = std::filesystem;

Tally& Tally::operator+=(const Tally& other) {
    operations += other.operations;
    injected += other.injected;
    survived += other.survived;
    bytesLost += other.bytesLost;
    return *this;
}

std::string summaryLine(const Tally& tally) {
    return "operations: " + std::to_string(tally.operations) +
           ", faults injected: " + std::to_string(tally.injected) +
           ", faults survived: " + std::to_string(tally.survived) +
           ", bytes lost: " + std::to_string(tally.bytesLost);
}

// The static is built on first use, so the tally exists whichever caller asks for it first. It is
// a plain shared object without locking, and sweeps add to it as they finish.
Tally& totalTally() {
    static Tally tally;
    return tally;
}

namespace {

// Prints the tally of all sweeps once the last test has run.
class SummaryEnvironment : public ::testing::Environment {
public:
    // Stays silent when no sweep ran, for instance when a test filter selected other tests only.
    void TearDown() override {
        if (totalTally().operations > 0) {
            std::cout << "[faults] all sweeps: " << summaryLine(totalTally()) << std::endl;
        }
    }
};

// Initialising this constant registers the environment before main runs the tests. GoogleTest
// takes ownership of the object, so nothing here may delete it.
[[maybe_unused]] const ::testing::Environment* const kSummary =
    ::testing::AddGlobalTestEnvironment(new SummaryEnvironment);

std::string errorName(int error) {
    switch (error) {
        case EIO:
            return "EIO";
        case ENOSPC:
            return "ENOSPC";
        case EACCES:
            return "EACCES";
        case EBUSY:
            return "EBUSY";
        default:
            return "errno " + std::to_string(error);
    }
}

// Reads path whole; false when it cannot be opened.
bool readIfPresent(const std::string& path, std::string& bytes) {
    if (!test::fileExists(path)) {
        return false;
    }
    bytes = test::readFile(path);
    return true;
}

// Keeps failure messages short: content of up to 48 bytes is shown in full as hex, while 49 bytes
// print just as "49 bytes".
std::string shortHex(const std::string& bytes) {
    if (bytes.size() > 48) {
        return std::to_string(bytes.size()) + " bytes";
    }
    std::string out = "[";
    out.append(test::toHex(bytes)).append("]");
    return out;
}

}  // namespace

// The position and error come from the fault, but the call's name comes from the injector's record
// of the last run. It therefore has to be called after the run that met the fault and before
// another plan is armed, as runSweep does.
std::string describe(const Fault& fault) {
    return std::string(fault.lockOnly ? "lock call " : "call ") + std::to_string(fault.at) + " (" +
           fault::callName(fault::injectedCall()) + ") failing with " + errorName(fault.error);
}

void Verdict::file(const std::string& path, const std::string& want, const std::string& what) {
    std::string got;
    if (!readIfPresent(path, got)) {
        ADD_FAILURE() << what << ": " << path << " is missing";
        held_ = false;
        // The whole wanted size counts as lost, however few bytes differ. The minimum of 1 makes a
        // missing empty file show up in the tally too.
        bytesLost_ += std::max<std::uint64_t>(want.size(), 1);
        return;
    }
    if (got != want) {
        ADD_FAILURE() << what << ": " << path << " holds " << shortHex(got) << ", want "
                      << shortHex(want);
        held_ = false;
        bytesLost_ += std::max<std::uint64_t>(want.size(), 1);
    }
}

// Accepts the file if it equals any one of the wanted contents in full, such as the old or the new
// version after an interrupted replacement. Anything else, including part of one and part of
// another, is a failure.
void Verdict::fileOneOf(const std::string& path, std::initializer_list<std::string> wants,
                        const std::string& what) {
    std::string got;
    bool present = readIfPresent(path, got);
    if (present && std::find(wants.begin(), wants.end(), got) != wants.end()) {
        return;
    }
    ADD_FAILURE() << what << ": " << path
                  << (present ? " holds a mixture: " + shortHex(got) : std::string(" is missing"));
    held_ = false;
    // Which version should have survived is not known here, so the loss is charged at the largest
    // candidate: wants of 10 and 25 bytes cost 25, and only empty wants cost 1.
    std::uint64_t largest = 1;
    for (const std::string& want : wants) {
        largest = std::max<std::uint64_t>(largest, want.size());
    }
    bytesLost_ += largest;
}

// Absence passes, but a file that does exist must hold exactly the wanted bytes.
void Verdict::fileOrAbsent(const std::string& path, const std::string& want,
                           const std::string& what) {
    if (test::fileExists(path)) {
        file(path, want, what);
    }
}

// A file left over fails the verdict without adding to the lost bytes, since nothing the user had
// is gone.
void Verdict::absent(const std::string& path, const std::string& what) {
    if (test::fileExists(path)) {
        ADD_FAILURE() << what << ": " << path << " should not exist";
        held_ = false;
    }
}

void Verdict::that(bool condition, const std::string& what) {
    if (!condition) {
        ADD_FAILURE() << what;
        held_ = false;
    }
}

// Compares in both directions: the first loop finds entries missing or changed, the second finds
// entries that should not be there. Names in mayBeMissing may be absent, but when present they
// must still match in content and mode.
void Verdict::tree(const std::string& root, const Tree& want, const std::string& what,
                   const std::set<std::string>& mayBeMissing) {
    const Tree got = snapshotTree(root);
    for (const auto& [name, entry] : want) {
        auto it = got.find(name);
        if (it == got.end()) {
            if (mayBeMissing.count(name) == 0) {
                ADD_FAILURE() << what << ": " << name << " is missing";
                held_ = false;
                bytesLost_ += std::max<std::uint64_t>(entry.bytes.size(), 1);
            }
        } else if (it->second.bytes != entry.bytes) {
            ADD_FAILURE() << what << ": " << name << " holds " << shortHex(it->second.bytes)
                          << ", want " << shortHex(entry.bytes);
            held_ = false;
            // Content is tested before mode, so an entry that differs in both gets a single
            // message, the one about its bytes. A mode difference alone fails the verdict but
            // loses no bytes.
            bytesLost_ += std::max<std::uint64_t>(entry.bytes.size(), 1);
        } else if (it->second.mode != entry.mode) {
            ADD_FAILURE() << what << ": " << name << " has mode " << std::oct << it->second.mode
                          << ", want " << entry.mode << std::dec;
            held_ = false;
        }
    }
    for (const auto& [name, entry] : got) {
        if (want.count(name) == 0) {
            ADD_FAILURE() << what << ": " << name << " is left behind";
            held_ = false;
        }
    }
}

void Verdict::workspace(const WorkspaceState& want, const std::string& what) {
    const WorkspaceState got = captureWorkspace();
    if (got != want) {
        ADD_FAILURE() << what << ":\n  got  " << toString(got) << "\n  want " << toString(want);
        held_ = false;
    }
}

Tree snapshotTree(const std::string& root) {
    Tree tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string name = fs::relative(entry.path(), root).string();
        struct stat st;
        // lstat describes a link itself instead of what it points to. An entry that cannot be
        // examined is left out of the snapshot.
        if (::lstat(entry.path().c_str(), &st) != 0) {
            continue;
        }
        Entry e;
        // Keeps the permission, set-id and sticky bits and drops the file type, which shows in the
        // name or the bytes instead.
        e.mode = st.st_mode & 07777;
        if (S_ISDIR(st.st_mode)) {
            // The trailing slash makes the type part of the key, so a directory "a/" replaced by a
            // file "a" is seen as one entry missing and another left behind.
            name += '/';
        } else if (S_ISLNK(st.st_mode)) {
            e.bytes = "-> " + fs::read_symlink(entry.path()).string();
        } else {
            e.bytes = test::readFile(entry.path().string());
        }
        tree[name] = e;
    }
    return tree;
}

WorkspaceState captureWorkspace() {
    WorkspaceState s;
    s.sourcePath = g_strSourcePath;
    s.sourceTitle = g_strSourceTitle;
    s.sourceDir = g_strSourceDir;
    s.cur = g_strCurWorkFile;
    s.other = g_strOtherWorkFile;
    s.windowTitle = g_strWindowTitle;
    s.fileOpen = g_bFileOpen;
    s.converted = g_bConverted;
    s.saved = g_bSaved;
    s.showConverted = g_bShowConverted;
    s.topSrc = g_nTopLineSrc;
    s.topConv = g_nTopLineConv;
    s.countSrc = g_nLineCountSrc;
    s.countConv = g_nLineCountConv;
    const DirectoryLock& lock = workspaceFolderLock();
    s.folderLocked = lock.held();
    // Device and inode are asked for only while the lock is held. Otherwise both are 0, so two
    // snapshots without a lock agree in these fields.
    s.folderDevice = lock.held() ? lock.device() : 0;
    s.folderInode = lock.held() ? lock.inode() : 0;
    return s;
}

// The three flags print side by side as digits: "110" means open and converted but not saved.
std::string toString(const WorkspaceState& s) {
    return "source=" + s.sourcePath + " cur=" + s.cur + " other=" + s.other +
           " title=" + s.windowTitle + " open/converted/saved=" + std::to_string(s.fileOpen) +
           std::to_string(s.converted) + std::to_string(s.saved) +
           " top=" + std::to_string(s.topSrc) + "/" + std::to_string(s.topConv) +
           " count=" + std::to_string(s.countSrc) + "/" + std::to_string(s.countConv) +
           " folder lock=" + (s.folderLocked ? std::to_string(s.folderInode) : "none");
}

// A failure can reach the user as a file error or as a refusal, and both count as reports.
std::size_t reportCount(const test::ScriptedShell& shell) {
    return shell.fileErrors.size() + static_cast<std::size_t>(shell.count("refusal:"));
}

// Demands exactly one report in total, so a silent failure and a doubled message both fail. The
// names are the paths that the report may mention; an internal path in it fails the verdict.
void expectOneReport(Verdict& verdict, const test::ScriptedShell& shell, const Fault* fault,
                     const std::vector<std::string>& names) {
    const int refusals = shell.count("refusal:");
    verdict.that(reportCount(shell) == 1,
                 "one report, got " + std::to_string(shell.fileErrors.size()) +
                     " file errors and " + std::to_string(refusals) + " refusals");
    if (!shell.fileErrors.empty()) {
        const std::string& path = shell.fileErrors.front().path();
        verdict.that(std::find(names.begin(), names.end(), path) != names.end(),
                     "the report names " + path + ", not a file the user knows");
    }
    if (refusals > 0) {
        // A refusal is right only where the fault imitated a lock held by someone else, that is
        // EBUSY on a lock call. With a null fault any refusal fails.
        verdict.that(fault != nullptr && fault->lockOnly && fault->error == EBUSY,
                     "a refusal (\"in use\") for a fault that is no lock held elsewhere");
    }
}

// Shows that the program is still usable after a fault by making a case conversion and then a
// Save, neither of which may add a report. Both change the workspace and the source file, so
// comparisons with the state right after the fault have to come first.
void expectCarryOn(Verdict& verdict, test::ScriptedShell& shell) {
    const std::size_t reports = reportCount(shell);
    // The scripted answer must be queued before the command that asks for it; the same holds for
    // the yes/no answer below.
    shell.caseAnswers.push_back(1);
    onConvCase(shell);
    verdict.that(reportCount(shell) == reports && g_bConverted == 1 && g_bSaved == 0,
                 "a pass after the fault succeeds");
    shell.yesNoAnswers.push_back(true);
    onFileSave(shell);
    verdict.that(reportCount(shell) == reports && g_bSaved == 1, "a Save after the fault succeeds");

    // The contents are compared only if the Save took effect; otherwise the check above has
    // already failed the verdict.
    if (g_bSaved == 1) {
        verdict.file(g_strSourcePath, test::readFile(g_strCurWorkFile), "the saved source");
    }
}

std::string naiveOpenCopy(const std::string& bytes) {
    return test::naive::textWrite(test::naive::textRead(bytes));
}

// Column counting starts anew after each newline and counts bytes. With width 4, "ab\tc" has
// column 2 at the tab and gets two spaces, giving "ab  c". A width below 1 returns the text
// unchanged, which also keeps the modulo from dividing by zero.
std::string naiveExpand(const std::string& text, int width) {
    if (width < 1) {
        return text;
    }
    std::string out;
    long column = 0;
    for (char c : text) {
        if (c == '\t') {
            // The body runs before the test, so a tab that already sits on a stop still advances a
            // full width: at column 4 with width 4 it becomes four spaces.
            do {
                out += ' ';
                ++column;
            } while (column % width != 0);
        } else {
            out += c;
            column = c == '\n' ? 0 : column + 1;
        }
    }
    return out;
}

// Works by range and not by toupper, so the locale has no influence and bytes from 0x80 up stay as
// they are.
std::string asciiUpper(std::string bytes) {
    for (char& c : bytes) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return bytes;
}

// Gives the bytes that the interactive commands produce for the same input and steps, for
// comparison with another route. The folder is joined to the file name as it stands, so it must
// end in a separator. It resets the workspace before and after, and puts the global tab width
// back.
std::string throughDesktop(const std::string& folder, const std::string& bytes,
                           const std::vector<Step>& steps) {
    const std::int32_t tabWidth = g_nTabWidth;
    resetWorkspace();
    test::ScriptedShell shell;
    const std::string path = folder + "src.txt";
    std::string result;
    {
        // The inner block ends the replacement object's life before the file is opened through the
        // shell.
        FileReplacement out(path, ReplaceOptions{.kind = ReplaceKind::WorkFile});
        out.output().write(bytes.data(), bytes.size());
        out.commit();
    }
    shell.openChoices.push_back(test::choose(path));
    onFileOpen(shell);
    for (const Step& step : steps) {
        const auto& v = step.values;
        switch (step.kind) {
            case StepKind::Width:
                shell.widthAnswers.push_back(std::array<int, 5>{v[0], v[1], v[2], v[3], v[4]});
                onConvWidth(shell);
                break;
            case StepKind::Symbol:
                shell.symbolAnswers.push_back(
                    std::array<int, 7>{v[0], v[1], v[2], v[3], v[4], v[5], v[6]});
                onConvSymbol(shell);
                break;
            case StepKind::Case:
                shell.caseAnswers.push_back(v[0]);
                onConvCase(shell);
                break;
            case StepKind::Kana:
                shell.kanaAnswers.push_back(v[0]);
                onConvKana(shell);
                break;
            case StepKind::TabsToSpaces:
                // The width for this step travels through the global, not through a scripted
                // answer, which is why the old value is saved at the top.
                g_nTabWidth = v[0];
                shell.yesNoAnswers.push_back(true);
                onTabToSpace(shell);
                break;
            case StepKind::TabsToCommas:
                shell.yesNoAnswers.push_back(true);
                onTabToComma(shell);
                break;
            case StepKind::CommasToTabs:
                shell.yesNoAnswers.push_back(true);
                onCommaToTab(shell);
                break;
        }
    }
    // Without steps there is nothing to save, so the work file made by opening is the result. It
    // has to be read before removeWorkFiles below.
    if (steps.empty()) {
        result = test::readFile(g_strCurWorkFile);
    } else {
        shell.yesNoAnswers.push_back(true);
        onFileSave(shell);
        result = test::readFile(path);
    }
    EXPECT_EQ(reportCount(shell), 0u) << "the desktop path failed";
    removeWorkFiles();
    removeFile(path, true);
    resetWorkspace();
    g_nTabWidth = tabWidth;
    return result;
}

// Runs the command-line conversion without starting a process. A file that fails does not stop the
// remaining jobs, and the first FileError is the one returned. Bad arguments fail the test and
// also return nullopt, so nullopt by itself does not prove that anything was converted.
std::optional<FileError> convertInProcess(const std::vector<std::string>& args) {
    try {
        const cli::Options options = cli::parseOptions(args);
        const std::vector<Step> steps = cli::resolveSteps(options);
        std::vector<std::pair<std::string, std::string>> jobs;  // input, target
        if (options.action == cli::Action::InPlace) {
            for (const std::string& file : options.files) {
                jobs.emplace_back(file, file);
            }
        } else {
            jobs.emplace_back(options.input, options.output);
        }
        std::optional<FileError> first;
        for (const auto& [input, target] : jobs) {
            try {
                // Equal paths go through the in-place route, which also covers an ordinary
                // conversion whose input and output are the same string.
                if (input == target) {
                    cli::convertInPlace(steps, target);
                } else {
                    File source = File::open(input, OpenMode::Read, OpenOptions{.lock = false});
                    cli::convertToFile(steps, source, target);
                }
            } catch (const FileError& error) {
                if (!first) {
                    first = error;
                }
            }
        }
        return first;
    } catch (const cli::UsageError& error) {
        ADD_FAILURE() << "usage: " << error.what();
        return std::nullopt;
    }
}

// Encrypting applies the key and then swaps the two halves of the byte; decrypting undoes these in
// reverse order. For number 2 the key is 513 % 256 = 1, so 0x41 becomes 0x40 and then 0x04, and
// decrypting turns 0x04 into 0x40 and back into 0x41. Number 0 gives key 255, and wrapping of the
// 32-bit sum does no harm because 256 divides its range.
std::string scrambleBytes(const std::string& bytes, std::uint32_t number, bool encrypt) {
    const unsigned key = (number + 511) % 256;
    auto swap = [](unsigned x) { return ((x << 4) | (x >> 4)) & 0xFF; };
    std::string out = bytes;
    for (char& c : out) {
        const unsigned b = static_cast<unsigned char>(c);
        c = static_cast<char>(encrypt ? swap(b ^ key) : swap(b) ^ key);
    }
    return out;
}

std::string exchangeBytes(std::string bytes, char from, char to) {
    std::replace(bytes.begin(), bytes.end(), from, to);
    return bytes;
}

// With 12 calls, 2 error codes and 3 lock calls, the tally shows 1 + 24 + 3 = 28 operations. The
// operation must make the same calls in the same order after each prepare, or call number N would
// mean a different call from one run to the next.
Tally runSweep(const Sweep& sweep) {
    Tally tally;
    // One complete run: prepare, arm, run, read the counters, disarm, check. A null fault makes it
    // the counting run, whose call total sets the range of the sweep.
    auto once = [&](const Fault* planned) {
        sweep.prepare();
        fault::Plan plan;
        if (planned != nullptr) {
            plan.failAt = planned->at;
            plan.error = planned->error;
            plan.onlyKind = planned->lockOnly;
            plan.kind = fault::Call::Lock;
        }
        // Arming comes after prepare and disarming before check, so that neither the setup nor the
        // checker's own file reads are counted or made to fail.
        fault::arm(plan);
        sweep.run();
        const std::uint64_t calls = fault::callCount();
        const bool injected = fault::faultsInjected() > 0;
        fault::disarm();
        Verdict verdict;
        {
            SCOPED_TRACE(sweep.name + ", " +
                         (planned != nullptr ? describe(*planned) : std::string("counting run")));
            if (planned != nullptr) {
                // If a run makes fewer calls than the counting run did, the planned one is never
                // reached. That fails the test instead of passing as a survived fault.
                EXPECT_TRUE(injected) << "the planned call was never reached";
            }
            sweep.check(planned, injected, verdict);
        }
        ++tally.operations;
        // The counting run adds to operations but never to injected or survived. Survival depends
        // on the verdict alone, so a checker has to record its findings there for them to count.
        if (planned != nullptr && injected) {
            ++tally.injected;
            if (verdict.held()) {
                ++tally.survived;
            }
        }
        tally.bytesLost += verdict.bytesLost();
        return calls;
    };

    const std::uint64_t calls = once(nullptr);
    EXPECT_GT(calls, 0u) << sweep.name << " made no call of the file layer";
    // Call numbers start at 1, and the last one equals the count from the undisturbed run.
    for (std::uint64_t at = 1; at <= calls; ++at) {
        for (int error : sweep.errors) {
            Fault fault{at, error, false};
            once(&fault);
        }
    }
    if (sweep.lockErrors) {
        // Count the lock calls alone, then fail each of them as a lock held elsewhere would.
        sweep.prepare();
        fault::Plan plan;
        plan.onlyKind = true;
        plan.kind = fault::Call::Lock;
        fault::arm(plan);
        sweep.run();
        const std::uint64_t locks = fault::callCount();
        fault::disarm();
        for (std::uint64_t at = 1; at <= locks; ++at) {
            Fault fault{at, EBUSY, true};
            once(&fault);
        }
    }
    std::cout << "[faults] " << sweep.name << ": " << summaryLine(tally) << std::endl;
    totalTally() += tally;
    return tally;
}

// Empties the directory, subdirectories included, but keeps the directory itself.
void clearDirectory(const std::string& dir) {
    for (const auto& entry : fs::directory_iterator(dir)) {
        fs::remove_all(entry.path());
    }
}

// Reports only surplus names; an expected name that is absent goes unnoticed here.
std::vector<std::string> namesBesides(const test::TempDir& dir,
                                      const std::vector<std::string>& expected) {
    std::vector<std::string> extra;
    for (const std::string& name : dir.list()) {
        if (std::find(expected.begin(), expected.end(), name) == expected.end()) {
            extra.push_back(name);
        }
    }
    return extra;
}

void FaultTest::SetUp() {
    // Disarming comes first so that a plan left armed by an earlier test cannot strike the resets
    // below.
    fault::disarm();
    resetWorkspace();
    test::resetOptions();
    setIoBufferSize(256 * 1024);
}

// Repeats the setup, so a test that fails midway leaves no armed plan, open workspace or altered
// buffer size to the next one.
void FaultTest::TearDown() {
    fault::disarm();
    resetWorkspace();
    test::resetOptions();
    setIoBufferSize(256 * 1024);
}

// Takes an exclusive lock in a forked child and returns once the outcome is known. The child
// reports '1' or '0' through the ready pipe, then keeps its descriptor, and with it the lock,
// until the release pipe closes. The file must already exist, since the child opens it without
// creating it.
LockHolder::LockHolder(const std::string& path) {
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        // The child keeps only its two pipe ends, so that no descriptor it inherited (the
        // workspace's own locked files) outlives the parent's close of it.
        ::dup2(ready[1], 100);
        ::dup2(release[0], 101);
        // This also closes the child's copy of the release pipe's write end. If that stayed open,
        // the child would never see end of file below and would not exit. Write ends inherited
        // from other holders are closed likewise, so each holder can be released on its own.
        for (int fd = 3; fd < 1024; ++fd) {
            if (fd != 100 && fd != 101) {
                ::close(fd);
            }
        }
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        char ok = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? '1' : '0';
        if (::write(100, &ok, 1) != 1) {
            ::_exit(1);
        }
        char c;
        // Blocks until the parent closes its end, or dies, which closes it too. The child then
        // leaves through _exit, so it runs no exit handlers and flushes none of the parent's
        // copied output.
        while (::read(101, &c, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char ok = '0';
    // The parent has already closed its own write end of the ready pipe, so a child that dies
    // without reporting gives end of file here rather than an endless wait, and counts as not
    // holding.
    if (pid_ < 0 || ::read(ready[0], &ok, 1) != 1) {
        ok = '0';
    }
    ::close(ready[0]);
    holding_ = ok == '1';
    EXPECT_TRUE(holding_) << "the other process could not lock " << path;
}

// Closing the pipe must come before the wait, because the child exits only on end of file and
// waiting first would hang. Once waitpid returns, the child is gone and its lock with it.
LockHolder::~LockHolder() {
    if (release_ >= 0) {
        ::close(release_);
    }
    if (pid_ > 0) {
        ::waitpid(pid_, nullptr, 0);
    }
}

}  // namespace quelfin::faults
