// Three rules of the sources, read from the tree.
//
// Includes run one way: core/ includes only core/, cli/ only core/ and cli/, gui/ only core/ and
// gui/; no Qt header outside gui/. (Each library's include roots make an upward include fail to
// compile as well; this finds one that a stray include root would let through.)
//
// Only the file layer (core/platform/) touches files. Every other C and C++ source of the
// programs (core/ outside platform/, gui/, cli/) goes through it, so that every open, read, write,
// sync, rename, remove and lock can be failed by the fault seam. Test scaffolding is exempt:
// tests/ and tools/ (development only) may write fixtures any way they like.
//
// The rule, on the text with comments and string literals removed:
//  - no include of <fcntl.h>, <sys/file.h>, <fstream> or <filesystem>;
//  - no name of a stream or Qt class that opens files (ofstream, ifstream, fstream, filebuf,
//    QFile, QSaveFile, QTemporaryFile, QTemporaryDir, QLockFile, QSettings) nor std::filesystem,
//    except QFile::encodeName and QFile::decodeName, which convert path names and touch no file;
//  - no call of a system or C library function that opens, creates, renames, removes, truncates,
//    syncs or locks files (open, creat, fopen, rename, unlink, remove, fsync, flock, mkstemp and
//    their relatives), whether plain (open(...)), global (::open(...)) or std:: qualified. A
//    member call (f.open(), p->remove()) or a call qualified by another scope (File::open()) is
//    not such a call, nor is a call of a lambda the same file declares under that name
//    (auto remove = [...]).
//
// No source of the programs (a .cpp or .h of core/, gui/ or cli/) is over 400 lines: a file that
// grows past that holds more than one thing, and is split by what its parts do.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace quelfin::faults {
namespace {

namespace fs = std::filesystem;

const std::set<std::string> kForbiddenNames = {
    "ofstream",  "ifstream",    "fstream",        "filebuf",       "basic_filebuf",
    "QFile",     "QSaveFile",   "QTemporaryFile", "QTemporaryDir", "QLockFile",
    "QSettings", "QFileDevice", "filesystem",
};

const std::set<std::string> kForbiddenCalls = {
    "open",   "openat",   "open64",    "creat",    "fopen",     "freopen",
    "fdopen", "tmpfile",  "rename",    "renameat", "renameat2", "link",
    "linkat", "symlink",  "unlink",    "unlinkat", "remove",    "rmdir",
    "mkdir",  "truncate", "ftruncate", "fsync",    "fdatasync", "sync_file_range",
    "flock",  "lockf",    "mkstemp",   "mkostemp", "mkstemps",  "mkdtemp",
};

const std::vector<std::string> kForbiddenIncludes = {"<fcntl.h>", "<sys/file.h>", "<fstream>",
                                                     "<filesystem>"};

// Members of the forbidden names that touch no file.
const std::set<std::string> kHarmlessMembers = {"QFile::encodeName", "QFile::decodeName"};

// The text with comments, string and character literals blanked (line breaks kept).
std::string stripCommentsAndLiterals(const std::string& text) {
    std::string out = text;
    std::size_t i = 0;
    auto blank = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to && k < out.size(); ++k) {
            if (out[k] != '\n') {
                out[k] = ' ';
            }
        }
    };
    while (i < text.size()) {
        if (text.compare(i, 2, "//") == 0) {
            std::size_t end = text.find('\n', i);
            end = end == std::string::npos ? text.size() : end;
            blank(i, end);
            i = end;
        } else if (text.compare(i, 2, "/*") == 0) {
            std::size_t end = text.find("*/", i + 2);
            end = end == std::string::npos ? text.size() : end + 2;
            blank(i, end);
            i = end;
        } else if (text[i] == 'R' && i + 1 < text.size() && text[i + 1] == '"' &&
                   (i == 0 || !(std::isalnum(static_cast<unsigned char>(text[i - 1])) ||
                                text[i - 1] == '_'))) {
            const std::size_t open = text.find('(', i + 2);
            if (open == std::string::npos) {
                break;
            }
            std::string close = ")";
            close.append(text, i + 2, open - i - 2);
            close += '"';
            std::size_t end = text.find(close, open);
            end = end == std::string::npos ? text.size() : end + close.size();
            blank(i, end);
            i = end;
        } else if (text[i] == '"' || text[i] == '\'') {
            const char quote = text[i];
            std::size_t k = i + 1;
            while (k < text.size() && text[k] != quote && text[k] != '\n') {
                k += text[k] == '\\' ? 2u : 1u;
            }
            blank(i, k + 1);
            i = k + 1;
        } else {
            ++i;
        }
    }
    return out;
}

