#pragma once
// A new file that nobody else can see until it is complete: an unnamed O_TMPFILE in a directory
// (or, where the file system has none, a 0600 name ".quelfin-XXXXXX" made with O_EXCL), locked
// from the start, and given its name at the end in one rename.

#include <sys/types.h>

#include <string>

#include "platform/file.h"

namespace quelfin {

class NewFile {
public:
    NewFile() = default;
    // Creates the file in dir with mode (less the umask), read-write, locked. Failures name
    // errorName (the file the user knows) and raise FileError(Create).
    static NewFile create(const File& dir, mode_t mode, const std::string& errorName);

    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&& other) noexcept;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile();  // an unnamed file vanishes; a fallback name is removed unless the file was named

    bool isOpen() const { return file_.isOpen(); }
    File& file() { return file_; }

    // Names the file name in dir: it is linked under a temporary name (unless it has one
    // already) and renamed over name. With replace false an existing name is not replaced
    // (EEXIST). Failures raise FileError(Rename) naming errorName; the file then stays unnamed.
    // check, when given, runs right before the rename and may throw to stop it.
    template <typename Check>
    void name(const std::string& name, bool replace, Check check);
    void name(const std::string& name, bool replace) {
        this->name(name, replace, [] {});
    }

private:
    void createNamed(int& error, int& fd);
    void checkNamed();
    void copyToNamed();
    void linkTemporary();
    void renameTo(const std::string& name, bool replace);
    void dropTemporary() noexcept;

    const File* dir_ = nullptr;
    File file_;
    std::string tempName_;  // its name in dir_ while it has a temporary one
    std::string errorName_;
    mode_t mode_ = 0600;
    bool marked_ = false;  // carries kTemporaryMark until it has its final name
};

template <typename Check>
void NewFile::name(const std::string& name, bool replace, Check check) {
    linkTemporary();
    try {
        check();
        renameTo(name, replace);
    } catch (...) {
        dropTemporary();
        throw;
    }
}

// True when the name in a directory has the form the file layer gives its named temporary files:
// ".quelfin-tmp-", twelve letters or digits and four more that check them (a form nobody picks
// by accident).
bool isTemporaryName(const std::string& name);
// A new name of that form.
std::string temporaryName();
// n letters or digits from the kernel's randomness: names nobody else can predict.
std::string randomLetters(std::size_t n);
// The extended attribute that marks a named temporary file as the file layer's.
inline constexpr const char* kTemporaryMark = "user.quelfin.temporary";

}  // namespace quelfin
