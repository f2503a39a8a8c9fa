// The conversions of command numbers: total for every float, NaN and
// infinities included.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/convert.h"

namespace {

constexpr float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
constexpr float INFINITE = std::numeric_limits<float>::infinity();

TEST(CommandConversion, IntAndShortAreTotal) {
    const struct {
        float x;
        int32_t asInt;
        int16_t asShort;
    } cases[] = {
        {0.0f, 0, 0},
        {-0.0f, 0, 0},
        {0.5f, 0, 0},
        {-0.9f, 0, 0},
        {7.99f, 7, 7},
        {-7.99f, -7, -7},
        {32767.0f, 32767, 32767},
        // short() keeps the low 16 bits of int(), read as signed.
        {32768.0f, 32768, INT16_MIN},
        {-32769.0f, -32769, INT16_MAX},
        {65537.0f, 65537, 1},
        {65541.0f, 65541, 5},
        {70000.0f, 70000, 4464},
        {-70000.0f, -70000, -4464},
        {2147483520.0f, 2147483520, -128},
        // Beyond 32 bits int() saturates first.
        {2147483648.0f, INT32_MAX, -1},
        {-2147483648.0f, INT32_MIN, 0},
        {-3.0e9f, INT32_MIN, 0},
        {1.0e30f, INT32_MAX, -1},
        {INFINITE, INT32_MAX, -1},
        {-INFINITE, INT32_MIN, 0},
        {NOT_A_NUMBER, 0, 0},
        {-NOT_A_NUMBER, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CommandInt(c.x), c.asInt) << c.x;
        EXPECT_EQ(CommandShort(c.x), c.asShort) << c.x;
    }
}

// x != 0: only the two zeroes are false; NaN counts as true.
TEST(CommandConversion, FlagIsTrueForEverythingButZero) {
    EXPECT_EQ(CommandFlag(0.0f), 0);
    EXPECT_EQ(CommandFlag(-0.0f), 0);
    EXPECT_EQ(CommandFlag(0.5f), 1);
    EXPECT_EQ(CommandFlag(-1.0f), 1);
    EXPECT_EQ(CommandFlag(NOT_A_NUMBER), 1);
    EXPECT_EQ(CommandFlag(INFINITE), 1);
}

}  // namespace
