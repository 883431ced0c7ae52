/*
 * Builds the message a FileError carries and the words it is made of. Both constructors pass
 * through describe(), which puts together the operation's name and the quoted path, or a fixed
 * sentence for a FileProblem, and hands the result to std::runtime_error as what().
 */
#include "platform/fileerror.h"

#include <cerrno>
#include <cstdio>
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
    // Reached only by a value outside the enumerators.
    return "access";
}

// A first pass picks the form, a second escapes. A backslash alone keeps the plain form, where a
// shell takes it literally, but must be doubled inside $'...'. Bytes are compared as unsigned, so
// those from 0x80 up, such as UTF-8 sequences, pass through unchanged.
std::string quotedName(const std::string& name) {
    bool plain = true;
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        plain = plain && b >= 0x20 && b != 0x7F && c != '\'';
    }
    if (plain) {
        return "'" + name + "'";
    }
    std::string out = "$'";
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        switch (c) {
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\'':
                out += "\\'";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                if (b < 0x20 || b == 0x7F) {
                    char octal[8];
                    // Always three digits, so that a digit following in the name is not read as
                    // part of the escape: byte 0x1B before "1" gives \0331.
                    std::snprintf(octal, sizeof octal, "\\%03o", b);
                    out += octal;
                } else {
                    out += c;
                }
        }
    }
    return out + "'";
}

namespace {

// With a problem set, op and error play no part in the text; without one it reads like "cannot
// open 'a.txt': Permission denied".
std::string describe(FileOp op, const std::string& path, int error, FileProblem problem) {
    switch (problem) {
        case FileProblem::Changed:
            return quotedName(path) + " changed while it was read; it is left as it is";
        case FileProblem::Unfinished:
            return quotedName(path) +
                   " has an interrupted rewrite; quelfin-convert --recover finishes it";
        case FileProblem::Stale:
            return quotedName(path) +
                   " changed after its rewrite was interrupted, or the recovery file is "
                   "damaged; it is left as it is";
        case FileProblem::None:
            break;
    }
    return std::string("cannot ") + fileOpName(op) + " " + quotedName(path) + ": " +
           std::strerror(error);
}

}  // namespace

// The base class is initialized before the members, so describe() sees path before it is moved
// into path_.
FileError::FileError(FileOp op, std::string path, int error)
    : std::runtime_error(describe(op, path, error, FileProblem::None)),
      op_(op),
      path_(std::move(path)),
      error_(error) {}

FileError::FileError(FileOp op, std::string path, FileProblem problem)
    : std::runtime_error(describe(op, path, 0, problem)),
      op_(op),
      path_(std::move(path)),
      error_(0),
      problem_(problem) {}

// Speaks only for a failed system call; for a FileProblem error_ is 0 and the explanation is in
// what().
std::string FileError::reason() const {
    return std::strerror(error_);
}

}  // namespace quelfin
