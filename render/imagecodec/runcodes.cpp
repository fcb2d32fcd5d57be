// Lossless run and residual coders: 241 (8-bit), 30 (24-bit, channels coded
// one after another in every row) and 242 (32-bit pixel residuals).
#include "render/imagecodec/internal.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace zvcodec {

namespace {

struct RunState {
  int L = 255;  // last value
  int O = 0;    // the value before it
  int S = 2;    // mode 2, 3 or 4
  size_t R1 = 1, R2 = 1;
  bool operator==(const RunState&) const = default;
  void remember(size_t len) {
    if (len == R1) R2 = len;
    else R1 = len;
  }
  void see(int v) {
    if (v != L) { O = L; L = v; }
  }
};

enum Token { kCopy, kRunL, kRunO, kOne, kMany, kOneImplied };

// Prefixes by mode, in Token order (the implied run only in mode 4).
constexpr Prefix kMode2[5] = {P("0"), P("110"), P("10"), P("1110"), P("11110")};
constexpr Prefix kMode3[5] = {P("110"), P("1110"), P("11110"), P("10"), P("0")};
constexpr Prefix kMode4[6] = {P("110"), P("1110"), P("11110"), P("10"), P("11111"), P("0")};

Prefix TokenPrefix(int mode, Token t) {
  return mode == 2 ? kMode2[t] : mode == 3 ? kMode3[t] : kMode4[t];
}

// The code of every piece of a run length, 0-255, as PutCategory puts it
// (0 stands for the run to the row's end), and of every residual, by its
// byte: made when the code is compiled.
struct CategoryCodes {
  Prefix at[256];
};
constexpr CategoryCodes MakePieceCodes() {
  CategoryCodes c{};
  for (int p = 0; p < 256; ++p) c.at[p] = CategoryCode(CategoryTable::Runs, p == 0 ? -128 : (p % 2 ? p / 2 : -(p / 2)));
  return c;
}
constexpr CategoryCodes MakeResidualCodes() {
  CategoryCodes c{};
  for (int b = 0; b < 256; ++b) c.at[b] = CategoryCode(CategoryTable::Runs, static_cast<int8_t>(b));
  return c;
}
constexpr CategoryCodes kPieces = MakePieceCodes();
constexpr CategoryCodes kResiduals = MakeResidualCodes();

void PutRunLength(BitWriter& w, size_t len, bool toRowEnd) {
  if (toRowEnd) { Put(w, kPieces.at[0]); return; }
  for (; len >= 255; len -= 255) Put(w, kPieces.at[255]);
  Put(w, kPieces.at[len]);
}

// 0: the run reaches the end of the row; SIZE_MAX on bad data.
size_t ReadRunLength(BitReader& r) {
  size_t total = 0;
  for (;;) {
    int v = 0;
    bool escape = false;
    if (!ReadCategory(r, CategoryTable::Runs, &v, &escape) || escape) return SIZE_MAX;
    const size_t p = v == -128 ? 0 : v >= 0 ? size_t(2 * v + 1) : size_t(-2 * v);
    total += p;
    if (p != 255) return total;
  }
}

int Predict(const uint8_t* cur, const uint8_t* above, size_t i, bool firstRow) {
  if (firstRow) return i ? cur[i - 1] : 0;
  return i ? (above[i] + cur[i - 1]) >> 1 : above[0];
}

// The first j >= i below n where a[j] is not v (n when none).
size_t RunEnd(const uint8_t* a, int v, size_t i, size_t n) {
  if (v < 0 || v > 255) return i;
  return SameEnd(a, static_cast<uint8_t>(v), i, n);
}

// The row's pixels outside [lo, hi) are those of the row above.
void EncodeRunRow(BitWriter& w, RunState& st, const uint8_t* cur, const uint8_t* above, size_t n, bool firstRow,
                  size_t lo, size_t hi) {
  size_t i = 0;
  auto matchEnd = [&](size_t from) {
    if (from >= hi) return n;
    const size_t j = MatchEnd(cur, above, std::max(from, lo), hi);
    return j == hi ? n : j;
  };
  bool afterLiteral = false;
  auto runOf = [&](size_t from, int v) { return RunEnd(cur, v, from, n); };
  // The writer's state is asked after the row (asking drains its
  // accumulator); a full output only drops the bits that follow.
  while (i < n) {
    if (afterLiteral) {
      const size_t j = runOf(i, st.L);
      PutRunLength(w, j - i, j == n);
      st.remember(j - i);
      i = j;
      afterLiteral = false;
      continue;
    }
    if (cur[i] == above[i]) {
      const size_t j = matchEnd(i);
      Put(w, TokenPrefix(st.S, kCopy));
      PutRunLength(w, j - i, j == n);
      st.see(cur[j - 1]);
      i = j;
      continue;
    }
    if (cur[i] == st.L) {
      const size_t j = runOf(i, st.L);
      Put(w, TokenPrefix(st.S, kRunL));
      PutRunLength(w, j - i, j == n);
      st.remember(j - i);
      i = j;
      continue;
    }
    if (cur[i] == st.O && std::abs(cur[i] - st.L) >= 8) {
      std::swap(st.O, st.L);
      Put(w, TokenPrefix(st.S, kRunO));
      st.S = 2;
      const size_t j = runOf(i, st.L);
      PutRunLength(w, j - i, j == n);
      st.remember(j - i);
      i = j;
      continue;
    }
    // A literal sequence.
    const size_t start = i;
    st.see(cur[i++]);
    while (i < n) {
      if (i - start == 1 ? cur[i] == cur[i - 1]
                         : (i + 1 < n && cur[i] == cur[i - 1] && cur[i + 1] == cur[i - 1]))
        break;
      st.see(cur[i++]);
    }
    auto residual = [&](size_t k) {
      Put(w, kResiduals.at[(cur[k] - Predict(cur, above, k, firstRow)) & 0xFF]);
    };
    if (i - start >= 2) {
      Put(w, TokenPrefix(st.S, kMany));
      for (size_t k = start; k < i; ++k) residual(k);
      PutEscape(w);
      st.S = 3;
    } else {
      if (st.S == 4 && i < n && runOf(i, st.L) - i == st.R2) {
        Put(w, TokenPrefix(4, kOneImplied));
        residual(start);
        st.R1 = st.R2;
        i += st.R2;
        continue;
      }
      Put(w, TokenPrefix(st.S, kOne));
      residual(start);
      st.S = 4;
    }
    afterLiteral = i < n;
  }
}

ImageDecodeResult DecodeRunRow(BitReader& r, RunState& st, uint8_t* cur, const uint8_t* above, size_t n, bool firstRow) {
  size_t i = 0;
  bool afterLiteral = false;
  auto fill = [&](size_t len, int v) {
    if (len == 0) len = n - i;
    if (len > n - i) return false;
    std::memset(cur + i, v, len);
    i += len;
    return true;
  };
  auto literal = [&]() {
    int v = 0;
    bool escape = false;
    if (!ReadCategory(r, CategoryTable::Runs, &v, &escape)) return -1;
    if (escape) return -2;
    cur[i] = static_cast<uint8_t>(Predict(cur, above, i, firstRow) + v);
    st.see(cur[i]);
    ++i;
    return 0;
  };
  auto fail = [&]() { return r.failed() ? ImageDecodeResult::Truncated : ImageDecodeResult::Corrupt; };
  while (i < n) {
    if (afterLiteral) {
      const size_t start = i;
      const size_t len = ReadRunLength(r);
      if (len == SIZE_MAX || !fill(len, st.L)) return fail();
      st.remember(i - start);
      afterLiteral = false;
      continue;
    }
    const int token = st.S == 4 ? ReadPrefix(r, kMode4, 6) : ReadPrefix(r, st.S == 2 ? kMode2 : kMode3, 5);
    if (token < 0) return fail();
    const size_t start = i;
    switch (token) {
      case kCopy: {
        const size_t len = ReadRunLength(r);
        if (len == SIZE_MAX) return fail();
        const size_t m = len ? len : n - i;
        if (m > n - i) return ImageDecodeResult::Corrupt;
        std::memcpy(cur + i, above + i, m);
        i += m;
        st.see(cur[i - 1]);
        break;
      }
      case kRunO:
        std::swap(st.O, st.L);
        st.S = 2;
        [[fallthrough]];
      case kRunL: {
        const size_t len = ReadRunLength(r);
        if (len == SIZE_MAX || !fill(len, st.L)) return fail();
        st.remember(i - start);
        break;
      }
      case kMany: {
        for (;;) {
          if (i >= n) {
            // Only the end code may follow.
            int v = 0;
            bool escape = false;
            if (!ReadCategory(r, CategoryTable::Runs, &v, &escape) || !escape) return fail();
            break;
          }
          const int got = literal();
          if (got == -1) return fail();
          if (got == -2) break;
        }
        if (i - start < 2) return ImageDecodeResult::Corrupt;
        st.S = 3;
        afterLiteral = i < n;
        break;
      }
      case kOne:
        if (literal() != 0) return fail();
        st.S = 4;
        afterLiteral = i < n;
        break;
      case kOneImplied:
        if (literal() != 0) return fail();
        if (st.R2 > n - i || st.R2 == 0) return ImageDecodeResult::Corrupt;
        std::memset(cur + i, st.L, st.R2);
        i += st.R2;
        st.R1 = st.R2;
        break;
      default:
        return ImageDecodeResult::Corrupt;
    }
  }
  return ImageDecodeResult::Ok;
}

}  // namespace

