/*
 * Rewrites one page record at a time for a turn, a scale and an offset. TransformPageRecords takes
 * the whole record from the source, picks the rule for its kind and sends fixed fields and
 * coordinates through a Rewriter, which checks the range of a piece before copying or editing it.
 * Glyph bitmaps, image data and brush patterns are instead read again from the source by seeking
 * past their heads, so the source position is shared state and is set behind the record at the
 * end. With write false the same parsing and checks run.
 */
#include "arrange/engine/page_transform.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "arrange/engine/bitmap_turns.h"
#include "platform/base/endian.h"
#include "render/spoolstream/record_length.h"
#include "render/spoolstream/records.h"

namespace zv::arr {

namespace ss = zv::spoolstream;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A double truncated toward zero and held in the record's integer range.
int64_t Fit(double v, bool wide) {
  const double hi = wide ? 2147483647.0 : 32767.0;
  const double lo = wide ? -2147483648.0 : -32768.0;
  // A NaN would pass through the clamp and reach the integer cast, where it has no defined result.
  // Other values are clamped before the cast for the same reason: -2.7 gives -2, and 40000 in a
  // 16-bit record gives 32767.
  if (std::isnan(v)) return 0;
  v = std::trunc(v);
  return static_cast<int64_t>(std::clamp(v, lo, hi));
}

int64_t Hold(int64_t v, bool wide) {
  return wide ? std::clamp<int64_t>(v, INT32_MIN, INT32_MAX) : std::clamp<int64_t>(v, INT16_MIN, INT16_MAX);
}

// The cast to the signed type of the record's width comes before the widening, so the 16-bit value
// 0xFFFF reads as -1 and not as 65535.
int64_t GetCoord(const uint8_t* p, bool wide) {
  return wide ? static_cast<int32_t>(le::get32(p)) : static_cast<int16_t>(le::get16(p));
}

// Expects a value already held in the record's range by Fit or Hold; the narrowing casts here
// would wrap a larger one.
void PutCoord(uint8_t* p, int64_t v, bool wide) {
  if (wide) {
    le::put32(p, 0, static_cast<uint32_t>(static_cast<int32_t>(v)));
  } else {
    le::put16(p, 0, static_cast<uint16_t>(static_cast<int16_t>(v)));
  }
}

// Point at p (two coordinates) transformed in place.
void PointAt(uint8_t* p, const PageTransform& t, bool wide) {
  const size_t w = wide ? 4 : 2;
  // Both coordinates are read before either is stored, because a turn makes each result depend on
  // the other.
  SpoolPoint q = TransformPoint({GetCoord(p, wide), GetCoord(p + w, wide)}, t, wide);
  PutCoord(p, q.x, wide);
  PutCoord(p + w, q.y, wide);
}

// Rectangle at p (four coordinates) transformed in place.
void RectAt(uint8_t* p, const PageTransform& t, bool wide) {
  const size_t w = wide ? 4 : 2;
  int64_t r[4];
  for (int i = 0; i < 4; ++i) r[i] = GetCoord(p + w * i, wide);
  TransformRect(r, t, wide);
  for (int i = 0; i < 4; ++i) PutCoord(p + w * i, r[i], wide);
}

// The record's bytes, rewritten in a scratch copy where they change.
class Rewriter {
 public:
  Rewriter(std::span<const uint8_t> rec, SpoolRecordFile& dst, bool write) : rec_(rec), dst_(dst), write_(write) {}
  // Copies rec[from, from + n) and hands a mutable copy to `edit`.
  template <typename Edit>
  bool Piece(size_t from, size_t n, Edit edit) {
    // Testing `from` first keeps the subtraction from wrapping; adding from and n instead could
    // overflow and let a bad count through.
    if (from > rec_.size() || n > rec_.size() - from) return false;
    scratch_.assign(rec_.begin() + static_cast<long>(from), rec_.begin() + static_cast<long>(from + n));
    // The edit runs even when nothing is written, so it must touch only the n bytes it was given.
    edit(scratch_.data());
    if (write_) dst_.Write(scratch_);
    return true;
  }
  // Same range rule as Piece without the scratch copy. A length of 0 at the very end of the record
  // succeeds, which lets callers copy an empty tail.
  bool Copy(size_t from, size_t n) {
    if (from > rec_.size() || n > rec_.size() - from) return false;
    if (write_) dst_.Write(rec_.data() + from, n);
    return true;
  }
  void Zeros(size_t n) {
    static constexpr uint8_t kZero[4] = {0, 0, 0, 0};
    while (write_ && n) {
      const size_t k = std::min<size_t>(n, 4);
      dst_.Write(kZero, k);
      n -= k;
    }
  }

