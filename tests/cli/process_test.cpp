// quelfin-convert run as a process: exact bytes of each step, standard input and output, the
// profile, files written whole or not at all, exit status and messages, memory.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "cli/malformed.h"
#include "cli/process.h"
#include "engine/sink.h"
#include "options.h"
#include "pipeline.h"
#include "platform/file.h"
#include "scramble/scramble.h"
#include "scramble/unwritable.h"
#include "support/bytes.h"
#include "support/sanitized.h"
#include "support/tempdir.h"

namespace quelfin::cli {
namespace {

using test::hex;
using test::readFile;
using test::TempDir;
using test::toHex;
using Args = std::vector<std::string>;

using test::kSanitized;

// Each byte is computed from its own value and the number alone, with no state carried along and
// no change in length. Going through unsigned char keeps bytes from 0x80 up from turning negative
// on the way in.
std::string scrambled(std::string s, std::uint32_t number, bool encrypt) {
    for (char& c : s) {
        const auto b = static_cast<unsigned char>(c);
        c = static_cast<char>(encrypt ? encryptByte(b, cryptKey(number))
                                      : restoreByte(b, cryptKey(number)));
    }
    return s;
}

// The mask drops the file type and keeps the permission bits together with set-user-ID,
// set-group-ID and sticky. A symbolic link is followed. If stat() fails, the zeroed structure
// makes the result 0, which matches none of the modes the tests ask for.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Every test gets its own directory with an empty config directory inside it, which the child sees
// as XDG_CONFIG_HOME. That is why "config" turns up in the directory listings below. The child's
// captured streams lie in another temporary directory, owned by its Started value, and so do not
// appear there.
class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::mkdir(config.c_str(), 0700), 0); }

    Result convert(const Args& args, const std::string& input = "") {
        return run(args, RunOptions(input, config));
    }
    void writeProfile(const std::string& bytes) { dir.write("config/quelfin.ini", bytes); }

    // dir has to be declared before config, because members are initialised in the order of
    // declaration and config takes its path from dir.
    TempDir dir;
    const std::string config = dir.file("config");
};

