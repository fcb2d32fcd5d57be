// The GDI banding mode.
#include "render/zvrender/banding.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <span>
#include <vector>

#include "platform/base/endian.h"
#include "platform/base/memory.h"
#include "platform/gdi/ddi_blit.h"
#include "platform/gdi/ddi_engpath.h"
#include "platform/gdi/ddi_engtext.h"
#include "render/imagecodec/imagecodec.h"
#include "render/spoolstream/writer.h"
#include "render/zvrender/devmode.h"
#include "render/zvrender/document.h"
#include "render/zvrender/modeldata.h"
#include "render/zvrender/stream_sink.h"

namespace zvrender {

namespace ss = zv::spoolstream;

namespace {

HGLOBAL ReadFromModel(RenderPDEV* p, DWORD* size) {
  char model[260] = {};
  if (!GetModuleKeyValue(kCodeModelName, p->iniPath, model)) model[0] = 0;
  return GetPPI5MMData(model, nullptr, p->iniPath, size);
}
Ppi5mmReader g_reader = &ReadFromModel;

// Rows top .. bottom - 1 of the band bitmap made white (whole rows: one
// fill where the rows have no padding); none are left drawn.
void EraseRows(BandState* b, SURFOBJ* so, bool colour, LONG top, LONG bottom) {
  if (top < bottom) {
    RECTL r{0, top, LONG(b->width), bottom};
    EngEraseSurface(so, &r, colour ? 0xFFFFFF : 0xFF);
  }
  b->drawnTop = b->drawnBottom = 0;
}

bool EraseBand(BandState* b, bool colour) {
  SURFOBJ* so = EngLockSurface(b->bandBitmap);
  if (!so) return false;
  EraseRows(b, so, colour, 0, LONG(b->height));
  EngUnlockSurface(so);
  return true;
}

// The rows a drawing call may touch joined to the band's drawn rows: its
// clip's bounds (every row of the band for a trivial clip), cut to the
// destination rectangle when the call has one (either way round).
void MarkDrawn(BandState* b, const CLIPOBJ* pco, const RECTL* dst) {
  LONG top = 0, bottom = LONG(b->height);
  if (pco && pco->iDComplexity != DC_TRIVIAL) {
    top = std::max(top, pco->rclBounds.top);
    bottom = std::min(bottom, pco->rclBounds.bottom);
  }
  if (dst) {
    top = std::max(top, std::min(dst->top, dst->bottom));
    bottom = std::min(bottom, std::max(dst->top, dst->bottom));
  }
  if (top >= bottom) return;
  if (b->drawnTop >= b->drawnBottom) {
    b->drawnTop = top, b->drawnBottom = bottom;
  } else {
    b->drawnTop = std::min<int32_t>(b->drawnTop, top);
    b->drawnBottom = std::max<int32_t>(b->drawnBottom, bottom);
  }
}

// Whether rows y0 .. y1 - 1 of the band, pixels bytes each, are all 0xFF
// (white in 24-bit colour and in the grey ramp alike). Fifteen rows spread
// over them are looked at first, so that a band drawn on anywhere but near
// its top is told apart without reading down to it; then the rows are
// compared with a row of white a piece at a time, so that a band drawn on
// near its top is told apart at once.
bool AllWhite(const SURFOBJ* band, size_t pixels, LONG y0, LONG y1) {
  static const auto kWhite = [] {
    std::array<uint8_t, 4096> a;
    a.fill(0xFF);
    return a;
  }();
  auto white = [&](const uint8_t* at, size_t n) {
    for (size_t i = 0; i < n; i += kWhite.size())
      if (std::memcmp(at + i, kWhite.data(), std::min(kWhite.size(), n - i)) != 0) return false;
    return true;
  };
  if (y0 >= y1) return true;
  const auto* base = static_cast<const uint8_t*>(band->pvScan0);
  constexpr LONG kProbes = 16;
  if (y1 - y0 >= 2 * kProbes)
    for (LONG k = 1; k < kProbes; ++k)
      if (!white(base + ptrdiff_t(y0 + (y1 - y0) * k / kProbes) * band->lDelta, pixels)) return false;
  if (band->lDelta == ptrdiff_t(pixels)) return white(base + pixels * size_t(y0), pixels * size_t(y1 - y0));
  for (LONG y = y0; y < y1; ++y)
    if (!white(base + ptrdiff_t(y) * band->lDelta, pixels)) return false;
  return true;
}

// The band's rows as an image record; false when the stream did not take it.
// *white: the band's rows were found all white (looked at only when the
// band is compressed).
bool WriteBandRecord(RenderPDEV* p, SURFOBJ* band, uint32_t method, bool* white) {
  *white = false;
  BandState* b = p->band;
  const bool colour = Colour(p);
  const int bpp = colour ? 24 : 8;
  const LONG w = b->right - b->left, h = b->bottom - b->top;
  if (w <= 0 || h <= 0) return true;
  const size_t stride = ImageRowStride(w, bpp);
  const size_t pixels = size_t(w) * size_t(bpp / 8);
  const uint32_t order = b->flags & kBandOrderMask;
  const bool alongX = colour && (order == kBandLeftToRight || order == kBandRightToLeft);
  const LONG dx = alongX ? b->left : 0, dy = alongX ? 0 : b->top;
  const ss::Rect dest{dx, dy, dx + w, dy + h};
  const ss::Rect src{0, 0, w, h};
  ss::ImagePartSpec part{colour ? uint16_t(ss::kImage24Bgr) : uint16_t(ss::kImage8Grey), 0, w, h, int32_t(stride), {}, {}};
  auto write = [&] {
    StreamSink sink(p->stream);
    ss::SpoolStreamWriter wr(&sink);
    return wr.Image(0xCCCC, dest, &src, &part);
  };
  // A white band coded before with the same method and size is sent as it
  // was coded then (the coder's output depends on nothing else). Only the
  // drawn rows can be other than white.
  BandState::WhiteBand& kept = b->white;
  *white = method && AllWhite(band, pixels, std::clamp<LONG>(b->drawnTop, 0, h), std::clamp<LONG>(b->drawnBottom, 0, h));
  if (*white && !kept.packed.empty() && kept.method == method && kept.width == w && kept.height == h &&
      kept.bitsPerPixel == bpp) {
    part.compression = uint16_t(method);
    part.data = kept.packed;
    return write();
  }
  // A band whose rows are the record's rows (no padding, the record's
  // stride) is coded from its own memory; else its rows are copied into the
  // kept rows, every byte written: the pixels, then the row's padding as
  // zeros.
  std::span<const uint8_t> rows;
  if (pixels == stride && band->lDelta == ptrdiff_t(stride)) {
    rows = std::span<const uint8_t>(static_cast<const uint8_t*>(band->pvScan0), stride * size_t(h));
  } else {
    uint8_t* copied = b->rows.Room(stride * size_t(h));
    for (LONG y = 0; y < h; ++y) {
      uint8_t* row = copied + stride * size_t(y);
      std::memcpy(row, static_cast<const uint8_t*>(band->pvScan0) + ptrdiff_t(y) * band->lDelta, pixels);
      std::memset(row + pixels, 0, stride - pixels);
    }
    rows = std::span<const uint8_t>(copied, stride * size_t(h));
  }
  part.data = rows;
  if (method) {
    std::vector<uint8_t>& work = b->work;
    BandState::KeptBytes& packed = b->packed;
    ImageCompressRequest q;
    q.methodCode = ImageMethodCode(method);
    q.width = w;
    q.height = h;
    q.source = {w, -h, bpp, rows.data()};
    work.assign(GetCompressedSizeBound(q.methodCode, 0, 0, w, h, q.source), 0);
    // The coder writes every byte it hands back and reads none it did not
    // write: the output block is only made large enough, never cleared (nor
    // zeroed when made: only the pages the coder writes are faulted in). Its
    // capacity stays the rows' size (a coding that does not fit in it goes
    // out uncompressed).
    q.output = packed.Room(rows.size());
    q.capacity = rows.size();
    q.work = work.data();
    q.workSize = work.size();
    const size_t n = work.empty() ? 0 : CompressImageRows(q);
    if (n > 0) {
      part.compression = uint16_t(method);
      part.data = std::span<const uint8_t>(packed.data.get(), n);
      if (*white) kept = {method, w, h, bpp, std::vector<uint8_t>(packed.data.get(), packed.data.get() + n)};
    }
  }
  return write();
}

}  // namespace

void SetPpi5mmReader(Ppi5mmReader reader) { g_reader = reader ? reader : &ReadFromModel; }

uint32_t ColourBandOrder(const uint8_t* table, size_t size, uint32_t paper, bool rotated, bool portrait, bool held) {
  bool listed = false;
  if (paper < 1000 && paper != 256 && table && size >= 4) {
    const uint32_t count = zv::le::get32(table, 0);
    for (uint32_t i = 0; i < count; ++i) {
      const size_t at = 4 + size_t(i) * 42;
      if (at + 42 > size) break;
      if (zv::le::get16(table, at) == paper) {
        const char* s = reinterpret_cast<const char*>(table + at + 24);
        listed = !(s[0] == '-' && s[1] == '1' && s[2] == 0);
        break;
      }
    }
  }
  if (listed && rotated) return held ? (portrait ? kBandRightToLeft : kBandBottomToTop) : (portrait ? kBandLeftToRight : kBandTopToBottom);
  return held ? (portrait ? kBandBottomToTop : kBandLeftToRight) : (portrait ? kBandTopToBottom : kBandRightToLeft);
}

BOOL EnableBandingPDEV(RenderPDEV* p, ULONG cjCaps, GDIINFO* gi, ULONG cjDevInfo, DEVINFO* di) {
  auto* b = new (std::nothrow) BandState();
  if (!b) return Refuse(ERROR_NOT_ENOUGH_MEMORY);
  const bool colour = Colour(p);
  if (p->palette) EngDeletePalette(p->palette);
  if (colour) {
    p->palette = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  } else {
    ULONG ramp[256];
    for (ULONG i = 0; i < 256; ++i) ramp[i] = i * 0x010101u;
    p->palette = EngCreatePalette(PAL_INDEXED, 256, ramp, 0, 0, 0);
  }
  if (!p->palette) {
    delete b;
    return FALSE;  // the enable fails: a PDEV without its palette is not handed out
  }
  if (gi) {
    GDIINFO g{};
    std::memcpy(&g, gi, std::min<size_t>(cjCaps, sizeof g));
    g.cPlanes = 1;
    g.ciDevice = COLORINFO{{6380, 3350, 0}, {2345, 6075, 0}, {1410, 932, 0}, {2000, 2450, 0},
                           {5210, 2100, 0}, {4750, 5100, 0}, {3127, 3290, 0}, 12500, 12500, 12500,
                           585, 120, 0, 0, 0, 10000};
    if (colour) {
      g.cBitsPixel = 24;
      g.ulNumColors = 0xFFFFFF;
    } else {
      g.cBitsPixel = 8;
      g.ulNumColors = 256;
      g.ulDevicePelsDPI = 300;
      g.ulPrimaryOrder = 0;
      g.ulHTPatternSize = 7;
      g.ulHTOutputFormat = 4;
      g.flHTFlags = 2;
    }
    std::memcpy(gi, &g, std::min<size_t>(cjCaps, sizeof g));
  }
  if (di) {
    DEVINFO d{};
    std::memcpy(&d, di, std::min<size_t>(cjDevInfo, sizeof d));
    d.hpalDefault = p->palette;
    d.iDitherFormat = colour ? BMF_24BPP : BMF_8BPP;
    if (!colour) d.cxDither = d.cyDither = 8;
    std::memcpy(di, &d, std::min<size_t>(cjDevInfo, sizeof d));
  }
  const PageGeometry& g = p->page;
  b->pageWidth = g.outputPrintableWidth ? g.outputPrintableWidth : g.printableWidth;
  b->pageHeight = g.outputPrintableHeight ? g.outputPrintableHeight : g.printableHeight;
  b->thickness = 64;
  p->band = b;
  return TRUE;
}

void DisableBandingPDEV(RenderPDEV* p) {
  delete p->band;
  p->band = nullptr;
}

bool MakeBandBitmap(RenderPDEV* p) {
  BandState* b = p->band;
  if (!b) return SetLastError(ERROR_INVALID_PARAMETER), false;
  LONG w = 0, h = 0, stride = 0;
  ULONG format = 0;
  if (Colour(p)) {
    if (p->page.orientation == LONG(p->page.rotation) + 1) w = LONG(b->pageWidth), h = LONG(b->thickness);
    else w = LONG(b->thickness), h = LONG(b->pageHeight);
    stride = (w * 3 + 3) & ~3;
    format = BMF_24BPP;
  } else {
    w = LONG(b->pageWidth);
    stride = (w + 3) & ~3;
    if (stride <= 0) return SetLastError(ERROR_INVALID_PARAMETER), false;
    const LONG r = (1048576 / stride) & ~3;
    b->thickness = uint32_t(r + r % 64);
    h = LONG(b->thickness);
    format = BMF_8BPP;
  }
  if (w <= 0 || h <= 0) return SetLastError(ERROR_INVALID_PARAMETER), false;
  HBITMAP bmp = EngCreateBitmap(SIZEL{w, h}, stride, format, BMF_TOPDOWN, nullptr);
  if (!bmp) return false;
  b->width = uint32_t(w);
  b->height = uint32_t(h);
  b->bandBitmap = reinterpret_cast<HSURF>(bmp);
  b->format = format;
  b->drawnTop = 0, b->drawnBottom = h;  // a new bitmap is not white
  p->bandSurface = b->bandBitmap;
  return true;
}

HSURF EnableBandingSurface(RenderPDEV* p) {
  if (!MakeBandBitmap(p)) return nullptr;
  BandState* b = p->band;
  const SIZEL size{LONG(b->width), LONG(b->height)};
  HSURF dev = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(p), size, b->format);
  constexpr FLONG kHooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_STROKEPATH | HOOK_FILLPATH |
                           HOOK_STROKEANDFILLPATH | HOOK_COPYBITS;
  static_assert(kHooks == 0x4eb);
  if (!dev || !EngMarkBandingSurface(dev) || !EngAssociateSurface(dev, p->device, kHooks)) {
    if (dev) EngDeleteSurface(dev);
    EngDeleteSurface(b->bandBitmap);
    b->bandBitmap = p->bandSurface = nullptr;
    return nullptr;
  }
  b->deviceSurface = dev;
  p->surface = dev;
  return dev;
}