 private:
  std::span<const uint8_t> rec_;
  SpoolRecordFile& dst_;
  bool write_;
  // Reused from piece to piece; a pointer handed to an edit is good only until the next Piece
  // call.
  std::vector<uint8_t> scratch_;
};

bool GlyphRecord(uint8_t kind, std::span<const uint8_t> rec, SpoolRecordFile& src, size_t start, SpoolRecordFile& dst,
                 const PageTransform& t) {
  const bool wide = kind == ss::RecMonoBitmap32;
  const size_t head = wide ? 16 : 8;
  std::array<uint8_t, 32> h{};
  std::memcpy(h.data(), rec.data(), head);
  const int64_t len = wide ? static_cast<int32_t>(le::get32(h.data(), 4)) : static_cast<int16_t>(le::get16(h.data(), 2));
  PointAt(h.data() + (wide ? 8 : 4), t, wide);
  // A length of zero or less means that no bitmap follows the head, so moving the point is the
  // whole job.
  if (len <= 0) {
    if (t.write) dst.Write(h.data(), head);
    return true;
  }
  // The glyph bitmap head: cache number, byte count, width, height.
  if (rec.size() < head * 2) return false;
  const uint8_t* g = rec.data() + head;
  const uint32_t n = wide ? le::get32(g, 4) : le::get16(g, 2);
  const int64_t w = wide ? static_cast<int32_t>(le::get32(g, 8)) : static_cast<int16_t>(le::get16(g, 4));
  const int64_t hh = wide ? static_cast<int32_t>(le::get32(g, 12)) : static_cast<int16_t>(le::get16(g, 6));
  if (w < 0 || hh < 0 || uint64_t{n} > static_cast<uint64_t>(len) - head) return false;
  // The size vector turned about 0; a glyph never shrinks below one pixel.
  const SpoolPoint r = RotatePoint({w, hh}, t.angle, 0, 0, true);
  double gs = t.scale;
  // If either side would fall below one pixel, the whole glyph keeps its unscaled size. An 8 x 20
  // glyph at scale 0.1 would be 0.8 pixels wide, so it stays 8 x 20 and does not become 0 x 2.
  if (std::fabs(r.x * t.scale) < 1 || std::fabs(r.y * t.scale) < 1) gs = 1;
  const double fw = std::trunc(std::fabs(r.x * gs)), fh = std::trunc(std::fabs(r.y * gs));
  const double limit = wide ? 2147483647.0 : 32767.0;
  if (!(fw <= limit && fh <= limit)) return false;
  // A glyph without pixels stays without pixels.
  const bool empty = w == 0 || hh == 0;
  const int32_t nw = empty ? 0 : static_cast<int32_t>(fw), nh = empty ? 0 : static_cast<int32_t>(fh);
  // One bit per pixel with rows padded to whole bytes, then head and rows rounded up to a multiple
  // of 4. A 16-bit glyph of 10 x 13 has 13 * 2 = 26 bytes; with its 8-byte head that is 34, so nl
  // is 36 and two zero bytes follow the rows.
  const uint64_t nn = uint64_t(nh) * ((uint64_t(nw) + 7) / 8);
  const uint64_t nl = (head + nn + 3) & ~uint64_t{3};
  // The 16-bit record stores its length in a signed field, hence 32767 as its upper bound.
  if (nn > kMaxGlyphBytes || (!wide && nl > 32767) || nl > 0x7FFFFFFF) return false;
  if (wide) {
    le::put32(h.data(), 4, static_cast<uint32_t>(nl));
  } else {
    le::put16(h.data(), 2, static_cast<uint16_t>(nl));
  }
  uint8_t gh[16];
  // The old glyph head is copied first so that the cache number survives; the three fields after
  // it are then replaced.
  std::memcpy(gh, g, head);
  if (wide) {
    le::put32(gh, 4, static_cast<uint32_t>(nn));
    le::put32(gh, 8, static_cast<uint32_t>(nw));
    le::put32(gh, 12, static_cast<uint32_t>(nh));
  } else {
    le::put16(gh, 2, static_cast<uint16_t>(nn));
    le::put16(gh, 4, static_cast<uint16_t>(nw));
    le::put16(gh, 6, static_cast<uint16_t>(nh));
  }
  if (t.write) {
    dst.Write(h.data(), head);
    dst.Write(gh, head);
  }
  // The pixels lie behind two heads, the record's and the glyph's, which have the same size.
  src.Seek(static_cast<int64_t>(start + head * 2), SpoolRecordFile::Origin::Begin);
  if (!TransformGlyphBitmap(src, dst, t.write, static_cast<int32_t>(w), static_cast<int32_t>(hh), n, nw, nh,
                            static_cast<uint32_t>(nn), t.angle, gs))
    return false;
  if (t.write) {
    static constexpr uint8_t kZero[4] = {0, 0, 0, 0};
    dst.Write(kZero, static_cast<size_t>(nl - head - nn));
  }
  return true;
}

// One image part (1: rectangle first; 2: point first) at `pos` of the record.
bool ImagePartOf(int part, std::span<const uint8_t> rec, size_t* pos, SpoolRecordFile& src, size_t start,
                 SpoolRecordFile& dst, const PageTransform& t, bool wide, Rewriter& out) {
  // The lead is a rectangle of four coordinates for part 1 and a point of two for part 2; a 32-bit
  // byte count follows it in both widths.
  const size_t lead = part == 1 ? (wide ? 16 : 8) : (wide ? 8 : 4);
  if (*pos + lead + 4 > rec.size()) return false;
  const uint32_t n = le::get32(rec.data(), *pos + lead);
  // These two cases hold no bitmap to turn. A zero count ends the part at once, while a text part
  // gets its length from TextDataLength. Part 1 keeps its rectangle as it was here; part 2 still
  // has its point moved.
  if (n == 0 || n == ss::kTextDataPart) {
    size_t text = 0;
    if (n == ss::kTextDataPart && !ss::TextDataLength(rec, *pos + lead + 4, &text)) return false;
    if (part == 2) {
      if (!out.Piece(*pos, lead, [&](uint8_t* p) { PointAt(p, t, wide); })) return false;
    } else if (!out.Copy(*pos, lead)) {
      return false;
    }
    if (!out.Copy(*pos + lead, 4 + text)) return false;
    *pos += lead + 4 + text;
    return true;
  }
  // For part 1 the lead is not written at this point: its rectangle is read below and goes to
  // RotateImagePart with the data.
  if (part == 2 && !out.Piece(*pos, lead, [&](uint8_t* p) { PointAt(p, t, wide); })) return false;
  int32_t rect[4] = {0, 0, 0, 0};
  if (part == 1)
    for (int i = 0; i < 4; ++i) rect[i] = static_cast<int32_t>(GetCoord(rec.data() + *pos + (wide ? 4 : 2) * i, wide));
  // The subtraction cannot wrap, since the test at the top has shown that lead and count lie
  // inside the record.
  if (uint64_t{n} > rec.size() - (*pos + lead + 4)) return false;
  src.Seek(static_cast<int64_t>(start + *pos + lead + 4), SpoolRecordFile::Origin::Begin);
  if (!RotateImagePart(src, dst, n, rect, wide, t.angle, t.write, part)) return false;
  *pos += lead + 4 + n;
  return true;
}

bool TextRecord(uint8_t kind, std::span<const uint8_t> rec, const PageTransform& t, Rewriter& out) {
  const bool wide = kind == ss::RecText32;
  const uint8_t flags = rec[1];
  const size_t cw = wide ? 4 : 2;
  const size_t head = wide ? 28 : 16;
  // The optional sections follow the head in a fixed order, and pos carries the end of one to the
  // start of the next, so the flag tests below must keep this order.
  size_t pos = head;
  if (!out.Piece(0, head, [&](uint8_t* p) { RectAt(p + 4, t, wide); })) return false;
  if (flags & ss::kTextExtraRects) {
    if (pos + 4 > rec.size()) return false;
    const uint32_t n = le::get32(rec.data(), pos);
    if (n > rec.size() - pos - 4) return false;
    // The block: font flags, escapement, the bar count at +6 and the bars.
    const uint64_t bars = n >= 8 ? le::get16(rec.data(), pos + 4 + 6) : 0;
    // A block too short for its bar count is copied unchanged and does not fail the record. In a
    // 16-bit record two bars need 8 + 2 * 8 = 24 bytes.
    const bool laidOut = n >= 8 && 8 + bars * 4 * cw <= n;
    if (!out.Piece(pos, 4 + n, [&](uint8_t* p) {
          if (!laidOut) return;
          for (uint64_t i = 0; i < bars; ++i) RectAt(p + 4 + 8 + i * 4 * cw, t, wide);
        }))
      return false;
    pos += 4 + n;
  }
  if (flags & ss::kTextOpaque) {
    if (!out.Piece(pos, 4 * cw + 4, [&](uint8_t* p) { RectAt(p, t, wide); })) return false;
    pos += 4 * cw + 4;
  }
  if (flags & ss::kTextGlyphs) {
    if (pos + 4 > rec.size()) return false;
    const int32_t c = static_cast<int32_t>(le::get32(rec.data(), pos));
    // The sign picks the layout: a positive count leaves the rest of the record untouched, while
    // -3 announces an origin and three items, each four bytes and a point.
    if (c > 0) return out.Copy(pos, rec.size() - pos);
    // The origin is an offset from each glyph's point: turned and scaled only.
    PageTransform offset = t;
    offset.dx = offset.dy = 0;
    offset.originX = offset.originY = 0;
    // Negated in 64 bits because the most negative 32-bit count has no positive 32-bit
    // counterpart.
    const uint64_t items = static_cast<uint64_t>(-static_cast<int64_t>(c));
    const size_t item = 4 + 2 * cw;
    if (!out.Piece(pos, 4 + 2 * cw, [&](uint8_t* p) { PointAt(p + 4, offset, wide); })) return false;
    pos += 4 + 2 * cw;
    if (items > (rec.size() - pos) / item) return false;
    if (!out.Piece(pos, static_cast<size_t>(items) * item, [&](uint8_t* p) {
          for (uint64_t i = 0; i < items; ++i) PointAt(p + i * item + 4, t, wide);
        }))
      return false;
    pos += static_cast<size_t>(items) * item;
  }
  return out.Copy(pos, rec.size() - pos);
}

bool PathPoints(std::span<const uint8_t> rec, const PageTransform& t, Rewriter& out) {
  const bool wide = rec[1] & ss::kWide;
  const uint16_t type = le::get16(rec.data(), 2);
  const uint32_t count = le::get32(rec.data(), 4);
  const size_t pt = wide ? 8 : 4;
  if (!out.Copy(0, 8)) return false;
  size_t pos = 8;
  if (count == 0) return out.Copy(8, rec.size() - 8);
  // Twelve-byte items are carried over without any change to their contents, unlike the point
  // lists in the other branches.
  if (type == ss::kItemTwelveByte) {
    if (uint64_t{count} * 12 > rec.size() - pos) return false;
    if (!out.Copy(pos, size_t{count} * 12)) return false;
    pos += size_t{count} * 12;
  } else if (type == ss::kItemSubLists) {
    // Each sublist has its own point count, which is checked against what is left before its
    // points are touched.
    for (uint32_t i = 0; i < count; ++i) {
      if (pos + 4 > rec.size()) return false;
      const uint32_t m = le::get32(rec.data(), pos);
      if (uint64_t{m} * pt > rec.size() - pos - 4) return false;
      if (!out.Piece(pos, 4 + size_t{m} * pt, [&](uint8_t* p) {
            for (uint32_t k = 0; k < m; ++k) PointAt(p + 4 + k * pt, t, wide);
          }))
        return false;
      pos += 4 + size_t{m} * pt;
    }
  } else {
    if (uint64_t{count} * pt > rec.size() - pos) return false;
    if (!out.Piece(pos, size_t{count} * pt, [&](uint8_t* p) {
          for (uint32_t k = 0; k < count; ++k) PointAt(p + k * pt, t, wide);
          // Rectangles as corner pairs stay ordered (kind 72: its first pair).
          const uint32_t pairs = type == ss::kItemRectangles ? count / 2 : (type == 72 && count >= 2 ? 1 : 0);
          const size_t cw = wide ? 4 : 2;
          // A turn can swap which corner is the smaller one. The pair (0,0), (10,20) turned by 90
          // becomes (0,0), (-20,10); exchanging the x values gives (-20,0), (0,10). With an odd
          // count the last point has no partner and is left alone.
          for (uint32_t k = 0; k < pairs; ++k) {
            uint8_t* a = p + 2 * k * pt;
            uint8_t* b = a + pt;
            for (size_t off : {size_t{0}, cw})
              if (GetCoord(a + off, wide) > GetCoord(b + off, wide)) {
                uint8_t tmp[4];
                std::memcpy(tmp, a + off, cw);
                std::memcpy(a + off, b + off, cw);
                std::memcpy(b + off, tmp, cw);
              }
          }
        }))
      return false;
    pos += size_t{count} * pt;
  }
  out.Zeros(((pos + 3) & ~size_t{3}) - pos);
  return pos <= rec.size();
}

}  // namespace

