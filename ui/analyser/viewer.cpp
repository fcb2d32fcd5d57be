/*
 * Turns a picture file into a plain BMP held in memory, then into a ready-to-draw copy at the
 * wanted zoom and turn. Loading checks the heads, decodes packed pixel data and leaves one uniform
 * layout: 54 bytes of heads, the palette, then the pixels. The viewer works on the current slot:
 * LoadPage fills it, Update derives the zoom from the client area, Render builds the display
 * pixels and their head, and Draw or DisplayRgb reads those two. Render must follow a load or a
 * change of zoom or rotation, since Draw uses only what Render last stored.
 */
#include "ui/analyser/viewer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/base/endian.h"
#include "ui/analyser/codecs.h"
#include "ui/analyser/files.h"

namespace zv::analyser {

namespace {

// The 14-byte BMP file header plus the 40-byte info header; the palette, if there is one, starts
// right after.
constexpr size_t kHeads = 54;
// 256 palette entries of 4 bytes, as an 8-bit picture carries.
constexpr size_t kPaletteBytes = 1024;

// Checks the size before allocating, so a head that claims huge sides fails early. The buffer
// comes back zero-filled, which also sets row padding to zero; if memory runs out, `out` is left
// empty.
bool AllocatePicture(Bytes& out, uint64_t n) {
  if (n > kMaxPictureBytes + kHeads + kPaletteBytes) return false;
  try {
    out.assign(static_cast<size_t>(n), 0);
  } catch (const std::bad_alloc&) {
    out.clear();
    return false;
  }
  return true;
}

// Bytes of one row of pixel data as the viewer keeps it.
uint64_t RowBytes(int32_t width, int bpp) {
  // One-bit rows are packed to whole bytes, 8-bit rows padded to 4. A width of 9 gives 2 bytes at
  // 1 bit, 12 at 8 bits and 36 at 32 bits.
  switch (bpp) {
    case 1: return (uint64_t(width) + 7) / 8;
    case 8: return (uint64_t(width) + 3) / 4 * 4;
    default: return uint64_t(width) * 4;
  }
}

// The picture in `bytes` from `at` on: heads, palette and pixel data,
// decoded when `compressed` (or when its compression field names a type).
bool ReadPicture(const std::string& bytes, size_t at, bool compressed, Bytes& file, uint64_t limit) {
  // The offset is compared first because the subtraction is unsigned and would wrap for an offset
  // past the end.
  if (at > bytes.size() || bytes.size() - at < kHeads) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data()) + at;
  const size_t left = bytes.size() - at;
  const int32_t width = le::geti32(p, 18);
  const int32_t height = le::geti32(p, 22);
  const int bpp = le::get16(p, 28);
  const uint32_t compression = le::get32(p, 30);
  const uint32_t imageSize = le::get32(p, 34);
  // Headers are checked against the file and the size limit.
  if (width <= 0 || height == 0 || height == INT32_MIN || (bpp != 1 && bpp != 8 && bpp != 32)) return false;
  // A negative height marks rows stored top-down. With INT32_MIN already refused, the row count
  // fits the int32_t the decoders take.
  const uint64_t rows = static_cast<uint64_t>(height < 0 ? -int64_t{height} : height);
  // Cannot wrap: the widest row is below 2^33 bytes and the rows are below 2^31, so the product
  // stays under 2^64 and the limits below compare the true size.
  const uint64_t pixelBytes = RowBytes(width, bpp) * rows;
  if (pixelBytes > kMaxPictureBytes || pixelBytes > limit) return false;
  const size_t palette = bpp == 8 ? kPaletteBytes : bpp == 1 ? 8 : 0;
  if (left < kHeads + palette) return false;
  const uint8_t* data = p + kHeads + palette;
  const size_t dataLeft = left - kHeads - palette;
  // From here on `file` is being filled, so its contents count only when the function returns
  // true.
  if (!AllocatePicture(file, kHeads + palette + pixelBytes)) return false;
  std::memcpy(file.data(), p, kHeads + palette);
  uint8_t* pixels = file.data() + kHeads + palette;
  const bool coded = compression == 10 || compression == 30;
  if (compressed && coded) {
    // The size field comes from the file, so it is cut to the bytes that are really there before a
    // decoder reads them.
    const size_t n = std::min<size_t>(imageSize, dataLeft);
    Bytes out;
    if (bpp == 8 && compression == 10) {
      if (!DecodeCompType10(data, n, width, static_cast<int32_t>(rows), out, true)) return false;
    } else if (bpp == 32 && compression == 30) {
      if (DecodeCompType30(data, n, width, static_cast<int32_t>(rows), out, 4) < 0) return false;
    } else {
      return false;
    }
    // The decoded data must fill the picture exactly; a shorter or longer result means the head
    // and the data disagree.
    if (out.size() != pixelBytes) return false;
    std::memcpy(pixels, out.data(), out.size());
  } else {
    // Plain pixels are also accepted when `compressed` is set but the field is 0. A coded type in
    // a file opened as a plain bitmap is refused here.
    if (compression != 0 || dataLeft < pixelBytes) return false;
    // One-bit rows of the file are padded to 4 bytes; the viewer keeps them
    // packed.
    const uint64_t fileRow = bpp == 1 ? (uint64_t(width) + 31) / 32 * 4 : RowBytes(width, bpp);
    // Needed besides the check above because padded one-bit rows take more room than packed ones:
    // 9 x 2 pixels keep 4 bytes but occupy 8 in the file.
    if (dataLeft < fileRow * rows) return false;
    const uint64_t row = RowBytes(width, bpp);
    for (uint64_t y = 0; y < rows; ++y) std::memcpy(pixels + y * row, data + y * fileRow, static_cast<size_t>(row));
  }
  uint8_t* h = file.data();
  // The copied head still describes the file's coding. It is rewritten to match the plain pixels,
  // and LoadPictureFile relies on this size field to decide on halving.
  le::put32(h, 30, 0);
  le::put32(h, 34, static_cast<uint32_t>(pixelBytes));
  return true;
}

// Halves a picture of 256 MiB or more: the upper half of the rows, then the
// rest, each reduced by 2, joined.
bool HalvePicture(Bytes& file) {
  uint8_t* h = file.data();
  int32_t width = le::geti32(h, 18);
  const int32_t height = le::geti32(h, 22);
  const int bpp = le::get16(h, 28);
  // One-bit pictures pass through at full size and count as success.
  if (bpp == 1) return true;
  const size_t palette = bpp == 8 ? kPaletteBytes : 0;
  const int64_t rows = height < 0 ? -int64_t{height} : height;
  const uint64_t row = RowBytes(width, bpp);
  const int64_t upper = rows / 2;
  Bytes joined;
  int32_t newWidth = width;
  int64_t newRows = 0;
  for (const auto& [top, n] : {std::pair{int64_t{0}, upper}, std::pair{upper, rows - upper}}) {
    // A one-row picture has an empty upper half, which is skipped.
    if (n <= 0) continue;
    int32_t w = width, hgt = static_cast<int32_t>(n);
    size_t size = 0;
    Bytes part;
    const uint8_t* src = file.data() + kHeads + palette + static_cast<size_t>(top) * row;
    if (!ReduceBitmap(2, src, static_cast<size_t>(n * static_cast<int64_t>(row)), bpp, w, hgt, &size, part))
      return false;
    // The halves are joined in storage order, so this works for top-down and bottom-up pictures
    // alike; the sign of the height is put back below.
    joined.insert(joined.end(), part.begin(), part.end());
    newWidth = w;
    newRows += hgt;
  }
  Bytes out(kHeads + palette);
  std::memcpy(out.data(), file.data(), kHeads + palette);
  out.insert(out.end(), joined.begin(), joined.end());
  le::put32(out.data(), 18, static_cast<uint32_t>(newWidth));
  le::put32(out.data(), 22, static_cast<uint32_t>(height < 0 ? -newRows : newRows));
  le::put32(out.data(), 34, static_cast<uint32_t>(joined.size()));
  // The input is replaced only here, so a failed reduction leaves it as it was.
  file.swap(out);
  return true;
}

// Replaces the extension, or appends one if the name has none. A dot before the last slash belongs
// to a folder: "a.b\page" becomes "a.b\page.zbp", not "a.zbp".
std::u16string SiblingZbp(const std::u16string& path) {
  const size_t dot = path.rfind(u'.');
  const size_t slash = path.find_last_of(u"\\/");
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return path + u".zbp";
  return path.substr(0, dot + 1) + u"zbp";
}

}  // namespace

