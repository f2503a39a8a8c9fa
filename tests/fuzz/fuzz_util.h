// Shared piece of the fuzz targets: a quiet log.
#pragma once

#include "platform/log.h"

// Messages are still formatted (that code runs too) but not printed: a
// flood of warnings would slow the run to a crawl.
inline void DiscardLogLine(int, const char*) {}

inline void QuietLog() { SetLogSink(DiscardLogLine); }
