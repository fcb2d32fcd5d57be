// StampRecord: the offsets of the 904-byte stamp record, the one layout that
// the print settings, the UI resources, the stamp engine and the players'
// tint block read and write.  Little-endian, fields by offset; strings are
// UTF-16LE and NUL-terminated inside their capacity; every byte not named
// (the 28 reserved bytes at the end included) is zero.
#pragma once

#include <cstddef>
#include <cstdint>

namespace StampRecord {
inline constexpr size_t kSize = 904;
inline constexpr uint32_t kVersion = 0x20000;
inline constexpr size_t kVersionOff = 0;          // u32 version
inline constexpr size_t kRecordSizeOff = 4;       // u32 record size, 904
inline constexpr size_t kName = 8;                // 32 UTF-16: display name
inline constexpr size_t kNameChars = 32;
inline constexpr size_t kText = 72;               // 64 UTF-16: stamp text
inline constexpr size_t kTextChars = 64;
inline constexpr size_t kPicturePath = 200;       // 264 UTF-16: picture file
inline constexpr size_t kPicturePathChars = 264;
inline constexpr size_t kNameStringId = 728;      // u32, 0: use the name
inline constexpr size_t kBitmapNumber = 732;      // u32, built-in bitmap
inline constexpr size_t kId = 736;                // i16 stamp id, 0: no stamp
inline constexpr size_t kContentKind = 738;       // i16: 1 bitmap, 2/3 text, 4 picture
inline constexpr size_t kLayout = 740;            // i16: 1 once, 2 repeated, 3 tiled
inline constexpr size_t kPreset = 742;            // i16 position preset 1-10
inline constexpr size_t kPosX = 744;              // i32 per cent from the centre
inline constexpr size_t kPosY = 748;              // i32
inline constexpr size_t kSizeReference = 752;     // i16
inline constexpr size_t kSizePercent = 754;       // i16
inline constexpr size_t kDensity = 756;           // i16 per cent
inline constexpr size_t kAngle = 758;             // i16 tenths of a degree
inline constexpr size_t kFaceName = 760;          // 32 UTF-16
inline constexpr size_t kFaceNameChars = 32;
inline constexpr size_t kColour = 824;            // 4 bytes: blue, green, red, 0
inline constexpr size_t kColourBlue = 824;
inline constexpr size_t kColourGreen = 825;
inline constexpr size_t kColourRed = 826;
inline constexpr size_t kStyleFlags = 828;        // u32: bold, italic, underline, circle, box
inline constexpr size_t kLineSpacing = 832;       // i16 per cent
inline constexpr size_t kParam29 = 834;           // i16, carried unchanged
inline constexpr size_t kParam30 = 836;
inline constexpr size_t kParam31 = 838;
inline constexpr size_t kParam32 = 840;
inline constexpr size_t kRowStep = 842;           // i16
inline constexpr size_t kParam34 = 844;           // i16, carried unchanged
inline constexpr size_t kTintPattern = 846;       // i16
inline constexpr size_t kArea = 848;              // 4 x i32, carried unchanged
inline constexpr size_t kAreaBytes = 16;
inline constexpr size_t kTileSizeClass = 864;     // i16: 1 2048, 2 3072, else 4096
inline constexpr size_t kRecordClass = 866;       // i16: 1 watermark, 2 security text
inline constexpr size_t kOptionFlags = 868;       // u32
inline constexpr size_t kExtraFlags = 872;        // u32
inline constexpr uint32_t kExtraFlagColour = 0x2;  // the text holds the colour keyword
inline constexpr size_t kReserved = 876;          // 28 bytes, zero
inline constexpr size_t kReservedBytes = 28;
static_assert(kReserved + kReservedBytes == kSize, "the record ends with its reserved bytes");
}  // namespace StampRecord
