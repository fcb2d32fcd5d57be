// The compare of two long spans of bytes (many rows of a band at once):
// where the rows of a band follow one another in memory, a stretch of rows
// each equal to the row before it is one span equal to the span a row
// earlier.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zvcodec {

// The first j below n where a[j] differs from b[j] (n when none). The spans
// may overlap. Thirty-two bytes a compare where the processor has AVX2
// (asked once at run time), else the row scans' sixteen (SSE2) or a machine
// word.
size_t LongMatchEnd(const uint8_t* a, const uint8_t* b, size_t n);

// The paths on their own, for the tests: the one without AVX2 always; the
// AVX2 one null where the build or the processor has none.
size_t LongMatchEndNarrow(const uint8_t* a, const uint8_t* b, size_t n);
using SpanScan = size_t (*)(const uint8_t*, const uint8_t*, size_t);
SpanScan LongMatchEndWide();

}  // namespace zvcodec
