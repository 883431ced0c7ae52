// Every file call of the scrambler and of quelfin-convert failing in turn: the file is wholly as
// before or wholly the result, no temporary file is left, and the failure names the file.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "convert/convertcommands.h"
#include "faults/support.h"
#include "platform/faultinject.h"
#include "platform/file.h"
#include "platform/recovery.h"
#include "platform/stream.h"
#include "scramble/cryptfile.h"
#include "scramble/scramblecommands.h"
#include "support/bytes.h"
#include "support/scopedenv.h"
#include "workspace/filecommands.h"
#include "workspace/workspace.h"

namespace quelfin::faults {
namespace {

using test::choose;
using test::readFile;

std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

class ToolFaults : public FaultTest {
protected:
    void fresh() {
        fault::disarm();
        clearDirectory(dir.path());
        shell = test::ScriptedShell();
        setIoBufferSize(1024);
    }
};

TEST_F(ToolFaults, ScramblerUnderEveryFault) {
    struct Case {
        const char* name;
        bool encrypt;
        bool throughLink;  // the file is chosen through a symbolic link
    };
    const Case cases[] = {
        {"scrambler, encrypting", true, false},
        {"scrambler, restoring through a symbolic link", false, true},
    };
    const std::string plain = randomBytes(3000, 7);  // three blocks of the transfer and a bit
    const std::uint32_t number = 1234;
    for (const Case& c : cases) {
        const std::string file = dir.file("data.bin");
        const std::string chosen = c.throughLink ? dir.file("link.bin") : file;
        const std::string want = scrambleBytes(plain, number, c.encrypt);
        Tree before, after;
        Sweep sweep;
        sweep.name = c.name;
        sweep.prepare = [&] {
            fresh();
            dir.write("data.bin", plain);
            ::chmod(file.c_str(), 0640);
            if (c.throughLink) {
                ::symlink("data.bin", chosen.c_str());
            }
            before = snapshotTree(dir.path());
        };
        sweep.run = [&] {
            shell.yesNoAnswers.push_back(true);
            shell.openChoices.push_back(choose(chosen));
            shell.cryptAnswers.push_back(CryptFields{number, chosen, c.encrypt ? 0 : 1});
            onFileCrypt(shell);
        };
        sweep.check = [&](const Fault* fault, bool, Verdict& v) {
            v.that(shell.waitDepth == 0, "the wait cursor is removed");
            const int done = shell.count("message:");
            if (fault == nullptr) {
                ASSERT_EQ(reportCount(shell), 0u);
                v.file(file, want, "the scrambled file");
                after = snapshotTree(dir.path());
            } else if (reportCount(shell) == 0) {
                v.tree(dir.path(), after, "the files of a scrambling that succeeded");
                v.that(done == 1, "the completion box after a scrambling that succeeded");
            } else {
                expectOneReport(v, shell, fault, {chosen, file});
                v.that(done == 0, "no completion box after a failure");
                v.tree(dir.path(), before, "the files as before the failed scrambling");
            }
            // And the scrambler carries on: the other direction gives the file back, or the
            // scrambling succeeds now.
            if (readFile(file) == want) {
                scrambleFile(chosen, number, !c.encrypt);
                v.file(file, plain, "the file given back");
            } else {
                scrambleFile(chosen, number, c.encrypt);
                v.file(file, want, "the scrambling after the fault");
            }
        };
        runSweep(sweep);
    }
}

TEST_F(ToolFaults, QuelfinConvertUnderEveryFault) {
    // Tabs, commas, half-width katakana with voicing marks, Latin letters, a long line, CR LF.
    const std::string text = "Tab\there,comma\r\n\xB6\xDE\xB7\xDE\xCA\xDF abc\n" +
                             std::string(700, 'q') + "\t\x82\xA0,\r\n" + "end";
    struct Case {
        const char* name;
        std::vector<std::string> steps;
        bool inPlace;
        bool existingTarget;
    };
    const Case cases[] = {
        {"quelfin-convert, one step, to a new file", {"--case=upper"}, false, false},
        {"quelfin-convert, several steps, over an existing file",
         {"--width=1,1,1,1,1", "--tabs-to-commas", "--kana=to-hiragana", "--commas-to-tabs",
          "--tabs-to-spaces", "--tab-width=8"},
         false,
         true},
        {"quelfin-convert --in-place, one step", {"--tabs-to-commas"}, true, false},
        {"quelfin-convert --in-place, several steps",
         {"--symbol=1,1,1,1,1,1,1", "--case=lower", "--width=2,3,2,2,2", "--tabs-to-spaces",
          "--tab-width=4"},
         true,
         false},
    };
    for (const Case& c : cases) {
        const std::string source = dir.file("in.txt");
        const std::string target = c.inPlace ? source : dir.file("out.txt");
        std::vector<std::string> args = c.steps;
        if (c.inPlace) {
            args.insert(args.end(), {"--in-place", source});
        } else {
            args.insert(args.end(), {source, "-o", target});
        }
        // The result the desktop program saves after the same commands.
        fresh();
        const std::string want =
            throughDesktop(dir.path(), text, cli::resolveSteps(cli::parseOptions(args)));
        Tree before;
        std::optional<FileError> error;
        Sweep sweep;
        sweep.name = c.name;
        sweep.prepare = [&] {
            fresh();
            dir.write("in.txt", text);
            ::chmod(source.c_str(), 0640);
            if (c.existingTarget) {
                dir.write("out.txt", "old output\n");
                ::chmod(target.c_str(), 0600);
            }
            before = snapshotTree(dir.path());
        };
        sweep.run = [&] { error = convertInProcess(args); };
        sweep.check = [&](const Fault* fault, bool, Verdict& v) {
            if (!error) {
                // A success, under a fault or not, is the whole result and nothing else.
                Tree after = before;
                after[c.inPlace ? "in.txt" : "out.txt"].bytes = want;
                if (!c.existingTarget && !c.inPlace) {
                    after["out.txt"].mode = 0666 & ~currentUmask();
                }
                v.tree(dir.path(), after, "the files of a conversion that succeeded");
            } else {
                v.that(fault != nullptr, std::string("failed without a fault: ") + error->what());
                v.that(error->path() == source || error->path() == target,
                       "the failure names " + error->path() + ", not a file the user gave");
                v.tree(dir.path(), before, "the files as before the failed conversion");
            }
            // A rerun succeeds.
            fresh();
            dir.write("in.txt", text);
            v.that(!convertInProcess(args), "the rerun succeeds");
            v.file(target, want, "the rerun's result");
        };
        runSweep(sweep);
    }
}

// A file with a second name is rewritten in place, through a recovery file. Under every fault of
// the scrambler, quelfin-convert --in-place and the desktop Save: the file is wholly as before,
// or wholly new, or its copy was cut short with the whole new content kept for recovery; then
// finishing the recoveries (under every fault again) leaves it wholly new. Both names always show
// the same bytes, and nothing else is left.
TEST_F(ToolFaults, RewritesInPlaceAndTheirRecoveryUnderEveryFault) {
    const std::string text = "Tab\there,comma\r\n" + std::string(3000, 'q') + "\tend\r\n";
    const std::string file = dir.file("in.txt");
    const std::string twin = dir.file("twin.txt");
    test::TempDir stateHome;
    test::ScopedEnv state("XDG_STATE_HOME", stateHome.path().c_str());
    struct Case {
        const char* name;
        std::function<std::optional<FileError>(ToolFaults&)> run;
    };
    const Case cases[] = {
        {"scrambling a file with two names",
         [&](ToolFaults&) -> std::optional<FileError> {
             try {
                 scrambleFile(file, 4321, true);
             } catch (const FileError& e) {
                 return e;
             }
             return std::nullopt;
         }},
        {"quelfin-convert --in-place on a file with two names",
         [&](ToolFaults&) {
             return convertInProcess({"--case=upper", "--in-place", file});
         }},
        {"desktop Save over a source with two names",
         [&](ToolFaults& t) -> std::optional<FileError> {
             t.shell.yesNoAnswers.push_back(true);
             onFileSave(t.shell);
             return t.shell.fileErrors.empty() ? std::nullopt
                                               : std::optional<FileError>(t.shell.fileErrors[0]);
         }},
    };
    for (const Case& c : cases) {
        const bool desktop = std::string(c.name).find("desktop") == 0;
        auto prepare = [&] {
            fresh();
            clearDirectory(stateHome.path());
            dir.write("in.txt", text);
            ::link(file.c_str(), twin.c_str());
            if (desktop) {
                // Opened and converted before the counting starts: only the Save is swept.
                shell.openChoices.push_back(choose(file));
                onFileOpen(shell);
                shell.caseAnswers.push_back(0);
                onConvCase(shell);
                ASSERT_EQ(g_bConverted, 1);
                shell = test::ScriptedShell();
            }
        };
        prepare();
        ASSERT_FALSE(c.run(*this));
        const std::string want = readFile(file);
        ASSERT_NE(want, text);
        resetWorkspace();
        auto records = [&] { return listRewrites().size(); };
        std::optional<FileError> error;
        Sweep sweep;
        sweep.name = c.name;
        sweep.prepare = prepare;
        sweep.run = [&] { error = c.run(*this); };
        sweep.check = [&](const Fault*, bool, Verdict& v) {
            v.file(twin, readFile(file), "both names the same bytes");
            if (!error) {
                v.file(file, want, "the rewritten file");
                // A recovery file that could not be removed stays as a record of a finished
                // rewrite, which --recover below only cleans up.
                v.that(records() == 0 || (records() == 1 &&
                                          lookAt(listRewrites().front()) == RewriteState::Finished),
                       "no record of an unfinished rewrite after one that succeeded");
            } else if (error->recoveryPath().empty()) {
                v.file(file, text, "a failure before the copy leaves the file as it was");
                v.that(records() == 0, "no record after a rewrite that never began");
            } else {
                v.that(readFile(error->recoveryPath()).compare(0, want.size(), want) == 0,
                       "the whole new content kept for recovery, before its record");
                v.that(records() == 1, "the record of the rewrite cut short");
            }
            resetWorkspace();
            for (const RewriteRecord& r : listRewrites()) {
                recover(r);
            }
            v.fileOneOf(file, {text, want}, "the file once recovered");
            v.that(records() == 0, "no record once recovered");
            v.that(
                namesBesides(dir, {"in.txt", "twin.txt", "___WORK1.TMP", "___WORK2.TMP"}).empty(),
                "nothing left behind");
        };
        sweep.lockErrors = !desktop;
        runSweep(sweep);
    }

    // Finishing an interrupted rewrite under every fault: it is finished, or still waits.
    std::string want;
    Sweep recovery;
    recovery.name = "finishing an interrupted rewrite in place";
    recovery.prepare = [&] {
        fresh();
        clearDirectory(stateHome.path());
        dir.write("in.txt", text);
        ::link(file.c_str(), twin.c_str());
        // A write of the copy failing stands for a kill during it: the first failing write
        // that leaves the copy cut short.
        for (std::uint64_t at = 1; at < 100; ++at) {
            fault::arm(fault::Plan{
                .failAt = at, .error = EIO, .onlyKind = true, .kind = fault::Call::Write});
            std::optional<FileError> e = convertInProcess({"--case=upper", "--in-place", file});
            fault::disarm();
            if (e && !e->recoveryPath().empty()) {
                want = readFile(e->recoveryPath()).substr(0, text.size());
                ASSERT_TRUE(readFile(file) != want) << "the copy was cut short";
                return;
            }
            if (!e) {
                // A failure the rewrite could do without (the state folder's index): again.
                dir.write("in.txt", text);
                continue;
            }
            ASSERT_TRUE(readFile(file) == text);
        }
        FAIL() << "no write cut the copy short";
    };
    recovery.run = [&] {
        for (const RewriteRecord& r : listRewrites()) {
            try {
                recover(r);
            } catch (const FileError&) {
                // The fault: checked below.
            }
        }
    };
    recovery.check = [&](const Fault*, bool, Verdict& v) {
        if (listRewrites().empty()) {
            v.file(file, want, "finished");
        }
        recovery.run();
        v.file(file, want, "finished by a later run");
        v.file(twin, want, "the second name too");
        v.that(listRewrites().empty(), "no record left");
        v.that(namesBesides(dir, {"in.txt", "twin.txt"}).empty(), "nothing left behind");
    };
    runSweep(recovery);
}

}  // namespace
}  // namespace quelfin::faults
