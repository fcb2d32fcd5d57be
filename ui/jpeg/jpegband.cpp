// JPEG output: the AAN integer inverse DCT, the upsampling colour converters
// and the band decoders of the five turn states.
#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "ui/jpeg/jpegdecoder.h"

namespace zvimg {
namespace {

// 16-bit wrap-around (the conversion is modular).
inline int16_t W(int32_t v) { return int16_t(v); }
// (x * k) / 256, truncating toward zero, on a 16-bit x.
inline int16_t M(int16_t x, int32_t k) { return W(int32_t(x) * k / 256); }

inline void Idct8(int16_t d0, int16_t d1, int16_t d2, int16_t d3, int16_t d4, int16_t d5, int16_t d6, int16_t d7,
                  int16_t* o) {
  const int16_t t10 = W(d0 + d4), t11 = W(d0 - d4), t13 = W(d2 + d6);
  const int16_t t12 = W(M(W(d2 - d6), 362) - t13);
  const int16_t t0 = W(t10 + t13), t3 = W(t10 - t13), t1 = W(t11 + t12), t2 = W(t11 - t12);
  const int16_t z13 = W(d5 + d3), z10 = W(d5 - d3), z11 = W(d1 + d7), z12 = W(d1 - d7);
  const int16_t t7 = W(z11 + z13);
  const int16_t z5 = M(W(z10 + z12), 473);
  const int16_t t6 = W(z5 - M(z10, 669) - t7);
  const int16_t t5 = W(M(W(z11 - z13), 362) - t6);
  const int16_t t4 = W(M(z12, 277) - z5 + t5);
  o[0] = W(t0 + t7);
  o[1] = W(t1 + t6);
  o[2] = W(t2 + t5);
  o[3] = W(t3 - t4);
  o[4] = W(t3 + t4);
  o[5] = W(t2 - t5);
  o[6] = W(t1 - t6);
  o[7] = W(t0 - t7);
}


// Converts the sample blocks of one MCU (HM x VM luminance blocks, then one
// block each of Cb, Cr and, with `four`, the fourth component) into a tile of
// 8 HM x 8 VM pixels; chroma samples are repeated.
template <int HM, int VM>
void ConvertYcc(const int8_t* s, uint32_t* tile, const uint8_t* t2, bool passThrough, bool four) {
  constexpr int mw = 8 * HM;
  const int8_t* cbB = s + 64 * HM * VM;
  const int8_t* crB = cbB + 64;
  const int8_t* kB = crB + 64;
  // Per chroma sample, its terms once; then the HM x VM pixels it serves.
  for (int cy = 0; cy < 8; ++cy) {
    for (int cx = 0; cx < 8; ++cx) {
      const int ci = cy * 8 + cx;
      const int32_t cb = cbB[ci], cr = crB[ci];
      const int32_t rc = 22970 * cr, gc = -5637 * cb - 11699 * cr, bc = 29032 * cb;
      const uint32_t top = four ? uint32_t(kB[ci] + 128) << 24 : 0;
      for (int dy = 0; dy < VM; ++dy) {
        const int y = cy * VM + dy;
        for (int dx = 0; dx < HM; ++dx) {
          const int x = cx * HM + dx;
          const int32_t Y = s[64 * ((y >> 3) * HM + (x >> 3)) + (y & 7) * 8 + (x & 7)];
          uint32_t p;
          if (passThrough) {
            p = uint32_t(Y + 128) | uint32_t(cb + 128) << 8 | uint32_t(cr + 128) << 16;
          } else {
            const int32_t yy = Y * 16384;
            p = uint32_t(t2[512 + ((yy + rc) >> 14)]) | uint32_t(t2[512 + ((yy + gc) >> 14)]) << 8 |
                uint32_t(t2[512 + ((yy + bc) >> 14)]) << 16;
          }
          tile[y * mw + x] = p | top;
        }
      }
    }
  }
}

void ConvertScalar(const JpegState& j, int32_t pixelKind, const int8_t* s, uint32_t* tile) {
  if (j.colourMode == 0) {
    for (int i = 0; i < 64; ++i) tile[i] = uint32_t(s[i] + 128) * 0x010101u;
    return;
  }
  const bool pass = pixelKind == 7, four = j.colourMode >= 5;
  switch (j.samplingMode) {
    case 1: ConvertYcc<1, 1>(s, tile, j.t2, pass, four); break;
    case 2: ConvertYcc<2, 1>(s, tile, j.t2, pass, four); break;
    case 3: ConvertYcc<1, 2>(s, tile, j.t2, pass, four); break;
    default: ConvertYcc<2, 2>(s, tile, j.t2, pass, four); break;
  }
}

#if defined(__SSE2__)
// ConvertYcc without pass-through or a fourth component, eight pixels at a
// time: (Y x 16384 + c) >> 14 is Y + (c >> 14), as Y x 16384 is a multiple of
// 2^14; the red and blue terms' shifted products are the high halves of
// 4 x chroma times the factor, the green term's sum is taken whole (madd) and
// shifted; t2's offset and limits are the add of 128 and the unsigned
// saturating pack.
inline __m128i Widen8(const int8_t* p) {
  const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  return _mm_srai_epi16(_mm_unpacklo_epi8(b, b), 8);
}

template <int HM, int VM>
void ConvertYccV(const int8_t* s, uint32_t* tile) {
  constexpr int mw = 8 * HM;
  const int8_t* cbB = s + 64 * HM * VM;
  const int8_t* crB = cbB + 64;
  const __m128i c128 = _mm_set1_epi16(128), zero = _mm_setzero_si128();
  const __m128i kr = _mm_set1_epi16(22970), kb = _mm_set1_epi16(29032);
  const __m128i kg = _mm_set_epi16(-11699, -5637, -11699, -5637, -11699, -5637, -11699, -5637);
  for (int cy = 0; cy < 8; ++cy) {
    const __m128i cb = Widen8(cbB + 8 * cy), cr = Widen8(crB + 8 * cy);
    const __m128i ro = _mm_add_epi16(_mm_mulhi_epi16(_mm_slli_epi16(cr, 2), kr), c128);
    const __m128i bo = _mm_add_epi16(_mm_mulhi_epi16(_mm_slli_epi16(cb, 2), kb), c128);
    const __m128i glo = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(cb, cr), kg), 14);
    const __m128i ghi = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(cb, cr), kg), 14);
    const __m128i go = _mm_add_epi16(_mm_packs_epi32(glo, ghi), c128);
    for (int dy = 0; dy < VM; ++dy) {
      const int y = cy * VM + dy;
      for (int h = 0; h < HM; ++h) {
        __m128i r = ro, g = go, b = bo;
        if constexpr (HM == 2) {
          // Each chroma sample serves two pixels side by side.
          r = h ? _mm_unpackhi_epi16(ro, ro) : _mm_unpacklo_epi16(ro, ro);
          g = h ? _mm_unpackhi_epi16(go, go) : _mm_unpacklo_epi16(go, go);
          b = h ? _mm_unpackhi_epi16(bo, bo) : _mm_unpacklo_epi16(bo, bo);
        }
        const __m128i Y = Widen8(s + 64 * ((y >> 3) * HM + h) + (y & 7) * 8);
        const __m128i R = _mm_packus_epi16(_mm_add_epi16(Y, r), zero);
        const __m128i G = _mm_packus_epi16(_mm_add_epi16(Y, g), zero);
        const __m128i B = _mm_packus_epi16(_mm_add_epi16(Y, b), zero);
        const __m128i rg = _mm_unpacklo_epi8(R, G), b0 = _mm_unpacklo_epi8(B, zero);
        uint32_t* out = tile + y * mw + 8 * h;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(rg, b0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpackhi_epi16(rg, b0));
      }
    }
  }
}
#endif