TEST_F(ProcessTest, EachStepGivesItsExactBytes) {
    // Literals are split where a hex escape is followed by a character that is itself a hex digit:
    // in "\x1Ac" the c would be read as part of the escape. The strings with a NUL give their
    // length, 6 bytes in and 7 out, because a plain conversion from the literal would stop at the
    // NUL. In the tab cases a double-byte character fills two columns and a half-width one fills
    // one, so at width 4 they are followed by two and three spaces.
    const struct {
        const char* name;
        Args args;
        std::string input;
        std::string want;
    } cases[] = {
        {"no step: line ends as the open copy leaves them",
         {},
         "a\nb\r\nc\r\r\nd\re",
         "a\r\nb\r\nc\r\r\nd\re"},
        {"NUL and 0x1A are ordinary bytes",
         {},
         std::string("a\0b\x1A"
                     "c\n",
                     6),
         std::string("a\0b\x1A"
                     "c\r\n",
                     7)},
        {"tabs to spaces, width 4",
         {"--tabs-to-spaces", "--tab-width=4"},
         "\tx\nab\tc\nabcd\t|\n\t\t|\n",
         "    x\r\nab  c\r\nabcd    |\r\n        |\r\n"},
        {"tabs to spaces after double-byte and half-width",
         {"--tabs-to-spaces", "--tab-width=4"},
         "\x82\xA0\t|\n\xB1\t|\n",
         "\x82\xA0  |\r\n\xB1   |\r\n"},  // あ, ｱ
        {"tabs to spaces, width 8",
         {"--tab-width=8", "--tabs-to-spaces"},
         "abc\t|\n",
         "abc     |\r\n"},
        {"tab width below 1 leaves tabs",
         {"--tabs-to-spaces", "--tab-width=0"},
         "a\tb\n",
         "a\tb\r\n"},
        {"tab width from the profile default", {"--tabs-to-spaces"}, "\t|", "    |"},
        {"tabs to commas", {"--tabs-to-commas"}, "a\tb,c\n", "a,b,c\r\n"},
        {"commas to tabs keeps ， and ､",
         {"--commas-to-tabs"},
         "a,b\x81\x43\xA4\n",
         "a\tb\x81\x43\xA4\r\n"},
        {"upper case, one-byte and full-width",
         {"--case=upper"},
         "ab\x82\x81Z\n",
         "AB\x82\x60Z\r\n"},  // ａ -> Ａ
        {"lower case", {"--case=lower"}, "AB\x82\x60z\n", "ab\x82\x81z\r\n"},
        {"katakana to hiragana",
         {"--kana=to-hiragana"},
         "\x83\x41\x83\x4B\n",
         "\x82\xA0\x82\xAA\r\n"},  // アガ -> あが
        {"hiragana to katakana", {"--kana=to-katakana"}, "\x82\xA0\n", "\x83\x41\r\n"},
        {"letters and digits to full width",
         {"--width=0,0,1,1,0"},
         "Aa1\n",
         "\x82\x60\x82\x81\x82\x50\r\n"},
        {"letters and digits to half width",
         {"--width=0,0,2,2,0"},
         "\x82\x60\x82\x81\x82\x50\n",
         "Aa1\r\n"},
        {"half-width katakana to full width joins the mark",
         {"--width=0,1,0,0,0"},
         "\xB6\xDE\xB1\n",
         "\x83\x4B\x83\x41\r\n"},  // ｶﾞｱ -> ガア
        {"hiragana to half-width katakana with the mark",
         {"--width=1,0,0,0,0"},
         "\x82\xAA\n",
         "\xB6\xDE\r\n"},  // が -> ｶﾞ
        {"values without meaning convert nothing",
         {"--width=7,-1,9,3,2147483647"},
         "\x82\xAA\xB6\xDE"
         "A\x82\x60"
         "1\n",
         "\x82\xAA\xB6\xDE"
         "A\x82\x60"
         "1\r\n"},
        {"symbols of group 6 to double-byte",
         {"--symbol=0,0,0,0,0,1,0"},
         "!?,\n",
         "\x81\x49\x81\x48,\r\n"},
        {"steps run in their order", {"--tabs-to-commas", "--commas-to-tabs"}, "a\tb,c", "a\tb\tc"},
        {"the other order", {"--commas-to-tabs", "--tabs-to-commas"}, "a\tb,c", "a,b,c"},
        {"a step twice", {"--case=upper", "--case=lower"}, "aB", "ab"},
        {"， to a comma, then to a tab",
         {"--symbol=2,0,0,0,0,0,0", "--commas-to-tabs"},
         "a\x81\x43"
         "b\n",
         "a\tb\r\n"},
        {"empty input", {"--case=upper", "--tabs-to-commas"}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = convert(c.args, c.input);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        // Compared as hex, so that a mismatch shows line ends, control bytes and Shift_JIS
        // readably.
        EXPECT_EQ(toHex(r.out), toHex(c.want));
    }
}

TEST_F(ProcessTest, StepsWithoutValuesReadTheProfileAndNeverWriteIt) {
    // The profile the desktop program writes: Shift_JIS entry names, CR LF line ends.
    const std::string profile =
        "[TAB]\r\nTAB\x8C\x85\x90\x94=8\r\n[ALPHA]\r\nUP_LOW=1\r\n[CHG_STR]\r\nALPH=1\r\n"
        "NO=1\r\n[CHG_KIGOU]\r\nSW6=1\r\n[CHG_HIRAGANA]\r\nSW1=1\r\n";
    // The wanted bytes follow from the profile above. Width 8 puts seven spaces after the a, while
    // a given width of 2 puts one. UP_LOW=1 selects lower case, ALPH and NO send letters and
    // digits to full width, SW6 turns the ! into its double-byte form, and SW1=1 turns hiragana
    // into katakana.
    const struct {
        const char* name;
        Args args;
        std::string input;
        std::string want;
    } cases[] = {
        {"tab width", {"--tabs-to-spaces"}, "a\t|", "a       |"},
        {"a given tab width wins", {"--tabs-to-spaces", "--tab-width=2"}, "a\t|", "a |"},
        {"case", {"--case"}, "AbC", "abc"},
        {"width", {"--width"}, "A1", "\x82\x60\x82\x50"},
        {"symbol", {"--symbol"}, "!", "\x81\x49"},
        {"kana", {"--kana"}, "\x82\xA0", "\x83\x41"},
        {"given values win", {"--case=upper"}, "abc", "ABC"},
    };
    writeProfile(profile);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = convert(c.args, c.input);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(toHex(r.out), toHex(c.want));
    }
    // Checked once after all the runs, so a rewrite by any of them would show, even one that only
    // reordered entries or changed line ends.
    EXPECT_EQ(readFile(dir.file("config/quelfin.ini")), profile);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"config"}));

    // Without a profile the defaults hold: tab width 4, upper case, katakana to hiragana, and
    // width and symbol options that convert nothing. No profile is created.
    ::unlink(dir.file("config/quelfin.ini").c_str());
    // All five steps act on one short text. The tab after a becomes three spaces, then a and b
    // become capitals, and 83 41 becomes 82 A0. The full-width 82 60 and the ! come through
    // untouched, which shows that the width and symbol steps ran with values that convert nothing.
    const Result r = convert({"--tabs-to-spaces", "--case", "--kana", "--width", "--symbol"},
                             "a\tb\x83\x41\x82\x60!");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(toHex(r.out), toHex("A   B\x82\xA0\x82\x60!"));
    EXPECT_FALSE(test::fileExists(dir.file("config/quelfin.ini")));
}