size_t EncodeRuns(const Rows& rows, int channels, uint8_t* out, size_t cap) {
  const size_t n = size_t(rows.width);
  const size_t bpp = size_t(rows.bpp / 8);
  // The previous rows of channels 0-2 at n, 2n, 3n; the row's channels at
  // 4n, 5n, 6n, taken apart in one pass over its pixels.
  std::vector<uint8_t> buf(7 * n, 0);
  uint8_t* const chan = buf.data() + 4 * n;
  RunState st[3];
  // Whether channels 1 and 2 have channel 0's state and previous row.
  bool sameAsFirst[3] = {true, true, true};
  BitWriter w(out, cap);
  const size_t reserve = (14 * n + 14) / 8;
  const size_t rowBytes = n * bpp;
  for (int32_t r = 0; r < rows.height; ++r) {
    const uint8_t* px = rows.pixels(r);
    // Only the pixels [lo, hi) may differ from the row above (all of the
    // first row): only they are taken apart, and the channels' previous rows
    // (which the channel rows equal outside them) change only there. A row
    // equal to the one above it is its channels' previous rows again (blank
    // rows of a page, mostly).
    size_t lo = 0, hi = n;
    if (r > 0) {
      const uint8_t* prev = rows.pixels(r - 1);
      const size_t first = MatchEnd(px, prev, 0, rowBytes);
      if (first == rowBytes) {
        lo = hi = n;
      } else {
        lo = first / bpp;
        hi = (MatchStart(px, prev, first, rowBytes) - 1) / bpp + 1;
      }
    }
    if (channels == 3 && bpp == 3) {
      for (size_t i = lo; i < hi; ++i) {
        chan[i] = px[3 * i];
        chan[n + i] = px[3 * i + 1];
        chan[2 * n + i] = px[3 * i + 2];
      }
    } else if (!(channels == 1 && bpp == 1)) {
      for (int c = 0; c < channels; ++c)
        for (size_t i = lo; i < hi; ++i) chan[size_t(c) * n + i] = px[i * bpp + size_t(c)];
    }
    size_t firstFrom = 0, firstSize = 0;  // channel 0's bytes of this row
    for (int c = 0; c < channels; ++c) {
      if (w.remaining() < reserve) return 0;
      // A row of one-byte pixels is its own channel.
      uint8_t* above = buf.data() + n * size_t(1 + c);
      const uint8_t* cur = channels == 1 && bpp == 1 ? px : chan + size_t(c) * n;
      const size_t from = w.pos();
      // A channel whose state and previous row are channel 0's and whose
      // row is too (grey pixels) codes to channel 0's bytes: whole bytes, as
      // every channel row of a 24-bit row ends at a byte.
      const bool repeat = c > 0 && sameAsFirst[c] && std::memcmp(cur + lo, chan + lo, hi - lo) == 0;
      if (repeat) {
        w.repeat(firstFrom, firstSize);
        st[c] = st[0];
      } else {
        EncodeRunRow(w, st[c], cur, above, n, r == 0, lo, hi);
        if (channels > 1) w.flush();
      }
      if (hi > lo) std::memcpy(above + lo, cur + lo, hi - lo);
      if (w.failed()) return 0;
      if (c == 0) {
        firstFrom = from;
        firstSize = w.pos() - from;
      } else if (!repeat) {
        sameAsFirst[c] = st[c] == st[0] && std::memcmp(above, buf.data() + n, n) == 0;
      }
    }
  }
  w.flush();
  return w.failed() ? 0 : w.pos();
}

