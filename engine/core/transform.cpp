// Bitmap rotation and mirroring.
#include "engine/core/transform.h"

#include <cmath>
#include <cstring>

namespace immd {

namespace {

// Turns and mirrors bitmaps by right angles, scaling them first where asked, for one-bit rows and
// for pixels of one, two or four bytes. The entry functions near the end lead to ByteFamily or
// OneBit, which classify the matrix with OrientOf, first against unit entries and then against its
// scale factor. These resample if allowed, then either rearrange into a new buffer or pass the
// existing one on. Four-bit images are unpacked and join the byte path. An owned source is
// released only once its result record exists, so a null return leaves it with the caller.
constexpr uint8_t Reverse8(uint8_t v) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i)
    if (v & (1u << i)) r = static_cast<uint8_t>(r | (0x80u >> i));
  return r;
}

struct ReverseTable {
  uint8_t v[256];
  constexpr ReverseTable() : v() {
    for (int i = 0; i < 256; ++i) v[i] = Reverse8(static_cast<uint8_t>(i));
  }
};
constexpr ReverseTable kReverse{};

// Source position of result pixel (x, y): (x0 + kxx x + kxy y, y0 + kyx x + kyy y).
struct Map {
  // The source pixel that lands at result (0, 0), which is one of the four source corners.
  int64_t x0, y0;
  // Each factor is -1, 0 or 1. Without a swap only kxx and kyy are set, with a swap only kxy and
  // kyx.
  int kxx, kxy, kyx, kyy;
};

Map MapOf(Orient o, int64_t W, int64_t H) {
  switch (o) {
    case Orient::kHalf: return {W - 1, H - 1, -1, 0, 0, -1};
    case Orient::kLeft: return {0, H - 1, 0, 1, -1, 0};
    case Orient::kRight: return {W - 1, 0, 0, -1, 1, 0};
    case Orient::kAnti: return {W - 1, H - 1, 0, -1, -1, 0};
    case Orient::kFlip: return {0, H - 1, 1, 0, 0, -1};
    case Orient::kTranspose: return {0, 0, 0, 1, 1, 0};
    case Orient::kMirror: return {W - 1, 0, -1, 0, 0, 1};
    default: return {0, 0, 1, 0, 0, 1};
  }
}

// On failure the pixel data is not released here, so the caller still has to free it.
ImmdImageRecord* NewRecord(Heap& heap, void* data, int32_t w, int32_t h, int32_t rowBytes, uint8_t format) {
  auto* r = static_cast<ImmdImageRecord*>(heap.Alloc(sizeof(ImmdImageRecord)));
  if (r) *r = ImmdImageRecord{data, w, h, rowBytes, format};
  return r;
}

