/*
 * Builds one output row of an indexed image by stepping through source positions and writing each
 * index in the requested form. The named converters are thin fronts for two shared walkers. The
 * 32-bit walker saves work by copying the previous row, or by fetching again only when the source
 * index changes, and so depends on the two last-sample cells the caller keeps; the 64-bit walker
 * samples each pixel afresh.
 */
#include "engine/stream/index_rows.h"

#include <cstring>

#include "engine/stream/image_samplers.h"

namespace zvstream {

namespace {

using sampler_detail::ClampIndex;

// One-axis walk of the 32-bit encodings. kRawAxes: the walk axis is picked
// as the raw converters pick it.
template <class Pos>
uint8_t* Walk(uint8_t* dst, int32_t count, const ImmdImageRecord& src, uint32_t x, uint32_t y, const int32_t step[2],
              int form, const IndexTable& table, bool rawAxes, int32_t* lastCol, int32_t* lastRow) {
  if (count <= 0) return dst;
  const int bytes = IndexFormBytes(form);
  const size_t rowBytes = static_cast<size_t>(count) * static_cast<size_t>(bytes);
  // An image without pixels still yields a full row of zero bytes, so the caller's output pointer
  // stays in step. The cells are left as they were.
  if (src.width <= 0 || src.height <= 0 || !src.data) {
    std::memset(dst, 0, rowBytes);
    return dst + rowBytes;
  }
  const int32_t W = src.width, H = src.height;
  if (step[0] != 0 && step[1] != 0) {
    // A turned or sheared row crosses source rows and columns: both
    // coordinates walk (one axis alone would show a single source row or
    // column along the whole device row), and no later row is a copy.
    *lastCol = *lastRow = -1;
    // Unsigned sums wrap, so a walk towards lower coordinates needs no separate case and no signed
    // overflow can occur.
    const uint32_t sx = Pos::Step(step[0]), sy = Pos::Step(step[1]);
    uint8_t* out = dst;
    for (int32_t k = 0; k < count; ++k) {
      out = PutIndex(out, IndexAt(src, ClampIndex(Pos::Index(x), W), ClampIndex(Pos::Index(y), H)), form, table);
      x += sx;
      y += sy;
    }
    return out;
  }
  int32_t c = ClampIndex(Pos::Index(x), W), r = ClampIndex(Pos::Index(y), H);
  // The indexes are compared after clamping, so rows above or below the image also match their
  // edge row. The copy needs a row of the same count, form and steps directly before dst, started
  // at the same fraction along the walk; the caller resets the cells to -1 when that does not
  // hold.
  if (*lastCol == c && *lastRow == r) {
    // The previous row of the buffer started on the same source pixel.
    std::memmove(dst, dst - rowBytes, rowBytes);
    return dst + rowBytes;
  }
  *lastCol = c;
  *lastRow = r;
  // One step is 0: the walk follows the other (both 0: along the row).
  const bool alongRow = rawAxes ? step[0] != 0 : step[1] == 0;
  uint8_t* out = dst;
  // A source byte is fetched only when the walking index changes.
  int32_t have = -1;
  // px keeps the converted pixel, and -1 equals no clamped index, so the first pixel is always
  // fetched. With a step of a quarter pixel from 0, eight output pixels need two fetches.
  uint8_t px[2] = {0, 0};
  if (alongRow) {
    const uint32_t s = Pos::Step(step[0]);
    for (int32_t k = 0; k < count; ++k) {
      if (c != have) {
        PutIndex(px, IndexAt(src, c, r), form, table);
        have = c;
      }
      std::memcpy(out, px, static_cast<size_t>(bytes));
      out += bytes;
      x += s;
      // Beyond the right edge c stays at W - 1, so the edge pixel repeats without another fetch.
      c = ClampIndex(Pos::Index(x), W);
    }
  } else {
    const uint32_t s = Pos::Step(step[1]);
    for (int32_t k = 0; k < count; ++k) {
      if (r != have) {
        PutIndex(px, IndexAt(src, c, r), form, table);
        have = r;
      }
      std::memcpy(out, px, static_cast<size_t>(bytes));
      out += bytes;
      y += s;
      r = ClampIndex(Pos::Index(y), H);
    }
  }
  return out;
}

// Both coordinates move and are clamped at each pixel, whatever the steps, so a row depends on
// nothing written before it.
uint8_t* FreeWalk(uint8_t* dst, int32_t count, const ImmdImageRecord& src, uint64_t x, uint64_t y,
                  const int32_t step[2], int form, const IndexTable& table) {
  if (count <= 0) return dst;
  const int bytes = IndexFormBytes(form);
  if (src.width <= 0 || src.height <= 0 || !src.data) {
    std::memset(dst, 0, static_cast<size_t>(count) * static_cast<size_t>(bytes));
    return dst + static_cast<size_t>(count) * static_cast<size_t>(bytes);
  }
  const uint64_t sx = PosLong::Step(step[0]), sy = PosLong::Step(step[1]);
  for (int32_t k = 0; k < count; ++k) {
    const int32_t c = ClampIndex(PosLong::Index(x), src.width), r = ClampIndex(PosLong::Index(y), src.height);
    dst = PutIndex(dst, IndexAt(src, c, r), form, table);
    x += sx;
    y += sy;
  }
  return dst;
}

// The single-format mapped converters read the indexes their name says.
ImmdImageRecord As(const ImmdImageRecord& src, uint8_t format) {
  // Only the record is copied; the pixels stay shared. IndexAt goes by the format to read a column
  // as a byte or as a nibble.
  ImmdImageRecord r = src;
  r.format = format;
  return r;
}

}  // namespace

uint8_t* IndexRowShort(uint8_t* dst, int32_t count, const ImmdImageRecord& src, uint32_t x, uint32_t y,
                       const int32_t step[2], int form, const IndexTable& table, bool wide, int32_t* lastCol,
                       int32_t* lastRow) {
  const bool raw = form == kIndexRaw;
  return wide ? Walk<Pos28_4>(dst, count, src, x, y, step, form, table, raw, lastCol, lastRow)
              : Walk<Pos16>(dst, count, src, x, y, step, form, table, raw, lastCol, lastRow);
}

uint8_t* IndexRowLong(uint8_t* dst, int32_t count, const ImmdImageRecord& src, uint64_t x, uint64_t y,
                      const int32_t step[2], int form, const IndexTable& table) {
  return FreeWalk(dst, count, src, x, y, step, form, table);
}

// The given format overrides the one in src, so the caller must pass pixels of that depth. Signed
// positions keep their bits when made unsigned.
#define ZV_SHORT(name, fmt, form, wide)                                                                              \
  uint8_t* name(uint8_t* dst, int32_t count, const ImmdImageRecord& src, int32_t x, int32_t y, const int32_t step[2], \
                const IndexTable& table, int32_t* lastCol, int32_t* lastRow) {                                       \
    return IndexRowShort(dst, count, As(src, fmt), static_cast<uint32_t>(x), static_cast<uint32_t>(y), step, form,   \
                         table, wide, lastCol, lastRow);                                                             \
  }
// Formats 108 and 104 are read just as 8 and 4 are; the extra alpha byte comes from the form.
ZV_SHORT(mapIndexRow8, 8, kIndexMapped, false)
ZV_SHORT(mapIndexRow8Wide, 8, kIndexMapped, true)
ZV_SHORT(mapIndexRow4, 4, kIndexMapped, false)
ZV_SHORT(mapIndexRow4Wide, 4, kIndexMapped, true)
ZV_SHORT(mapIndexRow8Alpha, 108, kIndexMappedAlpha, false)
ZV_SHORT(mapIndexRow8AlphaWide, 108, kIndexMappedAlpha, true)
ZV_SHORT(mapIndexRow4Alpha, 104, kIndexMappedAlpha, false)
ZV_SHORT(mapIndexRow4AlphaWide, 104, kIndexMappedAlpha, true)
#undef ZV_SHORT

uint8_t* sampleIndexRow(uint8_t* dst, int32_t count, const ImmdImageRecord& src, int32_t x, int32_t y,
                        const int32_t step[2], int32_t* lastCol, int32_t* lastRow) {
  // The raw form never reads a table, so an empty one will do; src.format still selects nibbles or
  // bytes.
  return IndexRowShort(dst, count, src, static_cast<uint32_t>(x), static_cast<uint32_t>(y), step, kIndexRaw, {}, false,
                       lastCol, lastRow);
}
uint8_t* sampleIndexRowWide(uint8_t* dst, int32_t count, const ImmdImageRecord& src, int32_t x, int32_t y,
                            const int32_t step[2], int32_t* lastCol, int32_t* lastRow) {
  return IndexRowShort(dst, count, src, static_cast<uint32_t>(x), static_cast<uint32_t>(y), step, kIndexRaw, {}, true,
                       lastCol, lastRow);
}
uint8_t* sampleIndexRowLong(uint8_t* dst, int32_t count, const ImmdImageRecord& src, int64_t x, int64_t y,
                            const int32_t step[2]) {
  return FreeWalk(dst, count, src, static_cast<uint64_t>(x), static_cast<uint64_t>(y), step, kIndexRaw, {});
}
uint8_t* mapIndexRowLong(uint8_t* dst, int32_t count, const ImmdImageRecord& src, int64_t x, int64_t y,
                         const int32_t step[2], const IndexTable& table) {
  // Unlike in the 32-bit mapped converters, the record's format is kept, so 4-bit and 8-bit
  // indexes both come through here.
  return FreeWalk(dst, count, src, static_cast<uint64_t>(x), static_cast<uint64_t>(y), step, kIndexMapped, table);
}
uint8_t* mapIndexRowAlphaLong(uint8_t* dst, int32_t count, const ImmdImageRecord& src, int64_t x, int64_t y,
                              const int32_t step[2], const IndexTable& table) {
  return FreeWalk(dst, count, src, static_cast<uint64_t>(x), static_cast<uint64_t>(y), step, kIndexMappedAlpha,
                  table);
}

}  // namespace zvstream