SpoolPoint RotatePoint(SpoolPoint p, double angle, int32_t ox, int32_t oy, bool wide) {
  const int64_t u = p.x - ox, v = p.y - oy;
  int64_t x = u, y = v;
  // Quarter and half turns use integers only, so they lose nothing to rounding. The point (12,5)
  // turned by 90 about (10,5) has u = 2 and v = 0, giving (0,2) and, with the centre added back,
  // (10,7). Other angles truncate toward zero.
  switch (QuarterTurnOf(angle)) {
    case -90: x = v; y = -u; break;
    case 0: break;
    case 90: x = -v; y = u; break;
    case 180: x = -u; y = -v; break;
    default: {
      const double a = angle * kPi / 180.0;
      const double c = std::cos(a), s = std::sin(a);
      x = Fit(static_cast<double>(u) * c - static_cast<double>(v) * s, true);
      y = Fit(static_cast<double>(u) * s + static_cast<double>(v) * c, true);
      break;
    }
  }
  return {Hold(x + ox, wide), Hold(y + oy, wide)};
}

SpoolPoint TransformPoint(SpoolPoint p, const PageTransform& t, bool wide) {
  // Turned at 32-bit width even for a 16-bit record, so that the range is applied after the scale.
  // An x of -40000 at scale 0.5 then gives -20000; held to -32768 first, it would give -16384.
  const SpoolPoint r = RotatePoint(p, t.angle, t.originX, t.originY, true);
  return {Fit(static_cast<double>(r.x) * t.scale + t.dx, wide), Fit(static_cast<double>(r.y) * t.scale + t.dy, wide)};
}

