// The barcode engine of text output: a glyph batch in one of the printer's
// barcode fonts (family name beginning with "ZAVRO" and listed by the model)
// is recognised (ConvertBarcodeText), split into runs, and every valid run is
// drawn as a finished symbol (DrawBarcodeRun): quiet zone, white background,
// bars in passes, human-readable line, all as glyph bitmap records of the same
// font. Invalid runs go out as the plain glyphs the application asked for.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gdi/font.h"
#include "render/zvrender/pdev.h"

namespace zvrender {

// Glyph handles of the last run of a batch kept to join the next batch.
constexpr size_t kBarcodeJoinMemory = 512;

// The barcode work record of a document.
struct BarcodeWork {
  RenderPDEV* pdev = nullptr;
  ULONG barColour = 0;
  ULONG backColour = 0xFFFFFF;
  bool join = false;
  uint16_t lastType = 0;
  // The last run of the previous batch (count 0: none).
  uint16_t memType = 0;
  uint32_t memCount = 0;
  HGLYPH mem[kBarcodeJoinMemory] = {};
  POINTL memFirst{};
  POINTL memNext{};
  // The clip of the text call, restored after a symbol set its own.
  CLIPOBJ* callClip = nullptr;
};

// The scratch of one batch: this head in the first 308 bytes, then one run
// length per glyph (a disallowed glyph has an entry of 0). Its size is
// BarcodeScratchSize(glyph count); the run lengths never go past it.
struct BarcodeScratch {
  uint16_t type;
  uint16_t loneSpace;
  int32_t escapement;
  int64_t em;         // E, pixels
  int64_t charWidth;  // W, pixels
  uint32_t glyphCount;
  uint32_t runCount;
  uint8_t input[256];  // the input glyph table (glyph indices below 256)
};
constexpr size_t kBarcodeScratchHead = 308;
static_assert(sizeof(BarcodeScratch) <= kBarcodeScratchHead);
size_t BarcodeScratchSize(size_t glyphs);
inline uint32_t* BarcodeRuns(BarcodeScratch* s) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(s) + kBarcodeScratchHead);
}

// Nonzero when the batch holds at least one non-empty run of valid barcode
// characters; the scratch (BarcodeScratchSize(count) bytes, zeroed) is then
// filled. 0 sends the batch back to ordinary glyph output.
int ConvertBarcodeText(const BarcodeFontList* list, ULONG xdpi, ULONG count, const GLYPHPOS* glyphs, FONTOBJ* pfo,
                       XFORMOBJ* pxo, BarcodeWork* work, BarcodeScratch* scratch);
// Draws an accepted batch; FALSE at the first failure (records already
// written stay).
BOOL DrawBarcodeRun(ULONG count, const GLYPHPOS* glyphs, FONTOBJ* pfo, BarcodeWork* work, BarcodeScratch* scratch);
// Glyphs at their positions plus the reference (first) glyph's image origin,
// in the bar colour; FALSE for a count of 0 and at the first failure.
BOOL DrawGlyphList(BarcodeWork* work, ULONG count, const GLYPHPOS* entries, FONTOBJ* pfo);

// The hand-off of text output: sets the colours, makes the scratch for the
// batch, converts and draws. True when the batch was taken (drawn), false
// when it goes out as ordinary glyphs.
bool OfferBarcodeBatch(RenderPDEV* p, BarcodeWork* work, ULONG count, const GLYPHPOS* glyphs, FONTOBJ* pfo,
                       BRUSHOBJ* fore, CLIPOBJ* pco);

}  // namespace zvrender
