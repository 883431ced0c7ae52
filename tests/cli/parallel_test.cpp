// Every step works within one line: a file cut after line feeds by GNU parallel, converted part
// by part in processes of their own and joined in order, gives the bytes of one run.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gen-corpus/corpus.h"
#include "support/sanitized.h"
#include "support/tempdir.h"

namespace quelfin::cli {
namespace {

using test::readFile;

TEST(ParallelTest, PartsCutAfterLineFeedsGiveTheBytesOfOneRun) {
    if (test::kSanitized) {
        GTEST_SKIP() << "some 500 processes: checked in the plain build";
    }
    ASSERT_EQ(std::system("parallel --version >/dev/null 2>&1"), 0)
        << "GNU parallel is missing (scripts/install-deps installs it)";
    test::TempDir dir;
    const std::vector<unsigned char> text = corpus::make(17, 3u << 20);
    const std::string in = dir.write("in.txt", std::string(text.begin(), text.end()));
    const std::vector<std::string> steps = {
        "",
        "--width=1,1,1,1,1",
        "--width=2,3,2,2,2",
        "--width=0,1,2,2,0",
        "--symbol=1,1,1,1,1,1,1",
        "--symbol=2,2,2,2,2,2,2",
        "--case=upper",
        "--case=lower",
        "--kana=to-hiragana",
        "--kana=to-katakana",
        "--tabs-to-spaces --tab-width=4",
        "--tabs-to-spaces --tab-width=7",
        "--tabs-to-commas",
        "--commas-to-tabs",
        "--width=1,1,1,1,1 --tabs-to-commas --kana=to-katakana --tabs-to-spaces --tab-width=8",
    };
    for (const std::string& s : steps) {
        SCOPED_TRACE(s.empty() ? "no step" : s);
        const std::string one = dir.file("one.txt");
        const std::string parts = dir.file("parts.txt");
        const std::string program = std::string("'") + QUELFIN_CONVERT + "' " + s;
        ASSERT_EQ(std::system((program + " '" + in + "' -o '" + one + "'").c_str()), 0);
        // Blocks of 100 kB: some thirty parts, each ending after a line feed.
        ASSERT_EQ(std::system(("parallel --will-cite --pipe --block 100k -k " + program + " <'" +
                               in + "' >'" + parts + "'")
                                  .c_str()),
                  0);
        EXPECT_TRUE(readFile(one) == readFile(parts));
    }
}

}  // namespace
}  // namespace quelfin::cli
