#include "render/spoolstream/record_length.h"

#include <limits>

#include "platform/base/endian.h"
#include "render/spoolstream/records.h"

namespace zv::spoolstream {
namespace {

// Walks a record's parts with 64-bit arithmetic; any field read past the end
// of the stream marks it short.
class Sizer {
 public:
  Sizer(std::span<const uint8_t> s, size_t start) : s_(s), start_(start) {}
  uint64_t end() const { return start_ + len_; }
  bool Has(uint64_t at, uint64_t n) const { return at <= s_.size() && n <= s_.size() - at; }
  // Field readers relative to the record start; false when outside the stream.
  bool U8(uint64_t off, uint8_t* v) const {
    if (!Has(start_ + off, 1)) return false;
    *v = s_[start_ + off];
    return true;
  }
  bool U16(uint64_t off, uint16_t* v) const {
    if (!Has(start_ + off, 2)) return false;
    *v = le::get16(s_.data(), start_ + off);
    return true;
  }
  bool U32(uint64_t off, uint32_t* v) const {
    if (!Has(start_ + off, 4)) return false;
    *v = le::get32(s_.data(), start_ + off);
    return true;
  }
  uint64_t len_ = 0;

 private:
  std::span<const uint8_t> s_;
  size_t start_;
};

constexpr uint64_t kMax = std::numeric_limits<size_t>::max();

LengthStatus Finish(const Sizer& z, std::span<const uint8_t> s, size_t offset, size_t* length) {
  uint64_t len = z.len_;
  *length = len > kMax ? static_cast<size_t>(kMax) : static_cast<size_t>(len);
  if (len > s.size() - offset) return LengthStatus::Truncated;
  return LengthStatus::Ok;
}

// A text data part without its end: the record runs at least to the end.
LengthStatus Unended(std::span<const uint8_t> s, size_t offset, size_t* length) {
  *length = s.size() - offset + 1;
  return LengthStatus::Truncated;
}

LengthStatus Short(size_t* length) {
  *length = 0;
  return LengthStatus::Truncated;
}

// The length of an image part from its length word at `pos` of the record:
// 4 + n, or 4 + the text for a text data part. false when the part's text
// has no end inside the stream.
bool ImagePartLength(std::span<const uint8_t> s, uint64_t pos, uint32_t n, size_t start, uint64_t* out) {
  if (n != kTextDataPart) {
    *out = 4 + static_cast<uint64_t>(n);
    return true;
  }
  size_t text = 0;
  if (!TextDataLength(s, start + pos + 4, &text)) return false;
  *out = 4 + static_cast<uint64_t>(text);
  return true;
}

}  // namespace

bool TextDataLength(std::span<const uint8_t> s, size_t at, size_t* length) {
  *length = 0;
  // Only the last byte of each group of four can end the text.
  for (size_t i = at + 3; i < s.size() && i >= at; i += 4) {
    if (s[i] == 0) {
      *length = i + 1 - at;
      return true;
    }
  }
  return false;
}

LengthStatus RecordLength(std::span<const uint8_t> s, size_t offset, size_t* length) {
  *length = 0;
  if (offset >= s.size()) return LengthStatus::End;
  const uint8_t kind = s[offset];
  Sizer z(s, offset);
  uint8_t flags = 0;
  z.U8(1, &flags);  // a missing flags byte is caught by the length check
  switch (kind) {
    case RecJobSettings:
    case RecSectionSettings: {
      uint16_t e = 0;
      if (!z.U16(2, &e)) return Short(length);
      // Padded to 4 from the record's own start: the same as from the
      // stream's start while every record before it kept the stream aligned,
      // and still what the writer wrote after the unpadded raw bytes of a
      // pass-through.
      z.len_ = AlignUp4(static_cast<uint64_t>(kSettingsRecordSize) + e);
      break;
    }
    case RecPageStart:
    case RecPageEnd:
    case RecReserved15:
    case RecReserved16:
    case RecPathDraw:
    case RecClipReset:
    case RecTextColor:
    case RecMix:
      z.len_ = 4;
      break;
    case RecPassThrough: {
      uint32_t n = 0;
      if (!z.U32(4, &n)) return Short(length);
      z.len_ = kPassThroughHeadSize + static_cast<uint64_t>(n);
      break;
    }
    case RecText16:
    case RecText32: {
      const bool wide = kind == RecText32;
      uint64_t pos = wide ? 28 : 16;
      if (flags & kTextExtraRects) {
        uint32_t n = 0;
        if (!z.U32(pos, &n)) return Short(length);
        pos += 4 + static_cast<uint64_t>(n);
      }
      if (flags & kTextOpaque) pos += wide ? 20 : 12;
      if (flags & kTextGlyphs) {
        uint32_t raw = 0;
        if (!z.U32(pos, &raw)) {
          z.len_ = pos + 4;
          return Finish(z, s, offset, length);
        }
        int64_t c = static_cast<int32_t>(raw);
        if (c < 1) {
          pos += (wide ? 12 : 8) + static_cast<uint64_t>(-c) * (wide ? 12 : 8);
        } else {
          pos = AlignUp4(pos + (wide ? 20 : 12) + static_cast<uint64_t>(c));
        }
      }
      z.len_ = pos;
      break;
    }
    case RecMonoBitmap16: {
      uint16_t raw = 0;
      if (!z.U16(2, &raw)) return Short(length);
      int16_t l = static_cast<int16_t>(raw);
      z.len_ = 8 + (l > 0 ? static_cast<uint64_t>(l) : 0);
      break;
    }
    case RecMonoBitmap32: {
      uint32_t raw = 0;
      if (!z.U32(4, &raw)) return Short(length);
      int32_t l = static_cast<int32_t>(raw);
      z.len_ = 16 + (l > 0 ? static_cast<uint64_t>(l) : 0);
      break;
    }
    case RecPathBegin:
    case RecClipRect:
      z.len_ = 4 + ((flags & kBoundsFollow) ? ((flags & kWide) ? 16 : 8) : 0);
      break;
    case RecPathPoints: {
      uint16_t type = 0;
      uint32_t count = 0;
      if (!z.U16(2, &type) || !z.U32(4, &count)) return Short(length);
      uint64_t pos = 8;
      const uint64_t point = (flags & kWide) ? 8 : 4;
      if (type == kItemTwelveByte) {
        pos += 12ull * count;
      } else if (type == kItemSubLists) {
        for (uint32_t i = 0; i < count; ++i) {
          uint32_t pc = 0;
          if (!z.U32(pos, &pc)) {
            z.len_ = pos + 4;
            return Finish(z, s, offset, length);
          }
          pos += 4 + point * pc;
          if (pos > s.size()) break;  // already past the end: no need to read on
        }
      } else {
        pos += point * count;
      }
      z.len_ = AlignUp4(pos);
      break;
    }
    case RecImage16:
    case RecImage32: {
      const bool wide = kind == RecImage32;
      uint64_t pos = wide ? 20 : 12;
      if (flags & kImageSource) {
        pos += wide ? 16 : 8;
        uint32_t n = 0;
        uint64_t part = 0;
        if (!z.U32(pos, &n)) {
          z.len_ = pos + 4;
          return Finish(z, s, offset, length);
        }
        if (!ImagePartLength(s, pos, n, offset, &part)) return Unended(s, offset, length);
        pos += part;
      }
      if (flags & kImageMask) {
        pos += wide ? 8 : 4;
        uint32_t n = 0;
        uint64_t part = 0;
        if (!z.U32(pos, &n)) {
          z.len_ = pos + 4;
          return Finish(z, s, offset, length);
        }
        if (!ImagePartLength(s, pos, n, offset, &part)) return Unended(s, offset, length);
        pos += part;
      }
      z.len_ = pos;
      break;
    }
    case RecPen: {
      uint16_t pf = 0;
      if (!z.U16(2, &pf)) return Short(length);
      z.len_ = 16;
      if ((pf & kPenDashMask) == kPenDashes) {
        uint32_t n = 0;
        if (!z.U32(16, &n)) {
          z.len_ = 20;
          return Finish(z, s, offset, length);
        }
        z.len_ = 20 + 4ull * n;
      }
      break;
    }
    case RecBrush: {
      uint8_t bk = 0;
      if (!z.U8(2, &bk)) return Short(length);
      z.len_ = 12;
      if (bk == kBrushPattern) {
        uint32_t n = 0;
        if (!z.U32(12, &n)) {
          z.len_ = 16;
          return Finish(z, s, offset, length);
        }
        z.len_ = 16 + static_cast<uint64_t>(n);
      }
      break;
    }
    default:
      *length = 1;
      return LengthStatus::Unknown;
  }
  return Finish(z, s, offset, length);
}

}  // namespace zv::spoolstream
