// Strips of 4 x 4 blocks transformed and quantised eight blocks at a time.
#include "render/imagecodec/blockstrip.h"

#include <algorithm>
#include <cstring>

#include "render/imagecodec/internal.h"

namespace zvcodec {

namespace {

// Eight 16-bit lanes: one register of SSE2 (or what the compiler makes of it
// elsewhere). The operators work lane by lane; a comparison gives -1 or 0.
typedef int16_t Lanes __attribute__((vector_size(16)));

inline Lanes Load(const int16_t* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void Store(int16_t* p, Lanes v) { std::memcpy(p, &v, sizeof v); }
inline Lanes Select(Lanes mask, Lanes yes, Lanes no) { return (mask & yes) | (~mask & no); }
inline Lanes Splat(int v) { return Lanes{} + int16_t(v); }

inline void Butterfly(Lanes a0, Lanes a1, Lanes a2, Lanes a3, Lanes& o0, Lanes& o1, Lanes& o2, Lanes& o3) {
  const Lanes s01 = a0 + a1, d01 = a0 - a1, s23 = a2 + a3, d23 = a2 - a3;
  o0 = s01 + s23;
  o1 = s01 - s23;
  o2 = d01 - d23;
  o3 = d01 + d23;
}

}  // namespace

void QuantiseStrip(const int16_t* in, int blocks, const int (&shift)[16], int16_t* out, uint8_t* count) {
  for (int g = 0; g * kStripLanes < blocks; ++g) {
    const int16_t* x = in + size_t(g) * kStripGroup;
    int16_t* y = out + size_t(g) * kStripGroup;
    // Rows, then columns, as BlockTransform: t[v * 4 + h].
    Lanes rows[16], t[16];
    for (int r = 0; r < 4; ++r)
      Butterfly(Load(x + (4 * r) * kStripLanes), Load(x + (4 * r + 1) * kStripLanes),
                Load(x + (4 * r + 2) * kStripLanes), Load(x + (4 * r + 3) * kStripLanes), rows[4 * r],
                rows[4 * r + 1], rows[4 * r + 2], rows[4 * r + 3]);
    for (int h = 0; h < 4; ++h) Butterfly(rows[h], rows[4 + h], rows[8 + h], rows[12 + h], t[h], t[4 + h], t[8 + h], t[12 + h]);
    Lanes n = Splat(1);
    const Lanes zero{}, low = Splat(-128), high = Splat(127);
    for (int k = 0; k < 16; ++k) {
      Lanes q = (t[kBlockBasis[k]] + Splat(1 << (shift[k] - 1))) >> shift[k];
      if (k > 0) {
        n = Select(q != zero, Splat(k + 1), n);
        q = Select(q < low, low, q);
        q = Select(q > high, high, q);
      }
      Store(y + k * kStripLanes, q);
    }
    const int lanes = std::min(kStripLanes, blocks - g * kStripLanes);
    for (int j = 0; j < lanes; ++j) count[g * kStripLanes + j] = uint8_t(n[j]);
  }
}

}  // namespace zvcodec
