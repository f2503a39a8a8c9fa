// The pass times' text: the overlay's line and the summary at exit, from
// sums and maxima over frames.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/pass_times.h"

namespace {

std::string OverlayText(const cPassTimes& times, size_t size = 96) {
    char line[96];
    const int n = FormatPassTimes(times, line, size);
    EXPECT_EQ(static_cast<size_t>(n), std::strlen(line));
    return line;
}

TEST(PassTimes, OverlayLineNamesEveryPassWithOneDecimal) {
    struct Case {
        cPassTimes times;
        const char* expected;
    };
    const Case cases[] = {
        {{{0, 0, 0, 0, 0}}, "ms upd 0.0 shd 0.0 post 0.0 prt 0.0 ovl 0.0"},
        {{{0.44, 1.16, 0.8, 0.06, 0.2}}, "ms upd 0.4 shd 1.2 post 0.8 prt 0.1 ovl 0.2"},
        // A frame stalled for seconds still fits.
        {{{2345.67, 0, 12.34, 0, 0.01}}, "ms upd 2345.7 shd 0.0 post 12.3 prt 0.0 ovl 0.0"},
    };
    for (const Case& c : cases) EXPECT_EQ(OverlayText(c.times), c.expected);
    // A short buffer gets the start of the line, terminated.
    EXPECT_EQ(OverlayText(cases[1].times, 11), "ms upd 0.4");
    EXPECT_EQ(FormatPassTimes(cases[1].times, nullptr, 10), 0);
}

TEST(PassTimes, TotalsGiveMeansAndMaximaPerPass) {
    cPassTimeTotals totals = {};
    EXPECT_EQ(MeanPassTimes(totals).ms[PASS_UPDATE], 0.0);  // no frames yet
    AddPassTimes(&totals, {{1.0, 0.0, 4.0, 0.5, 0.25}});
    AddPassTimes(&totals, {{3.0, 0.0, 2.0, 0.5, 0.75}});
    EXPECT_EQ(totals.frames, 2);
    const cPassTimes mean = MeanPassTimes(totals);
    EXPECT_DOUBLE_EQ(mean.ms[PASS_UPDATE], 2.0);
    EXPECT_DOUBLE_EQ(mean.ms[PASS_POST_EFFECTS], 3.0);
    EXPECT_DOUBLE_EQ(totals.max[PASS_UPDATE], 3.0);
    EXPECT_DOUBLE_EQ(totals.max[PASS_POST_EFFECTS], 4.0);
    char text[160];
    FormatPassTimeTotals(totals, text, sizeof text);
    EXPECT_STREQ(text,
                 "upd 2.00 / 3.00, shd 0.00 / 0.00, post 3.00 / 4.00, prt 0.50 / 0.50, "
                 "ovl 0.50 / 0.75");
}

}  // namespace
