// When a frame-clock step is due and where its next time goes.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/step_due.h"

namespace {

TEST(StepDue, EachRuleAtTheEdges) {
    const struct {
        int32_t next;
        uint32_t clock;
        cStepRule rule;
        bool due;
    } cases[] = {
        {1000, 999, STEP_ON_REACHING, false},
        {1000, 1000, STEP_ON_REACHING, true},
        {1000, 1001, STEP_ON_REACHING, true},
        {1000, 1000, STEP_ON_PASSING, false},
        {1000, 1001, STEP_ON_PASSING, true},
        // A next time just behind the clock is past, just ahead is not.
        {-5, 0, STEP_ON_REACHING, true},
        {5, 0, STEP_ON_REACHING, false},
        // Across the signed edge of the clock (24.8 days of uptime).
        {INT32_MAX, 2147483647u, STEP_ON_REACHING, true},
        {INT32_MAX, 2147483647u, STEP_ON_PASSING, false},
        {INT32_MAX, 2147483648u, STEP_ON_PASSING, true},
        {INT32_MIN, 2147483647u, STEP_ON_REACHING, false},
        {INT32_MIN, 2147483648u, STEP_ON_REACHING, true},
        {INT32_MIN + 500, 2147483648u, STEP_ON_REACHING, false},
        // Across the wrap of the clock (49.7 days).
        {-1, 4294967294u, STEP_ON_REACHING, false},
        {-1, 4294967295u, STEP_ON_REACHING, true},
        {3, 4294967295u, STEP_ON_REACHING, false},
        {3, 2u, STEP_ON_REACHING, false},
        {3, 3u, STEP_ON_REACHING, true},
        {-10, 4u, STEP_ON_PASSING, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsStepDue(c.next, c.clock, c.rule), c.due)
            << "next " << c.next << " clock " << c.clock << " rule " << int(c.rule);
        int32_t next = c.next;
        EXPECT_EQ(StepDue(&next, c.clock, 10, c.rule), c.due);
        EXPECT_EQ(next, c.due ? static_cast<int32_t>(c.clock + 10u) : c.next);
    }
}

// A step of 500 ms on a clock ticking 10 ms a frame runs twice a second
// wherever the clock starts: before and after 2^31 and across 2^32.
TEST(StepDue, IntervalHoldsWhateverTheClockReads) {
    for (const uint32_t start : {0u, 2147483648u - 3000u, 2147483648u + 7u, 0u - 1200u}) {
        int32_t next = static_cast<int32_t>(start);
        int steps = 0;
        for (uint32_t t = 0; t < 10000; t += 10) {
            if (StepDue(&next, start + t, 500)) ++steps;
        }
        EXPECT_EQ(steps, 20) << "clock from " << start;
    }
}

TEST(StepDue, NextCountsFromTheClockAndWraps) {
    // A late step does not catch up: the next time is clock + interval.
    int32_t next = 100;
    EXPECT_TRUE(StepDue(&next, 250, 10));
    EXPECT_EQ(next, 260);
    EXPECT_FALSE(StepDue(&next, 259, 10));
    EXPECT_EQ(next, 260);
    // A negative interval puts the next time behind the clock.
    EXPECT_TRUE(StepDue(&next, 260, -20));
    EXPECT_EQ(next, 240);
    // The sum wraps as the 32-bit clock does.
    next = static_cast<int32_t>(4294967290u);
    EXPECT_TRUE(StepDue(&next, 4294967290u, 10));
    EXPECT_EQ(next, 4);
    next = 2147483640;
    EXPECT_TRUE(StepDue(&next, 2147483640u, 10));
    EXPECT_EQ(next, INT32_MIN + 2);
}

}  // namespace