BOOL StartBandingPage(RenderPDEV* p) {
  BandState* b = p->band;
  if (!b || !b->bandBitmap) return Refuse(ERROR_INVALID_PARAMETER);
  b->count = 0;
  if (Colour(p)) b->compression = (p->renderFlags & kFlagNoDeviceBlockBit3) ? PW(p->devmode, 10) : 0;
  b->flags |= kBandBlank;
  return EraseBand(b, Colour(p)) ? TRUE : FALSE;
}

BOOL StartBanding(SURFOBJ* pso, POINTL* origin) {
  RenderPDEV* p = PdevOf(pso);
  if (!p || !p->band || !origin || Mode(p) != RenderModeBanding) return Refuse(ERROR_INVALID_PARAMETER);
  BandState* b = p->band;
  {
    StreamSink sink(p->stream);
    ss::SpoolStreamWriter w(&sink);
    if (!w.PageStart()) return FALSE;
  }
  DWORD size = 0;
  HGLOBAL table = g_reader(p, &size);
  if (!table) return Refuse(ERROR_INVALID_PARAMETER);
  b->flags &= ~kBandOrderMask;
  const LONG bw = LONG(b->width), bh = LONG(b->height), pw = LONG(b->pageWidth), ph = LONG(b->pageHeight);
  // A page shorter (or narrower) than one band has a first band of the
  // page's own size.
  const LONG w = std::min(bw, pw), h = std::min(bh, ph);
  if (!Colour(p)) {
    b->flags |= kBandTopToBottom;
    b->left = 0, b->top = 0, b->right = w, b->bottom = h;
    *origin = {0, 0};
  } else {
    const uint32_t order = ColourBandOrder(static_cast<const uint8_t*>(GlobalLock(table)), size,
                                           p->page.outputPaperCode, p->page.rotation == 1,
                                           p->page.orientation == 1, (p->renderFlags & 0x100) != 0);
    GlobalUnlock(table);
    b->flags |= order;
    if (order == kBandRightToLeft) {
      b->left = pw - w, b->top = 0, b->right = pw, b->bottom = h;
    } else if (order == kBandBottomToTop) {
      b->left = 0, b->top = ph - h, b->right = w, b->bottom = ph;
    } else {
      b->left = 0, b->top = 0, b->right = w, b->bottom = h;
    }
    *origin = {b->left, b->top};
    if (order == kBandLeftToRight || order == kBandRightToLeft) origin->y = 0;
    else origin->x = 0;
  }
  GlobalFree(table);
  return TRUE;
}

