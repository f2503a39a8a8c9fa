// Frame-clock steps of the time-driven records: each keeps the time of its
// next step, steps at most once a frame and never catches up, because the
// next time counts from the clock that ran the step.
#pragma once

#include <cstdint>

// A step runs once the clock has reached the stored time, or only once it
// is past it; each kind keeps the rule it has always had.
enum cStepRule : uint8_t {
    STEP_ON_REACHING,
    STEP_ON_PASSING,
};

// Whether the step stored for time next is due at clock. The 32-bit
// millisecond clock counts from boot and wraps after 49.7 days, so times
// are compared by their signed difference: a step is due by its interval
// whatever the clock reads, and a time up to 24.8 days behind the clock
// counts as past.
constexpr bool IsStepDue(int32_t next, uint32_t clock, cStepRule rule = STEP_ON_REACHING) {
    const auto late = static_cast<int32_t>(clock - static_cast<uint32_t>(next));
    return rule == STEP_ON_PASSING ? late > 0 : late >= 0;
}

// Whether the step is due; when it is, next becomes clock + interval (the
// sum wraps as the 32-bit clock does).
constexpr bool StepDue(int32_t* next, uint32_t clock, int32_t interval,
                       cStepRule rule = STEP_ON_REACHING) {
    if (!IsStepDue(*next, clock, rule)) return false;
    *next = static_cast<int32_t>(clock + static_cast<uint32_t>(interval));
    return true;
}
