// The layout of the 88-byte overlay request the overlay-form library takes
// (little-endian 16-bit fields; every byte not named is zero).  Two builders
// fill it by rules of their own: the driver data's overlay item and the
// settings controls' form request; both write the fields named here.
#pragma once

#include <cstddef>

namespace ZVDI {

inline constexpr size_t kOverlayRequestBytes = 88;
inline constexpr size_t kOverlayOrientation = 0;
inline constexpr size_t kOverlayDocumentPaper = 8;  // a paper block
inline constexpr size_t kOverlayPagesPerSheet = 32;
inline constexpr size_t kOverlayZoom = 40;
inline constexpr size_t kOverlayOutputPaper = 48;  // a paper block
inline constexpr size_t kOverlayResolution = 72;
inline constexpr size_t kOverlayFixedTwo = 74;
inline constexpr size_t kOverlayColour = 76;
inline constexpr size_t kOverlayColourWord = 78;
inline constexpr size_t kOverlayColourMode = 80;

// Within a paper block: width and length in 0.1 mm, the paper id.
inline constexpr size_t kPaperWidth = 0;
inline constexpr size_t kPaperLength = 2;
inline constexpr size_t kPaperId = 8;

}  // namespace ZVDI
