// When a frame-clock step is due and where its next time goes.
#include <gtest/gtest.h>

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
        {1000, 1000, STEP_ON_PASSING, false},
        {1000, 1001, STEP_ON_PASSING, true},
        {1000, 1000, STEP_ON_REACHING_UNSIGNED, true},
        {1000, 1000, STEP_ON_PASSING_UNSIGNED, false},
        {1000, 1001, STEP_ON_PASSING_UNSIGNED, true},
        // A negative next time: long past when signed, far ahead unsigned.
        {-5, 0, STEP_ON_REACHING, true},
        {-5, 0, STEP_ON_PASSING, true},
        {-5, 0, STEP_ON_REACHING_UNSIGNED, false},
        {-5, 4294967290u, STEP_ON_REACHING_UNSIGNED, false},
        {-5, 4294967291u, STEP_ON_REACHING_UNSIGNED, true},
        {-5, 4294967291u, STEP_ON_PASSING_UNSIGNED, false},
        // A clock beyond the signed range passes every signed time.
        {INT32_MAX, 2147483648u, STEP_ON_PASSING, true},
        {INT32_MIN, 2147483648u, STEP_ON_REACHING_UNSIGNED, true},
        {INT32_MIN, 2147483647u, STEP_ON_REACHING_UNSIGNED, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsStepDue(c.next, c.clock, c.rule), c.due)
            << "next " << c.next << " clock " << c.clock << " rule " << int(c.rule);
        int32_t next = c.next;
        EXPECT_EQ(StepDue(&next, c.clock, 10, c.rule), c.due);
        EXPECT_EQ(next, c.due ? static_cast<int32_t>(c.clock + 10u) : c.next);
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
    next = 0;
    EXPECT_TRUE(StepDue(&next, 4294967290u, 10));
    EXPECT_EQ(next, 4);
    next = 0;
    EXPECT_TRUE(StepDue(&next, 2147483640u, 10));
    EXPECT_EQ(next, INT32_MIN + 2);
}

}  // namespace