bool isIdentifierChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The violations in one source text, as "line N: what".
std::vector<std::string> violations(const std::string& source) {
    std::vector<std::string> found;
    auto lineOf = [&](std::size_t at) {
        return 1 + static_cast<int>(std::count(
                       source.begin(), source.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
    };
    // Includes are looked for in the original text, whose <...> names are no literals.
    for (const std::string& include : kForbiddenIncludes) {
        for (std::size_t at = source.find(include); at != std::string::npos;
             at = source.find(include, at + 1)) {
            const std::size_t lineStart = source.rfind('\n', at) + 1;
            const std::string before = source.substr(lineStart, at - lineStart);
            if (before.find("#") != std::string::npos &&
                before.find("include") != std::string::npos) {
                found.push_back("line " + std::to_string(lineOf(at)) + ": #include " + include);
            }
        }
    }
    std::string text = stripCommentsAndLiterals(source);
    // Include lines were judged above; the header names in them are no uses.
    for (std::size_t line = 0; line < text.size();) {
        std::size_t end = text.find('\n', line);
        end = end == std::string::npos ? text.size() : end;
        const std::size_t first = text.find_first_not_of(" \t", line);
        if (first < end && text[first] == '#' &&
            text.substr(first, end - first).find("include") != std::string::npos) {
            std::fill(text.begin() + static_cast<std::ptrdiff_t>(line),
                      text.begin() + static_cast<std::ptrdiff_t>(end), ' ');
        }
        line = end + 1;
    }
    std::set<std::string> lambdas;
    for (std::size_t i = 0; i < text.size();) {
        if (!isIdentifierChar(text[i]) || (i > 0 && isIdentifierChar(text[i - 1]))) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && isIdentifierChar(text[end])) {
            ++end;
        }
        const std::string word = text.substr(i, end - i);
        // What stands before the word (blanks skipped) and after it.
        std::size_t b = i;
        while (b > 0 && (text[b - 1] == ' ' || text[b - 1] == '\t' || text[b - 1] == '\n')) {
            --b;
        }
        std::size_t a = end;
        while (a < text.size() && (text[a] == ' ' || text[a] == '\t' || text[a] == '\n')) {
            ++a;
        }
        const bool isCall = a < text.size() && text[a] == '(';
        if (b >= 4 && text.compare(b - 4, 4, "auto") == 0 && a < text.size() && text[a] == '=') {
            lambdas.insert(word);
        }
        std::string qualified = word;
        if (a + 1 < text.size() && text.compare(a, 2, "::") == 0) {
            std::size_t m = a + 2;
            while (m < text.size() && isIdentifierChar(text[m])) {
                ++m;
            }
            qualified = word + "::" + text.substr(a + 2, m - a - 2);
        }
        if (kForbiddenNames.count(word) > 0 && kHarmlessMembers.count(qualified) == 0) {
            found.push_back("line " + std::to_string(lineOf(i)) + ": " + word);
        } else if (isCall && kForbiddenCalls.count(word) > 0 && lambdas.count(word) == 0) {
            bool member =
                (b >= 1 && text[b - 1] == '.') || (b >= 2 && text.compare(b - 2, 2, "->") == 0);
            bool otherScope = false;
            if (b >= 2 && text.compare(b - 2, 2, "::") == 0) {
                std::size_t q = b - 2;
                while (q > 0 && (text[q - 1] == ' ' || text[q - 1] == '\t')) {
                    --q;
                }
                std::size_t qs = q;
                while (qs > 0 && isIdentifierChar(text[qs - 1])) {
                    --qs;
                }
                const std::string scope = text.substr(qs, q - qs);
                otherScope = !scope.empty() && scope != "std";
            }
            // A declaration or definition of a function of that name ("void remove(") is no call
            // of the system's; a type name right before the word tells it.
            bool declaration = false;
            if (!member && !otherScope && b > 0 && isIdentifierChar(text[b - 1])) {
                std::size_t ps = b;
                while (ps > 0 && isIdentifierChar(text[ps - 1])) {
                    --ps;
                }
                const std::string previous = text.substr(ps, b - ps);
                declaration = previous != "return" && previous != "co_return" &&
                              previous != "throw" && previous != "else" && previous != "do";
            }
            if (!member && !otherScope && !declaration) {
                found.push_back("line " + std::to_string(lineOf(i)) + ": call of " + word + "()");
            }
        }
        i = end;
    }
    return found;
}

TEST(SourceScan, TheRuleTellsCallsOfTheSystemFromEverythingElse) {
    struct Case {
        const char* code;
        bool flagged;
    };
    const Case cases[] = {
        {"int fd = ::open(path, O_RDONLY);", true},
        {"int fd = open(path, O_RDONLY);", true},
        {"if (fsync (fd) != 0) {}", true},
        {"std::remove(path.c_str());", true},
        {"return rename(a, b);", true},
        {"std::ofstream out(path);", true},
        {"QFile::exists(name);", true},
        {"QSaveFile file(name);", true},
        {"std::filesystem::rename(a, b);", true},
        {"#include <fcntl.h>", true},
        {"#include <fstream>", true},
        {"#include <QFile>\nQString p = QFile::decodeName(b);", false},
        {"int t = mkstemp(pattern);", true},
        {"flock(fd, LOCK_EX);", true},
        {"File f = File::open(path, OpenMode::Read);", false},
        {"file.close(); input->remove(x); stream.open();", false},
        {"removeFile(path); renameFile(a, b); onFileOpen(shell);", false},
        {"// rename(a, b) in a comment\n/* ::unlink(p) */", false},
        {"const char* s = \"unlink(p) fopen(\";", false},
        {"auto remove = [](const std::string& p) {}; remove(p);", false},
        {"void rename(const std::string& to);", false},
        {"QFileDialog dialog; QFileInfo info;", false},
        {"QString p = QFile::decodeName(bytes); QFile::encodeName(p);", false},
        {"QFile file(p); file.open(QIODevice::ReadOnly);", true},
        {"bool opened = isOpen(); int opener(int);", false},
        {"char c = '('; open_count++;", false},
        {"auto s = R\"(fopen(x))\";", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(!violations(c.code).empty(), c.flagged);
    }
}

bool isExempt(const std::string& rel) {
    auto under = [&](const char* dir) { return rel.rfind(dir, 0) == 0; };
    return under("core/platform/") || under("tests/") || under("tools/");
}

TEST(SourceScan, NoFileOutsideTheFileLayerTouchesFilesByItself) {
    const fs::path root = QUELFIN_SOURCE_DIR;
    std::vector<std::string> all;
    std::size_t scanned = 0;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it) {
        const fs::path& path = it->path();
        const std::string name = path.filename().string();
        if (it->is_directory()) {
            // Hidden folders and build trees are not sources.
            if (name[0] == '.' || fs::exists(path / "CMakeCache.txt")) {
                it.disable_recursion_pending();
            }
            continue;
        }
        const std::string ext = path.extension().string();
        if (ext != ".cpp" && ext != ".h" && ext != ".cc" && ext != ".hpp" && ext != ".c") {
            continue;
        }
        const std::string rel = fs::relative(path, root).string();
        if (isExempt(rel)) {
            continue;
        }
        ++scanned;
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        for (const std::string& v : violations(text.str())) {
            all.push_back(rel + ", " + v);
        }
    }
    EXPECT_GT(scanned, 20u) << "the program's sources were not found under " << root;
    std::string list;
    for (const std::string& v : all) {
        list += "\n  " + v;
    }
    EXPECT_TRUE(all.empty()) << "files touched outside core/platform/:" << list;
}

// The layers whose include roots a layer may use.
const std::vector<std::pair<std::string, std::vector<std::string>>> kLayers = {
    {"core", {"core"}},
    {"cli", {"core", "cli"}},
    {"gui", {"core", "gui"}},
};

// The quoted and angled includes of a source text, in order.
std::vector<std::string> includesOf(const std::string& text) {
    std::vector<std::string> found;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t hash = line.find_first_not_of(" \t");
        if (hash == std::string::npos || line[hash] != '#') {
            continue;
        }
        const std::size_t word = line.find("include", hash);
        const std::size_t open = line.find_first_of("\"<", word);
        if (word == std::string::npos || open == std::string::npos) {
            continue;
        }
        const std::size_t close = line.find(line[open] == '<' ? '>' : '"', open + 1);
        if (close != std::string::npos) {
            found.push_back(line.substr(open, close - open + 1));
        }
    }
    return found;
}

