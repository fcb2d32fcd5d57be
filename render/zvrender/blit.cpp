// Image and blit recording (records mode).
#include "render/zvrender/blit.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/base/types.h"
#include "render/imagecodec/imagecodec.h"
#include "render/spoolstream/writer.h"
#include "render/zvrender/banding.h"
#include "render/zvrender/recorder.h"
#include "render/zvrender/stream_sink.h"

namespace zvrender {

namespace ss = zv::spoolstream;

namespace {

using Bytes = std::vector<uint8_t>;

// Run-length rows have no fixed stride, so BlitRow could not address them. A null surface counts
// as not run-length, which lets blits without a source pass this test.
bool IsRle(SURFOBJ* s) { return s && (s->iBitmapFormat == BMF_4RLE || s->iBitmapFormat == BMF_8RLE); }

// A ROP3 uses an operand exactly when its truth table depends on it.
bool UsesSource(BYTE rop3) { return ((rop3 >> 2) & 0x33) != (rop3 & 0x33); }
// Bits 4-7 of the truth table belong to pattern 1 and bits 0-3 to pattern 0, so differing nibbles
// mean the pattern matters. 0xF0 gives F against 0 and uses it; 0xCC gives C against C and does
// not.
bool UsesPattern(BYTE rop3) { return ((rop3 >> 4) & 0x0F) != (rop3 & 0x0F); }
// A ROP4 holds two ROP3s, one in each of its low two bytes, and an operand counts as used if
// either depends on it.
bool Rop4UsesSource(ROP4 r) { return UsesSource(BYTE(r)) || UsesSource(BYTE(r >> 8)); }
bool Rop4UsesPattern(ROP4 r) { return UsesPattern(BYTE(r)) || UsesPattern(BYTE(r >> 8)); }

// Converts between red-lowest and blue-lowest order and drops the top byte: 0x00112233 becomes
// 0x00332211.
uint32_t SwapRB(uint32_t c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
// The weights add up to 128, so the shift by 7 keeps white at 255 exactly. Pure red gives 38 * 255
// = 9690, and 9690 >> 7 = 75.
uint8_t GreyOf(uint32_t rgb) {  // rgb as 0x00RRGGBB
  return uint8_t((38 * ((rgb >> 16) & 0xFF) + 76 * ((rgb >> 8) & 0xFF) + 14 * (rgb & 0xFF)) >> 7);
}

// The stride is negative for bottom-up bitmaps, whose pvScan0 still points at the top row, so the
// product must stay signed.
const uint8_t* BlitRow(SURFOBJ* s, LONG y) { return static_cast<const uint8_t*>(s->pvScan0) + ptrdiff_t(y) * s->lDelta; }

// The source's colours as the device sees them (0x00RRGGBB) for indexed
// depths; false when an indexed source has no table to size it.
bool DeviceEntries(XLATEOBJ* x, int bpp, bool colourJob, std::vector<uint32_t>* out) {
  out->clear();
  // Caps the table at what the pixels can index; a shorter table gives a shorter list, so readers
  // must check an index against its size.
  const ULONG max = 1u << bpp;
  const ULONG* table = nullptr;
  ULONG count = 0;
  if (x && !(x->flXlate & XO_TRIVIAL)) {
    // The translation object may not carry its table inline, and then it has to be asked for the
    // vector.
    table = x->pulXlate ? x->pulXlate : XLATEOBJ_piVector(x);
    count = x->cEntries;
  }
  if (table && count) {
    for (ULONG i = 0; i < std::min(count, max); ++i)
      out->push_back(x->iSrcType == PAL_RGB ? SwapRB(table[i]) : table[i] & 0xFFFFFF);
    return true;
  }
  // Without a table a 1-bit source still has a sensible meaning: 0 is black, 1 is white.
  if (bpp == 1) {
    *out = {0x000000, 0xFFFFFF};
    return true;
  }
  if (colourJob) return false;
  // Monochrome fallback is a grey ramp. Sixteen entries are spread with i * 17, so 15 reaches 255;
  // index 3 gives 51, and the factor 0x010101 copies it into all three channels as 0x333333.
  for (ULONG i = 0; i < max; ++i) out->push_back((max == 16 ? i * 17 : i) * 0x010101u);
  return true;
}

// Masks (red, green, blue) of a 16- or 32-bit source when the record carries
// them; none when the pixels are 5-5-5 or blue-green-red as they stand.
bool SourceMasks(XLATEOBJ* x, int bpp, uint32_t masks[3]) {
  if (!x) return false;
  const bool fields = x->iSrcType == PAL_BITFIELDS;
  const uint32_t white = bpp == 16 ? 0x7FFF : 0xFFFFFF;
  // Probes the translation with the white of the assumed layout. If it does not come out as
  // 0xFFFFFF, the pixels are laid out differently and masks are needed.
  const bool other = !(x->flXlate & (XO_TRIVIAL | XO_TABLE)) && XLATEOBJ_iXlate(x, white) != 0xFFFFFF;
  if (!fields && !other) return false;
  ULONG m[3] = {};
  if (x->cEntries >= 3 && x->pulXlate) {
    std::copy(x->pulXlate, x->pulXlate + 3, m);
  } else if (fields && XLATEOBJ_cGetPalette(x, XO_SRCPALETTE, 3, m) == 3) {
    // The translation knows its source's masks.
  } else {
    // With no mask list to read, each source bit is translated alone, and the channel it lights up
    // in the 0x00RRGGBB result tells which mask it belongs to. In a 5-6-5 source, bit 5 lights up
    // green and so joins m[1].
    for (int b = 0; b < bpp; ++b) {
      const ULONG r = XLATEOBJ_iXlate(x, 1u << b);
      if (r & 0xFF) m[2] |= 1u << b;
      else if (r & 0xFF00) m[1] |= 1u << b;
      else if (r & 0xFF0000) m[0] |= 1u << b;
    }
  }
  std::copy(m, m + 3, masks);
  return true;
}

// Scales one channel to 0-255 by its largest value. For mask 0x7C00 and v = 0x4000 the field is 16
// of 31, giving 16 * 255 / 31 = 131. An empty mask must return first, because the loop looking for
// the lowest set bit would not find one.
uint32_t ScaleChannel(uint32_t v, uint32_t mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  return ((v & mask) >> shift) * 255 / (mask >> shift);
}

// Pixel (x, y) of a 16-, 24- or 32-bit source as 0x00RRGGBB.
uint32_t DirectPixel(SURFOBJ* s, int bpp, bool rgbOrder, const uint32_t* masks, LONG x, LONG y) {
  const uint8_t* row = BlitRow(s, y);
  if (bpp == 24) {
    const uint8_t* p = row + 3 * x;
    return rgbOrder ? uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2] : uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }
  // Pixels are assembled byte by byte in little-endian order, so rows need no particular
  // alignment.
  uint32_t v = bpp == 16 ? uint32_t(row[2 * x] | row[2 * x + 1] << 8)
                         : uint32_t(row[4 * x] | row[4 * x + 1] << 8 | row[4 * x + 2] << 16 | uint32_t(row[4 * x + 3]) << 24);
  static const uint32_t k555[3] = {0x7C00, 0x03E0, 0x001F};
  static const uint32_t k888[3] = {0xFF0000, 0x00FF00, 0x0000FF};
  const uint32_t* m = masks ? masks : bpp == 16 ? k555 : k888;
  uint32_t rgb = ScaleChannel(v, m[0]) << 16 | ScaleChannel(v, m[1]) << 8 | ScaleChannel(v, m[2]);
  // Explicit masks already name the place of red and blue, so the order swap applies only to the
  // default layouts.
  return rgbOrder && !masks ? SwapRB(rgb) : rgb;
}

// The leftmost pixel sits in the highest bits of its byte: for 4 bits, even x is the high nibble;
// for 1 bit, x = 0 is bit 7.
int IndexAt(const uint8_t* row, int bpp, LONG x) {
  if (bpp == 8) return row[x];
  if (bpp == 4) return (x % 2) ? row[x / 2] & 15 : row[x / 2] >> 4;
  return (row[x / 8] >> (7 - x % 8)) & 1;
}
// Below 8 bits the value is ORed in, so the row must be zeroed beforehand and each pixel set once.
void SetIndex(uint8_t* row, int bpp, LONG x, int v) {
  if (bpp == 8) { row[x] = uint8_t(v); return; }
  if (bpp == 4) { row[x / 2] |= uint8_t(v << ((x % 2) ? 0 : 4)); return; }
  if (v) row[x / 8] |= uint8_t(0x80 >> (x % 8));
}

// Rounds up to whole bytes, then to a multiple of four. Ten 1-bit pixels take 2 bytes and get a
// stride of 4; three 24-bit pixels take 9 and get 12.
size_t StrideOf(LONG width, int bpp) { return ((size_t(width) * size_t(bpp) + 7) / 8 + 3) & ~size_t(3); }

// Colour detection on a source: any entry or pixel that is not grey.
void DetectSource(RenderPDEV* p, SURFOBJ* s, XLATEOBJ* x, const RECTL& r) {
  RecorderState* st = p->recorder;
  // Detection runs only until the first colour is found; after that the flag is clear and later
  // sources cost nothing.
  if (!st || !(st->flags & kRecDetecting) || !s) return;
  const int bpp = zv::BitmapFormatBits(s->iBitmapFormat);
  bool grey = true;
  auto isGrey = [](uint32_t c) { return (c & 0xFF) == ((c >> 8) & 0xFF) && (c & 0xFF) == ((c >> 16) & 0xFF); };
  if (bpp <= 8) {
    // Indexed sources are judged by their palette alone, so a coloured entry counts even if no
    // pixel uses it. Passing false for the colour job makes a source without a table fall back to
    // the grey ramp.
    std::vector<uint32_t> e;
    if (DeviceEntries(x, bpp, false, &e))
      for (uint32_t c : e) grey = grey && isGrey(c);
  } else {
    uint32_t m[3];
    const bool masks = SourceMasks(x, bpp, m);
    const bool rgb = x && x->iSrcType == PAL_RGB;
    // Only the pixels inside r are read, so r must already be clipped to the bitmap; both loops
    // stop at the first coloured pixel.
    for (LONG y = r.top; y < r.bottom && grey; ++y)
      for (LONG i = r.left; i < r.right && grey; ++i) grey = isGrey(DirectPixel(s, bpp, rgb, masks ? m : nullptr, i, y));
  }
  if (!grey) {
    st->flags &= ~kRecDetecting;
    st->flags |= kRecColourFound;
  }
}

// Holds the image part together with the buffers it is built from. It has to stay alive until the
// writer has taken the record, which is why WriteImageRecord keeps it on its stack.
struct Prepared {
  ss::ImagePartSpec spec;
  ss::Rect source;
  Bytes palette, rows, packed;
};

// Builds the image part of the used part `r` of the source.
bool PrepareImage(RenderPDEV* p, SURFOBJ* s, XLATEOBJ* x, const RECTL& r, LONG scaleTenths, Prepared* out) {
  const int bpp = zv::BitmapFormatBits(s->iBitmapFormat);
  RecorderState* st = p->recorder;
  const bool colour = Colour(p);
  const bool mirrorX = (st->flags & kRecMirrorX) != 0, mirrorY = (st->flags & kRecMirrorY) != 0;
  const LONG w = r.right - r.left, h = r.bottom - r.top;
  const bool rgb = x && x->iSrcType == PAL_RGB;
  // Maps an output row to its source row. For rows 10 to 14 (14 excluded), output row 0 reads row
  // 10, or row 13 when mirrored.
  auto srcRow = [&](LONG k) { return mirrorY ? r.bottom - 1 - k : r.top + k; };
  const LONG dpi = LONG(p->page.resolutionX);
  bool compress = (st->flags & kRecMonoCompression) && !(st->flags & kRecHalftoning) && !colour;
  // An image measuring 50 times the resolution or more on either side is sent uncompressed; at 600
  // dpi the limit is 30,000 source pixels.
  if (compress && dpi > 0 && (w >= 50 * dpi || h >= 50 * dpi)) compress = false;

  std::vector<uint32_t> entries;
  // Fails only for a 4- or 8-bit source without a table in a colour job; the caller then refuses
  // the call.
  if (bpp <= 8 && !DeviceEntries(x, bpp, colour, &entries)) return false;
  for (uint32_t c : entries) {
    // Palette entries take four bytes: blue, green, red, zero in colour jobs, and the grey three
    // times in monochrome ones.
    const uint8_t g = GreyOf(c);
    if (colour) out->palette.insert(out->palette.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0});
    else out->palette.insert(out->palette.end(), {g, g, g, 0});
  }
  uint32_t masks[3] = {};
  const bool hasMasks = (bpp == 16 || bpp == 32) && SourceMasks(x, bpp, masks);

