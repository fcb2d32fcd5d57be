// Image and Bitmap blending: generated paint states and operands for every
// band depth and source format, 1:1 and scaled, held against a per-pixel model
// of the alpha selection and the blend (or, where no alpha source applies,
// against the plain painter), and the worked values of the edge cases.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/core/internal.h"
#include "engine/core/rop.h"
#include "engine/core/tests/reference/image_painter.h"
#include "engine/host/band_renderer.h"
#include "engine/host/blend.h"

using namespace immd;

namespace {

// Blends one channel with rounding: multiplying by 257 and shifting by 16 stands in for dividing
// by 255. At a 0 the result is d and at 255 it is exactly s. For example s 0 over d 255 at a 100
// gives 155. The largest sum, 255 * 255 * 257 + 0x8000, still fits in 32 bits.
uint32_t Mix(uint32_t s, uint32_t d, uint32_t a) {
  if (a == 0) return d;
  return ((s * a + d * (255 - a)) * 257 + 0x8000) >> 16;
}
// Combines two alphas with the same rounding as Mix, so 255 is neutral and small factors can round
// to nothing: 200 with 128 gives 100, but 64 with 1 gives 0.
uint32_t Product(uint32_t a, uint32_t b) { return (a * b * 257 + 0x8000) >> 16; }

constexpr int32_t W = 48, R = 10;

// One band with its paint state and pixel storage. s holds raw pointers into this same object, so
// whatever creates or copies a Band has to call Bind.
struct Band {
  bool wide;
  std::vector<uint32_t> words;
  BandPaintState ps{};
  BandSurface s{};
  Band(bool w, uint32_t seed) : wide(w) {
    s.width = W;
    s.rows = R;
    // An 8-bit band packs four pixels into a word, so its row is 12 words for 48 pixels; W has to
    // stay a multiple of 4.
    s.rowWords = w ? W : W / 4;
    words.assign(static_cast<size_t>(s.rowWords) * R, 0);
    s.space = w ? 0 : 1;
    // The pointers must be set before the reset, which receives only the surface.
    Bind();
    if (w) {
      ResetBand32(s);
    } else {
      ResetBand8(s);
    }
    // The noise is written after the reset, so this is the content the painters blend over; the
    // same seed gives the same band.
    std::mt19937 rng(seed);
    for (auto& v : words) v = static_cast<uint32_t>(rng());
  }
  // Copying s alone would leave the copy painting into the source's words and reading its state;
  // Bind points it at its own members. Pointers inside ps, such as the palette, stay shared.
  Band(const Band& o) : wide(o.wide), words(o.words), ps(o.ps), s(o.s) { Bind(); }
  void Bind() {
    s.pixels = words.data();
    s.paint = &ps;
  }
  uint32_t At(int32_t x, int32_t y) const {
    if (wide) return words[static_cast<size_t>(y) * s.rowWords + x];
    // Bytes are read in memory order; rowWords counts words, so a row is rowWords * 4 bytes long.
    return reinterpret_cast<const uint8_t*>(words.data())[static_cast<size_t>(y) * s.rowWords * 4 + x];
  }
};

enum class Format { kOneBit, kBitmap, kColour, kColourAlpha, kIndexed, kIndexedAlpha, kGrey, kGreyAlpha };
using Kernel = void (*)(BandSurface&, BandPaintState&, const ImagePaintArgs&);

// Colour formats have only a 32-bit painter and grey ones only an 8-bit painter, and wide is
// ignored for them. The caller must pair format and depth correctly, as the two format lists in
// the generated test do.
Kernel BlendKernel(bool wide, Format f) {
  switch (f) {
    case Format::kOneBit: return wide ? zvband::image1BitBlend32 : zvband::image1BitBlend8;
    case Format::kBitmap: return wide ? zvband::execBitmap32 : zvband::execBitmap8;
    case Format::kColour: return zvband::imageRgbBlend32;
    case Format::kColourAlpha: return zvband::imageRgbaAlpha32;
    case Format::kIndexed: return wide ? zvband::imageIndexedBlend32 : zvband::imageIndexedBlend8;
    case Format::kIndexedAlpha: return wide ? zvband::imageIndexedAlpha32 : zvband::imageIndexedAlpha8;
    case Format::kGrey: return zvband::imageGrayBlend8;
    case Format::kGreyAlpha: return zvband::imageGrayAlpha8;
  }
  return nullptr;
}
// Formats with an alpha in each pixel or palette entry have no plain counterpart and yield a null
// pointer. The model never reports plain for them, so the pointer is not called.
Kernel PlainKernel(bool wide, Format f) {
  switch (f) {
    case Format::kOneBit: return wide ? zvband::image1Bit32 : zvband::image1Bit8;
    case Format::kBitmap: return wide ? zvband::bitmap32 : zvband::bitmapRows8;
    case Format::kColour: return zvband::imageRgb32;
    case Format::kIndexed: return wide ? zvband::imageIndexed32 : zvband::imageIndexed8;
    case Format::kGrey: return zvband::imageGray8;
    default: return nullptr;
  }
}
// Indexed pixels with alpha still take one byte, because their alpha sits in the palette entry.
// For one-bit formats the result is not a row measure; the caller computes their row bytes
// separately.
int BytesPerPixel(bool wide, Format f) {
  if (f == Format::kColour || f == Format::kColourAlpha) return 4;
  if (f == Format::kGreyAlpha) return 2;
  (void)wide;
  return 1;
}
bool OneBit(Format f) { return f == Format::kOneBit || f == Format::kBitmap; }

// The model: for band pixel (c, r) of the image, whether it is painted, its
// source colour and its alpha; *plain when no alpha source applies.
struct Model {
  // The state and operands are held by reference and must outlive the model. The constructor
  // settles plain, nothing, F and B; Pixel reads the rest when it is called.
  const BandPaintState& p;
  const ImagePaintArgs& a;
  bool wide;
  Format f;
  bool scaled;
  bool plain = false, nothing = false;
  uint32_t F = 0, B = 0;  // one-bit alphas