// Decodes the next MCU of the scan into a tile.
void DecodeTile(ImageDecoder& d, uint32_t* tile) {
  JpegState& j = *d.jpeg;
  int16_t coef[10 * 64];
  int8_t samples[10 * 64];
  JpegDecodeMcu(d, coef);
  int b = 0;
  for (; b + 2 <= j.blocksPerMcu; b += 2) JpegIdctPair(coef + 64 * b, samples + 64 * b, j.t1);
  if (b < j.blocksPerMcu) JpegIdct(coef + 64 * b, samples + 64 * b, j.t1);
  JpegConvert(j, d.pixelKind, samples, tile);
}

const JpegSnapshot* RowTable(const JpegState& j) { return JpegAligned<const JpegSnapshot>(j.rowTable); }

void SeekMcu(ImageDecoder& d, int32_t row, int32_t col) {
  JpegState& j = *d.jpeg;
  if (row >= j.rowsMapped) ImgFail(j.mapFailure ? j.mapFailure : IMG_E_CORRUPT);
  JpegRestore(d, RowTable(j)[row]);
  JpegSkipMcus(d, col);
}

// Turn states 0 and 4: MCU row m as stored.
void BandAsStored(ImageDecoder& d, int32_t m) {
  JpegState& j = *d.jpeg;
  auto* snaps = JpegAligned<JpegSnapshot>(j.rowTable);
  if (j.nextRow < 0 || m < j.nextRow) {
    // Back to the snapshot of row m when one was taken, else to the top.
    if (snaps[m].bitPos) {
      JpegRestore(d, snaps[m]);
      j.nextRow = m;
    } else {
      JpegRestart(d);
      j.nextRow = 0;
      snaps[0] = JpegTakeSnapshot(d);
    }
  }
  while (j.nextRow < m) {
    JpegSkipMcus(d, j.mcuCols);
    ++j.nextRow;
    snaps[j.nextRow] = JpegTakeSnapshot(d);
  }
  const int32_t g = std::min(j.mcuH, d.height - m * j.mcuH);
  auto* band = JpegAligned<uint32_t>(j.band);
  j.nextRow = -1;  // unknown while the row is being decoded
  for (int32_t c = 0; c < j.mcuCols; ++c) {
    DecodeTile(d, j.scratch);
    const int32_t x0 = c * j.mcuW, w = std::min(j.mcuW, d.width - x0);
    for (int32_t y = 0; y < g; ++y)
      std::memcpy(band + int64_t(y) * d.width + x0, j.scratch + y * j.mcuW, size_t(w) * 4);
  }
  j.nextRow = m + 1;
  if (m + 1 < j.mcuRows) snaps[m + 1] = JpegTakeSnapshot(d);
  j.bandStart = m * j.mcuH;
  j.bandLines = g;
}

}  // namespace

