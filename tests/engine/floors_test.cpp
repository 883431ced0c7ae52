// The floors of the core, read from the tree: text, then platform, then the engine, then the
// workspace, then convert, view and scramble side by side. A folder of the core includes only
// its own floor's folder and the floors below (and Highway); no folder of the top floor includes
// another. A transform (a class deriving from one of the engine's transform shapes) and what its
// source includes stay below the workspace, so that the conversions stand on the engine alone.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace quelfin::test {
namespace {

namespace fs = std::filesystem;

const std::map<std::string, int> kFloors = {
    {"text", 0},    {"platform", 1}, {"engine", 2},   {"workspace", 3},
    {"convert", 4}, {"view", 4},     {"scramble", 4},
};

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The folders of the includes "folder/name" of a source.
std::vector<std::string> includedFolders(const std::string& text) {
    static const std::regex include(R"re(#include\s+"([a-z]+)/[^"]+")re");
    std::vector<std::string> folders;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), include);
         it != std::sregex_iterator(); ++it) {
        folders.push_back((*it)[1]);
    }
    return folders;
}

std::vector<fs::path> coreSources() {
    std::vector<fs::path> sources;
    for (const auto& entry :
         fs::recursive_directory_iterator(fs::path(QUELFIN_SOURCE_DIR) / "core")) {
        const fs::path& p = entry.path();
        if (p.extension() == ".h" || p.extension() == ".cpp") {
            sources.push_back(p);
        }
    }
    return sources;
}

TEST(Floors, EachFolderOfTheCoreIncludesOnlyItsFloorAndTheOnesBelow) {
    const std::vector<fs::path> sources = coreSources();
    ASSERT_GT(sources.size(), 40u);
    for (const fs::path& source : sources) {
        const std::string folder = source.parent_path().filename().string();
        ASSERT_TRUE(kFloors.count(folder)) << "a folder of the core without a floor: " << folder;
        for (const std::string& included : includedFolders(readAll(source))) {
            if (included == "hwy" || included == folder) {
                continue;
            }
            ASSERT_TRUE(kFloors.count(included)) << source << " includes " << included << "/";
            EXPECT_LT(kFloors.at(included), kFloors.at(folder))
                << source << " includes " << included << "/, which is not below it";
        }
    }
}

TEST(Floors, TransformsStandOnTheEngineAlone) {
    static const std::regex shape(
        R"(:\s*public\s+(PieceTransform|BlockTransform|TableTransform)\b)");
    int transforms = 0;
    for (const fs::path& source : coreSources()) {
        if (source.extension() != ".h" || !std::regex_search(readAll(source), shape)) {
            continue;
        }
        ++transforms;
        fs::path implementation = source;
        implementation.replace_extension(".cpp");
        for (const fs::path& part : {source, implementation}) {
            if (!fs::exists(part)) {
                continue;
            }
            for (const std::string& included : includedFolders(readAll(part))) {
                EXPECT_TRUE(included == "hwy" || kFloors.at(included) <= kFloors.at("engine") ||
                            included == part.parent_path().filename().string())
                    << part << " includes " << included << "/";
            }
        }
    }
    EXPECT_GE(transforms, 7);  // the table transform, width, symbol, case, kana, tabs, scramble
}

}  // namespace
}  // namespace quelfin::test