// Byte quarter turns in 8 x 8 blocks: the eight source runs of a block (each
// eight bytes in a row, read forwards or backwards) are transposed as 64-bit
// words; the strips right of and below the last whole block go pixel by pixel.
void Turn8x8Bytes(const uint8_t* base, ptrdiff_t colStep, ptrdiff_t rowStep, int32_t outW, int32_t outH, uint8_t* dst,
                  ptrdiff_t outStride) {
  // Only whole blocks are covered: an outW of 21 gives w8 = 16 and leaves columns 16 to 20 to the
  // last loop.
  const int32_t w8 = outW & ~7, h8 = outH & ~7;
  constexpr int32_t T = 64;
  for (int32_t ty = 0; ty < h8; ty += T) {
    const int32_t ey = ty + T < h8 ? ty + T : h8;
    for (int32_t tx = 0; tx < w8; tx += T) {
      const int32_t ex = tx + T < w8 ? tx + T : w8;
      for (int32_t by = ty; by < ey; by += 8)
        for (int32_t bx = tx; bx < ex; bx += 8) {
          uint64_t a[8];
          for (int i = 0; i < 8; ++i) {
            // Run i is result column bx + i read downwards. One result row down is one byte along
            // the source row, so rowStep must be 1 or -1 here.
            const uint8_t* p = base + (bx + i) * colStep + by * rowStep;
            if (rowStep > 0) {
              std::memcpy(&a[i], p, 8);
            } else {
              // Reading backwards, the run covers p - 7 to p. The load starts at its lowest
              // address and the swap then puts the byte at p first.
              std::memcpy(&a[i], p - 7, 8);
              a[i] = __builtin_bswap64(a[i]);
            }
          }
          // Three rounds of exchanges transpose the block: single bytes between neighbouring
          // words, then byte pairs between words two apart, then halves between words four apart.
          // The XOR in t marks the differing bits, so applying it to both words swaps them without
          // a spare copy. The shifts count memory byte k as bits 8k and up, which is little-endian
          // order.
          for (int i = 0; i < 8; i += 2) {
            const uint64_t t = ((a[i] >> 8) ^ a[i + 1]) & 0x00FF00FF00FF00FFull;
            a[i + 1] ^= t;
            a[i] ^= t << 8;
          }
          for (int i : {0, 1, 4, 5}) {
            const uint64_t t = ((a[i] >> 16) ^ a[i + 2]) & 0x0000FFFF0000FFFFull;
            a[i + 2] ^= t;
            a[i] ^= t << 16;
          }
          for (int i = 0; i < 4; ++i) {
            const uint64_t t = ((a[i] >> 32) ^ a[i + 4]) & 0x00000000FFFFFFFFull;
            a[i + 4] ^= t;
            a[i] ^= t << 32;
          }
          // After the rounds word j holds result row by + j, ready to be stored in one piece.
          for (int j = 0; j < 8; ++j) std::memcpy(dst + (by + j) * outStride + bx, &a[j], 8);
        }
    }
  }
  for (int32_t y = 0; y < outH; ++y) {
    // Rows inside the block area need only their right-hand strip, while rows below it are copied
    // from column 0.
    const int32_t x0 = y < h8 ? w8 : 0;
    for (int32_t x = x0; x < outW; ++x) dst[y * outStride + x] = base[x * colStep + y * rowStep];
  }
}

// Rearranges byte-size pixels of a W x H source (rows of stride bytes) into
// packed result rows.
template <size_t N>
void RearrangeBytes(const uint8_t* src, ptrdiff_t stride, int32_t W, int32_t H, Orient o, uint8_t* dst) {
  const Map mp = MapOf(o, W, H);
  const int32_t outW = Swaps(o) ? H : W, outH = Swaps(o) ? W : H;
  const ptrdiff_t outStride = static_cast<ptrdiff_t>(outW) * static_cast<ptrdiff_t>(N);
  // Moving one pixel right or down in the result becomes a fixed byte distance in the source. For
  // kLeft with N = 4, colStep is -stride and rowStep is 4, so a result row climbs a source column.
  const ptrdiff_t colStep = mp.kxx * static_cast<ptrdiff_t>(N) + mp.kyx * stride;
  const ptrdiff_t rowStep = mp.kxy * static_cast<ptrdiff_t>(N) + mp.kyy * stride;
  // With a negative step the base is the far end: kMirror with W = 5 and N = 4 starts 16 bytes
  // into the row and walks back to 0.
  const uint8_t* base = src + static_cast<ptrdiff_t>(mp.y0) * stride + static_cast<ptrdiff_t>(mp.x0) * ptrdiff_t(N);
  if (!Swaps(o)) {
    for (int32_t y = 0; y < outH; ++y) {
      const uint8_t* s = base + y * rowStep;
      uint8_t* d = dst + y * outStride;
      if (colStep == static_cast<ptrdiff_t>(N)) {
        std::memcpy(d, s, static_cast<size_t>(outStride));
      } else {
        // Without a swap colStep is either N or -N, so this branch is the mirrored one. Whole
        // pixels are copied, which keeps the byte order inside each.
        for (int32_t x = 0; x < outW; ++x) std::memcpy(d + x * ptrdiff_t(N), s - x * ptrdiff_t(N), N);
      }
    }
    return;
  }
  // Quarter turns and transposes go through square tiles, so that both the
  // reads and the writes stay within a few cache lines.
  constexpr int32_t T = N == 1 ? 64 : 32;
  if constexpr (N == 1) {
    if (rowStep == 1 || rowStep == -1) {
      Turn8x8Bytes(base, colStep, rowStep, outW, outH, dst, outStride);
      return;
    }
  }
  for (int32_t ty = 0; ty < outH; ty += T) {
    const int32_t ey = ty + T < outH ? ty + T : outH;
    for (int32_t tx = 0; tx < outW; tx += T) {
      const int32_t ex = tx + T < outW ? tx + T : outW;
      for (int32_t y = ty; y < ey; ++y) {
        const uint8_t* s = base + y * rowStep + tx * colStep;
        uint8_t* d = dst + y * outStride + tx * ptrdiff_t(N);
        for (int32_t x = tx; x < ex; ++x, s += colStep, d += N) std::memcpy(d, s, N);
      }
    }
  }
}

