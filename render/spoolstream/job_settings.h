// The JobSettingsRecord: the 7,420-byte block at the head of every job and
// settings section, a 640-byte job head followed by the 6,780-byte private
// part of the driver's DEVMODE. Record offset 640 + p is private offset p;
// DEVMODE offset d (d >= 220) is record offset d + 420. Named offsets and
// little-endian accessors; no packed structures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/base/endian.h"
#include "render/spoolstream/records.h"

namespace zv::spoolstream::jsr {

constexpr size_t kSize = kJobSettingsSize;  // 7,420
constexpr size_t kHeadSize = 640;
constexpr size_t kPrivateSize = 6780;
constexpr size_t kDevmodePublicSize = 220;

constexpr size_t FromPrivate(size_t p) { return kHeadSize + p; }
constexpr size_t FromDevmode(size_t d) { return d + 420; }

// The job head.
constexpr size_t kRotationFlag = 0;      // u16
constexpr size_t kHeadZero2 = 2;         // u16 0
constexpr size_t kPrintableWidth = 4;    // u32, device pixels as given to the drawing system
constexpr size_t kPrintableHeight = 8;   // u32
constexpr size_t kSheetWidth = 12;       // u32, unscaled printable width of the sheet
constexpr size_t kSheetHeight = 16;      // u32
constexpr size_t kHeadZero20 = 20;       // u32 0
constexpr size_t kHeadZero24 = 24;       // u32 0
constexpr size_t kHead28 = 28;           // u32 2000: the size of the document's glyph store
constexpr uint32_t kHead28Value = 2000;
constexpr size_t kGlyphStoreSize = kHead28;  // glyph bitmaps kept at once (ids 1 to size + 1)
constexpr size_t kHeadZero32 = 32;       // u32 0
constexpr size_t kOrientation = 36;      // i16 dmOrientation
constexpr size_t kPaperCode = 38;        // i16
constexpr size_t kCopies = 40;           // i16
constexpr size_t kPaperSource = 42;      // i16
constexpr size_t kColor = 44;            // i16, 2 = colour
constexpr size_t kCollate = 46;          // i16
constexpr size_t kHeadZero48 = 48;       // u16 0
constexpr size_t kSelfContained = 50;    // u16: 1 when every page is self-contained (the glyph store restarts)
constexpr size_t kPrinterMemory = 52;    // u32
constexpr size_t kIniPath = 56;          // char[260]
constexpr size_t kIniPathSize = 260;
constexpr size_t kDocumentName = 316;    // char[64]
constexpr size_t kDocumentNameSize = 64;
constexpr size_t kPrinterName = 380;     // char[260]
constexpr size_t kPrinterNameSize = 260;
constexpr size_t kPrivate = 640;         // the private part

// Private-part fields read by the spooler hook and the players (record offsets).
constexpr size_t kPrivateSizeWord = 640;   // u16 6,780
constexpr size_t kRenderModeWord = 646;    // i16 (private +6)
constexpr size_t kCompared646 = 646;       // 646-656 compared
constexpr size_t kResolutionX = 652;
constexpr size_t kResolutionY = 654;
constexpr size_t kWord656 = 656;
constexpr size_t kLayoutFlags = 658;       // i16: 0x1 scale, 0x4 duplex, 0x8 layout, 0x800 reverse, 0x4000 copies by printer
constexpr uint16_t kLayoutScale = 0x0001;
constexpr uint16_t kLayoutDuplex = 0x0004;
constexpr uint16_t kLayoutPageLayout = 0x0008;
constexpr uint16_t kLayoutReverse = 0x0800;
constexpr uint16_t kLayoutPrinterCopies = 0x4000;
constexpr size_t kMediaWord = 660;
constexpr size_t kUserSizes = 662;         // 6 x i16
constexpr size_t kPaperWidthWord = 664;
constexpr size_t kPaperLengthWord = 666;
constexpr size_t kScalePercent = 676;
constexpr size_t kScaleMax = 678;
constexpr size_t kOutputPaper = 680;
constexpr size_t kLayoutKind = 682;        // 1 two-up, 2 booklet, 3 four-up
constexpr size_t kBookletBinding = 686;
constexpr size_t kDuplexWord688 = 688;
constexpr size_t kDuplexWord690 = 690;
constexpr size_t kDuplexWord692 = 692;
constexpr size_t kWord694 = 694;
constexpr size_t kPlaybackFlags = 700;
constexpr size_t kFormJob = 702;           // 2 = form registration
constexpr size_t kFormNumber = 704;
constexpr size_t kFormWord708 = 708;
constexpr size_t kFormWord710 = 710;
constexpr size_t kNoHeaderWord = 712;
constexpr size_t kStampMode = 816;
constexpr size_t kStampRecord = 820;       // 904 bytes
constexpr size_t kStampRecordSize = 904;
constexpr size_t kStampsOn = 1556;
constexpr size_t kStampFirstPageByte = 1688;  // bit 2
constexpr size_t kStampOption = 2460;
constexpr size_t kStorageMode = 2628;      // u32, 3 = confidential
constexpr size_t kConfidentialPassword = 2632;  // char[8]
constexpr size_t kConfidentialUserId = 2640;    // char[16]
constexpr size_t kConfidentialJobName = 2656;   // char[16]
constexpr size_t kJobOptions2736 = 2736;   // u32: bit 4 blank start, bit 11 storage line
constexpr size_t kWord2742 = 2742;
constexpr size_t kWord2744 = 2744;
constexpr size_t kWord2748 = 2748;
constexpr size_t kWord2752 = 2752;
constexpr size_t kBookletSubsetSize = 2754;
constexpr size_t kWord2756 = 2756;
constexpr size_t kJobOptions2760 = 2760;   // u32: bit 0 subsets, bit 4 preview, bit 9 manual duplex
constexpr size_t kJobFlags = 2768;         // u32 (private +2128)
constexpr uint32_t kJobFlagArranger = 0x400;
constexpr uint32_t kJobFlagStatusUtility = 0x800;
constexpr size_t kWord2776 = 2776;
constexpr size_t kWord2780 = 2780;
constexpr size_t kWord2782 = 2782;
constexpr size_t kBackOrientation2794 = 2794;
constexpr size_t kBackOrientation2796 = 2796;
constexpr size_t kWord2814 = 2814;
constexpr size_t kWord2868 = 2868;
constexpr size_t kWord2870 = 2870;
constexpr size_t kWord2872 = 2872;         // private +2232
constexpr size_t kSaveToFile = 3532;       // u32, bit 0 on
constexpr size_t kSaveToFileKind = 3536;
constexpr size_t kSaveToFileFolder = 3540;
constexpr size_t kSaveToFile4060 = 4060;
constexpr size_t kSaveToFileEnd = 4944;
constexpr size_t kModelWords = 5296;
constexpr size_t kLanguageId = 5300;
constexpr size_t kAnalyserLevel = 5358;
constexpr size_t kDeviceOptionsByte = 5394;  // bit 4
constexpr size_t kUserName = 5740;         // UTF-16

// Further fields read by the display-list players (record offsets).
constexpr size_t kWord696 = 696;            // i16 front left offset, 0.1 mm
constexpr size_t kPaperOriSubstitute = 818; // u16 substitute paper code (0, 9: the table's own)
constexpr size_t kWord2740 = 2740;          // u16 paper-kind id
constexpr size_t kJobOptions2764 = 2764;    // u32
constexpr size_t kWord2878 = 2878;          // i16 colour adjustment amount
constexpr size_t kColorTableId = 5298;      // u16 resource id of the colour table (type 525)
constexpr size_t kModelName = 5302;         // char[32]
constexpr size_t kModelNameSize = 32;
constexpr size_t kUnitWidth = 5334;         // u16 unit pair
constexpr size_t kUnitDivisor = 5336;       // u16
constexpr size_t kMargin5338 = 5338;        // u16 margins, 1/600 inch
constexpr size_t kMargin5340 = 5340;
constexpr size_t kMargin5342 = 5342;
constexpr size_t kMargin5344 = 5344;
constexpr size_t kMaxOffset = 5348;         // i16, 0.1 mm
constexpr size_t kDeviceWord5352 = 5352;    // u16
constexpr size_t kDeviceByte5356 = 5356;
constexpr size_t kDeviceFlags5386 = 5386;   // u32
constexpr size_t kDeviceFlags5390 = 5390;   // u32
constexpr size_t kDeviceFlags5394 = 5394;   // u32 (same offset as kDeviceOptionsByte)
constexpr size_t kDeviceByte5396 = 5396;
constexpr size_t kPageValue5406 = 5406;     // u32 x 3
constexpr size_t kPageValue5410 = 5410;
constexpr size_t kPageValue5414 = 5414;

// Read-only view; every accessor is bounds-checked (0 or "" past the end).
class View {
 public:
  explicit View(std::span<const uint8_t> rec) : r_(rec) {}
  bool Complete() const { return r_.size() >= kSize; }
  uint16_t U16(size_t off) const { return InBounds(r_.size(), off, 2) ? le::get16(r_.data(), off) : 0; }
  int16_t I16(size_t off) const { return static_cast<int16_t>(U16(off)); }
  uint32_t U32(size_t off) const { return InBounds(r_.size(), off, 4) ? le::get32(r_.data(), off) : 0; }
  uint8_t U8(size_t off) const { return off < r_.size() ? r_[off] : 0; }
  // A zero-terminated text of at most `size` bytes at `off` (without the NUL).
  std::string Text(size_t off, size_t size) const;
  std::span<const uint8_t> Bytes(size_t off, size_t len) const {
    return InBounds(r_.size(), off, len) ? r_.subspan(off, len) : std::span<const uint8_t>{};
  }
  uint32_t JobFlags() const { return U32(kJobFlags); }

