#pragma once
// The profile's options put back before a test, as they are before the program loads them.

#include "workspace/settings.h"

namespace quelfin::test {

// Sets every option of the settings table to 0 (their value before loading).
inline void resetOptions() {
    for (const SettingEntry& row : settingTable()) {
        if (row.value != nullptr) {
            *row.value = 0;
        }
    }
}

}  // namespace quelfin::test
