// Frame-clock steps of the time-driven records: each keeps the time of its
// next step, steps at most once a frame and never catches up, because the
// next time counts from the clock that ran the step.
#pragma once

#include <cstdint>

// The kinds of record wait for their time in one of two ways: a step runs
// once the clock has reached the stored time, or only once it is past it.
// And the stored time is read either as a signed time, so that a negative
// one is long past, or as an unsigned clock value, so that a negative one
// lies far ahead. Each kind keeps the rule it has always had.
enum cStepRule : uint8_t {
    STEP_ON_REACHING,
    STEP_ON_PASSING,
    STEP_ON_REACHING_UNSIGNED,
    STEP_ON_PASSING_UNSIGNED,
};

// Whether the step stored for time next is due at clock.
constexpr bool IsStepDue(int32_t next, uint32_t clock, cStepRule rule = STEP_ON_REACHING) {
    const bool asUnsigned = rule == STEP_ON_REACHING_UNSIGNED || rule == STEP_ON_PASSING_UNSIGNED;
    const int64_t time = asUnsigned ? static_cast<int64_t>(static_cast<uint32_t>(next)) : next;
    const int64_t now = clock;
    return (rule == STEP_ON_PASSING || rule == STEP_ON_PASSING_UNSIGNED) ? now > time : now >= time;
}

// Whether the step is due; when it is, next becomes clock + interval (the
// sum wraps as the 32-bit clock does).
constexpr bool StepDue(int32_t* next, uint32_t clock, int32_t interval,
                       cStepRule rule = STEP_ON_REACHING) {
    if (!IsStepDue(*next, clock, rule)) return false;
    *next = static_cast<int32_t>(clock + static_cast<uint32_t>(interval));
    return true;
}