 private:
  std::span<const uint8_t> r_;
};

// Writable view over a record buffer.
class Editor {
 public:
  explicit Editor(std::span<uint8_t> rec) : r_(rec) {}
  void U16(size_t off, uint16_t v) {
    if (InBounds(r_.size(), off, 2)) le::put16(r_.data(), off, v);
  }
  void U32(size_t off, uint32_t v) {
    if (InBounds(r_.size(), off, 4)) le::put32(r_.data(), off, v);
  }
  void U8(size_t off, uint8_t v) {
    if (off < r_.size()) r_[off] = v;
  }
  // Stores text cut to size - 1 bytes and zero-fills the rest of the field.
  void Text(size_t off, size_t size, std::string_view text);
  void Zero(size_t off, size_t len);
  View view() const { return View(r_); }

 private:
  std::span<uint8_t> r_;
};

// Copies the private part of a DEVMODE (its 220-byte public part, then the
// private part whose own first word gives its length) into record offset 640.
// False, and nothing copied, when the DEVMODE is shorter than it claims or the
// private length is not 6,780.
bool CopyPrivatePart(std::span<uint8_t> record, std::span<const uint8_t> devmode);

// A record whose head holds the fixed values (offset 28 = 2000) and whose
// private size word is 6,780; everything else zero. For tests and tools.
void InitRecord(std::span<uint8_t> record);

}  // namespace zv::spoolstream::jsr
