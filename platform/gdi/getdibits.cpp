// GetDIBits: the rows of a bitmap copied out in a device-independent format.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/gdi/dibview.h"
#include "platform/gdi/internal.h"

namespace zv::gdi {
namespace {

// The sixteen colours of the fixed 4-bit table.
constexpr COLORREF kTable16[16] = {
    RGB(0, 0, 0),       RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0),
    RGB(0, 0, 128),     RGB(128, 0, 128), RGB(0, 128, 128), RGB(192, 192, 192),
    RGB(128, 128, 128), RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(255, 255, 0),
    RGB(0, 0, 255),     RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255)};

// The fixed table of a depth of 8 bits or less (see dibits.h).
std::vector<COLORREF> FixedTable(int bpp) {
  std::vector<COLORREF> t;
  if (bpp == 1) {
    t = {RGB(0, 0, 0), RGB(255, 255, 255)};
  } else if (bpp == 4) {
    t.assign(std::begin(kTable16), std::end(kTable16));
  } else {
    t.resize(256);
    for (unsigned i = 0; i < 256; ++i)
      t[i] = RGB(BYTE((i >> 5) * 255 / 7), BYTE(((i >> 2) & 7) * 255 / 7), BYTE((i & 3) * 255 / 3));
  }
  return t;
}

constexpr DWORD kLongestHeader = 124;

size_t StrideOf(LONG width, int bpp) { return (size_t(width) * size_t(bpp) + 31) / 32 * 4; }

bool AskedDepth(WORD bits) {
  switch (bits) {
    case 1: case 4: case 8: case 16: case 24: case 32: return true;
    default: return false;
  }
}

// The own depth of a bitmap: a DIB section's, else its surface's.
int OwnDepth(const Surface& s) { return s.dib ? s.dib->view.bpp : s.bpp; }

// Whether a section's rows already are the asked format byte for byte: its
// own depth, and for 16 and 32 bits the 5-5-5 and 8-8-8 fields of BI_RGB.
bool SameLayout(const DibView& v, int bpp) {
  if (v.bpp != bpp) return false;
  if (bpp == 16) return v.mask[0] == 0x7C00 && v.mask[1] == 0x03E0 && v.mask[2] == 0x001F;
  if (bpp == 32) return v.mask[0] == 0xFF0000 && v.mask[1] == 0x00FF00 && v.mask[2] == 0x0000FF;
  return true;
}

}  // namespace
}  // namespace zv::gdi

using namespace zv::gdi;