// Nearest-neighbour resampling by s (16.16 steps from the first pixel) into
// packed rows; bits is 1, 8, 16 or 32.
bool Resample(Heap& heap, const ImmdImageRecord& src, int bits, float s, ImmdImageRecord* out) {
  const float fw = std::ceil(static_cast<float>(src.width) * s);
  const float fh = std::ceil(static_cast<float>(src.height) * s);
  // Written as a negated conjunction so that a NaN size is refused too, since it fails every
  // comparison.
  if (!(fw >= 1.0f && fw <= 2147483647.0f && fh >= 1.0f && fh <= 2147483647.0f)) return false;
  const int32_t w = static_cast<int32_t>(fw), h = static_cast<int32_t>(fh);
  // The step is the source distance per result pixel. For s = 2 it is 32768, and a width of 3
  // becomes 6 columns reading 0, 0, 1, 1, 2, 2.
  const float fstep = (1.0f / s) * 65536.0f;
  if (!(fstep >= 0.0f && fstep < 9.0e18f)) return false;
  const int64_t step = static_cast<int64_t>(fstep);
  const int64_t rowBytes = bits == 1 ? (static_cast<int64_t>(w) + 7) / 8 : static_cast<int64_t>(w) * (bits / 8);
  size_t total;
  // The row length must fit the record's 32-bit field, and SizeOf limits the whole buffer.
  if (rowBytes > 2147483647 || !SizeOf(rowBytes, h, &total)) return false;
  auto* data = static_cast<uint8_t*>(heap.Alloc(total));
  if (!data) return false;
  // Column positions are the same for every row, so they are worked out once and dropped before
  // returning.
  auto* cols = static_cast<int32_t*>(heap.Alloc(sizeof(int32_t) * static_cast<size_t>(w)));
  if (!cols) {
    heap.Free(data);
    return false;
  }
  for (int32_t i = 0; i < w; ++i) {
    const int64_t c = (static_cast<int64_t>(i) * step) >> 16;
    // The step comes from rounded float arithmetic, so the last positions are held to the final
    // source column. Rows get the same clamp below.
    cols[i] = static_cast<int32_t>(c < src.width ? c : src.width - 1);
  }
  const auto* in = static_cast<const uint8_t*>(src.data);
  const size_t n = static_cast<size_t>(bits / 8);
  for (int32_t j = 0; j < h; ++j) {
    int64_t r = (static_cast<int64_t>(j) * step) >> 16;
    if (r >= src.height) r = src.height - 1;
    const uint8_t* sr = in + static_cast<size_t>(r) * static_cast<size_t>(src.rowBytes);
    uint8_t* dr = data + static_cast<size_t>(j) * static_cast<size_t>(rowBytes);
    if (bits == 1) {
      // Only 1 bits are written, so this relies on the buffer starting out as zeros. Source column
      // 10 is tested as byte 1 shifted left by 2, which brings its bit to the top.
      for (int32_t i = 0; i < w; ++i)
        if ((sr[cols[i] >> 3] << (cols[i] & 7)) & 0x80) dr[i >> 3] = static_cast<uint8_t>(dr[i >> 3] | (0x80 >> (i & 7)));
    } else {
      for (int32_t i = 0; i < w; ++i) std::memcpy(dr + static_cast<size_t>(i) * n, sr + static_cast<size_t>(cols[i]) * n, n);
    }
  }
  heap.Free(cols);
  *out = ImmdImageRecord{data, w, h, static_cast<int32_t>(rowBytes), src.format};
  return true;
}

