// Pictures for the run coder's cases: rows whose runs sit at the coder's
// limits, odd widths, one-row bands, all-equal and all-different rows, rows
// that change only in part of their width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zvimgtest {

struct RunCase {
  std::string name;
  int32_t width, height, channels;  // channels 1: 8-bit rows, 3: 24-bit rows
  std::vector<uint8_t> pixels;      // top-down, width * channels bytes a row
};

inline std::vector<RunCase> RunCases() {
  std::vector<RunCase> out;
  uint32_t seed = 2024;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  auto add = [&](std::string name, int32_t w, int32_t h, int32_t ch, auto&& value) {
    RunCase c{std::move(name), w, h, ch, std::vector<uint8_t>(size_t(w) * size_t(h) * size_t(ch))};
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        for (int32_t k = 0; k < ch; ++k)
          c.pixels[(size_t(y) * size_t(w) + size_t(x)) * size_t(ch) + size_t(k)] = uint8_t(value(x, y, k));
    out.push_back(std::move(c));
  };
  for (int32_t ch : {1, 3}) {
    const std::string s = ch == 1 ? "8-bit " : "24-bit ";
    // Runs of one value of 254, 255, 256, 509, 510 and 511 after a literal,
    // and to the row's end: the length pieces' limit of 255.
    for (int32_t run : {254, 255, 256, 509, 510, 511})
      add(s + "run of " + std::to_string(run), run + 7, 3, ch,
          [&](int32_t x, int32_t y, int32_t k) { return x < 3 ? 17 * x + y + k : x < 3 + run ? 200 : 9 * x + k; });
    // Copies of the row above of the same lengths.
    for (int32_t run : {255, 256, 510})
      add(s + "copy of " + std::to_string(run), run + 40, 4, ch,
          [&](int32_t x, int32_t y, int32_t k) { return x >= 20 && x < 20 + run ? (x * 7 + k) & 0xFF : 31 * y + 3 * x + k; });
    for (int32_t w : {1, 2, 3, 7, 15, 16, 17, 31, 33, 63, 65})
      add(s + "odd width " + std::to_string(w), w, 5, ch, [&](int32_t, int32_t, int32_t) { return next() % 4 ? 255 : next(); });
    add(s + "one row", 301, 1, ch, [&](int32_t x, int32_t, int32_t k) { return x % 50 < 10 ? 0 : 255 - k; });
    add(s + "all equal", 4960, 4, ch, [&](int32_t, int32_t, int32_t) { return 255; });
    add(s + "all equal, another value", 700, 3, ch, [&](int32_t, int32_t, int32_t k) { return 64 + k; });
    add(s + "all different", 700, 4, ch, [&](int32_t x, int32_t y, int32_t k) { return x * 37 + y * 11 + k * 5; });
    add(s + "noise", 257, 6, ch, [&](int32_t, int32_t, int32_t) { return next(); });
    // Rows that differ from the one above in one pixel (first, last, middle)
    // or a span, one channel at a time.
    for (int32_t at : {0, 1, 15, 16, 17, 200, 398, 399})
      add(s + "one pixel changes at " + std::to_string(at), 400, 6, ch,
          [&, at](int32_t x, int32_t y, int32_t k) { return x == at && y % 2 && k == y % ch ? 10 * y : 255; });
    add(s + "text-like spans", 999, 24, ch, [&](int32_t x, int32_t y, int32_t k) {
      const int32_t col = (x / 60) % 3;
      return (y + col) % 5 < 2 && x % 60 > 10 && x % 60 < 20 + y ? (k == 1 ? 90 : 0) : 255;
    });
    add(s + "gradient bands", 333, 8, ch, [&](int32_t x, int32_t y, int32_t k) { return y < 4 ? x * (k + 1) / 3 : 255 - x / 2; });
  }
  // 24-bit rows whose three channels are equal (grey: black text on white),
  // whose channels part in some rows and come together again, runs at the
  // length pieces' limit, odd widths and a band of one row.
  const auto grey = [&](std::string name, int32_t w, int32_t h, auto&& value) {
    add("24-bit grey " + std::move(name), w, h, 3, value);
  };
  grey("text-like spans", 999, 24, [&](int32_t x, int32_t y, int32_t) {
    const int32_t col = (x / 60) % 3;
    return (y + col) % 5 < 2 && x % 60 > 10 && x % 60 < 20 + y ? 0 : 255;
  });
  for (int32_t run : {255, 256, 510})
    grey("run of " + std::to_string(run), run + 7, 3, [&](int32_t x, int32_t y, int32_t) {
      return x < 3 ? 17 * x + y : x < 3 + run ? 200 : 9 * x;
    });
  for (int32_t w : {1, 17, 66, 67})
    grey("odd width " + std::to_string(w), w, 9, [&](int32_t x, int32_t y, int32_t) {
      return (x * 7 + y * 3) % 11 < 3 ? (x * 13 + y) & 0xFF : 255;
    });
  grey("band of one row", 67, 1, [&](int32_t x, int32_t, int32_t) { return x % 9 < 4 ? 0 : 255; });
  // One channel parts from the others in rows 3-5 (a span of colour on grey
  // text) and in row 9 only at the left edge; the rows after are grey again.
  grey("channels part and meet", 130, 14, [&](int32_t x, int32_t y, int32_t k) {
    const int32_t g = (x + 2 * y) % 13 < 4 ? 0 : 255;
    if (k == 2 && y >= 3 && y <= 5 && x >= 40 && x < 70) return 90;
    if (k == 1 && y == 9 && x == 0) return 128;
    return g;
  });
  // A colour first row (the channels' states differ from then on) under
  // grey rows.
  grey("colour first row", 80, 6, [&](int32_t x, int32_t y, int32_t k) {
    return y == 0 ? 40 * k + x : x % 10 < 3 ? 0 : 255;
  });
  // Grey rows with one byte off grey, at each of the 24 places of eight
  // pixels in turn (the changed pixels of a row are looked at eight a step
  // from the first: the first and last pixels change in every row), every
  // other row; and at the last pixel of a row whose last step is short.
  grey("one byte off at each place", 27, 50, [&](int32_t x, int32_t y, int32_t k) {
    const int32_t g = x == 0 || x == 26 ? (y % 2 ? 0 : 255) : 200;
    const int32_t place = (y - 1) / 2;
    if (y % 2 == 1 && place < 24 && x == 8 + place / 3 && k == place % 3) return 90;
    if (y == 49 && x == 26 && k == 2) return 91;
    return g;
  });
  // A band's column of a page, 64 pixels wide: stretches of rows equal to
  // the row above (long ones at the top, shorter and shorter below, down to
  // single changed rows, and the paper of the bottom margin) between rows
  // of grey text, of colour and of white paper.
  add("24-bit stretches of equal rows", 64, 400, 3, [&](int32_t x, int32_t y, int32_t k) {
    if (y >= 360) return 255;
    const int32_t v = y * y / 1500;
    if (v % 3 == 0) return x >= v % 50 && x < v % 50 + 8 ? 0 : 255;
    if (v % 3 == 1) return x >= v % 40 && x < v % 40 + 20 ? 60 + 50 * k + v % 7 : 255;
    return 255;
  });
  return out;
}

// FNV-1a of a byte string.
inline uint64_t Fnv(const std::vector<uint8_t>& b) {
  uint64_t h = 14695981039346656037ull;
  for (uint8_t c : b) h = (h ^ c) * 1099511628211ull;
  return h;
}

}  // namespace zvimgtest
