// Lossy block-transform methods: 11 (8-bit grey, 4 x 4 blocks), 21 (colour,
// 4 x 4 blocks) and 22 (colour, 8 x 8 blocks with halved colour planes).
//
// Decoding inverts the transform as exactly as the scaling allows: each kept
// coefficient is multiplied back by 2^s, the sixteen basis patterns (each of
// norm 16) are summed, and the sum is divided by 16 rounding half up. Lost are
// the bits shifted out, the coefficients clamped to -128..127 and those after
// the last non-zero one (which were zero).
#include "render/imagecodec/internal.h"

#include "render/imagecodec/blockstrip.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace zvcodec {

namespace {

struct Predictor {
  int n = 0;
  int y0 = 0;
};

constexpr int kGreyShift[16] = {4, 4, 4, 5, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7};

void Shifts(const int (&base)[16], int variant, int (&s)[16]) {
  for (int k = 0; k < 16; ++k) s[k] = base[k] + (k ? variant : 0);
}

void ColourShifts(int variant, int (&s)[16]) {
  static constexpr int kColour[16] = {6, 6, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7};
  Shifts(kColour, variant, s);
}

bool ReadValue(BitReader& r, bool canonical, int* v) {
  if (canonical) {
    int b = ReadCanonical(r, CanonicalTable::Grey);
    if (b < 0) return false;
    *v = static_cast<int8_t>(b);
    return true;
  }
  return ReadCategory(r, CategoryTable::Block, v);
}

// A block's values: its count and first coefficient against the
// predictor's, then coefficients 1 .. n - 1 (y[k * step], clamped to
// -128..127). They are gathered in a local accumulator from the whole codes
// of their bytes and go to the writer 32 bits at a time: the same bits in the
// same order as one put per value.
template <class T>
inline void PutBlock(BitWriter& w, const ByteCodes& codes, const T* y, size_t step, int n, Predictor& p) {
  uint64_t acc = 0;
  int bits = 0;
  auto put = [&](int v) {
    const uint8_t b = static_cast<uint8_t>(v & 0xFF);
    acc |= uint64_t(codes.bits[b]) << bits;
    bits += codes.length[b];
    if (bits >= 32) {
      w.put(static_cast<uint32_t>(acc), 32);
      acc >>= 32;
      bits -= 32;
    }
  };
  const int y0 = y[0];
  put(n - p.n);
  put(y0 - p.y0);
  for (int k = 1; k < n; ++k) put(y[size_t(k) * step]);
  w.put(static_cast<uint32_t>(acc), bits);
  p.n = n;
  p.y0 = y0;
}

void CodeBlock(BitWriter& w, const ByteCodes& codes, const int x[16], const int (&s)[16], Predictor& p) {
  int y[16];
  ForwardBlock(x, y);
  for (int k = 0; k < 16; ++k) y[k] = (y[k] + (1 << (s[k] - 1))) >> s[k];
  int n = 1;
  for (int k = 15; k >= 1; --k)
    if (y[k] != 0) { n = k + 1; break; }
  for (int k = 1; k < n; ++k) y[k] = std::clamp(y[k], -128, 127);
  PutBlock(w, codes, y, 1, n, p);
}

bool ReadBlock(BitReader& r, bool canonical, const int (&s)[16], Predictor& p, int x[16], bool* corrupt) {
  int dn = 0, d0 = 0;
  if (!ReadValue(r, canonical, &dn) || !ReadValue(r, canonical, &d0)) return false;
  const int n = (p.n + dn) & 0xFF;
  if (n < 1 || n > 16) { *corrupt = true; return false; }
  int y[16] = {};
  y[0] = (p.y0 + d0) & 0xFF;
  for (int k = 1; k < n; ++k)
    if (!ReadValue(r, canonical, &y[k])) return false;
  p.n = n;
  p.y0 = y[0];
  InverseBlock(y, s, x);
  return true;
}

ImageDecodeResult Failure(const BitReader& r, bool corrupt) {
  return corrupt || !r.failed() ? ImageDecodeResult::Corrupt : ImageDecodeResult::Truncated;
}

// Colour planes of one pixel (bytes p0, p1, p2) and back.
inline void ToPlanes(const uint8_t* px, int& a, int& b, int& c) {
  a = 2 * (px[2] - px[1] + 254);
  b = 2 * (px[0] - px[1] + 254);
  c = px[0] + 2 * px[1] + px[2];
}
inline void FromPlanes(int a, int b, int c, uint8_t* px) {
  // 2(p2 - p1) = a - 508, 2(p0 - p1) = b - 508, 8 p1 = 2c - (b - 508) - (a - 508).
  const int p1 = (2 * c - (b - 508) - (a - 508) + 4) >> 3;
  const int p0 = (2 * p1 + b - 508 + 1) >> 1;
  const int p2 = (2 * p1 + a - 508 + 1) >> 1;
  px[0] = static_cast<uint8_t>(std::clamp(p0, 0, 255));
  px[1] = static_cast<uint8_t>(std::clamp(p1, 0, 255));
  px[2] = static_cast<uint8_t>(std::clamp(p2, 0, 255));
}

void PutGroupHead(uint8_t* p, uint32_t length, int32_t width, int32_t rows) {
  p[0] = uint8_t(length >> 24); p[1] = uint8_t(length >> 16); p[2] = uint8_t(length >> 8); p[3] = uint8_t(length);
  p[4] = uint8_t(width >> 8); p[5] = uint8_t(width);
  p[6] = 0; p[7] = uint8_t(rows);
}

constexpr size_t kGroupHead = 8;

}  // namespace

