// StampRecord: the 904-byte stamp record, two of which lie in the driver
// DEVMODE (at 400 for the first stamp, at 1304 for the second), and its
// builder from the stamp functions of a UI core.  Little-endian, fields by
// offset; every byte not named is zero.
#pragma once

#include <cstddef>

#include "platform/base/types.h"
#include "ui/core/iuicore.h"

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
inline constexpr size_t kBorder = 842;       // u16
inline constexpr size_t kWord846 = 846;      // u16
inline constexpr size_t kWord864 = 864;      // u16
inline constexpr size_t kRecordNo = 866;     // u16, 1 or 2
inline constexpr size_t kFlags = 868;        // u32
inline constexpr size_t kTextFlags = 872;    // u32, 0x2 the text asks for colour
inline constexpr DWORD kTextFlagColour = 0x2;
}  // namespace StampRecord

// Fills a 904-byte StampRecord from the stamp functions of a UI core; record
// number 0 gives record 0, any other record 1.  The string source answers the
// name's string id (no source: the name stays empty).  applyColour also
// selects the colour choice (function 591) of the first stamp; alternative
// picks the second set of stamp functions.  0 when the core or the record is
// missing.
int BuildStampRecordFromUICore(UICore::IUICore* core, UICore::IStringSource* strings, int recordNumber,
                               BYTE* record, int applyColour, int alternative);
