/*
 * Turns drawing calls into little-endian binary records. A method builds its record in a local
 * ByteBuffer and passes it to Put, which makes one sink write of it; settings, pass-through data
 * and large images take several writes. The methods share only the sink and ok_, which the first
 * failed write or flush clears for good, so later calls send nothing. No page, path or clip state
 * is kept, so calling in a valid order is the caller's job.
 */
#include "render/spoolstream/writer.h"

#include "platform/base/endian.h"

namespace zv::spoolstream {
namespace {

// The narrow form keeps the low 16 bits of each edge, so -1 goes out as 0xFFFF. The caller checks
// the range first and marks the chosen form in the record, since nothing here tells a reader which
// one was used.
void PutRect(ByteBuffer& b, const Rect& r, bool wide) {
  if (wide) {
    b.u32le(static_cast<uint32_t>(r.left));
    b.u32le(static_cast<uint32_t>(r.top));
    b.u32le(static_cast<uint32_t>(r.right));
    b.u32le(static_cast<uint32_t>(r.bottom));
  } else {
    b.u16le(static_cast<uint16_t>(r.left));
    b.u16le(static_cast<uint16_t>(r.top));
    b.u16le(static_cast<uint16_t>(r.right));
    b.u16le(static_cast<uint16_t>(r.bottom));
  }
}

void PutPoint(ByteBuffer& b, Point p, bool wide) {
  if (wide) {
    b.u32le(static_cast<uint32_t>(p.x));
    b.u32le(static_cast<uint32_t>(p.y));
  } else {
    b.u16le(static_cast<uint16_t>(p.x));
    b.u16le(static_cast<uint16_t>(p.y));
  }
}

// Padding is counted from the start of the buffer, so the buffer must begin where the record or
// part begins: 13 bytes get 3 zeros, 16 get none.
void Pad4(ByteBuffer& b) { b.fill(0, AlignUp4(b.size()) - b.size()); }

// One point out of range makes the whole record wide, because a record has a single form. An empty
// list counts as fitting.
bool PointsFit16(std::span<const Point> pts) {
  for (const Point& p : pts)
    if (!Fits16(p.x) || !Fits16(p.y)) return false;
  return true;
}

}  // namespace

bool MemorySink::Write(const void* p, size_t n) {
  // Taken before the insert, so the offset is that of the write's first byte.
  writes.push_back(bytes.size());
  const uint8_t* q = static_cast<const uint8_t*>(p);
  bytes.insert(bytes.end(), q, q + n);
  return true;
}

bool MemorySink::Flush() {
  flushes.push_back(bytes.size());
  return true;
}

namespace {

// An image part's head and palette, the bytes before its data.
void PutImagePartHead(ByteBuffer& b, const ImagePartSpec& part) {
  // The total includes the end padding, which this function does not write: whoever appends the
  // data must pad it too. The palette and data sizes below stay unpadded, so a reader can tell
  // data from padding.
  const size_t n = AlignUp4(kImageHeaderSize + part.palette.size() + part.data.size());
  b.u32le(static_cast<uint32_t>(n));
  b.u16le(part.format);
  b.u16le(part.compression);
  b.u32le(static_cast<uint32_t>(part.width));
  b.u32le(static_cast<uint32_t>(part.height));
  b.u32le(static_cast<uint32_t>(part.stride));
  b.u32le(static_cast<uint32_t>(part.palette.size()));
  b.u32le(static_cast<uint32_t>(part.data.size()));
  b.append(part.palette.data(), part.palette.size());
}

// An image's data from this size on goes to the sink from the caller's
// memory, after the record's head, instead of being copied into the record
// first (a band's rows or codes: up to megabytes a record). Far above the
// pass-through head's size: a delivery that starts inside the data is never
// taken for one.
constexpr size_t kImageDataInPlace = 4096;

}  // namespace

std::vector<uint8_t> ImagePartBytes(const ImagePartSpec& part) {
  ByteBuffer b;
  PutImagePartHead(b, part);
  b.append(part.data.data(), part.data.size());
  Pad4(b);
  return b.bytes();
}

std::vector<uint8_t> PenRecord(const PenSpec& pen) {
  ByteBuffer b;
  uint16_t flags = pen.penFlags;
  // Given dashes replace whatever dash style the caller set; the other pen flags are kept.
  if (!pen.dashes.empty()) flags = static_cast<uint16_t>((flags & ~kPenDashMask) | kPenDashes);
  b.u8(RecPen);
  b.u8(0);
  b.u16le(flags);
  b.u16le(static_cast<uint16_t>(pen.mitreLimit));
  b.u16le(static_cast<uint16_t>(pen.width));
  b.u32le(pen.color);
  b.u32le(0);
  if ((flags & kPenDashMask) == kPenDashes) {
    // An odd dash list is sent twice, so that dashes and gaps alternate.
    const int times = (pen.dashes.size() % 2) ? 2 : 1;
    // The count is of the values really sent: dashes 5, 2, 1 give a count of 6 and then 5, 2, 1,
    // 5, 2, 1.
    b.u32le(static_cast<uint32_t>(pen.dashes.size() * times));
    for (int t = 0; t < times; ++t)
      for (int32_t d : pen.dashes) b.u32le(static_cast<uint32_t>(d));
  }
  return b.bytes();
}

bool SpoolStreamWriter::Put(const std::vector<uint8_t>& b) {
  // An empty buffer makes no write and is no failure; the result is then just the state so far.
  if (ok_ && !b.empty() && !sink_->Write(b.data(), b.size())) ok_ = false;
  return ok_;
}

bool SpoolStreamWriter::Raw(std::span<const uint8_t> bytes) {
  if (ok_ && !bytes.empty() && !sink_->Write(bytes.data(), bytes.size())) ok_ = false;
  return ok_;
}

bool SpoolStreamWriter::Flush() {
  if (ok_ && !sink_->Flush()) ok_ = false;
  return ok_;
}

bool SpoolStreamWriter::Settings(uint8_t kind, std::span<const uint8_t> record, std::span<const uint8_t> extra) {
  // Checked before the first write, so a refused call leaves the stream and ok_ as they were. The
  // extra size has to fit its 16-bit field.
  if (record.size() != kJobSettingsSize || extra.size() > 0xFFFF) return false;
  const uint8_t k = kind;
  const uint8_t f = 0;
  uint8_t e[2];
  le::put16(e, 0, static_cast<uint16_t>(extra.size()));
  if (!Raw({&k, 1}) || !Raw({&f, 1}) || !Raw({e, 2}) || !Raw(record)) return false;
  if (!extra.empty()) {
    std::vector<uint8_t> tail(extra.begin(), extra.end());
    // The padding is worked out for the whole record, then the part already sent is taken off. It
    // joins the extra data in one write, while the size sent earlier stays unpadded.
    tail.resize(AlignUp4(kSettingsRecordSize + extra.size()) - kSettingsRecordSize, 0);
    if (!Put(tail)) return false;
  }
  return Flush();
}

bool SpoolStreamWriter::PageStart() { return Put({RecPageStart, 0, 0, 0}); }
bool SpoolStreamWriter::PageEnd(uint8_t flags) { return Put({RecPageEnd, flags, 0, 0}); }

bool SpoolStreamWriter::PassThrough(std::span<const uint8_t> raw) {
  ByteBuffer b;
  b.u32le(RecPassThrough);
  // The raw bytes are not padded, so this count is what tells where the next record starts.
  b.u32le(static_cast<uint32_t>(raw.size()));
  b.append(kPassThroughMarker, 8);
  if (!Flush() || !Put(b.bytes()) || !Flush()) return false;
  if (!Raw(raw)) return false;
  return Flush();
}

bool SpoolStreamWriter::PathBegin(const Rect& bounds, bool clip) {
  ByteBuffer b;
  uint8_t flags = clip ? kClipPath : 0;
  // Empty bounds set neither flag and the record is its 4-byte head; otherwise it is 12 bytes, or
  // 20 when wide.
  const bool has = !bounds.Empty();
  const bool wide = has && !bounds.Fits16();
  if (has) flags |= kBoundsFollow;
  if (wide) flags |= kWide;
  b.u8(RecPathBegin);
  b.u8(flags);
  b.u16le(0);
  if (has) PutRect(b, bounds, wide);
  return Put(b.bytes());
}

bool SpoolStreamWriter::PathPoints(uint8_t flags, uint16_t itemType, std::span<const Point> points, bool wide) {
  ByteBuffer b;
  b.u8(RecPathPoints);
  // A kWide bit in the caller's flags is overruled by the argument, so the flag cannot disagree
  // with the size of the points.
  b.u8(static_cast<uint8_t>(wide ? (flags | kWide) : (flags & ~kWide)));
  b.u16le(itemType);
  b.u32le(static_cast<uint32_t>(points.size()));
  for (const Point& p : points) PutPoint(b, p, wide);
  Pad4(b);
  return Put(b.bytes());
}

bool SpoolStreamWriter::PathDraw(uint8_t flags) { return Put({RecPathDraw, flags, 0, 0}); }

bool SpoolStreamWriter::Line(Point a, Point b, uint8_t drawFlags) {
  const Point pts[2] = {a, b};
  return PathPoints(drawFlags, kItemPolyline, pts, !PointsFit16(pts));
}

bool SpoolStreamWriter::Rectangles(std::span<const Rect> rects, uint8_t drawFlags) {
  std::vector<Point> pts;
  // Each rectangle goes as two opposite corners, so the record's count is of points: three
  // rectangles give 6.
  for (const Rect& r : rects) {
    pts.push_back({r.left, r.top});
    pts.push_back({r.right, r.bottom});
  }
  return PathPoints(drawFlags, kItemRectangles, pts, !PointsFit16(pts));
}

bool SpoolStreamWriter::ClipRect(const Rect& r) {
  ByteBuffer b;
  const bool wide = !r.Fits16();
  b.u8(RecClipRect);
  // The bounds flag is set even for an empty rectangle, as the same record type without it means
  // clipping to the path.
  b.u8(static_cast<uint8_t>(kBoundsFollow | (wide ? kWide : 0)));
  b.u16le(0);
  PutRect(b, r, wide);
  return Put(b.bytes());
}

bool SpoolStreamWriter::ClipToPath() { return Put({RecClipRect, 0, 0, 0}); }
bool SpoolStreamWriter::ClipReset() { return Put({RecClipReset, 0, 0, 0}); }

bool SpoolStreamWriter::Pen(const PenSpec& pen) { return Put(PenRecord(pen)); }

bool SpoolStreamWriter::SolidBrush(uint32_t color) {
  ByteBuffer b;
  b.u8(RecBrush);
  b.u8(0);
  b.u8(kBrushSolid);
  b.u8(0);
  b.u32le(color);
  b.u32le(0);
  return Put(b.bytes());
}

bool SpoolStreamWriter::HatchBrush(uint8_t style, uint32_t color1, uint32_t color0) {
  ByteBuffer b;
  b.u8(RecBrush);
  b.u8(0);
  b.u8(kBrushHatch);
  b.u8(style);
  b.u32le(color1);
  b.u32le(color0);
  return Put(b.bytes());
}

bool SpoolStreamWriter::PatternBrush(const ImagePartSpec& tile) {
  ByteBuffer b;
  b.u8(RecBrush);
  b.u8(0);
  b.u8(kBrushPattern);
  b.u8(3);
  b.u32le(3);
  b.u32le(3);
  // The part brings its own padding and follows a 12-byte head, so the record stays a multiple of
  // 4.
  auto part = ImagePartBytes(tile);
  b.append(part.data(), part.size());
  return Put(b.bytes());
}

bool SpoolStreamWriter::TextColor(uint32_t c) {
  // The colour's low three bytes fill the head, lowest first: 0x00112233 gives 33 22 11. The top
  // byte is dropped.
  return Put({RecTextColor, static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16)});
}