// ---- Method 11 ------------------------------------------------------------

size_t EncodeGreyBlock(const Rows& rows, int variant, uint8_t* out, size_t cap) {
  int s[16];
  Shifts(kGreyShift, variant, s);
  const ByteCodes& codes = CanonicalCodes(CanonicalTable::Grey);
  BitWriter w(out, cap);
  for (int32_t g = 0; g < rows.height && !w.failed(); g += 4) {
    Predictor p;
    const uint8_t* line[4];
    for (int r = 0; r < 4; ++r) line[r] = rows.pixels(std::min(g + r, rows.height - 1));
    for (int32_t bx = 0; bx < rows.width; bx += 4) {
      int x[16];
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) x[r * 4 + c] = line[r][std::min(bx + c, rows.width - 1)];
      CodeBlock(w, codes, x, s, p);
    }
  }
  w.flush();
  return w.failed() ? 0 : w.pos();
}

ImageDecodeResult DecodeGreyBlock(const uint8_t* in, size_t size, int variant, const Target& t) {
  int s[16];
  Shifts(kGreyShift, variant, s);
  BitReader r(in, size);
  for (int32_t g = 0; g < t.height; g += 4) {
    Predictor p;
    for (int32_t bx = 0; bx < t.width; bx += 4) {
      int x[16];
      bool corrupt = false;
      if (!ReadBlock(r, true, s, p, x, &corrupt)) return Failure(r, corrupt);
      for (int rr = 0; rr < 4 && g + rr < t.height; ++rr)
        for (int c = 0; c < 4 && bx + c < t.width; ++c)
          t.row(g + rr)[bx + c] = static_cast<uint8_t>(std::clamp(x[rr * 4 + c], 0, 255));
    }
  }
  return ImageDecodeResult::Ok;
}

// ---- Methods 21 and 22 ----------------------------------------------------

namespace {

// The colour planes of a group's rows in strips of 4 x 4 blocks, the last
// column repeated past the right edge (and the last row below the bottom,
// by the rows given): method 21 one strip per plane; method 22 the first two
// planes averaged over 2 x 2 pixels into one strip each and the third in two,
// its upper and lower four rows.
class GroupStrips {
 public:
  GroupStrips(int size, int32_t width) : size_(size), width_(width) {
    blocks_ = (width + size - 1) / size;  // blocks of size x size pixels
    const int third = size == 4 ? blocks_ : 2 * blocks_;
    for (int k = 0; k < 2; ++k) plane_[k].assign(StripSize(blocks_), 0);
    for (int k = 2; k < 4; ++k) plane_[k].assign(StripSize(third), 0);
    for (int k = 0; k < 4; ++k) {
      coeff_[k].assign(plane_[k].size(), 0);
      count_[k].assign(size_t(third), 1);
    }
  }
  int blocks() const { return blocks_; }

