// JPEG entropy decoding: the bit reader over the byte reader, the canonical
// and 12-bit lookup Huffman tables, block decoding with DC prediction and
// dequantisation, restarts, skipping and the snapshots of the decoder state.
#include <bit>
#include <cstring>

#include "ui/jpeg/jpegdecoder.h"

namespace zvimg {

extern const uint8_t kJpegZigzag[64];

namespace {

constexpr int kLookupBits = 12;
constexpr int kDcLookupBits = 9;
constexpr int kLookupSize = 1 << kLookupBits;
constexpr int32_t kCEob = 121, kCSizeZero = 120, kCLong = 122;
// Sizes whose values an entry holds as they stand: below 7 every value lies
// within -63..63, clear of the markers from 100 on. A code of a larger size
// is looked up all the same; its entry gives the size and its value bits
// are read after the code (C = 100 + s), as for a code whose value bits do
// not fit the 12 bits.
constexpr int kLookupValueSizes = 7;

inline void Fill(JpegState& j, ByteReader& r) {
  if (r.Unread() < 10) r.TopUp();
  const uint8_t* p = r.Next();
  const int32_t n = r.Unread();
  int32_t i = 0;
  // Up to eight bytes at a time: the accumulator holds 64 bits.
  while (j.bitCount <= 55 && i < n) {
    const uint8_t b = p[i];
    if (b != 0xFF) {
      j.acc = j.acc << 8 | b;
      j.accFF <<= 8;
      ++i;
    } else {
      // 0xFF 0x00 is a stuffed 0xFF; 0xFF and anything else is a marker,
      // which stops the filling unconsumed.
      if (i + 1 >= n || p[i + 1] != 0) break;
      j.acc = j.acc << 8 | 0xFF;
      j.accFF = j.accFF << 8 | 1;
      i += 2;
    }
    j.bitCount += 8;
  }
  r.Advance(i);
}

inline uint32_t Peek(JpegState& j, ByteReader& r, int n) {
  if (j.bitCount < n) {
    Fill(j, r);
    if (j.bitCount == 0) ImgFail(IMG_E_CORRUPT);
    if (j.bitCount < n) return uint32_t(j.acc & ((1u << j.bitCount) - 1)) << (n - j.bitCount);
  }
  return uint32_t(j.acc >> (j.bitCount - n)) & ((1u << n) - 1);
}

inline void Drop(JpegState& j, int n) { j.bitCount = j.bitCount > n ? j.bitCount - n : 0; }

inline int32_t Extend(uint32_t v, int s) { return v < (1u << (s - 1)) ? int32_t(v) - (1 << s) + 1 : int32_t(v); }

// Bit-by-bit decoding with the canonical table.
int32_t SlowDecode(JpegState& j, ByteReader& r, const JpegHuffman& t) {
  const uint32_t bits = Peek(j, r, 16);
  for (int l = 1; l <= 16; ++l) {
    const int32_t code = int32_t(bits >> (16 - l));
    if (code <= t.maxCode[l]) {
      const int32_t idx = t.valOffset[l] + code;
      if (idx < 0 || idx >= t.n) ImgFail(IMG_E_CORRUPT);
      Drop(j, l);
      return t.values[idx];
    }
  }
  ImgFail(IMG_E_CORRUPT);
}

// The restart handling after an MCU.
inline void AfterMcu(JpegState& j, ByteReader& r) {
  if (!j.restartInterval) return;
  if (++j.restartCount < j.restartInterval) return;
  j.bitCount = 0;
  j.acc = j.accFF = 0;
  const int a = r.GetByte();
  const int b = r.GetByte();
  if (a == 0xFF && b >= 0xD0 && b <= 0xD7) {
    std::memset(j.pred, 0, sizeof j.pred);
    j.restartCount = 0;
  }
}

// One block of component c into out (natural order), or only its DC
// prediction when out is null.
void DecodeBlock(JpegState& j, ByteReader& r, int c, int16_t* out) {
  const JpegComponent& comp = j.comp[c];
  const uint16_t* q = j.q16[comp.tq];
  const uint16_t de = j.dcLookup[comp.dc][Peek(j, r, kDcLookupBits)];
  int32_t s;
  if (de) {
    Drop(j, de >> 8);
    s = de & 0xFF;
  } else {
    s = SlowDecode(j, r, j.huff[comp.dc]);
  }
  int32_t diff = 0;
  if (s) {
    if (s > 16) ImgFail(IMG_E_CORRUPT);
    diff = Extend(Peek(j, r, s), s);
    Drop(j, s);
  }
  j.pred[c] = int16_t(j.pred[c] + diff);
  int16_t dummy[64];
  int16_t* o = out ? out : dummy;
  std::memset(o, 0, 64 * sizeof(int16_t));
  o[0] = int16_t(int32_t(j.pred[c]) * q[0]);
  const uint32_t* lut = j.lookup[comp.ac];
  const JpegHuffman& ac = j.huff[4 + comp.ac];
  for (int k = 1; k < 64;) {
    const uint32_t e = lut[Peek(j, r, kLookupBits)];
    int32_t C = int8_t(e & 0xFF);
    int32_t run = (e >> 8) & 15;
    const int L = int((e >> 12) & 15);
    int32_t v;
    if (C < 100) {
      Drop(j, L);
      v = C;
    } else if (C == kCEob) {
      Drop(j, L);
      break;
    } else if (C == kCLong) {
      const int32_t rs = SlowDecode(j, r, ac);
      if (rs == 0) break;
      run = rs >> 4;
      const int sz = rs & 15;
      if (sz == 0 && run != 15) ImgFail(IMG_E_CORRUPT);
      v = 0;
      if (sz) {
        v = Extend(Peek(j, r, sz), sz);
        Drop(j, sz);
      }
    } else if (C == kCSizeZero) {
      ImgFail(IMG_E_CORRUPT);
    } else {
      const int sz = C - 100;
      Drop(j, L);
      v = Extend(Peek(j, r, sz), sz);
      Drop(j, sz);
    }
    if (k + run > 63) ImgFail(IMG_E_CORRUPT);
    k += run;
    o[kJpegZigzag[k]] = int16_t(v * int32_t(q[k]));
    ++k;
  }
}

}  // namespace

bool JpegCanonical(JpegHuffman& t) {
  int32_t code = 0, idx = 0;
  for (int l = 1; l <= 16; ++l) {
    t.valOffset[l] = idx - code;
    if (t.counts[l]) {
      code += t.counts[l];
      idx += t.counts[l];
      if (code > (1 << l)) return false;
      t.maxCode[l] = code - 1;
    } else {
      t.maxCode[l] = -1;
    }
    code <<= 1;
  }
  t.maxCode[17] = 0x7FFFFFFF;
  return true;
}

void JpegBuildLookup(const JpegHuffman& t, uint32_t* out) {
  for (int p = 0; p < kLookupSize; ++p) out[p] = uint32_t(kCLong);
  int32_t code = 0, idx = 0;
  for (int l = 1; l <= kLookupBits; ++l) {
    for (int i = 0; i < t.counts[l]; ++i, ++code, ++idx) {
      const int rs = t.values[idx];
      const int run = rs >> 4, s = rs & 15;
      const int first = code << (kLookupBits - l), count = 1 << (kLookupBits - l);
      for (int p = first; p < first + count; ++p) {
        int32_t C, R = run, L = l;
        if (rs == 0) {
          C = kCEob, R = 0;
        } else if (s == 0) {
          C = run == 15 ? 0 : kCSizeZero;
        } else if (l + s <= kLookupBits && s < kLookupValueSizes) {
          C = Extend(uint32_t(p >> (kLookupBits - l - s)) & ((1u << s) - 1), s);
          L = l + s;
        } else {
          C = 100 + s;
        }
        out[p] = uint32_t(C & 0xFF) | uint32_t(R) << 8 | uint32_t(L) << 12;
      }
    }
    code <<= 1;
  }
}

void JpegBuildDcLookup(const JpegHuffman& t, uint16_t* out) {
  std::memset(out, 0, sizeof(uint16_t) << kDcLookupBits);
  int32_t code = 0, idx = 0;
  for (int l = 1; l <= kDcLookupBits; ++l) {
    for (int i = 0; i < t.counts[l]; ++i, ++code, ++idx) {
      const int v = t.values[idx];
      if (v > 16) continue;  // left to the canonical decoding, which refuses it
      const int first = code << (kDcLookupBits - l), count = 1 << (kDcLookupBits - l);
      for (int p = first; p < first + count; ++p) out[p] = uint16_t(v | l << 8);
    }
    code <<= 1;
  }
}

void JpegStart(ImageDecoder& d) {
  JpegState& j = *d.jpeg;
  JpegEnd(d);
  bool used[4] = {};
  int n = 0;
  for (int c = 0; c < j.nf; ++c)
    if (!used[j.comp[c].ac]) used[j.comp[c].ac] = true, ++n;
  if (d.lib->pool.HolderAlloc(&j.lookupBlock, int64_t(n) * kLookupSize * 4 + kJpegAlignSlack)) ImgFail(IMG_E_HUFFMAN_MEMORY);
  auto* base = JpegAligned<uint32_t>(j.lookupBlock);
  int k = 0;
  for (int t = 0; t < 4; ++t) {
    j.lookup[t] = nullptr;
    if (!used[t]) continue;
    j.lookup[t] = base + k++ * kLookupSize;
    JpegBuildLookup(j.huff[4 + t], j.lookup[t]);
  }
  for (int t = 0; t < 4; ++t) JpegBuildDcLookup(j.huff[t], j.dcLookup[t]);
}

void JpegEnd(ImageDecoder& d) {
  JpegState& j = *d.jpeg;
  d.lib->pool.HolderFree(&j.lookupBlock);
  for (auto& l : j.lookup) l = nullptr;
}

void JpegRestart(ImageDecoder& d) {
  JpegState& j = *d.jpeg;
  d.rd.Seek(j.dataOffset, false);
  std::memset(j.pred, 0, sizeof j.pred);
  j.restartCount = 0;
  j.acc = j.accFF = 0;
  j.bitCount = 0;
}

void JpegDecodeMcu(ImageDecoder& d, int16_t* coef) {
  JpegState& j = *d.jpeg;
  for (int c = 0; c < j.nf; ++c) {
    const int nb = j.comp[c].h * j.comp[c].v;
    for (int b = 0; b < nb; ++b, coef += 64) DecodeBlock(j, d.rd, c, coef);
  }
  AfterMcu(j, d.rd);
}

void JpegSkipMcus(ImageDecoder& d, int32_t count) {
  JpegState& j = *d.jpeg;
  for (int32_t m = 0; m < count; ++m) {
    for (int c = 0; c < j.nf; ++c) {
      const int nb = j.comp[c].h * j.comp[c].v;
      for (int b = 0; b < nb; ++b) DecodeBlock(j, d.rd, c, nullptr);
    }
    AfterMcu(j, d.rd);
  }
}

JpegSnapshot JpegTakeSnapshot(ImageDecoder& d) {
  JpegState& j = *d.jpeg;
  JpegSnapshot s{};
  std::memcpy(s.pred, j.pred, sizeof s.pred);
  s.restartCount = uint16_t(j.restartCount > 0xFFFF ? 0xFFFF : j.restartCount);
  const int whole = j.bitCount / 8, rest = j.bitCount % 8;
  const uint64_t mask = whole >= 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * whole)) - 1;
  int64_t b = d.rd.Tell() - whole - std::popcount(j.accFF & mask & 0x0101010101010101u);
  // The offset is taken behind the partly read byte itself: when that byte was
  // a stuffed 0xFF its zero is not counted, so a restore reads the 0xFF again.
  if (rest && whole < 8 && ((j.accFF >> (8 * whole)) & 1)) --b;
  s.bitPos = uint32_t(8 * b + rest);
  return s;
}

void JpegRestore(ImageDecoder& d, const JpegSnapshot& s) {
  JpegState& j = *d.jpeg;
  const int64_t b = s.bitPos / 8;
  const int rest = int(s.bitPos % 8);
  d.rd.Seek(b - 1, false);
  j.acc = j.accFF = 0;
  j.bitCount = 0;
  Peek(j, d.rd, 8 - rest);
  Drop(j, 8 - rest);
  std::memcpy(j.pred, s.pred, sizeof s.pred);
  j.restartCount = s.restartCount;
}

}  // namespace zvimg