int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, void* bits, BITMAPINFO* bmi, UINT usage) {
  if (!bmi || usage != DIB_RGB_COLORS) return Fail(ERROR_INVALID_PARAMETER), 0;
  std::lock_guard<std::mutex> g(Lock());
  if (!hdc || !FindDc(hdc)) return Fail(ERROR_INVALID_HANDLE), 0;
  Object* o = FindObject(hbm);
  if (!o || o->kind != Object::Bitmap || !o->surface) return Fail(ERROR_INVALID_HANDLE), 0;
  Surface& s = *o->surface;
  BITMAPINFOHEADER& h = bmi->bmiHeader;
  // The table follows biSize bytes of header: a length past the longest
  // header there is (124 bytes) is not trusted to say where it goes.
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > kLongestHeader) return Fail(ERROR_INVALID_PARAMETER), 0;
  const LONG width = s.width, rows = s.height;

  if (!bits) {
    // The header only: the whole format, or the image size of the asked one.
    if (h.biBitCount == 0) {
      const int bpp = OwnDepth(s);
      const bool topDown = s.dib && s.dib->view.topDown;
      const DWORD length = h.biSize;  // the caller's header keeps its length
      h = BITMAPINFOHEADER{};
      h.biSize = length;
      h.biWidth = width;
      h.biHeight = topDown ? -rows : rows;
      h.biPlanes = 1;
      h.biBitCount = WORD(bpp);
      h.biCompression = BI_RGB;
      h.biSizeImage = DWORD(StrideOf(width, bpp) * size_t(rows));
      return int(rows);
    }
    if (!AskedDepth(h.biBitCount) || h.biCompression != BI_RGB) return Fail(ERROR_INVALID_PARAMETER), 0;
    h.biSizeImage = DWORD(StrideOf(width, h.biBitCount) * size_t(rows));
    return int(rows);
  }

  // The asked format: one of the depths, uncompressed, of the bitmap's size.
  if (!AskedDepth(h.biBitCount) || h.biCompression != BI_RGB || h.biPlanes != 1)
    return Fail(ERROR_INVALID_PARAMETER), 0;
  if (h.biWidth != width || h.biHeight == INT32_MIN || std::llabs(int64_t{h.biHeight}) != rows)
    return Fail(ERROR_INVALID_PARAMETER), 0;
  if (start >= UINT(rows)) return Fail(ERROR_INVALID_PARAMETER), 0;
  const int bpp = h.biBitCount;
  const bool topDown = h.biHeight < 0;
  const size_t stride = StrideOf(width, bpp);
  const LONG n = LONG(std::min<uint64_t>(lines, uint64_t(rows) - start));
  if (n == 0) return 0;
  // A stated image size smaller than the rows asked is a buffer that cannot
  // take them: nothing is written.
  if (h.biSizeImage && uint64_t(h.biSizeImage) < uint64_t(stride) * uint64_t(n))
    return Fail(ERROR_INVALID_PARAMETER), 0;

  // Drawing still held on the surface goes into a section's rows first.
  if (s.dib) SyncOut(s);
  const DibView* section = s.dib ? &s.dib->view : nullptr;

  DibView out;
  out.width = width;
  out.rows = 1;  // one row at a time, at out.bits
  out.bpp = bpp;
  out.topDown = true;
  out.stride = stride;
  if (bpp <= 8) {
    out.palette = section && section->bpp == bpp ? section->palette : FixedTable(bpp);
    out.palette.resize(size_t(1) << bpp, RGB(0, 0, 0));
    // The table follows the header, biSize bytes from its start.
    BYTE* table = reinterpret_cast<BYTE*>(bmi) + h.biSize;
    for (size_t i = 0; i < out.palette.size(); ++i) {
      const COLORREF c = out.palette[i];
      const RGBQUAD q{GetBValue(c), GetGValue(c), GetRValue(c), 0};
      std::memcpy(table + 4 * i, &q, 4);
    }
  } else {
    BITMAPINFO asked{};
    asked.bmiHeader = h;
    asked.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    asked.bmiHeader.biHeight = 1;
    asked.bmiHeader.biWidth = 1;
    MakeDibView(&asked, nullptr, &out);  // the fields of BI_RGB at 16 and 32 bits
    out.width = width;
    out.rows = 1;
    out.stride = stride;
    out.topDown = true;
  }
  h.biClrUsed = 0;
  h.biClrImportant = 0;
  h.biSizeImage = DWORD(stride * size_t(rows));

  const bool copyRows = section && SameLayout(*section, bpp);
  auto* to = static_cast<BYTE*>(bits);
  // A colour's table index is looked up once for a run of it.
  COLORREF last = CLR_INVALID;
  size_t index = 0;
  for (LONG k = 0; k < n; ++k) {
    const LONG line = LONG(start) + k;  // counted in the order of the rows in memory
    const LONG y = topDown ? line : rows - 1 - line;
    BYTE* row = to + size_t(k) * stride;
    if (copyRows) {
      std::memcpy(row, section->Row(y), stride);
      continue;
    }
    std::memset(row, 0, stride);
    if (!section && s.bpp == 1 && bpp == 1) {
      // A monochrome bitmap into black and white: its bits are the indices.
      for (LONG x = 0; x < width; ++x)
        if (s.at(x, y)) row[x >> 3] = BYTE(row[x >> 3] | (0x80 >> (x & 7)));
      continue;
    }
    out.bits = row;
    for (LONG x = 0; x < width; ++x) {
      const COLORREF c = section ? section->Pixel(x, y) : s.bpp == 1 ? MonoColor(s.at(x, y)) : COLORREF(s.at(x, y));
      if (bpp > 8) {
        out.Put(x, 0, c);
        continue;
      }
      if (c != last) last = c, index = out.NearestIndex(c);
      out.PutIndex(x, 0, index);
    }
  }
  return int(n);
}