BOOL NextBand(SURFOBJ* pso, POINTL* origin) {
  RenderPDEV* p = PdevOf(pso);
  if (!p || !p->band || !origin || Mode(p) != RenderModeBanding) return Refuse(ERROR_INVALID_PARAMETER);
  BandState* b = p->band;
  const bool colour = Colour(p);
  SURFOBJ* band = EngLockSurface(b->bandBitmap);
  if (!band) return FALSE;
  // The finished band (a blank one sends nothing).
  bool written = true, white = false;
  if (!(b->flags & kBandBlank)) {
    uint32_t method = 0;
    if (colour) {
      method = b->compression;
    } else if (p->renderFlags & kFlagNoDeviceBlockBit3) {
      const LONG w = b->right - b->left, h = b->bottom - b->top;
      method = std::max(w * 10 / LONG(b->width), h * 10 / LONG(b->height)) > 10 ? 11 : 10;
    }
    written = WriteBandRecord(p, band, method, &white);
  }
  written = OutputStreamFlush(p->stream) && written;
  const uint32_t order = b->flags & kBandOrderMask;
  const LONG bw = LONG(b->width), bh = LONG(b->height), pw = LONG(b->pageWidth), ph = LONG(b->pageHeight);
  // A band found white over the whole bitmap is erased already.
  const bool erased = white && b->right - b->left == bw && b->bottom - b->top == bh;
  // The next band.
  bool done = false;
  if (colour && order == kBandLeftToRight) {
    b->left += bw, b->right = std::min<int32_t>(b->right + bw, pw);
    done = b->left >= pw;
  } else if (colour && order == kBandRightToLeft) {
    b->left = std::max<int32_t>(b->left - bw, 0), b->right -= bw;
    done = b->right <= 0;
  } else if (colour && order == kBandBottomToTop) {
    b->top = std::max<int32_t>(b->top - bh, 0), b->bottom -= bh;
    done = b->bottom <= 0;
  } else {
    b->top += bh, b->bottom = std::min<int32_t>(b->bottom + bh, ph);
    done = b->top >= ph;
  }
  if (done) {
    *origin = {-1, -1};
    StreamSink sink(p->stream);
    ss::SpoolStreamWriter w(&sink);
    written = w.PageEnd(0) && OutputStreamFlush(p->stream) && written;
  } else {
    *origin = colour && (order == kBandLeftToRight || order == kBandRightToLeft) ? POINTL{b->left, 0} : POINTL{0, b->top};
  }
  // The rows drawn on made white again (a monochrome page's last band is
  // left: the next page starts with an erase).
  if (erased) b->drawnTop = b->drawnBottom = 0;
  else if (!(done && !colour)) EraseRows(b, band, colour, b->drawnTop, b->drawnBottom);
  ++b->count;
  b->flags |= kBandBlank;
  EngUnlockSurface(band);
  // A band or page end the sink did not take fails the band (and the page).
  if (!written) return Refuse(ERROR_WRITE_FAULT);
  if (done) return SendPage(pso);
  return TRUE;
}

