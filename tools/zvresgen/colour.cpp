#include "tools/zvresgen/colour.h"

#include <algorithm>
#include <cmath>

namespace zvresgen {
namespace {

constexpr size_t kData = 80;         // the data block: header (16) + its word 0 (64)
constexpr size_t kLutBlock = 19672;  // one LUT block
constexpr int kGrid = 17;
constexpr int kModes = 5, kVariants = 8;

// The three LUT blocks and their class bytes: images (object 0), fills
// (object 1) and bitmaps/text (object 2, and the grey object of a grey job).
constexpr uint8_t kClasses[3] = {0x00, 0x40, 0x01};

// Block of directory entry (mode k, variant x): mode 1 the text block,
// otherwise variant 4 the image block and any other variant the fill block.
int BlockOf(int k, int x) { return k == 1 ? 2 : x == 4 ? 0 : 1; }

}  // namespace

int GridInput17(int i) { return i == 0 ? 0 : 16 * i - 1; }

uint8_t InkOf(int ink, int r, int g, int b) {
  const double c0 = 1.0 - r / 255.0, m0 = 1.0 - g / 255.0, y0 = 1.0 - b / 255.0;
  const double k0 = std::min({c0, m0, y0});
  const double k = k0 * k0;
  double v;
  if (ink == 3) {
    v = k;
  } else {
    const double x = ink == 0 ? c0 : ink == 1 ? m0 : y0;
    v = k >= 1.0 ? 0.0 : (x - k) / (1.0 - k);
  }
  return static_cast<uint8_t>(std::clamp(std::floor(v * 255.0 + 0.5), 0.0, 255.0));
}

void AddColourData(Bytes& t) {
  // The data block's u32 at +16 is the offset of the object data from the
  // block. Its low half is the second screen-set entry's step word (16),
  // which stays; its high half, that entry's flag word, becomes 2, so the
  // object data lies 131,088 bytes behind the block: behind the screens.
  t.put16(kData + 18, 2);
  const size_t pos = 0x20010;
  const size_t d = kData + pos;
  if (t.size() > d) return;  // the screens would overlap: never for ours
  t.zeros(d - t.size());
  const uint32_t lutDir = static_cast<uint32_t>(pos + 16);
  const uint32_t toneDir = lutDir + 4 * kModes * kVariants;
  const uint32_t tones = toneDir + 4 * kVariants;
  const uint32_t blocks = tones + 1024;
  // Object data: default curve set 0, curve-set flag 1 (the job cannot pick
  // a second set), default variant 4, variants, default mode 0, modes.
  t.u8(0);
  t.u8(1);
  t.u8(4);
  t.u8(0);
  t.u8(kVariants);
  t.u8(0);
  t.u8(kModes);
  t.u8(0);
  t.u32(lutDir);
  t.u32(toneDir);
  for (int k = 0; k < kModes; ++k)
    for (int x = 0; x < kVariants; ++x) t.u32(blocks + static_cast<uint32_t>(kLutBlock * BlockOf(k, x)));
  for (int x = 0; x < kVariants; ++x) t.u32(tones);
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < 256; ++i) t.u8(i);  // identity tone curves
  for (uint8_t cls : kClasses) {
    const size_t at = t.size();
    t.zeros(kLutBlock);
    t.v[at + 1] = kGrid;
    t.v[at + 2] = cls;
    constexpr int n3 = kGrid * kGrid * kGrid;
    for (int ink = 0; ink < 4; ++ink)
      for (int r = 0; r < kGrid; ++r)
        for (int g = 0; g < kGrid; ++g)
          for (int b = 0; b < kGrid; ++b)
            t.v[at + 20 + ink * n3 + (r * kGrid + g) * kGrid + b] =
                InkOf(ink, GridInput17(r), GridInput17(g), GridInput17(b));
  }
}

}  // namespace zvresgen