// Returns 1 on success and 0 on failure. `file` is swapped in at the very end, so a failure leaves
// the caller's picture untouched.
int LoadPictureFile(const std::u16string& path, Bytes& file, uint64_t limit) {
  std::string bytes;
  bool compressed = false;
  if (!ReadWholeFile(path, bytes)) {
    if (!ReadWholeFile(SiblingZbp(path), bytes)) return 0;
    compressed = true;
  }
  bytes.pop_back();  // the zero ReadWholeFile adds
  size_t at = 0;
  std::u16string ext;
  if (!compressed && LowerExtension(path, ext) && ext == u".zfp") {
    // The page-image block: its flag, then the image offset.
    if (bytes.size() < form::kFirstImageOffset || static_cast<uint8_t>(bytes[form::kBlockFlagOffset]) != 1)
      return 0;
    at = le::get32(reinterpret_cast<const uint8_t*>(bytes.data()), form::kBlockImageOffset);
    // Offset 0 means there is no image; an offset past the end is refused by ReadPicture.
    if (at == 0) return 0;
    compressed = true;
  }
  Bytes picture;
  if (!ReadPicture(bytes, at, compressed, picture, limit)) return 0;
  if (le::get32(picture.data(), 34) >= kHalvingBytes && !HalvePicture(picture)) return 0;
  file.swap(picture);
  return 1;
}