// The family of byte-size pixels of n bytes.
ImmdImageRecord* ByteFamily(Heap& heap, const ImmdImageRecord& src, const MatrixBlock& m, int16_t own, size_t n,
                            uint8_t format) {
  if (!src.data || src.width <= 0 || src.height <= 0 || src.rowBytes <= 0) return nullptr;
  Orient o = OrientOf(m.a, m.b, m.c, m.d);
  ImmdImageRecord work = src;
  bool temporary = false;
  if (o == Orient::kNone) {
    // Without ownership a scaled matrix is not resampled. Its orientation is still found below and
    // applied at the source size.
    if (own) {
      if (!Resample(heap, src, static_cast<int>(n * 8), m.scale, &work)) return nullptr;
      temporary = true;
    }
    o = OrientOf(m.a, m.b, m.c, m.d, m.scale);
    if (o == Orient::kNone) o = Orient::kIdentity;  // no right angle: used unrotated
  }
  ImmdImageRecord* r = nullptr;
  // An owned or resampled bitmap that needs no turning is wrapped as it stands, keeping its row
  // length. An identity on a source that is not owned goes on to the copy below, which packs the
  // rows.
  if (o == Orient::kIdentity && (own || temporary)) {
    r = NewRecord(heap, work.data, work.width, work.height, work.rowBytes, format);
    if (!r) {
      if (temporary) heap.Free(work.data);
      return nullptr;
    }
    // The result holds the resampled buffer here, so the original can go. Without resampling the
    // result holds the source data itself, which must not be freed.
    if (temporary && own) heap.Free(src.data);
    return r;
  }
  const int32_t outW = Swaps(o) ? work.height : work.width, outH = Swaps(o) ? work.width : work.height;
  size_t total;
  const int64_t rowBytes = static_cast<int64_t>(outW) * static_cast<int64_t>(n);
  uint8_t* data = nullptr;
  // Every pixel of the result is written.
  if (rowBytes <= 2147483647 && SizeOf(rowBytes, outH, &total)) data = static_cast<uint8_t*>(heap.AllocUninitialized(total));
  if (data) r = NewRecord(heap, data, outW, outH, static_cast<int32_t>(rowBytes), format);
  // Covers an oversized result, a failed buffer and a failed record alike. The resampled copy goes
  // too, but the source stays with the caller.
  if (!r) {
    heap.Free(data);
    if (temporary) heap.Free(work.data);
    return nullptr;
  }
  const auto* in = static_cast<const uint8_t*>(work.data);
  switch (n) {
    case 1: RearrangeBytes<1>(in, work.rowBytes, work.width, work.height, o, data); break;
    case 2: RearrangeBytes<2>(in, work.rowBytes, work.width, work.height, o, data); break;
    default: RearrangeBytes<4>(in, work.rowBytes, work.width, work.height, o, data); break;
  }
  if (temporary) heap.Free(work.data);
  if (own) heap.Free(src.data);
  return r;
}

