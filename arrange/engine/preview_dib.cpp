/*
 * Turns a rendered page bitmap into a small preview file and reads bitmap files back. The methods
 * share one block, packed_: SavePreview has FitPreview replace it with a trimmed, scaled copy,
 * ConvertToGray may replace that with an 8-bit one, and SaveBitmapFile completes the header and
 * writes it. The order matters, as the grey step takes 24-bit input, which the fit yields from 24
 * and 32 bits. CheckPackedBitmap gives the offset of the rows before they are read.
 */
#include "arrange/engine/preview_dib.h"

#include <cstring>

#include "arrange/engine/record_file.h"
#include "platform/base/endian.h"
#include "platform/gdi/dibits.h"
#include "platform/gdi/gdi.h"

namespace zv::arr {

namespace {

constexpr size_t kInfo = 40;
constexpr size_t kFileHead = 14;

// The colours of the table: colours used, 256 for an 8-bit header with 0.
uint32_t TableColours(const uint8_t* h) {
  const uint32_t bpp = le::get16(h, 14), used = le::get32(h, 32);
  if (bpp != 8) return 0;
  return used == 0 ? 256 : used;
}

}  // namespace

size_t CheckPackedBitmap(const uint8_t* b, size_t size) {
  if (!b || size < kInfo || le::get32(b, 0) != kInfo || le::get16(b, 12) != 1 || le::get32(b, 16) != 0) return 0;
  const int32_t w = le::geti32(b, 4), h = le::geti32(b, 8);
  const uint32_t bpp = le::get16(b, 14);
  if (bpp != 8 && bpp != 24 && bpp != 32) return 0;
  // Bounding the height here keeps the negation below from overflowing and, with the width, limits
  // the row total.
  if (w < 1 || w > kMaxBitmapSide || h == 0 || h < -kMaxBitmapSide || h > kMaxBitmapSide) return 0;
  if (bpp == 8 && le::get32(b, 32) > 256) return 0;
  // An 8-bit header with 0 colours used gives 40 + 4 * 256 = 1064; a 24-bit one gives 40.
  const size_t bits = kInfo + 4 * size_t(TableColours(b));
  const size_t rows = PackedStride(w, int(bpp)) * size_t(h < 0 ? -h : h);
  // The first test keeps size - bits from wrapping.
  if (bits > size || rows > size - bits) return 0;
  return bits;
}

// The zeroed block does not pass CheckPackedBitmap until the caller fills in the header. Size 0
// gives null; the pointer holds until packed_ is next replaced.
uint8_t* CDib::AllocPacked(uint32_t size) {
  packed_.clear();
  try {
    packed_.assign(size, 0);
  } catch (const std::bad_alloc&) {
    packed_.clear();
    return nullptr;
  }
  return size ? packed_.data() : nullptr;
}

bool CDib::LoadBitmapFile(const std::string& path) {
  packed_.clear();
  if (path.empty()) return false;
  SpoolRecordFile f;
  if (!f.Open(path)) return false;
  const std::span<const uint8_t> all = f.bytes();
  if (all.size() < kFileHead || all[0] != 'B' || all[1] != 'M') return false;
  // The size the file header states must lie within the file and hold a
  // packed bitmap whose rows it covers.
  const uint32_t stated = le::get32(all.data(), 2);
  // The lower bound, 54 bytes, keeps the subtraction below from wrapping; bytes after the stated
  // size are dropped.
  if (stated < kFileHead + kInfo || stated > all.size()) return false;
  const uint8_t* block = all.data() + kFileHead;
  const size_t size = stated - kFileHead;
  if (!CheckPackedBitmap(block, size)) return false;
  packed_.assign(block, block + size);
  return true;
}

const uint8_t* CDib::GetBits() const {
  const size_t at = CheckPackedBitmap(packed_.data(), packed_.size());
  return at ? packed_.data() + at : nullptr;
}

int CDib::GetWidth() const { return packed_.size() >= kInfo ? le::geti32(packed_.data(), 4) : 0; }
int CDib::GetHeight() const { return packed_.size() >= kInfo ? le::geti32(packed_.data(), 8) : 0; }

bool COrleskPreviewDIB::SavePreview(const std::string& path, bool grey) {
  if (packed_.empty() || path.empty()) return false;
  if (!CheckPackedBitmap(packed_.data(), packed_.size())) return false;
  // The depth before the fit decides: FitPreview draws an 8-bit bitmap onto a grey table, so it
  // needs no conversion.
  const int bpp = le::get16(packed_.data(), 14);
  if (!FitPreview()) return false;
  if (grey && bpp != 8 && !ConvertToGray()) return false;
  return SaveBitmapFile(path);
}

bool COrleskPreviewDIB::FitPreview() {
  const size_t at = CheckPackedBitmap(packed_.data(), packed_.size());
  if (!at) return false;
  const uint8_t* src = packed_.data();
  const int r = resolution_;
  const int W = le::geti32(src, 4), H = std::abs(le::geti32(src, 8));
  const int bpp = le::get16(src, 14);
  // At resolution 600 the trim is 40 by 39 pixels, less the part scale_ keeps. With scale 0.5, mx
  // = 40 and sx = 20, so w = W - 20 and x0 = 10, half the trim on each side. Scale 1 takes the
  // whole bitmap; scale 2 makes x0 = -20 and is refused.
  const int mx = r * 40 / 600, my = r * 39 / 600;
  const int sx = int(mx * scale_), sy = int(my * scale_);
  const int w = W - mx + sx, h = H - my + sy, x0 = (mx - sx) / 2, y0 = (my - sy) / 2;
  if (w <= 0 || h <= 0 || x0 < 0 || y0 < 0) return false;
  int tw, th;
  // The longer side becomes 216 and the other follows in ratio, rounded down: 432 x 216 gives 216
  // x 108. A thin strip such as 4000 x 10 comes to 0 and fails.
  if (w > h) {
    tw = kPreviewSide;
    th = int(h * (double(kPreviewSide) / w));
  } else {
    th = kPreviewSide;
    tw = int(w * (double(kPreviewSide) / h));
  }
  if (tw <= 0 || th <= 0) return false;
  const int tbpp = bpp == 8 ? 8 : 24;
  const size_t table = tbpp == 8 ? 1024 : 0;
  // Without a table, four spare bytes make the buffer as large as a BITMAPINFO, which includes one
  // colour entry.
  std::vector<uint8_t> info(kInfo + (table ? table : 4), 0);
  le::put32(info.data(), 0, kInfo);
  le::put32(info.data(), 4, uint32_t(tw));
  le::put32(info.data(), 8, uint32_t(th));
  le::put16(info.data(), 12, 1);
  le::put16(info.data(), 14, uint16_t(tbpp));
  if (tbpp == 8) {
    le::put32(info.data(), 32, 256);
    for (uint32_t i = 0; i < 256; ++i) std::memset(info.data() + kInfo + 4 * i, int(i), 3);
  }
  HDC screen = nullptr;
  HDC dc = CreateCompatibleDC(screen);
  if (!dc) return false;
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS, &bits,
                                     nullptr, 0);
  bool ok = false;
  if (section && bits) {
    HGDIOBJ old = SelectObject(dc, section);
    SetStretchBltMode(dc, HALFTONE);
    ok = StretchDIBits(dc, 0, 0, tw, th, x0, y0, w, h, src + at, reinterpret_cast<const BITMAPINFO*>(src),
                       DIB_RGB_COLORS, SRCCOPY) != 0;
    // GDI may batch drawing; the flush makes sure the pixels are in bits before they are copied.
    GdiFlush();
    SelectObject(dc, old);
    if (ok) {
      // DIB section rows are padded to 4 bytes like packed ones, so one copy takes them all.
      // packed_ is replaced only after the drawing, as src points into it.
      const size_t rows = PackedStride(tw, tbpp) * size_t(th);
      std::vector<uint8_t> next(kInfo + table + rows);
      std::memcpy(next.data(), info.data(), kInfo + table);
      std::memcpy(next.data() + kInfo + table, bits, rows);
      packed_ = std::move(next);
    }
  }
  if (section) DeleteObject(section);
  DeleteDC(dc);
  return ok;
}

