// Indexed image rows: one device row of an indexed image (4- or 8-bit
// indexes into an image table) built by nearest-neighbour sampling.
//
// Three output forms: the raw index (one byte), the mapped value (byte 0 of
// the index's table entry) and the mapped value with alpha (byte 0, then
// byte 3). Positions use the encodings of the image samplers (16.16 and 28.4
// in 32 bits, 16.16 in 64 bits).
//
// The 32-bit-position converters walk one source axis when one step is 0:
// along the source row when dy is 0, along the source column when dx is 0;
// the other coordinate stays where the row starts. They keep two
// last-sample cells (column and row of the previous row's first sample, -1
// before the first row of a buffer): a row whose first sample falls on the
// same source pixel is a copy of the previous row. A turned or sheared row
// (both steps non-zero) walks both coordinates and is never a copy. The
// 64-bit converters walk both coordinates and keep no cells.
//
// Every index is clamped to the image, and every table read to the table:
// an index past the table's last entry reads the last entry, and a missing
// table reads as zeros. No read leaves the source or the table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/engine.h"

namespace zvstream {

// An image table as the converters read it: count entries of four bytes,
// byte 0 (the lowest address) the value, byte 3 the alpha.
struct IndexTable {
  const uint32_t* entries = nullptr;
  int32_t count = 0;
};

// Output forms.
enum IndexForm : int { kIndexRaw = 0, kIndexMapped = 1, kIndexMappedAlpha = 2 };
inline int IndexFormBytes(int form) { return form == kIndexMappedAlpha ? 2 : 1; }

// Whether the record holds 4-bit indexes (formats 4 and 104).
inline bool FourBitIndexes(const ImmdImageRecord& img) { return img.format == 4 || img.format == 104; }

// The index at (c, r), both already inside the image.
inline uint8_t IndexAt(const ImmdImageRecord& img, int32_t c, int32_t r) {
  const uint8_t* row = static_cast<const uint8_t*>(img.data) + static_cast<ptrdiff_t>(r) * img.rowBytes;
  if (!FourBitIndexes(img)) return row[c];
  const uint8_t b = row[c >> 1];
  return (c & 1) ? (b & 0x0F) : (b >> 4);
}

// Writes the form of index i at d; returns the byte after it.
inline uint8_t* PutIndex(uint8_t* d, uint8_t i, int form, const IndexTable& t) {
  if (form == kIndexRaw) {
    *d = i;
    return d + 1;
  }
  uint8_t value = 0, alpha = 0;
  if (t.entries && t.count > 0) {
    const auto* e = reinterpret_cast<const uint8_t*>(t.entries + (i < t.count ? i : t.count - 1));
    value = e[0];
    alpha = e[3];
  }
  *d++ = value;
  if (form == kIndexMappedAlpha) *d++ = alpha;
  return d;
}

// The raw converters (any indexed format).
uint8_t* sampleIndexRow(uint8_t* dst, int32_t count, const ImmdImageRecord& src, int32_t x, int32_t y,
                        const int32_t step[2], int32_t* lastCol, int32_t* lastRow);
uint8_t* sampleIndexRowWide(uint8_t* dst, int32_t count, const ImmdImageRecord& src, int32_t x, int32_t y,
                            const int32_t step[2], int32_t* lastCol, int32_t* lastRow);
uint8_t* sampleIndexRowLong(uint8_t* dst, int32_t count, const ImmdImageRecord& src, int64_t x, int64_t y,
                            const int32_t step[2]);

// The mapped converters: formats 8 and 4 (one value byte), 108 and 104
// (value and alpha).
uint8_t* mapIndexRow8(uint8_t* dst, int32_t count, const ImmdImageRecord& src, int32_t x, int32_t y,
                      const int32_t step[2], const IndexTable& table, int32_t* lastCol, int32_t* lastRow);
uint8_t* mapIndexRow8Wide(uint8_t* dst, int32_t count, const ImmdImageRecord& src, int32_t x, int32_t y,
                          const int32_t step[2], const IndexTable& table, int32_t* lastCol, int32_t* lastRow);
uint8_t* mapIndexRow4(uint8_t* dst, int32_t count, const ImmdImageRecord& src, int32_t x, int32_t y,
                      const int32_t step[2], const IndexTable& table, int32_t* lastCol, int32_t* lastRow);
uint8_t* mapIndexRow4Wide(uint8_t* dst, int32_t count, const ImmdImageRecord& src, int32_t x, int32_t y,
                          const int32_t step[2], const IndexTable& table, int32_t* lastCol, int32_t* lastRow);
uint8_t* mapIndexRow8Alpha(uint8_t* dst, int32_t count, const ImmdImageRecord& src, int32_t x, int32_t y,
                           const int32_t step[2], const IndexTable& table, int32_t* lastCol, int32_t* lastRow);
uint8_t* mapIndexRow8AlphaWide(uint8_t* dst, int32_t count, const ImmdImageRecord& src, int32_t x, int32_t y,
                               const int32_t step[2], const IndexTable& table, int32_t* lastCol, int32_t* lastRow);
uint8_t* mapIndexRow4Alpha(uint8_t* dst, int32_t count, const ImmdImageRecord& src, int32_t x, int32_t y,
                           const int32_t step[2], const IndexTable& table, int32_t* lastCol, int32_t* lastRow);
uint8_t* mapIndexRow4AlphaWide(uint8_t* dst, int32_t count, const ImmdImageRecord& src, int32_t x, int32_t y,
                               const int32_t step[2], const IndexTable& table, int32_t* lastCol, int32_t* lastRow);
uint8_t* mapIndexRowLong(uint8_t* dst, int32_t count, const ImmdImageRecord& src, int64_t x, int64_t y,
                         const int32_t step[2], const IndexTable& table);
uint8_t* mapIndexRowAlphaLong(uint8_t* dst, int32_t count, const ImmdImageRecord& src, int64_t x, int64_t y,
                              const int32_t step[2], const IndexTable& table);

// The member for a form and an encoding, as the kernels pick it: wide for
// 28.4 positions. The record's format says how indexes are read.
uint8_t* IndexRowShort(uint8_t* dst, int32_t count, const ImmdImageRecord& src, uint32_t x, uint32_t y,
                       const int32_t step[2], int form, const IndexTable& table, bool wide, int32_t* lastCol,
                       int32_t* lastRow);
uint8_t* IndexRowLong(uint8_t* dst, int32_t count, const ImmdImageRecord& src, uint64_t x, uint64_t y,
                      const int32_t step[2], int form, const IndexTable& table);

}  // namespace zvstream
