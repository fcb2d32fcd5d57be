// DIB sections and the pixels of device-independent bitmaps as colours.
#include <algorithm>
#include <utility>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/gdi/dibview.h"
#include "platform/gdi/internal.h"

namespace zv::gdi {

int UncompressedDibBits(WORD bits, DWORD compression) {
  if (compression == BI_BITFIELDS) return bits == 16 || bits == 32 ? bits : 0;
  if (compression != BI_RGB) return 0;
  switch (bits) {
    case 1: case 4: case 8: case 16: case 24: case 32: return bits;
    default: return 0;
  }
}

namespace {

void SetMask(DibView* v, int k, uint32_t m) {
  v->mask[k] = m;
  int s = 0;
  if (m) while (!((m >> s) & 1)) ++s;
  v->shift[k] = s;
  v->top[k] = m >> s;
}

uint32_t Field(uint32_t word, const DibView& v, int k) {
  if (!v.top[k]) return 0;
  return ((word & v.mask[k]) >> v.shift[k]) * 255 / v.top[k];
}

uint32_t ToField(uint32_t c8, const DibView& v, int k) {
  return ((c8 * v.top[k] + 127) / 255) << v.shift[k] & v.mask[k];
}

}  // namespace

bool MakeDibView(const BITMAPINFO* bmi, const void* bits, DibView* v) {
  // The colour table follows the header at biSize: a header is at most the
  // 124 bytes of its largest form, so a stated size beyond that never sends
  // the reading of the table past the caller's structure.
  if (!bmi || bmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) || bmi->bmiHeader.biSize > 124)
    return Fail(ERROR_INVALID_PARAMETER);
  const BITMAPINFOHEADER& h = bmi->bmiHeader;
  const int bpp = UncompressedDibBits(h.biBitCount, h.biCompression);
  if (!bpp || h.biPlanes != 1 || h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN)
    return Fail(ERROR_INVALID_PARAMETER);
  const int64_t rows = std::llabs(int64_t{h.biHeight});
  if (uint64_t(h.biWidth) * uint64_t(rows) > kMaxSurfacePixels) return Fail(ERROR_INVALID_PARAMETER);
  v->width = h.biWidth;
  v->rows = LONG(rows);
  v->bpp = bpp;
  v->topDown = h.biHeight < 0;
  v->stride = (size_t(h.biWidth) * size_t(bpp) + 31) / 32 * 4;
  v->bits = static_cast<BYTE*>(const_cast<void*>(bits));
  const auto* extra = reinterpret_cast<const BYTE*>(bmi) + h.biSize;
  v->palette.clear();
  if (bpp <= 8) {
    const DWORD max = 1u << bpp;
    if (h.biClrUsed > max) return Fail(ERROR_INVALID_PARAMETER);
    const DWORD n = h.biClrUsed ? h.biClrUsed : max;
    v->palette.resize(n);
    for (DWORD i = 0; i < n; ++i) v->palette[i] = RGB(extra[4 * i + 2], extra[4 * i + 1], extra[4 * i]);
  } else if (h.biCompression == BI_BITFIELDS) {
    uint32_t m[3];
    std::memcpy(m, extra, sizeof m);
    for (int k = 0; k < 3; ++k) SetMask(v, k, m[k]);
  } else if (bpp == 16) {
    SetMask(v, 0, 0x7C00);
    SetMask(v, 1, 0x03E0);
    SetMask(v, 2, 0x001F);
  } else {
    SetMask(v, 0, 0xFF0000);
    SetMask(v, 1, 0x00FF00);
    SetMask(v, 2, 0x0000FF);
  }
  return TRUE;
}

COLORREF DibView::Pixel(LONG x, LONG y) const {
  const BYTE* r = Row(y);
  uint32_t i = 0;
  switch (bpp) {
    case 1: i = (r[x >> 3] >> (7 - (x & 7))) & 1u; break;
    case 4: i = (x & 1) ? r[x >> 1] & 15u : r[x >> 1] >> 4; break;
    case 8: i = r[x]; break;
    case 16: {
      const uint32_t w = r[2 * x] | uint32_t(r[2 * x + 1]) << 8;
      return RGB(BYTE(Field(w, *this, 0)), BYTE(Field(w, *this, 1)), BYTE(Field(w, *this, 2)));
    }
    case 24: return RGB(r[3 * x + 2], r[3 * x + 1], r[3 * x]);
    default: {
      uint32_t w;
      std::memcpy(&w, r + 4 * x, 4);
      return RGB(BYTE(Field(w, *this, 0)), BYTE(Field(w, *this, 1)), BYTE(Field(w, *this, 2)));
    }
  }
  return i < palette.size() ? palette[i] : 0;
}