CPageImageViewer::CPageImageViewer() { Init(); }

// Resets the settings of the current slot but not its pixel buffers. The zoom must stay equal to
// numerator / denominator, here 1 / 8 = 0.125.
void CPageImageViewer::Init() {
  Slot& s = Current();
  s.zoomNumerator = 1;
  s.zoomDenominator = 8;
  s.zoom = 0.125;
  s.requestedRotation = s.appliedRotation = 0;
  s.appliedZoom = 1.0;
  s.requestedPath.clear();
  s.loadedPath.clear();
}

int CPageImageViewer::LoadPage(bool* newlyLoaded) {
  if (newlyLoaded) *newlyLoaded = false;
  Slot& s = Current();
  // The file test matters because two empty paths compare equal, and because Release empties the
  // buffers without clearing loadedPath.
  if (s.requestedPath == s.loadedPath && !s.file.empty()) return 0;
  Bytes file;
  if (!LoadPictureFile(s.requestedPath, file, pictureLimit)) return 1;
  // Released only after the new file has loaded, so a failed load keeps the old picture. Clearing
  // the display also forces the next Render to rebuild it.
  Release();
  s.file.swap(file);
  s.loadedPath = s.requestedPath;
  s.width = le::geti32(s.file.data(), 18);
  s.height = le::geti32(s.file.data(), 22);
  s.bitsPerPixel = le::get16(s.file.data(), 28);
  s.imageSize = le::get32(s.file.data(), 34);
  if (newlyLoaded) *newlyLoaded = true;
  return 0;
}