// Reverses the bit order of a one-bit row of W pixels (rb bytes) so that the
// padding stays at the end.
void ReverseRow(const uint8_t* s, int32_t rb, int32_t W, uint8_t* d) {
  // With W = 10 there are 6 padding bits. Reversing the last byte brings them to the top, and the
  // shift by pad pushes them out.
  const int pad = (8 - W % 8) % 8;
  for (int32_t k = 0; k < rb; ++k) {
    const uint8_t hi = kReverse.v[s[rb - 1 - k]];
    if (!pad) {
      d[k] = hi;
      continue;
    }
    // The gap left by the shift is filled from the byte before. For W = 10, d[0] takes pixels 9
    // and 8 from s[1] and 7 to 2 from s[0]. Past the row's start zeros come in, so the result's
    // padding is clear. Source and destination must not overlap.
    const uint8_t lo = rb - 2 - k >= 0 ? kReverse.v[s[rb - 2 - k]] : 0;
    d[k] = static_cast<uint8_t>((hi << pad) | (lo >> (8 - pad)));
  }
}

// Ones for the pixels used in a row's last byte: W = 10 gives 0xC0, and a multiple of 8 gives
// 0xFF.
inline uint8_t PadMask(int32_t W) { return static_cast<uint8_t>(0xFF00u >> (W % 8 ? W % 8 : 8)); }

// Transposes an 8 x 8 bit block: byte i of the result's top byte first is
// made of bit 7 - i of each source byte, the first source byte in bit 7.
inline uint64_t Transpose8(uint64_t x) {
  // Each round swaps bits across the diagonal by an XOR of their differences: single bits 7 apart,
  // then 2 x 2 groups 14 apart, then 4 x 4 groups 28 apart. For example bit 62 (first byte, second
  // pixel) moves to bit 55 (second byte, first pixel).
  uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
  x = x ^ t ^ (t << 7);
  t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
  x = x ^ t ^ (t << 14);
  t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
  x = x ^ t ^ (t << 28);
  return x;
}

