/*
 * Makes the colours of a page's records grey without changing a record's length. WriteGreyPageFile
 * copies the head, CopyPageFileGray walks the records behind it, and CopyRecordGray appends a
 * record to the output and then changes the appended bytes, so the source is not altered. Image
 * data goes through CopyImageDataGray, which checks its counts before it touches a pixel. A false
 * result from the walk keeps Commit from running.
 */
#include "arrange/engine/grey_copy.h"

#include <cstdlib>

#include "arrange/engine/bitmap_turns.h"
#include "arrange/engine/record_walk.h"
#include "platform/base/endian.h"
#include "render/spoolstream/page_head.h"
#include "render/spoolstream/record_length.h"
#include "render/spoolstream/records.h"

namespace zv::arr {

namespace ss = zv::spoolstream;

namespace {

// A colour of bytes red, green, blue, x: grey in the three, x set to 0.
void GreyRgbx(uint8_t* c) {
  // The level is worked out before the first byte is overwritten. The weights add up to 128, so
  // white stays 255; pure red gives 9690 >> 7 = 75.
  c[0] = c[1] = c[2] = GrayLevel(c[0], c[1], c[2]);
  c[3] = 0;
}

// The parts lie one behind the other, source before mask, each with fixed fields, a length word
// and data. In a short record with a source, the length word is at 12 + 8 = 20 and the data at 24.
// The last part has to end exactly at the record's end.
bool ImageParts(uint8_t* rec, size_t length) {
  const bool wide = rec[0] == ss::RecImage32;
  size_t pos = wide ? 20 : 12;
  for (int part = 1; part <= 2; ++part) {
    if (!(rec[1] & (part == 1 ? ss::kImageSource : ss::kImageMask))) continue;
    pos += part == 1 ? (wide ? 16 : 8) : (wide ? 8 : 4);
    if (pos + 4 > length) return false;
    const uint32_t n = le::get32(rec, pos);
    pos += 4;
    if (n == ss::kTextDataPart) {
      size_t text = 0;
      if (!ss::TextDataLength(std::span<const uint8_t>(rec, length), pos, &text)) return false;
      pos += text;
    } else if (n != 0) {
      // pos is at most length here, so the subtraction cannot wrap.
      if (n > length - pos || !CopyImageDataGray(rec + pos, n)) return false;
      pos += n;
    }
  }
  return pos == length;
}

}  // namespace

bool CopyImageDataGray(uint8_t* part, size_t n) {
  if (n < ss::kImageHeaderSize) return false;
  const ImageHeader h = ReadImageHeader(std::span<const uint8_t>(part, ss::kImageHeaderSize));
  if (uint64_t{ss::kImageHeaderSize} + h.paletteBytes + h.pixelBytes > n) return false;
  uint8_t* palette = part + ss::kImageHeaderSize;
  uint8_t* pixels = palette + h.paletteBytes;
  const bool masks = (h.type == ss::kImage16Bit || h.type == ss::kImage32Bit) && h.compression == 3;
  if (h.type <= ss::kImage16Bit) {
    // Bit-field masks are no colours.
    if (!masks)
      for (uint32_t i = 0; i + 4 <= h.paletteBytes; i += 4)
        palette[i] = palette[i + 1] = palette[i + 2] = GrayLevel(palette[i + 2], palette[i + 1], palette[i]);
    return true;
  }
  if (h.type > ss::kImage32Bit) return true;
  // Coded rows cannot be made grey at their length; they stay as they are.
  if (h.compression != 0 && !masks) return true;
  const size_t px = h.type == ss::kImage32Bit ? 4 : 3;
  // A height can be negative; widening it before abs keeps the smallest int32 in range.
  const int64_t rows = std::abs(static_cast<int64_t>(h.height));
  // Ten pixels of three bytes need a row of at least 30 bytes, and five rows of 32 need 160 pixel
  // bytes.
  if (h.width < 0 || uint64_t{h.rowBytes} < uint64_t(h.width) * px ||
      uint64_t{h.rowBytes} * static_cast<uint64_t>(rows) > h.pixelBytes)
    return false;
  if (h.width == 0 || h.rowBytes == 0) return true;  // no pixels
  const bool rgb = h.type == ss::kImage24Rgb;
  for (int64_t r = 0; r < rows; ++r) {
    uint8_t* p = pixels + uint64_t{h.rowBytes} * static_cast<uint64_t>(r);
    for (int32_t x = 0; x < h.width; ++x, p += px) {
      const uint8_t g = rgb ? GrayLevel(p[0], p[1], p[2]) : GrayLevel(p[2], p[1], p[0]);
      p[0] = p[1] = p[2] = g;
    }
  }
  return true;
}

bool CopyRecordGray(uint8_t kind, SpoolRecordFile& src, size_t length, SpoolRecordFile& dst) {
  const auto rec = src.Take(length);
  if (rec.size() != length || length == 0) return false;
  const uint64_t at = dst.GetPosition();
  dst.Write(rec);
  uint8_t* o = dst.MutableBytes(at, length);
  if (!o) return false;
  switch (o[0] == kind ? kind : 0) {
    case ss::RecPageEnd:
      o[1] &= static_cast<uint8_t>(~(ss::kPageEndColorDetect | ss::kPageEndUsesColor));
      return true;
    case ss::RecPathPoints: {
      const uint32_t count = le::get32(o, 4);
      const size_t item = (o[1] & ss::kWide) ? 8 : 4;
      // The colour sits in the second item: at byte 12 in a narrow record, at 16 in a wide one.
      if (le::get16(o, 2) == 256 && count > 1 && 8 + 2 * item <= length) GreyRgbx(o + 8 + item);
      return true;
    }
    case ss::RecImage16:
    case ss::RecImage32:
      return ImageParts(o, length);
    case ss::RecPen:
      GreyRgbx(o + 8);
      GreyRgbx(o + 12);
      return true;
    case ss::RecBrush:
      GreyRgbx(o + 4);
      GreyRgbx(o + 8);
      if (o[2] == ss::kBrushPattern && length > 16) return CopyImageDataGray(o + 16, length - 16);
      return true;
    case ss::RecTextColor:
      o[1] = o[2] = o[3] = GrayLevel(o[1], o[2], o[3]);
      return true;
    default:
      return true;
  }
}

bool CopyPageFileGray(SpoolRecordFile& src, SpoolRecordFile& dst) {
  if (!src.IsOpen() || !dst.IsOpen()) return false;
  dst.Reserve(static_cast<size_t>(src.GetLength()));
  return WalkRecords(src, [&](uint8_t kind, bool, SpoolRecordFile& s, size_t length) {
    return CopyRecordGray(kind, s, length, dst);
  });
}

bool WriteGreyPageFile(const std::string& page, const std::string& out) {
  SpoolRecordFile src, dst;
  if (!src.Open(page) || !CopyFileHead(src, dst, ss::pagehead::kSize)) return false;
  return CopyPageFileGray(src, dst) && dst.Commit(out);
}

}  // namespace zv::arr