void CPageImageViewer::Update(const RECT& client) {
  Slot& s = Current();
  const int64_t cw = int64_t{client.right} - client.left, ch = int64_t{client.bottom} - client.top;
  // An empty client area has no fit: the denominator stays.
  if (cw <= 0 || ch <= 0 || s.file.empty()) return;
  // The least g >= 2 with size / g <= room.
  const auto fit = [](int64_t size, int64_t room) { return std::max<int64_t>(2, size / (room + 1) + 1); };
  const int64_t h = s.height < 0 ? -int64_t{s.height} : s.height;
  // The tighter side decides. For 4992 x 6800 in 500 x 700, 4992 / 501 + 1 and 6800 / 701 + 1 both
  // give 10; a 100 x 100 picture gives 1, raised to 2.
  const int64_t g = std::max(fit(s.width, cw), fit(h, ch));
  s.zoomDenominator = static_cast<int32_t>(std::min<int64_t>(g, INT32_MAX));
  s.zoom = static_cast<double>(s.zoomNumerator) / s.zoomDenominator;
}

namespace {

// A quarter, half or three-quarter turn (clockwise) of w x |h| pixels of
// 8 or 32 bits (8-bit rows padded to 4).
bool Rotate(const Bytes& src, int32_t& w, int32_t& h, int bpp, int degrees, Bytes& out) {
  const int64_t rows = h < 0 ? -int64_t{h} : h;
  const bool topDown = h < 0;
  const int unit = bpp / 8;
  const uint64_t inRow = RowBytes(w, bpp);
  const bool swap = degrees == 90 || degrees == 270;
  const int64_t nw = swap ? rows : w, nh = swap ? w : rows;
  const uint64_t outRow = RowBytes(static_cast<int32_t>(nw), bpp);
  if (!AllocatePicture(out, outRow * static_cast<uint64_t>(nh))) return false;
  // Work in top-down coordinates.
  const auto srcAt = [&](int64_t x, int64_t y) {
    // Bottom-up pictures store the last row first, so the row index is mirrored on reading and
    // again on writing.
    const int64_t fileRow = topDown ? y : rows - 1 - y;
    return src.data() + fileRow * inRow + x * unit;
  };
  for (int64_t y = 0; y < nh; ++y) {
    uint8_t* d = out.data() + (topDown ? y : nh - 1 - y) * outRow;
    for (int64_t x = 0; x < nw; ++x) {
      // Each target pixel looks up its source. For 10 x 6 turned by 90, target (0, 0) takes source
      // (0, 5): the bottom left corner moves to the top left.
      int64_t sx, sy;
      switch (degrees) {
        case 90: sx = y, sy = rows - 1 - x; break;
        case 180: sx = w - 1 - x, sy = rows - 1 - y; break;
        default: sx = w - 1 - y, sy = x; break;  // 270
      }
      std::memcpy(d + x * unit, srcAt(sx, sy), static_cast<size_t>(unit));
    }
  }
  // The sides change only now, because the loop above still needs the source width.
  w = static_cast<int32_t>(nw);
  h = static_cast<int32_t>(topDown ? -nh : nh);
  return true;
}

}  // namespace

