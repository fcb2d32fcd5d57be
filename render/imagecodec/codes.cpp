// Prefix codes, the canonical byte tables, category codes, row fetch and the
// 4 x 4 block transform shared by the image methods.
#include "render/imagecodec/internal.h"

#include <cstring>

namespace zvcodec {

int ReadPrefix(BitReader& r, const Prefix* codes, int count) {
  // The codes are short: the longest one's bits are looked at together, and
  // the shortest code they start with (the first of the table among equals)
  // is taken, as reading bit by bit and matching after each bit would.
  int maxLen = 0;
  for (int i = 0; i < count; ++i) maxLen = codes[i].length > maxLen ? codes[i].length : maxLen;
  if (maxLen > 25) {
    uint32_t bits = 0;
    for (int len = 1; len <= maxLen; ++len) {
      bits |= static_cast<uint32_t>(r.bit()) << (len - 1);
      if (r.failed()) return -1;
      for (int i = 0; i < count; ++i)
        if (codes[i].length == len && codes[i].bits == bits) return i;
    }
    return -1;
  }
  const size_t available = r.available();
  const uint32_t bits = r.peek(maxLen);
  int best = -1;
  for (int i = 0; i < count; ++i) {
    const int len = codes[i].length;
    if (len < 1 || size_t(len) > available || (best >= 0 && len >= codes[best].length)) continue;
    if ((bits & ((1u << len) - 1u)) == codes[i].bits) best = i;
  }
  if (best >= 0) {
    r.skip(size_t(codes[best].length));
    return best;
  }
  // None: the bits of the longest code are taken, or the data ended first.
  if (size_t(maxLen) > available) {
    r.exhaust();
  } else {
    r.skip(size_t(maxLen));
  }
  return -1;
}

namespace {

struct Canonical {
  uint16_t code[256];   // by byte value, bit-reversed for LSB-first packing
  uint8_t length[256];
  int first[13], count[13], offset[13];
  uint8_t symbol[256];  // i-th code -> byte value
};

Canonical Build(const int (&counts)[13]) {
  Canonical c{};
  for (int i = 0; i < 256; ++i) {
    int k = (i + 1) / 2;
    c.symbol[i] = static_cast<uint8_t>(i == 0 ? 0 : (i % 2 ? k : 256 - k));
  }
  int code = 0, index = 0;
  for (int len = 1; len <= 12; ++len) {
    c.first[len] = code;
    c.count[len] = counts[len];
    c.offset[len] = index;
    for (int j = 0; j < counts[len]; ++j, ++index, ++code) {
      uint16_t rev = 0;
      for (int b = 0; b < len; ++b)
        if (code & (1 << (len - 1 - b))) rev |= static_cast<uint16_t>(1u << b);
      c.code[c.symbol[index]] = rev;
      c.length[c.symbol[index]] = static_cast<uint8_t>(len);
    }
    code <<= 1;
  }
  return c;
}

const Canonical& Table(CanonicalTable t) {
  static const Canonical grey = Build({0, 0, 2, 1, 1, 3, 4, 5, 6, 12, 14, 24, 184});
  static const Canonical colour = Build({0, 0, 1, 2, 2, 4, 4, 7, 9, 14, 17, 24, 172});
  return t == CanonicalTable::Grey ? grey : colour;
}

}  // namespace

void PutCanonical(BitWriter& w, CanonicalTable t, uint8_t value) {
  const Canonical& c = Table(t);
  w.put(c.code[value], c.length[value]);
}

const ByteCodes& CanonicalCodes(CanonicalTable t) {
  static const auto make = [](CanonicalTable which) {
    ByteCodes b{};
    const Canonical& c = Table(which);
    for (int v = 0; v < 256; ++v) {
      b.bits[v] = c.code[v];
      b.length[v] = c.length[v];
    }
    return b;
  };
  static const ByteCodes grey = make(CanonicalTable::Grey), colour = make(CanonicalTable::Colour);
  return t == CanonicalTable::Grey ? grey : colour;
}

namespace {

// What PutCategory writes for every value of the block table, by its byte.
constexpr ByteCodes MakeBlockCategoryCodes() {
  ByteCodes b{};
  for (int v = -128; v < 128; ++v) {
    const Prefix c = CategoryCode(CategoryTable::Block, v);
    b.bits[uint8_t(v)] = static_cast<uint16_t>(c.bits);
    b.length[uint8_t(v)] = static_cast<uint8_t>(c.length);
  }
  return b;
}
constexpr ByteCodes kBlockCategoryCodes = MakeBlockCategoryCodes();

}  // namespace

const ByteCodes& BlockCategoryCodes() { return kBlockCategoryCodes; }

int ReadCanonical(BitReader& r, CanonicalTable t) {
  const Canonical& c = Table(t);
  // The twelve bits a code can have, looked at together; the code's first
  // bit is its highest.
  const size_t available = r.available();
  const uint32_t bits = r.peek(12);
  int code = 0;
  for (int len = 1; len <= 12; ++len) {
    if (size_t(len) > available) {
      r.exhaust();
      return -1;
    }
    code = (code << 1) | static_cast<int>((bits >> (len - 1)) & 1u);
    int d = code - c.first[len];
    if (d >= 0 && d < c.count[len]) {
      r.skip(size_t(len));
      return c.symbol[c.offset[len] + d];
    }
  }
  r.skip(12);
  return -1;
}

void PutEscape(BitWriter& w) { Put(w, kRunCodes[9]); }

bool ReadCategory(BitReader& r, CategoryTable t, int* v, bool* escape) {
  int count = 0;
  const Prefix* codes = Codes(t, &count);
  int k = ReadPrefix(r, codes, count);
  if (escape) *escape = false;
  if (k < 0) return false;
  if (k == 9) {
    if (!escape) return false;
    *escape = true;
    *v = 0;
    return true;
  }
  if (k == 8) { *v = -128; return true; }
  if (k == 0) { *v = 0; return true; }
  int e = static_cast<int>(r.get(k));
  if (r.failed()) return false;
  *v = (e >> (k - 1)) & 1 ? e : e + 1 - (1 << k);
  return true;
}

size_t FetchPackedRow(const Rows& rows, int32_t i, uint8_t* out, bool invert) {
  const uint8_t* src = rows.row(i);
  size_t bitOffset = size_t(rows.x) * size_t(rows.bpp);
  size_t nbits = size_t(rows.width) * size_t(rows.bpp);
  size_t nbytes = (nbits + 7) / 8;
  size_t first = bitOffset / 8;
  size_t last = (bitOffset + nbits - 1) / 8;  // last source byte holding a pixel
  unsigned sh = static_cast<unsigned>(bitOffset % 8);
  uint8_t flip = invert ? 0xFF : 0x00;
  for (size_t k = 0; k < nbytes; ++k) {
    unsigned hi = static_cast<uint8_t>(src[first + k] ^ flip);
    unsigned lo = (sh && first + k + 1 <= last) ? static_cast<uint8_t>(src[first + k + 1] ^ flip) : 0u;
    out[k] = static_cast<uint8_t>((hi << sh) | (sh ? lo >> (8 - sh) : 0u));
  }
  if (nbits % 8) out[nbytes - 1] &= static_cast<uint8_t>(0xFF00u >> (nbits % 8));
  return nbytes;
}

void InverseBlock(const int y[16], const int shift[16], int x[16]) {
  int t[16], p[16];
  for (int k = 0; k < 16; ++k) t[kBlockBasis[k]] = y[k] * (1 << shift[k]);
  BlockTransform(t, p);
  for (int i = 0; i < 16; ++i) x[i] = (p[i] + 8) >> 4;
}

}  // namespace zvcodec
