// Synthetic colour tables for the colour conversion tests: LUT blocks of grid
// 9 or 17, the object data with its LUT and tone directories, and the whole
// type-525 resource (lead, 64-byte header, then the colour data).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "output/player/colour_object.h"
#include "platform/base/endian.h"

namespace colour_test {

using Bytes = std::vector<uint8_t>;

// value(ink, ir, ig, ib) at grid point (ir, ig, ib); ink 0 cyan .. 3 black.
using LutFn = std::function<uint8_t(int, int, int, int)>;

inline Bytes LutBlock(uint8_t grid, uint8_t cls, const LutFn& value) {
  Bytes b(zvout::kLutBlockSize, 0);
  b[1] = grid;
  b[2] = cls;
  const int n = grid, n3 = n * n * n;
  for (int k = 0; k < 4; ++k)
    for (int r = 0; r < n; ++r)
      for (int g = 0; g < n; ++g)
        for (int bl = 0; bl < n; ++bl) b[20 + k * n3 + r * n * n + g * n + bl] = value(k, r, g, bl);
  return b;
}

// A smooth, non-linear LUT: cyan from red, magenta from green, yellow from
// blue, black from the darkest, each bent by a square.
inline LutFn SmoothLut(int grid) {
  return [grid](int k, int r, int g, int b) -> uint8_t {
    const double n = grid - 1;
    const double x[3] = {r / n, g / n, b / n};
    double v = k < 3 ? 1.0 - x[k] : 1.0 - std::max({x[0], x[1], x[2]});
    v = v * v * 0.7 + v * 0.3;
    return uint8_t(v * 255.0 + 0.5);
  };
}

struct ColourDataSpec {
  uint8_t modes = 5, variants = 8, sets = 2;
  uint8_t defaultCurveSet = 0, curveSetFlag = 1, defaultVariant = 4, defaultMode = 0;
  uint32_t outputWord = 0x12345678;
  std::vector<Bytes> blocks;  // LUT blocks
  // Block of directory entry (curve set, mode, variant); default: block 0.
  std::function<size_t(int, int, int)> pick = [](int, int, int) { return size_t(0); };
  std::vector<Bytes> tones;   // 1,024-byte tone curve sets; empty: identity curves
};

// The colour data T: +8 output word, +16 pos of D (32), D at 32 (16 bytes),
// LUT directory, tone directory, tone curves, LUT blocks.
inline Bytes ColourData(const ColourDataSpec& s) {
  const uint32_t entries = uint32_t(s.modes) * s.variants * s.sets;
  const uint32_t toneEntries = uint32_t(s.variants) * s.sets;
  std::vector<Bytes> tones = s.tones;
  if (tones.empty()) {
    Bytes identity(1024);
    for (int i = 0; i < 1024; ++i) identity[i] = uint8_t(i & 0xFF);
    tones.push_back(identity);
  }
  const uint32_t lutDir = 48, toneDir = lutDir + 4 * entries;
  const uint32_t toneData = toneDir + 4 * toneEntries;
  const uint32_t blockData = toneData + 1024 * uint32_t(tones.size());
  Bytes t(blockData + zvout::kLutBlockSize * s.blocks.size(), 0);
  if (t.size() < 48) return t;
  zv::le::put32(t.data(), 8, s.outputWord);
  zv::le::put32(t.data(), 16, 32);
  uint8_t* d = t.data() + 32;
  d[0] = s.defaultCurveSet;
  d[1] = s.curveSetFlag;
  d[2] = s.defaultVariant;
  d[4] = s.variants;
  d[5] = s.defaultMode;
  d[6] = s.modes;
  zv::le::put32(d, 8, lutDir);
  zv::le::put32(d, 12, toneDir);
  for (int set = 0; set < s.sets; ++set)
    for (int k = 0; k < s.modes; ++k)
      for (int x = 0; x < s.variants; ++x) {
        const uint32_t index = (uint32_t(s.modes) * set + k) * s.variants + x;
        const size_t block = s.pick(set, k, x);
        zv::le::put32(t.data(), lutDir + 4 * index, uint32_t(blockData + zvout::kLutBlockSize * block));
      }
  for (uint32_t i = 0; i < toneEntries; ++i)
    zv::le::put32(t.data(), toneDir + 4 * i, toneData + 1024 * uint32_t(i % tones.size()));
  for (size_t i = 0; i < tones.size(); ++i) std::memcpy(t.data() + toneData + 1024 * i, tones[i].data(), 1024);
  for (size_t i = 0; i < s.blocks.size(); ++i)
    std::memcpy(t.data() + blockData + zvout::kLutBlockSize * i, s.blocks[i].data(), zvout::kLutBlockSize);
  return t;
}

// The type-525 resource: "ZCTD", header at 16, version 1024, the 64-byte
// header (word 0 = 64: the colour data follows it), then T.
struct HeaderWords {
  uint16_t word2 = 7, word22 = 0, word26 = 3, word28 = 28, word30 = 30, word44 = 0, word46 = 0, word48 = 0;
  uint32_t u40 = 0x40404040, flags52 = 0x2BFF;
};
inline Bytes ColourTableResource(const Bytes& t, const HeaderWords& h = {}) {
  Bytes r(16 + 64 + t.size(), 0);
  std::memcpy(r.data(), "ZCTD", 4);
  zv::le::put16(r.data(), 4, 16);
  zv::le::put16(r.data(), 6, 1024);
  uint8_t* p = r.data() + 16;
  zv::le::put16(p, 0, 64);
  zv::le::put16(p, 2, h.word2);
  zv::le::put16(p, 22, h.word22);
  zv::le::put16(p, 26, h.word26);
  zv::le::put16(p, 28, h.word28);
  zv::le::put16(p, 30, h.word30);
  zv::le::put32(p, 40, h.u40);
  zv::le::put16(p, 44, h.word44);
  zv::le::put16(p, 46, h.word46);
  zv::le::put16(p, 48, h.word48);
  zv::le::put32(p, 52, h.flags52);
  std::memcpy(r.data() + 80, t.data(), t.size());
  return r;
}

// The usual fixture: blocks for objects 0 (mode 0, variant 4, class 0x00),
// 1 (mode 0, variant 5, class 0x40), 2 (mode 1, variant 5, class 0x80) and
// the grey job's grey object (mode 1, variant 4, class 0x01).
inline ColourDataSpec ClassSpec(uint8_t grid = 17) {
  ColourDataSpec s;
  auto smooth = SmoothLut(grid);
  s.blocks.push_back(LutBlock(grid, 0x00, smooth));
  s.blocks.push_back(LutBlock(grid, 0x40, [&](int k, int r, int g, int b) { return uint8_t(smooth(k, r, g, b) / 2); }));
  s.blocks.push_back(LutBlock(grid, 0x80, [&](int k, int r, int g, int b) { return uint8_t(255 - smooth(k, r, g, b)); }));
  s.blocks.push_back(LutBlock(grid, 0x01, [grid](int k, int r, int, int) {
    return uint8_t(k == 3 ? 255 - r * 255 / (grid - 1) : 0);
  }));
  s.pick = [](int, int k, int x) -> size_t {
    if (k == 0 && x == 5) return 1;
    if (k == 1 && x == 5) return 2;
    if (k == 1 && x == 4) return 3;
    return 0;
  };
  return s;
}

}  // namespace colour_test
