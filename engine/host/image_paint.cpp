// Entry points of the one-bit, colour, grey and indexed image painters.
#include "engine/host/image_paint.h"

#include "engine/host/band_renderer.h"

namespace zvband {

using namespace image;

namespace {

// Each painter widens its bounding box, wraps the source rows in a source object and passes them
// to Paint with a depth object that holds the raster operation. Paint then picks the loop for the
// tile kind, scale and operation. Indexed images first copy the palette into a full local table.
// imageRgb32Copies paints nothing and only answers a question about the current state.
immd::BandBox& PaintImageBoxOf(BandSurface& s, BandPaintState& p) {
  return (s.optionFlags & 0x20000u) ? p.imageBox : p.paintedBox;
}

// The palette as the painters read it: 256 entries, those past the installed
// palette's count (or all of them without a palette) white, so that an index
// never reads outside the palette and such pixels put no ink on the page.
void MakePalette32(const BandPaintState& p, uint32_t* out) {
  const int32_t n = p.palette ? std::clamp(p.paletteCount, 0, 256) : 0;
  for (int32_t i = 0; i < n; ++i) out[i] = p.palette[i];
  for (int32_t i = n; i < 256; ++i) out[i] = 0xFFFFFF;
}
void MakePalette8(const BandPaintState& p, uint8_t* out) {
  const int32_t n = p.palette ? std::clamp(p.paletteCount, 0, 256) : 0;
  // The low byte of an entry serves as its grey, so 0x00A0B040 becomes 0x40.
  for (int32_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(p.palette[i] & 0xFF);
  for (int32_t i = n; i < 256; ++i) out[i] = 255;
}

template <class D>
void OneBit(BandSurface& s, BandPaintState& p, const ImagePaintArgs& a) {
  Widen(p.paintedBox, a);
  const bool scaled = Scaled(p, a);
  const D d(p, p.fillAttributeWord);
  using Pixel = typename D::Pixel;
  Pixel s1, s0;
  if constexpr (D::kWide) {
    // The depth object keeps just the top byte of the attribute word and the colour is masked to
    // 24 bits, so the two never overlap: 0x05000000 and 0xFF8040 give 0x05FF8040.
    s1 = d.attr | (p.imageColor & 0xFFFFFF);
    s0 = d.attr | (p.imageBackColor & 0xFFFFFF);
  } else {
    s1 = p.imageGrey;
    s0 = p.imageBackGrey;
  }
  // Only the low three bits count: a bitPhase of 11 starts at bit 3 of the first byte. The scaled
  // painters index from the image's first pixel and use 0.
  const int32_t phase = scaled ? 0 : (p.bitPhase & 7);
  // Any value but 1 makes the 0 bits transparent, and they then leave the band pixel as it was.
  if (p.imageOpaque == 1) {
    const OneBitSource<D, true> src{a.sourcePixels, a.sourceStride, phase, s1, s0};
    Paint(s, p, a, d, src, scaled);
  } else {
    const OneBitSource<D, false> src{a.sourcePixels, a.sourceStride, phase, s1, s0};
    Paint(s, p, a, d, src, scaled);
  }
}

}  // namespace

void image1Bit32(BandSurface& s, BandPaintState& p, const ImagePaintArgs& a) { OneBit<Depth32>(s, p, a); }
void image1Bit8(BandSurface& s, BandPaintState& p, const ImagePaintArgs& a) { OneBit<Depth8>(s, p, a); }

void imageRgb32(BandSurface& s, BandPaintState& p, const ImagePaintArgs& a) {
  Widen(PaintImageBoxOf(s, p), a);
  const Depth32 d(p, p.imageAttributeWord);
  const RgbSource src{a.sourcePixels, a.sourceStride};
  Paint(s, p, a, d, src, Scaled(p, a));
}

// The attribute 0 has no effect here because IsCopy compares only the raster operation.
// PaintedKind may be told that the operation is a copy since && has already established it, so
// opaque one-bit tiles and whole-pixel tiles count as no tile. Scale is not tested, so true does
// not imply a 1:1 image.
bool imageRgb32Copies(const BandPaintState& p) {
  return Depth32(p, 0).IsCopy() && PaintedKind(p, true) == immd::paint::kPlain;
}

void imageIndexed32(BandSurface& s, BandPaintState& p, const ImagePaintArgs& a) {
  Widen(PaintImageBoxOf(s, p), a);
  // This local table has to live until Paint returns, because the source refers to it by pointer.
  uint32_t palette[256];
  MakePalette32(p, palette);
  const Depth32 d(p, p.imageAttributeWord);
  const TableSource<uint32_t> src{a.sourcePixels, a.sourceStride, palette};
  Paint(s, p, a, d, src, Scaled(p, a));
}

void imageGray8(BandSurface& s, BandPaintState& p, const ImagePaintArgs& a) {
  Widen(PaintImageBoxOf(s, p), a);
  const Depth8 d(p, 0);
  const GreySource src{a.sourcePixels, a.sourceStride};
  // At 1:1, with the copy operation and no tile, this ends in one memcpy a row.
  Paint(s, p, a, d, src, Scaled(p, a));
}

void imageIndexed8(BandSurface& s, BandPaintState& p, const ImagePaintArgs& a) {
  Widen(PaintImageBoxOf(s, p), a);
  uint8_t palette[256];
  MakePalette8(p, palette);
  const Depth8 d(p, 0);
  const TableSource<uint8_t> src{a.sourcePixels, a.sourceStride, palette};
  Paint(s, p, a, d, src, Scaled(p, a));
}

}  // namespace zvband