bool SpoolStreamWriter::Mix(uint16_t mix) {
  return Put({RecMix, 0, static_cast<uint8_t>(mix), static_cast<uint8_t>(mix >> 8)});
}

bool SpoolStreamWriter::MonoBitmap(uint16_t id, Point pos, int32_t width, int32_t height,
                                   std::span<const uint8_t> rows) {
  const uint64_t s = rows.size();
  // The narrow length must stay positive as a signed 16-bit number, since MonoBitmapRef sends a
  // negative one in the same place. 32,756 bytes of rows give 32,764 and stay narrow; one byte
  // more goes wide.
  const bool wide = !Fits16(width) || !Fits16(height) || !Fits16(pos.x) || !Fits16(pos.y) || s + 8 > 32764;
  ByteBuffer b;
  b.u8(wide ? RecMonoBitmap32 : RecMonoBitmap16);
  b.u8(0);
  // The length counts from the id on, without the position: 8 or 16 bytes of fields, then the
  // padded rows. Ten bytes of rows in the narrow form give 18, rounded up to 20.
  const size_t sub = wide ? 16 : 8;
  const size_t l = AlignUp4(sub + rows.size());
  if (wide) {
    b.u16le(0);
    b.u32le(static_cast<uint32_t>(l));
  } else {
    b.u16le(static_cast<uint16_t>(l));
  }
  PutPoint(b, pos, wide);
  b.u16le(id);
  if (wide) {
    b.u16le(0);
    b.u32le(static_cast<uint32_t>(s));
    b.u32le(static_cast<uint32_t>(width));
    b.u32le(static_cast<uint32_t>(height));
  } else {
    b.u16le(static_cast<uint16_t>(s));
    b.u16le(static_cast<uint16_t>(width));
    b.u16le(static_cast<uint16_t>(height));
  }
  b.append(rows.data(), rows.size());
  Pad4(b);
  return Put(b.bytes());
}

