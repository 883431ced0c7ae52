/*
 * Each lookup goes through readProfile and find, and an empty result from find is replaced by
 * defaultValue.
 */
#include "support/profileread.h"

#include "platform/profiletext.h"

namespace quelfin::test {

std::int32_t getProfileInt(const std::string& path, const std::string& section,
                           const std::string& entry, std::int32_t defaultValue) {
    return profiletext::readProfile(path).find(section, entry).value_or(defaultValue);
}

}  // namespace quelfin::test
