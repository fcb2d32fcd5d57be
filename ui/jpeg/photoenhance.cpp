/*
 * Applies a tone mode and one effect, either a blur taken only where it brightens or a tiled
 * texture, to a picture of 8-bit channels, and can fill a 256-entry palette. PhotoEnhanceInit
 * builds a State that borrows the input pixels and the module's textures, so both must stay valid
 * for as long as the handle is processed. PhotoEnhanceProcess derives its tables from the settings
 * on each call and, unless it has only to copy, takes rows through ReadRow, the tone curves, the
 * effect and WriteRow. In between, a row is plain R, G, B, so the pixel layout matters only at the
 * two ends.
 */
#include "ui/jpeg/photoenhance.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "platform/module/resource.h"

namespace zvphoto {
namespace {

constexpr int32_t kGain = 267, kBlack = 4, kShadow = 93, kMean = 122;
constexpr int32_t kPivot = 187, kBias = 220;

// The first 97 primes, 2 to 509, each with 5000 times its natural logarithm, rounded to an
// integer.
struct Primes {
  uint32_t p[97];
  int64_t lg[97];
  Primes() {
    int k = 0;
    for (uint32_t n = 2; k < 97; ++n) {
      bool prime = true;
      for (uint32_t d = 2; d * d <= n; ++d) prime &= n % d != 0;
      if (prime) {
        p[k] = n;
        lg[k] = std::llround(5000.0 * std::log(double(n)));
        ++k;
      }
    }
  }
};
const Primes& PrimeTable() {
  static const Primes t;
  return t;
}

// Rounds down. The floating-point root can be off by one for large values, so the two loops settle
// it in integers; zero and negative input give 0.
int64_t Isqrt(int64_t v) {
  if (v <= 0) return 0;
  int64_t r = int64_t(std::sqrt(double(v)));
  while (r * r > v) --r;
  while ((r + 1) * (r + 1) <= v) ++r;
  return r;
}

uint8_t Clamp(int64_t v) { return uint8_t(std::clamp<int64_t>(v, 0, 255)); }

// Byte offsets of the three channels within a pixel, and the pixel's size in bytes.
struct Layout {
  int r, g, b, bytes;
};
bool LayoutOf(uint16_t layout, Layout* l) {
  switch (layout) {
    case 1: *l = {0, 1, 2, 3}; return true;
    case 2: *l = {2, 1, 0, 3}; return true;
    case 4: *l = {1, 2, 3, 4}; return true;
    case 8: *l = {2, 1, 0, 4}; return true;
    default: return false;
  }
}

// The product is taken in 64 bits so that a huge width cannot wrap; a negative stride is refused
// as well.
bool ImageValid(const PhotoEnhanceImage* im, const Layout& l) {
  return im->width > 0 && im->height > 0 && int64_t(im->stride) >= int64_t(im->width) * l.bytes;
}

}  // namespace

// Sums the rounded logarithms of the prime factors: Lg(12) = 2 * 3466 + 5493 = 12425. Both 0 and 1
// give 0.
int64_t Lg(uint32_t n) {
  const Primes& t = PrimeTable();
  int64_t s = 0;
  for (int k = 0; k < 97 && n > 1; ++k)
    while (n % t.p[k] == 0) n /= t.p[k], s += t.lg[k];
  if (n > 1) s += std::llround(5000.0 * std::log(double(n)));  // a prime above 509
  return s;
}

// Approximates 255 * (i / 255)^(g / 100) in integers, with g in hundredths; the ends are fixed at
// 0 and 255.
void ExponentTable(int32_t g, uint8_t E[256]) {
  E[0] = 0;
  E[255] = 255;
  const int64_t b = int64_t(g) * 2048 / 100;
  const int64_t d = b * 27706 - 63855256;
  int64_t f = 1;
  for (int i = 1; i <= 254; ++i) {
    const int64_t rhs = b * Lg(uint32_t(i));
    while (2048 * Lg(uint32_t(f)) + d <= rhs && f < 100000) f += 2;
    E[i] = Clamp(f / 2);
  }
}

// Returns hundredths; below 100 the curve brightens. A mean of 122 gives a root of 97, so mode 0
// yields 85 * 97 / 100 = 82 and mode 4 yields 145.
int32_t ModeExponent(int32_t mode, int32_t mean) {
  int64_t g = mode == 0 ? 85 : mode == 2 ? 120 : mode == 4 ? 150 : 100;
  if (mean < 128) g = Isqrt(int64_t(mean) * 10000 / 128) * g / 100;
  return int32_t(std::clamp<int64_t>(g, 50, 150));
}

// Evaluates a natural cubic spline at a. n must lie in 3..8 and x must rise strictly, because its
// gaps are divisors. The y values are scaled by 1000000 to keep fractions through the integer
// divisions.
int64_t Spline(const int64_t* x, const int64_t* yIn, int n, int64_t a) {
  int64_t y[8], h[8], slope[8] = {}, m[8] = {}, D[8] = {};
  for (int i = 0; i < n; ++i) y[i] = yIn[i] * 1000000;
  for (int i = 0; i + 1 < n; ++i) {
    h[i] = x[i + 1] - x[i];
    slope[i + 1] = (y[i + 1] - y[i]) / h[i];
  }
  // m holds a sixth of the second derivative at each point; zero at both ends makes the spline
  // natural. Forward elimination and back substitution find the rest.
  m[0] = m[n - 1] = 0;
  m[1] = slope[2] - slope[1];
  D[1] = 2 * (x[2] - x[0]);
  for (int k = 0; k <= n - 4; ++k) {
    const int64_t q = h[k + 1] / D[k + 1];
    m[k + 2] = slope[k + 3] - m[k + 1] * q - slope[k + 2];
    D[k + 2] = 2 * (x[k + 3] - x[k + 1]) - q * h[k + 1];
  }
  for (int i = n - 2; i >= 1; --i) m[i] = (m[i] - h[i] * m[i + 1]) / D[i];
  int lo = 0, hi = n - 1;
  if (a <= x[1]) {
    lo = 0;
  } else {
    while (hi - lo > 1) {
      const int mid = (lo + hi) / 2;
      if (x[mid] < a) lo = mid;
      else hi = mid;
    }
  }
  const int i = lo;
  const int64_t u = a - x[i], hh = x[i + 1] - x[i];
  return ((u * (3 * m[i] + (m[i + 1] - m[i]) * u / hh) + (y[i + 1] - y[i]) / hh - hh * (m[i + 1] + 2 * m[i])) * u +
          y[i]) /
         1000000;
}

void ToneCurves(int32_t mode, uint8_t curves[4][256]) {
  uint8_t E[256];
  // kMean is a constant, so the curves depend on the mode alone and not on the picture.
  ExponentTable(ModeExponent(mode, kMean), E);
  for (int c = 0; c < 4; ++c) {
    curves[c][0] = 0;
    curves[c][255] = 255;
    // The gain and black offset stretch the range before the exponent: j up to 4 ends at 0, and j
    // from 249 up ends at 255.
    for (int j = 1; j <= 254; ++j) curves[c][j] = E[Clamp(((int64_t(j) * kGain) >> 8) - kBlack)];
  }
  if (mode != 3) return;
  // Curves 1, 2 and 3 are applied to R, G and B, so near 192 red is raised by 25 and blue lowered
  // by 25, a warm tint.
  const int64_t tint[4] = {0, 25, 0, -25};
  for (int c = 0; c < 4; ++c) {
    const int64_t x[3] = {0, 192, 255}, y[3] = {0, 192 + tint[c], 255};
    for (int j = 1; j <= 254; ++j) {
      int64_t v = Spline(x, y, 3, curves[c][j]);
      if (kShadow < 80) {
        const int64_t s = Isqrt(80 - kShadow) * 5 / 5;
        const int64_t x2[4] = {0, 64, 192, 255}, y2[4] = {0, 64 - s, 192 + s, 255};
        v = Spline(x2, y2, 4, Clamp(v));
      }
      curves[c][j] = Clamp(v);
    }
  }
}

// Raises contrast around kPivot, which maps to itself. 40 percent gives b = 409, f = 1705 and r =
// -127347, so 187 stays 187 while 100 falls to 42. percent must be below 100, or the divisor
// reaches zero.
void TextureCurve(int32_t percent, uint8_t T[256]) {
  const int64_t b = int64_t(percent) * 1024 / 100;
  const int64_t f = 1048576 / (1024 - b);
  const int64_t r = -(b * kPivot * f / 1024);
  for (int i = 0; i < 256; ++i) T[i] = Clamp((i * f + r) / 1024);
}

// The same nine weights serve both directions, so the normaliser is their sum squared. Strength 0
// gives 1 2 3 4 4 4 3 2 1, a sum of 24 and a normaliser of 576.
void BlurWeights(int32_t strength, int32_t w[9], int32_t* normaliser) {
  const int32_t a = strength == 0 ? 1 : strength == 5 ? 3 : 10;
  for (int k = 0; k <= 3; ++k) w[k] = w[8 - k] = k / a + 1;
  w[4] = 4 / a;
  int32_t sum = 0;
  for (int k = 0; k < 9; ++k) sum += w[k];
  *normaliser = sum * sum;
}

// The index packs red in its low three bits, green in the next three and blue in the top two: 77
// gives r = 160, g = 32, b = 64. Entries are stored as B, G, R, 0.
void BuildPalette(int32_t mode, uint8_t palette[1024]) {
  for (int k = 0; k < 256; ++k) {
    int r = 32 * (k % 8), g = 32 * ((k / 8) % 8), b = 64 * (k / 64);
    if (mode == 3 || mode == 4) {
      const int e = (38 * r + 76 * g + 14 * b) >> 7;
      if (mode == 4) {
        r = g = b = e;
      } else {
        r = e >= 224 ? 255 : e + 32;
        g = e;
        b = e <= 15 ? 0 : e - 16;
      }
    }
    palette[k * 4] = uint8_t(b), palette[k * 4 + 1] = uint8_t(g), palette[k * 4 + 2] = uint8_t(r);
    palette[k * 4 + 3] = 0;
  }
}

namespace {

struct Texture {
  const uint8_t* data = nullptr;
  int32_t size = 0;
};

// Owns none of the memory it points to: inPixels is the caller's and the textures lie in the
// module's resources.
struct State {
  PhotoEnhanceImage in;
  uint8_t* inPixels;
  Layout layout;
  Texture tex[2];  // id 2 (128 x 128), id 4 (256 x 256)
};

bool LoadTexture(HMODULE module, int id, int32_t side, Texture* t) {
  HRSRC r = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(1001));
  if (!r) return false;
  HGLOBAL g = LoadResource(module, r);
  const auto* p = g ? static_cast<const uint8_t*>(LockResource(g)) : nullptr;
  const int64_t size = SizeofResource(module, r);
  // A texture shorter than its header and pixels cannot be used.
  if (!p || size < kTextureHeader + int64_t(side) * side) return false;
  t->data = p + kTextureHeader;
  t->size = side;
  return true;
}

using Row = std::vector<uint8_t>;  // R, G, B

void ReadRow(const uint8_t* src, const Layout& l, int32_t width, Row& row) {
  for (int32_t x = 0; x < width; ++x, src += l.bytes) {
    row[size_t(x) * 3] = src[l.r];
    row[size_t(x) * 3 + 1] = src[l.g];
    row[size_t(x) * 3 + 2] = src[l.b];
  }
}
// Leaves the fourth byte of a 4-byte pixel as it was in the destination.
void WriteRow(uint8_t* dst, const Layout& l, int32_t width, const Row& row) {
  for (int32_t x = 0; x < width; ++x, dst += l.bytes) {
    dst[l.r] = row[size_t(x) * 3];
    dst[l.g] = row[size_t(x) * 3 + 1];
    dst[l.b] = row[size_t(x) * 3 + 2];
  }
}

}  // namespace
}  // namespace zvphoto

