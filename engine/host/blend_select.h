// The choice of alpha that the blending entries make once per command for a
// solid colour, a one-bit tile or a one-bit image: which of the two colours
// took an alpha of its own (from its alpha byte or from the alpha-blend
// table), combined with the constant alpha.
#pragma once

#include <cstdint>

#include "engine/core/band_surface.h"
#include "engine/host/blend.h"

namespace zvband::select {

struct Colour {
  bool own;        // took an alpha of its own (its alpha byte or the table's)
  uint32_t alpha;  // that alpha
};

enum Action { kHandOver, kNothing, kBlend };

struct Choice {
  Action action;
  uint32_t alpha1, alpha0;  // of the first colour (1 bits) and the second (0 bits)
};

// A: the constant alpha (255: none). zeroUsed: the second colour is painted
// (opaque one-bit tiles and images). Nothing is painted when every alpha that
// would be painted is 0; the alpha of a colour that is not painted (the 0 bits
// of a transparent tile or image, every Bitmap's) plays no part, and one
// colour of alpha 0 does not keep the other from being painted.
// skipCombinedZero: the same test after the constant alpha is combined in
// (runs and rectangle sets; a single rectangle, images and bitmaps blend at 0
// and so still set the attribute byte).
//
// With no alpha source at all the command goes to the plain painters. A colour
// with an alpha of its own is combined with A once; a colour without one takes
// A itself. Both colours with alphas of their own are blended each with its
// own, like one.
constexpr Choice Choose(uint32_t A, Colour one, Colour zero, bool zeroUsed, bool skipCombinedZero) {
  if (!one.own && !zero.own && A == 255) return {kHandOver, 255, 255};
  if (A == 0) return {kNothing, 0, 0};
  uint32_t a1 = one.own ? one.alpha : A;
  uint32_t a0 = zero.own ? zero.alpha : A;
  if (a1 == 0 && (!zeroUsed || a0 == 0)) return {kNothing, a1, a0};
  if (A != 255) {
    if (one.own) a1 = blend::Product(a1, A);
    if (zero.own) a0 = blend::Product(a0, A);
  }
  if (skipCombinedZero && a1 == 0 && (!zeroUsed || a0 == 0)) return {kNothing, a1, a0};
  return {kBlend, a1, a0};
}

// Under an alpha mode the band list carries the colours only in their alpha
// form (pattern and image colours with an alpha byte). While a command that
// takes no alpha is handed to the plain painters, those colours stand in for
// the plain ones, so the command is painted in the colours it was drawn with.
class PlainColours {
 public:
  PlainColours(immd::BandPaintState& p, bool image) : p_(p), saved_(p) {
    if (image) {
      p.imageColor = p.imageAlphaColor & 0xFFFFFF;
      p.imageBackColor = p.imageAlphaBackColor & 0xFFFFFF;
      p.imageGrey = p.imageAlphaGrey;
      p.imageBackGrey = p.imageAlphaBackGrey;
    } else {
      p.patternColor = p.patternAlphaColor & 0xFFFFFF;
      p.patternBackColor = p.patternAlphaBackColor & 0xFFFFFF;
      p.patternGrey = p.patternAlphaGrey;
      p.patternBackGrey = p.patternAlphaBackGrey;
    }
  }
  ~PlainColours() {
    p_.imageColor = saved_.imageColor;
    p_.imageBackColor = saved_.imageBackColor;
    p_.imageGrey = saved_.imageGrey;
    p_.imageBackGrey = saved_.imageBackGrey;
    p_.patternColor = saved_.patternColor;
    p_.patternBackColor = saved_.patternBackColor;
    p_.patternGrey = saved_.patternGrey;
    p_.patternBackGrey = saved_.patternBackGrey;
  }
  PlainColours(const PlainColours&) = delete;
  PlainColours& operator=(const PlainColours&) = delete;

 private:
  immd::BandPaintState& p_;
  immd::BandPaintState saved_;
};

}  // namespace zvband::select