void TransformRect(int64_t r[4], const PageTransform& t, bool wide) {
  const SpoolPoint a = RotatePoint({r[0], r[1]}, t.angle, t.originX, t.originY, true);
  const SpoolPoint b = RotatePoint({r[2], r[3]}, t.angle, t.originX, t.originY, true);
  int64_t l = a.x, tp = a.y, rt = b.x, bt = b.y;
  // The angle alone decides which turned corner supplies which edge. (0,0,10,20) turned by 90 has
  // corners (0,0) and (-20,10), so left and right come from b and a: (-20,0,0,10). A rectangle
  // that comes in reversed stays reversed.
  switch (QuarterTurnOf(t.angle)) {
    case -90: l = a.x; tp = b.y; rt = b.x; bt = a.y; break;
    case 90: l = b.x; tp = a.y; rt = a.x; bt = b.y; break;
    case 180: l = b.x; tp = b.y; rt = a.x; bt = a.y; break;
    default: break;
  }
  r[0] = Fit(static_cast<double>(l) * t.scale + t.dx, wide);
  r[2] = Fit(static_cast<double>(rt) * t.scale + t.dx, wide);
  r[1] = Fit(static_cast<double>(tp) * t.scale + t.dy, wide);
  r[3] = Fit(static_cast<double>(bt) * t.scale + t.dy, wide);
  // The distance is measured before truncation. Edges 11 and 18 at scale 0.1 are 0.7 apart and
  // both become 1, so the right edge moves to 2. A rectangle of zero width grows by one too, even
  // at scale 1.
  if (std::fabs(static_cast<double>(l - rt)) * t.scale < 1) r[2] = Hold(r[2] + 1, wide);
  if (std::fabs(static_cast<double>(tp - bt)) * t.scale < 1) r[3] = Hold(r[3] + 1, wide);
}