bool EnlargePixels32(const uint8_t* pixels, int32_t w, int32_t h, double f, Bytes& out, int32_t& outW,
                     int32_t& outH) {
  if (w <= 0 || h <= 0 || !(f > 0)) return false;
  // The factor in 16.16 fixed point: 2.0 becomes 131072. Factors below 1/65536 come out as 0 and
  // are refused.
  const int64_t step = static_cast<int64_t>(f * 65536.0);
  if (step <= 0) return false;
  // Rounded up, so a width of 3 at 1.5 gives 5 columns, not 4.
  const int64_t ow = (int64_t{w} * step + 65535) >> 16, oh = (int64_t{h} * step + 65535) >> 16;
  if (!AllocatePicture(out, static_cast<uint64_t>(ow * oh * 4))) return false;
  // The blue, green and red weights sum to 65536, so one grey level counts 65536. The threshold
  // below therefore repeats pixels up to 25 levels apart: blue 100 against 104 differs by just 4 *
  // 7471 = 29884.
  const auto luma = [](const uint8_t* p) { return 7471 * p[0] + 38470 * p[1] + 19595 * p[2]; };
  // Target index i of source position s (16.16): source pixel i / f.
  const auto blend = [&](const uint8_t* a, const uint8_t* b, int64_t t, uint8_t* d) {
    // t in 0..65536 from a towards b; a repeated when their luminance is near.
    if (std::abs(luma(a) - luma(b)) < 1638401) t = 0;
    for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>((a[c] * (65536 - t) + b[c] * t) >> 16);
    d[3] = 0;
  };
  // Holds the two source rows around the target row, each already blended across; the second loop
  // then blends them downwards.
  Bytes rowsBlend(static_cast<size_t>(ow) * 4 * 2);
  for (int64_t y = 0; y < oh; ++y) {
    const int64_t pos = (y << 16) * 65536 / step;  // source row in 16.16
    const int64_t sy = std::min<int64_t>(pos >> 16, h - 1);
    // The last row has no neighbour below, so its weight is 0 and it repeats.
    const int64_t ty = sy + 1 < h ? (pos & 0xFFFF) : 0;
    const int64_t sy2 = std::min<int64_t>(sy + 1, h - 1);
    uint8_t* r0 = rowsBlend.data();
    uint8_t* r1 = r0 + ow * 4;
    for (int64_t x = 0; x < ow; ++x) {
      const int64_t px = (x << 16) * 65536 / step;
      const int64_t sx = std::min<int64_t>(px >> 16, w - 1);
      const int64_t tx = sx + 1 < w ? (px & 0xFFFF) : 0;
      const int64_t sx2 = std::min<int64_t>(sx + 1, w - 1);
      blend(pixels + (sy * w + sx) * 4, pixels + (sy * w + sx2) * 4, tx, r0 + x * 4);
      blend(pixels + (sy2 * w + sx) * 4, pixels + (sy2 * w + sx2) * 4, tx, r1 + x * 4);
    }
    uint8_t* d = out.data() + y * ow * 4;
    for (int64_t x = 0; x < ow; ++x) blend(r0 + x * 4, r1 + x * 4, ty, d + x * 4);
  }
  outW = static_cast<int32_t>(ow);
  outH = static_cast<int32_t>(oh);
  return true;
}