// The one-bit rearrangement of a W x H source (rows of stride bytes) into a
// new buffer; false when memory fails.
bool Rearrange1(Heap& heap, const uint8_t* src, int64_t stride, int32_t W, int32_t H, Orient o, ImmdImageRecord* out) {
  const int32_t rb = static_cast<int32_t>((static_cast<int64_t>(W) + 7) / 8);
  size_t total;
  if (!Swaps(o)) {
    if (!SizeOf(rb, H, &total)) return false;
    auto* data = static_cast<uint8_t*>(heap.Alloc(total));
    if (!data) return false;
    const bool reverseRows = o == Orient::kHalf || o == Orient::kFlip;
    const bool mirror = o == Orient::kHalf || o == Orient::kMirror;
    const uint8_t mask = PadMask(W);
    for (int32_t y = 0; y < H; ++y) {
      const uint8_t* s = src + static_cast<int64_t>(reverseRows ? H - 1 - y : y) * stride;
      uint8_t* d = data + static_cast<size_t>(y) * static_cast<size_t>(rb);
      if (mirror) {
        ReverseRow(s, rb, W, d);
      } else {
        std::memcpy(d, s, static_cast<size_t>(rb));
        // Source padding may hold stray bits, and they are cleared here. ReverseRow needs no mask
        // because it shifts them out.
        d[rb - 1] &= mask;
      }
    }
    *out = ImmdImageRecord{data, W, H, rb, 1};
    return true;
  }
  // Rows mirrored on the fly for the orientations that read columns from the
  // right; rows read bottom-up for those that read rows from the bottom.
  const bool mirror = o == Orient::kRight || o == Orient::kAnti;
  const bool upward = o == Orient::kLeft || o == Orient::kAnti;
  const uint8_t* rows = src;
  const int64_t rowStride = stride;
  const int pad = (8 - W % 8) % 8;
  // Gives byte k of the row as if it had been mirrored, by the same shifting as ReverseRow but one
  // byte at a time, so no row buffer is needed.
  auto byteAt = [&](const uint8_t* row, int32_t k) -> uint8_t {
    if (!mirror) return row[k];
    const uint8_t hi = kReverse.v[row[rb - 1 - k]];
    if (!pad) return hi;
    const uint8_t lo = rb - 2 - k >= 0 ? kReverse.v[row[rb - 2 - k]] : 0;
    return static_cast<uint8_t>((hi << pad) | (lo >> (8 - pad)));
  };
  const int32_t orb = static_cast<int32_t>((static_cast<int64_t>(H) + 7) / 8);
  // Blocks are written eight rows at a time, so the buffer has room for a multiple of 8 rows even
  // when W is not one.
  const int64_t outRows = static_cast<int64_t>(rb) * 8;
  uint8_t* data = nullptr;
  if (SizeOf(orb, outRows, &total)) data = static_cast<uint8_t*>(heap.AllocUninitialized(total));
  if (!data) return false;
  const uint8_t lastMask = PadMask(W);
  for (int32_t blk = 0; blk < orb; ++blk) {
    const uint8_t* rp[8];
    for (int i = 0; i < 8; ++i) {
      const int32_t r = blk * 8 + i;
      // Source rows past H in the last block are null and read as zeros, which become the padding
      // of each result row.
      rp[i] = r < H ? rows + static_cast<int64_t>(upward ? H - 1 - r : r) * rowStride : nullptr;
    }
    for (int32_t bc = 0; bc < rb; ++bc) {
      uint64_t x = 0;
      for (int i = 0; i < 8; ++i) x = (x << 8) | (rp[i] ? byteAt(rp[i], bc) : 0u);
      if (bc == rb - 1 && lastMask != 0xFF) {
        // Repeats the mask in all eight bytes, so stray source padding cannot show up in the extra
        // result rows beyond W.
        const uint64_t m = 0x0101010101010101ull * lastMask;
        x &= m;
      }
      x = Transpose8(x);
      // The block lands at result row 8 * bc, byte blk. With orb = 3, bc = 1 and blk = 2 the first
      // byte is at offset 26, and the next seven follow one row apart.
      uint8_t* d = data + static_cast<size_t>(bc) * 8 * static_cast<size_t>(orb) + static_cast<size_t>(blk);
      for (int j = 0; j < 8; ++j) d[static_cast<size_t>(j) * static_cast<size_t>(orb)] = static_cast<uint8_t>(x >> (56 - 8 * j));
    }
  }
  // For W = 10, kLeft and kRight report 10 rows, while kAnti and kTranspose report all 16.
  const int32_t outH = (o == Orient::kLeft || o == Orient::kRight) ? W : static_cast<int32_t>(outRows);
  *out = ImmdImageRecord{data, H, outH, orb, 1};
  return true;
}

// The one-bit family; orient and the working size (after resampling) for the
// node form. own: take over the source; resample: resample in the general case.
bool OneBit(Heap& heap, const ImmdImageRecord& src, const MatrixBlock& m, bool own, bool resample,
            ImmdImageRecord* out, Orient* used, int32_t* workW, int32_t* workH, bool* passed) {
  *passed = false;
  if (!src.data || src.width <= 0 || src.height <= 0 || src.rowBytes <= 0) return false;
  Orient o = OrientOf(m.a, m.b, m.c, m.d);
  ImmdImageRecord work = src;
  bool temporary = false;
  if (o == Orient::kNone) {
    o = OrientOf(m.a, m.b, m.c, m.d, m.scale);
    // Unlike ByteFamily, a matrix that matches no orientation even after scaling is refused here.
    if (o == Orient::kNone) return false;
    if (resample) {
      if (!Resample(heap, src, 1, m.scale, &work)) return false;
      temporary = true;
    }
  }
  *used = o;
  *workW = work.width;
  *workH = work.height;
  // When passed comes back true, out shares the source's data, and the caller must not free both.
  if (o == Orient::kIdentity && (temporary || own)) {
    *out = work;
    *passed = !temporary;
    return true;
  }
  const bool ok = Rearrange1(heap, static_cast<const uint8_t*>(work.data), work.rowBytes, work.width, work.height, o, out);
  if (temporary) heap.Free(work.data);
  return ok;
}

}  // namespace

