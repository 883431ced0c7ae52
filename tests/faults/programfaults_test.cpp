// quelfin-convert as a program under every fault: a copy built with the test hooks
// (testhooks.cpp) fails its Nth file call; the program reports the failure once, naming the
// file, exits with 1, and the file is wholly as before.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "faults/support.h"
#include "support/bytes.h"
#include "support/sanitized.h"

namespace quelfin::faults {
namespace {

using test::readFile;

struct Outcome {
    int status = -1;
    std::string err;
    std::uint64_t calls = 0;
    std::uint64_t faults = 0;
};

class ProgramFaults : public FaultTest {
protected:
    // Runs the hooked program with the environment assignments env and the arguments.
    Outcome run(const std::string& env, const std::vector<std::string>& args) {
        const std::string count = scratch.file("count");
        const std::string err = scratch.file("stderr");
        std::string command =
            "env " + env + " QUELFIN_COUNT_CALLS='" + count + "' '" + QUELFIN_HOOKED_CONVERT + "'";
        for (const std::string& a : args) {
            command += " '" + a + "'";
        }
        command += " </dev/null >/dev/null 2>'" + err + "'";
        const int rc = std::system(command.c_str());
        Outcome o;
        o.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : 128 + WTERMSIG(rc);
        o.err = readFile(err);
        std::ifstream in(count);
        in >> o.calls >> o.faults;
        return o;
    }