  Model(const BandPaintState& ps, const ImagePaintArgs& args, bool w, Format fmt, bool sc)
      : p(ps), a(args), wide(w), f(fmt), scaled(sc) {
    const uint32_t A = p.constAlpha, T = p.imageAlphaTable.value;
    // A table value of 255 means the table is off.
    const bool on = T != 255;
    if (OneBit(f)) {
      // Codes of the one-bit selection; an alpha of its own is combined with A
      // once, only the alphas of painted colours are tested for 0, and two
      // colours with alphas of their own are blended each with its own.
      uint32_t c1, c0, a1, a0;
      // A 32-bit band keeps each colour's alpha in the top byte of its word; an 8-bit band keeps
      // grey and alpha in separate fields.
      if (wide) {
        c1 = p.imageAlphaColor & 0xFFFFFF, c0 = p.imageAlphaBackColor & 0xFFFFFF;
        a1 = p.imageAlphaColor >> 24, a0 = p.imageAlphaBackColor >> 24;
      } else {
        c1 = p.imageAlphaGrey, c0 = p.imageAlphaBackGrey, a1 = p.imageAlphaGreyA, a0 = p.imageAlphaBackGreyA;
      }
      const bool opaque = f == Format::kOneBit && p.imageOpaque == 1;
      // With the table on, a colour has an alpha of its own when it lies inside the ranges, and
      // its stored alpha is ignored. With the table off, any stored alpha other than 255 counts.
      bool own1 = on ? Inside(c1) : a1 != 255, own0 = on ? Inside(c0) : a0 != 255;
      // A bitmap never paints its 0 bits, so the second colour must not keep the command from
      // being plain.
      if (f == Format::kBitmap) own0 = false;
      F = own1 ? (on ? T : a1) : A;
      B = own0 ? (on ? T : a0) : A;
      if (!own1 && !own0 && A == 255) {
        plain = true;
        return;
      }
      // This test comes before the products below. With A 1 and a first colour alpha of 64, F is
      // not 0 here but rounds to 0 afterwards: the command still paints, keeping the old colours
      // and writing the attribute.
      if (A == 0 || (F == 0 && (!opaque || B == 0))) {
        nothing = true;
        return;
      }
      if (own1) F = Product(F, A);
      if (own0) B = Product(B, A);
      return;
    }
    const bool hasOwn = f == Format::kColourAlpha || f == Format::kIndexedAlpha || f == Format::kGreyAlpha;
    // Only one-bit formats can end as nothing. Other sources at A 0 still go pixel by pixel, which
    // leaves the colour and sets the attribute.
    plain = !on && A == 255 && !hasOwn;
  }
  // Both bounds are inclusive. A grey value is tested against the first range alone, while a
  // colour must lie within its range in all three bytes.
  bool Inside(uint32_t c) const {
    const BlendDesc& t = p.imageAlphaTable;
    if (!wide) return c >= t.low[0] && c <= t.high[0];
    for (int i = 0; i < 3; ++i)
      if (((c >> (8 * i)) & 0xFF) < t.low[i] || ((c >> (8 * i)) & 0xFF) > t.high[i]) return false;
    return true;
  }
  // Returns false for a pixel the command leaves alone, attribute included. An alpha of 0 is
  // different: it returns true, and on a 32-bit band the attribute is still replaced.
  bool Pixel(int32_t c, int32_t r, uint32_t* colour, uint32_t* alpha) const {
    // A scaled column is counted from the image origin, so firstX beyond originX starts inside the
    // picture. At 1:1 a device area wider or taller than the source repeats the last column or
    // row.
    const int32_t sc = scaled ? reference::ScaledIndex(p.scaleX, int64_t(a.firstX) - a.originX + c, a.sourceWidth)
                              : std::min(c, a.sourceWidth - 1);
    const int32_t sr = scaled ? reference::ScaledIndex(p.scaleY, int64_t(a.firstY) - a.originY + r, a.sourceRows)
                              : std::min(r, a.sourceRows - 1);
    // sourceStride counts words for the four-byte formats and bytes for the others, so only the
    // former are multiplied by 4.
    const size_t unit = (f == Format::kColour || f == Format::kColourAlpha) ? 4 : 1;
    const uint8_t* row = a.sourcePixels + static_cast<size_t>(sr) * a.sourceStride * unit;
    if (OneBit(f)) {
      // The phase shifts the start of a row at 1:1 only. Bits run from the high end of each byte:
      // phase 3 and column 6 give bit 9, which is the second-highest bit of byte 1.
      const int32_t bit = (scaled ? 0 : (p.bitPhase & 7)) + sc;
      const bool b = (row[bit >> 3] >> (7 - (bit & 7))) & 1;
      const bool opaque = f == Format::kOneBit && p.imageOpaque == 1;
      if (!b && !opaque) return false;
      if (wide) {
        *colour = (b ? p.imageAlphaColor : p.imageAlphaBackColor) & 0xFFFFFF;
      } else {
        *colour = b ? p.imageAlphaGrey : p.imageAlphaBackGrey;
      }
      *alpha = b ? F : B;
      return true;
    }
    // 255 is the neutral alpha for formats that carry none, so the products below return the other
    // factor unchanged.
    uint32_t v = 0, own = 255;
    switch (f) {
      case Format::kColour: std::memcpy(&v, row + 4 * sc, 4); v &= 0xFFFFFF; break;
      case Format::kColourAlpha: std::memcpy(&v, row + 4 * sc, 4); own = v >> 24; v &= 0xFFFFFF; break;
      case Format::kGrey: v = row[sc]; break;
      case Format::kGreyAlpha: v = row[2 * sc]; own = row[2 * sc + 1]; break;
      case Format::kIndexed:
      case Format::kIndexedAlpha: {
        const uint8_t i = row[sc];
        // An index at or past paletteCount reads as white with alpha 0; that alpha counts only for
        // the indexed format with alpha.
        const uint32_t e = p.palette && i < p.paletteCount ? p.palette[i] : 0x00FFFFFF;
        v = wide ? e & 0xFFFFFF : e & 0xFF;
        if (f == Format::kIndexedAlpha) own = e >> 24;
        break;
      }
      default: break;
    }
    *colour = v;
    const uint32_t A = p.constAlpha, T = p.imageAlphaTable.value;
    // With the table on, constAlpha plays no part for these formats: values inside the ranges
    // multiply their own alpha by T, the others keep it. One-bit images differ, since there A is
    // applied in both cases.
    if (T != 255) {
      *alpha = Inside(v) ? Product(own, T) : own;
    } else {
      *alpha = Product(own, A);
    }
    return true;
  }
};

// Generated commands: random source, state and placement; every pixel of the
// band against the model, or against the plain painter.
TEST(AlphaImage, GeneratedCommandsMatchTheModel) {
  // The seed is fixed and each command draws from this one sequence, so adding or removing a draw
  // changes every later command.
  std::mt19937 rng(2024);
  const Format formats32[] = {Format::kOneBit, Format::kBitmap, Format::kColour, Format::kColourAlpha,
                              Format::kIndexed, Format::kIndexedAlpha};
  const Format formats8[] = {Format::kOneBit, Format::kBitmap, Format::kGrey, Format::kGreyAlpha,
                             Format::kIndexed, Format::kIndexedAlpha};
  // 255 fills three of the eight places so that plain commands come up often. The table takes its
  // value from the first five entries, so 255 has to stay out of those.
  const uint8_t alphas[] = {0, 1, 64, 128, 200, 255, 255, 255};
  // Factors with 0x10000 as 1, covering reductions, the identity and enlargements; 0x5800 is
  // 0.34375.
  const int32_t scales[] = {0x8000, 0x10000, 0x18000, 0x20000, 0x30000, 0x5800};
  std::vector<uint32_t> palette(256);
  int checked = 0, plain = 0, nothing = 0;
  for (int iter = 0; iter < 3000; ++iter) {
    const bool wide = iter % 2 == 0;
    const Format f = (wide ? formats32 : formats8)[rng() % 6];
    // Only Bitmap is never scaled; the conditional applies to the whole or-expression before it.
    const bool scaled = !OneBit(f) || f == Format::kOneBit ? rng() % 2 == 0 : false;
    Band b(wide, static_cast<uint32_t>(iter));
    BandPaintState& p = b.ps;
    p.alphaMode = 1;
    p.constAlpha = alphas[rng() % 8];
    // The three attribute words differ, so a painter that writes the wrong one shows up in the top
    // byte of the 32-bit pixels.
    p.imageAttributeWord = 0x21000000;
    p.fillAttributeWord = 0x42000000;
    p.bitmapAttributeWord = 0x84000000;
    p.rop = ropTable32[0xA8];
    p.rop8 = ropTable8[0xA8];
    p.imageOpaque = rng() % 2;
    p.bitPhase = rng() % 8;
    // The plain colours are set apart from the alpha colours drawn below, so a blend painter that
    // ends in the plain path with these values disagrees with the comparison band.
    p.imageColor = 0x102030;
    p.imageGrey = 0x40;
    p.imageAlphaColor = (static_cast<uint32_t>(alphas[rng() % 8]) << 24) | (rng() & 0xFFFFFF);
    p.imageAlphaBackColor = (static_cast<uint32_t>(alphas[rng() % 8]) << 24) | (rng() & 0xFFFFFF);
    p.imageAlphaGrey = static_cast<uint8_t>(rng());
    // On 8-bit bands the first colour can therefore get an alpha of its own only through the
    // table.
    p.imageAlphaGreyA = 255;
    p.imageAlphaBackGrey = static_cast<uint8_t>(rng());
    p.imageAlphaBackGreyA = alphas[rng() % 8];
    if (rng() % 3 == 0) {
      BlendDesc& t = p.imageAlphaTable;
      for (int i = 0; i < 3; ++i) {
        t.low[i] = static_cast<uint8_t>(rng() % 128);
        // low is at most 127 and the addition at most 127, so high cannot wrap past 255 or fall
        // below low.
        t.high[i] = static_cast<uint8_t>(t.low[i] + rng() % 128);
      }
      t.value = alphas[rng() % 5];
    }
    for (auto& e : palette) e = static_cast<uint32_t>(rng());
    p.palette = palette.data();
    p.paletteCount = 200;  // indices past it are white (alpha 0 where the format has alpha)
    // Operands.
    ImagePaintArgs a{};
    a.bandX = static_cast<int32_t>(rng() % 20);
    a.bandRow = static_cast<int32_t>(rng() % 4);
    // The area is at least one pixel and ends inside the band, so the model has no clipping to do.
    a.deviceWidth = 1 + static_cast<int32_t>(rng() % (W - a.bandX));
    a.deviceRows = 1 + static_cast<int32_t>(rng() % (R - a.bandRow));
    a.sourceWidth = 1 + static_cast<int32_t>(rng() % 24);
    a.sourceRows = 1 + static_cast<int32_t>(rng() % 8);
    const int bpp = BytesPerPixel(wide, f);
    // The extra 7 leaves room for the bit phase: 24 columns at phase 7 end at bit 30, in the
    // fourth byte.
    const int32_t rowBytes = OneBit(f) ? (a.sourceWidth + 7 + 7) / 8 : a.sourceWidth * bpp;
    a.sourceStride = bpp == 4 ? rowBytes / 4 : rowBytes;
    std::vector<uint8_t> src(static_cast<size_t>(rowBytes) * a.sourceRows);
    for (auto& v : src) v = static_cast<uint8_t>(rng());
    a.sourcePixels = src.data();
    if (scaled) {
      p.scaleX = scales[rng() % 6];
      p.scaleY = scales[rng() % 6];
      a.scaledCommand = 1;
      a.originX = 0;
      a.originY = 0;
      a.firstX = static_cast<int32_t>(rng() % 3);
      a.firstY = static_cast<int32_t>(rng() % 3);
    }
    // Taken before painting, this copy supplies the old pixels for the model and the starting band
    // for the plain painter.
    const Band before = b;
    // Must be built before the painter runs, because the choice between plain, nothing and blended
    // is made from the state as it stands here.
    const Model m(p, a, wide, f, scaled);
    char what[160];
    std::snprintf(what, sizeof what, "iter %d %s-bit format %d %s A %u T %u", iter, wide ? "32" : "8",
                  static_cast<int>(f), scaled ? "scaled" : "1:1", p.constAlpha, p.imageAlphaTable.value);
    SCOPED_TRACE(what);
    BlendKernel(wide, f)(b.s, b.ps, a);
    if (m.plain) {
      ++plain;
      Band q = before;
      // Without an alpha mode the same image colours come as plain ones.
      q.ps.imageColor = q.ps.imageAlphaColor & 0xFFFFFF;
      q.ps.imageBackColor = q.ps.imageAlphaBackColor & 0xFFFFFF;
      q.ps.imageGrey = q.ps.imageAlphaGrey;
      q.ps.imageBackGrey = q.ps.imageAlphaBackGrey;
      PlainKernel(wide, f)(q.s, q.ps, a);
      ASSERT_EQ(b.words, q.words);
      continue;
    }
    if (m.nothing) {
      ++nothing;
      ASSERT_EQ(b.words, before.words);
      continue;
    }
    ++checked;
    // One-bit images take the fill attribute, bitmaps their own and the remaining formats the
    // image attribute; 8-bit pixels have none.
    const uint32_t attr = f == Format::kOneBit ? 0x42000000 : f == Format::kBitmap ? 0x84000000 : 0x21000000;
    int errors = 0;
    for (int32_t y = 0; y < R; ++y)
      for (int32_t x = 0; x < W; ++x) {
        uint32_t want = before.At(x, y), colour, alpha;
        const int32_t c = x - a.bandX, r = y - a.bandRow;
        // Pixels outside the area and unpainted 0 bits keep their old value, so stray writes
        // anywhere in the band are caught too.
        if (c >= 0 && c < a.deviceWidth && r >= 0 && r < a.deviceRows && m.Pixel(c, r, &colour, &alpha)) {
          if (wide) {
            uint32_t out = attr;
            for (int i = 0; i < 3; ++i) out |= Mix((colour >> 8 * i) & 0xFF, (want >> 8 * i) & 0xFF, alpha) << 8 * i;
            want = out;
          } else {
            want = Mix(colour, want, alpha);
          }
        }
        // At most three pixels are reported for a command, and the test then stops at the first
        // failing command.
        if (b.At(x, y) != want && ++errors < 4)
          ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << b.At(x, y) << ", model " << want;
      }
    if (errors) return;
  }
  // These floors fail the test if a change to the generator leaves one of the three outcomes
  // hardly exercised.
  EXPECT_GT(checked, 1000);
  EXPECT_GT(plain, 100);
  EXPECT_GT(nothing, 20);
}

// A 32-bit band with a single row of up to eight source pixels at the top left. constAlpha and the
// table keep their reset values unless a test sets them.
struct Worked : ::testing::Test {
  Band b{true, 1};
  ImagePaintArgs a{};
  void SetUp() override {
    b.ps.alphaMode = 1;
    b.ps.fillAttributeWord = 0x42000000;
    b.ps.imageAttributeWord = 0x21000000;
    a.deviceWidth = a.sourceWidth = 8;
    a.deviceRows = a.sourceRows = 1;
  }
};

TEST_F(Worked, OwnAlphaZeroKeepsTheColourAndSetsTheAttribute) {
  const uint32_t px[2] = {0x00FF00FFu, 0xFF0000FFu};
  a.sourcePixels = reinterpret_cast<const uint8_t*>(px);
  a.deviceWidth = a.sourceWidth = 2;
  a.sourceStride = 2;
  b.words[0] = 0x00123456;
  b.words[1] = 0x00123456;
  zvband::imageRgbaAlpha32(b.s, b.ps, a);
  // Alpha 0 keeps the colour bytes 123456 while the top byte becomes 0x21; the opaque neighbour
  // replaces them.
  EXPECT_EQ(b.words[0], 0x21123456u);
  EXPECT_EQ(b.words[1], 0x210000FFu);
}

TEST_F(Worked, GreyAlphaPixelAtConstantAlpha) {
  // The fixture's band is 32-bit, so this test brings its own 8-bit one.
  Band g(false, 1);
  g.ps.alphaMode = 1;
  g.ps.constAlpha = 128;
  std::memset(g.words.data(), 0, g.words.size() * 4);
  const uint8_t px[2] = {200, 255};
  a.sourcePixels = px;
  a.deviceWidth = a.sourceWidth = 1;
  a.sourceStride = 2;
  zvband::imageGrayAlpha8(g.s, g.ps, a);
  // The pixel's alpha 255 combined with 128 stays 128, and 200 over 0 at 128 is 100. The next
  // pixel lies outside the one-pixel area.
  EXPECT_EQ(g.At(0, 0), 100u);
  EXPECT_EQ(g.At(1, 0), 0u);
}

// One-bit rows 0xF0 (opaque image): 1 bits in the first colour, 0 bits in the second.
TEST_F(Worked, OneBitImageRows) {
  const uint8_t row = 0xF0;
  a.sourcePixels = &row;
  a.sourceStride = 1;
  struct Case {
    const char* what;
    uint8_t A;
    // Both colours are black with the alpha in the top byte, so only the alpha decides the result.
    uint32_t c1, c0;
    int32_t opaque;
    uint32_t want1, want0;  // colour byte 0 of pixels 0 and 7, over 0xFFFFFF
  } cases[] = {
      // constAlpha 128, first colour alpha 200, second 255: 1 bits take 100, 0 bits 128 (not 64).
      {"code 17", 128, 0xC8000000, 0xFF000000, 1, Mix(0, 255, 100), Mix(0, 255, 128)},
      // Opaque first colour over a fully transparent second colour, transparent image: painted.
      {"code 16 transparent", 255, 0xFF000000, 0x00000000, 0, 0, 255},
      {"code 16 opaque: the 1 bits are painted", 255, 0xFF000000, 0x00000000, 1, 0, 255},
      {"code 16, both alphas 0: nothing", 255, 0x00000000, 0x00000000, 1, 255, 255},
      {"code 16, second colour at 128", 255, 0xFF000000, 0x80000000, 1, 0, Mix(0, 255, 128)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from white again, where black at alpha 100 leaves 155 and at 128 leaves
    // 127.
    std::fill(b.words.begin(), b.words.end(), 0x00FFFFFFu);
    b.ps.constAlpha = c.A;
    b.ps.imageAlphaColor = c.c1;
    b.ps.imageAlphaBackColor = c.c0;
    b.ps.imageOpaque = c.opaque;
    zvband::image1BitBlend32(b.s, b.ps, a);
    // Pixel 0 is a 1 bit and pixel 7 a 0 bit of 0xF0; the mask leaves the attribute byte out of
    // the check.
    EXPECT_EQ(b.words[0] & 0xFF, c.want1);
    EXPECT_EQ(b.words[7] & 0xFF, c.want0);
  }
}

// The image alpha-blend table on a colour image at constant alpha 100: pixels
// outside its ranges are painted opaque, pixels inside take the table's alpha.
TEST_F(Worked, ColourImageWithTheTableOn) {
  const uint32_t px[2] = {0x00101010u, 0x00808080u};
  a.sourcePixels = reinterpret_cast<const uint8_t*>(px);
  a.deviceWidth = a.sourceWidth = 2;
  a.sourceStride = 2;
  b.ps.constAlpha = 100;
  BlendDesc& t = b.ps.imageAlphaTable;
  for (int i = 0; i < 3; ++i) t.low[i] = 0, t.high[i] = 0x20;
  t.value = 64;
  b.words[0] = b.words[1] = 0x00FFFFFF;
  zvband::imageRgbBlend32(b.s, b.ps, a);
  // 0x10 over 255 at alpha 64 gives 195 in each channel. The second pixel's 0x80 is above the
  // bound 0x20 and stays unblended despite constAlpha 100.
  const uint32_t v = Mix(0x10, 255, 64);
  EXPECT_EQ(b.words[0], 0x21000000u | v | v << 8 | v << 16);
  EXPECT_EQ(b.words[1], 0x21808080u);
}

// The vector rows of colour words over the band (four and eight pixels at a
// time) against the per-pixel model for every image alpha and every factor:
// a row of 64 words whose alphas run through 0-255 over four calls, each form
// called on its own (SSE2, and AVX2 where the processor has it) and through
// the dispatch, which leaves the tail to the caller.
TEST(AlphaImage, VectorRowsMatchTheModelForEveryAlpha) {
  std::mt19937 rng(7);
  std::vector<uint32_t> src(64), dst(64), got(64);
  const uint32_t attr = 0x21000000;
  int forms = 0;
  // With own set, k scales each source alpha; without it, k is the alpha and the source's top byte
  // must have no effect.
  for (uint32_t k = 0; k < 256; ++k)
    for (int own = 0; own < 2; ++own)
      for (int part = 0; part < 4; ++part) {
        for (int i = 0; i < 64; ++i) {
          // Four parts of 64 pixels take the top byte through 0 to 255 once for each factor.
          src[i] = (static_cast<uint32_t>(part * 64 + i) << 24) | (rng() & 0xFFFFFF);
          dst[i] = static_cast<uint32_t>(rng());
        }
        std::vector<uint32_t> want(64);
        for (int i = 0; i < 64; ++i) {
          const uint32_t a = own ? Product(src[i] >> 24, k) : k;
          want[i] = attr;
          for (int c = 0; c < 3; ++c) want[i] |= Mix((src[i] >> 8 * c) & 0xFF, (dst[i] >> 8 * c) & 0xFF, a) << 8 * c;
        }
        const auto* bytes = reinterpret_cast<const uint8_t*>(src.data());
        // A failed assertion leaves only this lambda, so the remaining forms still run. Pixels
        // from done onward must be untouched, because the caller paints that tail itself.
        auto check = [&](const char* form, int32_t n, int32_t done) {
          SCOPED_TRACE(std::string(form) + " k " + std::to_string(k) + " own " + std::to_string(own));
          ASSERT_LE(done, n);
          for (int32_t i = 0; i < done; ++i) ASSERT_EQ(got[i], want[i]) << "pixel " << i;
          for (int32_t i = done; i < 64; ++i) ASSERT_EQ(got[i], dst[i]) << "pixel " << i << " past the count";
        };
        // 64 divides evenly into steps of four and eight, while 63 forces a tail.
        for (const int32_t n : {63, 64}) {
          got = dst;
          const int32_t done = own ? zvband::blend::RgbRowOver<true>(got.data(), bytes, n, k, attr)
                                   : zvband::blend::RgbRowOver<false>(got.data(), bytes, n, k, attr);
          check("dispatch", n, done);
#if defined(__SSE2__)
          // Steps of eight pixels leave at most seven to the caller, so a dispatch that handles
          // fewer has skipped vector work.
          EXPECT_GE(done, n - 7);
          using zvband::blend::rows::RgbOver;
          using zvband::blend::rows::Sse2;
          got = dst;
          // The form with its last argument true is used only at k 255, where the product equals
          // the source alpha.
          const int32_t sse = own ? (k == 255 ? RgbOver<Sse2, true, true>(got.data(), bytes, n, k, attr)
                                              : RgbOver<Sse2, true, false>(got.data(), bytes, n, k, attr))
                                  : RgbOver<Sse2, false, false>(got.data(), bytes, n, k, attr);
          check("sse2", n, sse);
          ++forms;
#endif
#if defined(__x86_64__)
          // Asked at run time, since running AVX2 instructions on a processor without them would
          // end the test program.
          if (zvband::blend::rows::HasAvx2()) {
            got = dst;
            check("avx2", n, zvband::blend::rows::RgbOverAvx2(got.data(), bytes, n, k, attr, own != 0));
            ++forms;
          }
#endif
        }
      }
#if defined(__SSE2__)
  // Guards against a build in which the separately called forms are never reached.
  EXPECT_GT(forms, 0);
#endif
}

}  // namespace
