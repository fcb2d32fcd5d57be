// Test data for the coders: byte rows and one-bit rows of a few kinds, and a
// helper that turns a bit string in stream order into bytes.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace coder_test {

using Bytes = std::vector<uint8_t>;

enum class Kind { flat, gradient, noise, halftone, glyphs, photo };
inline const Kind kKinds[] = {Kind::flat, Kind::gradient, Kind::noise, Kind::halftone, Kind::glyphs, Kind::photo};
inline const char* Name(Kind k) {
  switch (k) {
    case Kind::flat: return "flat";
    case Kind::gradient: return "gradient";
    case Kind::noise: return "noise";
    case Kind::halftone: return "halftone";
    case Kind::glyphs: return "glyphs";
    default: return "photo";
  }
}

struct Rng {
  uint32_t s;
  uint32_t Next() {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  }
};

// One sample (0..255) of the picture at (x, y).
inline uint8_t Sample(Kind k, int x, int y, Rng& rng) {
  switch (k) {
    case Kind::flat: return 0xC8;
    case Kind::gradient: return static_cast<uint8_t>(x * 3 + y);
    case Kind::noise: return static_cast<uint8_t>(rng.Next());
    case Kind::halftone: {
      static const uint8_t m[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
      const int grey = (x * 7 + y * 3) % 256;
      return (grey / 16) > m[y & 3][x & 3] ? 0xFF : 0x00;
    }
    case Kind::glyphs: {
      // Strokes of a few pixels on a white page, lines of text every 24 rows.
      const int line = y % 24, col = x % 11;
      const bool ink = line > 3 && line < 18 && (col == 2 || col == 3 || (line == 10 && col < 8));
      return ink ? 0x00 : 0xFF;
    }
    default: {
      // Smooth shading with some grain, as a scanned photograph.
      const int base = 128 + ((x * x + 3 * y * y) / 37) % 96 - 48;
      return static_cast<uint8_t>(base + static_cast<int>(rng.Next() % 5) - 2);
    }
  }
}

inline Bytes MakeBytes(Kind k, int width, int rows, int bytesPerPixel = 1, uint32_t seed = 7) {
  Rng rng{seed};
  Bytes out(static_cast<size_t>(width) * rows * bytesPerPixel);
  size_t i = 0;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < width; ++x)
      for (int b = 0; b < bytesPerPixel; ++b)
        out[i++] = static_cast<uint8_t>(Sample(k, x, y, rng) + (b ? 29 * b + (k == Kind::noise ? rng.Next() : 0) : 0));
  return out;
}

// One-bit rows of stride bytes; the bits past width are set too (padding
// garbage), so a coder that reads them is seen.
inline Bytes MakeBits(Kind k, int width, int rows, int stride, uint32_t seed = 11) {
  Rng rng{seed};
  Bytes out(static_cast<size_t>(stride) * rows);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < stride * 8; ++x) {
      const bool on = x >= width ? (rng.Next() & 1) : Sample(k, x, y, rng) < 128;
      if (on) out[static_cast<size_t>(y) * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
  return out;
}

// "1,0 1 1..." (spaces and commas ignored) in stream order: the first bit is
// the lowest bit of the first byte.
inline Bytes BitsLsbFirst(const std::string& s) {
  Bytes out;
  int n = 0;
  for (char c : s) {
    if (c != '0' && c != '1') continue;
    if (n % 8 == 0) out.push_back(0);
    if (c == '1') out.back() |= static_cast<uint8_t>(1u << (n % 8));
    ++n;
  }
  return out;
}

// The same bits as 16-bit words (stream bit n is bit n mod 16 of word n / 16)
// stored high byte first.
inline Bytes BitsInWords(const std::string& s) {
  Bytes lsb = BitsLsbFirst(s);
  if (lsb.size() % 2) lsb.push_back(0);
  for (size_t i = 0; i < lsb.size(); i += 2) std::swap(lsb[i], lsb[i + 1]);
  return lsb;
}

// Pixel x of a one-bit row.
inline bool Bit(const uint8_t* row, int x) { return (row[x / 8] >> (7 - x % 8)) & 1; }

}  // namespace coder_test
