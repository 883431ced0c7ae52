#pragma once
// A fresh directory per test, removed with everything in it afterwards.

#include <string>
#include <vector>

namespace quelfin::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The directory, ending with "/".
    const std::string& path() const { return path_; }
    // path() + name.
    std::string file(const std::string& name) const { return path_ + name; }
    // Writes bytes to path() + name (raw, no translation) and returns the full path.
    std::string write(const std::string& name, const std::string& bytes) const;
    // The names in the directory, sorted, without "." and "..".
    std::vector<std::string> list() const;

private:
    std::string path_;
};

// The whole content of a file as bytes; throws std::runtime_error when it cannot be read.
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);

}  // namespace quelfin::test
