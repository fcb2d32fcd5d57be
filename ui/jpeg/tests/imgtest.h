// Helpers of the image library tests: a library context with its own pool,
// little- and big-endian byte writers, a BMP writer and a whole-image decode.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ui/jpeg/imgdecoder.h"

namespace zvimg::test {

using Bytes = std::vector<uint8_t>;

inline void Le16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
inline void Le32(Bytes& b, uint32_t v) {
  Le16(b, v & 0xFFFF);
  Le16(b, v >> 16);
}
inline void Be32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}

// A library context, a memory source and a decoder over a copy of `bytes`.
struct Session {
  explicit Session(Bytes bytes = {}) : data(std::move(bytes)), pool(kMmsPoolSize) {
    lib.Init(pool.data(), kMmsPoolSize);
    MakeMemorySource(&src, data.data(), int32_t(data.size()));
  }
  int32_t Open(uint64_t handle = 0) {
    src.handle = handle;
    return ImgOpen(&dec, nullptr, 1, 2, &src, nullptr);
  }
  int32_t Setup(int32_t turn = 0, int32_t format = kOut24) {
    DecodeParams p;
    p.turn = turn;
    p.format = format;
    return ImgSetup(&dec, &p);
  }
  // All delivered lines, 3 bytes a pixel, no padding; the first failing code in *code.
  Bytes ReadAll(int32_t* code = nullptr) {
    Bytes out;
    Bytes line(size_t(dec.outWidth) * 3 + 1);
    for (int32_t i = 0; i < dec.outLines; ++i) {
      int32_t c = ImgSeekLine(&dec, i);
      if (!c) c = ImgReadLine(&dec, line.data());
      if (c) {
        if (code) *code = c;
        return out;
      }
      out.insert(out.end(), line.begin(), line.begin() + dec.outWidth * 3);
    }
    if (code) *code = 0;
    return out;
  }
  ~Session() { ImgClose(&dec); }

  Bytes data;
  std::vector<uint8_t> pool;
  ImgLibrary lib;
  ImageSource src;
  ImageDecoder dec{&lib};
};

// An RGB picture, 3 bytes a pixel, top row first.
struct Picture {
  int w = 0, h = 0;
  Bytes rgb;
  const uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * w + x) * 3]; }
};

inline Picture Pattern(int w, int h, int seed = 0) {
  Picture p{w, h, Bytes(size_t(w) * h * 3)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* q = &p.rgb[(size_t(y) * w + x) * 3];
      q[0] = uint8_t(x * 37 + y * 11 + seed);
      q[1] = uint8_t(x * 5 + y * 71 + seed * 3);
      q[2] = uint8_t((x ^ y) * 13 + seed * 7);
    }
  return p;
}

// A BMP with a 40-byte header. `pixels` are stored lines in file order, each
// already padded to its stride. Extra header fields: compression, masks.
inline Bytes BmpFile(int32_t width, int32_t height, int bits, const Bytes& pixels, uint32_t compression = 0,
                     const std::vector<uint32_t>& masks = {}, const Bytes& palette = {}) {
  Bytes h = {'B', 'M'};
  const uint32_t extra = uint32_t(masks.size() * 4 + palette.size());
  const uint32_t off = 54 + extra;
  Le32(h, off + uint32_t(pixels.size()));
  Le32(h, 0);
  Le32(h, off);
  Le32(h, 40);
  Le32(h, uint32_t(width));
  Le32(h, uint32_t(height));
  Le16(h, 1);
  Le16(h, uint32_t(bits));
  Le32(h, compression);
  Le32(h, uint32_t(pixels.size()));
  Le32(h, 2835);
  Le32(h, 2835);
  Le32(h, 0);
  Le32(h, 0);
  for (uint32_t m : masks) Le32(h, m);
  h.insert(h.end(), palette.begin(), palette.end());
  h.insert(h.end(), pixels.begin(), pixels.end());
  return h;
}

// A 24-bit BMP of a picture, bottom-up (or top-down with a negative height).
inline Bytes Bmp24(const Picture& p, bool topDown = false) {
  const int stride = (p.w * 3 + 3) / 4 * 4;
  Bytes px;
  for (int k = 0; k < p.h; ++k) {
    const int y = topDown ? k : p.h - 1 - k;
    for (int x = 0; x < p.w; ++x) {
      const uint8_t* q = p.at(x, y);
      px.push_back(q[2]);
      px.push_back(q[1]);
      px.push_back(q[0]);
    }
    px.resize(px.size() + (stride - p.w * 3), 0);
  }
  return BmpFile(p.w, topDown ? -p.h : p.h, 24, px);
}

// The picture turned as the turn states deliver it: 1 a quarter turn
// counter-clockwise, 2 a half turn, 3 a quarter turn clockwise.
inline Picture Turned(const Picture& p, int state) {
  if (state == 0 || state == 4) return p;
  const bool across = state == 1 || state == 3;
  Picture o{across ? p.h : p.w, across ? p.w : p.h, Bytes(p.rgb.size())};
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) {
      int ox, oy;
      if (state == 1) ox = y, oy = p.w - 1 - x;
      else if (state == 2) ox = p.w - 1 - x, oy = p.h - 1 - y;
      else ox = p.h - 1 - y, oy = x;
      std::memcpy(&o.rgb[(size_t(oy) * o.w + ox) * 3], p.at(x, y), 3);
    }
  return o;
}

}  // namespace zvimg::test