#if defined(__SSE2__)
namespace {

// Idct8 on eight lanes of 16 bits at once, the same wrapped arithmetic: M's
// product is taken whole (its low and high halves), shifted right by 8 in 16
// bits (the high bits past them wrap away) and moved up by one where the
// product is negative and not a multiple of 256 (the division truncates).
inline __m128i MV(__m128i x, int16_t k) {
  const __m128i kk = _mm_set1_epi16(k);
  const __m128i lo = _mm_mullo_epi16(x, kk), hi = _mm_mulhi_epi16(x, kk);
  const __m128i floor = _mm_or_si128(_mm_slli_epi16(hi, 8), _mm_srli_epi16(lo, 8));
  const __m128i inexact = _mm_andnot_si128(_mm_cmpeq_epi16(_mm_and_si128(lo, _mm_set1_epi16(255)), _mm_setzero_si128()),
                                           _mm_srai_epi16(hi, 15));
  return _mm_sub_epi16(floor, inexact);
}

inline void Idct8V(__m128i* v) {
  const __m128i d0 = v[0], d1 = v[1], d2 = v[2], d3 = v[3], d4 = v[4], d5 = v[5], d6 = v[6], d7 = v[7];
  const __m128i t10 = _mm_add_epi16(d0, d4), t11 = _mm_sub_epi16(d0, d4), t13 = _mm_add_epi16(d2, d6);
  const __m128i t12 = _mm_sub_epi16(MV(_mm_sub_epi16(d2, d6), 362), t13);
  const __m128i t0 = _mm_add_epi16(t10, t13), t3 = _mm_sub_epi16(t10, t13);
  const __m128i t1 = _mm_add_epi16(t11, t12), t2 = _mm_sub_epi16(t11, t12);
  const __m128i z13 = _mm_add_epi16(d5, d3), z10 = _mm_sub_epi16(d5, d3);
  const __m128i z11 = _mm_add_epi16(d1, d7), z12 = _mm_sub_epi16(d1, d7);
  const __m128i t7 = _mm_add_epi16(z11, z13);
  const __m128i z5 = MV(_mm_add_epi16(z10, z12), 473);
  const __m128i t6 = _mm_sub_epi16(_mm_sub_epi16(z5, MV(z10, 669)), t7);
  const __m128i t5 = _mm_sub_epi16(MV(_mm_sub_epi16(z11, z13), 362), t6);
  const __m128i t4 = _mm_add_epi16(_mm_sub_epi16(MV(z12, 277), z5), t5);
  v[0] = _mm_add_epi16(t0, t7);
  v[1] = _mm_add_epi16(t1, t6);
  v[2] = _mm_add_epi16(t2, t5);
  v[3] = _mm_sub_epi16(t3, t4);
  v[4] = _mm_add_epi16(t3, t4);
  v[5] = _mm_sub_epi16(t2, t5);
  v[6] = _mm_sub_epi16(t1, t6);
  v[7] = _mm_sub_epi16(t0, t7);
}

// Rows of an 8 x 8 block of 16-bit values become its columns.
inline void Transpose8(__m128i* v) {
  const __m128i a0 = _mm_unpacklo_epi16(v[0], v[1]), a1 = _mm_unpackhi_epi16(v[0], v[1]);
  const __m128i a2 = _mm_unpacklo_epi16(v[2], v[3]), a3 = _mm_unpackhi_epi16(v[2], v[3]);
  const __m128i a4 = _mm_unpacklo_epi16(v[4], v[5]), a5 = _mm_unpackhi_epi16(v[4], v[5]);
  const __m128i a6 = _mm_unpacklo_epi16(v[6], v[7]), a7 = _mm_unpackhi_epi16(v[6], v[7]);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
  v[0] = _mm_unpacklo_epi64(b0, b4);
  v[1] = _mm_unpackhi_epi64(b0, b4);
  v[2] = _mm_unpacklo_epi64(b1, b5);
  v[3] = _mm_unpackhi_epi64(b1, b5);
  v[4] = _mm_unpacklo_epi64(b2, b6);
  v[5] = _mm_unpackhi_epi64(b2, b6);
  v[6] = _mm_unpacklo_epi64(b3, b7);
  v[7] = _mm_unpackhi_epi64(b3, b7);
}

}  // namespace
#endif