size_t DibView::NearestIndex(COLORREF c) const {
  size_t best = 0;
  int64_t bestD = INT64_MAX;
  for (size_t i = 0; i < palette.size(); ++i) {
    const COLORREF p = palette[i];
    if (p == c) return i;
    const int64_t dr = int(GetRValue(p)) - GetRValue(c), dg = int(GetGValue(p)) - GetGValue(c),
                  db = int(GetBValue(p)) - GetBValue(c);
    const int64_t d = dr * dr + dg * dg + db * db;
    if (d < bestD) bestD = d, best = i;
  }
  return best;
}

void DibView::PutIndex(LONG x, LONG y, size_t i) {
  BYTE* r = Row(y);
  switch (bpp) {
    case 1: {
      const BYTE bit = BYTE(0x80 >> (x & 7));
      r[x >> 3] = i ? BYTE(r[x >> 3] | bit) : BYTE(r[x >> 3] & ~bit);
      return;
    }
    case 4:
      r[x >> 1] = (x & 1) ? BYTE((r[x >> 1] & 0xF0) | i) : BYTE((r[x >> 1] & 0x0F) | i << 4);
      return;
    default: r[x] = BYTE(i); return;
  }
}

void DibView::Put(LONG x, LONG y, COLORREF c) {
  if (bpp <= 8) return PutIndex(x, y, NearestIndex(c));
  BYTE* r = Row(y);
  if (bpp == 24) {
    r[3 * x] = GetBValue(c);
    r[3 * x + 1] = GetGValue(c);
    r[3 * x + 2] = GetRValue(c);
    return;
  }
  const uint32_t w = ToField(GetRValue(c), *this, 0) | ToField(GetGValue(c), *this, 1) | ToField(GetBValue(c), *this, 2);
  if (bpp == 16) {
    r[2 * x] = BYTE(w);
    r[2 * x + 1] = BYTE(w >> 8);
  } else {
    std::memcpy(r + 4 * x, &w, 4);
  }
}

