// StampRecord: the offsets of the 904-byte stamp record.  The print settings
// build it from the stamp functions of a UI core, the UI resources build a
// model's built-in stamps into it; both write through these offsets.
// Little-endian, fields by offset; every byte not named is zero.
#pragma once

#include <cstddef>

#include "platform/base/types.h"

namespace StampRecord {
inline constexpr size_t kSize = 904;
inline constexpr DWORD kVersion = 0x20000;
inline constexpr size_t kVersionOff = 0;     // u32
inline constexpr size_t kSizeOff = 4;        // u32
inline constexpr size_t kName = 8;           // 32 UTF-16
inline constexpr size_t kNameChars = 32;
inline constexpr size_t kText = 72;          // 64 UTF-16
inline constexpr size_t kTextChars = 64;
inline constexpr size_t kLongText = 200;     // 264 UTF-16 (record 0)
inline constexpr size_t kLongTextChars = 264;
inline constexpr size_t kStringId = 728;     // i32, "j" of the stamp item
inline constexpr size_t kValue732 = 732;    // i32
inline constexpr size_t kSelection = 736;    // u16, the stamp item id
inline constexpr size_t kKind = 738;         // u16
inline constexpr size_t kPlacement = 740;    // u16
inline constexpr size_t kPlacement2 = 742;   // u16
inline constexpr size_t kNumber1 = 744;      // i32
inline constexpr size_t kNumber2 = 748;      // i32
inline constexpr size_t kFrame = 752;        // u16
inline constexpr size_t kSize1 = 754;        // u16
inline constexpr size_t kSize2 = 756;        // u16
inline constexpr size_t kSize3 = 758;        // u16, x10
inline constexpr size_t kFont = 760;         // 32 UTF-16
inline constexpr size_t kFontChars = 32;
inline constexpr size_t kColourE = 824;      // byte
inline constexpr size_t kColourG = 825;      // byte
inline constexpr size_t kColourR = 826;      // byte
inline constexpr size_t kChecks = 828;       // u32
inline constexpr size_t kNumber3 = 832;      // u16
inline constexpr size_t kConst834 = 834, kConst836 = 836, kConst838 = 838, kConst840 = 840;
inline constexpr size_t kWord844 = 844;     // u16
inline constexpr size_t kZero848 = 848, kZero848Bytes = 16;
inline constexpr size_t kBorder = 842;       // u16
inline constexpr size_t kWord846 = 846;      // u16
inline constexpr size_t kWord864 = 864;      // u16
inline constexpr size_t kRecordNo = 866;     // u16, 1 or 2
inline constexpr size_t kFlags = 868;        // u32
inline constexpr size_t kTextFlags = 872;    // u32, 0x2 the text asks for colour
inline constexpr DWORD kTextFlagColour = 0x2;
}  // namespace StampRecord