    test::TempDir scratch;  // the hooks' files, outside the directory under test
};

std::size_t lineCount(const std::string& text) {
    std::size_t n = 0;
    for (char c : text) {
        n += c == '\n' ? 1 : 0;
    }
    return n;
}

TEST_F(ProgramFaults, OneReportNamingTheFileAndTheFileAsBefore) {
    const std::string text = "a\tb,c\r\nd\te\n" + std::string(600, 'z') + "\tend";
    struct Case {
        const char* name;
        std::vector<std::string> args;  // "FILE" and "OUT" stand for the files
    };
    const Case cases[] = {
        {"quelfin-convert --in-place (program)",
         {"--case=upper", "--tabs-to-commas", "--in-place", "FILE"}},
        {"quelfin-convert to an existing file (program)",
         {"--tabs-to-spaces", "--tab-width=4", "FILE", "-o", "OUT"}},
        {"quelfin-convert --scramble (program)", {"--scramble=77", "FILE"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.file("in.txt");
        const std::string out = dir.file("out.txt");
        std::vector<std::string> args;
        for (const std::string& a : c.args) {
            args.push_back(a == "FILE" ? file : a == "OUT" ? out : a);
        }
        auto prepare = [&] {
            clearDirectory(dir.path());
            dir.write("in.txt", text);
            dir.write("out.txt", "old\n");
        };
        prepare();
        const Tree before = snapshotTree(dir.path());
        const Outcome counted = run("", args);
        ASSERT_EQ(counted.status, 0) << counted.err;
        const Tree after = snapshotTree(dir.path());
        prepare();
        const std::uint64_t locks = run("QUELFIN_FAIL_LOCKS=1", args).calls;

        Tally tally;
        tally.operations = 1;
        auto check = [&](const std::string& env, const std::string& what) {
            SCOPED_TRACE(what);
            prepare();
            const Outcome o = run(env, args);
            Verdict v;
            if (o.status == 0) {
                v.that(o.err.empty(), "a success reports nothing: " + o.err);
                v.tree(dir.path(), after, "the files of a run that succeeded");
            } else {
                v.that(o.status == 1, "exit status " + std::to_string(o.status));
                v.that(lineCount(o.err) == 1, "one line on standard error: " + o.err);
                const std::string prefix = "quelfin-convert: cannot ";
                const bool names = o.err.find("'" + file + "': ") != std::string::npos ||
                                   o.err.find("'" + out + "': ") != std::string::npos;
                v.that(o.err.compare(0, prefix.size(), prefix) == 0 && names,
                       "the report names the file as given: " + o.err);
                v.tree(dir.path(), before, "the files as before the failed run");
            }
            ++tally.operations;
            if (o.faults == 1) {
                ++tally.injected;
                tally.survived += v.held() ? 1u : 0u;
            }
            tally.bytesLost += v.bytesLost();
        };
        for (std::uint64_t at = 1; at <= counted.calls; ++at) {
            check("QUELFIN_FAIL_AT=" + std::to_string(at) +
                      " QUELFIN_FAIL_ERRNO=" + std::to_string(EIO),
                  "call " + std::to_string(at) + " failing with EIO");
        }
        for (std::uint64_t at = 1; at <= locks; ++at) {
            check("QUELFIN_FAIL_LOCKS=1 QUELFIN_FAIL_AT=" + std::to_string(at) +
                      " QUELFIN_FAIL_ERRNO=" + std::to_string(EBUSY),
                  "lock call " + std::to_string(at) + " failing with EBUSY");
        }
        EXPECT_EQ(tally.injected, counted.calls + locks);
        std::cout << "[faults] " << c.name << ": " << summaryLine(tally) << std::endl;
        totalTally() += tally;
    }
}

// Deaths at every file call: the hooked program ends with _exit at its Nth call, as a kill would
// end it. Afterwards the file is the old one or the new one; or its rewrite in place was cut
// short, and --recover finishes it. Once another run has worked in the folder, nothing the dead
// run made is left.
TEST_F(ProgramFaults, DeathAtAnyCallLeavesTheOldOrTheNewFileAndNothingElse) {
    if (test::kSanitized) {
        // Three processes a death, over a hundred deaths: minutes under the sanitizers, while the
        // same paths run in this process under every fault in ToolFaults.
        GTEST_SKIP() << "process deaths are checked in the plain build";
    }
    // Three blocks of the file layer's buffer, so that the copy over a file takes several writes.
    const std::string text = "a\tb,c\r\nd\te\n" + std::string(700000, 'z') + "\tend\n";
    const std::string file = dir.file("in.txt");
    const std::string twin = dir.file("twin.txt");
    const std::string out = dir.file("out.txt");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool twin;  // the file has a second name: rewritten in place
    };
    const Case cases[] = {
        {"--in-place", {"--case=upper", "--in-place", file}, false},
        {"--in-place, a file with two names", {"--case=upper", "--in-place", file}, true},
        {"--scramble, a file with two names", {"--scramble=77", file}, true},
        {"-o over an existing file", {"--tabs-to-commas", file, "-o", out}, false},
    };
    test::TempDir state;
    const std::string env = "XDG_STATE_HOME='" + state.path() + "'";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = c.args.back() == out ? out : file;
        auto prepare = [&] {
            clearDirectory(dir.path());
            clearDirectory(state.path());
            dir.write("in.txt", text);
            dir.write("out.txt", "old\n");
            if (c.twin) {
                ::link(file.c_str(), twin.c_str());
            }
        };
        prepare();
        const std::string old = readFile(target);
        const Outcome counted = run(env, c.args);
        ASSERT_EQ(counted.status, 0) << counted.err;
        const std::string want = readFile(target);
        std::vector<std::string> names = {"in.txt", "out.txt", "swept.txt"};
        if (c.twin) {
            names.push_back("twin.txt");
        }

        Tally tally;
        int interrupted = 0;
        for (std::uint64_t at = 1; at <= counted.calls; ++at) {
            SCOPED_TRACE("death at call " + std::to_string(at));
            prepare();
            const Outcome o = run(env + " QUELFIN_CRASH_AT=" + std::to_string(at), c.args);
            Verdict v;
            v.that(o.status == 70, "died at the call: status " + std::to_string(o.status));
            const std::string now = readFile(target);
            const Outcome recovered = run(env, {"--recover"});
            v.that(recovered.status == 0, "--recover: " + recovered.err);
            if (now != old && now != want) {
                ++interrupted;
                v.that(recovered.err.find("finished the interrupted rewrite") != std::string::npos,
                       "--recover says what it finished: " + recovered.err);
            }
            v.fileOneOf(target, {old, want}, "the file after the death and --recover");
            if (c.twin) {
                v.file(twin, readFile(target), "the second name sees the same bytes");
            }
            // Another run in the folder sweeps what the dead one left.
            const Outcome sweeper = run(env, {file, "-o", dir.file("swept.txt")});
            v.that(sweeper.status == 0, "a later run: " + sweeper.err);
            v.that(namesBesides(dir, names).empty(), "nothing left behind");
            std::size_t records = 0;
            if (test::fileExists(state.file("quelfin"))) {
                for (const auto& entry :
                     std::filesystem::directory_iterator(state.file("quelfin"))) {
                    records += entry.path().filename().string().rfind("rewrite-", 0) == 0 ? 1u : 0u;
                }
            }
            v.that(records == 0, "no record left after --recover");
            ++tally.operations;
            ++tally.injected;
            tally.survived += v.held() ? 1u : 0u;
            tally.bytesLost += v.bytesLost();
        }
        if (c.twin) {
            EXPECT_GT(interrupted, 0) << "some deaths fall into the copy over the file";
        }
        std::cout << "[faults] deaths, " << c.name << ": " << summaryLine(tally) << std::endl;
        totalTally() += tally;
    }
}

}  // namespace
}  // namespace quelfin::faults