// The column pass of a column with no AC term gives its DC term in every
// row, which is also what Idct8 gives it; the vector form therefore runs
// every column through Idct8.
void JpegIdct(const int16_t* coef, int8_t* out, const int8_t* t1) {
#if defined(__SSE2__)
  __m128i v[8];
  for (int r = 0; r < 8; ++r) v[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + 8 * r));
  Idct8V(v);  // the columns, a lane each
  Transpose8(v);
  Idct8V(v);  // the rows, a lane each: v[x] holds column x of the output
  Transpose8(v);
  (void)t1;  // the range table limits to -128..127, as the saturating pack does
  for (int r = 0; r < 8; r += 2) {
    const __m128i two = _mm_packs_epi16(_mm_srai_epi16(v[r], 5), _mm_srai_epi16(v[r + 1], 5));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * r), two);
  }
#else
  JpegIdctScalar(coef, out, t1);
#endif
}

#if defined(__x86_64__)
namespace {

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// Each AVX2 function carries its own target attribute, so that neither
// compiler needs the whole file built for AVX2.
#define ZV_AVX2 __attribute__((target("avx2")))

// The SSE2 forms above on 256-bit registers: two blocks at once, one in each
// 128-bit half (the unpacks and packs work within the halves, so each half
// is the SSE2 computation of its block).
ZV_AVX2 inline __m256i MV2(__m256i x, int16_t k) {
  const __m256i kk = _mm256_set1_epi16(k);
  const __m256i lo = _mm256_mullo_epi16(x, kk), hi = _mm256_mulhi_epi16(x, kk);
  const __m256i floor = _mm256_or_si256(_mm256_slli_epi16(hi, 8), _mm256_srli_epi16(lo, 8));
  const __m256i inexact =
      _mm256_andnot_si256(_mm256_cmpeq_epi16(_mm256_and_si256(lo, _mm256_set1_epi16(255)), _mm256_setzero_si256()),
                          _mm256_srai_epi16(hi, 15));
  return _mm256_sub_epi16(floor, inexact);
}

ZV_AVX2 inline void Idct8V2(__m256i* v) {
  const __m256i d0 = v[0], d1 = v[1], d2 = v[2], d3 = v[3], d4 = v[4], d5 = v[5], d6 = v[6], d7 = v[7];
  const __m256i t10 = _mm256_add_epi16(d0, d4), t11 = _mm256_sub_epi16(d0, d4), t13 = _mm256_add_epi16(d2, d6);
  const __m256i t12 = _mm256_sub_epi16(MV2(_mm256_sub_epi16(d2, d6), 362), t13);
  const __m256i t0 = _mm256_add_epi16(t10, t13), t3 = _mm256_sub_epi16(t10, t13);
  const __m256i t1 = _mm256_add_epi16(t11, t12), t2 = _mm256_sub_epi16(t11, t12);
  const __m256i z13 = _mm256_add_epi16(d5, d3), z10 = _mm256_sub_epi16(d5, d3);
  const __m256i z11 = _mm256_add_epi16(d1, d7), z12 = _mm256_sub_epi16(d1, d7);
  const __m256i t7 = _mm256_add_epi16(z11, z13);
  const __m256i z5 = MV2(_mm256_add_epi16(z10, z12), 473);
  const __m256i t6 = _mm256_sub_epi16(_mm256_sub_epi16(z5, MV2(z10, 669)), t7);
  const __m256i t5 = _mm256_sub_epi16(MV2(_mm256_sub_epi16(z11, z13), 362), t6);
  const __m256i t4 = _mm256_add_epi16(_mm256_sub_epi16(MV2(z12, 277), z5), t5);
  v[0] = _mm256_add_epi16(t0, t7);
  v[1] = _mm256_add_epi16(t1, t6);
  v[2] = _mm256_add_epi16(t2, t5);
  v[3] = _mm256_sub_epi16(t3, t4);
  v[4] = _mm256_add_epi16(t3, t4);
  v[5] = _mm256_sub_epi16(t2, t5);
  v[6] = _mm256_sub_epi16(t1, t6);
  v[7] = _mm256_sub_epi16(t0, t7);
}

ZV_AVX2 inline void Transpose8x2(__m256i* v) {
  const __m256i a0 = _mm256_unpacklo_epi16(v[0], v[1]), a1 = _mm256_unpackhi_epi16(v[0], v[1]);
  const __m256i a2 = _mm256_unpacklo_epi16(v[2], v[3]), a3 = _mm256_unpackhi_epi16(v[2], v[3]);
  const __m256i a4 = _mm256_unpacklo_epi16(v[4], v[5]), a5 = _mm256_unpackhi_epi16(v[4], v[5]);
  const __m256i a6 = _mm256_unpacklo_epi16(v[6], v[7]), a7 = _mm256_unpackhi_epi16(v[6], v[7]);
  const __m256i b0 = _mm256_unpacklo_epi32(a0, a2), b1 = _mm256_unpackhi_epi32(a0, a2);
  const __m256i b2 = _mm256_unpacklo_epi32(a1, a3), b3 = _mm256_unpackhi_epi32(a1, a3);
  const __m256i b4 = _mm256_unpacklo_epi32(a4, a6), b5 = _mm256_unpackhi_epi32(a4, a6);
  const __m256i b6 = _mm256_unpacklo_epi32(a5, a7), b7 = _mm256_unpackhi_epi32(a5, a7);
  v[0] = _mm256_unpacklo_epi64(b0, b4);
  v[1] = _mm256_unpackhi_epi64(b0, b4);
  v[2] = _mm256_unpacklo_epi64(b1, b5);
  v[3] = _mm256_unpackhi_epi64(b1, b5);
  v[4] = _mm256_unpacklo_epi64(b2, b6);
  v[5] = _mm256_unpackhi_epi64(b2, b6);
  v[6] = _mm256_unpacklo_epi64(b3, b7);
  v[7] = _mm256_unpackhi_epi64(b3, b7);
}

ZV_AVX2 void IdctPairAvx2(const int16_t* coef, int8_t* out) {
  __m256i v[8];
  for (int r = 0; r < 8; ++r) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + 8 * r));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + 64 + 8 * r));
    v[r] = _mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1);
  }
  Idct8V2(v);
  Transpose8x2(v);
  Idct8V2(v);
  Transpose8x2(v);
  for (int r = 0; r < 8; r += 2) {
    const __m256i two = _mm256_packs_epi16(_mm256_srai_epi16(v[r], 5), _mm256_srai_epi16(v[r + 1], 5));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * r), _mm256_castsi256_si128(two));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 64 + 8 * r), _mm256_extracti128_si256(two, 1));
  }
}

