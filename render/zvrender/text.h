// Text output of the records mode: a text call becomes a device-font text
// run, glyph bitmaps kept in the document's glyph store, or glyph outlines
// (jobs for the job arranger). The banding mode hands the call to the
// interface's own text output.
#pragma once

#include "platform/gdi/font.h"
#include "render/zvrender/glyph_cache.h"
#include "render/zvrender/pdev.h"

namespace zvrender {

// RenderFlags bits read by text output.
constexpr DWORD kFlagBaselineCorrection = 0x08;
constexpr DWORD kFlagGlyphCache = 0x10;
constexpr DWORD kFlagSubstituteDeviceFonts = 0x20;
// kFlagDeviceFontsSelected (0x20000) also makes simulated bold overstruck.

struct BarcodeWork;

// Per-PDEV text state: the document's glyph store, the barcode hand-off's
// mark that it wrote its trace line in this document, and the document's
// barcode work record.
struct TextState {
  GlyphCache* cache = nullptr;
  bool barcodeTraced = false;
  BarcodeWork* barcode = nullptr;
};

// Document start (records mode): a new empty glyph store when RenderFlags
// 0x10 is set (a failed allocation clears the flag); page start: emptied when
// pages are self-contained.
void StartTextDoc(RenderPDEV* p);
void StartTextPage(RenderPDEV* p);
void FreeTextState(RenderPDEV* p);

// The text colour of a brush (record order), with the black-and-white rule.
DWORD TextColour(RenderPDEV* p, BRUSHOBJ* brush);
// 0x63 when the colour differs from the one the reader has.
bool WriteTextColorRecord(RenderPDEV* p, DWORD colour);
// One glyph bitmap at a point (the glyph position plus the image's origin),
// through the glyph store.
bool WriteGlyphBitmap(RenderPDEV* p, POINTL at, BRUSHOBJ* brush, FONTOBJ* pfo, HGLYPH hg, const GLYPHBITS* bits);

// The hooks.
BOOL TextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
             BRUSHOBJ* fore, BRUSHOBJ* opaque, POINTL* org, MIX mix);
ULONG GetGlyphMode(DHPDEV dhpdev, FONTOBJ* pfo);

}  // namespace zvrender