  // The planes of the group whose rows start at line[0..size-1], then the
  // coefficients of every strip. Each block's pixels are read once, a pair
  // of rows at a time for the halved planes (each of their values the
  // rounded mean of two pixels of each row).
  template <size_t Bpp>
  void Fill(const uint8_t* const* line, const int (&s)[16]) {
    for (int j = 0; j < blocks_; ++j) {
      const int32_t bx = j * size_;
      const bool inside = bx + size_ <= width_;
      auto pixel = [&](int r, int c) {
        return line[r] + size_t(inside ? bx + c : std::min(bx + c, width_ - 1)) * Bpp;
      };
      if (size_ == 4) {
        for (int r = 0; r < 4; ++r)
          for (int c = 0; c < 4; ++c) {
            int a, b, v;
            ToPlanes(pixel(r, c), a, b, v);
            const size_t i = StripIndex(j, r * 4 + c);
            plane_[0][i] = int16_t(a);
            plane_[1][i] = int16_t(b);
            plane_[2][i] = int16_t(v);
          }
        continue;
      }
      for (int r = 0; r < 8; r += 2) {
        int16_t* third = plane_[2 + r / 4].data();
        for (int c = 0; c < 8; c += 2) {
          int a[4], b[4], v[4];
          ToPlanes(pixel(r, c), a[0], b[0], v[0]);
          ToPlanes(pixel(r, c + 1), a[1], b[1], v[1]);
          ToPlanes(pixel(r + 1, c), a[2], b[2], v[2]);
          ToPlanes(pixel(r + 1, c + 1), a[3], b[3], v[3]);
          const size_t half = StripIndex(j, (r / 2) * 4 + c / 2);
          plane_[0][half] = int16_t((a[0] + a[1] + a[2] + a[3] + 2) >> 2);
          plane_[1][half] = int16_t((b[0] + b[1] + b[2] + b[3] + 2) >> 2);
          // The third plane's blocks are 4 wide: two to each 8 x 8 block.
          const int q = 2 * j + c / 4, at = (r % 4) * 4 + c % 4;
          third[StripIndex(q, at)] = int16_t(v[0]);
          third[StripIndex(q, at + 1)] = int16_t(v[1]);
          third[StripIndex(q, at + 4)] = int16_t(v[2]);
          third[StripIndex(q, at + 5)] = int16_t(v[3]);
        }
      }
    }
    const int strips = size_ == 4 ? 3 : 4;
    for (int k = 0; k < strips; ++k)
      QuantiseStrip(plane_[k].data(), k < 2 || size_ == 4 ? blocks_ : 2 * blocks_, s, coeff_[k].data(),
                    count_[k].data());
  }

  // Puts block j of strip k.
  void Put(BitWriter& w, const ByteCodes& codes, int k, int j, Predictor& p) const {
    PutBlock(w, codes, coeff_[k].data() + StripIndex(j, 0), kStripLanes, count_[k][size_t(j)], p);
  }