POINTL AlignBandBrush(RenderPDEV* p, BRUSHOBJ* pbo, const POINTL* brushOrg) {
  POINTL org = brushOrg ? *brushOrg : POINTL{0, 0};
  BandState* b = p->band;
  if (!b || !pbo || pbo->iSolidColor != 0xFFFFFFFF) return org;
  // The mode's realisation: the hatch value and the pattern's size.
  const auto* r = static_cast<const ULONG*>(pbo->pvRbrush ? pbo->pvRbrush : BRUSHOBJ_pvGetRbrush(pbo));
  if (!r) return org;
  const bool hatch = r[0] <= 5;
  // A hatch's tile is 8 x 8 pixels (the interface hands no pattern for it).
  const int64_t pw = r[1] ? int64_t(r[1]) : hatch ? 8 : 0;
  const int64_t ph = r[2] ? int64_t(r[2]) : hatch ? 8 : 0;
  const uint32_t order = b->flags & kBandOrderMask;
  const bool vertical = Colour(p) && (order == kBandLeftToRight || order == kBandRightToLeft);
  // The band's offset on the page, taken modulo the pattern size.
  if (vertical && pw > 0) org.x = LONG(org.x - ((int64_t(b->left) % pw) + pw) % pw);
  if (!vertical && ph > 0) org.y = LONG(org.y - ((int64_t(b->top) % ph) + ph) % ph);
  return org;
}