namespace {

// Columns l to r of row y as colours.
void ReadRow(const DibView& v, LONG y, LONG l, LONG r, uint32_t* to) {
  const BYTE* row = v.Row(y);
  if (v.bpp == 1 && v.palette.size() == 2) {
    // The common case of glyphs and masks.
    for (LONG x = l; x < r; ++x) to[x] = v.palette[(row[x >> 3] >> (7 - (x & 7))) & 1];
  } else if (v.bpp == 8) {
    // A byte a pixel: the table looked up in place (an index past it is black).
    const size_t n = v.palette.size();
    const COLORREF* table = v.palette.data();
    for (LONG x = l; x < r; ++x) to[x] = row[x] < n ? table[row[x]] : 0;
  } else if (v.bpp == 24) {
    for (LONG x = l; x < r; ++x) to[x] = RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
  } else {
    for (LONG x = l; x < r; ++x) to[x] = v.Pixel(x, y);
  }
}

// A colour's table index is looked up once for a run of it; the two colours
// seen last are kept (text on a ground changes between two at every edge).
struct IndexCache {
  COLORREF last = CLR_INVALID, other = CLR_INVALID;
  size_t index = 0, otherIndex = 0;
  size_t Of(const DibView& v, COLORREF c) {
    if (c != last) {
      std::swap(last, other);
      std::swap(index, otherIndex);
      if (c != last) last = c, index = v.NearestIndex(c);
    }
    return index;
  }
};

// Columns l to r of row y from colours; the bits of the row outside them
// (the padding beyond the width among them) stay as they were.
void WriteRow(DibView& v, LONG y, LONG l, LONG r, const uint32_t* from, IndexCache* cache) {
  BYTE* row = v.Row(y);
  if (v.bpp == 1 && v.palette.size() == 2) {
    // The two colours of a two-colour table need no search; the bytes wholly
    // inside the columns are written eight pixels at a time.
    const COLORREF c0 = v.palette[0], c1 = v.palette[1];
    auto index = [&](COLORREF c) -> unsigned { return c == c0 ? 0u : c == c1 ? 1u : unsigned(cache->Of(v, c)) & 1u; };
    auto one = [&](LONG x) {
      const BYTE bit = BYTE(0x80 >> (x & 7));
      row[x >> 3] = BYTE(index(from[x]) ? row[x >> 3] | bit : row[x >> 3] & ~bit);
    };
    LONG x = l;
    for (; x < r && (x & 7); ++x) one(x);
    for (; x + 8 <= r; x += 8) {
      unsigned byte = 0;
      for (int k = 0; k < 8; ++k) byte = byte << 1 | index(from[x + k]);
      row[x >> 3] = BYTE(byte);
    }
    for (; x < r; ++x) one(x);
  } else if (v.bpp == 1) {
    // A table of one entry: byte by byte.
    BYTE byte = 0, touched = 0;
    for (LONG x = l; x < r; ++x) {
      const size_t i = cache->Of(v, from[x]);
      const BYTE bit = BYTE(0x80 >> (x & 7));
      touched = BYTE(touched | bit);
      if (i) byte = BYTE(byte | bit);
      if ((x & 7) == 7 || x == r - 1) {
        row[x >> 3] = BYTE((row[x >> 3] & ~touched) | byte);
        byte = touched = 0;
      }
    }
  } else if (v.bpp == 8) {
    // The colour of the run in a register: the cache is asked at each change.
    COLORREF last = CLR_INVALID;
    BYTE index = 0;
    for (LONG x = l; x < r; ++x) {
      if (from[x] != last) last = from[x], index = BYTE(cache->Of(v, last));
      row[x] = index;
    }
  } else if (v.bpp == 4) {
    for (LONG x = l; x < r; ++x) v.PutIndex(x, y, cache->Of(v, from[x]));
  } else {
    for (LONG x = l; x < r; ++x) v.Put(x, y, from[x]);
  }
}

}  // namespace

void SyncIn(Surface& s) {
  if (!s.dib || s.pxAhead) return;
  const DibView& v = s.dib->view;
  for (LONG y = 0; y < v.rows; ++y) ReadRow(v, y, 0, v.width, &s.px[size_t(y) * size_t(v.width)]);
  s.pxAhead = true;
}

void SyncOut(Surface& s) {
  if (!s.dib || !s.pxAhead) return;
  DibView& v = s.dib->view;
  IndexCache cache;
  for (LONG y = 0; y < v.rows; ++y) WriteRow(v, y, 0, v.width, &s.px[size_t(y) * size_t(v.width)], &cache);
  s.pxAhead = false;
}

void SyncInRect(Surface& s, LONG l, LONG t, LONG r, LONG b) {
  if (!s.dib || s.pxAhead) return;
  const DibView& v = s.dib->view;
  l = std::max<LONG>(l, 0), t = std::max<LONG>(t, 0);
  r = std::min<LONG>(r, v.width), b = std::min<LONG>(b, v.rows);
  if (l >= r) return;
  for (LONG y = t; y < b; ++y) ReadRow(v, y, l, r, &s.px[size_t(y) * size_t(v.width)]);
}

void SyncOutRect(Surface& s, LONG l, LONG t, LONG r, LONG b) {
  if (!s.dib || s.pxAhead) return;
  DibView& v = s.dib->view;
  l = std::max<LONG>(l, 0), t = std::max<LONG>(t, 0);
  r = std::min<LONG>(r, v.width), b = std::min<LONG>(b, v.rows);
  if (l >= r) return;
  IndexCache cache;
  for (LONG y = t; y < b; ++y) WriteRow(v, y, l, r, &s.px[size_t(y) * size_t(v.width)], &cache);
}

