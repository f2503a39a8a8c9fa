// Conversions of the command vocabulary: the five numbers of a command
// record are floats from outside the engine, so every conversion to an
// integer is total. NaN gives 0 and values beyond 32 bits saturate, so no
// record can cause undefined behaviour; short() then keeps the low 16 bits,
// as producers expect (70000 is 4464).
#pragma once

#include <cstdint>

// int(x): truncated toward zero.
inline int32_t CommandInt(float x) {
    if (x != x) return 0;
    if (x >= 2147483648.0f) return INT32_MAX;
    if (x < -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(x);
}

// An index within the 16-bit range.
inline int16_t SaturateShort(int32_t v) {
    if (v > INT16_MAX) return INT16_MAX;
    if (v < INT16_MIN) return INT16_MIN;
    return static_cast<int16_t>(v);
}

// short(x): the low 16 bits of int(x), read as signed.
inline int16_t CommandShort(float x) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(CommandInt(x))));
}

// x != 0: every value but 0.0 and -0.0 is true, NaN included.
inline int CommandFlag(float x) { return x != 0.0f ? 1 : 0; }
