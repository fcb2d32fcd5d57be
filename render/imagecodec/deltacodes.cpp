// Lossless difference methods with canonical byte codes: 10 (8-bit grey)
// and 20 (24/32-bit colour planes in groups of 4 rows).
#include "render/imagecodec/internal.h"

#include <algorithm>
#include <cstring>

namespace zvcodec {

// ---- Method 10 ------------------------------------------------------------

namespace {

// Bit k set where the pixel p[k] differs from the one before it, p[k - 1],
// of 64 pixels.
uint64_t ChangesOf64(const uint8_t* p) {
#if defined(__SSE2__)
  __m128i e[4];
  for (int k = 0; k < 4; ++k) e[k] = _mm_cmpeq_epi8(scan::Load16(p + 16 * k), scan::Load16(p + 16 * k - 1));
  // Mostly none (white paper): one test of the four.
  if (_mm_movemask_epi8(_mm_and_si128(_mm_and_si128(e[0], e[1]), _mm_and_si128(e[2], e[3]))) == 0xFFFF) return 0;
  uint64_t m = 0;
  for (int k = 0; k < 4; ++k) m |= uint64_t(unsigned(_mm_movemask_epi8(e[k])) ^ 0xFFFFu) << (16 * k);
  return m;
#else
  uint64_t m = 0;
  for (int k = 0; k < 64; ++k) m |= uint64_t(p[k] != p[k - 1]) << k;
  return m;
#endif
}

}  // namespace

size_t EncodeGreyDelta(const Rows& rows, uint8_t* out, size_t cap) {
  // A row's codes are gathered in a local accumulator, as the block coders
  // gather a block's (blocks.cpp), and go to the writer 32 bits at a time.
  // The code of a zero difference (a pixel equal to its left neighbour) is
  // two zero bits: a pixel equal to the one before it only moves the
  // accumulator's end on, and a long run of them (white paper) goes out as
  // whole zero bytes. The pixels that change are found 64 at a time.
  const ByteCodes& codes = CanonicalCodes(CanonicalTable::Grey);
  // Every difference's code and length in one word (one load a pixel).
  uint32_t code[256];
  for (int d = 0; d < 256; ++d) code[d] = uint32_t(codes.bits[d]) | uint32_t(codes.length[d]) << 24;
  const size_t zeroLength = codes.length[0];
  const size_t width = size_t(rows.width > 0 ? rows.width : 0);
  BitWriter w(out, cap);
  for (int32_t r = 0; r < rows.height && !w.failed() && width > 0; ++r) {
    const uint8_t* px = rows.pixels(r);
    uint64_t acc = 0;
    int bits = 0;        // fewer than 32 between codes
    size_t pending = 0;  // zero bits after acc's
    auto spill = [&] {
      if (bits >= 32) {
        w.put(static_cast<uint32_t>(acc), 32);
        acc >>= 32;
        bits -= 32;
      }
    };
    // The pending zero bits behind the gathered ones.
    auto settle = [&] {
      if (size_t(bits) + pending < 64) {
        bits += int(pending);
        spill();
      } else {
        w.put(static_cast<uint32_t>(acc), bits);
        w.zeros(pending);
        acc = 0;
        bits = 0;
      }
      pending = 0;
    };
    auto put = [&](uint8_t d) {
      settle();
      acc |= uint64_t(code[d] & 0xFFFFu) << bits;
      bits += int(code[d] >> 24);
      spill();
    };
    put(px[0]);
    size_t i = 1;     // the next pixel to look at
    size_t done = 1;  // the pixels coded or counted in `pending`
    for (; i + 64 <= width; i += 64) {
      for (uint64_t m = ChangesOf64(px + i); m; m &= m - 1) {
        const size_t k = i + size_t(std::countr_zero(m));
        pending += (k - done) * zeroLength;
        put(static_cast<uint8_t>(px[k] - px[k - 1]));
        done = k + 1;
      }
    }
    for (; i < width; ++i) {
      if (px[i] == px[i - 1]) continue;
      pending += (i - done) * zeroLength;
      put(static_cast<uint8_t>(px[i] - px[i - 1]));
      done = i + 1;
    }
    pending += (width - done) * zeroLength;
    settle();
    w.put(static_cast<uint32_t>(acc), bits);
  }
  w.flush();
  return w.failed() ? 0 : w.pos();
}

ImageDecodeResult DecodeGreyDelta(const uint8_t* in, size_t size, const Target& t) {
  BitReader r(in, size);
  for (int32_t row = 0; row < t.height; ++row) {
    uint8_t* px = t.row(row);
    uint8_t left = 0;
    for (int32_t i = 0; i < t.width; ++i) {
      int d = ReadCanonical(r, CanonicalTable::Grey);
      if (d < 0) return r.failed() ? ImageDecodeResult::Truncated : ImageDecodeResult::Corrupt;
      left = static_cast<uint8_t>(left + d);
      px[i] = left;
    }
  }
  return ImageDecodeResult::Ok;
}

// ---- Method 20 ------------------------------------------------------------

namespace {

constexpr size_t kPlaneHead = 10;

void PutHead(uint8_t* p, uint32_t length, int32_t width, int32_t rowCount, int plane) {
  p[0] = uint8_t(length >> 24); p[1] = uint8_t(length >> 16); p[2] = uint8_t(length >> 8); p[3] = uint8_t(length);
  p[4] = uint8_t(width >> 8); p[5] = uint8_t(width);
  p[6] = 0; p[7] = uint8_t(rowCount);
  p[8] = 0; p[9] = uint8_t(plane);
}

}  // namespace

size_t EncodeColourDelta(const Rows& rows, uint8_t* out, size_t cap) {
  if (rows.width > 0xFFFF) return 0;
  const size_t bytesPerPixel = size_t(rows.bpp / 8);
  size_t pos = 0;
  for (int32_t g = 0; g < rows.height; g += 4) {
    const int32_t count = rows.height - g < 4 ? rows.height - g : 4;
    const size_t raw = size_t(rows.width) * size_t(count);
    for (int plane = 0; plane < 3; ++plane) {
      if (cap - pos < 11) return 0;
      const size_t room = cap - pos - kPlaneHead;
      const size_t limit = raw < room ? raw : room;
      BitWriter w(out + pos + kPlaneHead, limit);
      for (int32_t r = 0; r < count && !w.failed(); ++r) {
        const uint8_t* px = rows.pixels(g + r) + plane;
        const uint8_t* up = r ? rows.pixels(g + r - 1) + plane : nullptr;
        int left = 0;
        for (int32_t i = 0; i < rows.width; ++i) {
          const int v = px[size_t(i) * bytesPerPixel];
          const int pred = up ? (up[size_t(i) * bytesPerPixel] + left) >> 1 : left;
          PutCanonical(w, CanonicalTable::Colour, static_cast<uint8_t>(v - pred));
          left = v;
        }
      }
      w.flush();
      size_t body = 0;
      int code = plane + 32;
      if (w.failed()) {
        if (raw > room) return 0;  // neither form fits
        code = plane;
        uint8_t* dst = out + pos + kPlaneHead;
        for (int32_t r = 0; r < count; ++r) {
          const uint8_t* px = rows.pixels(g + r) + plane;
          for (int32_t i = 0; i < rows.width; ++i) *dst++ = px[size_t(i) * bytesPerPixel];
        }
        body = raw;
      } else {
        body = w.pos();
      }
      PutHead(out + pos, static_cast<uint32_t>(body + kPlaneHead), rows.width, count, code);
      pos += body + kPlaneHead;
    }
  }
  return pos;
}

ImageDecodeResult DecodeColourDelta(const uint8_t* in, size_t size, const Target& t) {
  const size_t bytesPerPixel = size_t(t.bpp / 8);
  size_t pos = 0;
  for (int32_t r = 0; r < t.height; ++r) std::memset(t.row(r), 0, size_t(t.width) * bytesPerPixel);
  for (int32_t g = 0; g < t.height; g += 4) {
    const int32_t count = t.height - g < 4 ? t.height - g : 4;
    const size_t raw = size_t(t.width) * size_t(count);
    for (int plane = 0; plane < 3; ++plane) {
      if (size - pos < kPlaneHead) return ImageDecodeResult::Truncated;
      const uint8_t* h = in + pos;
      const size_t length = (size_t(h[0]) << 24) | (size_t(h[1]) << 16) | (size_t(h[2]) << 8) | h[3];
      const int32_t width = (h[4] << 8) | h[5];
      if (width != t.width || h[6] != 0 || h[7] != count || h[8] != 0 ||
          (h[9] != plane && h[9] != plane + 32) || length < kPlaneHead)
        return ImageDecodeResult::Corrupt;
      if (length > size - pos) return ImageDecodeResult::Truncated;
      const uint8_t* body = h + kPlaneHead;
      const size_t bodySize = length - kPlaneHead;
      if (h[9] == plane) {
        if (bodySize != raw) return ImageDecodeResult::Corrupt;
        for (int32_t r = 0; r < count; ++r) {
          uint8_t* px = t.row(g + r) + plane;
          for (int32_t i = 0; i < t.width; ++i) px[size_t(i) * bytesPerPixel] = *body++;
        }
      } else {
        BitReader br(body, bodySize);
        for (int32_t r = 0; r < count; ++r) {
          uint8_t* px = t.row(g + r) + plane;
          const uint8_t* up = r ? t.row(g + r - 1) + plane : nullptr;
          int left = 0;
          for (int32_t i = 0; i < t.width; ++i) {
            int d = ReadCanonical(br, CanonicalTable::Colour);
            if (d < 0) return br.failed() ? ImageDecodeResult::Truncated : ImageDecodeResult::Corrupt;
            const int pred = up ? (up[size_t(i) * bytesPerPixel] + left) >> 1 : left;
            left = (pred + d) & 0xFF;
            px[size_t(i) * bytesPerPixel] = static_cast<uint8_t>(left);
          }
        }
      }
      pos += length;
    }
  }
  return ImageDecodeResult::Ok;
}

}  // namespace zvcodec
