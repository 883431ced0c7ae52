// quelfin-convert among other programs: runs on one file at the same time are each applied or
// refused, never applied to a copy another run already replaced; a file another program writes
// while it is read is left as that program leaves it; FIFOs are written into or refused without
// waiting; a profile that is no file hangs nothing.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "cli/process.h"
#include "engine/sink.h"
#include "options.h"
#include "pipeline.h"
#include "scramble/scramble.h"
#include "support/tempdir.h"

namespace quelfin::cli {
namespace {

using test::readFile;
using test::TempDir;

// What quelfin-convert --in-place makes of text (CR LF line ends already) with the steps.
std::string applied(const std::string& text, const Args& steps) {
    const std::vector<Step> resolved = resolveSteps(parseOptions(steps));
    MemorySink out;
    const ChainRecipe recipe = chainRecipe(resolved);
    Chain chain(recipe, out);
    chain.input().write(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    chain.input().finish();
    return std::string(out.bytes.begin(), out.bytes.end());
}

// Stops a child that waits on a FIFO for ever, so that a hang fails the test instead.
void limitTime() {
    ::alarm(20);
}

// Lets a reader still waiting for a writer of the FIFO go (it then reads the end at once).
void releaseReader(const std::string& fifo) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) {
        ::close(fd);
    }
}

constexpr int kRounds = 25;

class ConcurrencyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::mkdir(config.c_str(), 0700), 0);
        ::setenv("XDG_STATE_HOME", dir.file("state").c_str(), 1);
    }
    // Runs each argument list at once, in a process of its own; the results in the same order.
    std::vector<Result> together(const std::vector<Args>& runs) {
        std::vector<Started> started;
        for (const Args& args : runs) {
            started.push_back(start(args, RunOptions("", config)));
        }
        std::vector<Result> results;
        for (Started& s : started) {
            results.push_back(finish(s));
        }
        return results;
    }
    void scrambleTogether();
    void convertTogether();
    static bool refusedAsBusy(const Result& r) {
        return r.status == 1 && r.err.find("Device or resource busy") != std::string::npos;
    }

    TempDir dir;
    const std::string config = dir.file("config");
};

// Rounds of twenty scramblings of one file at once, under numbers whose key bytes have equal
// halves: then every scrambling is swap(b) ^ K, two of them give b ^ K1 ^ K2, and the file holds
// exactly the scramblings that succeeded, in any order. One lost to another's copy would show.
TEST_F(ConcurrencyTest, ScramblingsAtOnceAreEachAppliedOrRefused) {
    // Short runs, many rounds: the gaps a lost update needs are short too.
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        scrambleTogether();
        if (HasFailure()) {
            break;
        }
    }
}

void ConcurrencyTest::scrambleTogether() {
    std::string text;
    for (int i = 0; text.size() < 8192; ++i) {
        text += static_cast<char>(i * 7);
    }
    const std::string file = dir.write("data.bin", text);
    std::vector<Args> runs;
    std::vector<unsigned char> keys;
    for (unsigned i = 0; i < 20; ++i) {
        const unsigned key = (i % 16) * 0x11;  // 0x00, 0x11, ... 0xFF
        const unsigned number = key + 1 + (i / 16) * 256;
        ASSERT_EQ(cryptKey(number), key);
        runs.push_back({"--scramble=" + std::to_string(number), file});
        keys.push_back(static_cast<unsigned char>(key));
    }
    const std::vector<Result> results = together(runs);
    unsigned succeeded = 0;
    unsigned char all = 0;
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (results[i].status == 0) {
            ++succeeded;
            all ^= keys[i];
        } else {
            EXPECT_TRUE(refusedAsBusy(results[i])) << results[i].err;
        }
    }
    ASSERT_GT(succeeded, 0u);
    std::string want = text;
    for (char& c : want) {
        auto b = static_cast<unsigned char>(c);
        if (succeeded % 2 == 1) {
            b = static_cast<unsigned char>((b << 4) | (b >> 4));
        }
        c = static_cast<char>(b ^ all);
    }
    EXPECT_TRUE(readFile(file) == want) << succeeded << " scramblings succeeded";
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"config", "data.bin"}));
}

// Rounds of twenty conversions of one file at once, drawn from three pairs of steps on separate
// parts of the text: the file must equal the successful runs' steps applied in some order.
TEST_F(ConcurrencyTest, ConversionsInPlaceAtOnceAreEachAppliedOrRefused) {
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        convertTogether();
        if (HasFailure()) {
            break;
        }
    }
}