#undef ZV_AVX2

}  // namespace
#endif

void JpegIdctPair(const int16_t* coef, int8_t* out, const int8_t* t1) {
#if defined(__x86_64__)
  if (HasAvx2()) {
    IdctPairAvx2(coef, out);
    return;
  }
#endif
  JpegIdct(coef, out, t1);
  JpegIdct(coef + 64, out + 64, t1);
}

void JpegIdctScalar(const int16_t* coef, int8_t* out, const int8_t* t1) {
  int16_t ws[64];
  int16_t o[8];
  for (int c = 0; c < 8; ++c) {
    const int16_t* d = coef + c;
    if (!(d[8] | d[16] | d[24] | d[32] | d[40] | d[48] | d[56])) {
      for (int r = 0; r < 8; ++r) ws[r * 8 + c] = d[0];
      continue;
    }
    Idct8(d[0], d[8], d[16], d[24], d[32], d[40], d[48], d[56], o);
    for (int r = 0; r < 8; ++r) ws[r * 8 + c] = o[r];
  }
  for (int r = 0; r < 8; ++r) {
    const int16_t* d = ws + r * 8;
    Idct8(d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], o);
    for (int x = 0; x < 8; ++x) {
      const int32_t v = o[x] >> 5;
      out[r * 8 + x] = v < -256 ? int8_t(-128) : v > 255 ? int8_t(127) : t1[256 + v];
    }
  }
}

