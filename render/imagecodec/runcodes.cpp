// Lossless run and residual coders: 241 (8-bit), 30 (24-bit, channels coded
// one after another in every row) and 242 (32-bit pixel residuals).
#include "render/imagecodec/internal.h"
#include "render/imagecodec/pixelsplit.h"
#include "render/imagecodec/spanscan.h"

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

// Every mode's prefixes in one table (modes 0 and 1 unused), one load a
// token.
struct TokenPrefixes {
  Prefix at[5][6];
  constexpr TokenPrefixes() : at{} {
    for (int t = 0; t < 6; ++t) {
      if (t < 5) at[2][t] = kMode2[t];
      if (t < 5) at[3][t] = kMode3[t];
      at[4][t] = kMode4[t];
    }
  }
};
constexpr TokenPrefixes kTokenPrefixes{};

inline Prefix TokenPrefix(int mode, Token t) { return kTokenPrefixes.at[mode][t]; }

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

// The codes here are whole (their bits above the length 0). W is the
// writer (BitWriter) or a row's writer (BitWriter::Row).
template <typename W>
[[gnu::always_inline]] inline void PutCode(W& w, Prefix p) { w.code(p.bits, p.length); }

template <typename W>
[[gnu::always_inline]] inline void PutRunLength(W& w, size_t len, bool toRowEnd) {
  if (toRowEnd) { PutCode(w, kPieces.at[0]); return; }
  for (; len >= 255; len -= 255) PutCode(w, kPieces.at[255]);
  PutCode(w, kPieces.at[len]);
}

