#pragma once
// The one error type of the file layer: which operation failed, on which file, and why.

#include <stdexcept>
#include <string>

namespace quelfin {

enum class FileOp {
    Open,
    Create,
    Read,
    Write,
    Sync,
    Close,
    Rename,
    Remove,
    Lock,
    Stat,
};

// Why an operation stopped when no system call failed (error() is then 0): the file is not as the
// operation needs it. It is left as it is.
enum class FileProblem {
    None,        // a system call failed with error()
    Changed,     // the file changed while it was read
    Unfinished,  // the file has an interrupted rewrite in place; quelfin-convert --recover
                 // finishes it
    Stale,       // an interrupted rewrite cannot be finished: the file changed since, or the
                 // recovery file is damaged; the recovery file is kept (recoveryPath())
};

// A name for a message, between single quotes as a shell takes it back ('a b.txt'); a name with
// control bytes or a quote in the $'...' form, each such byte escaped (\n, \t, \ooo), so that a
// message never carries a raw control byte to the terminal.
std::string quotedName(const std::string& name);

// Short English name of an operation ("open", "create", ...), for logs and the command line.
const char* fileOpName(FileOp op);

class FileError : public std::runtime_error {
public:
    // error is the errno value the system gave.
    FileError(FileOp op, std::string path, int error);
    FileError(FileOp op, std::string path, FileProblem problem);

    FileOp op() const { return op_; }
    FileProblem problem() const { return problem_; }
    const std::string& path() const { return path_; }
    int error() const { return error_; }
    // The system's text for error (strerror), e.g. "Permission denied".
    std::string reason() const;
    // For a rewrite in place that failed during its copy, or one that cannot be finished: the
    // recovery file that holds the complete new content (quelfin-convert --recover finishes the
    // rewrite from it where it can).
    const std::string& recoveryPath() const { return recoveryPath_; }
    FileError& withRecovery(std::string contentPath) {
        recoveryPath_ = std::move(contentPath);
        return *this;
    }
    // True when the file named is an existing one that could not be replaced, false when a new
    // file could not be made (or for any other failure).
    bool existingTarget() const { return existingTarget_; }
    FileError& onExistingTarget() {
        existingTarget_ = true;
        return *this;
    }

private:
    FileOp op_;
    std::string path_;
    int error_;
    FileProblem problem_ = FileProblem::None;
    std::string recoveryPath_;
    bool existingTarget_ = false;
};

}  // namespace quelfin
