// The band sinks of zvoutf and zvoutm: what a raster engine's finished band
// becomes. zvoutf compresses each plane of the band into its output buffer
// and hands it to the page-language output module's DataOut4 (or, in preview
// mode, copies the band into one page image); zvoutm forwards the band with
// its geometry to the output module's ordinal 12.
#pragma once

#include <cstdint>

#include "output/player/context.h"

namespace zvout {

constexpr int32_t kBandFail = static_cast<int32_t>(0x80000000u);

// Band kinds zvoutf handles; any other kind sends nothing.
constexpr uint16_t kBandColour = 0x500, kBandClass2 = 0x600, kBandClass1 = 0x700, kBandClass0 = 0x800,
                   kBandMono = 0x900;

// The colour conversion of a 32-bit band into the four ink planes and the
// attribute plane of the context; sets one ink flag per descriptor (-1: no
// ink in that plane). False when the band cannot be converted (the page then
// fails). The colour conversion's ConvertColourBand unless a test sets
// another; null: colour bands fail their page.
using ColourBandConverter = bool (*)(DsplContext* ctx, uint16_t kind, const uint8_t* pixels, uint32_t length,
                                     int32_t inkFlags[4]);
void SetColourBandConverter(ColourBandConverter converter);
ColourBandConverter GetColourBandConverter();

// zvoutf's DataOut4 path: 1 handled (or kind not handled), 0 no context,
// 0x80000000 the page failed or was aborted.
int32_t FBandOut(DsplContext* ctx, uint16_t kind, uint16_t band, const void* pixels, uint32_t length);

// zvoutf's preview sink: copies the band into the page image
// (PageState::previewImage, a GlobalAlloc block that the page end writes and
// frees). 1, or 0x80000000 when the page image cannot be allocated.
int32_t PreviewBandOut(DsplContext* ctx, uint16_t kind, uint16_t band, const void* pixels, uint32_t length);
// Frees the page image of an unfinished page.
void ResetPreview(DsplContext* ctx);

// zvoutm: forwards the band to ordinal 12. 1, or 0x80000000 when the output
// module fails it. A missing box is the whole band.
int32_t MBandOut(DsplContext* ctx, uint16_t kind, uint16_t band, const void* pixels, uint32_t length,
                 const int32_t* box);

// The records ordinal 12 receives (valid only during the call).
struct OmBandImage {
  uint32_t rowBytes;
  uint32_t reserved;
  const void* pixels;  // at byte 8
};
struct OmBandInfo {
  uint16_t band;
  uint16_t kind;
  uint32_t length;
  uint32_t margin;
};

// Packs bit 0 of every byte of an attribute plane (first pixel in bit 7),
// rows padded with zero bytes to a multiple of 8 from `destination`; header
// entries are w / 8. The bytes written, or -1 when refused.
int32_t PackAttributePlane(const uint8_t* plane, uint32_t w, uint32_t n, uint8_t* destination, uint32_t capacity,
                           uint8_t* header, int32_t flag);
int32_t PackAttributePlaneReversed(const uint8_t* plane, uint32_t w, uint32_t n, uint8_t* destination,
                                   uint32_t capacity, uint8_t* header, int32_t flag);

}  // namespace zvout