  // Monochrome jobs: 8-bit images with a translation (when compression is
  // allowed) and every 16-, 24- and 32-bit image become grey rows.
  const bool toGrey = !colour && ((bpp == 8 && x && (st->flags & kRecMonoCompression)) || bpp >= 16);
  if (toGrey) {
    const size_t stride = StrideOf(w, 8);
    out->rows.assign(stride * size_t(h), 0);
    for (LONG k = 0; k < h; ++k) {
      const LONG y = srcRow(k);
      uint8_t* dst = out->rows.data() + stride * size_t(k);
      for (LONG i = 0; i < w; ++i) {
        const LONG sx = mirrorX ? r.right - 1 - i : r.left + i;
        if (bpp == 8) {
          const int idx = BlitRow(s, y)[sx];
          // The palette's first byte is already the grey here, since this branch runs only in
          // monochrome jobs. An index past a short palette becomes 0 instead of reading beyond its
          // end.
          dst[i] = idx < int(out->palette.size() / 4) ? out->palette[size_t(idx) * 4] : 0;
        } else if (bpp == 24) {
          const uint8_t* px = BlitRow(s, y) + 3 * sx;
          const int red = rgb ? px[0] : px[2], blue = rgb ? px[2] : px[0];
          // Same weights as GreyOf, applied straight to the three bytes.
          dst[i] = uint8_t((76 * px[1] + 38 * red + 14 * blue) >> 7);
        } else {
          dst[i] = GreyOf(DirectPixel(s, bpp, rgb, hasMasks ? masks : nullptr, sx, y));
        }
      }
    }
    // Cropping and mirroring are done by now, so the source rectangle starts at the origin.
    out->source = {0, 0, w, h};
    out->spec = {bpp == 8 ? uint16_t(ss::kImage8Bit) : uint16_t(ss::kImage8Grey), 0, w, h, int32_t(stride), {}, out->rows};
    if (bpp == 8) out->spec.palette = out->palette;
    uint32_t method = 0;
    // Picks the method by enlargement in tenths: above 10 at 300 dpi, above 20 at other
    // resolutions, it is 11, else 10. At 600 dpi, 100 pixels stretched to 250 give 25 and so
    // method 11.
    if (compress) method = scaleTenths > (dpi == 300 ? 10 : 20) ? 11 : 10;
    if (method) {
      ImageCompressRequest q;
      q.methodCode = ImageMethodCode(method);
      q.width = w;
      q.height = h;
      q.source = {w, -h, 8, out->rows.data()};
      Bytes work(GetCompressedSizeBound(q.methodCode, 0, 0, w, h, q.source));
      // The output may not outgrow the raw rows, so its capacity is their size.
      out->packed.resize(out->rows.size());
      q.output = out->packed.data();
      q.capacity = out->packed.size();
      q.work = work.data();
      q.workSize = work.size();
      const size_t n = CompressImageRows(q);
      // A zero result, or one not smaller than the source bitmap's cjBits, is dropped and control
      // falls through to the uncompressed form. cjBits covers the whole bitmap, not just the part
      // used.
      if (n > 0 && n < s->cjBits) {
        out->packed.resize(n);
        out->spec.compression = uint16_t(method);
        out->spec.data = out->packed;
        return true;
      }
    }
    // Converted but not compressed: grey rows without a palette.
    out->spec.format = ss::kImage8Grey;
    out->spec.palette = {};
    return true;
  }

