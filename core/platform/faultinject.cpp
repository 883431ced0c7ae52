/*
 * Makes file calls fail on demand and pretends that the system lacks certain features. arm() sets
 * a plan and restarts the counts, then check() counts the calls the plan covers and, at the chosen
 * one, returns the plan's error or ends the process. Independently of that, a set of quirk bits,
 * filled by emulate() or from the environment, says which behaviours to imitate. All of it is
 * state shared by the whole process.
 */
#include "platform/faultinject.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace quelfin::fault {

bool g_armed = false;
std::uint32_t g_quirks = 0;

namespace {
Plan g_plan;
std::uint64_t g_calls = 0;
std::uint64_t g_faults = 0;
Call g_injected = Call::Open;
}  // namespace

void arm(const Plan& plan) {
    // Both counts restart, so failAt is relative to this call; g_injected keeps its old value
    // until the next fault.
    g_plan = plan;
    g_calls = 0;
    g_faults = 0;
    g_armed = true;
}

void disarm() {
    // The plan and counts stay, so the counts can still be read afterwards.
    g_armed = false;
}

std::uint64_t callCount() {
    return g_calls;
}

std::uint64_t faultsInjected() {
    return g_faults;
}

Call injectedCall() {
    return g_injected;
}

const char* callName(Call call) {
    switch (call) {
        case Call::Open:
            return "open";
        case Call::Read:
            return "read";
        case Call::Write:
            return "write";
        case Call::Sync:
            return "sync";
        case Call::Close:
            return "close";
        case Call::Rename:
            return "rename";
        case Call::Remove:
            return "remove";
        case Call::Lock:
            return "lock";
    }
    return "call";
}

int check(Call call) {
    // Calls of other kinds are not even counted: with kind Write and failAt 2, the sequence open,
    // write, read, write fails at the last.
    if (g_plan.onlyKind && call != g_plan.kind) {
        return 0;
    }
    ++g_calls;
    // A failAt of 0 only counts, which tells how many calls a run makes. The count passes any
    // other value once, so a plan fails a single call.
    if (g_plan.failAt == 0 || g_calls != g_plan.failAt) {
        return 0;
    }
    if (g_plan.die) {
        // Ends at once, without exit handlers or flushing of stdio buffers, as a crash would.
        _exit(70);
    }
    ++g_faults;
    g_injected = call;
    return g_plan.error;
}

void armFromEnvironment() {
    const char* at = std::getenv("QUELFIN_CRASH_AT");
    if (at == nullptr || *at == '\0') {
        return;
    }
    Plan plan;
    // Text that does not start with a number gives 0, so nothing dies and calls are only counted.
    plan.failAt = std::strtoull(at, nullptr, 10);
    plan.die = true;
    arm(plan);
}

void emulate(Quirk quirk, bool on) {
    // Each quirk has the bit at its enum value: value 2 is mask 4.
    const std::uint32_t bit = 1u << static_cast<unsigned>(quirk);
    g_quirks = on ? (g_quirks | bit) : (g_quirks & ~bit);
}

namespace {
bool g_busyOne = false;
std::uint64_t g_busyDevice = 0, g_busyInode = 0;
}  // namespace

void emulateNone() {
    g_quirks = 0;
    g_busyOne = false;
}

void emulateBusyFile(std::uint64_t device, std::uint64_t inode) {
    // Turns the quirk on first, then narrows it to one file, identified by device and inode so
    // that any path to it matches.
    emulate(Quirk::BusyTarget);
    g_busyOne = true;
    g_busyDevice = device;
    g_busyInode = inode;
}

bool busyFile(std::uint64_t device, std::uint64_t inode) {
    // Without a chosen file, every file counts as busy while the quirk is on.
    return emulated(Quirk::BusyTarget) &&
           (!g_busyOne || (device == g_busyDevice && inode == g_busyInode));
}

bool emulateFromEnvironment() {
    const char* list = std::getenv("QUELFIN_EMULATE");
    if (list == nullptr) {
        return true;
    }
    static const struct {
        const char* name;
        Quirk quirk;
    } kNames[] = {
        {"no-rename-flags", Quirk::NoRenameFlags},   {"no-hard-links", Quirk::NoHardLinks},
        {"no-unnamed-files", Quirk::NoUnnamedFiles}, {"no-birth-times", Quirk::NoBirthTimes},
        {"no-xattrs", Quirk::NoExtendedAttributes},  {"no-allocation", Quirk::NoAllocation},
        {"busy-target", Quirk::BusyTarget},
    };
    std::string rest = list;
    bool known = true;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string name = rest.substr(0, comma);
        rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
        // An empty name, as between two commas, is accepted and does nothing.
        bool found = name.empty();
        if (name.rfind("busy-target=", 0) == 0) {
            // Only the file at the path given (resolved now) is busy, as one bind-mounted file.
            struct stat st;
            found = ::stat(name.substr(12).c_str(), &st) == 0;
            if (found) {
                emulateBusyFile(st.st_dev, st.st_ino);
            }
        }
        for (const auto& n : kNames) {
            if (name == n.name) {
                emulate(n.quirk);
                found = true;
            }
        }
        // An unknown name makes the result false but does not stop the loop, so the names around
        // it still take effect.
        known = known && found;
    }
    return known;
}

}  // namespace quelfin::fault
