// quelfin-convert as a program under every fault: a copy built with the test hooks
// (testhooks.cpp) fails its Nth file call; the program reports the failure once, naming the
// file, exits with 1, and the file is wholly as before.

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "faults/support.h"
#include "support/bytes.h"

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
                tally.survived += v.held() ? 1 : 0;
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

}  // namespace
}  // namespace quelfin::faults