using namespace zvphoto;

extern "C" int PhotoEnhanceInit(const PhotoEnhanceImage* image, uint8_t* pixels, void** out, HMODULE module) {
  if (!image || !pixels || !out) return PHOTO_E_ARGUMENT;
  Layout l;
  if (!LayoutOf(image->layout, &l)) return PHOTO_E_LAYOUT_INIT;
  if (!ImageValid(image, l)) return PHOTO_E_ARGUMENT;
  auto* s = new (std::nothrow) State{};
  if (!s) return PHOTO_E_MEMORY;
  s->in = *image;
  s->inPixels = pixels;
  s->layout = l;
  // Both textures are required whatever effect is used later, and *out is set only once both are
  // found.
  if (!LoadTexture(module, 2, 128, &s->tex[0]) || !LoadTexture(module, 4, 256, &s->tex[1])) {
    delete s;
    return PHOTO_E_MEMORY;
  }
  *out = s;
  return PHOTO_OK;
}

extern "C" int PhotoEnhanceProcess(void* handle, const PhotoEnhanceSettings* settings, const PhotoEnhanceImage* image,
                                   uint8_t* pixels, uint8_t* palette) {
  auto* s = static_cast<State*>(handle);
  if (!s || !settings || !image || !pixels) return PHOTO_E_ARGUMENT;
  Layout l;
  if (!LayoutOf(image->layout, &l)) return PHOTO_E_LAYOUT;
  if (image->layout != s->in.layout) return PHOTO_E_LAYOUT_DIFFERS;
  if (!ImageValid(image, l)) return PHOTO_E_ARGUMENT;
  const int32_t mode = settings->mode;
  const int32_t effect = settings->effect == 0 ? -1 : settings->effect;
  // An unknown effect counts as success but writes neither pixels nor palette.
  if (effect != -1 && effect != 1 && effect != 2 && effect != 3) return PHOTO_OK;
  // Only what both pictures hold is read and written.
  const int32_t W = std::min(image->width, s->in.width), H = std::min(image->height, s->in.height);
  const uint8_t* in = s->inPixels;
  const int64_t inStride = s->in.stride, outStride = image->stride;
  try {
    if (effect == -1 && mode == -1) {
      const int64_t n = std::min(inStride, outStride);
      // memmove allows the output to be the input buffer itself.
      for (int32_t y = 0; y < H; ++y) std::memmove(pixels + y * outStride, in + y * inStride, size_t(n));
    } else {
      uint8_t curves[4][256];
      const bool tone = mode != -1;
      if (tone) ToneCurves(mode, curves);
      const bool mono = mode == 3 || mode == 4;
      auto correct = [&](Row& row) {
        if (!tone) return;
        for (int32_t x = 0; x < W; ++x) {
          uint8_t* p = &row[size_t(x) * 3];
          // Modes 3 and 4 look up one grey value, with weights adding up to 128, in all three
          // curves; the differing curves of mode 3 turn it into a tint.
          if (mono) {
            const int y = (38 * p[0] + 76 * p[1] + 14 * p[2]) >> 7;
            p[0] = curves[1][y], p[1] = curves[2][y], p[2] = curves[3][y];
          } else {
            p[0] = curves[1][p[0]], p[1] = curves[2][p[1]], p[2] = curves[3][p[2]];
          }
        }
      };
      if (effect == 1) {
        int32_t w[9], N;
        BlurWeights(settings->strength, w, &N);
        // A ring of the nine rows y - 4 .. y + 4 (rows beyond the picture repeat its
        // edge rows); each is read and corrected before its own row is written.
        Row ring[9];
        int32_t ringRow[9];
        for (int k = 0; k < 9; ++k) ring[k].resize(size_t(W) * 3), ringRow[k] = -1;
        auto at = [&](int32_t yy) -> Row& { return ring[std::clamp(yy, 0, H - 1) % 9]; };
        // Nine consecutive rows have distinct remainders modulo 9, so a new row replaces only the
        // one that has left the window: at y = 9, row 13 takes the place of row 4.
        auto load = [&](int32_t yy) {
          yy = std::clamp(yy, 0, H - 1);
          if (ringRow[yy % 9] == yy) return;
          ringRow[yy % 9] = yy;
          ReadRow(in + yy * inStride, s->layout, W, ring[yy % 9]);
          correct(ring[yy % 9]);
        };
        std::vector<int64_t> V(size_t(W) * 3);
        Row outRow(size_t(W) * 3);
        for (int32_t y = 0; y < H; ++y) {
          for (int32_t k = -4; k <= 4; ++k) load(y + k);
          for (int32_t x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c) {
              int64_t v = 0;
              for (int k = 0; k < 9; ++k) v += int64_t(w[k]) * at(y - 4 + k)[size_t(x) * 3 + c];
              // Left undivided, so that the only rounding is the division by N after the
              // horizontal pass.
              V[size_t(x) * 3 + c] = v;
            }
          const Row& centre = at(y);
          for (int32_t x = 0; x < W; ++x) {
            int64_t blurred[3];
            for (int c = 0; c < 3; ++c) {
              int64_t h = 0;
              for (int j = 0; j < 9; ++j) h += int64_t(w[j]) * V[size_t(std::clamp(x - 4 + j, 0, W - 1)) * 3 + c];
              blurred[c] = h / N;
            }
            const uint8_t* p = &centre[size_t(x) * 3];
            // The choice is made once for the whole pixel, so its channels never mix sources: 90,
            // 90, 90 gives way to a blurred 100, 100, 100, but a brighter pixel stays.
            const bool take = int64_t(p[0]) + p[1] + p[2] < blurred[0] + blurred[1] + blurred[2];
            for (int c = 0; c < 3; ++c) outRow[size_t(x) * 3 + c] = take ? Clamp(blurred[c]) : p[c];
          }
          WriteRow(pixels + y * outStride, l, W, outRow);
        }
      } else {
        uint8_t T[256] = {};
        const Texture* tex = nullptr;
        if (effect == 2 || effect == 3) {
          tex = &s->tex[effect == 2 ? 0 : 1];
          TextureCurve(settings->strength == 0 ? 40 : settings->strength == 5 ? 60 : 80, T);
        }
        Row row(size_t(W) * 3);
        for (int32_t y = 0; y < H; ++y) {
          ReadRow(in + y * inStride, s->layout, W, row);
          correct(row);
          if (tex) {
            // The remainders repeat the square texture across and down the picture.
            const uint8_t* trow = tex->data + int64_t(y % tex->size) * tex->size;
            for (int32_t x = 0; x < W; ++x) {
              // The offset runs from -110 to 17, so the texture mostly darkens: a curve value of
              // 187 gives -33 >> 1 = -17.
              const int d = (int(T[trow[x % tex->size]]) - kBias) >> 1;
              for (int c = 0; c < 3; ++c) row[size_t(x) * 3 + c] = Clamp(int(row[size_t(x) * 3 + c]) + d);
            }
          }
          WriteRow(pixels + y * outStride, l, W, row);
        }
      }
    }
  } catch (const std::bad_alloc&) {
    return PHOTO_E_MEMORY;  // nothing written: the buffers are taken before the first row
  }
  if (palette) BuildPalette(mode, palette);
  return PHOTO_OK;
}

// Frees the State alone; a null handle is accepted.
extern "C" int PhotoEnhanceFree(void* handle) {
  delete static_cast<State*>(handle);
  return PHOTO_OK;
}
