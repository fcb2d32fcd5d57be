// Image, mask and glyph records: images of a bitmap with a raster operation,
// blits of the brush alone, one-bit glyphs in the text colour (drawn directly
// or through the engine's image cache) and the release of a cached glyph.
// The handlers take the parts of the drawing state they use through
// RecordState, so that the slot routines hand them the context's state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "output/player/context.h"

namespace zvout {

// Glyphs the engine keeps in its cache are at most this wide and high.
constexpr int32_t kGlyphCacheMaxSide = 248;

struct RecordState {
  bool pageNotDrawn = false;  // zvoutf: the caller marked the page as not rendered
  bool colourPage = true;
  uint32_t textColor = 0;  // in the form the engine is sent
  // The engine-state cache.
  int64_t* cachedFore = nullptr;
  int32_t* cachedRop = nullptr;
  int32_t* cachedScreenKind = nullptr;
  int32_t* cachedScreenOpaque = nullptr;
  uint32_t* openBrackets = nullptr;
  // Brings the brush in: the brush kind (1 hollow), or -1 when a call failed.
  int32_t (*applyBrush)(DsplContext* ctx, bool opaque) = nullptr;
  int32_t minLineWidth = 1;  // zvoutw, zvoutm: a 0xF0 blit is at least this wide and high
};

// DsplImage: `head` the 20-byte image head (ROP bytes at 2 and 3, then the
// destination x0, y0, x1, y1), `bitmap` null for a brush blit, `bitmapBytes`
// the bytes that come with the bitmap (0: not known, the head's own sizes
// then bound it), `rect` the source rectangle (x1, y1 exclusive).
int32_t ImageRecord(DsplContext* ctx, RecordState& s, const uint8_t* head, const uint8_t* bitmap,
                    size_t bitmapBytes, const int32_t* rect);
// DsplImage16: the 12-byte head and a rectangle of four i16 (null: zeros).
int32_t ImageRecord16(DsplContext* ctx, RecordState& s, const uint8_t* head, const uint8_t* bitmap,
                      size_t bitmapBytes, const int16_t* rect);

struct GlyphObject {
  uint16_t cacheWord = 0;
  uint32_t byteCount = 0;
  int32_t width = 0;
  int32_t height = 0;
  const uint8_t* bits = nullptr;
};

// Reads the glyph object of the 16-bit (`wide` false) or 32-bit form; with
// `available` not 0 its bits must lie inside. False when the sizes do not
// describe a glyph (width or height not positive, rows shorter than the width,
// bits past the object).
bool ReadGlyphObject(const uint8_t* object, size_t available, bool wide, GlyphObject* out);

// putGlyph: 1, or 0 when an engine call failed or the glyph is not drawable.
int32_t GlyphRecord(DsplContext* ctx, RecordState& s, int32_t x, int32_t y, const GlyphObject& glyph);

// DsplReleaseGlyph: IMMDClearImageCache(id - 1, as 16 bits).
int32_t ReleaseGlyph(DsplContext* ctx, uint32_t id);

}  // namespace zvout
