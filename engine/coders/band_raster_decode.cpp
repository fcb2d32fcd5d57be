// Band raster decoding. Each command byte holds the copy length (top 3
// bits), the copy's place (3 bits) and the literal length (low 2 bits); a
// copy length of 7 and a literal length of 3 continue in extension bytes
// (255 continues, a smaller byte ends). Literal words follow in groups of
// four behind a flag byte; a half whose flag bit is clear is one byte: the
// distance back to an equal half in the raster, counted in halves, minus one
// for the second half of a word.
#include <cstring>

#include "engine/coders/band_raster.h"

namespace zvstream {

namespace {

class Input {
 public:
  Input(const uint8_t* data, size_t length) : data_(data), len_(length) {}
  bool Byte(uint8_t* b) {
    if (pos_ >= len_) return false;
    *b = data_[pos_++];
    return true;
  }
  // An extension: bytes summed until one below 255; false past the end or
  // beyond limit.
  bool Extension(int32_t* value, int32_t limit) {
    int32_t total = 0;
    for (;;) {
      uint8_t b;
      if (!Byte(&b)) return false;
      total += b;
      if (total > limit) {
        bad_ = true;
        return false;
      }
      if (b < 255) break;
    }
    *value += total;
    return true;
  }
  bool Bad() const { return bad_; }

 private:
  const uint8_t* data_;
  size_t len_;
  size_t pos_ = 0;
  bool bad_ = false;
};

constexpr int kDecodeRowsUp[5] = {1, 3, 6, 8, 12};

}  // namespace

DecodeResult decodeBandRaster(const uint8_t* coded, size_t length, int32_t rowBytes, int32_t rowCount,
                              uint8_t* rows) {
  if (rowBytes <= 0 || rowBytes % 4 || rowCount < 0) return DecodeResult::bad;
  const int32_t W = rowBytes / 4;
  const size_t stride = static_cast<size_t>(rowBytes);
  Input in(coded, length);
  auto ended = [&] { return in.Bad() ? DecodeResult::bad : DecodeResult::truncated; };
  for (int32_t r = 0; r < rowCount; ++r) {
    uint8_t* row = rows + static_cast<size_t>(r) * stride;
    int32_t j = 0;
    while (j < W) {
      uint8_t command;
      if (!in.Byte(&command)) return ended();
      int32_t copy = command >> 5;
      const int place = command >> 2 & 7;
      int32_t literal = command & 3;
      if (copy == 7 && !in.Extension(&copy, W)) return ended();
      if (literal == 3 && !in.Extension(&literal, W)) return ended();
      if (copy + literal == 0 || copy > W - j || literal > W - j - copy) return DecodeResult::bad;
      if (copy) {
        if (place < 3) {
          // One to three words back in the row, word by word (a run may
          // repeat what it has just written).
          if (j <= place) return DecodeResult::bad;
          for (int32_t i = 0; i < copy; ++i, ++j) std::memcpy(row + 4 * j, row + 4 * (j - 1 - place), 4);
        } else {
          if (r == 0) return DecodeResult::bad;
          const int32_t k = kDecodeRowsUp[place - 3];
          const uint8_t* src = rows + static_cast<size_t>(r - k >= 0 ? r - k : r - 1) * stride;
          std::memcpy(row + 4 * j, src + 4 * j, 4 * static_cast<size_t>(copy));
          j += copy;
        }
      }
      for (int32_t g = 0; g < literal; g += 4) {
        uint8_t flags;
        if (!in.Byte(&flags)) return ended();
        const int32_t words = literal - g < 4 ? literal - g : 4;
        if (flags >> (2 * words)) return DecodeResult::bad;
        for (int i = 0; i < 2 * words; ++i) {
          const size_t position = (static_cast<size_t>(r) * W + j) * 2 + (i & 1);
          uint8_t* half = rows + 2 * position;
          if (flags >> i & 1) {
            if (!in.Byte(half) || !in.Byte(half + 1)) return ended();
          } else {
            uint8_t b;
            if (!in.Byte(&b)) return ended();
            const size_t d = (i & 1) ? b + 1u : b;
            if (d == 0 || d > position) return DecodeResult::bad;
            std::memcpy(half, half - 2 * d, 2);
          }
          if (i & 1) ++j;
        }
      }
    }
  }
  return DecodeResult::ok;
}

}  // namespace zvstream
