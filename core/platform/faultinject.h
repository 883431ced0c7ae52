#pragma once
// The fault-injection seam of the file layer. Disarmed it costs one predictable branch per call.
// Armed, it counts every call of the file layer and makes the chosen one fail with a chosen
// errno (or ends the process with _exit, for crash tests).

#include <cstdint>

#include <cstddef>

namespace quelfin {

// Sets the size of the file layer's I/O buffers (at least 1 byte): the tests set it down to 1, 2
// or 3 bytes so that CR LF pairs, lead and trail bytes and piece ends fall across buffer edges.
void setIoBufferSize(std::size_t bytes);

}  // namespace quelfin

namespace quelfin::fault {

enum class Call : std::uint8_t { Open, Read, Write, Sync, Close, Rename, Remove, Lock };

struct Plan {
    std::uint64_t failAt = 0;  // 1-based index of the call to fail; 0 never
    int error = 0;             // errno to report (EIO, ENOSPC, EACCES, EBUSY ...)
    bool onlyKind = false;     // count only calls of kind `kind`
    Call kind = Call::Open;
    bool die = false;  // _exit(70) instead of failing
};

// True while a plan is armed or calls are being counted.
extern bool g_armed;

// Starts counting calls from 0 under plan (failAt 0: count only).
void arm(const Plan& plan);
void disarm();
// Calls counted since arm().
std::uint64_t callCount();
// Faults injected since arm() (0 or 1 per plan).
std::uint64_t faultsInjected();
// The kind of the call the fault was injected at (meaningful once faultsInjected() is 1).
Call injectedCall();
// "open", "read", "write", ... for messages.
const char* callName(Call call);

// Called by the file layer before each system call; returns the errno to fail with, or 0.
int check(Call call);

// The errno an armed plan asks for at this call, or 0; one predictable branch when disarmed.
inline int injected(Call call) {
    return g_armed ? check(call) : 0;
}

// Reads QUELFIN_CRASH_AT=N (die at the Nth call) from the environment of a test build's process.
void armFromEnvironment();

// File systems the tests cannot mount: the file layer behaves as on one that lacks a feature (the
// call fails with the error such a file system gives), whether or not a plan is armed.
enum class Quirk : std::uint8_t {
    NoRenameFlags,         // renameat2 with a flag: EINVAL (exFAT, many FUSE file systems)
    NoHardLinks,           // linkat: EPERM (exFAT)
    NoUnnamedFiles,        // O_TMPFILE: EOPNOTSUPP
    NoBirthTimes,          // statx gives no birth time (ext4 with 128-byte inodes)
    NoExtendedAttributes,  // every extended attribute call: ENOTSUP
    NoAllocation,          // fallocate: EOPNOTSUPP
    BusyTarget,            // a rename onto an existing name: EBUSY (a bind-mounted file)
};

extern std::uint32_t g_quirks;

// With BusyTarget: only renames onto this file (device and inode) are refused; all of them when
// none is given.
void emulateBusyFile(std::uint64_t device, std::uint64_t inode);
bool busyFile(std::uint64_t device, std::uint64_t inode);

void emulate(Quirk quirk, bool on = true);
// Every quirk off.
void emulateNone();
inline bool emulated(Quirk quirk) {
    return (g_quirks & (1u << static_cast<unsigned>(quirk))) != 0;
}
// Reads QUELFIN_EMULATE (a comma-separated list: no-rename-flags, no-hard-links,
// no-unnamed-files, no-birth-times, no-xattrs, no-allocation, busy-target, busy-target=PATH for
// the one file at PATH); false when it names something else.
bool emulateFromEnvironment();

}  // namespace quelfin::fault