  // The source as it is: the used bytes of each row (1- and 4-bit rows keep the
  // leading pixels of the first byte), mirrored when asked, colour bytes in
  // blue-green-red order.
  const LONG start = mirrorX ? 0 : bpp == 1 ? r.left % 8 : bpp == 4 ? r.left % 2 : 0;
  // Unmirrored 1- and 4-bit rows are copied as whole bytes, so pixels before the rectangle travel
  // along. With 1 bit, left = 13 and w = 10, start is 5, 15 pixels are sent, and the source
  // rectangle runs from 5 to 15.
  const LONG sentWidth = start + w;
  const size_t stride = StrideOf(sentWidth, bpp);
  out->rows.assign(stride * size_t(h), 0);
  const size_t unit = size_t(bpp / 8);
  for (LONG k = 0; k < h; ++k) {
    const uint8_t* src = BlitRow(s, srcRow(k));
    uint8_t* dst = out->rows.data() + stride * size_t(k);
    if (bpp < 8) {
      if (mirrorX) {
        // Mirroring reverses pixels within bytes as well, so it goes index by index into the
        // zeroed row and needs no leading pixels.
        for (LONG i = 0; i < w; ++i) SetIndex(dst, bpp, i, IndexAt(src, bpp, r.right - 1 - i));
      } else {
        // First and last byte touched, both inclusive: left = 13 and right = 23 at 1 bit give
        // bytes 1 and 2.
        const size_t first = size_t(r.left) * size_t(bpp) / 8, last = (size_t(r.right) * size_t(bpp) - 1) / 8;
        std::memcpy(dst, src + first, last - first + 1);
      }
      continue;
    }
    for (LONG i = 0; i < w; ++i) {
      const LONG sx = mirrorX ? r.right - 1 - i : r.left + i;
      std::memcpy(dst + size_t(i) * unit, src + size_t(sx) * unit, unit);
      if (rgb && unit >= 3) std::swap(dst[size_t(i) * unit], dst[size_t(i) * unit + 2]);
    }
  }
  // Indexed by bits per pixel: 1, 4, 8, 16, 24 and 32 give 0, 1, 2, 4, 5 and 7.
  static const uint16_t kFormat[33] = {0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0,
                                       5, 0, 0, 0, 0, 0, 0, 0, 7};
  out->source = {start, 0, start + w, h};
  out->spec = {kFormat[bpp], 0, sentWidth, h, int32_t(stride), {}, out->rows};
  if (bpp <= 8) out->spec.palette = out->palette;
  if (hasMasks) {
    // Direct-colour sources have no palette, so its place carries the three masks, red first, each
    // as four little-endian bytes; 0x7C00 becomes 00 7C 00 00.
    out->palette.clear();
    for (uint32_t m : masks) out->palette.insert(out->palette.end(), {uint8_t(m), uint8_t(m >> 8), uint8_t(m >> 16), uint8_t(m >> 24)});
    out->spec.compression = 3;
    out->spec.palette = out->palette;
  }
  // Black-and-white 1-bit images of monochrome jobs may be compressed.
  if (compress && bpp == 1 && x && !(x->flXlate & XO_TRIVIAL) && entries.size() == 2) {
    // Only pure black and white qualify. When index 0 is black the invert flag is added; any other
    // pair leaves the code 0 and the image uncompressed.
    uint32_t code = 0;
    if (entries[0] == 0 && entries[1] == 0xFFFFFF) code = ImageMethodCode(5, kImageInvertFlag);
    else if (entries[0] == 0xFFFFFF && entries[1] == 0) code = ImageMethodCode(5);
    if (code) {
      ImageCompressRequest q;
      q.methodCode = code;
      // The coder starts at the rectangle's first pixel, past the leading ones that were copied
      // only to keep bytes whole.
      q.x = start;
      q.width = w;
      q.height = h;
      q.source = {sentWidth, -h, 1, out->rows.data()};
      Bytes work(GetCompressedSizeBound(code, start, 0, w, h, q.source));
      out->packed.resize(out->rows.size());
      q.output = out->packed.data();
      q.capacity = out->packed.size();
      q.work = work.data();
      q.workSize = work.size();
      const size_t n = CompressImageRows(q);
      // If this fails, the uncompressed description set up above stays in force.
      if (n > 0 && n < s->cjBits) {
        out->packed.resize(n);
        out->spec.compression = 5;
        out->spec.data = out->packed;
        // The coded rows start at the rectangle's first pixel.
        out->spec.width = w;
        out->spec.stride = int32_t(StrideOf(w, 1));
        out->source = {0, 0, w, h};
      }
    }
  }
  return true;
}

// Calls `draw` once per rectangle of a complex clip when clips are broken into
// rectangles, else once with the clip.
template <class Draw>
BOOL EachClip(RenderPDEV* p, CLIPOBJ* pco, Draw draw) {
  // The clip record goes out before the image it applies to. The callback may run several times,
  // so it must leave its captured rectangles and flags as it found them.
  return ForEachClipRect(p, pco, [&](CLIPOBJ* c) -> BOOL {
    WriteClipRecord(p, c);
    return draw(c);
  });
}

RECTL Normalised(RECTL r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

}  // namespace

// Trims the source to the bitmap and moves the destination edges in proportion. Source -10 to 90
// on a bitmap 50 wide, drawn to 0 to 200, becomes source 0 to 50 and destination 20 to 120.
// Returns false when nothing is left, possibly with the rectangles already changed.
bool ClipSourceToBitmap(SIZEL size, RECTL* s, RECTL* d) {
  if (s->left >= s->right || s->top >= s->bottom) return false;
  auto axis = [](LONG& sl, LONG& sr, LONG& dl, LONG& dr, LONG extent) {
    // The 64-bit copies keep the products from overflowing and preserve the old edges, which the
    // second formula still needs after the first has written dl.
    const int64_t l = sl, r = sr, a = dl, b = dr;
    if (l < 0) dl = LONG((a * r - l * b) / (r - l));
    if (r > extent) dr = LONG(((extent - l) * b + a * (r - extent)) / (r - l));
    sl = std::max<LONG>(sl, 0);
    sr = std::min<LONG>(sr, extent);
  };
  axis(s->left, s->right, d->left, d->right, size.cx);
  axis(s->top, s->bottom, d->top, d->bottom, size.cy);
  // A destination may run backwards, meaning a mirrored image, so its edges are tested for
  // inequality and not for order.
  return s->left < s->right && s->top < s->bottom && d->left != d->right && d->top != d->bottom;
}

BOOL WriteImageRecord(RenderPDEV* p, SURFOBJ* src, SURFOBJ*, BRUSHOBJ* pbo, XLATEOBJ* pxlo, const RECTL* srcRect,
                      const POINTL*, const POINTL* brushOrg, const RECTL* dstRect, ROP4 rop4) {
  const bool withSource = src && srcRect && Rop4UsesSource(rop4);
  if (pbo && brushOrg && Rop4UsesPattern(rop4)) {
    // A brush that cannot be recorded ends the call only when there is no source to draw either.
    if (!WriteBrushRecord(p, pbo) && !withSource) return FALSE;
  }
  const ss::Rect dest{dstRect->left, dstRect->top, dstRect->right, dstRect->bottom};
  StreamSink sink(p->stream);
  ss::SpoolStreamWriter w(&sink);
  // Without a source the record is just the raster operation and the destination.
  if (!withSource) return w.Image(uint16_t(rop4), dest) ? TRUE : FALSE;
  const LONG sw = srcRect->right - srcRect->left, sh = srcRect->bottom - srcRect->top;
  const LONG dw = dstRect->right - dstRect->left, dh = dstRect->bottom - dstRect->top;
  // Enlargement in tenths, the larger of the two axes; PrepareImage uses it to choose the
  // compression method. An empty side counts as 0 to avoid dividing by zero.
  const LONG scale = std::max(sw ? 10 * dw / sw : 0, sh ? 10 * dh / sh : 0);
  Prepared img;
  try {
    if (!PrepareImage(p, src, pxlo, *srcRect, scale, &img)) return Refuse(ERROR_INVALID_PARAMETER);
  } catch (const std::bad_alloc&) {
    return Refuse(ERROR_NOT_ENOUGH_MEMORY);
  }
  return w.Image(uint16_t(rop4), dest, &img.source, &img.spec) ? TRUE : FALSE;
}

BOOL BitBltWithSource(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* dstRect,
                      POINTL* srcPoint, POINTL* maskPoint, BRUSHOBJ* pbo, POINTL* brushOrg, ROP4 rop4) {
  RenderPDEV* p = PdevOf(dst);
  if (!p || !dstRect) return Refuse(ERROR_INVALID_PARAMETER);
  if (IsRle(src)) return FALSE;
  // 0xAA leaves the destination as it is, so the call succeeds with nothing recorded.
  if (rop4 == 0xAAAA) return TRUE;
  if (Mode(p) != RenderModeRecords || !p->recorder) return Refuse(ERROR_NOT_SUPPORTED);
  // A mask whose two ROP3s differ is drawn by the interface's own blit.
  if (mask && BYTE(rop4) != BYTE(rop4 >> 8))
    return EngBitBlt(dst, src, mask, pco, pxlo, dstRect, srcPoint, maskPoint, pbo, brushOrg, rop4);
  if (src && !zv::BitmapFormatBits(src->iBitmapFormat)) return Refuse(ERROR_INVALID_PARAMETER);
  if (Rop4UsesPattern(rop4)) PrepareBrush(p, pbo);
  RECTL d = *dstRect;
  RECTL s{};
  const bool haveSource = src && srcPoint;
  if (haveSource) {
    // A blit is one to one, so the source rectangle takes the destination's size; clipping then
    // trims both alike.
    s = {srcPoint->x, srcPoint->y, srcPoint->x + (d.right - d.left), srcPoint->y + (d.bottom - d.top)};
    if (!ClipSourceToBitmap(src->sizlBitmap, &s, &d)) return FALSE;
    DetectSource(p, src, pxlo, s);
  }
  // Monochrome jobs combine source and brush of "destination or (pattern and
  // source)" first: the result is recorded as "source or destination".
  if (haveSource && !Colour(p) && rop4 == 0xEAEA && pbo && pbo->iSolidColor != 0xFFFFFFFF) {
    const LONG w = s.right - s.left, h = s.bottom - s.top;
    // A temporary bitmap takes the combined pixels, so the record needs neither the brush nor the
    // translation.
    HBITMAP tmp = EngCreateBitmap(SIZEL{w, h}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
    SURFOBJ* t = tmp ? EngLockSurface(reinterpret_cast<HSURF>(tmp)) : nullptr;
    if (!t) {
      if (tmp) EngDeleteSurface(reinterpret_cast<HSURF>(tmp));
      return Refuse(ERROR_NOT_ENOUGH_MEMORY);
    }
    RECTL all{0, 0, w, h};
    POINTL from{s.left, s.top};
    // 0xC0 is "pattern and source". Recording the result with 0xEE, "source or destination", gives
    // the requested operation, since 0xC0 | 0xAA = 0xEA.
    BOOL ok = EngBitBlt(t, src, nullptr, nullptr, pxlo, &all, &from, nullptr, pbo, brushOrg, 0xC0C0);
    if (ok) {
      ok = EachClip(p, pco, [&](CLIPOBJ*) {
        return WriteImageRecord(p, t, nullptr, nullptr, nullptr, &all, nullptr, nullptr, &d, 0xEEEE);
      });
    }
    // Reached on success and failure alike; the surface must be unlocked before it is deleted.
    EngUnlockSurface(t);
    EngDeleteSurface(reinterpret_cast<HSURF>(tmp));
    return ok;
  }
  return EachClip(p, pco, [&](CLIPOBJ*) {
    return WriteImageRecord(p, haveSource ? src : nullptr, mask, pbo, pxlo, haveSource ? &s : nullptr, maskPoint,
                            brushOrg, &d, rop4);
  });
}

BOOL CopyBits(SURFOBJ* dst, SURFOBJ* src, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* dstRect, POINTL* srcPoint) {
  if (!dst || !src || !dstRect || !srcPoint) return Refuse(ERROR_INVALID_PARAMETER);
  const bool srcDevice = src->iType == STYPE_DEVICE, dstDevice = dst->iType == STYPE_DEVICE;
  // Exactly one side must be the device: either a bitmap is drawn to the page or the page is read
  // into a bitmap.
  if (srcDevice == dstDevice) return Refuse(ERROR_INVALID_PARAMETER);
  RenderPDEV* p = PdevOf(srcDevice ? src : dst);
  if (!p) return Refuse(ERROR_INVALID_PARAMETER);
  if (IsRle(src)) return FALSE;
  if (Mode(p) == RenderModeBanding) {
    if (srcDevice) return Refuse(ERROR_NOT_SUPPORTED);  // the band is not read back
    return BandCopyBits(p, src, pco, pxlo, dstRect, srcPoint);
  }
  if (Mode(p) != RenderModeRecords || !p->recorder) return Refuse(ERROR_NOT_SUPPORTED);
  if (srcDevice) {
    // A read-back of the page: the printer's pixels are not kept; white.
    RECTL r = *dstRect;
    return EngEraseSurface(dst, &r, 0xFFFFFFFF);
  }
  if (!zv::BitmapFormatBits(src->iBitmapFormat)) return Refuse(ERROR_INVALID_PARAMETER);
  // A pattern being halftoned: the copy is the brush's tile, not drawing.
  if (p->recorder->flags & kRecHalftoning) return RealizeHalftonedPattern(p, src, pxlo);
  // Tiles being halftoned have left by now, so they are neither clipped nor examined for colour
  // here.
  RECTL d = *dstRect;
  RECTL s{srcPoint->x, srcPoint->y, srcPoint->x + (d.right - d.left), srcPoint->y + (d.bottom - d.top)};
  if (!ClipSourceToBitmap(src->sizlBitmap, &s, &d)) return FALSE;
  DetectSource(p, src, pxlo, s);
  return EachClip(p, pco, [&](CLIPOBJ*) {
    return WriteImageRecord(p, src, nullptr, nullptr, pxlo, &s, nullptr, nullptr, &d, 0xCCCC);
  });
}

namespace {

// Common path of both stretch calls in records mode. It relies on the caller having checked the
// device, the recorder and both rectangles.
BOOL Stretch(SURFOBJ* dst, SURFOBJ* src, CLIPOBJ* pco, XLATEOBJ* pxlo, POINTL* brushOrg, RECTL* dstRect,
             RECTL* srcRect, BRUSHOBJ* pbo, ROP4 rop4) {
  RenderPDEV* p = PdevOf(dst);
  if (!src || !zv::BitmapFormatBits(src->iBitmapFormat)) return Refuse(ERROR_INVALID_PARAMETER);
  RECTL d = *dstRect;
  RECTL s = *srcRect;
  // Clipping comes before the edges are put in order, so a mirrored destination loses the end that
  // really belongs to the trimmed source pixels.
  if (!ClipSourceToBitmap(src->sizlBitmap, &s, &d)) return FALSE;
  if (pbo && Rop4UsesPattern(rop4)) PrepareBrush(p, pbo);
  DetectSource(p, src, pxlo, s);
  RecorderState* st = p->recorder;
  // Mirroring is read from reversed destination edges: left = 200 and right = 100 set the X flag,
  // and the record gets 100 to 200.
  const DWORD mirror = (d.right < d.left ? kRecMirrorX : 0) | (d.bottom < d.top ? kRecMirrorY : 0);
  const RECTL n = Normalised(d);
  const BOOL ok = EachClip(p, pco, [&](CLIPOBJ*) {
    // PrepareImage reads the mirror flags from the recorder state, so they are set just around the
    // write; left set, they would mirror the next image too.
    st->flags |= mirror;
    const BOOL r = WriteImageRecord(p, src, nullptr, pbo, pxlo, &s, nullptr, brushOrg, &n, rop4);
    st->flags &= ~(kRecMirrorX | kRecMirrorY);
    return r;
  });
  return ok;
}

}  // namespace

BOOL StretchBlt(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
                POINTL* brushOrg, RECTL* dstRect, RECTL* srcRect, POINTL* maskPoint, ULONG mode) {
  RenderPDEV* p = PdevOf(dst);
  if (!p || !dstRect || !srcRect) return Refuse(ERROR_INVALID_PARAMETER);
  if (IsRle(src)) return FALSE;
  if (Mode(p) == RenderModeBanding) return BandStretchBlt(p, src, mask, pco, pxlo, pca, brushOrg, dstRect, srcRect, maskPoint);
  if (Mode(p) != RenderModeRecords || !p->recorder) return Refuse(ERROR_NOT_SUPPORTED);
  // A mask, or a reduction the settings ask the interface to make: the
  // interface's own stretch.
  const LONG dw = std::abs(dstRect->right - dstRect->left), dh = std::abs(dstRect->bottom - dstRect->top);
  const LONG sw = std::abs(srcRect->right - srcRect->left), sh = std::abs(srcRect->bottom - srcRect->top);
  // The mask test comes first because Stretch takes no mask.
  if (mask) return EngStretchBlt(dst, src, mask, pco, pxlo, pca, brushOrg, dstRect, srcRect, maskPoint, mode);
  // The reduced image comes back through DrvCopyBits.
  if ((PD(p->devmode, 2124) & 0x08) && dw < sw && dh < sh)
    return EngStretchBlt(dst, src, nullptr, pco, pxlo, pca, brushOrg, dstRect, srcRect, nullptr, COLORONCOLOR);
  // A plain source copy, so no brush is passed.
  return Stretch(dst, src, pco, pxlo, brushOrg, dstRect, srcRect, nullptr, 0xCCCC);
}

BOOL StretchBltROP(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
                   POINTL* brushOrg, RECTL* dstRect, RECTL* srcRect, POINTL* maskPoint, ULONG mode, BRUSHOBJ* pbo,
                   DWORD rop4) {
  RenderPDEV* p = PdevOf(dst);
  if (!p || !dstRect || !srcRect) return Refuse(ERROR_INVALID_PARAMETER);
  if (IsRle(src)) return FALSE;
  // Only the low 16 bits hold the two ROP3s, so the rest is masked off before comparing.
  if ((rop4 & 0xFFFF) == 0xAAAA) return TRUE;
  // Drawn into the band like every other stretch: an image left out of the
  // page would be reported as printed.
  if (Mode(p) == RenderModeBanding)
    return BandStretchBltROP(p, src, mask, pco, pxlo, pca, brushOrg, dstRect, srcRect, maskPoint, pbo, rop4);
  if (Mode(p) != RenderModeRecords || !p->recorder) return Refuse(ERROR_INVALID_PARAMETER);
  // When both ROP3s are equal the mask makes no difference, and the stretch is recorded without
  // it.
  if (mask && BYTE(rop4) != BYTE(rop4 >> 8))
    return EngStretchBltROP(dst, src, mask, pco, pxlo, pca, brushOrg, dstRect, srcRect, maskPoint, mode, pbo, rop4);
  return Stretch(dst, src, pco, pxlo, brushOrg, dstRect, srcRect, pbo, ROP4(rop4 & 0xFFFF));
}

}  // namespace zvrender