 private:
  int size_;
  int32_t width_;
  int blocks_ = 0;
  std::vector<int16_t> plane_[4], coeff_[4];
  std::vector<uint8_t> count_[4];
};

// Codes the groups of `size` rows (4 or 8) of a colour image.
size_t EncodeColourGroups(const Rows& rows, int size, int variant, uint8_t* out, size_t cap) {
  if (rows.width > 0xFFFF) return 0;
  int s[16];
  ColourShifts(variant, s);
  const ByteCodes& codes = BlockCategoryCodes();
  const size_t bpp = size_t(rows.bpp / 8);
  GroupStrips strips(size, rows.width);
  size_t pos = 0;
  for (int32_t g = 0; g < rows.height; g += size) {
    if (cap - pos < 9) return 0;
    const int32_t count = std::min<int32_t>(size, rows.height - g);
    BitWriter w(out + pos + kGroupHead, cap - pos - kGroupHead);
    Predictor pred[4];
    const uint8_t* line[8];
    for (int r = 0; r < size; ++r) line[r] = rows.pixels(std::min(g + r, rows.height - 1));
    if (bpp == 3) strips.Fill<3>(line, s);
    else strips.Fill<4>(line, s);
    for (int j = 0; j < strips.blocks() && !w.failed(); ++j) {
      if (size == 4) {
        for (int k = 0; k < 3; ++k) strips.Put(w, codes, k, j, pred[k]);
        continue;
      }
      strips.Put(w, codes, 0, j, pred[0]);
      strips.Put(w, codes, 1, j, pred[1]);
      strips.Put(w, codes, 2, 2 * j, pred[2]);
      strips.Put(w, codes, 2, 2 * j + 1, pred[2]);
      strips.Put(w, codes, 3, 2 * j, pred[3]);
      strips.Put(w, codes, 3, 2 * j + 1, pred[3]);
    }
    w.flush();
    if (w.failed()) return 0;
    PutGroupHead(out + pos, static_cast<uint32_t>(w.pos() + kGroupHead), rows.width, count);
    pos += w.pos() + kGroupHead;
  }
  return pos;
}

ImageDecodeResult DecodeColourGroups(const uint8_t* in, size_t size, int blockSize, int variant, const Target& t) {
  int s[16];
  ColourShifts(variant, s);
  const size_t bpp = size_t(t.bpp / 8);
  for (int32_t r = 0; r < t.height; ++r) std::memset(t.row(r), 0, size_t(t.width) * bpp);
  size_t pos = 0;
  for (int32_t g = 0; g < t.height; g += blockSize) {
    const int32_t count = std::min<int32_t>(blockSize, t.height - g);
    if (size - pos < kGroupHead) return ImageDecodeResult::Truncated;
    const uint8_t* h = in + pos;
    const size_t length = (size_t(h[0]) << 24) | (size_t(h[1]) << 16) | (size_t(h[2]) << 8) | h[3];
    if (((h[4] << 8) | h[5]) != t.width || h[6] != 0 || h[7] != count || length < kGroupHead)
      return ImageDecodeResult::Corrupt;
    if (length > size - pos) return ImageDecodeResult::Truncated;
    BitReader r(h + kGroupHead, length - kGroupHead);
    Predictor pred[4];
    for (int32_t bx = 0; bx < t.width; bx += blockSize) {
      int plane[3][64];
      bool corrupt = false;
      int x[16];
      if (blockSize == 4) {
        for (int k = 0; k < 3; ++k) {
          if (!ReadBlock(r, false, s, pred[k], plane[k], &corrupt)) return Failure(r, corrupt);
        }
      } else {
        for (int k = 0; k < 2; ++k) {
          if (!ReadBlock(r, false, s, pred[k], x, &corrupt)) return Failure(r, corrupt);
          for (int rr = 0; rr < 8; ++rr)
            for (int c = 0; c < 8; ++c) plane[k][rr * 8 + c] = x[(rr / 2) * 4 + c / 2];
        }
        for (int quarter = 0; quarter < 4; ++quarter) {
          if (!ReadBlock(r, false, s, pred[2 + quarter / 2], x, &corrupt)) return Failure(r, corrupt);
          const int oy = (quarter / 2) * 4, ox = (quarter % 2) * 4;
          for (int rr = 0; rr < 4; ++rr)
            for (int c = 0; c < 4; ++c) plane[2][(oy + rr) * 8 + ox + c] = x[rr * 4 + c];
        }
      }
      for (int rr = 0; rr < blockSize && rr < count; ++rr)
        for (int c = 0; c < blockSize && bx + c < t.width; ++c) {
          const int i = rr * blockSize + c;
          FromPlanes(plane[0][i], plane[1][i], plane[2][i], t.row(g + rr) + size_t(bx + c) * bpp);
        }
    }
    pos += length;
  }
  return ImageDecodeResult::Ok;
}

}  // namespace

size_t EncodeColourBlock(const Rows& rows, uint8_t* out, size_t cap) {
  return EncodeColourGroups(rows, 4, 0, out, cap);
}
size_t EncodeColourBlock8(const Rows& rows, int variant, uint8_t* out, size_t cap) {
  return EncodeColourGroups(rows, 8, variant, out, cap);
}
ImageDecodeResult DecodeColourBlock(const uint8_t* in, size_t size, const Target& t) {
  return DecodeColourGroups(in, size, 4, 0, t);
}
ImageDecodeResult DecodeColourBlock8(const uint8_t* in, size_t size, int variant, const Target& t) {
  return DecodeColourGroups(in, size, 8, variant, t);
}

}  // namespace zvcodec
