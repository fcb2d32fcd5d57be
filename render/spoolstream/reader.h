// Walks a SpoolStream by the length rules and hands out parsed records. The
// reader never reads outside the span it was given: a record that runs past
// the end stops the walk with Truncated; a byte that is no record kind is
// reported as Unknown and skipped (the walk goes on one byte later).
// Inconsistencies inside a record that do not change its length (a bitmap
// whose data size exceeds its body, an image part shorter than its header)
// leave the walk going and are named in SpoolRecord::problem.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "render/spoolstream/record_length.h"
#include "render/spoolstream/records.h"

namespace zv::spoolstream {

// A SpoolImagePart as found in a record.
struct ImagePart {
  uint32_t partLength = 0;     // n: bytes after the length word
  uint16_t format = 0;
  uint16_t compression = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;
  uint32_t paletteBytes = 0;
  uint32_t dataBytes = 0;
  std::span<const uint8_t> palette;  // empty when it does not fit the part
  std::span<const uint8_t> data;
  std::span<const uint8_t> text;  // a text data part (length word 1): the text with its NULs
};

struct SettingsBody {  // 0x11, 0x12
  uint16_t extraLength = 0;
  std::span<const uint8_t> record;  // the 7,420-byte JobSettingsRecord
  std::span<const uint8_t> extra;
};
struct PageEndBody {  // 0x14
  uint8_t flags = 0;
};
struct PassThroughBody {  // 0x17
  uint32_t count = 0;
  bool marker = false;  // "ZAVRO" at offset 8
  std::span<const uint8_t> raw;
};
struct TextBody {  // 0x21, 0x22
  bool wide = false;
  int16_t fontSelector = 0;
  Rect background;
  int32_t cellWidth = 0;
  int32_t cellHeight = 0;
  bool hasExtra = false;
  uint8_t fontFlags = 0;
  uint16_t escapement = 0;
  std::vector<Rect> bars;
  bool hasOpaque = false;
  Rect opaque;
  uint32_t opaqueColor = 0;
  bool hasGlyphs = false;
  int32_t glyphCount = 0;  // c as stored (negative: -c entries follow)
  Point glyphOffset;
  struct Glyph {
    uint16_t code = 0;
    Point pos;
  };
  std::vector<Glyph> glyphs;
};
struct MonoBitmapBody {  // 0x23, 0x24
  bool wide = false;
  int32_t bodyLength = 0;  // L
  Point pos;
  // L > 0:
  uint16_t objectId = 0;
  uint32_t dataSize = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::span<const uint8_t> rows;
  // L < 0: the kept object -L is placed.
  // (The most negative length names no object that can be kept.)
  int32_t ReferencedId() const {
    return bodyLength < 0 ? (bodyLength == INT32_MIN ? INT32_MAX : -bodyLength) : 0;
  }
};
struct PathBeginBody {  // 0x31
  bool hasBounds = false;
  bool clip = false;
  bool wide = false;
  Rect bounds;
};
struct PathPointsBody {  // 0x32
  uint16_t itemType = 0;
  uint32_t count = 0;
  bool wide = false;
  std::span<const uint8_t> items;
  // Point i of types 1, 18 and 6 (i < count).
  Point PointAt(uint32_t i) const;
};
struct PathDrawBody {  // 0x33
  uint8_t flags = 0;
};
struct ImageBody {  // 0x41, 0x42
  bool wide = false;
  uint16_t rop4 = 0;
  Rect dest;
  bool hasSource = false;
  Rect source;
  ImagePart sourcePart;
  bool hasMask = false;
  Point maskOrigin;
  ImagePart maskPart;
};
struct ClipRectBody {  // 0x51
  bool hasRect = false;
  bool wide = false;
  Rect rect;
};
struct PenBody {  // 0x61
  uint16_t penFlags = 0;
  int16_t mitreLimit = 0;
  int16_t width = 0;
  uint32_t color = 0;
  std::vector<int32_t> dashes;
  bool operator==(const PenBody&) const = default;
};
struct BrushBody {  // 0x62
  uint8_t brushKind = 0;
  uint8_t style = 0;
  uint32_t color1 = 0;  // solid: the colour; hatch: colour of index 1
  uint32_t color0 = 0;  // hatch: colour of index 0
  ImagePart pattern;    // kind 3
};
struct TextColorBody {  // 0x63
  uint32_t color = 0;   // 0x00BBGGRR
};
struct MixBody {  // 0x64
  uint16_t mix = 0;
};

using RecordBody = std::variant<std::monostate, SettingsBody, PageEndBody, PassThroughBody, TextBody,
                                MonoBitmapBody, PathBeginBody, PathPointsBody, PathDrawBody, ImageBody,
                                ClipRectBody, PenBody, BrushBody, TextColorBody, MixBody>;

struct SpoolRecord {
  // Made, copied and destroyed in reader.cpp alone: the body's variant of
  // fifteen kinds costs every unit that copies records its special members.
  SpoolRecord();
  SpoolRecord(const SpoolRecord&);
  SpoolRecord(SpoolRecord&&) noexcept;
  SpoolRecord& operator=(const SpoolRecord&);
  SpoolRecord& operator=(SpoolRecord&&) noexcept;
  ~SpoolRecord();

  size_t offset = 0;  // from the start of the stream
  size_t length = 0;
  uint8_t kind = 0;
  uint8_t flags = 0;
  std::span<const uint8_t> bytes;  // the whole record
  RecordBody body;
  std::string problem;  // empty when the record is consistent
};

// Parses one record whose length is known to fit the stream.
SpoolRecord ParseRecord(std::span<const uint8_t> stream, size_t offset, size_t length);

// Parses a SpoolImagePart at `pos` of `rec` (n at pos); false and a problem
// text when the part is inconsistent.
// In an image record (textPart) a length word of 1 is a text data part and 0
// a part without data; a brush pattern has neither.
bool ParseImagePart(std::span<const uint8_t> rec, size_t pos, ImagePart* part, std::string* problem,
                    bool textPart = false);

class SpoolStreamReader {
 public:
  enum class Step { Record, Unknown, Truncated, End };

  explicit SpoolStreamReader(std::span<const uint8_t> stream) : s_(stream) {}

  // Record: `out` holds the next record. Unknown: out.offset and out.kind give
  // the byte, the walk moves one byte on. Truncated: out.offset, out.kind and
  // out.length (the claimed length, 0 when unknown) describe the record that
  // runs past the end; the walk ends there. End: nothing left.
  Step Next(SpoolRecord* out);
  size_t offset() const { return pos_; }

 private:
  std::span<const uint8_t> s_;
  size_t pos_ = 0;
  bool stopped_ = false;
};

}  // namespace zv::spoolstream
