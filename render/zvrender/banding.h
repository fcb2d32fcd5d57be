// The GDI banding mode: the graphics interface renders each page into a band
// bitmap band by band, and every finished band that was drawn on goes into
// the stream as an image record (24-bit colour or 8-bit grey rows, compressed
// when asked). A page is a page-start record, the band images and a page-end
// record with flags 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/types.h"
#include "platform/gdi/ddi_blit.h"
#include "platform/gdi/ddi_objects.h"
#include "platform/gdi/font.h"
#include "render/zvrender/pdev.h"

namespace zvrender {

// Band orders (band flags bits 1-3) and the blank mark (bit 31).
constexpr uint32_t kBandLeftToRight = 2;
constexpr uint32_t kBandRightToLeft = 4;
constexpr uint32_t kBandTopToBottom = 6;
constexpr uint32_t kBandBottomToTop = 8;
constexpr uint32_t kBandOrderMask = 0xE;
constexpr uint32_t kBandBlank = 0x80000000;

struct BandState {
  HSURF deviceSurface = nullptr;
  uint32_t count = 0;
  uint32_t thickness = 64;
  uint32_t width = 0, height = 0;  // band bitmap
  uint32_t flags = 0;
  uint32_t pageWidth = 0, pageHeight = 0;
  uint32_t originOffset[2] = {0, 0};
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // the page area of the current band
  uint32_t compression = 0;
  HSURF bandBitmap = nullptr;
  ULONG format = 0;
  // The rows of the band bitmap the drawing calls may have touched since it
  // was last erased (top inclusive, bottom exclusive; none when top >=
  // bottom): the rows of each call's clip bounds (the band when its clip is
  // trivial), cut to its destination for the blits. Every other row is
  // white, so the white test looks at these rows alone and the erase after
  // the band writes only them. A new bitmap counts as drawn all over.
  int32_t drawnTop = 0, drawnBottom = 0;
  // A block kept from band to band (and page to page) until the PDEV goes,
  // so that no band takes fresh memory. It is never cleared: its users
  // write every byte they read (the rows' copy all of a band's rows, the
  // coder the bytes it hands back), so a block made larger is not zeroed
  // first and its pages are faulted in only where they are written.
  struct KeptBytes {
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
    // At least n bytes, their contents undefined.
    uint8_t* Room(size_t n) {
      if (size < n) {
        data.reset();
        size = 0;
        data.reset(new uint8_t[n]);
        size = n;
      }
      return data.get();
    }
  };
  // A band record's rows (where they are copied) and the coder's output.
  KeptBytes rows, packed;
  // The compressor's work area.
  std::vector<uint8_t> work;
  // The compressed rows of the last white band (every pixel byte 0xFF, as
  // the band is erased) and the method and size they were coded with: a
  // white band of the same method and size is the same record, sent again
  // without coding it (a page's margins are bands of white, 6,817 rows of
  // them in a colour column).
  struct WhiteBand {
    uint32_t method = 0;
    int32_t width = 0, height = 0, bitsPerPixel = 0;
    std::vector<uint8_t> packed;  // empty: none kept
  } white;
};

// The PPI5MM table of the PDEV's model (GlobalAlloc block), or null. Tests may
// put their own reader in place.
using Ppi5mmReader = HGLOBAL (*)(RenderPDEV* p, DWORD* size);
void SetPpi5mmReader(Ppi5mmReader reader);

// The band order of a colour page: 2, 4, 6 or 8.
uint32_t ColourBandOrder(const uint8_t* table, size_t size, uint32_t outputPaper, bool rotated, bool portrait,
                         bool held);

BOOL EnableBandingPDEV(RenderPDEV* p, ULONG cjCaps, GDIINFO* gi, ULONG cjDevInfo, DEVINFO* di);
void DisableBandingPDEV(RenderPDEV* p);
// The band bitmap of the page's band size (colour: page width x 64 rows or 64
// columns x page height by the orientation; monochrome: page width x r + (r
// mod 64) rows, r = 1 MB / row stride rounded down to 4).
bool MakeBandBitmap(RenderPDEV* p);
// The band bitmap and the banding device surface handed to the interface.
HSURF EnableBandingSurface(RenderPDEV* p);
BOOL StartBandingPage(RenderPDEV* p);

// Hooks 57 and 58.
BOOL StartBanding(SURFOBJ* pso, POINTL* origin);
BOOL NextBand(SURFOBJ* pso, POINTL* origin);

// Drawing into the band: each clears the blank mark and draws into the band
// bitmap with the interface's own blits (band coordinates).
BOOL BandBitBlt(RenderPDEV* p, SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* dstRect,
                POINTL* srcPoint, POINTL* maskPoint, BRUSHOBJ* pbo, POINTL* brushOrg, ROP4 rop4);
// The path hooks and text output of the mode, drawn into the band bitmap by
// the interface's own services (EngStrokePath, EngFillPath,
// EngStrokeAndFillPath, EngTextOut) with the brush origin aligned to the band.
BOOL BandStrokePath(RenderPDEV* p, SURFOBJ* dst, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                    POINTL* brushOrg, LINEATTRS* pla, MIX mix);
BOOL BandFillPath(RenderPDEV* p, SURFOBJ* dst, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* brushOrg, MIX mix,
                  FLONG options);
BOOL BandStrokeAndFillPath(RenderPDEV* p, SURFOBJ* dst, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* stroke,
                           LINEATTRS* pla, BRUSHOBJ* fill, POINTL* brushOrg, MIX mix, FLONG options);
BOOL BandTextOut(RenderPDEV* p, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                 BRUSHOBJ* fore, BRUSHOBJ* opaque, POINTL* brushOrg, MIX mix);
// The brush origin for drawing a pattern or hatch brush into the current
// band: the caller's (or 0, 0) moved back by the band's offset on the page
// along the band direction, modulo the pattern size, so that the pattern
// lies on the page as if drawn in one piece. Solid brushes and brushes
// without a realisation keep the caller's origin.
POINTL AlignBandBrush(RenderPDEV* p, BRUSHOBJ* pbo, const POINTL* brushOrg);

BOOL BandStretchBlt(RenderPDEV* p, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
                    POINTL* brushOrg, RECTL* dstRect, RECTL* srcRect, POINTL* maskPoint);
BOOL BandStretchBltROP(RenderPDEV* p, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
                       POINTL* brushOrg, RECTL* dstRect, RECTL* srcRect, POINTL* maskPoint, BRUSHOBJ* pbo, DWORD rop4);
BOOL BandCopyBits(RenderPDEV* p, SURFOBJ* src, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* dstRect, POINTL* srcPoint);

}  // namespace zvrender
