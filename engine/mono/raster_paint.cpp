/*
 * Paints source rows, spans, rectangles and column runs into a band bitmap of one bit per pixel.
 * An entry function turns the raster's operation and opacity flags into a fill or source kind, and
 * that kind selects a template instance for the whole call. For each band row the painter lays out
 * the tile rows it needs, realigns source bytes to band bytes, and lets RowKernel merge them into
 * the destination. Column runs bypass the kernel and apply the same rules to single bits. Span
 * ends are inclusive and nothing is clipped, so coordinates must already lie inside the band.
 */
#include "engine/mono/raster_paint.h"

#include <cstring>

#include "engine/core/rop.h"

namespace zvmono {

using immd::Rop8;
using immd::ropTable8;

namespace {

const uint8_t kZeroTileRow[1] = {0};

// Walks one tile row from a band byte column on, wrapping at the row's end.
struct TileCursor {
  const uint8_t* row;
  uint32_t rowBytes;
  uint32_t col;
  TileCursor(const RasterTile& t, int32_t y, int32_t c) {
    // A missing tile becomes a one-byte zero row that next() wraps on at once, so it reads as zero
    // in any column.
    if (!t.bits || t.rows == 0 || t.rowBytes == 0) {
      row = kZeroTileRow;
      rowBytes = 1;
      col = 0;
      return;
    }
    // The phase shifts the tile vertically: y = 10 with phase 3 and 8 rows gives 13 mod 8, tile
    // row 5.
    row = t.bits + static_cast<size_t>((static_cast<uint32_t>(y) + t.phase) % t.rows) * t.rowBytes;
    rowBytes = t.rowBytes;
    col = static_cast<uint32_t>(c) % rowBytes;
  }
  uint8_t next() {
    const uint8_t v = row[col];
    if (++col == rowBytes) col = 0;
    return v;
  }
};

// Gives pixels x0 to x1 the bits of v; the leftmost pixel is a byte's high bit. For x0 = 3 and x1
// = 12, m0 = 0x1F guards byte 0 and m1 = 0xF8 guards byte 1. For x0 = 2 and x1 = 5 both ends share
// byte 0, and 0x3F & 0xFC = 0x3C.
inline void ConstantBytes(uint8_t* row, int32_t x0, int32_t x1, uint8_t v) {
  const int32_t c0 = x0 >> 3, c1 = x1 >> 3;
  const uint8_t m0 = static_cast<uint8_t>(0xFF >> (x0 & 7));
  const uint8_t m1 = static_cast<uint8_t>(0xFF << (7 - (x1 & 7)));
  if (c0 == c1) {
    const uint8_t m = m0 & m1;
    row[c0] = static_cast<uint8_t>((v & m) | (row[c0] & ~m));
    return;
  }
  row[c0] = static_cast<uint8_t>((v & m0) | (row[c0] & ~m0));
  if (c1 - c0 > 1) std::memset(row + c0 + 1, v, static_cast<size_t>(c1 - c0 - 1));
  row[c1] = static_cast<uint8_t>((v & m1) | (row[c1] & ~m1));
}

// A raster without an operation gets entry 238 (0xEE), source OR destination.
inline Rop8 RopOf(const BandRaster& r) { return r.rop ? r.rop : ropTable8[238]; }

// ------------------------------------------------------- the row kernel
//
// An operation of the table is a bitwise function of S, P and D, so its
// value for each of the eight combinations of all-ones and all-zero inputs
// (its minterms) gives it whole; the kernel evaluates it from those masks,
// eight bytes at a time between the span's edge bytes.

struct Minterms {
  uint64_t m[8];  // index (P << 2) | (S << 1) | D
};

// The index equals the bit number in the operation's code: 0xF0 (P alone) fills m[4] to m[7], 0xCC
// (S alone) fills m[2], m[3], m[6] and m[7]. One result bit is enough because the inputs are
// uniform bytes.
Minterms MintermsOf(Rop8 rop) {
  Minterms k;
  for (int i = 0; i < 8; ++i) {
    const uint8_t p = (i & 4) ? 0xFF : 0, s = (i & 2) ? 0xFF : 0, d = (i & 1) ? 0xFF : 0;
    k.m[i] = (rop(s, p, d) & 1) ? ~uint64_t{0} : 0;
  }
  return k;
}

// Picks, for each bit position, the mask selected by that position's p, s and d bits. The masks
// are all ones or all zero, so narrowing them to T loses nothing.
template <class T>
inline T Apply(const Minterms& k, T s, T p, T d) {
  const T ns = static_cast<T>(~s), np = static_cast<T>(~p), nd = static_cast<T>(~d);
  const T m0 = static_cast<T>(k.m[0]), m1 = static_cast<T>(k.m[1]), m2 = static_cast<T>(k.m[2]),
          m3 = static_cast<T>(k.m[3]), m4 = static_cast<T>(k.m[4]), m5 = static_cast<T>(k.m[5]),
          m6 = static_cast<T>(k.m[6]), m7 = static_cast<T>(k.m[7]);
  return static_cast<T>((np & ((ns & ((m0 & nd) | (m1 & d))) | (s & ((m2 & nd) | (m3 & d))))) |
                        (p & ((ns & ((m4 & nd) | (m5 & d))) | (s & ((m6 & nd) | (m7 & d))))));
}

// A tile row repeated from band byte column c0 on, long enough for eight
// bytes read from any of its columns: buf[i] is the tile byte of column
// c0 + i for i < rowBytes + 8, and column c0 + k reads buf[k mod rowBytes]
// and on. A tile without bits reads as zero.
constexpr size_t kTileRowMax = 255 * 4 + 8;
struct TileRow {
  uint8_t buf[kTileRowMax + 8];
  uint32_t rowBytes = 1;
  void Set(const RasterTile& t, int32_t y, int32_t c0) {
    // Rows longer than kTileRowMax - 8 = 1,020 bytes read as zero too. The 16 cleared bytes are
    // rowBytes = 8 plus the 8 bytes of overlap that a wide read needs.
    if (!t.bits || t.rows == 0 || t.rowBytes == 0 || t.rowBytes > kTileRowMax - 8) {
      std::memset(buf, 0, 16);
      rowBytes = 8;
      return;
    }
    rowBytes = t.rowBytes;
    const uint8_t* row = t.bits + static_cast<size_t>((static_cast<uint32_t>(y) + t.phase) % t.rows) * t.rowBytes;
    uint32_t col = static_cast<uint32_t>(c0) % rowBytes;
    // With a 3-byte tile row A B C and c0 = 4, col starts at 1 and buf becomes B C A B C A B C A B
    // C; eight bytes can then be read from offset 0, 1 or 2 without wrapping.
    for (uint32_t i = 0; i < rowBytes + 8; ++i) {
      buf[i] = row[col];
      if (++col == rowBytes) col = 0;
    }
  }
};

// Any alignment will do. Byte order does not matter either, since the kernel works bit by bit and
// stores the word back the same way.
inline uint64_t Load8(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// What a row kernel combines: S is the source (0xFF for fills); with
// kMaskedBySource the S operand is the image tile and the source selects
// the pixels; with kMaskedByBackground the background tile selects too.
struct RowOperands {
  const uint8_t* src = nullptr;  // realigned source bytes from band byte c0 on
  TileRow* fill = nullptr;
  TileRow* image = nullptr;
  TileRow* background = nullptr;
};

// Merges one span of a row. Operands switched off by the flags are not read, so their pointers may
// stay null; fill is read in each variant and must be set.
template <bool kHasSource, bool kMaskedBySource, bool kMaskedByBackground>
struct RowKernel {
  const Minterms& k;
  const RowOperands& o;
  template <class T>
  T Value(T s, T p, T img, T bg, T d) const {
    // Bits set in sel take the operation's result, clear bits keep the destination.
    T sel = static_cast<T>(~T{0});
    T v;
    if constexpr (kMaskedBySource) {
      v = Apply<T>(k, img, p, d);
      sel = s;
    } else {
      v = Apply<T>(k, s, p, d);
    }
    if constexpr (kMaskedByBackground) sel = static_cast<T>(sel & bg);
    return static_cast<T>((sel & v) | (~sel & d));
  }
  uint8_t Byte(uint32_t i, uint8_t d, uint32_t fc, uint32_t ic, uint32_t bc) const {
    const uint8_t s = kHasSource ? o.src[i] : 0xFF;
    const uint8_t p = o.fill->buf[fc];
    const uint8_t img = kMaskedBySource ? o.image->buf[ic] : 0;
    const uint8_t bg = kMaskedByBackground ? o.background->buf[bc] : 0xFF;
    return Value<uint8_t>(s, p, img, bg, d);
  }
  void Row(uint8_t* row, int32_t x0, int32_t x1) const {
    const int32_t c0 = x0 >> 3, c1 = x1 >> 3;
    const uint8_t m0 = static_cast<uint8_t>(0xFF >> (x0 & 7));
    const uint8_t m1 = static_cast<uint8_t>(0xFF << (7 - (x1 & 7)));
    const uint32_t fr = o.fill->rowBytes, ir = kMaskedBySource ? o.image->rowBytes : 1,
                   br = kMaskedByBackground ? o.background->rowBytes : 1;
    uint32_t fc = 0, ic = 0, bc = 0;
    // Moves the tile positions on by n bytes and brings them back below the row length, so a
    // following 8-byte load stays inside buf. With a 3-byte tile, 0 + 8 becomes 5, then 2.
    auto advance = [&](uint32_t n) {
      fc += n;
      while (fc >= fr) fc -= fr;
      if constexpr (kMaskedBySource) {
        ic += n;
        while (ic >= ir) ic -= ir;
      }
      if constexpr (kMaskedByBackground) {
        bc += n;
        while (bc >= br) bc -= br;
      }
    };
    uint8_t* d = row + c0;
    // Both ends lie in one byte, so the two masks must be applied together; going on would merge
    // that byte twice.
    if (c0 == c1) {
      const uint8_t m = m0 & m1;
      d[0] = static_cast<uint8_t>((Byte(0, d[0], fc, ic, bc) & m) | (d[0] & ~m));
      return;
    }
    d[0] = static_cast<uint8_t>((Byte(0, d[0], fc, ic, bc) & m0) | (d[0] & ~m0));
    advance(1);
    const uint32_t n = static_cast<uint32_t>(c1 - c0);
    uint32_t i = 1;
    // Stops short of byte n, which needs the right edge mask. For x0 = 3 and x1 = 100, n = 12:
    // bytes 1 to 8 go as one word, 9 to 11 singly, and byte 12 is merged with 0xF8.
    for (; i + 8 <= n; i += 8) {
      const uint64_t s = kHasSource ? Load8(o.src + i) : ~uint64_t{0};
      const uint64_t p = Load8(o.fill->buf + fc);
      const uint64_t img = kMaskedBySource ? Load8(o.image->buf + ic) : 0;
      const uint64_t bg = kMaskedByBackground ? Load8(o.background->buf + bc) : ~uint64_t{0};
      const uint64_t v = Value<uint64_t>(s, p, img, bg, Load8(d + i));
      std::memcpy(d + i, &v, 8);
      advance(8);
    }
    for (; i < n; ++i) {
      d[i] = Byte(i, d[i], fc, ic, bc);
      advance(1);
    }
    d[n] = static_cast<uint8_t>((Byte(n, d[n], fc, ic, bc) & m1) | (d[n] & ~m1));
  }
};

// ------------------------------------------------------------------- fills

enum FillKind { kThroughBackground, kClear, kSet, kPatternCopy, kGeneral };

// Opacity is tested first, so a fill that is not opaque goes through the background tile even when
// its operation is clear or set. Operations are recognised by their table pointer; one that
// matches none of these entries is painted as kGeneral.
FillKind FillKindOf(const BandRaster& r) {
  const Rop8 rop = RopOf(r);
  if (r.fillOpaque == 0) return kThroughBackground;
  if (rop == ropTable8[0x00]) return kClear;
  if (rop == ropTable8[0xFF]) return kSet;
  if (rop == ropTable8[0xF0]) return kPatternCopy;
  return kGeneral;
}

template <FillKind K>
struct FillPainter {
  BandRaster& r;
  Minterms k;
  TileRow fill, background;
  RowOperands ops;
  // The minterms are worked out once per painter. ops points at this object's own tile rows, so a
  // painter must be passed by reference: a copy would still point into the original.
  explicit FillPainter(BandRaster& raster) : r(raster), k(MintermsOf(RopOf(raster))) {
    ops.fill = &fill;
    ops.background = &background;
  }

  void Row(int32_t y, int32_t x0, int32_t x1) {
    uint8_t* row = r.bits + static_cast<size_t>(y) * static_cast<size_t>(r.rowBytes);
    if constexpr (K == kClear || K == kSet) {
      ConstantBytes(row, x0, x1, K == kSet ? 0xFF : 0x00);
    } else {
      // The tile column comes from the band byte, not from the span's start, so neighbouring spans
      // continue one pattern.
      fill.Set(r.fillTile, y, x0 >> 3);
      if constexpr (K == kThroughBackground) {
        background.Set(r.backgroundTile, y, x0 >> 3);
        RowKernel<false, false, true>{k, ops}.Row(row, x0, x1);
      } else {
        // Pattern copy is the general case with the code 0xF0.
        RowKernel<false, false, false>{k, ops}.Row(row, x0, x1);
      }
    }
  }
};

// Chooses the painter once, then hands it to walk, which is instantiated for each painter type;
// the row loops need no further test of the kind.
template <class Walk>
void DispatchFill(BandRaster& r, Walk&& walk) {
  switch (FillKindOf(r)) {
    case kThroughBackground: { FillPainter<kThroughBackground> p(r); walk(p); break; }
    case kClear: { FillPainter<kClear> p(r); walk(p); break; }
    case kSet: { FillPainter<kSet> p(r); walk(p); break; }
    case kPatternCopy: { FillPainter<kPatternCopy> p(r); walk(p); break; }
    case kGeneral: { FillPainter<kGeneral> p(r); walk(p); break; }
  }
}

// ------------------------------------------------------------- source rows

enum SourceKind {
  kOpaqueCopy,          // src
  kOpaqueRop,           // rop(src, fill, D)
  kTileThroughMask,     // (src & img) | (~src & D)
  kRopThroughMask,      // (src & rop(img, fill, D)) | (~src & D)
  kRopThroughBg,        // (bg & rop(src, fill, D)) | (~bg & D)
  kRopThroughBoth,      // m = src & bg: (m & rop(img, fill, D)) | (~m & D)
  kMaskOr,              // D | src
};

// Realigns one source row onto band bytes. Bytes past the row's end (from
// the first byte the span reads) read as zero, so a span ending in the
// row's last byte never reads the next row.
struct SourceCursor {
  const uint8_t* sp;
  int32_t avail;
  int32_t d;
  bool left;
  int32_t k = 0;
  uint8_t at(int32_t j) const { return (j >= 0 && j < avail) ? sp[j] : 0; }
  // Shifts by the difference d of the two bit phases. Source phase 5 and band phase 2 give a left
  // shift by 3, (at(k) << 3) | (at(k + 1) >> 5); phases 1 and 4 give a right shift by 3 that draws
  // on the byte before.
  uint8_t next() {
    uint8_t v;
    if (d == 0) {
      v = at(k);
    } else if (left) {
      v = static_cast<uint8_t>((at(k) << d) | (at(k + 1) >> (8 - d)));
    } else {
      v = static_cast<uint8_t>((at(k - 1) << (8 - d)) | (at(k) >> d));
    }
    ++k;
    return v;
  }
};

// Realigns each source row into src so that src[0] falls on band byte c0, then runs the kernel
// variant that fits K. Source row sourceFirstRow belongs to band row y0, and both advance
// together.
template <SourceKind K>
void PaintSource(BandRaster& r, const SourceRows& s) {
  Minterms k = MintermsOf(RopOf(r));
  // For kTileThroughMask the image tile sits in the S operand, so the copy code 0xCC yields the
  // tile.
  if constexpr (K == kOpaqueCopy || K == kTileThroughMask) k = MintermsOf(ropTable8[0xCC]);
  if constexpr (K == kMaskOr) k = MintermsOf(ropTable8[0xEE]);
  const int32_t offByte = r.sourceBitOffset >> 3;
  // A sourceBitOffset of 13 gives offByte 1 and ps 5. With x0 = 10 and x1 = 40, pb is 2, c0 is 1
  // and the span touches n = 5 band bytes.
  const int32_t ps = r.sourceBitOffset & 7, pb = s.x0 & 7;
  const int32_t avail = s.rowBytes > offByte ? s.rowBytes - offByte : 0;
  const int32_t c0 = s.x0 >> 3, n = (s.x1 >> 3) - c0 + 1;
  uint8_t src[8192 + 8];
  TileRow fill, image, background;
  RowOperands ops;
  ops.src = src;
  ops.fill = &fill;
  ops.image = &image;
  ops.background = &background;
  for (int32_t y = s.y0, i = 0; y <= s.y1; ++y, ++i) {
    uint8_t* row = r.bits + static_cast<size_t>(y) * static_cast<size_t>(r.rowBytes);
    const uint8_t* sp = s.bits + static_cast<size_t>(r.sourceFirstRow + i) * s.rowBytes + offByte;
    const int32_t d = ps > pb ? ps - pb : pb - ps;
    // The limits follow the last byte read: a left shift also needs sp[n], hence n + 1, while
    // equal phases and a right shift end at sp[n - 1].
    if (d == 0 && n <= avail) {
      std::memcpy(src, sp, static_cast<size_t>(n));
    } else if (ps > pb && n + 1 <= avail) {
      // Every byte read lies inside the row: no checks.
      for (int32_t j = 0; j < n; ++j) src[j] = static_cast<uint8_t>((sp[j] << d) | (sp[j + 1] >> (8 - d)));
    } else if (ps < pb && n <= avail) {
      // Byte 0 has no predecessor inside the span. The d zero bits shifted in lie left of x0,
      // where the kernel's left edge mask drops them.
      src[0] = static_cast<uint8_t>(sp[0] >> d);
      for (int32_t j = 1; j < n; ++j) src[j] = static_cast<uint8_t>((sp[j - 1] << (8 - d)) | (sp[j] >> d));
    } else {
      // Near the row's end: bytes past it read as zero.
      SourceCursor cur{sp, avail, d, ps > pb};
      for (int32_t j = 0; j < n && j < 8192; ++j) src[j] = cur.next();
    }
    // Needed even for kinds whose operation ignores P, because the kernel loads the fill row and
    // wraps on its length regardless.
    fill.Set(r.fillTile, y, c0);
    if constexpr (K == kOpaqueCopy || K == kOpaqueRop || K == kMaskOr) {
      RowKernel<true, false, false>{k, ops}.Row(row, s.x0, s.x1);
    } else if constexpr (K == kTileThroughMask || K == kRopThroughMask) {
      image.Set(r.imageTile, y, c0);
      RowKernel<true, true, false>{k, ops}.Row(row, s.x0, s.x1);
    } else if constexpr (K == kRopThroughBg) {
      background.Set(r.backgroundTile, y, c0);
      RowKernel<true, false, true>{k, ops}.Row(row, s.x0, s.x1);
    } else {
      image.Set(r.imageTile, y, c0);
      background.Set(r.backgroundTile, y, c0);
      RowKernel<true, true, true>{k, ops}.Row(row, s.x0, s.x1);
    }
  }
}

// Turns the runtime kind into a template argument, so the row loop is compiled separately for each
// kind.
void PaintSourceKind(BandRaster& r, const SourceRows& s, SourceKind k) {
  switch (k) {
    case kOpaqueCopy: PaintSource<kOpaqueCopy>(r, s); break;
    case kOpaqueRop: PaintSource<kOpaqueRop>(r, s); break;
    case kTileThroughMask: PaintSource<kTileThroughMask>(r, s); break;
    case kRopThroughMask: PaintSource<kRopThroughMask>(r, s); break;
    case kRopThroughBg: PaintSource<kRopThroughBg>(r, s); break;
    case kRopThroughBoth: PaintSource<kRopThroughBoth>(r, s); break;
    case kMaskOr: PaintSource<kMaskOr>(r, s); break;
  }
}

// True only if each byte of the tile is 0xFF. A missing tile must give false: it reads as zero, so
// painting through the mask clears pixels where an OR would set them.
bool ImageTileAllInk(const RasterTile& t) {
  if (!t.bits || t.rows == 0 || t.rowBytes == 0) return false;
  const size_t n = static_cast<size_t>(t.rows) * t.rowBytes;
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    uint32_t w;
    std::memcpy(&w, t.bits + i, 4);
    if (w != 0xFFFFFFFFu) return false;
  }
  for (; i < n; ++i)
    if (t.bits[i] != 0xFF) return false;
  return true;
}

}  // namespace

// With an opaque fill, an opaque source supplies S itself, and otherwise it only selects where the
// image tile goes. For kTileThroughMask, source 11001100, tile 10101010 and destination 00001111
// give 10001000 | 00000011 = 10001011. Without an opaque fill the background tile selects as well.
void paintSourceRows(BandRaster& r, const SourceRows& s) {
  const bool copy = RopOf(r) == ropTable8[0xCC];
  SourceKind k;
  if (r.fillOpaque) {
    if (r.sourceOpaque) k = copy ? kOpaqueCopy : kOpaqueRop;
    else k = copy ? kTileThroughMask : kRopThroughMask;
  } else {
    k = r.sourceOpaque ? kRopThroughBg : kRopThroughBoth;
  }
  PaintSourceKind(r, s, k);
}

// The source serves as a mask whatever sourceOpaque says. When the copied tile is all ones, (src &
// 1) | (~src & D) reduces to src | D, so the tile need not be read.
void paintMaskRows(BandRaster& r, const SourceRows& s) {
  const bool copy = RopOf(r) == ropTable8[0xCC];
  SourceKind k;
  if (r.fillOpaque) {
    if (copy) k = ImageTileAllInk(r.imageTile) ? kMaskOr : kTileThroughMask;
    else k = kRopThroughMask;
  } else {
    k = kRopThroughBoth;
  }
  PaintSourceKind(r, s, k);
}

// Spans are painted in list order, each on the result of the one before. Where two overlap, an
// operation that reads D acts twice: under P XOR D (0x5A) the overlap returns to its old value.
void paintSpanSet(BandRaster& r, const SpanSet& s) {
  if (!s.count) return;
  DispatchFill(r, [&](auto& p) {
    for (uint16_t i = 0; i < s.count; ++i) p.Row(s.spans[i].y, s.spans[i].x0, s.spans[i].x1);
  });
}

// Holds one span per row: entry i belongs to row firstRow + i, so rows follow each other without
// gaps.
void paintRunList(BandRaster& r, const RunList& s) {
  if (!s.count) return;
  DispatchFill(r, [&](auto& p) {
    for (uint16_t i = 0; i < s.count; ++i) p.Row(s.firstRow + i, s.spans[i].x0, s.spans[i].x1);
  });
}

// Rows y0 to y1 are both included; a rectangle with y1 below y0 paints nothing.
void paintRectSet(BandRaster& r, const RectSet& s) {
  if (!s.count) return;
  DispatchFill(r, [&](auto& p) {
    for (uint16_t i = 0; i < s.count; ++i)
      for (int32_t y = s.rects[i].y0; y <= s.rects[i].y1; ++y) p.Row(y, s.rects[i].x0, s.rects[i].x1);
  });
}

void paintRectangle(BandRaster& r, const PaintRect& s) {
  DispatchFill(r, [&](auto& p) {
    for (int32_t y = s.y0; y <= s.y1; ++y) p.Row(y, s.x0, s.x1);
  });
}

// Paints vertical runs one pixel wide. For x = 13 the byte column is 1 and the bit is 0x80 >> 5 =
// 0x04. The kind is found once, but tile bytes are fetched anew for each row, since the tile row
// changes with y.
void paintColumnRuns(BandRaster& r, const ColumnRunList& s) {
  const FillKind k = FillKindOf(r);
  const Rop8 rop = RopOf(r);
  for (uint8_t i = 0; i < s.count; ++i) {
    const ColumnRun& run = s.runs[i];
    const int32_t c = run.x >> 3;
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (run.x & 7));
    for (int32_t j = 0; j < run.length; ++j) {
      const int32_t y = run.y0 + j;
      uint8_t& d = r.bits[static_cast<size_t>(y) * static_cast<size_t>(r.rowBytes) + static_cast<size_t>(c)];
      uint8_t res;
      switch (k) {
        // The bit is already final here, so continue skips the merge at the loop's end.
        case kClear: d = static_cast<uint8_t>(d & ~bit); continue;
        case kSet: d = static_cast<uint8_t>(d | bit); continue;
        case kPatternCopy: res = TileCursor(r.fillTile, y, c).next(); break;
        case kGeneral: res = rop(0xFF, TileCursor(r.fillTile, y, c).next(), d); break;
        case kThroughBackground:
        default: {
          // A clear background bit leaves the pixel alone, as sel does in the row kernel.
          if (!(TileCursor(r.backgroundTile, y, c).next() & bit)) continue;
          res = rop(0xFF, TileCursor(r.fillTile, y, c).next(), d);
          break;
        }
      }
      // The operation worked on the whole byte; only the run's own pixel may be taken from it.
      d = static_cast<uint8_t>((res & bit) | (d & ~bit));
    }
  }
}

}  // namespace zvmono