// A token's prefix and its run length: the prefix and the length's first
// piece as one code (at most 5 + 14 bits).
template <typename W>
[[gnu::always_inline]] inline void PutTokenRun(W& w, Prefix prefix, size_t len, bool toRowEnd) {
  const Prefix first = kPieces.at[toRowEnd ? 0 : len >= 255 ? 255 : len];
  w.code(prefix.bits | first.bits << prefix.length, prefix.length + first.length);
  if (!toRowEnd && len >= 255) PutRunLength(w, len - 255, false);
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

// The token loop's scans. The 24-bit coder's channel rows lie in its own
// block, with sixteen bytes more after its last row (Padded): they are
// scanned by the padded scans. The 8-bit coder's rows are the caller's,
// scanned by the row scans.
template <bool Padded>
[[gnu::always_inline]] inline size_t RowMatchEnd(const uint8_t* a, const uint8_t* b, size_t i, size_t n) {
  if constexpr (Padded) return PaddedMatchEnd(a, b, i, n);
  return MatchEnd(a, b, i, n);
}
// The first j >= i below n where a[j] is not v (n when none); v is a byte
// (a channel's last or earlier value).
template <bool Padded>
[[gnu::always_inline]] inline size_t RunEnd(const uint8_t* a, int v, size_t i, size_t n) {
  if constexpr (Padded) return PaddedSameEnd(a, static_cast<uint8_t>(v), i, n);
  return SameEnd(a, static_cast<uint8_t>(v), i, n);
}

// Whether a row's writer ran out of room (the row is coded again).
inline bool RowOver(const BitWriter&) { return false; }
inline bool RowOver(const BitWriter::Row& w) { return w.over; }

// The row's pixels outside [lo, hi) are those of the row above; with Flush
// the row's last incomplete byte goes out after it. The run state is held
// in variables of its own through the row and stored after it, unless the
// row's writer ran out of room (the row is then coded again from the state
// before it).
template <bool Padded, bool Flush, typename W>
[[gnu::always_inline]] inline void RowTokens(W& w, RunState& st, const uint8_t* cur, const uint8_t* above, size_t n,
                                             bool firstRow, size_t lo, size_t hi) {
  int L = st.L, O = st.O, S = st.S;
  size_t R1 = st.R1, R2 = st.R2;
  size_t i = 0;
  // The state's updates (RunState::see, RunState::remember).
#define ZV_SEE(x) do { const int see_ = (x); if (see_ != L) { O = L; L = see_; } } while (0)
#define ZV_REMEMBER(x) do { const size_t len_ = (x); if (len_ == R1) R2 = len_; else R1 = len_; } while (0)
#define ZV_RESIDUAL(k) PutCode(w, kResiduals.at[(cur[k] - Predict(cur, above, k, firstRow)) & 0xFF])
  // The writer's state is asked after the row (asking drains its
  // accumulator); a full output only drops the bits that follow.
  while (i < n) {
    const int v = cur[i];
    if (v == above[i]) {
      size_t j = n;
      if (i < hi) {
        j = RowMatchEnd<Padded>(cur, above, std::max(i, lo), hi);
        if (j == hi) j = n;
      }
      PutTokenRun(w, TokenPrefix(S, kCopy), j - i, j == n);
      ZV_SEE(cur[j - 1]);
      i = j;
      continue;
    }
    if (v == L) {
      const size_t j = RunEnd<Padded>(cur, L, i, n);
      PutTokenRun(w, TokenPrefix(S, kRunL), j - i, j == n);
      ZV_REMEMBER(j - i);
      i = j;
      continue;
    }
    if (v == O && std::abs(v - L) >= 8) {
      std::swap(O, L);
      const Prefix prefix = TokenPrefix(S, kRunO);
      S = 2;
      const size_t j = RunEnd<Padded>(cur, L, i, n);
      PutTokenRun(w, prefix, j - i, j == n);
      ZV_REMEMBER(j - i);
      i = j;
      continue;
    }
    // A literal sequence.
    const size_t start = i;
    ZV_SEE(cur[i]);
    ++i;
    while (i < n) {
      if (i - start == 1 ? cur[i] == cur[i - 1]
                         : (i + 1 < n && cur[i] == cur[i - 1] && cur[i + 1] == cur[i - 1]))
        break;
      ZV_SEE(cur[i]);
      ++i;
    }
    if (i - start >= 2) {
      PutCode(w, TokenPrefix(S, kMany));
      for (size_t k = start; k < i; ++k) ZV_RESIDUAL(k);
      PutCode(w, kRunCodes[9]);  // the escape
      S = 3;
    } else {
      if (S == 4 && i < n && RunEnd<Padded>(cur, L, i, n) - i == R2) {
        PutCode(w, TokenPrefix(4, kOneImplied));
        ZV_RESIDUAL(start);
        R1 = R2;
        i += R2;
        continue;
      }
      PutCode(w, TokenPrefix(S, kOne));
      ZV_RESIDUAL(start);
      S = 4;
    }
    // A literal sequence before the row's end is followed by a run of its
    // last value (no prefix).
    if (i < n) {
      const size_t j = RunEnd<Padded>(cur, L, i, n);
      PutRunLength(w, j - i, j == n);
      ZV_REMEMBER(j - i);
      i = j;
    }
  }
#undef ZV_SEE
#undef ZV_REMEMBER
#undef ZV_RESIDUAL
  if constexpr (Flush) w.flush();
  if (!RowOver(w)) {
    st.L = L;
    st.O = O;
    st.S = S;
    st.R1 = R1;
    st.R2 = R2;
  }
}

// The writer's own path of a channel row (near the capacity), out of line.
template <bool Padded, bool Flush>
[[gnu::noinline]] void EncodeRunRowChecked(BitWriter& w, RunState& st, const uint8_t* cur, const uint8_t* above,
                                           size_t n, bool firstRow, size_t lo, size_t hi) {
  RowTokens<Padded, Flush>(w, st, cur, above, n, firstRow, lo, hi);
}

// A channel row, and with Flush its last incomplete byte. The row is coded
// with its state and the writer's accumulator and place in variables of
// its own (a row's writer, no test of the room but one a word), in line in
// the coder's row loop, and again through the writer itself only where the
// room left is too small for it (near the capacity: the writer's bytes and
// failure are the answer).
template <bool Padded, bool Flush>
[[gnu::always_inline]] inline void EncodeRunRow(BitWriter& w, RunState& st, const uint8_t* cur, const uint8_t* above,
                                                size_t n, bool firstRow, size_t lo, size_t hi) {
  BitWriter::Row f;
  if (w.rowStart(f)) {
    RowTokens<Padded, Flush>(f, st, cur, above, n, firstRow, lo, hi);
    if (!f.over) {
      w.rowEnd(f);
      return;
    }
  }
  EncodeRunRowChecked<Padded, Flush>(w, st, cur, above, n, firstRow, lo, hi);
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

namespace {

// Method 241: rows of one-byte pixels, each its own channel row.
size_t EncodeGreyRuns(const Rows& rows, uint8_t* out, size_t cap) {
  const size_t n = size_t(rows.width);
  std::vector<uint8_t> above(n, 0);
  RunState st;
  BitWriter w(out, cap);
  const size_t reserve = (14 * n + 14) / 8;
  for (int32_t r = 0; r < rows.height; ++r) {
    const uint8_t* px = rows.pixels(r);
    // Only the pixels [lo, hi) differ from the row above (all of the first
    // row); a row equal to the one above is the previous row again.
    size_t lo = 0, hi = n;
    if (r > 0) {
      lo = MatchEnd(px, above.data(), 0, n);
      hi = lo == n ? n : MatchStart(px, above.data(), lo, n);
    }
    if (w.remaining() < reserve) return 0;
    EncodeRunRow<false, false>(w, st, px, above.data(), n, r == 0, lo, hi);
    if (hi > lo) std::memcpy(above.data() + lo, px + lo, hi - lo);
    if (w.failed()) return 0;
  }
  w.flush();
  return w.failed() ? 0 : w.pos();
}

// The code of a channel row equal to the row above in mode 2, 3 or 4: the
// copy's prefix and the run to the row's end.
constexpr Prefix CopiedRow(int mode) {
  const Prefix p = mode == 2 ? kMode2[kCopy] : mode == 3 ? kMode3[kCopy] : kMode4[kCopy];
  return Prefix{p.bits | kPieces.at[0].bits << p.length, p.length + kPieces.at[0].length};
}
constexpr Prefix kCopiedRow[5] = {{0, 0}, {0, 0}, CopiedRow(2), CopiedRow(3), CopiedRow(4)};

// Method 30: 24-bit rows, each row's three channels coded one after another,
// each channel row ending at a byte.
size_t EncodeColourRuns(const Rows& rows, uint8_t* out, size_t cap) {
  const size_t n = size_t(rows.width);
  // Each channel's previous row (at n, 2n, 3n) and current row (4n, 5n,
  // 6n), and the spare rows of channels 1 and 2 (7n, 8n). Outside the
  // pixels that changed a channel's current row is its previous row, so
  // only the changed pixels are taken apart and copied.
  // Sixteen bytes more after them for the token loop's scans.
  std::vector<uint8_t> buf(9 * n + 16, 0);
  uint8_t* ownAbove[3] = {buf.data() + n, buf.data() + 2 * n, buf.data() + 3 * n};
  uint8_t* ownCur[3] = {buf.data() + 4 * n, buf.data() + 5 * n, buf.data() + 6 * n};
  uint8_t* spare[3] = {nullptr, buf.data() + 7 * n, buf.data() + 8 * n};
  // A channel shared with channel 0 (shared[c]) has channel 0's state and
  // previous row, and uses channel 0's rows: its row codes to channel 0's
  // bytes, which are written again (grey pixels: black text and grey shapes
  // leave channels 1 and 2 shared for most rows). It takes rows of its own
  // when a row's pixels part from channel 0's, and shares again when its
  // state and previous row meet channel 0's.
  uint8_t* above[3] = {ownAbove[0], ownAbove[0], ownAbove[0]};
  uint8_t* cur[3] = {ownCur[0], ownCur[0], ownCur[0]};
  bool shared[3] = {true, true, true};
  RunState st[3];
  BitWriter w(out, cap);
  const size_t reserve = (14 * n + 14) / 8;
  const size_t rowBytes = n * 3;
  // A row's first byte that differs from the row above, when a look ahead
  // found it.
  int32_t knownRow = -1;
  size_t knownFirst = 0;
  // Row r's pixels are at row0 + r x step. When the rows follow one another
  // in memory without padding, a stretch of rows each equal to the row
  // before it is one run of bytes equal to the bytes a row earlier, which is
  // compared as one span.
  const uint8_t* const row0 = rows.pixels(0);
  const ptrdiff_t step = rows.height > 1 ? rows.pixels(1) - row0 : 0;
  const bool contiguous = step == ptrdiff_t(rowBytes);
  // The paths of the row compare and the splits, chosen once and called
  // directly (a call through their choosing functions asks on every row).
  static const GreySplit takeGrey = TakeGreyPixelsShuffled() ? TakeGreyPixelsShuffled() : &TakeGreyPixelsPlain;
  static const ColourSplit takeColour =
      TakeColourPixelsShuffled() ? TakeColourPixelsShuffled() : &TakeColourPixelsPlain;
  static const RowChangeScan rowChange = RowChangeWide() ? RowChangeWide() : &RowChangeNarrow;
  for (int32_t r = 0; r < rows.height; ++r) {
    const uint8_t* px = row0 + ptrdiff_t(r) * step;
    // Only the pixels [lo, hi) may differ from the row above (all of the
    // first row).
    size_t lo = 0, hi = n;
    if (r > 0) {
      const uint8_t* prev = px - step;
      // The first and one past the last byte that differ from the row above,
      // the first from a look ahead where it found it.
      size_t first, end;
      if (r == knownRow) {
        first = knownFirst;
        end = MatchStart(px, prev, first, rowBytes);
      } else {
        const RowChange d = rowChange(px, prev, rowBytes);
        first = d.first;
        end = d.end;
      }
      if (first == rowBytes) {
        // The row above again (blank rows of a page, mostly): every channel
        // row is one copy to the row's end, whose code depends on the
        // channel's mode only.
        // The three codes, each to a byte, go out as one word when the room
        // left holds the reserve of every channel row after them. The rows
        // after it that are the row above again code the same (a copy
        // leaves a channel's mode as it is, and from this row on its last
        // value is the row's last pixel): as many of them as the room left
        // holds go out with it, a word each.
        uint64_t code = 0;
        size_t count = 0;
        for (int c = 0; c < 3; ++c) {
          const Prefix p = kCopiedRow[st[c].S];
          code |= uint64_t(p.bits) << (8 * count);
          count += size_t(p.length + 7) / 8;
          st[c].see(above[c][n - 1]);
        }
        const size_t room = w.remaining();
        if (room >= reserve + count + 8) {
          const size_t most = (room - reserve - 8) / count;  // rows, this one included
          // The rows after this one that the look ahead may take.
          const size_t ahead = std::min(size_t(rows.height - 1 - r), most - 1);
          int32_t last = r;
          if (contiguous) {
            const size_t span = ahead * rowBytes;
            const size_t m = StretchMatchEnd(px, rowBytes, ahead);
            last = r + int32_t(m / rowBytes);
            if (m != span) {
              knownRow = last + 1;
              knownFirst = m % rowBytes;
            }
          } else {
            while (size_t(last - r) < ahead) {
              const uint8_t* next = px + ptrdiff_t(last + 1 - r) * step;
              const size_t m = MatchEnd(next, next - step, 0, rowBytes);
              if (m != rowBytes) {
                knownRow = last + 1;
                knownFirst = m;
                break;
              }
              ++last;
            }
          }
          w.bytesRepeated(code, count, size_t(last - r) + 1);
          r = last;
        } else if (room >= reserve + count) {
          w.bytes(code, count);
        } else {
          for (int c = 0; c < 3; ++c) {
            if (w.remaining() < reserve) return 0;
            Put(w, kCopiedRow[st[c].S]);
            w.flush();
          }
          if (w.failed()) return 0;
        }
        continue;
      }
      lo = first / 3;
      hi = (end - 1) / 3 + 1;
    }
    // Channel 0 taken apart, and whether channels 1 and 2 differ from it.
    // The grey pixels are channel 0's in every channel; the pixels from the
    // first that is not grey are taken apart in one pass, channels 1 and 2
    // into their own rows, or into the spare rows while they are shared.
    uint8_t* const c0 = cur[0];
    unsigned part[3] = {0, 0, 0};
    const size_t greyTo = takeGrey(px, lo, hi, c0);
    if (greyTo < hi) {
      const unsigned parts = takeColour(px, greyTo, hi, c0, shared[1] ? spare[1] : cur[1],
                                              shared[2] ? spare[2] : cur[2]);
      part[1] = parts & 1;
      part[2] = parts & 2;
    }
    for (int c = 1; c < 3; ++c) {
      if (shared[c]) {
        if (part[c] == 0) continue;
        // Rows of its own, channel 0's previous row (this row outside the
        // changed pixels).
        std::memcpy(ownAbove[c], ownAbove[0], n);
        std::memcpy(ownCur[c], ownAbove[0], n);
        above[c] = ownAbove[c];
        cur[c] = ownCur[c];
        shared[c] = false;
        std::memcpy(cur[c] + greyTo, spare[c] + greyTo, hi - greyTo);
      }
      std::memcpy(cur[c] + lo, c0 + lo, greyTo - lo);
    }
    // Channel 0's bytes of this row.
    if (w.remaining() < reserve) return 0;
    const size_t firstFrom = w.pos();
    EncodeRunRow<true, true>(w, st[0], c0, above[0], n, r == 0, lo, hi);
    std::memcpy(above[0] + lo, c0 + lo, hi - lo);
    if (w.failed()) return 0;
    const size_t firstSize = w.pos() - firstFrom;
    if (shared[1] && shared[2]) {
      // Channel 0's bytes twice more (black text, grey shapes): the room
      // is asked once for both channel rows, for the reserve before each
      // and its bytes, as a channel row at a time asks.
      if (w.remaining() < firstSize + std::max(reserve, firstSize)) return 0;
      w.repeatTwice(firstFrom, firstSize);
      st[1] = st[0];
      st[2] = st[0];
      continue;
    }
    for (int c = 1; c < 3; ++c) {
      if (w.remaining() < reserve) return 0;
      if (shared[c]) {
        w.repeat(firstFrom, firstSize);
        st[c] = st[0];
      } else {
        EncodeRunRow<true, true>(w, st[c], cur[c], above[c], n, r == 0, lo, hi);
        std::memcpy(above[c] + lo, cur[c] + lo, hi - lo);
        if (st[c] == st[0] && std::memcmp(above[c], above[0], n) == 0) {
          shared[c] = true;
          above[c] = above[0];
          cur[c] = cur[0];
        }
      }
      if (w.failed()) return 0;
    }
  }
  w.flush();
  return w.failed() ? 0 : w.pos();
}

}  // namespace

size_t EncodeRuns(const Rows& rows, int channels, uint8_t* out, size_t cap) {
  return channels == 1 ? EncodeGreyRuns(rows, out, cap) : EncodeColourRuns(rows, out, cap);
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
