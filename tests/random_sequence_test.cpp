// A seeded run draws the same numbers on every system: the engine's rand()
// is the GNU C library's generator, on Linux the library's own, in the
// Windows build its port (platform/random_win32.cpp). One table checks both.
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(RandomSequence, SeedsGiveTheGnuSequence) {
    struct Case {
        unsigned seed;
        int first, second, thousandth;
    };
    // The GNU C library's rand() after srand(seed); 0 seeds as 1.
    const Case cases[] = {
        {1u, 1804289383, 846930886, 1143565421},
        {7u, 1045618677, 1863967299, 1850767143},
        {0u, 1804289383, 846930886, 1143565421},
        {2147483647u, 1065668062, 2142264300, 1698607095},
    };
    for (const Case& c : cases) {
        std::srand(c.seed);
        EXPECT_EQ(std::rand(), c.first) << c.seed;
        EXPECT_EQ(std::rand(), c.second) << c.seed;
        for (int i = 2; i < 999; ++i) std::rand();
        EXPECT_EQ(std::rand(), c.thousandth) << c.seed;
    }
}

}  // namespace
