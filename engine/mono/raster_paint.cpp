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
    if (!t.bits || t.rows == 0 || t.rowBytes == 0) {
      row = kZeroTileRow;
      rowBytes = 1;
      col = 0;
      return;
    }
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

// Band bytes of x0..x1 on one row, in order, each replaced by f(D) inside the
// span; the edge bytes keep their bits outside it.
template <class F>
inline void PaintBytes(uint8_t* row, int32_t x0, int32_t x1, F&& f) {
  const int32_t c0 = x0 >> 3, c1 = x1 >> 3;
  const uint8_t m0 = static_cast<uint8_t>(0xFF >> (x0 & 7));
  const uint8_t m1 = static_cast<uint8_t>(0xFF << (7 - (x1 & 7)));
  if (c0 == c1) {
    const uint8_t m = m0 & m1;
    const uint8_t d = row[c0];
    row[c0] = static_cast<uint8_t>((f(d) & m) | (d & ~m));
    return;
  }
  uint8_t d = row[c0];
  row[c0] = static_cast<uint8_t>((f(d) & m0) | (d & ~m0));
  for (int32_t c = c0 + 1; c < c1; ++c) row[c] = f(row[c]);
  d = row[c1];
  row[c1] = static_cast<uint8_t>((f(d) & m1) | (d & ~m1));
}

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

inline Rop8 RopOf(const BandRaster& r) { return r.rop ? r.rop : ropTable8[238]; }

// ------------------------------------------------------------------- fills

enum FillKind { kThroughBackground, kClear, kSet, kPatternCopy, kGeneral };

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
  Rop8 rop;
  explicit FillPainter(BandRaster& raster) : r(raster), rop(RopOf(raster)) {}

  void Row(int32_t y, int32_t x0, int32_t x1) {
    uint8_t* row = r.bits + static_cast<size_t>(y) * static_cast<size_t>(r.rowBytes);
    if constexpr (K == kClear || K == kSet) {
      ConstantBytes(row, x0, x1, K == kSet ? 0xFF : 0x00);
    } else if constexpr (K == kPatternCopy) {
      TileCursor f(r.fillTile, y, x0 >> 3);
      PaintBytes(row, x0, x1, [&](uint8_t) { return f.next(); });
    } else if constexpr (K == kGeneral) {
      TileCursor f(r.fillTile, y, x0 >> 3);
      PaintBytes(row, x0, x1, [&](uint8_t d) { return rop(0xFF, f.next(), d); });
    } else {
      TileCursor f(r.fillTile, y, x0 >> 3);
      TileCursor b(r.backgroundTile, y, x0 >> 3);
      PaintBytes(row, x0, x1, [&](uint8_t d) {
        const uint8_t fb = f.next(), bb = b.next();
        return static_cast<uint8_t>((bb & rop(0xFF, fb, d)) | (~bb & d));
      });
    }
  }
};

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

template <SourceKind K>
void PaintSource(BandRaster& r, const SourceRows& s) {
  const Rop8 rop = RopOf(r);
  const int32_t offByte = r.sourceBitOffset >> 3;
  const int32_t ps = r.sourceBitOffset & 7, pb = s.x0 & 7;
  const int32_t avail = s.rowBytes > offByte ? s.rowBytes - offByte : 0;
  for (int32_t y = s.y0, i = 0; y <= s.y1; ++y, ++i) {
    uint8_t* row = r.bits + static_cast<size_t>(y) * static_cast<size_t>(r.rowBytes);
    SourceCursor src{s.bits + static_cast<size_t>(r.sourceFirstRow + i) * s.rowBytes + offByte, avail,
                     ps > pb ? ps - pb : pb - ps, ps > pb};
    const int32_t c0 = s.x0 >> 3;
    if constexpr (K == kOpaqueCopy) {
      PaintBytes(row, s.x0, s.x1, [&](uint8_t) { return src.next(); });
    } else if constexpr (K == kMaskOr) {
      PaintBytes(row, s.x0, s.x1, [&](uint8_t d) { return static_cast<uint8_t>(d | src.next()); });
    } else if constexpr (K == kTileThroughMask) {
      TileCursor img(r.imageTile, y, c0);
      PaintBytes(row, s.x0, s.x1, [&](uint8_t d) {
        const uint8_t v = src.next(), ib = img.next();
        return static_cast<uint8_t>((v & ib) | (~v & d));
      });
    } else {
      TileCursor f(r.fillTile, y, c0);
      TileCursor img(r.imageTile, y, c0);
      TileCursor b(r.backgroundTile, y, c0);
      PaintBytes(row, s.x0, s.x1, [&](uint8_t d) {
        const uint8_t v = src.next(), fb = f.next(), ib = img.next(), bb = b.next();
        if constexpr (K == kOpaqueRop) return rop(v, fb, d);
        if constexpr (K == kRopThroughMask) return static_cast<uint8_t>((v & rop(ib, fb, d)) | (~v & d));
        if constexpr (K == kRopThroughBg) return static_cast<uint8_t>((bb & rop(v, fb, d)) | (~bb & d));
        const uint8_t m = v & bb;
        return static_cast<uint8_t>((m & rop(ib, fb, d)) | (~m & d));
      });
    }
  }
}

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

void paintSpanSet(BandRaster& r, const SpanSet& s) {
  if (!s.count) return;
  DispatchFill(r, [&](auto& p) {
    for (uint16_t i = 0; i < s.count; ++i) p.Row(s.spans[i].y, s.spans[i].x0, s.spans[i].x1);
  });
}

void paintRunList(BandRaster& r, const RunList& s) {
  if (!s.count) return;
  DispatchFill(r, [&](auto& p) {
    for (uint16_t i = 0; i < s.count; ++i) p.Row(s.firstRow + i, s.spans[i].x0, s.spans[i].x1);
  });
}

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
        case kClear: d = static_cast<uint8_t>(d & ~bit); continue;
        case kSet: d = static_cast<uint8_t>(d | bit); continue;
        case kPatternCopy: res = TileCursor(r.fillTile, y, c).next(); break;
        case kGeneral: res = rop(0xFF, TileCursor(r.fillTile, y, c).next(), d); break;
        case kThroughBackground:
        default: {
          if (!(TileCursor(r.backgroundTile, y, c).next() & bit)) continue;
          res = rop(0xFF, TileCursor(r.fillTile, y, c).next(), d);
          break;
        }
      }
      d = static_cast<uint8_t>((res & bit) | (d & ~bit));
    }
  }
}

}  // namespace zvmono
