#pragma once
// The fault sweep: an operation runs once to count its calls of the file layer, then once for each
// call failing in turn with each of EIO, ENOSPC and EACCES, and once for each lock failing with
// EBUSY. After every run the test checks, against bytes known beforehand, that nothing was lost.
// Every run is tallied; the test program prints one summary line per sweep and one for all.

#include <gtest/gtest.h>

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pipeline.h"
#include "platform/faultinject.h"
#include "support/scriptedshell.h"
#include "support/tempdir.h"

namespace quelfin::faults {

struct Tally {
    std::uint64_t operations = 0;  // runs of an operation, the counting runs included
    std::uint64_t injected = 0;    // runs in which the planned fault was injected
    std::uint64_t survived = 0;    // of those, the runs after which every check held
    std::uint64_t bytesLost = 0;   // bytes of known content not found where they belong

    Tally& operator+=(const Tally& other);
};

// "operations: N, faults injected: N, faults survived: N, bytes lost: N"
std::string summaryLine(const Tally& tally);
// The tally of every sweep of this test program; printed when the program ends.
Tally& totalTally();

// What lies under a directory: relative path -> permission bits and bytes ("sub/" for a folder).
struct Entry {
    unsigned mode = 0;
    std::string bytes;
    bool operator==(const Entry&) const = default;
};
using Tree = std::map<std::string, Entry>;
Tree snapshotTree(const std::string& root);

// The workspace record, the paging counters and the folder lock, for before/after comparisons.
struct WorkspaceState {
    std::string sourcePath, sourceTitle, sourceDir, cur, other, windowTitle;
    int fileOpen = 0, converted = 0, saved = 0, showConverted = 0;
    std::int32_t topSrc = 0, topConv = 0, countSrc = 0, countConv = 0;
    bool folderLocked = false;
    dev_t folderDevice = 0;
    ino_t folderInode = 0;
    bool operator==(const WorkspaceState&) const = default;
};
WorkspaceState captureWorkspace();
std::string toString(const WorkspaceState& state);

// One planned fault: the call (1-based, counting only lock calls when lockOnly) and the errno.
struct Fault {
    std::uint64_t at = 0;
    int error = 0;
    bool lockOnly = false;
};

// The checks after one run. A failed check is a test failure; a file that does not hold the bytes
// it should counts those bytes as lost.
class Verdict {
public:
    // path holds exactly want.
    void file(const std::string& path, const std::string& want, const std::string& what);
    // path holds one of wants (the bytes before the operation, or its complete result).
    void fileOneOf(const std::string& path, std::initializer_list<std::string> wants,
                   const std::string& what);
    // path holds want, or does not exist.
    void fileOrAbsent(const std::string& path, const std::string& want, const std::string& what);
    void absent(const std::string& path, const std::string& what);
    void that(bool condition, const std::string& what);
    // The tree under root is want: every file with its bytes and permission bits, no file more
    // (a leftover temporary file is a failure), except that the names in mayBeMissing may be gone.
    void tree(const std::string& root, const Tree& want, const std::string& what,
              const std::set<std::string>& mayBeMissing = {});
    void workspace(const WorkspaceState& want, const std::string& what);

    bool held() const { return held_; }
    std::uint64_t bytesLost() const { return bytesLost_; }

private:
    bool held_ = true;
    std::uint64_t bytesLost_ = 0;
};

struct Sweep {
    std::string name;
    // Puts files and state back to the known state before the operation.
    std::function<void()> prepare;
    // The operation itself.
    std::function<void()> run;
    // After each run: fault is nullptr for the counting run; injected tells whether the planned
    // fault was reached.
    std::function<void(const Fault* fault, bool injected, Verdict& verdict)> check;
    std::vector<int> errors = {EIO, ENOSPC, EACCES};
    bool lockErrors = true;  // also every lock call with EBUSY
};

// Runs the sweep, prints its summary line, adds it to totalTally() and returns it.
Tally runSweep(const Sweep& sweep);

// "call 7 (sync) with ENOSPC" for messages (the kind as far as the last run injected it).
std::string describe(const Fault& fault);

// The one report of a failed command: exactly one file error naming one of names, or (for a lock
// call failing with EBUSY) exactly one refusal; nothing else reported.
void expectOneReport(Verdict& verdict, const test::ScriptedShell& shell, const Fault* fault,
                     const std::vector<std::string>& names);
// The number of reports (file errors and refusals) the shell received.
std::size_t reportCount(const test::ScriptedShell& shell);

// The workspace carries on after a fault: a case pass and a Save succeed and the source then holds
// the current work file's bytes.
void expectCarryOn(Verdict& verdict, test::ScriptedShell& shell);

// The open copy as a naive reader sees it (support/naivetext.h): a CR goes in front of every LF
// that has none.
std::string naiveOpenCopy(const std::string& bytes);
// Tabs of LF-ended text expanded with spaces to stops every width columns, one column a byte,
// the column starting again after each LF; a width below 1 keeps the tabs.
std::string naiveExpand(const std::string& text, int width);
// ASCII a-z to A-Z (for text whose double-byte characters have no letter as trail byte).
std::string asciiUpper(std::string bytes);
// Every byte from replaced by to.
std::string exchangeBytes(std::string bytes, char from, char to);

// What the desktop program saves after opening bytes (as folder + "src.txt") and running the
// commands that stand for steps; the workspace is reset before and after.
std::string throughDesktop(const std::string& folder, const std::string& bytes,
                           const std::vector<Step>& steps);

// quelfin-convert's conversion (to a file, or --in-place) run in this process as its main runs
// it: the arguments parsed, the steps settled, each input opened and converted into its target.
// Returns the first failure, as main would report it.
std::optional<FileError> convertInProcess(const std::vector<std::string>& args);

// The scrambling rules computed without the program: swap(b ^ K) to encrypt, swap(b) ^ K to
// restore, K = (number + 511) mod 256.
std::string scrambleBytes(const std::string& bytes, std::uint32_t number, bool encrypt);

// Removes everything inside dir (the directory stays).
void clearDirectory(const std::string& dir);
// The names in dir other than the given ones (leftovers such as temporary files).
std::vector<std::string> namesBesides(const test::TempDir& dir,
                                      const std::vector<std::string>& expected);

// A fresh workspace, options and I/O buffer for each test, and no fault armed.
class FaultTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

public:
    test::TempDir dir;
    test::ScriptedShell shell;
};

// Another process holding an exclusive flock on a file or directory for its lifetime.
class LockHolder {
public:
    explicit LockHolder(const std::string& path);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    bool holding() const { return holding_; }

private:
    int pid_ = -1;
    int release_ = -1;  // the write end the child waits on
    bool holding_ = false;
};

}  // namespace quelfin::faults
