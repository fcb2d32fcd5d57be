// Fuzzes DIB sections and GetDIBits with arbitrary headers and colour tables.
// Input: the section's header (40 bytes) and colour table (up to 1024
// bytes, zero-padded), then the header GetDIBits is given (40 bytes), the
// first scan line and the count (4 bytes each) and a byte of choices (what
// is drawn, whether the section stays selected, header only, palette
// indices, or a plain bitmap of the section's size read instead).
// Invariants: a section beyond kMaxSurfacePixels is refused before anything
// is allocated (the bound of what a header alone can ask for); a section
// that is made has the header's size; GetDIBits writes no byte past the
// rows it answers nor past the table of the asked depth, and answers no
// more rows than the bitmap has.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gdi/dibits.h"
#include "platform/gdi/gdi.h"

namespace {

// Sections made here stay small so that a run is quick; larger legal ones
// are left out, and those past the interface's bound must be refused.
constexpr uint64_t kFuzzPixels = uint64_t{1} << 18;
constexpr BYTE kCanary = 0xA5;

size_t Stride(uint64_t w, int bpp) { return size_t((w * uint64_t(bpp) + 31) / 32 * 4); }

void Take(const uint8_t*& data, size_t& size, void* out, size_t n) {
  std::memset(out, 0, n);
  const size_t k = size < n ? size : n;
  if (k) std::memcpy(out, data, k);
  data += k;
  size -= k;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BITMAPINFOHEADER h{};
  Take(data, size, &h, sizeof h);
  // The header's own length says where the table starts: at most 64 bytes
  // more than a BITMAPINFOHEADER, so the table lies inside the buffer.
  if (h.biSize > sizeof h + 64) h.biSize = DWORD(sizeof h + h.biSize % 65);
  std::vector<BYTE> info(sizeof h + 64 + 1024, 0);
  std::memcpy(info.data(), &h, sizeof h);
  Take(data, size, info.data() + (h.biSize < sizeof h ? sizeof h : h.biSize), 1024);
  BITMAPINFOHEADER asked{};
  Take(data, size, &asked, sizeof asked);
  uint32_t start = 0, lines = 0;
  Take(data, size, &start, 4);
  Take(data, size, &lines, 4);
  uint8_t choice = 0;
  Take(data, size, &choice, 1);

  const uint64_t rows = h.biHeight < 0 ? uint64_t(-int64_t{h.biHeight}) : uint64_t(h.biHeight);
  const uint64_t pixels = h.biWidth > 0 ? uint64_t(h.biWidth) * rows : 0;
  void* bits = nullptr;
  const auto* bmi = reinterpret_cast<const BITMAPINFO*>(info.data());
  if (pixels > kMaxSurfacePixels) {
    if (CreateDIBSection(nullptr, bmi, DIB_RGB_COLORS, &bits, nullptr, 0)) std::abort();
    return 0;
  }
  if (pixels > kFuzzPixels) return 0;
  HBITMAP s = CreateDIBSection(nullptr, bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!s) return 0;
  BITMAP bm{};
  if (GetObjectW(s, sizeof bm, &bm) != int(sizeof bm) || bm.bmWidth != h.biWidth || uint64_t(bm.bmHeight) != rows ||
      bm.bmBits != bits)
    std::abort();
  // Something drawn and still held on the surface (text is not written
  // into the rows until a flush; a fill is).
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, s);
  RECT r{0, 0, LONG(choice & 7), LONG(choice >> 5)};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject((choice & 8) ? BLACK_BRUSH : WHITE_BRUSH)));
  if (choice & 16) SelectObject(dc, old);

  // GetDIBits into a buffer large enough for every format of the bitmap,
  // followed by a guard; the info with room for 256 entries after its
  // biSize bytes, then a guard.
  const size_t most = Stride(uint64_t(bm.bmWidth), 32) * size_t(rows);
  std::vector<BYTE> out(most + 64, kCanary);
  // A header of up to 124 bytes may be followed by its table; a longer one
  // must be refused, so the buffer needs no room for it.
  const size_t tableEnd = (asked.biSize < sizeof asked || asked.biSize > 124 ? sizeof asked : asked.biSize) + 1024;
  std::vector<BYTE> outInfo(124 + 1024 + 64, kCanary);
  std::memcpy(outInfo.data(), &asked, sizeof asked);
  auto* outBmi = reinterpret_cast<BITMAPINFO*>(outInfo.data());
  const bool headerOnly = choice & 32;
  const UINT usage = (choice & 64) ? DIB_PAL_COLORS : DIB_RGB_COLORS;
  // Or a plain bitmap of the same size, monochrome or colour.
  HBITMAP plain = (choice & 128) ? CreateBitmap(bm.bmWidth, int(rows), 1, (choice & 1) ? 1 : 32, nullptr) : nullptr;
  if ((choice & 128) && !plain) std::abort();
  const int n = GetDIBits(dc, plain ? plain : s, start, lines, headerOnly ? nullptr : out.data(), outBmi, usage);
  if (n < 0 || uint64_t(n) > rows) std::abort();
  for (size_t i = tableEnd; i < outInfo.size(); ++i)
    if (outInfo[i] != kCanary) std::abort();
  if (!headerOnly) {
    BITMAPINFOHEADER got;
    std::memcpy(&got, outInfo.data(), sizeof got);
    const size_t written = n ? Stride(uint64_t(bm.bmWidth), got.biBitCount) * size_t(n) : 0;
    if (written > most) std::abort();
    for (size_t i = written; i < out.size(); ++i)
      if (out[i] != kCanary) std::abort();
    // The table stays within the asked depth's 2, 16 or 256 entries.
    if (n && got.biBitCount > 8)
      for (size_t i = sizeof asked; i < outInfo.size(); ++i)
        if (outInfo[i] != kCanary) std::abort();
  }
  DeleteDC(dc);
  if (plain && !DeleteObject(plain)) std::abort();
  if (!DeleteObject(s)) std::abort();
  return 0;
}