void FillRowsRect(Surface& s, LONG l, LONG t, LONG r, LONG b, COLORREF colour) {
  if (!s.dib || s.pxAhead) return;
  DibView& v = s.dib->view;
  l = std::max<LONG>(l, 0), t = std::max<LONG>(t, 0);
  r = std::min<LONG>(r, v.width), b = std::min<LONG>(b, v.rows);
  if (l >= r || t >= b) return;
  std::vector<uint32_t> one(size_t(r), colour);
  IndexCache cache;
  WriteRow(v, t, l, r, one.data(), &cache);
  // Whole bytes: the first row's bytes copied to the others.
  const size_t bits = size_t(v.bpp);
  const bool bytes = (size_t(l) * bits) % 8 == 0 && (size_t(r) * bits) % 8 == 0;
  const size_t from = size_t(l) * bits / 8, count = size_t(r) * bits / 8 - from;
  // A row of one byte value (a table index, a one-bit row all set or all
  // clear) is set byte by byte rather than copied.
  const BYTE* first = v.Row(t) + from;
  const bool same = bytes && count > 0 && std::all_of(first, first + count, [&](BYTE c) { return c == first[0]; });
  for (LONG y = t + 1; y < b; ++y) {
    if (same) std::memset(v.Row(y) + from, first[0], count);
    else if (bytes) std::memcpy(v.Row(y) + from, first, count);
    else WriteRow(v, y, l, r, one.data(), &cache);
  }
}

namespace {

// The table index of pixel x of a row of 1, 4 or 8 bits.
size_t IndexAt(const BYTE* row, int bpp, LONG x) {
  if (bpp == 8) return row[x];
  if (bpp == 4) return (x & 1) ? row[x >> 1] & 15u : row[x >> 1] >> 4;
  return (row[x >> 3] >> (7 - (x & 7))) & 1u;
}

}  // namespace

bool SameFormat(const DibView& a, const DibView& b) {
  if (a.bpp != b.bpp) return false;
  if (a.bpp <= 8) return a.palette == b.palette;
  if (a.bpp == 24) return true;
  return std::equal(a.mask, a.mask + 3, b.mask);
}

bool CopyRowsRect(Surface& dst, LONG dl, LONG dt, LONG w, LONG h, const Surface& src, LONG sl, LONG st) {
  if (!dst.dib || !src.dib || dst.pxAhead || src.pxAhead || dst.dib == src.dib) return false;
  DibView& d = dst.dib->view;
  const DibView& s = src.dib->view;
  if (!SameFormat(d, s)) return false;
  const size_t bytes = size_t(d.bpp) / 8;
  for (LONG y = 0; y < h; ++y) {
    const BYTE* from = s.Row(st + y);
    if (bytes) {
      std::memcpy(d.Row(dt + y) + size_t(dl) * bytes, from + size_t(sl) * bytes, size_t(w) * bytes);
    } else {
      for (LONG x = 0; x < w; ++x) d.PutIndex(dl + x, dt + y, IndexAt(from, s.bpp, sl + x));
    }
  }
  return true;
}

RowColour::RowColour(const Surface& s, COLORREF c) : dib_(s.dib.get()), colour_(c & 0xFFFFFF) {
  if (dib_->view.bpp <= 8) index_ = dib_->view.NearestIndex(colour_);
}

void RowColour::Put(LONG x, LONG y) const {
  DibView& v = dib_->view;
  if (v.bpp == 8) v.Row(y)[x] = BYTE(index_);
  else if (v.bpp < 8) v.PutIndex(x, y, index_);
  else v.Put(x, y, colour_);
}

void RowColour::PutBits(LONG y, LONG x0, LONG x1, const BYTE* bits, LONG bit0) const {
  DibView& v = dib_->view;
  BYTE* r = v.Row(y);
  auto set = [bits](LONG b) { return (bits[b >> 3] & (0x80 >> (b & 7))) != 0; };
  if (v.bpp == 8) {
    const BYTE index = BYTE(index_);
    for (LONG x = x0, b = bit0; x < x1; ++x, ++b)
      if (set(b)) r[x] = index;
  } else if (v.bpp == 1) {
    // A destination byte at a time: the image's bits for its pixels, moved
    // to their places, set or cleared together.
    for (LONG x = x0; x < x1;) {
      const LONG end = std::min<LONG>(x1, (x | 7) + 1), n = end - x, b = bit0 + (x - x0);
      const unsigned shift = unsigned(b & 7);
      unsigned word = unsigned(bits[b >> 3]) << 8;
      if (shift + unsigned(n) > 8) word |= bits[(b >> 3) + 1];  // only when its bits are needed
      const unsigned got = ((word << shift) >> 8) & (0xFF00u >> n) & 0xFFu;
      const BYTE mask = BYTE(got >> (x & 7));
      r[x >> 3] = index_ ? BYTE(r[x >> 3] | mask) : BYTE(r[x >> 3] & ~mask);
      x = end;
    }
  } else {
    for (LONG x = x0, b = bit0; x < x1; ++x, ++b)
      if (set(b)) Put(x, y);
  }
}

}  // namespace zv::gdi

