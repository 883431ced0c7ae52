/*
 * Turns a failed file operation, its path and its errno value into the text that FileError carries
 * as a std::runtime_error. The usual message names the operation, the path and the system's
 * reason; Changed and Recovered get whole sentences of their own.
 */
#include "workspace/platform/fileerror.h"

#include <cstring>

namespace quelfin {

const char* fileOpName(FileOp op) {
    switch (op) {
        case FileOp::Open:
            return "open";
        case FileOp::Create:
            return "create";
        case FileOp::Read:
            return "read";
        case FileOp::Write:
            return "write";
        case FileOp::Sync:
            return "sync";
        case FileOp::Close:
            return "close";
        case FileOp::Rename:
            return "rename";
        case FileOp::Remove:
            return "remove";
        case FileOp::Lock:
            return "lock";
        case FileOp::Stat:
            return "stat";
        case FileOp::Changed:
            return "replace";
        case FileOp::Recovered:
            return "rewrite";
    }
    // An op without a case above still gets a word that fits after "cannot".
    return "access";
}

namespace {

std::string describe(FileOp op, const std::string& path, int error) {
    switch (op) {
        case FileOp::Changed:
            return "'" + path + "' changed while it was read; it is left as it is";
        case FileOp::Recovered:
            return "'" + path +
                   "': finished the interrupted rewrite of an earlier run; nothing else was done";
        default:
            // Open on a.txt with ENOENT starts "cannot open 'a.txt': ".
            return std::string("cannot ") + fileOpName(op) + " '" + path +
                   "': " + std::strerror(error);
    }
}

}  // namespace

// The base is built before the members, so describe reads path before it is moved into path_.
FileError::FileError(FileOp op, std::string path, int error)
    : std::runtime_error(describe(op, path, error)),
      op_(op),
      path_(std::move(path)),
      error_(error) {}

std::string FileError::reason() const {
    return std::strerror(error_);
}

}  // namespace quelfin