// The .cpp and .h files of one layer of the programs (core, gui or cli).
std::vector<fs::path> sourcesOf(const fs::path& root, const std::string& layer) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(root / layer)) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h")) {
            found.push_back(entry.path());
        }
    }
    return found;
}

TEST(SourceScan, IncludesRunFromTheDesktopAndTheCommandLineDownToTheCore) {
    const fs::path root = QUELFIN_SOURCE_DIR;
    const std::vector<std::string> roots = {"core", "gui", "cli"};
    std::vector<std::string> wrong;
    std::size_t scanned = 0;
    for (const auto& [layer, allowed] : kLayers) {
        for (const fs::path& path : sourcesOf(root, layer)) {
            ++scanned;
            std::ifstream in(path, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            const std::string rel = fs::relative(path, root).string();
            for (const std::string& include : includesOf(text.str())) {
                const std::string name = include.substr(1, include.size() - 2);
                if (include[0] == '<') {
                    if (layer != "gui" && name.size() > 1 && name[0] == 'Q' &&
                        std::isupper(static_cast<unsigned char>(name[1]))) {
                        wrong.push_back(rel + ": Qt header " + include);
                    }
                    continue;
                }
                if (name.find("..") != std::string::npos) {
                    wrong.push_back(rel + ": " + include + " climbs out of its folder");
                    continue;
                }
                if (fs::exists(path.parent_path() / name)) {
                    continue;  // beside the file
                }
                for (const std::string& r : roots) {
                    if (fs::exists(root / r / name) &&
                        std::find(allowed.begin(), allowed.end(), r) == allowed.end()) {
                        wrong.push_back(rel + ": " + include + " is of " + r + "/");
                    }
                }
            }
        }
    }
    EXPECT_GT(scanned, 40u) << "the layers were not found under " << root;
    std::string list;
    for (const std::string& w : wrong) {
        list += "\n  " + w;
    }
    EXPECT_TRUE(wrong.empty()) << "includes running the wrong way:" << list;
}

TEST(SourceScan, NoSourceOfTheProgramsIsOver400Lines) {
    constexpr std::size_t kMostLines = 400;
    const fs::path root = QUELFIN_SOURCE_DIR;
    std::vector<std::string> tooLong;
    std::size_t scanned = 0;
    for (const char* layer : {"core", "gui", "cli"}) {
        for (const fs::path& path : sourcesOf(root, layer)) {
            ++scanned;
            std::ifstream in(path, std::ios::binary);
            std::size_t lines = 0;
            bool open = false;  // a last line without its line feed counts too
            for (char c; in.get(c);) {
                lines += c == '\n' ? 1u : 0u;
                open = c != '\n';
            }
            lines += open ? 1u : 0u;
            if (lines > kMostLines) {
                tooLong.push_back(fs::relative(path, root).string() + ": " + std::to_string(lines) +
                                  " lines");
            }
        }
    }
    EXPECT_GT(scanned, 40u) << "the layers were not found under " << root;
    std::string list;
    for (const std::string& l : tooLong) {
        list += "\n  " + l;
    }
    EXPECT_TRUE(tooLong.empty()) << "sources over " << kMostLines << " lines:" << list;
}

}  // namespace
}  // namespace quelfin::faults