void JpegConvertScalar(const JpegState& j, int32_t pixelKind, const int8_t* samples, uint32_t* tile) {
  ConvertScalar(j, pixelKind, samples, tile);
}

void JpegConvert(const JpegState& j, int32_t pixelKind, const int8_t* samples, uint32_t* tile) {
#if defined(__SSE2__)
  if (j.colourMode != 0 && pixelKind != 7 && j.colourMode < 5) {
    switch (j.samplingMode) {
      case 1: ConvertYccV<1, 1>(samples, tile); return;
      case 2: ConvertYccV<2, 1>(samples, tile); return;
      case 3: ConvertYccV<1, 2>(samples, tile); return;
      default: ConvertYccV<2, 2>(samples, tile); return;
    }
  }
  if (j.colourMode == 0) {
    // Grey: each sample moved by 128 into the three colour bytes.
    const __m128i c128 = _mm_set1_epi8(-128), zero = _mm_setzero_si128();
    for (int i = 0; i < 64; i += 16) {
      const __m128i g = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i)), c128);
      const __m128i gg = _mm_unpacklo_epi8(g, g), g0 = _mm_unpacklo_epi8(g, zero);
      const __m128i hh = _mm_unpackhi_epi8(g, g), h0 = _mm_unpackhi_epi8(g, zero);
      auto* out = reinterpret_cast<__m128i*>(tile + i);
      _mm_storeu_si128(out, _mm_unpacklo_epi16(gg, g0));
      _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(gg, g0));
      _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(hh, h0));
      _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(hh, h0));
    }
    return;
  }
#endif
  ConvertScalar(j, pixelKind, samples, tile);
}