bool SpoolStreamWriter::MonoBitmapRef(uint16_t id, Point pos, bool forceWide) {
  const bool wide = forceWide || !Fits16(pos.x) || !Fits16(pos.y);
  ByteBuffer b;
  b.u8(wide ? RecMonoBitmap32 : RecMonoBitmap16);
  b.u8(0);
  if (wide) {
    b.u16le(0);
    // The negated id stands where a bitmap has its length: id 5 is sent as 0xFFFFFFFB here and as
    // 0xFFFB in the narrow form. No rows follow.
    b.u32le(static_cast<uint32_t>(-static_cast<int32_t>(id)));
  } else {
    b.u16le(static_cast<uint16_t>(-static_cast<int16_t>(id)));
  }
  PutPoint(b, pos, wide);
  return Put(b.bytes());
}

bool SpoolStreamWriter::Image(uint16_t rop4, const Rect& dest, const Rect* source, const ImagePartSpec* part) {
  // A source rectangle without a part, or a part without a rectangle, is left out and the flag
  // stays clear.
  const bool withSource = source && part;
  const bool wide = !dest.Fits16() || (withSource && !source->Fits16());
  ByteBuffer b;
  b.u8(wide ? RecImage32 : RecImage16);
  b.u8(withSource ? kImageSource : 0);
  b.u16le(rop4);
  PutRect(b, dest, wide);
  if (withSource) {
    PutRect(b, *source, wide);
    if (part->data.size() >= kImageDataInPlace) {
      PutImagePartHead(b, *part);
      static constexpr uint8_t kPad[4] = {};
      // The 28 header bytes are already a multiple of 4, so they can be left out of the sum. A
      // 3-byte palette with 4,098 bytes of data makes 4,101, so 3 zeros follow, the same bytes
      // ImagePartBytes would give.
      const size_t pad = AlignUp4(part->palette.size() + part->data.size()) - part->palette.size() - part->data.size();
      return Put(b.bytes()) && Raw(part->data) && (pad == 0 || Raw(std::span<const uint8_t>(kPad, pad)));
    }
    auto bytes = ImagePartBytes(*part);
    b.append(bytes.data(), bytes.size());
  }
  return Put(b.bytes());
}