void CPageImageViewer::Render(bool newlyLoaded, double* scale) {
  Slot& s = Current();
  if (scale) *scale = 1.0;
  if (s.file.empty()) return;
  const bool fitted = s.zoomNumerator == 1 && s.zoomDenominator > 1;
  // Reuses the display when neither zoom nor rotation has changed. `newlyLoaded` overrides this,
  // as a new picture may share both settings with the old one.
  if (!newlyLoaded && s.appliedZoom == s.zoom && s.appliedRotation == s.requestedRotation && !s.display.empty()) {
    if (scale) *scale = fitted || s.bitsPerPixel == 32 ? 1.0 : s.zoom;
    return;
  }
  const size_t palette = s.bitsPerPixel == 8 ? kPaletteBytes : s.bitsPerPixel == 1 ? 8 : 0;
  int32_t w = s.width, h = s.height, bpp = s.bitsPerPixel;
  Bytes pixels(s.file.begin() + static_cast<std::ptrdiff_t>(kHeads + palette), s.file.end());
  // Only the info header is kept, so offsets are 14 less than in the file: the width moves from 18
  // to 4.
  Bytes head(s.file.begin() + 14, s.file.begin() + static_cast<std::ptrdiff_t>(kHeads));
  Bytes pal(s.file.begin() + kHeads, s.file.begin() + static_cast<std::ptrdiff_t>(kHeads + palette));
  if (bpp == 1) {
    // One-bit pictures are shown as grey (set bits black).
    const uint64_t in = (uint64_t(w) + 7) / 8, padded = (uint64_t(w) + 31) / 32 * 4;
    const int64_t rows = h < 0 ? -int64_t{h} : h;
    // Packed rows are widened again to 4-byte multiples for the conversion: 2 bytes become 4 at
    // width 9.
    Bytes bits(static_cast<size_t>(padded * rows), 0);
    for (int64_t y = 0; y < rows; ++y) std::memcpy(&bits[y * padded], &pixels[y * in], static_cast<size_t>(in));
    Bytes greyHead, grey;
    size_t size = 0;
    if (!Bitmap1ToGreyBmp(w, static_cast<int32_t>(rows), bits.data(), bits.size(), greyHead, &size, grey)) return;
    pixels.swap(grey);
    bpp = 8;
    // The grey palette replaces the file's own two colours.
    pal.assign(greyHead.begin() + kHeads, greyHead.end());
  }
  if (s.requestedRotation == 90 || s.requestedRotation == 180 || s.requestedRotation == 270) {
    Bytes turned;
    if (!Rotate(pixels, w, h, bpp, s.requestedRotation, turned)) return;
    pixels.swap(turned);
  }
  double drawScale = 1.0;
  if (fitted) {
    Bytes reduced;
    int32_t rw = w, rh = h;
    size_t size = 0;
    if (ReduceBitmap(s.zoomDenominator, pixels.data(), pixels.size(), bpp, rw, rh, &size, reduced)) {
      pixels.swap(reduced);
      w = rw;
      h = rh;
    } else {
      // The pixels keep their size, so Draw has to do the scaling.
      drawScale = s.zoom;
    }
  } else if (bpp == 32 && s.zoom != 1.0) {
    Bytes big;
    int32_t bw = 0, bh = 0;
    const int64_t rows = h < 0 ? -int64_t{h} : h;
    if (EnlargePixels32(pixels.data(), w, static_cast<int32_t>(rows), s.zoom, big, bw, bh)) {
      pixels.swap(big);
      w = bw;
      h = h < 0 ? -bh : bh;
    } else {
      drawScale = s.zoom;
    }
  } else {
    drawScale = s.zoom;
  }
  // Stored only once the steps above are through; an early return for a failed turn or grey
  // conversion leaves the former display and applied settings in place.
  s.display.swap(pixels);
  le::put32(head.data(), 4, static_cast<uint32_t>(w));
  le::put32(head.data(), 8, static_cast<uint32_t>(h));
  le::put16(head.data(), 14, static_cast<uint16_t>(bpp));
  le::put32(head.data(), 16, 0);
  le::put32(head.data(), 20, static_cast<uint32_t>(s.display.size()));
  // The palette must directly follow the 40 header bytes, where both StretchDIBits and PixelsRgb
  // look for it.
  head.insert(head.end(), pal.begin(), pal.end());
  s.displayHead.swap(head);
  displayWidth_ = w;
  displayHeight_ = h;
  s.appliedZoom = s.zoom;
  s.appliedRotation = s.requestedRotation;
  if (scale) *scale = drawScale;
}

// Returns what StretchDIBits returns, or 0 when nothing has been rendered.
int CPageImageViewer::Draw(HWND /*window*/, HDC dc, double scale, const RECT& client) {
  Slot& s = Current();
  if (s.display.empty() || s.displayHead.size() < 40) return 0;
  RECT r = client;
  if (multiPage_ && framedWindow_) {
    if (pageCount_ > 1) r.right = r.left + (r.right - r.left) / 2;
    if (pageCount_ > 3) r.bottom = r.top + (r.bottom - r.top) / 2;
  }
  const int64_t w = displayWidth_, h = displayHeight_ < 0 ? -int64_t{displayHeight_} : displayHeight_;
  const int64_t ws = static_cast<int64_t>(w * scale), hs = static_cast<int64_t>(h * scale);
  int64_t x, y;
  if (multiPage_ && framedWindow_) {
    x = 200 - (ws - (r.right - 200)) / 10 * scrollX_[current_];
    y = 45 - (hs - (r.bottom - 45)) / 10 * scrollY_[current_];
  } else {
    // Each scroll step moves a tenth of the overhang: 1100 pixels in a client 100 wide shift by
    // 100 per step, reaching the right edge at step 10. The division comes first, so up to 9
    // pixels are dropped per step.
    x = -(ws - r.right) / 10 * scrollX_[current_];
    y = -(hs - r.bottom) / 10 * scrollY_[current_];
  }
  return ::StretchDIBits(dc, static_cast<int>(x), static_cast<int>(y), static_cast<int>(ws), static_cast<int>(hs), 0,
                         0, static_cast<int>(w), static_cast<int>(h), s.display.data(),
                         reinterpret_cast<const BITMAPINFO*>(s.displayHead.data()), DIB_RGB_COLORS, SRCCOPY);
}

