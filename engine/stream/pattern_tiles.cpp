/*
 * Builds new packed tiles by copying, turning or resampling whole pixels, or by repeating the bits
 * of one-bit rows. The orientTile members check the source with Readable, then OrientAny sends a
 * matrix that OrientOf recognises to Exact and any other to General, which makes a working copy
 * and may turn it through Exact. The output record is written only once its pixels exist, and they
 * then belong to the caller.
 */
#include "engine/stream/pattern_tiles.h"

#include <cmath>
#include <cstring>

#include "engine/core/transform.h"

namespace zvstream {

using immd::Heap;
using immd::Orient;

namespace {

uint8_t* NewPixels(Heap& h, int64_t rowBytes, int64_t rows) {
  size_t total;
  // The row limit lets callers narrow the row length to int32_t afterwards; null covers empty
  // sizes, refused products and failed memory alike.
  if (rowBytes <= 0 || rows <= 0 || rowBytes > 0x7FFFFFFF || !immd::SizeOf(rowBytes, rows, &total)) return nullptr;
  return static_cast<uint8_t*>(h.Alloc(total));
}

// The row length may exceed width x n, as padding is skipped by the copies; the product is taken
// in 64 bits so that a large width cannot overflow.
bool Readable(const ImmdImageRecord& t, int n) {
  return t.data && t.width > 0 && t.height > 0 && t.rowBytes > 0 &&
         static_cast<int64_t>(t.rowBytes) >= static_cast<int64_t>(t.width) * n;
}

// A packed copy (the class 3 member, and the working copy of the general
// member without scaling).
bool CopyTile(Heap& h, const ImmdImageRecord& t, int n, ImmdImageRecord* out) {
  const int64_t rb = static_cast<int64_t>(t.width) * n;
  uint8_t* p = NewPixels(h, rb, t.height);
  if (!p) return false;
  for (int32_t y = 0; y < t.height; ++y)
    std::memcpy(p + y * rb, static_cast<const uint8_t*>(t.data) + static_cast<int64_t>(y) * t.rowBytes,
                static_cast<size_t>(rb));
  *out = ImmdImageRecord{p, t.width, t.height, static_cast<int32_t>(rb), t.format};
  return true;
}

// The half turn: the W x H pixels in reverse order.
bool HalfTurn(Heap& h, const ImmdImageRecord& t, int n, ImmdImageRecord* out) {
  const int64_t rb = static_cast<int64_t>(t.width) * n;
  uint8_t* p = NewPixels(h, rb, t.height);
  if (!p) return false;
  const auto* src = static_cast<const uint8_t*>(t.data);
  for (int32_t y = 0; y < t.height; ++y) {
    // s starts at the last pixel of the opposite row and is read backwards: for 3 x 2 pixels of 4
    // bytes, output row 0 starts at byte 8 of source row 1.
    const uint8_t* s = src + static_cast<int64_t>(t.height - 1 - y) * t.rowBytes + (t.width - 1) * int64_t{n};
    uint8_t* d = p + y * rb;
    if (n == 1) {
      for (int32_t x = 0; x < t.width; ++x) d[x] = s[-x];
    } else {
      for (int32_t x = 0; x < t.width; ++x) std::memcpy(d + int64_t{x} * n, s - int64_t{x} * n, static_cast<size_t>(n));
    }
  }
  *out = ImmdImageRecord{p, t.width, t.height, static_cast<int32_t>(rb), t.format};
  return true;
}

// The exact members: the half turn here, the others by the core's byte
// families (the same pixel mappings), which make packed copies.
bool Exact(Heap& h, const ImmdImageRecord& t, int n, Orient o, ImmdImageRecord* out) {
  if (o == Orient::kHalf) return HalfTurn(h, t, n, out);
  if (o == Orient::kIdentity) return CopyTile(h, t, n, out);
  // Only the orientation reaches this point, so the matrix is rebuilt from unit terms and a copy
  // already resampled by General is not scaled again.
  immd::MatrixBlock mb{};
  mb.scale = 1.0f;
  switch (o) {
    case Orient::kLeft: mb.b = 1; mb.c = -1; break;
    case Orient::kRight: mb.b = -1; mb.c = 1; break;
    case Orient::kAnti: mb.b = -1; mb.c = -1; break;
    case Orient::kTranspose: mb.b = 1; mb.c = 1; break;
    case Orient::kFlip: mb.a = 1; mb.d = -1; break;
    case Orient::kMirror: mb.a = -1; mb.d = 1; break;
    default: return false;
  }
  ImmdImageRecord* r = nullptr;
  switch (n) {
    case 1: r = immd::transformBitmap8(h, t, mb, 0, t.format); break;
    case 2: r = immd::transformBitmap16(h, t, mb, 0, t.format); break;
    default: r = immd::transformBitmap32(h, t, mb, 0); break;
  }
  if (!r) return false;
  *out = *r;
  out->format = t.format;
  // Only the record is freed; its pixels now belong to out.
  h.Free(r);
  return true;
}

// Nearest-neighbour resample by s: ceil(W s) x ceil(H s), 16.16 steps.
bool Resample(Heap& h, const ImmdImageRecord& t, int n, float s, ImmdImageRecord* out) {
  if (!(s > 0.0f) || !std::isfinite(s)) return false;
  const double W = std::ceil(static_cast<double>(t.width) * s), H = std::ceil(static_cast<double>(t.height) * s);
  // Truncation can hold a column back: width 3 at s = 1.5 gives 5 columns and step 43,690, so
  // columns 0 to 4 read source columns 0, 0, 1, 1, 2.
  const double step = std::trunc(65536.0 / static_cast<double>(s));
  // Checked as doubles, before the casts, because converting an out-of-range value is undefined.
  // The step limits refuse scales above 65,536 and scales of 1/32,768 or less.
  if (W < 1 || H < 1 || W > 0x7FFF || H > 0x7FFF || step < 1 || step > 2147483647.0) return false;
  const int32_t w = static_cast<int32_t>(W), hh = static_cast<int32_t>(H);
  const int64_t t16 = static_cast<int64_t>(step);
  const int64_t rb = int64_t{w} * n;
  uint8_t* p = NewPixels(h, rb, hh);
  if (!p) return false;
  const auto* src = static_cast<const uint8_t*>(t.data);
  for (int32_t j = 0; j < hh; ++j) {
    int64_t sy = (int64_t{j} * t16) >> 16;
    if (sy >= t.height) sy = t.height - 1;
    const uint8_t* row = src + sy * t.rowBytes;
    uint8_t* d = p + j * rb;
    for (int32_t i = 0; i < w; ++i) {
      int64_t sx = (int64_t{i} * t16) >> 16;
      if (sx >= t.width) sx = t.width - 1;
      std::memcpy(d + int64_t{i} * n, row + sx * n, static_cast<size_t>(n));
    }
  }
  *out = ImmdImageRecord{p, w, hh, static_cast<int32_t>(rb), t.format};
  return true;
}

bool General(Heap& h, const ImmdImageRecord& t, int n, const BitmapMatrix& m, bool scalingAllowed,
             ImmdImageRecord* out) {
  ImmdImageRecord work;
  if (!(scalingAllowed ? Resample(h, t, n, m.s, &work) : CopyTile(h, t, n, &work))) return false;
  const float s = m.s;
  Orient o = Orient::kNone;
  // The terms must equal s exactly; a near match leaves the working copy unturned.
  if (m.a == 0 && m.b == s && m.c == -s && m.d == 0) o = Orient::kLeft;
  else if (m.a == -s && m.b == 0 && m.c == 0 && m.d == -s) o = Orient::kHalf;
  else if (m.a == 0 && m.b == -s && m.c == s && m.d == 0) o = Orient::kRight;
  if (o == Orient::kNone) {
    *out = work;
    return true;
  }
  const bool ok = Exact(h, work, n, o, out);
  // Exact made its own pixels, so the working copy goes whether the turn succeeded or not; without
  // a turn it was handed to out instead.
  h.Free(work.data);
  return ok;
}

bool OrientAny(Heap& h, const ImmdImageRecord& t, int n, const BitmapMatrix& m, bool scalingAllowed,
               ImmdImageRecord* out) {
  if (!Readable(t, n)) return false;
  const immd::Orient o = immd::OrientOf(m.a, m.b, m.c, m.d);
  // A recognised orientation is never resampled, even when scaling is allowed.
  if (o != immd::Orient::kNone) return Exact(h, t, n, o, out);
  return General(h, t, n, m, scalingAllowed, out);
}

}  // namespace

bool orientTile32(Heap& h, const ImmdImageRecord& tile, const BitmapMatrix& m, bool scalingAllowed,
                  ImmdImageRecord* out) {
  return OrientAny(h, tile, 4, m, scalingAllowed, out);
}

bool orientTile16(Heap& h, const ImmdImageRecord& tile, const BitmapMatrix& m, ImmdImageRecord* out) {
  return OrientAny(h, tile, 2, m, false, out);
}

bool orientTile8(Heap& h, const ImmdImageRecord& tile, const BitmapMatrix& m, ImmdImageRecord* out) {
  return OrientAny(h, tile, 1, m, false, out);
}

bool scaleOrientTile32(Heap& h, const ImmdImageRecord& tile, const BitmapMatrix& m, bool scalingAllowed,
                       ImmdImageRecord* out) {
  // Skips the OrientOf test, so a plain unit matrix is resampled by m.s too.
  return Readable(tile, 4) && General(h, tile, 4, m, scalingAllowed, out);
}

bool rotateTile180(Heap& h, const ImmdImageRecord& tile, ImmdImageRecord* out) {
  return Readable(tile, 1) && HalfTurn(h, tile, 1, out);
}

int64_t WidenedWidth(int64_t W) {
  if (W <= 0) return 0;
  // Removing up to five factors of two leaves W / gcd(W, 32). For W = 12 that is 3, giving 96; for
  // W = 64 it is 2, giving 64.
  int64_t odd = W;
  for (int k = 0; k < 5 && !(odd & 1); ++k) odd >>= 1;
  return odd * 32;
}

bool widenTile1(Heap& h, const ImmdImageRecord& tile, ImmdImageRecord* out) {
  const int32_t W = tile.width;
  if (!tile.data || W <= 0 || tile.height <= 0 || tile.rowBytes < (int64_t{W} + 7) / 8) return false;
  const int64_t wide = WidenedWidth(W);
  const int64_t rb = wide / 8;
  uint8_t* p = NewPixels(h, rb, tile.height);  // zero-filled
  if (!p) return false;
  const auto* src = static_cast<const uint8_t*>(tile.data);
  for (int32_t y = 0; y < tile.height; ++y) {
    const uint8_t* s = src + static_cast<int64_t>(y) * tile.rowBytes;
    uint8_t* d = p + y * rb;
    // Whole-byte rows repeat by bytes: W = 24 widens to 96 bits, the 3 source bytes four times
    // over.
    if (W % 8 == 0) {
      const int64_t n = W / 8;
      for (int64_t k = 0; k < rb; ++k) d[k] = s[k % n];
      continue;
    }
    // Only set bits are written, which relies on the zero-filled buffer; wide is a multiple of W,
    // so the last repeat ends with the row.
    for (int64_t x = 0, sx = 0; x < wide; ++x) {
      if ((s[sx >> 3] << (sx & 7)) & 0x80) d[x >> 3] = static_cast<uint8_t>(d[x >> 3] | (0x80 >> (x & 7)));
      if (++sx == W) sx = 0;
    }
  }
  *out = ImmdImageRecord{p, static_cast<int32_t>(wide), tile.height, static_cast<int32_t>(rb), 1};
  return true;
}

}  // namespace zvstream