TEST_F(ProcessTest, OutputFilesAreWrittenWhole) {
    // The parts below build on each other: in.txt is later rewritten in place as "a b" with CR LF,
    // and the runs to standard output and to the device read that new content. Moving a part
    // changes what the others must expect.
    const std::string in = dir.write("in.txt", "a\tb\n");
    // A new output file.
    Result r = convert({in, "-o", dir.file("new.txt"), "--tabs-to-commas"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir.file("new.txt")), "a,b\r\n");
    // An existing output is replaced and keeps its permission bits.
    const std::string old = dir.write("old.txt", "old content that is longer\n");
    ::chmod(old.c_str(), 0640);
    r = convert({"--case=upper", "-o", old, in});
    EXPECT_EQ(r.status, 0) << r.err;
    // The old content was longer than the new, so writing over it without cutting it off would
    // leave a tail here. The tab stays because the run has a case step and no tab step.
    EXPECT_EQ(readFile(old), "A\tB\r\n");
    EXPECT_EQ(modeOf(old), 0640u);
    // The output may be the input itself.
    r = convert({in, "-o", in, "--tabs-to-spaces", "--tab-width=2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(in), "a b\r\n");
    // Standard input to a file, a file to standard output.
    r = convert({"-", "-o", dir.file("fromstdin.txt")}, "x\n");
    EXPECT_EQ(readFile(dir.file("fromstdin.txt")), "x\r\n");
    r = convert({in, "-o", "-"});
    // The input already ends in CR LF by now, and the open copy adds no second CR to it.
    EXPECT_EQ(r.out, "a b\r\n");
    // A device is written into, not replaced.
    r = convert({in, "-o", "/dev/null"});
    EXPECT_EQ(r.status, 0);
    // Renaming a finished temporary file over the path, as a replacement would, could leave a
    // regular file where the character device was.
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"config", "fromstdin.txt", "in.txt", "new.txt",
                                                    "old.txt"}));
}

TEST_F(ProcessTest, InPlaceRewritesEachFileAndGoesOnAfterAFailure) {
    const std::string a = dir.write("a.txt", "a\tb\n");
    const std::string b = dir.write("b.txt", "\tc\r\n");
    ::chmod(b.c_str(), 0604);
    // The missing file stands between two good ones, so b.txt shows that the run went on after the
    // failure. The case step comes after the file names and still applies to both files, in its
    // place behind the tab step.
    const Result r =
        convert({"--in-place", "--tabs-to-spaces", a, dir.file("missing.txt"), b, "--case=upper"});
    // One failed file is enough for status 1, although the other two were converted.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quelfin-convert: cannot open '" + dir.file("missing.txt") +
                         "': No such file or directory\n");
    EXPECT_EQ(readFile(a), "A   B\r\n");
    EXPECT_EQ(readFile(b), "    C\r\n");
    // 0604 is an unusual mode, so the mode of a freshly made file would hardly match it by chance.
    EXPECT_EQ(modeOf(b), 0604u);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.txt", "b.txt", "config"}));
}

