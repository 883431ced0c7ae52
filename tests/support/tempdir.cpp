/*
 * Gives each test its own directory on disk and small helpers to fill and inspect it. The
 * constructor creates it and the destructor clears it away, so the object must outlive every use
 * of its paths.
 */
#include "support/tempdir.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace quelfin::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    const char* base = std::getenv("QUELFIN_TEST_TMP");
    fs::path root = base != nullptr ? fs::path(base) : fs::temp_directory_path();
    fs::create_directories(root);
    std::string pattern = (root / "t-XXXXXX").string();
    // mkdtemp replaces the X's in pattern itself, so pattern then holds the real name.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed under " + root.string());
    }
    path_ = pattern + "/";
}

TempDir::~TempDir() {
    // Error codes instead of exceptions here, because a throw from a destructor would end the test
    // program.
    std::error_code ec;
    // Give back write permission that a test may have taken away, so everything can be removed.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        // Done before increment steps into the directory, which needs read and search permission.
        // Symlinks are skipped because chmod would follow them out of the tree.
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            ::chmod(it->path().c_str(), 0700);
        }
    }
    ::chmod(path_.c_str(), 0700);
    fs::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& name, const std::string& bytes) const {
    std::string full = file(name);
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Also catches a failed open, for instance when name lies in a subdirectory that doesn't
    // exist.
    if (!out) {
        throw std::runtime_error("cannot write " + full);
    }
    return full;
}

std::vector<std::string> TempDir::list() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified, so tests could not compare the list unsorted.
    std::sort(names.begin(), names.end());
    return names;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool fileExists(const std::string& path) {
    struct stat st;
    // lstat doesn't follow links, so a dangling symlink counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace quelfin::test
