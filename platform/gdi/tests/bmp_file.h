// Bitmap files for tests of the readers of pictures: the file and
// information headers written once, and a 12-byte core-header file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/base/endian.h"

namespace zv::test {

// A file of `bitsAt` header and table bytes and `rowBytes` x |h| pixel
// bytes (zero), its 14-byte file header and 40-byte information header
// written: w x h at `bits` a pixel, `perMetre` pixels per metre both ways,
// `clrUsed` in biClrUsed. The caller fills the table and the rows.
inline std::vector<uint8_t> BmpFile(int w, int h, int bits, size_t bitsAt, int perMetre = 0, uint32_t clrUsed = 0) {
  const size_t rowBytes = (size_t(w) * size_t(bits) + 31) / 32 * 4;
  std::vector<uint8_t> b(bitsAt + rowBytes * size_t(h < 0 ? -h : h), 0);
  b[0] = 'B', b[1] = 'M';
  zv::le::put32(b.data(), 2, uint32_t(b.size()));
  zv::le::put32(b.data(), 10, uint32_t(bitsAt));
  zv::le::put32(b.data(), 14, 40);
  zv::le::put32(b.data(), 18, uint32_t(w));
  zv::le::put32(b.data(), 22, uint32_t(h));
  zv::le::put16(b.data(), 26, 1);
  zv::le::put16(b.data(), 28, uint16_t(bits));
  zv::le::put32(b.data(), 38, uint32_t(perMetre));
  zv::le::put32(b.data(), 42, uint32_t(perMetre));
  zv::le::put32(b.data(), 46, clrUsed);
  return b;
}

// A 12-byte core header, 4 bits, 4 x 2, 16 three-byte entries (entry i =
// 16 i in each channel).
inline std::vector<uint8_t> BmpCore4() {
  const size_t bitsAt = 14 + 12 + 16 * 3;
  std::vector<uint8_t> b(bitsAt + 4 * 2, 0);
  b[0] = 'B', b[1] = 'M';
  zv::le::put32(b.data(), 10, uint32_t(bitsAt));
  zv::le::put32(b.data(), 14, 12);
  zv::le::put16(b.data(), 18, 4);
  zv::le::put16(b.data(), 20, 2);
  zv::le::put16(b.data(), 22, 1);
  zv::le::put16(b.data(), 24, 4);
  for (size_t i = 0; i < 16; ++i) b[26 + i * 3] = b[27 + i * 3] = b[28 + i * 3] = uint8_t(i * 16);
  return b;
}

}  // namespace zv::test