void JpegSetup(ImageDecoder& d) {
  JpegState& j = *d.jpeg;
  JpegFinish(d);
  MmsPool& pool = d.lib->pool;
  const int32_t ts = d.turnState;
  j.k3 = 1;
  if (ts == 1) {
    j.bandLineWidth = d.height;
    j.bandCapacity = j.mcuW;
  } else if (ts == 3) {
    const uint32_t F = pool.LargestFree();
    const int64_t e = int64_t(F) / (int64_t(d.height) * j.mcuW * 4);
    const int32_t c = e <= 3 ? 1 : e > 23 ? 5 : int32_t(e / 4);
    j.k3 = std::min(j.mcuCols, c);
    j.bandLineWidth = d.height;
    j.bandCapacity = j.mcuW * j.k3;
  } else {
    j.bandLineWidth = d.width;
    j.bandCapacity = j.mcuH;
  }
  if (pool.HolderAlloc(&j.band, int64_t(j.bandLineWidth) * j.bandCapacity * 4 + kJpegAlignSlack)) ImgFail(IMG_E_ROW_MEMORY);
  if (pool.HolderAlloc(&j.rowTable, int64_t(j.mcuRows) * 16 + kJpegAlignSlack)) ImgFail(IMG_E_MCU_TABLE);
  std::memset(j.rowTable.ptr, 0, j.rowTable.size);
  if (ts == 3) {
    if (pool.HolderAlloc(&j.rowTable3, int64_t(j.mcuRows) * 20)) ImgFail(IMG_E_ROW_MEMORY);
    std::memset(j.rowTable3.ptr, 0xFF, j.rowTable3.size);
  }
  j.bandStart = -1;
  j.bandLines = 0;
  j.nextRow = -1;
  j.rowsMapped = 0;
  j.mapFailure = 0;
  JpegStart(d);
  if (ts >= 1 && ts <= 3) {
    // One snapshot per MCU row; a damaged row ends the map, and its bands
    // later fail with the code that stopped it.
    auto* snaps = JpegAligned<JpegSnapshot>(j.rowTable);
    JpegRestart(d);
    try {
      for (int32_t m = 0; m < j.mcuRows; ++m) {
        snaps[m] = JpegTakeSnapshot(d);
        j.rowsMapped = m + 1;
        if (m + 1 < j.mcuRows) JpegSkipMcus(d, j.mcuCols);
      }
    } catch (const ImgFailure& f) {
      j.mapFailure = f.code;
    }
  }
  JpegRestart(d);
}

void JpegBandFor(ImageDecoder& d, int32_t line) {
  JpegState& j = *d.jpeg;
  if (j.bandStart >= 0 && line >= j.bandStart && line < j.bandStart + j.bandLines) return;
  j.bandStart = -1;
  auto* band = JpegAligned<uint32_t>(j.band);
  const int32_t W = d.width, H = d.height, mw = j.mcuW, mh = j.mcuH;
  switch (d.turnState) {
    case 2: {
      const int32_t m = (H - 1 - line) / mh;
      const int32_t g = std::min(mh, H - m * mh);
      SeekMcu(d, m, 0);
      for (int32_t c = 0; c < j.mcuCols; ++c) {
        DecodeTile(d, j.scratch);
        const int32_t x0 = c * mw, w = std::min(mw, W - x0);
        for (int32_t y = 0; y < g; ++y) {
          uint32_t* o = band + int64_t(g - 1 - y) * W;
          for (int32_t x = 0; x < w; ++x) o[W - 1 - (x0 + x)] = j.scratch[y * mw + x];
        }
      }
      j.bandStart = H - m * mh - g;
      j.bandLines = g;
      break;
    }
    case 1: {
      const int32_t c = (W - 1 - line) / mw;
      const int32_t g = std::min(mw, W - c * mw);
      for (int32_t m = 0; m < j.mcuRows; ++m) {
        SeekMcu(d, m, c);
        DecodeTile(d, j.scratch);
        const int32_t h = std::min(mh, H - m * mh);
        for (int32_t x = 0; x < g; ++x) {
          uint32_t* o = band + int64_t(g - 1 - x) * H + m * mh;
          for (int32_t y = 0; y < h; ++y) o[y] = j.scratch[y * mw + x];
        }
      }
      j.bandStart = W - c * mw - g;
      j.bandLines = g;
      break;
    }
    case 3: {
      const int32_t c0 = line / (mw * j.k3) * j.k3;
      const int32_t n = std::min(j.k3, j.mcuCols - c0);
      const int32_t x0 = c0 * mw, wAll = std::min(n * mw, W - x0);
      uint32_t* tiles = j.scratch;
      for (int32_t m = 0; m < j.mcuRows; ++m) {
        SeekMcu(d, m, c0);
        for (int32_t i = 0; i < n; ++i) DecodeTile(d, tiles + i * mw * mh);
        const int32_t h = std::min(mh, H - m * mh);
        for (int32_t x = 0; x < wAll; ++x) {
          const uint32_t* t = tiles + (x / mw) * mw * mh + (x % mw);
          uint32_t* o = band + int64_t(x) * H;
          for (int32_t y = 0; y < h; ++y) o[H - 1 - (m * mh + y)] = t[y * mw];
        }
      }
      j.bandStart = x0;
      j.bandLines = wAll;
      break;
    }
    default: {
      if (d.turnState == 4 && j.bandStart >= 0 && line < j.bandStart) j.nextRow = -1;
      BandAsStored(d, line / mh);
      break;
    }
  }
}

