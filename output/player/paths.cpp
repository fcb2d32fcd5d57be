/*
 * Turns path, segment and scan-line records into calls to the drawing engine. PathBegin opens a
 * bracket, PathSegments adds figures to the engine's current path, and PathEnd paints that path or
 * makes it the clip. With no bracket open, PathSegments paints a figure at once through
 * DrawPendingPath. The calls share ctx->draw, which holds the bracket and segment counts, the last
 * point, the pen, and a cache of what the engine was last sent. A cached value is changed only
 * after the engine accepts it, and anything that sets engine state directly must update the cache
 * too.
 */
#include "output/player/paths.h"

#include <algorithm>
#include <new>
#include <vector>

#include "output/player/colour_order.h"
#include "output/player/engine_call.h"
#include "output/player/player.h"
#include "output/player/state_records.h"
#include "output/player/style_pattern.h"
#include "platform/base/endian.h"

namespace zvout {

namespace {

// Bits of a record's second byte. In PathEnd bit 0x01 selects the fill rule instead, and PathBegin
// also tests 0x40, which has no name here.
constexpr uint8_t kBeginSub = 0x01, kEndSub = 0x02, kStroke = 0x04, kFill = 0x08, kClose = 0x10,
                  kBrushStroke = 0x20, kWide = 0x80;

// A point of the record data in either width.
struct Points {
  const uint8_t* data;
  bool wide;
  // Narrow coordinates are sign-extended, so the 16-bit word 0xFFFF reads as -1.
  int32_t X(size_t i) const {
    return wide ? int32_t(zv::le::get32(data, 8 * i)) : int16_t(zv::le::get16(data, 4 * i));
  }
  int32_t Y(size_t i) const {
    return wide ? int32_t(zv::le::get32(data, 8 * i + 4)) : int16_t(zv::le::get16(data, 4 * i + 2));
  }
  const uint8_t* At(size_t i) const { return data + (wide ? 8 : 4) * i; }
  bool Equals(size_t i, const int32_t* p) const { return X(i) == p[0] && Y(i) == p[1]; }
};

bool MoveTo(DsplContext* ctx, const Points& p, size_t i) {
  if (p.wide) return Send<kOrd_IMMDMoveTo>(ctx, p.X(i), p.Y(i));
  return Send<kOrd_IMMDMoveTo16>(ctx, int16_t(p.X(i)), int16_t(p.Y(i)));
}
// count points from point i, copied into aligned words for the engine: the
// Wide call takes 32-bit words, the Narrow one 16-bit words.
template <uint32_t Wide, uint32_t Narrow>
bool SendPoints(DsplContext* ctx, const Points& p, size_t i, uint32_t count) {
  // A failed allocation is reported as false, just like a refused engine call, so no exception
  // reaches the callers. With count 0 the engine gets a null pointer.
  try {
    if (p.wide) {
      std::vector<int32_t> v(2 * size_t(count));
      for (uint32_t k = 0; k < count; ++k) v[2 * k] = p.X(i + k), v[2 * k + 1] = p.Y(i + k);
      return Send<Wide>(ctx, static_cast<const int32_t*>(count ? v.data() : nullptr), count);
    }
    std::vector<int16_t> v(2 * size_t(count));
    for (uint32_t k = 0; k < count; ++k) v[2 * k] = int16_t(p.X(i + k)), v[2 * k + 1] = int16_t(p.Y(i + k));
    return Send<Narrow>(ctx, static_cast<const int16_t*>(count ? v.data() : nullptr), count);
  } catch (const std::bad_alloc&) {
    return false;
  }
}
bool LinesTo(DsplContext* ctx, const Points& p, size_t i, uint32_t count) {
  return SendPoints<kOrd_IMMDLinesTo, kOrd_IMMDLinesTo16>(ctx, p, i, count);
}
bool Beziers(DsplContext* ctx, const Points& p, size_t i, uint32_t count) {
  return SendPoints<kOrd_IMMDGroupBezier3To, kOrd_IMMDGroupBezier3To16>(ctx, p, i, count);
}
// count spans (x0, x1) of the given width, copied into aligned words.
bool ScanLines(DsplContext* ctx, const uint8_t* spans, bool wide, int32_t row, uint32_t count) {
  try {
    if (wide) {
      std::vector<int32_t> v(2 * size_t(count));
      for (size_t k = 0; k < v.size(); ++k) v[k] = int32_t(zv::le::get32(spans, 4 * k));
      return Send<kOrd_IMMDScanLines>(ctx, static_cast<const int32_t*>(count ? v.data() : nullptr), row, count);
    }
    std::vector<int16_t> v(2 * size_t(count));
    for (size_t k = 0; k < v.size(); ++k) v[k] = int16_t(zv::le::get16(spans, 2 * k));
    return Send<kOrd_IMMDScanLines16>(ctx, static_cast<const int16_t*>(count ? v.data() : nullptr), row, count);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Call this only after the engine has taken the point: the next Bezier or polyline record compares
// its first point with lastPoint to avoid sending a shared point twice.
void KeepLast(DsplContext* ctx, const Points& p, size_t i) {
  ctx->draw.lastPoint[0] = p.X(i);
  ctx->draw.lastPoint[1] = p.Y(i);
}

// lastPoint is kept up to date by Bezier (1) and polyline (18) records only. After an arc, for
// example, it is stale, so a match with it would prove nothing.
bool ChainsOn(const DsplContext* ctx) { return ctx->draw.lastSubKind == 1 || ctx->draw.lastSubKind == 18; }

// The first segment of a figure moves to point 0 and takes the rest as control points, so n = 7
// gives one move and two curves. A later segment with n divisible by 3 holds control points only
// and continues from the current position.
bool BezierChain(DsplContext* ctx, const Points& p, uint32_t n) {
  DrawState& d = ctx->draw;
  size_t i = 0;
  if (d.segmentCount == 0) {
    if (n == 0) return false;
    if (!MoveTo(ctx, p, 0)) return false;
    KeepLast(ctx, p, 0);
    i = 1;
  } else if (n % 3 != 0) {
    // A count that is not a multiple of 3 means that point 0 is a start point. It is skipped if
    // the figure already stands there, otherwise a line joins the two.
    if (!(ChainsOn(ctx) && p.Equals(0, d.lastPoint))) {
      if (!LinesTo(ctx, p, 0, 1)) return false;
      KeepLast(ctx, p, 0);
    }
    i = 1;
  }
  const uint32_t m = n - uint32_t(i);
  // Whole curves use three points each. In a continuing segment with n = 5, point 0 is the start,
  // points 1 to 3 make one curve, and point 4 is left over for a line.
  const uint32_t g = m - m % 3;
  if (!Beziers(ctx, p, i, g)) return false;
  if (g) KeepLast(ctx, p, i + g - 1);
  size_t left = i + g;
  uint32_t rest = m % 3;
  // A leftover point that repeats the curve's end would only add a line of no length, so it is
  // dropped.
  if (rest && p.Equals(left, d.lastPoint)) ++left, --rest;
  if (rest) {
    if (!LinesTo(ctx, p, left, rest)) return false;
    KeepLast(ctx, p, left + rest - 1);
  }
  ++d.segmentCount;
  return true;
}

bool Polyline(DsplContext* ctx, const Points& p, uint32_t n) {
  DrawState& d = ctx->draw;
  size_t i = 0;
  if (d.segmentCount == 0) {
    if (n == 0) return false;
    if (!MoveTo(ctx, p, 0)) return false;
    KeepLast(ctx, p, 0);
    i = 1;
  } else if (n && ChainsOn(ctx) && p.Equals(0, d.lastPoint)) {
    i = 1;
  }
  // A continuing segment whose single point was a repeat sends nothing, yet it still counts as a
  // segment.
  if (n > i) {
    if (!LinesTo(ctx, p, i, n - uint32_t(i))) return false;
    KeepLast(ctx, p, n - 1);
  }
  ++d.segmentCount;
  return true;
}

// Arc, pie and chord: the five points widened into the arc buffer.
bool ArcFigure(DsplContext* ctx, const Points& p, uint16_t subKind) {
  int32_t* a = ctx->draw.arcBuffer;
  // The data must hold five points. Only the first four go into the spec; the fifth stays in the
  // arc buffer.
  for (size_t k = 0; k < 5; ++k) a[2 * k] = p.X(k), a[2 * k + 1] = p.Y(k);
  ImmdArcSpec spec{a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]};
  switch (subKind) {
    case 3: return Send<kOrd_IMMDArcTo>(ctx, static_cast<const ImmdArcSpec*>(&spec));
    case 23: return Send<kOrd_IMMDFanPath>(ctx, static_cast<const ImmdArcSpec*>(&spec));
    default: return Send<kOrd_IMMDBowPath>(ctx, static_cast<const ImmdArcSpec*>(&spec));
  }
}

// zvoutw and zvoutm raise the sides of a rectangle drawn with the pattern
// copy and no screen to the minimum line width (negative sides stay).
void RaiseToMinimum(const DsplContext* ctx, int32_t* w, int32_t* h) {
  if (ctx->player == Player::F) return;
  // This goes by the cached state, meaning what the engine was last sent, not by the brush that
  // the coming paint will apply. With a minimum of 4, a side of 0 becomes 4 and the figure is then
  // drawn as a real rectangle.
  if (ctx->draw.cache.rop != 0xF0 || ctx->draw.cache.screenKind != 0) return;
  const int32_t minimum = MinimumLineWidth(ctx);
  if (*w >= 0) *w = std::max(*w, minimum);
  if (*h >= 0) *h = std::max(*h, minimum);
}

bool Rectangles(DsplContext* ctx, const Points& p, uint32_t count) {
  // Points are taken in pairs of opposite corners, and an odd point at the end is ignored.
  for (uint32_t k = 0; k + 1 < count; k += 2) {
    const int32_t x0 = p.X(k), y0 = p.Y(k), x1 = p.X(k + 1), y1 = p.Y(k + 1);
    int32_t w = Side(x0, x1), h = Side(y0, y1);
    RaiseToMinimum(ctx, &w, &h);
    if (w >= 1 && h >= 1) {
      if (!Send<kOrd_IMMDRectPath>(ctx, x0, y0, w, h)) return false;
    } else if (ctx->draw.openBrackets == 0 && ((w == 0 && h >= 0) || (w >= 0 && h == 0))) {
      // A rectangle with no extent in one direction is drawn as a line out to the far corner and
      // back. This happens only outside a bracket; inside one it adds nothing to the path.
      const int32_t line[4] = {x1, y1, x0, y0};
      if (!Send<kOrd_IMMDMoveTo>(ctx, x0, y0) || !Send<kOrd_IMMDLinesTo>(ctx, static_cast<const int32_t*>(line), 2u))
        return false;
    }
  }
  ctx->draw.segmentCount = 0;
  return true;
}

bool RoundRect(DsplContext* ctx, const Points& p) {
  const int32_t x0 = p.X(0), y0 = p.Y(0);
  int32_t w = Side(x0, p.X(1)), h = Side(y0, p.Y(1));
  RaiseToMinimum(ctx, &w, &h);
  // Cleared before the size test, so that even a rectangle too small to draw makes the next
  // segment start with its own move.
  ctx->draw.segmentCount = 0;
  if (w < 1 || h < 1) return true;
  // Point 2 holds the full corner width and height, and each radius is capped at half the side.
  // For w 100, h 60 and corners of 40 by 80, rx = min(50, 20) = 20 and ry = min(30, 40) = 30.
  const int32_t rx = std::min(w / 2, p.X(2) / 2), ry = std::min(h / 2, p.Y(2) / 2);
  if (rx != 0 && ry != 0) return Send<kOrd_IMMDRoundRectPath>(ctx, x0, y0, w, h, rx, ry);
  return Send<kOrd_IMMDRectPath>(ctx, x0, y0, w, h);
}

bool Polygon(DsplContext* ctx, const Points& p, uint32_t n) {
  if (n == 0) return false;
  if (!MoveTo(ctx, p, 0) || !LinesTo(ctx, p, 1, n - 1) || !Send<kOrd_IMMDClosePath>(ctx)) return false;
  ctx->draw.segmentCount = 0;
  return true;
}

// Polygon lists: count u32 point counts, then the points of all polygons at
// 4 x count bytes from the start of the data.
bool PolygonList(DsplContext* ctx, const uint8_t* data, uint32_t count, bool wide) {
  // With counts 4 and 3 the points begin at byte 8, and the second polygon starts at point 4. A
  // count of zero fails the whole list, though earlier polygons are already in the path by then.
  const Points p{data + 4 * size_t(count), wide};
  size_t at = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t k = zv::le::get32(data, 4 * size_t(i));
    if (k == 0) return false;
    if (!MoveTo(ctx, p, at) || !LinesTo(ctx, p, at + 1, k - 1)) return false;
    at += k;
  }
  if (!Send<kOrd_IMMDClosePath>(ctx)) return false;
  ctx->draw.segmentCount = 0;
  return true;
}

bool DrawDot(DsplContext* ctx, const uint8_t* data, bool wide) {
  const Points p{data, wide};
  // The colour follows directly after the single point. Player W reads one grey byte, the others
  // three bytes with the first in the low position.
  const uint8_t* c = data + (wide ? 8 : 4);
  const uint32_t colour =
      ctx->player == Player::W ? c[0] : uint32_t(c[0]) | (uint32_t(c[1]) << 8) | (uint32_t(c[2]) << 16);
  if (!SendColour(ctx, colour, false)) return false;
  if (!SendRop(ctx, ctx->draw.foreRop)) return false;
  return Send<kOrd_IMMDDotPaint>(ctx, p.X(0), p.Y(0));
}

// A scan group runs from sub-kind 80 to 81, with 4 and 5 adding spans in between. scanFlags
// carries the state across these records: 1 group open, 2 fill wanted, 4 stroke wanted, 8 spans
// sent. Nothing is painted until 81 arrives.
int32_t ScanGroup(DsplContext* ctx, const uint8_t* head, const uint8_t* data) {
  DrawState& d = ctx->draw;
  const uint8_t flags = head[1];
  const uint16_t subKind = zv::le::get16(head, 2);
  const uint32_t count = zv::le::get32(head, 4);
  const bool wide = flags & kWide;
  switch (subKind) {
    case 80:
      d.scanFlags = uint16_t(1 | ((flags & kFill) ? 2 : 0) | ((flags & kStroke) ? 4 : 0));
      d.openBrackets = d.segmentCount = 0;
      return 1;
    case 4: {
      // The first point of this record supplies only the row, in its y. The remaining count - 1
      // entries are spans.
      d.scanFlags |= 8;
      d.openBrackets = d.segmentCount = 0;
      if (count == 0) return 0;
      if (wide) {
        const uint16_t row = uint16_t(zv::le::get32(data, 4) & 0xFFFF);
        return ScanLines(ctx, data + 8, true, int32_t(row), count - 1);
      }
      const int16_t row = int16_t(zv::le::get16(data, 2));
      return ScanLines(ctx, data + 4, false, int32_t(row), count - 1);
    }
    case 5: {
      d.openBrackets = d.segmentCount = 0;
      size_t at = 0;
      for (uint32_t g = 0; g < count; ++g) {
        const int16_t n = int16_t(zv::le::get16(data, at));
        const int16_t y0 = int16_t(zv::le::get16(data, at + 2));
        const int16_t y1 = int16_t(zv::le::get16(data, at + 4));
        // Each group has three words (n, first row, end row), then n / 2 spans, then one more
        // word. With n = 4 that is 8 + 4 * 2 = 16 bytes; a group without spans takes 12.
        const int32_t spans = n / 2;
        if (spans >= 1) {
          d.scanFlags |= 8;
          int32_t row = y0;
          // The same spans are repeated on each row up to, but not including, y1: rows 10 to 13
          // give 10, 11 and 12. The first row is sent even when y1 is not greater than y0.
          do {
            if (!ScanLines(ctx, data + at + 6, false, row, uint32_t(spans))) return 0;
            ++row;
          } while (row < y1);
          at += 8 + 4 * size_t(spans);
        } else {
          at += 12;
        }
      }
      return 1;
    }
    default: {  // 81, group end
      if (!(d.scanFlags & 8)) {
        d.scanFlags = 0;
        return 1;
      }
      if (d.scanFlags & 2) {
        const int32_t kind = ApplyBrush(ctx, d.backRop == d.foreRop);
        if (kind < 0) return 0;
        if (kind == 1) return 1;  // hollow: the spans stay in the path
        // The spans lie in the path as lines, so the fill is done by stroking them with the brush.
        // That needs a solid line of width 0, and the cache is updated so that the next ApplyPen
        // restores the pen's own dash and width.
        if (!Send<kOrd_IMMDSetLineDash>(ctx, static_cast<const int32_t*>(nullptr), 0u, 0u)) return 0;
        d.cache.dashKind = 0;
        if (!Send<kOrd_IMMDSetLineWidth>(ctx, int32_t(0))) return 0;
        d.cache.width = 0;
        if (!SendRop(ctx, d.foreRop) || !Send<kOrd_IMMDStroke>(ctx)) return 0;
      } else if (d.scanFlags & 4) {
        if (!DrawPendingPath(ctx, kStroke, 0)) return 0;
      } else {
        // Neither fill nor stroke was asked for, so the spans are discarded to keep them out of
        // the next path.
        if (!Send<kOrd_IMMDNewPath>(ctx)) return 0;
      }
      d.scanFlags = 0;
      return 1;
    }
  }
}

}  // namespace

// Each supported resolution has its own word with two limits, and flag 0x2 picks the upper half:
// 0x00040002 gives 4 with the flag and 2 without. Any other resolution gives 0, which imposes no
// minimum.
int32_t MinimumLineWidth(const DsplContext* ctx) {
  unsigned i;
  switch (ctx->resX) {
    case 300: i = 0; break;
    case 600: i = 1; break;
    case 1200: i = 2; break;
    default: return 0;
  }
  const uint32_t v = ctx->values5406[i];
  return int32_t((ctx->flags & 0x2) ? (v >> 16) : (v & 0xFFFF));
}

uint32_t StoredColour(const DsplContext* ctx, uint32_t recordColour) {
  return ctx->player == Player::W ? colour::Grey(recordColour) : colour::SetColorWord(recordColour);
}

// The cache slot is 64 bits wide, so it can hold a value that no 32-bit colour equals, and such a
// value forces the call.
bool SendColour(DsplContext* ctx, uint32_t colour, bool back) {
  int64_t& cached = back ? ctx->draw.cache.back : ctx->draw.cache.fore;
  if (cached == int64_t(colour)) return true;
  const uint32_t bytes = colour;  // R, G, B (or grey, 0, 0) in memory
  if (!Send<kOrd_IMMDSetColor>(ctx, &bytes, int16_t(back ? 1 : 0))) return false;
  cached = colour;
  return true;
}

bool SendRop(DsplContext* ctx, uint16_t rop) {
  if (ctx->draw.cache.rop == rop) return true;
  if (!Send<kOrd_IMMDSetLogicalFunc>(ctx, rop)) return false;
  ctx->draw.cache.rop = rop;
  return true;
}

// Brings the engine's dash, screen, width, cap, join, miter limit and colour in line with the pen,
// sending mostly what differs from the cache. Returns the pen kind, 0 for kinds above 8, or -1 on
// failure. Kind 5 draws nothing and returns before any engine call. With gapPass the pattern is
// inverted and the back colour used, so that a stroke covers the gaps.
int32_t ApplyPen(DsplContext* ctx, bool gapPass) {
  DrawState& d = ctx->draw;
  EngineCache& c = d.cache;
  const unsigned kind = unsigned(d.penStyle) & 0x0F;
  if (kind == 5) return 5;
  // Two custom patterns (kind 7) can differ although their kind is equal, so they are sent every
  // time.
  if (kind == 7 || int32_t(kind) != c.dashKind || gapPass) {
    std::vector<int32_t> dashes;
    try {
      if (kind >= 1 && kind <= 4) {
        dashes = DashPattern(ctx->resX, d.penWidth, kind, ctx->flags & 1);
      } else if (kind == 7 && d.penDashCount) {
        // Long custom patterns do not fit in penDashes and live in the handler buffer. If that is
        // null, the pen falls back to a solid line.
        const int32_t* v = d.penDashCount > kInlineDashes ? static_cast<const int32_t*>(ctx->handlerBuffers[0])
                                                          : d.penDashes;
        if (v) dashes.assign(v, v + d.penDashCount);
      } else if (kind == 8) {
        dashes = {1, 1};
      }
      if (!dashes.empty()) {
        if ((uint16_t(d.penStyle) & 0x8000) || gapPass) {
          // A zero at each end swaps dashes and gaps: 10, 5 becomes 0, 10, 5, 0, which is no dash,
          // a gap of 10, a dash of 5 and no gap.
          dashes.insert(dashes.begin(), 0);
          dashes.push_back(0);
          if (!Send<kOrd_IMMDSetLineDash>(ctx, static_cast<const int32_t*>(dashes.data()), uint32_t(dashes.size()),
                                          0u))
            return -1;
          // Recorded as 7 because the cache test never accepts a cached 7, so the next pen is sure
          // to send its own pattern again.
          c.dashKind = 7;
        } else {
          if (!Send<kOrd_IMMDSetLineDash>(ctx, static_cast<const int32_t*>(dashes.data()), uint32_t(dashes.size()),
                                          0u))
            return -1;
          c.dashKind = int32_t(kind);
        }
      } else {
        if (!Send<kOrd_IMMDSetLineDash>(ctx, static_cast<const int32_t*>(nullptr), 0u, 0u)) return -1;
        c.dashKind = kind > 8 ? 0 : int32_t(kind);
      }
    } catch (const std::bad_alloc&) {
      return -1;
    }
  }
  // A screen left by a brush would also apply to the stroke, so it is removed first.
  if (c.screenKind != 0) {
    if (!Send<kOrd_IMMDSetScreen>(ctx, static_cast<const ImmdImageRecord*>(nullptr), int16_t(1))) return -1;
    c.screenKind = 0;
    c.screenOpaque = 1;
  }
  // Player F sends width 1 as 0, while the others raise thin pens to the resolution's minimum.
  const int32_t w = ctx->player == Player::F ? (d.penWidth == 1 ? 0 : d.penWidth)
                                             : std::max<int32_t>(d.penWidth, MinimumLineWidth(ctx));
  if (w != c.width) {
    if (!Send<kOrd_IMMDSetLineWidth>(ctx, w)) return -1;
    c.width = w;
  }
  const uint16_t capBits = uint16_t(d.penStyle) & 0x0F00;
  const int32_t cap = capBits == 0 ? 1 : capBits == 0x100 ? 2 : 0;
  if (cap != c.cap) {
    if (!Send<kOrd_IMMDSetLineCap>(ctx, uint16_t(cap))) return -1;
    c.cap = cap;
  }
  const uint16_t joinBits = uint16_t(d.penStyle) & 0xF000;
  const int32_t join = joinBits == 0 ? 0 : joinBits == 0x1000 ? 1 : 2;
  if (join != c.join) {
    if (!Send<kOrd_IMMDSetLineJoin>(ctx, uint16_t(join))) return -1;
    c.join = join;
  }
  // The limit matters only for join style 0x2000, and a stored limit of 0 leaves the engine's
  // value alone.
  if (joinBits == 0x2000 && d.penMiterLimit != 0 && d.penMiterLimit != c.miter) {
    if (!Send<kOrd_IMMDSetMiterLimit>(ctx, int32_t(d.penMiterLimit))) return -1;
    c.miter = d.penMiterLimit;
  }
  if (!SendColour(ctx, gapPass ? d.penBackColor : d.penColor, false)) return -1;
  return kind > 8 ? 0 : int32_t(kind);
}

// Paints the current path: first the fill, then the gaps of a dashed pen, then the stroke, so that
// the outline ends up on top. On success the path is used up or discarded, so nothing leaks into
// the next figure. Returns 1 on success and 0 on failure.
int32_t DrawPendingPath(DsplContext* ctx, uint8_t flags, uint16_t fillRule) {
  DrawState& d = ctx->draw;
  const unsigned penKind = unsigned(d.penStyle) & 0x0F;
  bool pathLeft = true;
  if (flags & kFill) {
    const int32_t kind = ApplyBrush(ctx, d.backRop == d.foreRop);
    if (kind < 0) return 0;
    if (kind != 1) {
      // Filling consumes the path, so it is sealed beforehand if a visible stroke still has to
      // follow. Pen kind 5 has no stroke and needs no seal.
      const bool keep = (flags & kStroke) && penKind != 5;
      if (keep && !Send<kOrd_IMMDSealedPath>(ctx)) return 0;
      if (!SendRop(ctx, d.foreRop) || !Send<kOrd_IMMDFill>(ctx, fillRule)) return 0;
      pathLeft = keep;
    } else if (!(flags & (kStroke | kBrushStroke))) {
      return Send<kOrd_IMMDNewPath>(ctx) ? 1 : 0;
    }
  }
  const bool stroke = (flags & kBrushStroke) || ((flags & kStroke) && penKind != 5);
  if (!stroke) {
    if (pathLeft && !Send<kOrd_IMMDNewPath>(ctx)) return 0;
    return 1;
  }
  // Dashed pens get an extra pass that paints the gaps with the back mode. Raster operation 0xAA
  // leaves the destination unchanged, so the pass is skipped for it. The path is sealed again
  // because the main stroke still needs it.
  if (!(flags & kBrushStroke) && d.backRop != 0xAA && penKind != 0 && penKind != 6 && penKind != 7 &&
      penKind != 8) {
    if (ApplyPen(ctx, true) < 0) return 0;
    if (!SendRop(ctx, d.backRop) || !Send<kOrd_IMMDSealedPath>(ctx) || !Send<kOrd_IMMDStroke>(ctx)) return 0;
  }
  if (ApplyPen(ctx, false) < 0) return 0;
  // This has to follow ApplyPen, which clears the screen and sets the pen colour; the brush then
  // takes their place for the stroke.
  if ((flags & kBrushStroke) && ApplyBrush(ctx, d.backRop == d.foreRop) < 0) return 0;
  if (!SendRop(ctx, d.foreRop) || !Send<kOrd_IMMDStroke>(ctx)) return 0;
  return 1;
}

int32_t PathBegin(Player player, uint8_t* record, const uint8_t* rec) {
  DsplContext* ctx = ContextOf(player, record);
  if (!ctx) return 0;
  // A page that is not rendered reports success, so the record sequence carries on without any
  // drawing.
  if (ctx->pageSeq.notDrawn) return 1;
  DrawState& d = ctx->draw;
  // Flag 0x40 discards what is remembered about the clip and the last point, so the next segment
  // cannot be joined to an earlier figure by mistake.
  if (rec && (rec[1] & 0x40)) {
    d.clipKind = kClipUnknown;
    d.lastPoint[0] = d.lastPoint[1] = -1;
    d.lastSubKind = 0;
  }
  // A bracket that is still open has unfinished segments in the engine's path, and these are
  // dropped before the new one begins.
  if (d.openBrackets != 0 && !Send<kOrd_IMMDNewPath>(ctx)) return 0;
  ++d.openBrackets;
  return 1;
}

int32_t PathEnd(Player player, uint8_t* record, const uint8_t* rec) {
  DsplContext* ctx = ContextOf(player, record);
  if (!ctx || !rec) return 0;
  if (ctx->pageSeq.notDrawn) return 1;
  DrawState& d = ctx->draw;
  const uint8_t flags = rec[1];
  const uint16_t rule = (flags & 1) ? 0 : 1;
  int32_t result = 1;
  if (flags & (kStroke | kFill | kBrushStroke)) {
    result = DrawPendingPath(ctx, flags, rule);
  } else {
    // Earlier clips are popped first so that the new path replaces them instead of being combined
    // with them. Exactly one pushed clip remains, which is what clipDepth = 1 records.
    while (d.clipDepth) {
      if (!Send<kOrd_IMMDPopClip>(ctx)) return 0;
      --d.clipDepth;
    }
    if (!Send<kOrd_IMMDClip>(ctx, rule, uint16_t(0)) || !Send<kOrd_IMMDPushClip>(ctx)) return 0;
    d.clipDepth = 1;
    d.clipKind = kClipPath;
  }
  // Reached even when painting failed, so a failed figure does not leave the bracket open. A
  // failed clip call returns earlier and skips this.
  d.openBrackets = d.segmentCount = 0;
  return result;
}

// Adds one figure, chosen by sub-kind, to the path. Scan records branch off to ScanGroup, and a
// dot outside a bracket is painted directly without using the path. Returns 0 if the engine
// refuses a call or a figure that needs points has no data.
int32_t PathSegments(Player player, uint8_t* record, const uint8_t* head, const uint8_t* data) {
  DsplContext* ctx = ContextOf(player, record);
  if (!ctx || !head) return 0;
  if (ctx->pageSeq.notDrawn) return 1;
  DrawState& d = ctx->draw;
  const uint8_t flags = head[1];
  const uint16_t subKind = zv::le::get16(head, 2);
  const uint32_t count = zv::le::get32(head, 4);
  const bool wide = flags & kWide;
  if (subKind == 4 || subKind == 5 || subKind == 80 || subKind == 81) return ScanGroup(ctx, head, data);
  // Nesting is counted only inside an open bracket. After PathBegin the count is 1, a record with
  // the begin bit makes it 2, and one with the end bit takes it back to 1.
  if (d.openBrackets != 0 && (flags & kBeginSub)) ++d.openBrackets;
  if (d.openBrackets == 0 && subKind == 256) return data && DrawDot(ctx, data, wide) ? 1 : 0;
  const Points p{data, wide};
  uint16_t fillRule = 0;
  bool ok = true;
  const bool readsData = subKind == 1 || subKind == 3 || subKind == 6 || subKind == 7 || subKind == 18 ||
                         subKind == 20 || subKind == 22 || subKind == 23 || subKind == 39 || subKind == 72 ||
                         subKind == 0x4014 || subKind == 0x4016;
  if (!data && readsData) {
    ok = false;
  } else {
    switch (subKind) {
      case 1: ok = BezierChain(ctx, p, count); break;
      case 18: ok = Polyline(ctx, p, count); break;
      case 3:
        // An arc continues the current figure, so it counts as a segment. The closed shapes below
        // reset the count instead, and the segment after them starts with a move.
        ok = ArcFigure(ctx, p, 3);
        ++d.segmentCount;
        break;
      case 7: {
        int32_t* a = d.arcBuffer;
        for (size_t k = 0; k < 2; ++k) a[2 * k] = p.X(k), a[2 * k + 1] = p.Y(k);
        ok = Send<kOrd_IMMDEllipsePath>(ctx, static_cast<const int32_t*>(a));
        d.segmentCount = 0;
        break;
      }
      case 23:
      case 39:
        ok = ArcFigure(ctx, p, subKind);
        d.segmentCount = 0;
        break;
      case 6: ok = Rectangles(ctx, p, count); break;
      case 72: ok = RoundRect(ctx, p); break;
      case 20:
      case 22:
        ok = Polygon(ctx, p, count);
        fillRule = subKind == 20 ? 1 : 0;
        break;
      case 0x4014:
      case 0x4016:
        ok = PolygonList(ctx, data, count, wide);
        fillRule = subKind == 0x4014 ? 1 : 0;
        break;
      default: break;  // adds nothing
    }
  }
  if (!ok) return 0;
  // Without a bracket the figure is complete, so it is painted now and the segment count starts
  // over.
  if (d.openBrackets == 0) {
    const int32_t r = DrawPendingPath(ctx, flags, fillRule);
    d.segmentCount = 0;
    if (!r) return 0;
  } else if (flags & kEndSub) {
    // The end bit finishes a subfigure but paints nothing; the path stays with the engine until
    // PathEnd. The close bit has an effect only together with the end bit.
    d.segmentCount = 0;
    --d.openBrackets;
    if ((flags & kClose) && !Send<kOrd_IMMDClosePath>(ctx)) return 0;
  }
  // Set only after success, since ChainsOn uses it to decide whether lastPoint can be relied on
  // for the next record.
  d.lastSubKind = int16_t(subKind);
  return 1;
}

}  // namespace zvout
