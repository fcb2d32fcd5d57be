// Image samplers: one device row of an image built by nearest-neighbour
// sampling. A source position walks through the image one step per device
// pixel; each device pixel takes the source pixel under the position before
// its step is added. Every index used is clamped to the image (a negative
// index gives 0, one at or past the width or height the last column or row).
//
// The samplers are one template over three things:
//   the pixel form   what a source pixel is and what is written for it
//   the encoding     how a position is held: 16.16 in 32 bits (images up to
//                    32,767 pixels each way), 28.4 in 32 bits (larger images;
//                    the 16.16 steps shifted right by 12) or 16.16 in 64 bits
//                    (pages over 32,767 pixels)
//   the walk         chosen per call from the step: a source row (dy 0), a
//                    source column (dx 0) or both coordinates every pixel
// The 32-bit sums wrap at 32 bits; they are done in unsigned arithmetic. The
// unit steps (along a row or a column, either way) are block or strided copies
// with the rest of the row filled from the edge pixel.
//
// Sources are addressed by their record's row bytes: a padded source gives
// the same pixels as a packed one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/core/engine.h"

namespace zvstream {

// ------------------------------------------------------------- pixel forms

struct PixWord {  // a 32-bit pixel copied whole
  static constexpr int kIn = 4, kOut = 4;
  static void Put(uint8_t* d, const uint8_t* s) { std::memcpy(d, s, 4); }
};
struct PixValue {  // byte 0 of a 32-bit pixel
  static constexpr int kIn = 4, kOut = 1;
  static void Put(uint8_t* d, const uint8_t* s) { d[0] = s[0]; }
};
struct PixValueAlpha {  // byte 0, then byte 3 (the alpha) of a 32-bit pixel
  static constexpr int kIn = 4, kOut = 2;
  static void Put(uint8_t* d, const uint8_t* s) {
    d[0] = s[0];
    d[1] = s[3];
  }
};
struct PixByte {  // a one-byte pixel
  static constexpr int kIn = 1, kOut = 1;
  static void Put(uint8_t* d, const uint8_t* s) { d[0] = s[0]; }
};
struct PixPair {  // a two-byte pixel, its unit copied whole
  static constexpr int kIn = 2, kOut = 2;
  static void Put(uint8_t* d, const uint8_t* s) {
    d[0] = s[0];
    d[1] = s[1];
  }
};

// --------------------------------------------------------- position forms

struct Pos16 {  // 16.16 in 32 bits
  using T = uint32_t;
  static int32_t Index(T v) { return static_cast<int32_t>(v) >> 16; }
  static T Step(int32_t s) { return static_cast<uint32_t>(s); }
  static int64_t Signed(T v) { return static_cast<int32_t>(v); }
  static constexpr int64_t kMin = INT32_MIN, kMax = INT32_MAX;
};
struct Pos28_4 {  // 28.4 in 32 bits, steps shifted right by 12
  using T = uint32_t;
  static int32_t Index(T v) { return static_cast<int32_t>(v) >> 4; }
  static T Step(int32_t s) { return static_cast<uint32_t>(s >> 12); }
  static int64_t Signed(T v) { return static_cast<int32_t>(v); }
  static constexpr int64_t kMin = INT32_MIN, kMax = INT32_MAX;
};
struct PosLong {  // 16.16 in 64 bits: the index is bits 16 to 47 read signed
  using T = uint64_t;
  static int32_t Index(T v) { return static_cast<int32_t>(static_cast<uint32_t>(v >> 16)); }
  static T Step(int32_t s) { return static_cast<uint64_t>(static_cast<int64_t>(s)); }
  static int64_t Signed(T v) { return static_cast<int64_t>(v); }
  static constexpr int64_t kMin = INT64_MIN / 4, kMax = INT64_MAX / 4;
};

namespace sampler_detail {

inline int32_t ClampIndex(int64_t i, int32_t n) { return i < 0 ? 0 : (i >= n ? n - 1 : static_cast<int32_t>(i)); }

// Whether count unit steps from v stay inside the encoding (no wrap).
template <class Pos>
bool UnitWalkFits(typename Pos::T v, int32_t count, int32_t step) {
  const int64_t s = static_cast<int64_t>(Pos::Signed(Pos::Step(step)));
  const int64_t last = Pos::Signed(v) + s * (count - 1);
  return last >= Pos::kMin && last <= Pos::kMax;
}

// Whether count steps from v stay inside the encoding and every index they
// name lies in [0, n): then the walk needs no clamping (it is monotonic).
template <class Pos>
bool WalkInside(typename Pos::T v, int32_t count, int32_t step, int32_t n) {
  const int64_t s = Pos::Signed(Pos::Step(step));
  const int64_t last = Pos::Signed(v) + s * (count - 1);
  if (last < Pos::kMin || last > Pos::kMax) return false;
  // A walk over more than 2^46 (64-bit positions) could wrap its index.
  if (s * (count - 1) >= (int64_t{1} << 46) || s * (count - 1) <= -(int64_t{1} << 46)) return false;
  const int64_t i0 = Pos::Index(v), i1 = Pos::Index(static_cast<typename Pos::T>(last));
  return i0 >= 0 && i0 < n && i1 >= 0 && i1 < n;
}

// n copies of the pixel at out - Pix::kOut (n >= 0), doubling the run.
template <class Pix>
uint8_t* RepeatLast(uint8_t* out, int64_t n) {
  if (n <= 0) return out;
  const uint8_t* px = out - Pix::kOut;
  int64_t done = 0;
  // The first copy, then copies of the growing run.
  std::memcpy(out, px, Pix::kOut);
  done = 1;
  while (done < n) {
    const int64_t k = done < n - done ? done : n - done;
    std::memcpy(out + done * Pix::kOut, out, static_cast<size_t>(k) * Pix::kOut);
    done += k;
  }
  return out + n * Pix::kOut;
}

}  // namespace sampler_detail

// count pixels of src from position (x, y) with step (dx, dy) per device
// pixel (16.16 whatever the encoding); returns dst + count * Pix::kOut. A
// count of 0 or less writes nothing.
template <class Pix, class Pos>
uint8_t* SampleRow(uint8_t* dst, int32_t count, const ImmdImageRecord& src, typename Pos::T x, typename Pos::T y,
                   int32_t dx, int32_t dy) {
  using sampler_detail::ClampIndex;
  if (count <= 0 || src.width <= 0 || src.height <= 0 || !src.data) return dst;
  const auto* base = static_cast<const uint8_t*>(src.data);
  const ptrdiff_t rb = src.rowBytes;
  const int32_t W = src.width, H = src.height;
  uint8_t* out = dst;
  if (dy == 0) {
    // Along a source row.
    const uint8_t* row = base + ClampIndex(Pos::Index(y), H) * rb;
    if (dx == 0x10000 && sampler_detail::UnitWalkFits<Pos>(x, count, dx)) {
      const int64_t i = Pos::Index(x);
      int64_t left = count;
      // Positions left of the image show column 0.
      if (i < 0) {
        const int64_t n = -i < left ? -i : left;
        Pix::Put(out, row);
        out = sampler_detail::RepeatLast<Pix>(out + Pix::kOut, n - 1);
        left -= n;
      }
      const int64_t c0 = i < 0 ? 0 : (i >= W ? W - 1 : i);
      int64_t n = W - c0 < left ? W - c0 : left;
      if (i >= W) n = 0;
      if (n > 0) {
        if constexpr (Pix::kIn == Pix::kOut) {
          std::memcpy(out, row + c0 * Pix::kIn, static_cast<size_t>(n) * Pix::kOut);
          out += n * Pix::kOut;
        } else {
          for (int64_t k = 0; k < n; ++k, out += Pix::kOut) Pix::Put(out, row + (c0 + k) * Pix::kIn);
        }
        left -= n;
      }
      if (left > 0) {
        if (out == dst) {
          Pix::Put(out, row + static_cast<ptrdiff_t>(W - 1) * Pix::kIn);
          out += Pix::kOut;
          --left;
        }
        out = sampler_detail::RepeatLast<Pix>(out, left);
      }
      return out;
    }
    const typename Pos::T sx = Pos::Step(dx);
    if (sampler_detail::WalkInside<Pos>(x, count, dx, W)) {
      for (int32_t k = 0; k < count; ++k, out += Pix::kOut) {
        Pix::Put(out, row + static_cast<ptrdiff_t>(Pos::Index(x)) * Pix::kIn);
        x += sx;
      }
      return out;
    }
    for (int32_t k = 0; k < count; ++k, out += Pix::kOut) {
      Pix::Put(out, row + static_cast<ptrdiff_t>(ClampIndex(Pos::Index(x), W)) * Pix::kIn);
      x += sx;
    }
    return out;
  }
  if (dx == 0) {
    // Along a source column.
    const uint8_t* col = base + static_cast<ptrdiff_t>(ClampIndex(Pos::Index(x), W)) * Pix::kIn;
    if ((dy == 0x10000 || dy == -0x10000) && sampler_detail::UnitWalkFits<Pos>(y, count, dy)) {
      const int64_t i = Pos::Index(y);
      const int64_t dir = dy > 0 ? 1 : -1;
      // Rows of the walk inside the image, then the edge row repeated; rows
      // before the image (above it going down, below it going up) show the
      // edge they clamp to.
      // A walk that starts past the edge it moves away from shows that edge.
      if ((dir > 0 && i >= H) || (dir < 0 && i < 0)) {
        Pix::Put(out, col + ClampIndex(i, H) * rb);
        return sampler_detail::RepeatLast<Pix>(out + Pix::kOut, count - 1);
      }
      // Rows before the image, rows inside it, the edge row after it.
      const int64_t before = dir > 0 ? (i < 0 ? -i : 0) : (i >= H ? i - (H - 1) : 0);
      const int64_t first = before ? (dir > 0 ? 0 : H - 1) : i;
      const int64_t inside = dir > 0 ? H - first : first + 1;
      int64_t left = count;
      const int64_t n0 = before < left ? before : left;
      if (n0 > 0) {
        Pix::Put(out, col + first * rb);
        out = sampler_detail::RepeatLast<Pix>(out + Pix::kOut, n0 - 1);
        left -= n0;
      }
      const int64_t n1 = inside < left ? inside : left;
      const uint8_t* q = col + first * rb;
      const ptrdiff_t step = dir > 0 ? rb : -rb;
      for (int64_t k = 0; k < n1; ++k, q += step, out += Pix::kOut) Pix::Put(out, q);
      left -= n1;
      if (left > 0) out = sampler_detail::RepeatLast<Pix>(out, left);
      return out;
    }
    const typename Pos::T sy = Pos::Step(dy);
    for (int32_t k = 0; k < count; ++k, out += Pix::kOut) {
      Pix::Put(out, col + ClampIndex(Pos::Index(y), H) * rb);
      y += sy;
    }
    return out;
  }
  // Both coordinates every pixel (rotated or sheared).
  const typename Pos::T sx = Pos::Step(dx), sy = Pos::Step(dy);
  if (sampler_detail::WalkInside<Pos>(x, count, dx, W) && sampler_detail::WalkInside<Pos>(y, count, dy, H)) {
    for (int32_t k = 0; k < count; ++k, out += Pix::kOut) {
      Pix::Put(out, base + static_cast<ptrdiff_t>(Pos::Index(y)) * rb + static_cast<ptrdiff_t>(Pos::Index(x)) * Pix::kIn);
      x += sx;
      y += sy;
    }
    return out;
  }
  for (int32_t k = 0; k < count; ++k, out += Pix::kOut) {
    Pix::Put(out, base + ClampIndex(Pos::Index(y), H) * rb +
                      static_cast<ptrdiff_t>(ClampIndex(Pos::Index(x), W)) * Pix::kIn);
    x += sx;
    y += sy;
  }
  return out;
}

// The nine samplers of 32-bit sources.
uint8_t* sampleRow32(uint8_t* dst, int32_t count, const ImmdImageRecord& src, int32_t x, int32_t y, int32_t dx, int32_t dy);
uint8_t* sampleRow32Wide(uint8_t* dst, int32_t count, const ImmdImageRecord& src, int32_t x, int32_t y, int32_t dx,
                         int32_t dy);
uint8_t* sampleRow32Long(uint8_t* dst, int32_t count, const ImmdImageRecord& src, int64_t x, int64_t y, int32_t dx,
                         int32_t dy);
uint8_t* sampleRow8(uint8_t* dst, int32_t count, const ImmdImageRecord& src, int32_t x, int32_t y, int32_t dx, int32_t dy);
uint8_t* sampleRow8Wide(uint8_t* dst, int32_t count, const ImmdImageRecord& src, int32_t x, int32_t y, int32_t dx,
                        int32_t dy);
uint8_t* sampleRow8Long(uint8_t* dst, int32_t count, const ImmdImageRecord& src, int64_t x, int64_t y, int32_t dx,
                        int32_t dy);
uint8_t* sampleRow8Alpha(uint8_t* dst, int32_t count, const ImmdImageRecord& src, int32_t x, int32_t y, int32_t dx,
                         int32_t dy);
uint8_t* sampleRow8AlphaWide(uint8_t* dst, int32_t count, const ImmdImageRecord& src, int32_t x, int32_t y, int32_t dx,
                             int32_t dy);
uint8_t* sampleRow8AlphaLong(uint8_t* dst, int32_t count, const ImmdImageRecord& src, int64_t x, int64_t y, int32_t dx,
                             int32_t dy);

}  // namespace zvstream