namespace {

bool Rop3UsesPattern(BYTE r) { return ((r >> 4) & 0x0F) != (r & 0x0F); }

// Runs a drawing service on the locked band bitmap: the band is no longer
// blank, the rows the call may touch (by its clip and destination) are
// drawn rows, and the brush origin is aligned when the pattern is used.
template <class Draw>
BOOL OnBand(RenderPDEV* p, CLIPOBJ* pco, const RECTL* dst, BRUSHOBJ* pbo, POINTL* brushOrg, bool usesPattern,
            Draw draw) {
  BandState* b = p->band;
  if (!b) return Refuse(ERROR_INVALID_PARAMETER);
  b->flags &= ~kBandBlank;
  MarkDrawn(b, pco, dst);
  POINTL org = brushOrg ? *brushOrg : POINTL{0, 0};
  if (pbo && usesPattern) org = AlignBandBrush(p, pbo, brushOrg);
  SURFOBJ* band = EngLockSurface(b->bandBitmap);
  if (!band) return FALSE;
  const BOOL ok = draw(band, &org);
  EngUnlockSurface(band);
  return ok;
}

}  // namespace

BOOL BandBitBlt(RenderPDEV* p, SURFOBJ*, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* dstRect,
                POINTL* srcPoint, POINTL* maskPoint, BRUSHOBJ* pbo, POINTL* brushOrg, ROP4 rop4) {
  if (!dstRect) return Refuse(ERROR_INVALID_PARAMETER);
  const bool pattern = Rop3UsesPattern(BYTE(rop4)) || Rop3UsesPattern(BYTE(rop4 >> 8));
  return OnBand(p, pco, dstRect, pbo, brushOrg, pattern, [&](SURFOBJ* band, POINTL* org) {
    return EngBitBlt(band, src, mask, pco, pxlo, dstRect, srcPoint, maskPoint, pbo, org, rop4);
  });
}