uint64_t TransposeBitBlock8(uint64_t block) { return Transpose8(block); }

// The nested macros expand to the 256 entries, so this table cannot drift from kReverse.
const uint8_t kBitReverse[256] = {
#define R(i) kReverse.v[i]
#define R4(i) R(i), R(i + 1), R(i + 2), R(i + 3)
#define R16(i) R4(i), R4(i + 4), R4(i + 8), R4(i + 12)
#define R64(i) R16(i), R16(i + 16), R16(i + 32), R16(i + 48)
    R64(0), R64(64), R64(128), R64(192)
#undef R64
#undef R16
#undef R4
#undef R
};

// Comparisons are exact, with no tolerance, though a negative zero still counts as zero. With s =
// 2, (0, 2, -2, 0) is kLeft, while with s = 1 it is kNone. A NaN entry also ends as kNone.
Orient OrientOf(float a, float b, float c, float d, float s) {
  const float z = 0.0f;
  if (b == z && c == z) {
    if (a == s && d == s) return Orient::kIdentity;
    if (a == -s && d == -s) return Orient::kHalf;
    if (a == s && d == -s) return Orient::kFlip;
    if (a == -s && d == s) return Orient::kMirror;
  } else if (a == z && d == z) {
    if (b == s && c == -s) return Orient::kLeft;
    if (b == -s && c == s) return Orient::kRight;
    if (b == -s && c == -s) return Orient::kAnti;
    if (b == s && c == s) return Orient::kTranspose;
  }
  return Orient::kNone;
}

bool SizeOf(int64_t a, int64_t b, size_t* out) {
  if (a < 0 || b < 0) return false;
  // Dividing first avoids overflow in the product, which may be at most 2147483647. For 50000 x
  // 50000 the limit on b is 42949, so it fails. A zero factor passes with size 0, and out is not
  // set on failure.
  if (a != 0 && b > INT64_C(0x7FFFFFFF) / a) return false;
  const int64_t p = a * b;
  if (static_cast<uint64_t>(p) > static_cast<uint64_t>(SIZE_MAX)) return false;
  *out = static_cast<size_t>(p);
  return true;
}

ImmdImageRecord* transformBitmap32(Heap& heap, const ImmdImageRecord& src, const MatrixBlock& m, int16_t own) {
  return ByteFamily(heap, src, m, own, 4, src.format);
}

ImmdImageRecord* transformBitmap16(Heap& heap, const ImmdImageRecord& src, const MatrixBlock& m, int16_t own,
                                   uint8_t format) {
  return ByteFamily(heap, src, m, own, 2, format);
}

ImmdImageRecord* transformBitmap8(Heap& heap, const ImmdImageRecord& src, const MatrixBlock& m, int16_t own,
                                  uint8_t format) {
  return ByteFamily(heap, src, m, own, 1, format);
}

ImmdImageRecord* transformBitmap4(Heap& heap, const ImmdImageRecord& src, const MatrixBlock& m) {
  if (!src.data || src.width <= 0 || src.height <= 0 || src.rowBytes <= 0) return nullptr;
  size_t total;
  if (!SizeOf(src.width, src.height, &total)) return nullptr;
  auto* bytes = static_cast<uint8_t*>(heap.Alloc(total));
  if (!bytes) return nullptr;
  const auto* in = static_cast<const uint8_t*>(src.data);
  for (int32_t y = 0; y < src.height; ++y) {
    const uint8_t* s = in + static_cast<size_t>(y) * static_cast<size_t>(src.rowBytes);
    uint8_t* d = bytes + static_cast<size_t>(y) * static_cast<size_t>(src.width);
    // Even pixels come from the high nibble and odd ones from the low: pixel 5 is the low half of
    // byte 2.
    for (int32_t x = 0; x < src.width; ++x) d[x] = (x & 1) ? (s[x >> 1] & 0x0F) : (s[x >> 1] >> 4);
  }
  const uint8_t format = src.format <= 100 ? 8 : 108;
  const ImmdImageRecord unpacked{bytes, src.width, src.height, src.width, format};
  // The unpacked bytes are given over as owned, so on success ByteFamily frees them or passes them
  // on. On failure they are still ours to free, and the source is untouched.
  ImmdImageRecord* r = ByteFamily(heap, unpacked, m, 1, 1, format);
  if (!r) {
    heap.Free(bytes);
    return nullptr;
  }
  heap.Free(src.data);
  return r;
}