bool SpoolStreamWriter::Text(const TextSpec& t) {
  // The background alone picks the form, so the bars, cell size, opaque rectangle and glyph
  // positions must fit 16 bits whenever it does.
  const bool wide = !t.background.Fits16();
  ByteBuffer b;
  uint8_t flags = kTextExtraRects | kTextGlyphs | (t.opaque ? kTextOpaque : 0);
  b.u8(wide ? RecText32 : RecText16);
  b.u8(flags);
  b.u16le(static_cast<uint16_t>(t.fontSelector));
  PutRect(b, t.background, wide);
  if (wide) {
    b.u32le(static_cast<uint32_t>(t.cellWidth));
    b.u32le(static_cast<uint32_t>(t.cellHeight));
  } else {
    b.u16le(static_cast<uint16_t>(t.cellWidth));
    b.u16le(static_cast<uint16_t>(t.cellHeight));
  }
  // Counts the 8 bytes of font fields and the bars, not the opaque rectangle after them: two bars
  // give 24, or 40 when wide. With no bars the block is still sent, with length 8.
  b.u32le(static_cast<uint32_t>(8 + (wide ? 16 : 8) * t.bars.size()));
  b.u8(t.fontFlags);
  b.u8(0);
  b.u16le(0);
  b.u16le(t.escapement);
  b.u16le(static_cast<uint16_t>(t.bars.size()));
  for (const Rect& r : t.bars) PutRect(b, r, wide);
  if (t.opaque) {
    PutRect(b, *t.opaque, wide);
    b.u32le(t.opaqueColor);
  }
  // The glyph count is sent negated, so three glyphs give 0xFFFFFFFD.
  b.u32le(static_cast<uint32_t>(-static_cast<int32_t>(t.glyphs.size())));
  PutPoint(b, t.glyphOffset, wide);
  // A glyph takes 8 bytes, or 12 when wide, so the record ends on a multiple of 4 without padding.
  for (const auto& g : t.glyphs) {
    b.u16le(g.code);
    b.u16le(0);
    PutPoint(b, g.pos, wide);
  }
  return Put(b.bytes());
}

}  // namespace zv::spoolstream