ImageDecodeResult DecodeRuns(const uint8_t* in, size_t size, int channels, const Target& t) {
  const size_t n = size_t(t.width);
  const size_t bpp = size_t(t.bpp / 8);
  std::vector<uint8_t> buf(4 * n, 0);
  RunState st[3];
  BitReader r(in, size);
  for (int32_t row = 0; row < t.height; ++row) {
    uint8_t* px = t.row(row);
    for (int c = 0; c < channels; ++c) {
      uint8_t* cur = buf.data();
      uint8_t* above = buf.data() + n * size_t(1 + c);
      ImageDecodeResult res = DecodeRunRow(r, st[c], cur, above, n, row == 0);
      if (res != ImageDecodeResult::Ok) return res;
      for (size_t i = 0; i < n; ++i) px[i * bpp + size_t(c)] = cur[i];
      std::memcpy(above, cur, n);
      if (channels > 1) r.align();
    }
  }
  return ImageDecodeResult::Ok;
}

// ---- Method 242 -----------------------------------------------------------

size_t EncodePixelDelta(const Rows& rows, uint8_t* out, size_t cap) {
  BitWriter w(out, cap);
  const size_t reserve = (42 * size_t(rows.width) + 14) / 8;
  for (int32_t r = 0; r < rows.height; ++r) {
    if (w.remaining() < reserve) return 0;
    const uint8_t* px = rows.pixels(r);
    const uint8_t* up = r ? rows.pixels(r - 1) : nullptr;
    for (int32_t i = 0; i < rows.width; ++i)
      for (int b = 0; b < 3; ++b) {
        const int left = i ? px[size_t(i - 1) * 4 + size_t(b)] : 0;
        const int pred = up ? (up[size_t(i) * 4 + size_t(b)] + left) >> 1 : left;
        PutCategory(w, CategoryTable::Pixel, static_cast<int8_t>((px[size_t(i) * 4 + size_t(b)] - pred) & 0xFF));
      }
    if (w.failed()) return 0;
  }
  w.flush();
  return w.failed() ? 0 : w.pos();
}

ImageDecodeResult DecodePixelDelta(const uint8_t* in, size_t size, const Target& t) {
  BitReader r(in, size);
  for (int32_t row = 0; row < t.height; ++row) {
    uint8_t* px = t.row(row);
    const uint8_t* up = row ? t.row(row - 1) : nullptr;
    for (int32_t i = 0; i < t.width; ++i) {
      for (int b = 0; b < 3; ++b) {
        int v = 0;
        if (!ReadCategory(r, CategoryTable::Pixel, &v))
          return r.failed() ? ImageDecodeResult::Truncated : ImageDecodeResult::Corrupt;
        const int left = i ? px[size_t(i - 1) * 4 + size_t(b)] : 0;
        const int pred = up ? (up[size_t(i) * 4 + size_t(b)] + left) >> 1 : left;
        px[size_t(i) * 4 + size_t(b)] = static_cast<uint8_t>(pred + v);
      }
      px[size_t(i) * 4 + 3] = 0;
    }
  }
  return ImageDecodeResult::Ok;
}

}  // namespace zvcodec