bool COrleskPreviewDIB::ConvertToGray() {
  const size_t at = CheckPackedBitmap(packed_.data(), packed_.size());
  if (!at || le::get16(packed_.data(), 14) != 24) return false;
  const int32_t w = le::geti32(packed_.data(), 4), hs = le::geti32(packed_.data(), 8);
  const size_t h = size_t(hs < 0 ? -hs : hs);
  const size_t inStride = PackedStride(w, 24), outStride = PackedStride(w, 8);
  std::vector<uint8_t> next(kInfo + 1024 + outStride * h, 0);
  std::memcpy(next.data(), packed_.data(), kInfo);
  le::put16(next.data(), 14, 8);
  le::put32(next.data(), 32, 256);
  for (uint32_t i = 0; i < 256; ++i) std::memset(next.data() + kInfo + 4 * i, int(i), 3);
  // Rows are converted when the height is positive (bottom-up); a top-down
  // bitmap keeps zero rows, as it never occurs after the fit.
  if (hs > 0) {
    for (size_t y = 0; y < h; ++y) {
      const uint8_t* s = packed_.data() + at + inStride * y;
      uint8_t* d = next.data() + kInfo + 1024 + outStride * y;
      // The plain mean of the three channels, rounded down: 10, 20 and 40 give 23.
      for (int32_t x = 0; x < w; ++x) d[x] = uint8_t((s[3 * x] + s[3 * x + 1] + s[3 * x + 2]) / 3);
    }
  }
  packed_ = std::move(next);
  return true;
}

bool COrleskPreviewDIB::SaveBitmapFile(const std::string& path) {
  if (packed_.size() < kInfo) return false;
  uint8_t* h = packed_.data();
  const int bpp = le::get16(h, 14);
  if (bpp == 8 && le::get32(h, 32) == 0) le::put32(h, 32, 256);
  // FitPreview leaves the image size at 0, so it is worked out here: 216 x 162 at 24 bits gives
  // 648 * 162 = 104976.
  if (le::get32(h, 20) == 0) {
    const int32_t w = le::geti32(h, 4), hs = le::geti32(h, 8);
    le::put32(h, 20, uint32_t(PackedStride(w, bpp) * size_t(hs < 0 ? -hs : hs)));
  }
  const size_t at = CheckPackedBitmap(h, packed_.size());
  const uint32_t image = le::get32(h, 20);
  if (!at || image > packed_.size() - at) return false;
  SpoolRecordFile out;
  uint8_t head[kFileHead] = {'B', 'M'};
  // The rows start at 14 + 40 = 54 for a 24-bit bitmap and at 14 + 1064 = 1078 for an 8-bit one
  // with 256 colours.
  le::put32(head, 2, uint32_t(kFileHead + at + image));
  le::put32(head, 10, uint32_t(kFileHead + at));
  out.Write(head, kFileHead);
  out.Write(h, at + image);
  // Commit writes a new file and renames it over the name: a failed write
  // leaves nothing under it.
  return out.Commit(path);
}

}  // namespace zv::arr
