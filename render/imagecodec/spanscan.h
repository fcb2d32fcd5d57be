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

// The same answer as LongMatchEnd(row + rowBytes, row, rows x rowBytes): rows
// follow one another from `row` on without padding, and the `rows` after it
// are looked at. Each of them is compared with `row` itself, kept in
// registers (a row of the renderer's colour bands, 192 bytes, with AVX2):
// while every row so far equals the row before it, they all equal `row`, so
// the first row that differs from the one before it differs from `row`, and
// at the same first byte. One load a compare where the span compare loads
// both rows. Other row sizes and processors take LongMatchEnd.
size_t StretchMatchEnd(const uint8_t* row, size_t rowBytes, size_t rows);

// The bytes of a row that differ from the row above: the first j below
// rowBytes where a[j] differs from b[j] (rowBytes when none) and one past
// the last (rowBytes when none), as MatchEnd and MatchStart give them.
// Rows of 192 bytes (the renderer's colour bands) are compared in one pass
// of six compares of 32 bytes with AVX2 (asked once at run time), other
// sizes and processors by the row scans.
struct RowChange {
  size_t first, end;
};
RowChange RowChangeOf(const uint8_t* a, const uint8_t* b, size_t rowBytes);

// The paths on their own, for the tests: the one without AVX2 always; the
// AVX2 one null where the build or the processor has none.
RowChange RowChangeNarrow(const uint8_t* a, const uint8_t* b, size_t rowBytes);
using RowChangeScan = RowChange (*)(const uint8_t*, const uint8_t*, size_t);
RowChangeScan RowChangeWide();
size_t LongMatchEndNarrow(const uint8_t* a, const uint8_t* b, size_t n);
using SpanScan = size_t (*)(const uint8_t*, const uint8_t*, size_t);
SpanScan LongMatchEndWide();
using StretchScan = size_t (*)(const uint8_t*, size_t, size_t);
size_t StretchMatchEndNarrow(const uint8_t* row, size_t rowBytes, size_t rows);
StretchScan StretchMatchEndWide();

}  // namespace zvcodec