using namespace zv::gdi;

namespace {

HBITMAP MakeDIBSection(HDC hdc, const BITMAPINFO* bmi, UINT usage, void** bits, HANDLE section, bool zeroed) {
  if (bits) *bits = nullptr;
  if (section) return Fail(ERROR_NOT_SUPPORTED), nullptr;
  if (usage != DIB_RGB_COLORS) return Fail(ERROR_INVALID_PARAMETER), nullptr;
  std::lock_guard<std::mutex> g(Lock());
  if (hdc && !FindDc(hdc)) return Fail(ERROR_INVALID_HANDLE), nullptr;
  auto dib = std::make_shared<DibBits>();
  if (!MakeDibView(bmi, nullptr, &dib->view)) return nullptr;
  HBITMAP h = NewBitmap(dib->view.width, dib->view.rows, 32);
  if (!h) return nullptr;
  try {
    const size_t bytes = dib->view.stride * size_t(dib->view.rows);
    dib->storage = zeroed ? ZeroedBlock(bytes) : ZeroedBlock::Uncleared(bytes);
    if (!zeroed) {
      // The bits and bytes of a row past its last pixel, which no drawing
      // writes, are zero as in a zeroed section: they all lie in the row's
      // last four bytes (a row is the fewest whole words its pixels take).
      const size_t stride = dib->view.stride;
      for (size_t r = 0; r < size_t(dib->view.rows); ++r) std::memset(dib->storage.data() + r * stride + stride - 4, 0, 4);
    }
  } catch (const std::bad_alloc&) {
    RemoveObject(h);
    return Fail(ERROR_NOT_ENOUGH_MEMORY), nullptr;
  }
  dib->view.bits = dib->storage.data();
  Surface& s = *FindObject(h)->surface;
  s.dib = dib;
  s.pxAhead = false;
  if (bits) *bits = dib->storage.data();
  return h;
}

}  // namespace

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* bmi, UINT usage, void** bits, HANDLE section, DWORD) {
  return MakeDIBSection(hdc, bmi, usage, bits, section, true);
}

HBITMAP zv::CreateUnclearedDIBSection(HDC hdc, const BITMAPINFO* bmi, void** bits) {
  return MakeDIBSection(hdc, bmi, DIB_RGB_COLORS, bits, nullptr, false);
}

void* zv::TakeDIBSectionRows(HBITMAP section, size_t* bytes) {
  if (bytes) *bytes = 0;
  std::lock_guard<std::mutex> g(Lock());
  const Object* o = FindObject(section);
  if (!o || o->kind != Object::Bitmap || !o->surface || !o->surface->dib) return Fail(ERROR_INVALID_HANDLE), nullptr;
  Surface& s = *o->surface;
  SyncOut(s);  // what an older path holds on the 32-bit surface
  DibBits& dib = *s.dib;
  ZeroedBlock fresh;
  try {
    fresh = ZeroedBlock(dib.storage.size());
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY), nullptr;
  }
  ZeroedBlock taken = std::exchange(dib.storage, std::move(fresh));
  dib.view.bits = dib.storage.data();
  // The 32-bit surface may hold the old pixels where a call read them in:
  // it is read from the rows again before it is next used.
  s.pxAhead = false;
  if (bytes) *bytes = taken.size();
  return taken.Release();
}

BOOL GdiFlush() {
  std::lock_guard<std::mutex> g(Lock());
  ForEachSurface([](Surface& s) { SyncOut(s); });
  return TRUE;
}