ImmdImageRecord* transformBitmap1(Heap& heap, const ImmdImageRecord& src, const MatrixBlock& m, int16_t own) {
  ImmdImageRecord out{};
  Orient o;
  int32_t w, h;
  bool passed;
  if (!OneBit(heap, src, m, own != 0, own != 0, &out, &o, &w, &h, &passed)) return nullptr;
  ImmdImageRecord* r = NewRecord(heap, out.data, out.width, out.height, out.rowBytes, 1);
  if (!r) {
    // If the data was passed on it is still the caller's source, so only a newly made buffer is
    // freed.
    if (!passed) heap.Free(out.data);
    return nullptr;
  }
  if (own && !passed) heap.Free(src.data);
  return r;
}

bool Bitmap1NodeTooLarge(int32_t width, int32_t height, const MatrixBlock& m) {
  // As the entry is made: resampled only where the matrix is no right angle
  // but is one times the scale factor, to the sizes Resample takes.
  if (OrientOf(m.a, m.b, m.c, m.d) != Orient::kNone || OrientOf(m.a, m.b, m.c, m.d, m.scale) == Orient::kNone)
    return false;
  // These repeat the sizes Resample computes and must stay in step with it. Both are held to the
  // same limit, so it does not matter whether the turn swaps them.
  const float fw = std::ceil(static_cast<float>(width) * m.scale);
  const float fh = std::ceil(static_cast<float>(height) * m.scale);
  return fw > 32767.0f || fh > 32767.0f;
}

CachedImage* transformBitmap1Node(Heap& heap, int32_t width, int32_t height, const uint8_t* bits,
                                  const MatrixBlock& m, int16_t own) {
  // The const is cast away only to fit the record. OneBit is called with own false, so it neither
  // frees these bits nor passes them on, and out.data is a new buffer that may be freed below.
  const ImmdImageRecord src{const_cast<uint8_t*>(bits), width, height, (width + 7) / 8, 1};
  ImmdImageRecord out{};
  Orient o;
  int32_t w, h;
  bool passed;
  if (!OneBit(heap, src, m, false, own != 0, &out, &o, &w, &h, &passed)) return nullptr;
  // This also catches sizes rounded up while turning: a width of 32761 under kAnti gives 32768
  // rows.
  if (out.width > 32767 || out.height > 32767) {  // the node's sizes are 16-bit
    heap.Free(out.data);
    return nullptr;
  }
  auto* node = static_cast<CachedImage*>(heap.Alloc(sizeof(CachedImage)));
  if (!node) {
    heap.Free(out.data);
    return nullptr;
  }
  node->width = static_cast<int16_t>(out.width);
  node->height = static_cast<int16_t>(out.height);
  node->data = static_cast<uint8_t*>(out.data);
  float ox = 0, oy = 0;
  // The working size is used, not out.height, which may be rounded up: for kAnti with W = 10 the
  // offset is 10 although the result has 16 rows.
  const float W = static_cast<float>(w), H = static_cast<float>(h);
  switch (o) {
    case Orient::kHalf: ox = W; oy = H; break;
    case Orient::kLeft: ox = H; break;
    case Orient::kRight: oy = W; break;
    case Orient::kAnti: ox = H; oy = W; break;
    case Orient::kFlip: oy = H; break;
    case Orient::kMirror: ox = W; break;
    default: break;
  }
  node->originX = ox;
  node->originY = oy;
  return node;
}

}  // namespace immd
