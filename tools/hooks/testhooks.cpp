// Test hooks linked into the programs that only the fault and crash tests use (a copy of
// quelfin-convert, the desktop Save driver of tools/stress); the installed programs have none of
// them. Before main runs, the environment may arm the file layer:
//
//   QUELFIN_CRASH_AT=N        end the process with _exit(70) at its Nth file call
//   QUELFIN_FAIL_AT=N         fail the Nth file call with errno QUELFIN_FAIL_ERRNO (default EIO)
//   QUELFIN_FAIL_LOCKS=1      count (and fail) only the lock calls
//   QUELFIN_COUNT_CALLS=PATH  at exit, write "calls faults" (the calls counted, the faults
//                             injected) to PATH
//   QUELFIN_EMULATE=LIST      behave as on a file system without the features listed
//                             (faultinject.h: no-rename-flags, no-hard-links, ...)

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/faultinject.h"

namespace {

const char* g_countPath = nullptr;

void writeCount() {
    if (std::FILE* out = std::fopen(g_countPath, "w")) {
        std::fprintf(out, "%llu %llu\n",
                     static_cast<unsigned long long>(quelfin::fault::callCount()),
                     static_cast<unsigned long long>(quelfin::fault::faultsInjected()));
        std::fclose(out);
    }
}

bool armFromTestEnvironment() {
    using namespace quelfin;
    if (std::getenv("QUELFIN_CRASH_AT") != nullptr) {
        fault::armFromEnvironment();
    } else {
        fault::Plan plan;
        if (const char* at = std::getenv("QUELFIN_FAIL_AT")) {
            plan.failAt = std::strtoull(at, nullptr, 10);
            const char* error = std::getenv("QUELFIN_FAIL_ERRNO");
            plan.error = error != nullptr ? std::atoi(error) : EIO;
        }
        if (std::getenv("QUELFIN_FAIL_LOCKS") != nullptr) {
            plan.onlyKind = true;
            plan.kind = fault::Call::Lock;
        }
        fault::arm(plan);
    }
    if (!fault::emulateFromEnvironment()) {
        std::fprintf(stderr, "unknown QUELFIN_EMULATE entry\n");
        std::exit(2);
    }
    g_countPath = std::getenv("QUELFIN_COUNT_CALLS");
    if (g_countPath != nullptr) {
        std::atexit(writeCount);
    }
    return true;
}

[[maybe_unused]] const bool g_armed = armFromTestEnvironment();

}  // namespace
