/*
 * Checks the scrambling arithmetic in memory, from the key through single bytes to whole buffers.
 * Fixed values pin the key and byte rules, which then serve as the reference for
 * ScrambleTransform.
 */
#include "scramble/scramble.h"

#include <gtest/gtest.h>

#include <vector>

namespace quelfin {
namespace {

TEST(CryptKey, IsTheLowByteOfNumberPlus511) {
    const struct {
        std::uint32_t number;
        unsigned char key;
    } cases[] = {
        {0, 0xFF},           {1, 0x00},   {2, 0x01},    {255, 0xFE},
        {256, 0xFF},         {257, 0x00}, {1234, 0xD1}, {9999, (9999 + 511) % 256},
        {0xFFFFFFFFu, 0xFE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(cryptKey(c.number), c.key);
    }
}

TEST(ByteRules, EncryptXorsThenSwapsAndRestoreSwapsThenXors) {
    // This pair also fixes the order of steps: swapping 41 first would give 14 ^ D1 = C5.
    EXPECT_EQ(encryptByte(0x41, 0xD1), 0x09);  // 0x41 ^ 0xD1 = 0x90
    EXPECT_EQ(restoreByte(0x09, 0xD1), 0x41);
    EXPECT_EQ(encryptByte(0x12, 0x00), 0x21);
    EXPECT_EQ(restoreByte(0x12, 0xFF), 0xDE);  // 0x21 ^ 0xFF
    // Covers all 65,536 pairs in both directions. The counters are unsigned because an unsigned
    // char could never reach 256.
    for (unsigned key = 0; key < 256; ++key) {
        for (unsigned b = 0; b < 256; ++b) {
            const auto k = static_cast<unsigned char>(key);
            const auto x = static_cast<unsigned char>(b);
            ASSERT_EQ(restoreByte(encryptByte(x, k), k), x);
            ASSERT_EQ(encryptByte(restoreByte(x, k), k), x);
        }
    }
}

TEST(ScrambleTransform, TableFollowsTheByteRules) {
    for (std::uint32_t number : {0u, 1u, 1234u, 9999u}) {
        SCOPED_TRACE(number);
        std::vector<unsigned char> all(256);
        for (unsigned b = 0; b < 256; ++b) {
            all[b] = static_cast<unsigned char>(b);
        }
        // convert overwrites its buffer, so each direction gets its own copy.
        std::vector<unsigned char> enc = all;
        ScrambleTransform(number, true).convert(enc.data(), enc.size());
        std::vector<unsigned char> res = all;
        ScrambleTransform(number, false).convert(res.data(), res.size());
        for (unsigned b = 0; b < 256; ++b) {
            ASSERT_EQ(enc[b], encryptByte(all[b], cryptKey(number)));
            ASSERT_EQ(res[b], restoreByte(all[b], cryptKey(number)));
        }
    }
}

}  // namespace
}  // namespace quelfin