void CPageImageViewer::Release() {
  Slot& s = Current();
  s.file.clear();
  s.display.clear();
  s.displayHead.clear();
  displayWidth_ = displayHeight_ = 0;
}

bool CPageImageViewer::DisplayRgb(int32_t& width, int32_t& height, Bytes& rgb) const {
  const Slot& s = slots_[current_];
  if (s.display.empty() || s.displayHead.size() < 40) return false;
  return PixelsRgb(s.displayHead.data(), s.display.data(), s.display.size(), width, height, rgb);
}

// Takes heads and image data already in memory and does not halve large pictures. On 0 the
// contents of `file` must not be used.
int DecodePageImage(const uint8_t* bytes, size_t size, Bytes& file, uint64_t limit) {
  const std::string copy(reinterpret_cast<const char*>(bytes), size);
  return ReadPicture(copy, 0, true, file, limit) ? 1 : 0;
}

// Handles 8-bit and 32-bit pictures; one-bit files are refused by PixelsRgb, as they must first
// become grey in Render.
bool PictureRgb(const Bytes& file, int32_t& width, int32_t& height, Bytes& rgb) {
  if (file.size() < kHeads) return false;
  const int bpp = le::get16(file.data(), 28);
  const size_t palette = bpp == 8 ? kPaletteBytes : 0;
  if (file.size() < kHeads + palette) return false;
  return PixelsRgb(file.data() + 14, file.data() + kHeads + palette, file.size() - kHeads - palette, width, height,
                   rgb);
}

// `head` is the 40-byte info header, and for 8-bit pixels the caller must have the 1024 palette
// bytes right behind it. The result is top-down RGB with no row padding, whichever way the source
// rows run.
bool PixelsRgb(const uint8_t* head, const uint8_t* pixels, size_t pixelBytes, int32_t& width, int32_t& height,
               Bytes& rgb) {
  const int bpp = le::get16(head, 14);
  const int32_t w = le::geti32(head, 4), hh = le::geti32(head, 8);
  if ((bpp != 8 && bpp != 32) || w <= 0 || hh == 0 || hh == INT32_MIN) return false;
  const int64_t rows = hh < 0 ? -int64_t{hh} : hh;
  const bool topDown = hh < 0;
  const uint64_t row = RowBytes(w, bpp);
  if (row * static_cast<uint64_t>(rows) > pixelBytes) return false;
  const uint8_t* pal = head + 40;
  rgb.assign(static_cast<size_t>(w) * static_cast<size_t>(rows) * 3, 0);
  for (int64_t y = 0; y < rows; ++y) {
    const uint8_t* src = pixels + (topDown ? y : rows - 1 - y) * row;
    uint8_t* d = rgb.data() + y * w * 3;
    for (int32_t x = 0; x < w; ++x, d += 3) {
      const uint8_t* p = bpp == 8 ? pal + src[x] * 4 : src + x * 4;
      // Pixels and palette entries are stored blue first, so the order is reversed.
      d[0] = p[2];
      d[1] = p[1];
      d[2] = p[0];
    }
  }
  width = w;
  height = static_cast<int32_t>(rows);
  return true;
}

}  // namespace zv::analyser
