// CPU time the main thread spends in the passes of a frame that cost the
// most: the update (the physics step and the elements' updates), shadow
// volumes, post effects, particles and the overlay. The main loop measures
// them (each pass's own time: a pass run inside another counts only for
// itself); the overlay shows the means of the last second, and --verbose
// the means and maxima of the run at exit.
#pragma once

#include <cstddef>
#include <cstdint>

enum ePassTime : int {
    PASS_UPDATE = 0,
    PASS_SHADOWS,
    PASS_POST_EFFECTS,
    PASS_PARTICLES,
    PASS_OVERLAY,
    PASS_TIMES,
};

// Milliseconds per pass.
struct cPassTimes {
    double ms[PASS_TIMES];
};

// Sums and maxima over frames.
struct cPassTimeTotals {
    double sum[PASS_TIMES];
    double max[PASS_TIMES];
    int64_t frames;
};

// The means of the last second, for the overlay; zero until a second passed.
extern cPassTimes gPassTimes;

void AddPassTimes(cPassTimeTotals* totals, const cPassTimes& frame);
// Means per frame of the totals (zero without frames).
cPassTimes MeanPassTimes(const cPassTimeTotals& totals);
// "ms upd 0.4 shd 1.2 post 0.8 prt 0.1 ovl 0.2": the overlay's line, one
// decimal. Answers the length written (the text is cut to fit size).
int FormatPassTimes(const cPassTimes& times, char* out, size_t size);
// "upd 0.41 / 1.20, shd ..." with the mean and the maximum per frame, two
// decimals, for the summary at exit.
int FormatPassTimeTotals(const cPassTimeTotals& totals, char* out, size_t size);