BOOL BandStrokePath(RenderPDEV* p, SURFOBJ*, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                    POINTL* brushOrg, LINEATTRS* pla, MIX mix) {
  return OnBand(p, pco, nullptr, pbo, brushOrg, Rop3UsesPattern(zv::gdi::Rop3OfMix(mix)), [&](SURFOBJ* band, POINTL* org) {
    return EngStrokePath(band, ppo, pco, pxo, pbo, org, pla, mix);
  });
}

BOOL BandFillPath(RenderPDEV* p, SURFOBJ*, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* brushOrg, MIX mix,
                  FLONG options) {
  return OnBand(p, pco, nullptr, pbo, brushOrg, Rop3UsesPattern(zv::gdi::Rop3OfMix(mix)), [&](SURFOBJ* band, POINTL* org) {
    return EngFillPath(band, ppo, pco, pbo, org, mix, options);
  });
}

BOOL BandStrokeAndFillPath(RenderPDEV* p, SURFOBJ*, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* stroke,
                           LINEATTRS* pla, BRUSHOBJ* fill, POINTL* brushOrg, MIX mix, FLONG options) {
  // The origin is aligned for the fill brush, the one the origin is for.
  return OnBand(p, pco, nullptr, fill, brushOrg, Rop3UsesPattern(zv::gdi::Rop3OfMix(mix)), [&](SURFOBJ* band, POINTL* org) {
    return EngStrokeAndFillPath(band, ppo, pco, pxo, stroke, pla, fill, org, mix, options);
  });
}