void ConcurrencyTest::convertTogether() {
    const std::vector<Args> kinds = {
        {"--kana=to-hiragana"}, {"--kana=to-katakana"}, {"--width=0,0,1,0,0"},
        {"--width=0,0,2,0,0"},  {"--tabs-to-commas"},   {"--commas-to-tabs"},
    };
    // カタ ひら abc, tab and comma; and a long tail so that each run takes a while.
    std::string line = "\x83\x4A\x83\x5E \x82\xD0\x82\xE7 abc\t,x\r\n";
    std::string text;
    while (text.size() < 8192) {
        text += line;
    }
    const std::string file = dir.write("t.txt", text);
    std::vector<Args> runs;
    std::vector<std::size_t> kindOf;
    for (std::size_t i = 0; i < 20; ++i) {
        kindOf.push_back((i * 5) % kinds.size());
        Args a = kinds[kindOf.back()];
        a.insert(a.end(), {"--in-place", file});
        runs.push_back(a);
    }
    const std::vector<Result> results = together(runs);
    std::vector<int> counts(kinds.size(), 0);
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (results[i].status == 0) {
            ++counts[kindOf[i]];
        } else {
            EXPECT_TRUE(refusedAsBusy(results[i])) << results[i].err;
        }
    }
    // Every text the successful runs can give, applied in any order (on one line: the steps
    // treat every line alike).
    std::map<std::pair<std::string, std::size_t>, std::string> cache;
    auto step = [&](const std::string& text, std::size_t k) -> const std::string& {
        auto [it, fresh] = cache.try_emplace({text, k});
        if (fresh) {
            it->second = applied(text, kinds[k]);
        }
        return it->second;
    };
    std::set<std::pair<std::vector<int>, std::string>> seen;
    std::vector<std::pair<std::vector<int>, std::string>> todo = {{counts, line}};
    std::set<std::string> finals;
    while (!todo.empty()) {
        auto [left, now] = todo.back();
        todo.pop_back();
        if (!seen.insert({left, now}).second) {
            continue;
        }
        bool any = false;
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            if (left[k] > 0) {
                any = true;
                std::vector<int> next = left;
                --next[k];
                todo.push_back({next, step(now, k)});
            }
        }
        if (!any) {
            finals.insert(now);
        }
    }
    const std::string result = readFile(file);
    const std::string firstLine = result.substr(0, result.find('\n') + 1);
    EXPECT_TRUE(finals.count(firstLine) == 1)
        << "a run's step is missing or applied to a stale copy";
    std::string whole;
    while (whole.size() < result.size()) {
        whole += firstLine;
    }
    EXPECT_TRUE(result == whole) << "every line alike";
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"config", "t.txt"}));
}

// Another program appends to the file while it is read: the file is not replaced, and every
// line the other program wrote is there.
TEST_F(ConcurrencyTest, AFileAppendedToWhileItIsReadIsLeftAsTheWriterLeavesIt) {
    std::string text;
    while (text.size() < (24u << 20)) {
        text += "a line of text\tto convert\r\n";
    }
    const std::string file = dir.write("log.txt", text);
    std::atomic<bool> done{false};
    std::atomic<int> appended{0};
    std::thread writer([&] {
        const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND);
        while (!done) {
            if (::write(fd, "appended\r\n", 10) == 10) {
                ++appended;
            }
            ::usleep(100);
        }
        ::close(fd);
    });
    const Result r = run({"--tabs-to-spaces", "--in-place", file}, RunOptions("", config));
    done = true;
    writer.join();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("changed while it was read"), std::string::npos) << r.err;
    const std::string now = readFile(file);
    EXPECT_TRUE(now.compare(0, text.size(), text) == 0) << "the old text, unconverted";
    EXPECT_EQ(now.size() - text.size(), static_cast<std::size_t>(appended) * 10)
        << "every appended line is there";
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"config", "log.txt"}));
}

TEST_F(ConcurrencyTest, FifosAreWrittenIntoOrRefusedWithoutWaiting) {
    const std::string in = dir.write("in.txt", "a\tb\n");
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    RunOptions o("", config);
    o.inChild = limitTime;
    // Nobody reads it: --in-place and the scrambler refuse it at once.
    for (const Args& args :
         {Args{"--case=upper", "--in-place", fifo}, Args{"--scramble=5", fifo}}) {
        const Result r = run(args, o);
        EXPECT_EQ(r.status, 1) << "status 142 would be a hang ended by the alarm";
        EXPECT_NE(r.err.find("Operation not supported"), std::string::npos) << r.err;
    }
    // -o waits for a reader, as cat > FIFO does, and gives it everything.
    std::string received;
    std::thread reader([&] {
        ::usleep(200000);
        const int fd = ::open(fifo.c_str(), O_RDONLY);
        char buffer[256];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
            received.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fd);
    });
    Result r = run({"--tabs-to-commas", in, "-o", fifo}, o);
    releaseReader(fifo);
    reader.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(received, "a,b\r\n");
    // A reader that goes away early: the output is not all delivered, which is a failure.
    std::thread quitter([&] {
        const int fd = ::open(fifo.c_str(), O_RDONLY);
        char buffer[16];
        [[maybe_unused]] ssize_t n = ::read(fd, buffer, sizeof buffer);
        ::close(fd);
    });
    const std::string large = dir.write("large.txt", std::string(4u << 20, 'x'));
    r = run({large, "-o", fifo}, o);
    releaseReader(fifo);
    quitter.join();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Broken pipe"), std::string::npos) << r.err;
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(ConcurrencyTest, AProfileThatIsNoFileHangsNothing) {
    RunOptions o("x\ty\n", config);
    o.inChild = limitTime;
    ASSERT_EQ(::mkfifo((config + "/quelfin.ini").c_str(), 0600), 0);
    Result r = run({"--tabs-to-spaces", "--case"}, o);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "X   Y\r\n") << "the defaults: tab width 4, upper case";
    ::unlink((config + "/quelfin.ini").c_str());
    ASSERT_EQ(::symlink("/dev/zero", (config + "/quelfin.ini").c_str()), 0);
    r = run({"--tabs-to-spaces", "--case"}, o);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "X   Y\r\n");
}

}  // namespace
}  // namespace quelfin::cli
