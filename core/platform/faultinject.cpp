#include "platform/faultinject.h"

#include <unistd.h>

#include <cstdlib>

namespace quelfin::fault {

bool g_armed = false;

namespace {
Plan g_plan;
std::uint64_t g_calls = 0;
std::uint64_t g_faults = 0;
Call g_injected = Call::Open;
}  // namespace

void arm(const Plan& plan) {
    g_plan = plan;
    g_calls = 0;
    g_faults = 0;
    g_armed = true;
}

void disarm() {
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
    if (g_plan.onlyKind && call != g_plan.kind) {
        return 0;
    }
    ++g_calls;
    if (g_plan.failAt == 0 || g_calls != g_plan.failAt) {
        return 0;
    }
    if (g_plan.die) {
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
    plan.failAt = std::strtoull(at, nullptr, 10);
    plan.die = true;
    arm(plan);
}

}  // namespace quelfin::fault