BOOL BandTextOut(RenderPDEV* p, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                 BRUSHOBJ* fore, BRUSHOBJ* opaque, POINTL* brushOrg, MIX mix) {
  // Text brushes are solid: the origin stays the caller's.
  return OnBand(p, pco, nullptr, nullptr, brushOrg, false, [&](SURFOBJ* band, POINTL* org) {
    return EngTextOut(band, pstro, pfo, pco, prclExtra, prclOpaque, fore, opaque, org, mix);
  });
}

BOOL BandStretchBlt(RenderPDEV* p, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
                    POINTL* brushOrg, RECTL* dstRect, RECTL* srcRect, POINTL* maskPoint) {
  BandState* b = p->band;
  if (!b) return Refuse(ERROR_INVALID_PARAMETER);
  b->flags &= ~kBandBlank;
  MarkDrawn(b, pco, dstRect);
  SURFOBJ* band = EngLockSurface(b->bandBitmap);
  if (!band) return FALSE;
  const BOOL ok = EngStretchBlt(band, src, mask, pco, pxlo, pca, brushOrg, dstRect, srcRect, maskPoint, COLORONCOLOR);
  EngUnlockSurface(band);
  return ok;
}

BOOL BandStretchBltROP(RenderPDEV* p, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
                       POINTL* brushOrg, RECTL* dstRect, RECTL* srcRect, POINTL* maskPoint, BRUSHOBJ* pbo, DWORD rop4) {
  const bool pattern = Rop3UsesPattern(BYTE(rop4)) || Rop3UsesPattern(BYTE(rop4 >> 8));
  return OnBand(p, pco, dstRect, pbo, brushOrg, pattern, [&](SURFOBJ* band, POINTL* org) {
    return EngStretchBltROP(band, src, mask, pco, pxlo, pca, org, dstRect, srcRect, maskPoint, COLORONCOLOR, pbo, rop4);
  });
}

BOOL BandCopyBits(RenderPDEV* p, SURFOBJ* src, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* dstRect, POINTL* srcPoint) {
  BandState* b = p->band;
  if (!b) return Refuse(ERROR_INVALID_PARAMETER);
  b->flags &= ~kBandBlank;
  MarkDrawn(b, pco, dstRect);
  SURFOBJ* band = EngLockSurface(b->bandBitmap);
  if (!band) return FALSE;
  const BOOL ok = EngCopyBits(band, src, pco, pxlo, dstRect, srcPoint);
  EngUnlockSurface(band);
  return ok;
}

}  // namespace zvrender
