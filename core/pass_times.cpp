// The per-pass CPU times: sums, means and their text.
#include "core/pass_times.h"

#include <cstdio>

// Gathers each frame's milliseconds per pass into sums, maxima and a frame count, then turns them
// into means and one line of text. Totals must start zeroed, because adding only accumulates and
// compares. Both formatters answer the length really stored, so it can serve as an offset into the
// buffer.
cPassTimes gPassTimes = {};

namespace {

static_assert(PASS_TIMES == 5, "the texts below name five passes");

// snprintf's count, or what it could write when the text was cut.
int Written(int n, size_t size) {
    if (n < 0) return 0;
    // size must be at least 1 or size - 1 would wrap; both callers return early on 0. With size 16
    // and n 40 the answer is 15.
    return static_cast<size_t>(n) < size ? n : static_cast<int>(size - 1);
}

}  // namespace

void AddPassTimes(cPassTimeTotals* totals, const cPassTimes& frame) {
    for (int p = 0; p < PASS_TIMES; ++p) {
        totals->sum[p] += frame.ms[p];
        if (frame.ms[p] > totals->max[p]) totals->max[p] = frame.ms[p];
    }
    totals->frames += 1;
}

cPassTimes MeanPassTimes(const cPassTimeTotals& totals) {
    cPassTimes mean = {};
    // Without frames the division below would be 0 / 0 and give NaN.
    if (totals.frames <= 0) return mean;
    for (int p = 0; p < PASS_TIMES; ++p) mean.ms[p] = totals.sum[p] / totals.frames;
    return mean;
}

int FormatPassTimes(const cPassTimes& t, char* out, size_t size) {
    if (!out || size == 0) return 0;
    const int n = std::snprintf(out, size, "ms upd %.1f shd %.1f post %.1f prt %.1f ovl %.1f",
                                t.ms[0], t.ms[1], t.ms[2], t.ms[3], t.ms[4]);
    return Written(n, size);
}

int FormatPassTimeTotals(const cPassTimeTotals& totals, char* out, size_t size) {
    if (!out || size == 0) return 0;
    const cPassTimes m = MeanPassTimes(totals);
    const double* x = totals.max;
    const int n = std::snprintf(
        out, size,
        "upd %.2f / %.2f, shd %.2f / %.2f, post %.2f / %.2f, prt %.2f / %.2f, ovl %.2f / %.2f",
        m.ms[0], x[0], m.ms[1], x[1], m.ms[2], x[2], m.ms[3], x[3], m.ms[4], x[4]);
    return Written(n, size);
}