// Pieces are written as they are checked, and dst is not wound back on failure, so a false result
// can leave part of a record there.
bool TransformPageRecords(uint8_t kind, SpoolRecordFile& src, size_t length, SpoolRecordFile& dst,
                          const PageTransform& t) {
  const size_t start = static_cast<size_t>(src.GetPosition());
  const std::span<const uint8_t> rec = src.Take(length);
  if (rec.size() != length || length == 0) return false;
  Rewriter out(rec, dst, t.write);
  bool ok = true;
  // A rule applies only if the record's first byte repeats the kind the caller gave; otherwise 0
  // is looked up in its place.
  switch (rec[0] == kind ? kind : 0) {
    case ss::RecMonoBitmap16:
    case ss::RecMonoBitmap32:
      ok = GlyphRecord(kind, rec, src, start, dst, t);
      break;
    case ss::RecPathBegin:
    case ss::RecClipRect: {
      const bool wide = rec[1] & ss::kWide;
      ok = out.Copy(0, 4);
      if (ok && (rec[1] & ss::kBoundsFollow)) ok = out.Piece(4, wide ? 16 : 8, [&](uint8_t* p) { RectAt(p, t, wide); });
      break;
    }
    case ss::RecPathPoints:
      ok = PathPoints(rec, t, out);
      break;
    case ss::RecImage16:
    case ss::RecImage32: {
      const bool wide = kind == ss::RecImage32;
      const size_t head = wide ? 20 : 12;
      ok = out.Piece(0, head, [&](uint8_t* p) { RectAt(p + 4, t, wide); });
      size_t pos = head;
      if (ok && (rec[1] & ss::kImageSource)) ok = ImagePartOf(1, rec, &pos, src, start, dst, t, wide, out);
      if (ok && (rec[1] & ss::kImageMask)) ok = ImagePartOf(2, rec, &pos, src, start, dst, t, wide, out);
      // The parts must end exactly at the record's end; bytes left over make it fail.
      ok = ok && pos == rec.size();
      break;
    }
    case ss::RecPen:
      ok = out.Piece(0, 16, [&](uint8_t* p) {
        // Adding 0.5 rounds to the nearest width. A width of 3 at scale 0.1 gives 0.8, which cuts
        // to 0 and is raised to 1 so that the line does not vanish.
        const double w = le::get16(p, 6) * t.scale + 0.5;
        uint16_t nw = static_cast<uint16_t>(std::clamp(w, 0.0, 65535.0));
        if (t.scale < 1 && nw == 0) nw = 1;
        le::put16(p, 6, nw);
      });
      // The subtraction is reached only when the first 16 bytes were there.
      ok = ok && out.Copy(16, length - 16);
      break;
    case ss::RecBrush: {
      const int turn = QuarterTurnOf(t.angle);
      ok = out.Piece(0, 12, [&](uint8_t* p) {
        // A quarter turn exchanges hatch 0 with 1 and 2 with 3; higher values and half turns stay
        // as they are.
        if (p[2] == ss::kBrushHatch && (turn == 90 || turn == -90) && p[3] < 4) p[3] ^= 1;
      });
      if (ok && rec[2] == ss::kBrushPattern) {
        const uint32_t n = le::get32(rec.data(), 12);
        // A zero count is written here and ends the record. Any other count is not written here
        // but passed to TransformBrushPattern as n.
        ok = out.Copy(12, n == 0 ? 4 : 0);
        // Both limits of the zoom rule mean the same scaled resolution, since 300 * 0.6 and 600 *
        // 0.3 are both 180; below that the zoom is 0.5.
        if (ok && n != 0) {
          // A pattern keeps its pixel size; the zoom is worked out and passed on.
          const double zoom = ((t.resolution == 300 && t.scale < 0.6) || (t.resolution == 600 && t.scale < 0.3)) ? 0.5 : 1;
          src.Seek(static_cast<int64_t>(start + 16), SpoolRecordFile::Origin::Begin);
          ok = TransformBrushPattern(src, dst, t.write, n, t.angle, zoom);
        }
      }
      break;
    }
    case ss::RecText16:
    case ss::RecText32:
      ok = TextRecord(kind, rec, t, out);
      break;
    default:
      ok = out.Copy(0, length);
      break;
  }
  // The glyph, image and pattern rules move the source position, and a failed rule may stop
  // anywhere, so it is set here for both outcomes.
  src.Seek(static_cast<int64_t>(start + length), SpoolRecordFile::Origin::Begin);
  return ok;
}

}  // namespace zv::arr
