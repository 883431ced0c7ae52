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
    }
    return "access";
}

FileError::FileError(FileOp op, std::string path, int error)
    : std::runtime_error(std::string("cannot ") + fileOpName(op) + " " + path + ": " +
                         std::strerror(error)),
      op_(op),
      path_(std::move(path)),
      error_(error) {}

std::string FileError::reason() const {
    return std::strerror(error_);
}

}  // namespace quelfin