TEST_F(ProcessTest, SymbolicLinkAsOutputIsFollowedAndKept) {
    ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0700), 0);
    const std::string target = dir.write("sub/t.txt", "old\n");
    // The link's text is relative and is resolved from the directory that holds the link, not from
    // the child's working directory. A tool that read the link and used its text as it stands
    // would look in the wrong place.
    ASSERT_EQ(::symlink("sub/t.txt", dir.file("link").c_str()), 0);
    Result r = convert({"--in-place", "--case=upper", dir.file("link")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(target), "OLD\r\n");
    r = convert({"-o", dir.file("link")}, "new");
    EXPECT_EQ(readFile(target), "new");
    struct stat st {};
    // lstat() looks at the link itself. stat() would follow it and report a regular file even if
    // the link were intact.
    ASSERT_EQ(::lstat(dir.file("link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"config", "link", "sub"}));
}

TEST_F(ProcessTest, FileErrorsExitOneAndLeaveNoPartialOutput) {
    // 300001 bytes are three times the 100000-byte limit set in some cases below, so the output
    // cannot fit whichever way it is written.
    const std::string in = dir.write("in.txt", std::string(300000, 'a') + "\n");
    std::string lines;
    // Each line is 14 bytes and the text passes 5 MiB, so its output is well beyond the 3 MiB
    // limit of the chunk cases, while a good part can be written before the failure.
    while (lines.size() < (5u << 20)) {
        lines += "line\tof text\r\n";
    }
    const std::string large = dir.write("large.txt", lines);  // converted in chunks
    const std::string held = dir.write("held.txt", "held\n");
    // A flock() lock belongs to the open file description, so the child's own open of the same
    // path conflicts with it although this process is the child's parent. The descriptor stays
    // open until the loop is done, since closing it earlier would give up the lock.
    const int fd = ::open(held.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const std::string existing = dir.write("existing.txt", "keep me\n");
    const struct {
        const char* name;
        Args args;
        std::string message;
        // The empty default lets most cases leave the hook out, and start() skips an empty one.
        std::function<void()> inChild{};
    } cases[] = {
        {"missing input",
         {dir.file("nope.txt"), "-o", dir.file("out.txt")},
         "cannot open '" + dir.file("nope.txt") + "': No such file or directory"},
        {"input is a directory",
         {dir.path(), "-o", dir.file("out.txt")},
         "cannot open '" + dir.path() + "': Is a directory"},
        {"output in a missing directory",
         {in, "-o", dir.file("no/out.txt")},
         "cannot create '" + dir.file("no/out.txt") + "': No such file or directory"},
        {"output locked by another holder",
         {in, "-o", held},
         "cannot lock '" + held + "': Device or resource busy"},
        {"in place on a locked file",
         {"--in-place", "--case=upper", held},
         "cannot lock '" + held + "': Device or resource busy"},
        // The file size limit stops the write in the middle of the temporary file.
        {"write fails half-way",
         {"--case=upper", in, "-o", existing},
         "cannot write '" + existing + "': File too large",
         [] {
             ::signal(SIGXFSZ, SIG_IGN);
             // Past the limit the kernel sends SIGXFSZ, which would kill the child. With the
             // signal ignored, write() fails with EFBIG instead and the tool can report it. Both
             // the ignored signal and the limit survive exec, so setting them here reaches the
             // tool.
             struct rlimit limit = {100000, 100000};
             ::setrlimit(RLIMIT_FSIZE, &limit);
         }},
        {"in place write fails half-way",
         {"--in-place", "--case=upper", in},
         "cannot write '" + in + "': File too large",
         [] {
             ::signal(SIGXFSZ, SIG_IGN);
             struct rlimit limit = {100000, 100000};
             ::setrlimit(RLIMIT_FSIZE, &limit);
         }},
        {"write of chunks fails half-way",
         {"--case=upper", large, "-o", existing},
         "cannot write '" + existing + "': File too large",
         [] {
             ::signal(SIGXFSZ, SIG_IGN);
             // 3 MiB lets earlier chunks reach the file before a later one fails, so the error
             // comes up while the chunked conversion is under way.
             struct rlimit limit = {3 << 20, 3 << 20};
             ::setrlimit(RLIMIT_FSIZE, &limit);
         }},
        {"in place write of chunks fails half-way",
         {"--in-place", "--tabs-to-spaces", "--tab-width=2", large},
         "cannot write '" + large + "': File too large",
         [] {
             ::signal(SIGXFSZ, SIG_IGN);
             // At width 2 the tab after "line" becomes two spaces, so each line grows from 14 to
             // 15 bytes and the output passes the limit as surely as in the case before.
             struct rlimit limit = {3 << 20, 3 << 20};
             ::setrlimit(RLIMIT_FSIZE, &limit);
         }},
    };
    // Taken once before the loop. A failed run must change nothing, so every case starts from the
    // same files as the first one, and two cases can share existing.txt as their target.
    const std::vector<std::string> files = dir.list();
    const std::string inBytes = readFile(in);
    const std::string largeBytes = readFile(large);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions o("", config);
        o.inChild = c.inChild;
        const Result r = run(c.args, o);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "quelfin-convert: " + c.message + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(dir.list(), files) << "no output and no temporary file";
        EXPECT_EQ(readFile(in), inBytes);
        // Compared inside EXPECT_TRUE, so that a failure does not print megabytes of text.
        EXPECT_TRUE(readFile(large) == largeBytes);
        EXPECT_EQ(readFile(existing), "keep me\n");
        EXPECT_EQ(readFile(held), "held\n");
    }
    ::close(fd);
}

TEST_F(ProcessTest, StandardOutputFailures) {
    // A reader that went away ends the run quietly with status 1.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    RunOptions o("data\n", config);
    const int writeEnd = fds[1];
    // start() has already put the file on descriptor 1 when this runs, so the pipe's write end
    // takes its place. With the read end closed before the child exists, the first write finds no
    // reader.
    o.inChild = [writeEnd] { ::dup2(writeEnd, 1); };
    o.stdoutPath = "/dev/null";
    Result r = run({}, o);
    ::close(fds[1]);
    // A child killed by SIGPIPE would give 128 + 13 = 141, so status 1 shows that the tool met the
    // failed write itself and chose its exit.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    // Any other failure is reported.
    o = RunOptions("data\n", config);
    // Opening /dev/full succeeds and every write to it fails with ENOSPC, which gives a full disk
    // without filling one.
    o.stdoutPath = "/dev/full";
    r = run({}, o);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quelfin-convert: cannot write 'standard output': No space left on device\n");
}

TEST_F(ProcessTest, UsageErrorsExitTwoWithOneLineAndWriteNothing) {
    const std::string a = dir.write("a", "a\tb\n");
    const std::vector<std::string> files = dir.list();
    for (const Malformed& m : malformedCommandLines()) {
        Args args = m.args;
        std::string trace;
        for (const std::string& arg : args) {
            trace += arg + " ";
        }
        SCOPED_TRACE(trace);
        // Relative names land in a fresh working directory, checked to stay empty.
        RunOptions o("stdin data\n", config);
        const std::string cwd = dir.path();
        // The path is copied into the closure beforehand, so the child has nothing to allocate.
        // Status 99 tells a failed chdir() apart from the 2 that the test expects.
        o.inChild = [cwd] {
            if (::chdir(cwd.c_str()) != 0) {
                ::_exit(99);
            }
        };
        const Result r = run(args, o);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        ASSERT_FALSE(r.err.empty());
        // The first newline being the last byte means that the message is exactly one line and is
        // properly ended.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        // A search from position 0 backwards can match at the start alone, so this tests a prefix
        // without scanning the rest.
        EXPECT_EQ(r.err.rfind("quelfin-convert: ", 0), 0u) << r.err;
        EXPECT_EQ(dir.list(), files);
        EXPECT_EQ(readFile(a), "a\tb\n");
    }
}

TEST_F(ProcessTest, VersionAndShortHelpExitZero) {
    Result r = convert({"--version"});
    EXPECT_EQ(r.status, 0);
    // The whole line is compared, with the version taken from the build's own macro, so the test
    // needs no change when the version does.
    EXPECT_EQ(r.out, std::string("quelfin-convert (Quelfin) ") + QUELFIN_VERSION + "\n");
    r = convert({"-h"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, convert({"--help"}).out);
    // As an option's argument --help is a name: the output goes to a file called so.
    r = convert({"-o", dir.file("--help")}, "text\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir.file("--help")), "text\r\n");
}

TEST_F(ProcessTest, FileNamesInMessagesCarryNoControlBytes) {
    // Printed raw, these bytes would set a terminal's title and break the message into two lines.
    const std::string name = dir.file("evil\x1B]0;title\x07\nname");
    const Result r = convert({name, "-o", dir.file("out.txt")});
    EXPECT_EQ(r.status, 1);
    // A name with control bytes is put in the shell's $'...' form: 1B becomes \033, 07 becomes
    // \007 and the line feed becomes \n. Names without them appear in plain quotes, as the other
    // tests show.
    EXPECT_EQ(r.err, "quelfin-convert: cannot open $'" + dir.path() +
                         "evil\\033]0;title\\007\\nname': No such file or directory\n");
    // Option text gets the same quoting as file names, but the status is 2, because this is a
    // usage error and not a file error.
    const Result u = convert({"--bogus\x1B"});
    EXPECT_EQ(u.status, 2);
    EXPECT_EQ(u.err, "quelfin-convert: unknown option $'--bogus\\033'\n");
}

TEST_F(ProcessTest, HelpPrintsTheUsage) {
    const Result r = convert({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The first line is held to its exact wording and place. The loop below asks only that each
    // option is mentioned somewhere, so the rest of the text can be reworded freely.
    EXPECT_EQ(
        r.out.rfind("Usage: quelfin-convert [STEP...] [--tab-width=W] [INPUT] [-o OUTPUT]\n", 0),
        0u);
    for (const char* word : {"--in-place", "--scramble=N", "--restore=N", "--width=H,K,A,N,O",
                             "--symbol=S1,...,S7", "--case=upper|lower", "--tabs-to-spaces",
                             "--tabs-to-commas", "--commas-to-tabs", "--tab-width=W"}) {
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
    }
}

TEST_F(ProcessTest, ScrambleAndRestoreFilesInPlace) {
    // Past the scrambling dialog's 80-byte path limit.
    const std::string longName = std::string(100, 'n') + ".txt";
    const std::string a = dir.write("a.txt", "ABC\r\n");
    const std::string b = dir.write(longName, "plain\n");
    ::chmod(b.c_str(), 0640);
    Result r = convert({"--scramble=1234", a, b});
    EXPECT_EQ(r.status, 0) << r.err;
    // These literal bytes pin the result for the number 1234. The next check computes its
    // expectation with scrambled(), which calls the library's own byte functions, so a change in
    // those could pass there but not here. Five bytes stay five bytes.
    EXPECT_EQ(toHex(readFile(a)), toHex(hex("09 39 29 CD BD")));
    // The bare LF is scrambled as it is: scrambling works on the file's bytes and does not turn LF
    // into CR LF the way the conversion steps do.
    EXPECT_EQ(readFile(b), scrambled("plain\n", 1234, true));
    EXPECT_EQ(modeOf(b), 0640u);
    // A failure on one file leaves it alone; the others are still done.
    r = convert({"--restore=1234", a, dir.file("missing"), b});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quelfin-convert: cannot open '" + dir.file("missing") +
                         "': No such file or directory\n");
    EXPECT_EQ(readFile(a), "ABC\r\n");
    EXPECT_EQ(readFile(b), "plain\n");
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.txt", "config", longName}));
}

TEST_F(ProcessTest, ScrambleRefusesWhatItCannotRewrite) {
    const std::string ro = dir.write("ro.txt", "read only\n");
    const std::string in = dir.write("big.txt", std::string(300000, 'x'));
    test::Unwritable readOnly(ro);
    struct Case {
        const char* name;
        Args args;
        std::string message;
        // An empty hook by default, as in the test of file errors, so that only the case with a
        // size limit sets one.
        std::function<void()> inChild{};
    };
    std::vector<Case> cases = {
        {"a device",
         {"--scramble=1", "/dev/null"},
         "cannot open '/dev/null': Operation not supported"},
        {"write fails half-way",
         {"--scramble=1", in},
         "cannot write '" + in + "': File too large",
         [] {
             ::signal(SIGXFSZ, SIG_IGN);
             // The limit falls at a third of the 300000 bytes, so the failure comes after part of
             // the result was written. The check of big.txt below then shows that the original was
             // not touched by that part.
             struct rlimit limit = {100000, 100000};
             ::setrlimit(RLIMIT_FSIZE, &limit);
         }},
    };
    // The read-only case counts only where the file really cannot be written. Root, for one, can
    // write to it whatever its permission bits say, and the run would then succeed.
    if (readOnly.effective()) {
        // The message stops after the colon because the reason can differ with the way the file is
        // kept from being written. This is why the loop compares a prefix and not the whole text.
        cases.push_back({"a read-only file", {"--restore=1", ro}, "cannot open '" + ro + "': "});
    }
    const std::vector<std::string> files = dir.list();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions o("", config);
        o.inChild = c.inChild;
        const Result r = run(c.args, o);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("quelfin-convert: " + c.message, 0), 0u) << r.err;
        EXPECT_EQ(dir.list(), files);
        EXPECT_EQ(readFile(in), std::string(300000, 'x'));
        EXPECT_EQ(readFile(ro), "read only\n");
    }
}

// Standard input from a pipe: a child writes path into it.
std::function<void()> stdinFromPipe(const std::string& path) {
    // The hook runs in the child before exec and forks once more: the new process feeds the pipe,
    // while the one that becomes the tool keeps the read end as descriptor 0. It must also close
    // its own write end, or the tool would wait for an end of file that cannot come.
    return [path] {
        int fds[2];
        if (::pipe(fds) != 0) {
            ::_exit(98);
        }
        if (::fork() == 0) {
            ::close(fds[0]);
            const int in = ::open(path.c_str(), O_RDONLY);
            char buffer[65536];
            for (ssize_t n; (n = ::read(in, buffer, sizeof buffer)) > 0;) {
                // A write to a pipe may take fewer bytes than asked, so the rest is sent in
                // further calls until all n are gone.
                for (ssize_t done = 0; done < n;) {
                    const ssize_t w = ::write(fds[1], buffer + done, static_cast<size_t>(n - done));
                    // Stopping here closes the pipe early. The tool then sees a shorter input, and
                    // the comparison of the output fails.
                    if (w <= 0) {
                        ::_exit(1);
                    }
                    done += w;
                }
            }
            ::_exit(0);
        }
        ::dup2(fds[0], 0);
        ::close(fds[0]);
        ::close(fds[1]);
    };
}

// Inputs large enough to be converted in chunks on threads give the bytes of one stream, through
// every way in and out: a file to a file, in place, to standard output, and standard input from a
// pipe. The text has a line longer than a chunk, lone CRs, LFs without CR and no final LF.
TEST_F(ProcessTest, LargeInputsGiveTheBytesOfOneStream) {
    std::string text;
    for (int i = 0; text.size() < (6u << 20); ++i) {
        text += "ab\tc,d\x82\xA0\x83\x41\xB6\xDE!Zz";
        text += i % 7 == 0 ? "\n" : i % 11 == 0 ? "\r" : "\r\n";
        if (i == 50000) {
            text += std::string(1 << 20, '\x88') + "\x82\n";
        }
    }
    // The text ends in a lead byte with nothing after it, so the last chunk has to deal with half
    // a character at the end of the input.
    text += "\x82\xA0 no LF \x81";
    const std::string big = dir.write("big.txt", text);
    for (const Args& steps : {Args{"--case=upper"}, Args{"--tabs-to-commas", "--width=0,1,0,0,0",
                                                         "--tabs-to-spaces", "--tab-width=8"}}) {
        SCOPED_TRACE(steps.front());
        std::string want;
        {
            // The block closes this file before the tool opens the same path.
            File in = File::open(big, OpenMode::Read);
            MemorySink out;
            Parallelism one;
            one.threads = 1;
            // The reference is made in this process on one thread, from the same option parsing as
            // the tool uses. Both step lists give all their values, so a profile could not make
            // the two differ.
            convertStream(resolveSteps(parseOptions(steps)), in, out, one);
            want = test::toString(out.bytes);
        }
        // The steps go in front of the file arguments, so one lambda serves every way in and out.
        auto withSteps = [&](Args args) {
            args.insert(args.begin(), steps.begin(), steps.end());
            return args;
        };
        // A file to a file.
        Result r = convert(withSteps({big, "-o", dir.file("out.txt")}));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(readFile(dir.file("out.txt")) == want);
        // In place.
        dir.write("copy.txt", text);
        r = convert(withSteps({"--in-place", dir.file("copy.txt")}));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(readFile(dir.file("copy.txt")) == want);
        // To standard output, and from a pipe on standard input.
        for (const bool pipe : {false, true}) {
            SCOPED_TRACE(pipe ? "standard input from a pipe" : "to standard output");
            RunOptions o("", config);
            o.stdoutPath = dir.file("stdout.txt");
            if (pipe) {
                // The hook's pipe replaces the empty input file that start() had put on descriptor
                // 0. In the other round that empty file stays there unread, because the input is
                // named as a path.
                o.inChild = stdinFromPipe(big);
            }
            r = run(withSteps({pipe ? "-" : big}), o);
            EXPECT_EQ(r.status, 0) << r.err;
            // With stdoutPath set, finish() does not collect the output and r.out stays empty, so
            // the file is read here.
            EXPECT_TRUE(readFile(o.stdoutPath) == want);
        }
    }
}

// Memory stays small and does not grow with the file: 64 MiB through a line step, a block step
// and the scrambling.
TEST_F(ProcessTest, MemoryDoesNotGrowWithTheFile) {
    if (kSanitized) {
        GTEST_SKIP() << "the sanitizers' shadow memory counts in the resident size";
    }
    std::string line;
    for (int i = 0; i < 40; ++i) {
        line += "abc\tdef,\x82\xA0\x83\x41\xB6\xDE";
    }
    line += "\n";
    {
        const int fd = ::open(dir.file("big.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::string chunk;
        // Whole lines are added until the block passes 1 MiB, so each of the 64 copies starts at a
        // line start and the file is slightly larger than 64 MiB.
        while (chunk.size() < (1u << 20)) {
            chunk += line;
        }
        for (int i = 0; i < 64; ++i) {
            // A short write counts as a failure, because a smaller file would make the memory
            // check easier to pass.
            ASSERT_EQ(::write(fd, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
        }
        ::close(fd);
    }
    const std::string big = dir.file("big.txt");
    // The scrambling run rewrites big.txt in place, so the runs after it read scrambled bytes of
    // the same length. That does not matter to this test, which looks at the memory and the status
    // and not at the converted text.
    for (const Args& args :
         {Args{"--width=0,1,0,0,0", big, "-o", dir.file("out.txt")},
          Args{"--tabs-to-commas", "--tabs-to-spaces", big, "-o", "/dev/null"},
          Args{"--scramble=77", big}, Args{"--case=upper", big, "-o", dir.file("out.txt")},
          Args{"--tabs-to-spaces", "--tab-width=8", "--symbol=1,1,1,1,1,1,1", big, "-o",
               dir.file("out.txt")},
          Args{big, "-o", dir.file("out.txt")}}) {
        SCOPED_TRACE(args.front());
        // Measured by time(1), a small process: a child of this one would count this process's
        // pages from before its exec.
        RunOptions o("", config);
        o.program = "/usr/bin/time";
        // The format %M gives the largest resident size in KiB. Sending it to a file with -o keeps
        // it out of the captured standard error, and the tool's path and arguments follow as the
        // command to be measured.
        Args timed = {"-f", "%M", "-o", dir.file("rss"), QUELFIN_CONVERT};
        timed.insert(timed.end(), args.begin(), args.end());
        const Result r = run(timed, o);
        // time passes on the exit status of the command it ran, so this still checks the tool.
        EXPECT_EQ(r.status, 0) << r.err;
        // The bound is 16384 KiB, or 16 MiB, a quarter of the input. Holding the whole file in
        // memory would go far past it.
        EXPECT_LT(std::stol(readFile(dir.file("rss"))), 16 * 1024);
    }
}

}  // namespace
}  // namespace quelfin::cli
