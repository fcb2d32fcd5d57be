// The record kinds, flags and fixed sizes of the SpoolStream: the private
// display list in which the renderer records a print job and that the spooler
// hook, the job arranger, the job-control module and the display-list players
// read back. Layout only; the length rules live in record_length.h, parsing in
// reader.h, building in writer.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zv::spoolstream {

// Byte 0 of every record.
enum SpoolRecordKind : uint8_t {
  RecJobSettings = 0x11,
  RecSectionSettings = 0x12,
  RecPageStart = 0x13,
  RecPageEnd = 0x14,
  RecReserved15 = 0x15,
  RecReserved16 = 0x16,
  RecPassThrough = 0x17,
  RecText16 = 0x21,
  RecText32 = 0x22,
  RecMonoBitmap16 = 0x23,
  RecMonoBitmap32 = 0x24,
  RecPathBegin = 0x31,
  RecPathPoints = 0x32,
  RecPathDraw = 0x33,
  RecImage16 = 0x41,
  RecImage32 = 0x42,
  RecClipRect = 0x51,
  RecClipReset = 0x52,
  RecPen = 0x61,
  RecBrush = 0x62,
  RecTextColor = 0x63,
  RecMix = 0x64,
};

// The kind's name ("RecPen"...), or null for a byte that is no kind.
const char* KindName(uint8_t kind);
bool IsKnownKind(uint8_t kind);

// Sizes.
constexpr size_t kJobSettingsSize = 7420;                  // the JobSettingsRecord
constexpr size_t kSettingsRecordHead = 4;                  // kind, flags, u16 extra length
constexpr size_t kSettingsRecordSize = kSettingsRecordHead + kJobSettingsSize;  // 7,424
constexpr size_t kPassThroughHeadSize = 16;
constexpr size_t kImageHeaderSize = 24;                    // SpoolImageHeader
constexpr char kPassThroughMarker[8] = {'Z', 'A', 'V', 'R', 'O', 0, 0, 0};

// 0x14 page-end flags.
constexpr uint8_t kPageEndHasText = 0x01;
constexpr uint8_t kPageEndColorDetect = 0x02;
constexpr uint8_t kPageEndUsesColor = 0x04;

// 0x21/0x22 part flags.
constexpr uint8_t kTextExtraRects = 0x01;
constexpr uint8_t kTextOpaque = 0x02;
constexpr uint8_t kTextGlyphs = 0x04;

// 0x31 / 0x51 flags.
constexpr uint8_t kBoundsFollow = 0x01;  // 0x31: bounds; 0x51: a rectangle
constexpr uint8_t kClipPath = 0x40;      // 0x31 only
constexpr uint8_t kWide = 0x80;          // 32-bit coordinates (0x31, 0x32, 0x51)

// 0x32 flags and item types.
constexpr uint8_t kPointsBeginSubpath = 0x01;
constexpr uint8_t kPointsEndSubpath = 0x02;
constexpr uint8_t kPointsCloseFigure = 0x10;
constexpr uint16_t kItemBezier = 1;
constexpr uint16_t kItemTwelveByte = 5;
constexpr uint16_t kItemRectangles = 6;
constexpr uint16_t kItemPolyline = 18;
constexpr uint16_t kItemSubLists = 0x4000;

// 0x33 (and the direct 0x32 forms) draw flags.
constexpr uint8_t kFillRuleMask = 0x03;  // 1 alternate, 2 winding
constexpr uint8_t kDrawStroke = 0x04;
constexpr uint8_t kDrawFill = 0x08;
constexpr uint8_t kDrawStrokeWithBrush = 0x20;

// 0x41/0x42 part flags.
constexpr uint8_t kImageSource = 0x01;
constexpr uint8_t kImageMask = 0x02;

// 0x61 pen flags (the u16 at offset 2).
constexpr uint16_t kPenDashMask = 0x000F;  // low nibble 7: a dash array follows
constexpr uint16_t kPenDashes = 0x0007;
constexpr uint16_t kPenAlternate = 0x0008;
constexpr uint16_t kPenGeometric = 0x0010;
constexpr uint16_t kPenStartGap = 0x0080;
constexpr uint16_t kPenSquareCap = 0x0100;
constexpr uint16_t kPenFlatCap = 0x0200;
constexpr uint16_t kPenBevelJoin = 0x1000;
constexpr uint16_t kPenMitreJoin = 0x2000;

// 0x62 brush kinds.
constexpr uint8_t kBrushSolid = 0;
constexpr uint8_t kBrushHatch = 2;
constexpr uint8_t kBrushPattern = 3;

// SpoolImageHeader format codes.
enum ImageFormat : uint16_t {
  kImage1Bit = 0,
  kImage4Bit = 1,
  kImage8Bit = 2,
  kImage8Grey = 3,
  kImage16Bit = 4,
  kImage24Bgr = 5,
  kImage24Rgb = 6,
  kImage32Bit = 7,
};

// Reader defaults at every page start.
constexpr int16_t kDefaultMitreLimit = 10;
constexpr int16_t kDefaultPenWidth = 1;
constexpr uint16_t kDefaultMix = 0x0D0D;

// A coordinate fits the 16-bit forms when |v| <= 32,767 (so -32,768 does not).
constexpr bool Fits16(int64_t v) { return v >= -32767 && v <= 32767; }

struct Point {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const Point&) const = default;
};
struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  bool operator==(const Rect&) const = default;
  bool Fits16() const {
    return spoolstream::Fits16(left) && spoolstream::Fits16(top) && spoolstream::Fits16(right) &&
           spoolstream::Fits16(bottom);
  }
  bool Empty() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
};

constexpr size_t AlignUp4(size_t v) { return (v + 3) & ~size_t{3}; }

}  // namespace zv::spoolstream
