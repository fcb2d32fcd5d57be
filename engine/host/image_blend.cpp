// Image blending entries of 32-bit and 8-bit bands: one-bit, colour, grey and
// indexed images and Bitmap commands under an alpha mode. Each entry chooses
// the alpha source once and runs the blending instance of the image painter
// template, or hands the command to the plain painter.
#include "engine/host/band_renderer.h"
#include "engine/host/blend.h"
#include "engine/host/blend_select.h"
#include "engine/host/image_paint.h"

namespace zvband {

using namespace image;

namespace {

// Colour, grey and indexed images first get their alpha factors from FactorsOf. If no alpha
// applies, the plain painter takes the command before any box is touched here, because it widens
// the box itself. Otherwise the box is widened and the factors go either into a per-pixel source
// or, for indexed images, into a 256-entry table on the stack, and PaintBlend walks the rows.
// One-bit images and bitmaps let select::Choose decide between blending, handing over and painting
// nothing. Bit 0x20000 of the option flags decides which box the colour, grey and indexed images
// widen.
immd::BandBox& ImageBoxOf(BandSurface& s, BandPaintState& p) {
  return (s.optionFlags & 0x20000u) ? p.imageBox : p.paintedBox;
}

// The alpha factors of a colour, grey or indexed image: inside the image
// alpha-blend table kIn, elsewhere kOut (each combined with a pixel's own alpha).
struct Factors {
  bool plain;  // no alpha source: the plain painter paints the image
  bool ranged;
  uint32_t kIn, kOut;
};
// The first match wins. With the table on, constAlpha is not used: a table value of 100 and
// constAlpha 128 give kIn 100 and kOut 255. With the table off, constAlpha 128 gives 128 for both.
Factors FactorsOf(const BandPaintState& p, bool ownAlpha) {
  const uint32_t T = p.imageAlphaTable.value, C = p.constAlpha;
  if (blend::On(p.imageAlphaTable)) return {false, true, T, 255};
  if (C != 255) return {false, false, C, C};
  // A format with its own alpha still has to blend at factor 255, since single pixels may be
  // translucent. The Own instances below therefore never reach their plain branch.
  return {!ownAlpha, false, 255, 255};
}

// The palette with every entry's alpha worked out; entries past the installed
// palette are white with alpha 0 (formats with alpha) or white.
void BlendPalette32(const BandPaintState& p, bool own, const Factors& f, uint32_t* out) {
  // A missing palette or a negative count gives 0 and a count above 256 is cut to 256, so the test
  // i < n keeps every palette read in bounds.
  const int32_t n = p.palette ? std::clamp(p.paletteCount, 0, 256) : 0;
  for (int32_t i = 0; i < 256; ++i) {
    const uint32_t e = i < n ? p.palette[i] : 0x00FFFFFFu;
    const uint32_t c = e & 0xFFFFFF;
    const uint32_t k = f.ranged && blend::Inside32(p.imageAlphaTable, c) ? f.kIn : f.kOut;
    // Without own alpha the entry's top byte is dropped: 0x20112233 with k 128 becomes 0x80112233.
    out[i] = c | ((own ? blend::Product(e >> 24, k) : k) << 24);
  }
}
// Works like BlendPalette32, but takes the grey from the entry's low byte and packs it as
// Depth8::Blend unpacks it, grey in bits 0-7 and alpha in bits 8-15. Grey 0x40 with k 128 gives
// 0x8040.
void BlendPalette8(const BandPaintState& p, bool own, const Factors& f, uint16_t* out) {
  const int32_t n = p.palette ? std::clamp(p.paletteCount, 0, 256) : 0;
  for (int32_t i = 0; i < 256; ++i) {
    const uint32_t e = i < n ? p.palette[i] : 0x00FFFFFFu;
    const uint32_t g = e & 0xFF;
    const uint32_t k = f.ranged && blend::Inside8(p.imageAlphaTable, g) ? f.kIn : f.kOut;
    out[i] = static_cast<uint16_t>(g | ((own ? blend::Product(e >> 24, k) : k) << 8));
  }
}

// Turns the run-time ranged flag into a template argument, so the pixel loops hold no table test
// when the table is off. For colour words the unranged source also lets rows go through
// blend::RgbRowOver, which needs one factor for the whole row.
template <bool Own, template <bool, bool> class Source, class D>
void BlendPixels(BandSurface& s, BandPaintState& p, const ImagePaintArgs& a, const D& d, const Factors& f) {
  if (f.ranged) {
    const Source<Own, true> src{a.sourcePixels, a.sourceStride, f.kIn, f.kOut, p.imageAlphaTable};
    PaintBlend(s, p, a, d, src, Scaled(p, a));
  } else {
    const Source<Own, false> src{a.sourcePixels, a.sourceStride, f.kIn, f.kOut, p.imageAlphaTable};
    PaintBlend(s, p, a, d, src, Scaled(p, a));
  }
}

template <bool Own>
void Rgb(BandSurface& s, BandPaintState& p, const ImagePaintArgs& a) {
  const Factors f = FactorsOf(p, Own);
  if (f.plain) {
    imageRgb32(s, p, a);
    return;
  }
  Widen(ImageBoxOf(s, p), a);
  BlendPixels<Own, RgbBlendSource>(s, p, a, Depth32(p, p.imageAttributeWord), f);
}

template <bool Own>
void Grey(BandSurface& s, BandPaintState& p, const ImagePaintArgs& a) {
  const Factors f = FactorsOf(p, Own);
  if (f.plain) {
    imageGray8(s, p, a);
    return;
  }
  Widen(ImageBoxOf(s, p), a);
  // Depth8 ignores its second argument, as a grey band has no attribute byte, so 0 is only a
  // filler.
  BlendPixels<Own, GreyBlendSource>(s, p, a, Depth8(p, 0), f);
}

template <bool Own>
void Indexed32(BandSurface& s, BandPaintState& p, const ImagePaintArgs& a) {
  const Factors f = FactorsOf(p, Own);
  if (f.plain) {
    imageIndexed32(s, p, a);
    return;
  }
  Widen(ImageBoxOf(s, p), a);
  // The source keeps just a pointer to this table, so the table must outlive the PaintBlend call
  // below.
  uint32_t table[256];
  BlendPalette32(p, Own, f, table);
  const TableSource<uint32_t> src{a.sourcePixels, a.sourceStride, table};
  PaintBlend(s, p, a, Depth32(p, p.imageAttributeWord), src, Scaled(p, a));
}

template <bool Own>
void Indexed8(BandSurface& s, BandPaintState& p, const ImagePaintArgs& a) {
  const Factors f = FactorsOf(p, Own);
  if (f.plain) {
    imageIndexed8(s, p, a);
    return;
  }
  Widen(ImageBoxOf(s, p), a);
  uint16_t table[256];
  BlendPalette8(p, Own, f, table);
  const TableSource<uint16_t> src{a.sourcePixels, a.sourceStride, table};
  PaintBlend(s, p, a, Depth8(p, 0), src, Scaled(p, a));
}

// The colours of one-bit images and bitmaps as the selection sees them.
select::Colour Colour32(const immd::BlendDesc& t, uint32_t c) {
  // With the table on, its range test and value decide and the colour's own top byte is not used
  // as alpha. With it off, the top byte is the alpha, and the flag is set for anything but 255.
  return blend::On(t) ? select::Colour{blend::Inside32(t, c), t.value} : select::Colour{(c >> 24) != 255, c >> 24};
}
select::Colour Colour8(const immd::BlendDesc& t, uint32_t g, uint32_t alpha) {
  return blend::On(t) ? select::Colour{blend::Inside8(t, g), t.value} : select::Colour{alpha != 255, alpha};
}

// One-bit images (bitmap: the Bitmap command, always transparent and 1:1).
template <class D>
void OneBitBlend(BandSurface& s, BandPaintState& p, const ImagePaintArgs& a, bool bitmap) {
  using SP = std::conditional_t<D::kWide, uint32_t, uint16_t>;
  constexpr uint32_t kShift = D::kWide ? 24 : 8;
  uint32_t c1, c0;
  select::Colour one, zero;
  if constexpr (D::kWide) {
    // The top byte is cleared here because the alpha that Choose returns is put there later. The
    // unmasked word still goes to Colour32, which reads its alpha from that byte.
    c1 = p.imageAlphaColor & 0xFFFFFF;
    c0 = p.imageAlphaBackColor & 0xFFFFFF;
    one = Colour32(p.imageAlphaTable, p.imageAlphaColor);
    zero = Colour32(p.imageAlphaTable, p.imageAlphaBackColor);
  } else {
    c1 = p.imageAlphaGrey;
    c0 = p.imageAlphaBackGrey;
    one = Colour8(p.imageAlphaTable, c1, 255);  // the first image grey always carries alpha 255
    zero = Colour8(p.imageAlphaTable, c0, p.imageAlphaBackGreyA);
  }
  const bool opaque = !bitmap && p.imageOpaque == 1;
  // The 0 bits of a bitmap paint nothing, so a neutral colour stands in for the second one and the
  // state's back colour cannot sway the choice.
  if (bitmap) zero = select::Colour{false, 255};
  const select::Choice c = select::Choose(p.constAlpha, one, zero, opaque, false);
  if (c.action == select::kHandOver) {
    // This must stay a named local: it lives until the end of the block and so spans the plain
    // painter's call, where an unnamed temporary would be gone before it.
    const select::PlainColours plain(p, true);
    if (bitmap) {
      if constexpr (D::kWide) {
        bitmap32(s, p, a);
      } else {
        bitmapRows8(s, p, a);
      }
    } else if constexpr (D::kWide) {
      image1Bit32(s, p, a);
    } else {
      image1Bit8(s, p, a);
    }
    return;
  }
  // The box grows even when the choice is to paint nothing. The handed-over case has already
  // returned, since the plain one-bit painters widen the same box themselves.
  Widen(p.paintedBox, a);
  if (c.action == select::kNothing) return;
  const D d(p, bitmap ? p.bitmapAttributeWord : p.fillAttributeWord);
  const bool scaled = !bitmap && Scaled(p, a);
  // A 1:1 row may start inside a byte: phase 3 makes bit 0x10 of the first byte the first pixel.
  // Scaled columns count from the image's first pixel, so they take no phase.
  const int32_t phase = scaled ? 0 : (p.bitPhase & 7);
  // Colour and alpha share one operand, which on 8-bit bands needs 16 bits instead of the band's
  // 8.
  const SP s1 = static_cast<SP>(c1 | (c.alpha1 << kShift)), s0 = static_cast<SP>(c0 | (c.alpha0 << kShift));
  if (opaque) {
    PaintBlend(s, p, a, d, OneBitSource<D, true, SP>{a.sourcePixels, a.sourceStride, phase, s1, s0}, scaled);
  } else {
    PaintBlend(s, p, a, d, OneBitSource<D, false, SP>{a.sourcePixels, a.sourceStride, phase, s1, s0}, scaled);
  }
}

}  // namespace

void image1BitBlend32(BandSurface& s, BandPaintState& p, const ImagePaintArgs& a) { OneBitBlend<Depth32>(s, p, a, false); }
void image1BitBlend8(BandSurface& s, BandPaintState& p, const ImagePaintArgs& a) { OneBitBlend<Depth8>(s, p, a, false); }
void execBitmap32(BandSurface& s, BandPaintState& p, const ImagePaintArgs& a) { OneBitBlend<Depth32>(s, p, a, true); }
void execBitmap8(BandSurface& s, BandPaintState& p, const ImagePaintArgs& a) { OneBitBlend<Depth8>(s, p, a, true); }
// With Own false the top byte of each source word is ignored and the factor alone is the alpha.
void imageRgbBlend32(BandSurface& s, BandPaintState& p, const ImagePaintArgs& a) { Rgb<false>(s, p, a); }
void imageRgbaAlpha32(BandSurface& s, BandPaintState& p, const ImagePaintArgs& a) { Rgb<true>(s, p, a); }
void imageIndexedBlend32(BandSurface& s, BandPaintState& p, const ImagePaintArgs& a) { Indexed32<false>(s, p, a); }
void imageIndexedAlpha32(BandSurface& s, BandPaintState& p, const ImagePaintArgs& a) { Indexed32<true>(s, p, a); }
void imageGrayBlend8(BandSurface& s, BandPaintState& p, const ImagePaintArgs& a) { Grey<false>(s, p, a); }
// With Own true each source pixel is a pair of bytes, grey then alpha, while the stride still
// counts bytes.
void imageGrayAlpha8(BandSurface& s, BandPaintState& p, const ImagePaintArgs& a) { Grey<true>(s, p, a); }
void imageIndexedBlend8(BandSurface& s, BandPaintState& p, const ImagePaintArgs& a) { Indexed8<false>(s, p, a); }
void imageIndexedAlpha8(BandSurface& s, BandPaintState& p, const ImagePaintArgs& a) { Indexed8<true>(s, p, a); }

}  // namespace zvband