#if defined(__x86_64__)
namespace {

// Words of a band line as 24-bit RGB, four pixels a shuffle; every store
// ends inside the line (the last pixels are left to the caller). Returns the
// pixels done.
__attribute__((target("ssse3"))) int32_t RgbLineSsse3(const uint32_t* row, uint8_t* out, int32_t n) {
  const __m128i pick = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  int32_t x = 0;
  for (; x + 6 <= n; x += 4) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * int64_t(x)), _mm_shuffle_epi8(w, pick));
  }
  return x;
}

bool HasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}

}  // namespace
#endif

void JpegCopyLine(ImageDecoder& d, int32_t line, uint8_t* out, int32_t outBytes) {
  JpegState& j = *d.jpeg;
  const uint32_t* row = JpegAligned<const uint32_t>(j.band) + int64_t(line - j.bandStart) * j.bandLineWidth;
  const int32_t n = d.outWidth;
  if (outBytes == 3) {
    // Four pixels as twelve bytes (bytes 0-2 of each word, in order), with a
    // shuffle where the processor has one, then one at a time.
    int32_t x = 0;
#if defined(__x86_64__)
    if (HasSsse3()) x = RgbLineSsse3(row, out, n);
#endif
    for (; x + 4 <= n; x += 4) {
      const uint64_t p0 = row[x] & 0xFFFFFFu, p1 = row[x + 1] & 0xFFFFFFu, p2 = row[x + 2] & 0xFFFFFFu,
                     p3 = row[x + 3] & 0xFFFFFFu;
      const uint64_t lo = p0 | p1 << 24 | p2 << 48;
      const uint32_t hi = uint32_t(p2 >> 16) | uint32_t(p3) << 8;
      uint8_t b[12];
      for (int k = 0; k < 8; ++k) b[k] = uint8_t(lo >> (8 * k));
      for (int k = 0; k < 4; ++k) b[8 + k] = uint8_t(hi >> (8 * k));
      std::memcpy(out + 3 * int64_t(x), b, 12);
    }
    for (; x < n; ++x) {
      const uint32_t p = row[x];
      out[3 * x] = uint8_t(p), out[3 * x + 1] = uint8_t(p >> 8), out[3 * x + 2] = uint8_t(p >> 16);
    }
  } else {
    for (int32_t x = 0; x < n; ++x) {
      const uint32_t p = row[x];
      out[4 * x] = uint8_t(p), out[4 * x + 1] = uint8_t(p >> 8), out[4 * x + 2] = uint8_t(p >> 16),
                out[4 * x + 3] = uint8_t(p >> 24);
    }
  }
}

void JpegAbandonBand(ImageDecoder& d) {
  JpegState& j = *d.jpeg;
  if (j.band.ptr) std::memset(j.band.ptr, 128, j.band.size);
  j.bandStart = -1;
  j.nextRow = -1;
}

void JpegFinish(ImageDecoder& d) {
  JpegState& j = *d.jpeg;
  MmsPool& pool = d.lib->pool;
  pool.HolderFree(&j.band);
  pool.HolderFree(&j.rowTable);
  pool.HolderFree(&j.rowTable3);
  pool.HolderFree(&j.batch);
  JpegEnd(d);
  j.bandStart = -1;
  j.nextRow = -1;
}

void JpegClose(ImageDecoder& d) {
  if (!d.jpeg) return;
  JpegFinish(d);
  delete d.jpeg;
  d.jpeg = nullptr;
}

}  // namespace zvimg
