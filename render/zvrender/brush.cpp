// Brush realisation of the records mode: dithered solid colours, hatches and
// pattern tiles become the 0x62 record the brush writer sends.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/base/endian.h"
#include "platform/gdi/ddi_blit.h"
#include "render/zvrender/recorder.h"

namespace zvrender {

namespace ss = zv::spoolstream;

namespace {

// Swaps the lowest and third bytes and clears the top one, so 0x123456 becomes 0x563412. Applying
// it twice gives the 24-bit value back, which is why it serves both directions between device
// order (blue lowest) and record order (red lowest).
DWORD SwapRedBlue(ULONG c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
DWORD Convert(const RenderPDEV* p, DWORD recordColour) { return Colour(p) ? recordColour : ToGrey(recordColour); }

// Stores the record as the brush's realisation, in memory the brush owns and
// sized from the record itself.
BOOL Keep(BRUSHOBJ* pbo, const std::vector<uint8_t>& rec) {
  // The allocation covers the 4-byte length field plus the record, and the length must be stored
  // because the record's size varies with the pattern.
  auto* rb = static_cast<RealizedBrush*>(BRUSHOBJ_pvAllocRbrush(pbo, ULONG(sizeof(uint32_t) + rec.size())));
  if (!rb) return SetLastError(ERROR_NOT_ENOUGH_MEMORY), FALSE;
  rb->length = uint32_t(rec.size());
  std::memcpy(rb->record, rec.data(), rec.size());
  return TRUE;
}

std::vector<uint8_t> SolidRecord(DWORD c) {
  // The colour must already be in record order, since its low byte goes out first at offset 4.
  return {ss::RecBrush, 0, ss::kBrushSolid, 0, uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0, 0, 0, 0, 0};
}

// lDelta is negative for bottom-up bitmaps, so the row number is widened to a signed type before
// the multiplication. Callers therefore read rows from top to bottom in either layout.
const BYTE* Row(SURFOBJ* s, LONG y) { return static_cast<const BYTE*>(s->pvScan0) + ptrdiff_t(y) * s->lDelta; }

// The raw value of a pixel (index, or packed colour).
ULONG RawPixel(SURFOBJ* s, LONG x, LONG y) {
  const BYTE* r = Row(s, y);
  switch (zv::BitmapFormatBits(s->iBitmapFormat)) {
    // The leftmost pixel sits in the highest bit: x = 10 reads byte 1 and shifts it by 5.
    case 1: return (r[x / 8] >> (7 - (x & 7))) & 1;
    // Even columns are in the high nibble, odd ones in the low nibble.
    case 4: return (x & 1) ? (r[x / 2] & 0xF) : (r[x / 2] >> 4);
    case 8: return r[x];
    case 16: return zv::le::get16(r, size_t(x) * 2);
    case 24: return ULONG(r[3 * x]) | (ULONG(r[3 * x + 1]) << 8) | (ULONG(r[3 * x + 2]) << 16);
    case 32: return zv::le::get32(r, size_t(x) * 4);
  }
  return 0;
}

// Stretches one masked colour field to 0..255. For mask 0x03E0 the shift is 5 and the maximum 31,
// so a field value of 16 gives 16 * 255 / 31 = 131. A zero mask has to return first, because the
// shift loop looks for a set bit.
ULONG Scale(ULONG v, ULONG mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  const ULONG m = mask >> shift;
  return m ? ((v & mask) >> shift) * 255 / m : 0;
}

// A pixel as a device colour (blue in the low byte).
ULONG DeviceColour(SURFOBJ* s, XLATEOBJ* x, LONG px, LONG py) {
  const ULONG v = RawPixel(s, px, py);
  const int bpp = zv::BitmapFormatBits(s->iBitmapFormat);
  if (bpp <= 8) return XLATEOBJ_iXlate(x, v) & 0xFFFFFF;
  // Packed pixels with bit fields take their red, green and blue masks from the translation. A
  // 16-bit pixel without them is read as 5-5-5, while a 32-bit one falls through to the plain byte
  // order below.
  if (bpp == 16 || (bpp == 32 && x && x->iSrcType == PAL_BITFIELDS)) {
    ULONG m[3] = {0x7C00, 0x03E0, 0x001F};
    if (x && x->iSrcType == PAL_BITFIELDS) XLATEOBJ_cGetPalette(x, XO_SRCPALETTE, 3, m);
    return (Scale(v, m[0]) << 16) | (Scale(v, m[1]) << 8) | Scale(v, m[2]);
  }
  const ULONG c = v & 0xFFFFFF;
  return x && x->iSrcType == PAL_RGB ? SwapRedBlue(c) : c;
}

std::vector<uint8_t> PatternRecord(const ss::ImagePartSpec& part) {
  std::vector<uint8_t> rec{ss::RecBrush, 0, ss::kBrushPattern, 3, 3, 0, 0, 0, 3, 0, 0, 0};
  auto bytes = ss::ImagePartBytes(part);
  rec.insert(rec.end(), bytes.begin(), bytes.end());
  return rec;
}

// A 24-bit square tile of the side given, the pattern repeated from 0, 0.
std::vector<uint8_t> TileRows(RenderPDEV* p, SURFOBJ* pat, XLATEOBJ* x, LONG side, int32_t* stride) {
  *stride = int32_t((side * 3 + 3) & ~3);
  std::vector<uint8_t> rows(size_t(*stride) * side, 0);
  for (LONG y = 0; y < side; ++y)
    for (LONG c = 0; c < side; ++c) {
      // The modulo repeats the pattern, so with a 4-pixel-wide pattern tile column 6 reads pattern
      // column 2. It needs a pattern of non-zero size, which RealizeBrush checks beforehand.
      ULONG dev = DeviceColour(pat, x, c % pat->sizlBitmap.cx, y % pat->sizlBitmap.cy);
      if (!Colour(p)) {
        // ToGrey works on record order, hence the swap first. The grey byte is then copied to all
        // three channels, 0x80 becoming 0x808080.
        const DWORD g = ToGrey(SwapRedBlue(dev)) & 0xFF;
        dev = g * 0x010101;
      }
      uint8_t* o = rows.data() + size_t(y) * *stride + size_t(c) * 3;
      o[0] = uint8_t(dev);
      o[1] = uint8_t(dev >> 8);
      o[2] = uint8_t(dev >> 16);
    }
  return rows;
}

// An indexed tile copied as it is, with its palette through the translation.
std::vector<uint8_t> IndexedRecord(RenderPDEV* p, SURFOBJ* pat, XLATEOBJ* x, int bpp) {
  const LONG w = pat->sizlBitmap.cx, h = pat->sizlBitmap.cy;
  const int32_t stride = int32_t(((int64_t(w) * bpp + 31) / 32) * 4);
  std::vector<uint8_t> rows(size_t(stride) * h, 0);
  // Only the bytes that hold pixels are copied, so the source's padding never reaches the record.
  // A 4-bit row 9 pixels wide uses 5 bytes of a stride of 8, and the other 3 stay zero.
  const size_t used = size_t((int64_t(w) * bpp + 7) / 8);
  for (LONG y = 0; y < h; ++y) std::memcpy(rows.data() + size_t(y) * stride, Row(pat, y), used);
  std::vector<uint8_t> pal;
  // The palette gets an entry for each possible index, 2, 16 or 256 of them, whether or not the
  // tile uses it.
  for (ULONG i = 0; i < (1u << bpp); ++i) {
    DWORD c = SwapRedBlue(XLATEOBJ_iXlate(x, i) & 0xFFFFFF);  // record order
    c = Convert(p, c);
    pal.insert(pal.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 0});  // blue, green, red, 0
  }
  ss::ImagePartSpec part;
  part.format = bpp == 1 ? ss::kImage1Bit : bpp == 4 ? ss::kImage4Bit : ss::kImage8Bit;
  part.width = w;
  part.height = h;
  part.stride = stride;
  part.palette = pal;
  part.data = rows;
  return PatternRecord(part);
}

std::vector<uint8_t> Tile24Record(RenderPDEV* p, SURFOBJ* pat, XLATEOBJ* x, LONG side) {
  int32_t stride = 0;
  auto rows = TileRows(p, pat, x, side, &stride);
  ss::ImagePartSpec part;
  part.format = ss::kImage24Bgr;
  part.width = side;
  part.height = side;
  part.stride = stride;
  part.data = rows;
  return PatternRecord(part);
}

// Compares translated colours, not raw indices, so different palette entries that map to the same
// colour still count as one. The output is written only on success.
bool OneColour(SURFOBJ* pat, XLATEOBJ* x, ULONG* colour) {
  const ULONG first = DeviceColour(pat, x, 0, 0);
  for (LONG y = 0; y < pat->sizlBitmap.cy; ++y)
    for (LONG c = 0; c < pat->sizlBitmap.cx; ++c)
      if (DeviceColour(pat, x, c, y) != first) return false;
  *colour = first;
  return true;
}

}  // namespace

// Banding jobs get a small fixed realisation. Records jobs try dithered colour, hatch and pattern
// in that order, and each path ends in Keep. Only a monochrome pattern of several colours takes
// the detour through the interface, where RealizeHalftonedPattern calls Keep during the nested
// stretch.
BOOL RealizeBrush(BRUSHOBJ* pbo, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ*, XLATEOBJ* pxlo, ULONG hatch) {
  RenderPDEV* p = target ? reinterpret_cast<RenderPDEV*>(target->dhpdev) : nullptr;
  if (!p || !pbo) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  const DWORD mode = p->renderMode & 0xFFFF;
  if (mode == RenderModeBanding) {
    // A 12-byte realisation: the hatch value and the pattern size.
    auto* b = static_cast<ULONG*>(BRUSHOBJ_pvAllocRbrush(pbo, 12));
    if (!b) return SetLastError(ERROR_NOT_ENOUGH_MEMORY), FALSE;
    b[0] = hatch;
    b[1] = pattern ? ULONG(pattern->sizlBitmap.cx) : 0;
    b[2] = pattern ? ULONG(pattern->sizlBitmap.cy) : 0;
    return TRUE;
  }
  if (mode != RenderModeRecords) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  // 1. A solid colour to dither.
  if (hatch & RB_DITHERCOLOR) return Keep(pbo, SolidRecord(ToRecordColour(p, pbo->iSolidColor)));
  // 2. Hatches: the colours through the brush's translation.
  if (hatch < 6) {
    // Convert expects record order, so the translated value is swapped unless the translation's
    // source type is PAL_RGB.
    auto colour = [&](ULONG i) -> DWORD {
      const ULONG v = XLATEOBJ_iXlate(pxlo, i) & 0xFFFFFF;
      return Convert(p, pxlo && pxlo->iSrcType == PAL_RGB ? v : SwapRedBlue(v));
    };
    const DWORD c1 = colour(1), c0 = colour(0);
    return Keep(pbo, {ss::RecBrush, 0, ss::kBrushHatch, uint8_t(hatch), uint8_t(c1), uint8_t(c1 >> 8),
                      uint8_t(c1 >> 16), 0, uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c0 >> 16), 0});
  }
  // Later steps depend on these checks: a zero width or height would divide by zero in TileRows
  // and keep the tiling loops below from advancing.
  if (!pattern || !pattern->pvScan0 || pattern->sizlBitmap.cx <= 0 || pattern->sizlBitmap.cy <= 0 ||
      !zv::BitmapFormatBits(pattern->iBitmapFormat))
    return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  const LONG w = pattern->sizlBitmap.cx, h = pattern->sizlBitmap.cy;
  const int bpp = zv::BitmapFormatBits(pattern->iBitmapFormat);
  const bool square = w == h && (w == 8 || w == 16 || w == 32);
  if (Colour(p)) {
    // A square indexed pattern of a supported size keeps its own depth and palette. Others become
    // a 24-bit tile whose side comes from the longer edge: 12 x 5 gives 16, and anything above 16
    // gives 32.
    if (square && bpp <= 8) return Keep(pbo, IndexedRecord(p, pattern, pxlo, bpp));
    const LONG big = std::max(w, h);
    return Keep(pbo, Tile24Record(p, pattern, pxlo, big <= 8 ? 8 : big <= 16 ? 16 : 32));
  }
  // 3. Monochrome jobs.
  RecorderState* r = p->recorder;
  const bool smallTiles = r && (r->flags & kRecSmallMonoTiles);
  // One-bit patterns need no halftoning. With small tiles requested, only 8 x 8 and 16 x 16
  // qualify for the direct copy.
  if (bpp == 1 && (!smallTiles || (w == h && (w == 8 || w == 16)))) return Keep(pbo, IndexedRecord(p, pattern, pxlo, 1));
  ULONG one = 0;
  if (OneColour(pattern, pxlo, &one)) return Keep(pbo, SolidRecord(ToGrey(SwapRedBlue(one))));
  // Several colours: the pattern repeated over a square 24-bit tile, which the
  // interface halftones onto the device; the black-and-white result comes
  // back through DrvCopyBits and becomes this brush's 1-bit tile.
  if (!r) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  const LONG big = std::max(w, h);
  // For a 12 x 5 pattern the side is 16 with small tiles and 12 without.
  const LONG side = smallTiles ? (big > 8 ? 16 : 8) : big;
  HBITMAP hb = EngCreateBitmap(SIZEL{side, side}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
  SURFOBJ* tile = hb ? EngLockSurface(reinterpret_cast<HSURF>(hb)) : nullptr;
  if (!tile) {
    if (hb) EngDeleteSurface(reinterpret_cast<HSURF>(hb));
    return SetLastError(ERROR_NOT_ENOUGH_MEMORY), FALSE;
  }
  BOOL ok = TRUE;
  for (LONG y = 0; ok && y < side; y += h)
    for (LONG x = 0; ok && x < side; x += w) {
      // The last copy in a row or column is cut at the tile's edge: with w = 12 and side = 16 the
      // second copy covers 12 to 16. The colour translation is applied here, so the stretch below
      // passes none.
      RECTL at{x, y, std::min(x + w, side), std::min(y + h, side)};
      POINTL from{0, 0};
      ok = EngCopyBits(tile, pattern, nullptr, pxlo, &at, &from);
    }
  if (ok) {
    // This state must be in place before EngStretchBlt, because the result comes back while that
    // call is still running. The flag and the brush pointer are reset right after it, on failure
    // too, so that a later copy isn't taken for a brush tile.
    r->capturedBrush = pbo;
    r->capturedHatch = hatch;
    r->flags |= kRecHalftoning;
    RECTL d{0, 0, side, side}, sr{0, 0, side, side};
    ok = EngStretchBlt(target, tile, nullptr, nullptr, nullptr, nullptr, nullptr, &d, &sr, nullptr, HALFTONE);
    r->flags &= ~kRecHalftoning;
    r->capturedBrush = nullptr;
    // The hand-back must have realised the brush.
    if (ok && !pbo->pvRbrush) ok = (SetLastError(ERROR_NOT_SUPPORTED), FALSE);
  }
  // Success and failure both pass here, and the lock is released before the bitmap is deleted.
  EngUnlockSurface(tile);
  EngDeleteSurface(reinterpret_cast<HSURF>(hb));
  return ok;
}

// Receives the halftoned tile while RealizeBrush waits in its stretch; outside that window
// capturedBrush is null and the call fails. The tile must be 1-bit, and its record is stored in
// the captured brush, which RealizeBrush then checks for.
BOOL RealizeHalftonedPattern(RenderPDEV* p, SURFOBJ* tile, XLATEOBJ* pxlo) {
  RecorderState* r = p->recorder;
  if (!r || !r->capturedBrush || !tile || tile->iBitmapFormat != BMF_1BPP || !tile->pvScan0)
    return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  return Keep(r->capturedBrush, IndexedRecord(p, tile, pxlo, 1));
}

}  // namespace zvrender
