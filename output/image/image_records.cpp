/*
 * Turns image, blit and glyph records into engine calls looked up by ordinal. ImageRecord converts
 * a bitmap and sends its table, raster operation and pixels, or without a bitmap fills the
 * destination rectangle; ImageRecord16 widens its arguments and goes the same way. GlyphRecord
 * works on an object from ReadGlyphObject and relies on the sizes checked there. The cached values
 * reached through RecordState let a call be skipped when the engine already has the value, so they
 * must change together with the engine's state.
 */
#include "output/image/image_records.h"

#include <cstdlib>

#include "output/image/image_convert.h"

namespace zvout {
namespace {

int32_t I32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
int16_t I16(const uint8_t* p) { return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8)); }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Gives null without an engine, so callers test the pointer before the call and count null as a
// failure.
template <class PFN>
PFN Entry(DsplContext* ctx, uint32_t ordinal) {
  return ctx->engine ? Immd<PFN>(ctx, ordinal) : nullptr;
}

// The cached value is written after the engine has accepted the operation, so a failed call is
// tried again next time. Without a cache the call is made each time.
bool SetRop(DsplContext* ctx, RecordState& s, uint8_t rop) {
  if (s.cachedRop && *s.cachedRop == rop) return true;
  auto f = Entry<PFN_IMMDSetLogicalFunc>(ctx, 1308);
  if (!f || f(rop, ctx->engine) != IMMD_OK) return false;
  if (s.cachedRop) *s.cachedRop = rop;
  return true;
}

// The bytes a bitmap needs by its own head (0 when they cannot be bounded).
size_t BytesByHead(const uint8_t* bitmap) {
  zv::out::DibHead h;
  h.format = U16(bitmap);
  h.compression = I16(bitmap + 2);
  h.width = I32(bitmap + 4);
  h.height = I32(bitmap + 8);
  h.rowBytes = static_cast<uint32_t>(I32(bitmap + 12));
  h.paletteBytes = static_cast<uint32_t>(I32(bitmap + 16));
  h.dataBytes = static_cast<uint32_t>(I32(bitmap + 20));
  if (h.width <= 0 || h.height <= 0) return 0;
  uint64_t body;
  if (zv::out::DibIsRle(h)) {
    if (h.dataBytes == 0) return 0;  // without a size the encoded data has no end
    body = h.dataBytes;
  } else {
    body = static_cast<uint64_t>(h.rowBytes) * static_cast<uint64_t>(h.height);
  }
  // Summed in 64 bits, since these head fields could wrap a 32-bit sum; a total above 2^31 gives
  // 0, which ImageRecord refuses.
  const uint64_t total = zv::out::kDibHeadSize + static_cast<uint64_t>(h.paletteBytes) + body;
  return total > (uint64_t(1) << 31) ? 0 : static_cast<size_t>(total);
}

}  // namespace

int32_t ImageRecord(DsplContext* ctx, RecordState& s, const uint8_t* head, const uint8_t* bitmap,
                    size_t bitmapBytes, const int32_t* rect) {
  if (!ctx || !head) return 0;
  if (ctx->player == Player::F && s.pageNotDrawn) return 1;
  const uint8_t rop = head[2];
  const bool opaque = head[3] != 0xAA;
  // The brush is brought in for bitmaps as well, but its result matters only for the blit further
  // down.
  const int32_t brush = s.applyBrush ? s.applyBrush(ctx, opaque) : -1;
  int32_t x0 = I32(head + 4), y0 = I32(head + 8), x1 = I32(head + 12), y1 = I32(head + 16);
  if (bitmap) {
    if (bitmapBytes == 0) bitmapBytes = BytesByHead(bitmap);
    zv::out::DibView view;
    if (bitmapBytes == 0 || !zv::out::ReadDib(bitmap, bitmapBytes, view)) return 0;
    zv::out::ImageOptions options;
    // W refuses 24-bit pixels, M keeps them in colour, and F goes by the page.
    options.colourPage = s.colourPage;
    options.greyTable = ctx->player == Player::W;
    options.accept24 = ctx->player != Player::W;
    options.always24Colour = ctx->player == Player::M;
    // A missing rectangle becomes an empty one, so ConvertImage answers kEmpty and the record
    // returns 0.
    const int32_t zero[4] = {};
    zv::out::EngineImage image;
    const zv::out::ImageResult r = zv::out::ConvertImage(view, rect ? rect : zero, options, image);
    if (r != zv::out::ImageResult::kOk) return 0;
    if (image.tableType) {
      // The block belongs to this function until put is called, so the failure paths up to there
      // free it.
      auto table = Entry<PFN_IMMDSetImageTable>(ctx, 1702);
      if (!table || table(image.tableType, image.table, 0, ctx->engine) != IMMD_OK) {
        std::free(image.block);
        return 0;
      }
    }
    auto put = Entry<PFN_IMMDPutImage>(ctx, 1700);
    if (!put || !SetRop(ctx, s, rop)) {
      std::free(image.block);
      return 0;
    }
    ImmdImageRecord rec{image.block, image.width, image.height, image.rowBytes, image.format};
    // The engine takes the block over from here, also when it draws nothing.
    return put(&rec, x0, y0, x1 - x0, y1 - y0, ctx->engine) == IMMD_OK ? 1 : 0;
  }
  // A blit of the brush alone.
  if (brush == 1 && rop != 0x00 && rop != 0xFF) return 1;
  // A hollow brush gets this far only with operations 0x00 and 0xFF. The count is reset even if
  // the rectangle turns out empty.
  if (s.openBrackets) *s.openBrackets = 0;
  // Tested before the widening below, so that an empty rectangle does not grow into a line.
  if (x1 == x0 || y1 == y0) return 1;
  int32_t w = x1 - x0, h = y1 - y0;
  const bool screenIn = s.cachedScreenKind && *s.cachedScreenKind != 0;
  if (ctx->player != Player::F && rop == 0xF0 && !screenIn) {
    // With a minimum of 3, a blit from x 100 to 101 is filled 3 wide.
    if (w < s.minLineWidth) w = s.minLineWidth;
    if (h < s.minLineWidth) h = s.minLineWidth;
  }
  auto path = Entry<PFN_IMMDRectPath>(ctx, 1211);
  auto fill = Entry<PFN_IMMDFill>(ctx, 1601);
  if (!path || !fill) return 0;
  if (path(x0, y0, w, h, ctx->engine) != IMMD_OK) return 0;
  if (!SetRop(ctx, s, rop)) return 0;
  return fill(0, ctx->engine) == IMMD_OK ? 1 : 0;
}

int32_t ImageRecord16(DsplContext* ctx, RecordState& s, const uint8_t* head, const uint8_t* bitmap,
                      size_t bitmapBytes, const int16_t* rect) {
  if (!ctx || !head) return 0;
  // Bytes 0 to 3 carry over; the four i16 after them become little-endian i32 at 4, 8, 12 and 16,
  // where ImageRecord reads them.
  uint8_t wide[20] = {head[0], head[1], head[2], head[3]};
  for (int i = 0; i < 4; ++i) {
    // Sign extension keeps negative coordinates: -2, stored as FE FF, becomes FE FF FF FF.
    const auto v = static_cast<uint32_t>(static_cast<int32_t>(I16(head + 4 + 2 * i)));
    for (int b = 0; b < 4; ++b) wide[4 + 4 * i + b] = static_cast<uint8_t>(v >> (8 * b));
  }
  int32_t r[4] = {};
  if (rect)
    for (int i = 0; i < 4; ++i) r[i] = rect[i];
  return ImageRecord(ctx, s, wide, bitmap, bitmapBytes, r);
}

bool ReadGlyphObject(const uint8_t* object, size_t available, bool wide, GlyphObject* out) {
  if (!object || !out) return false;
  const size_t headSize = wide ? 16 : 8;
  if (available != 0 && available < headSize) return false;
  GlyphObject g;
  g.cacheWord = U16(object);
  if (wide) {
    g.byteCount = static_cast<uint32_t>(I32(object + 4));
    g.width = I32(object + 8);
    g.height = I32(object + 12);
  } else {
    g.byteCount = U16(object + 2);
    g.width = I16(object + 4);
    g.height = I16(object + 6);
  }
  g.bits = object + headSize;
  if (g.cacheWord & 0x8000) {  // a reference: only the position is used
    *out = g;
    return true;
  }
  if (g.width <= 0 || g.height <= 0) return false;
  // 13 pixels by 20 rows in 40 bytes is 2 bytes or 16 bits a row and passes; 39 bytes give 1 byte
  // a row and are refused.
  const uint64_t rowBytes = g.byteCount / static_cast<uint32_t>(g.height);
  if (rowBytes * 8 < static_cast<uint64_t>(g.width)) return false;
  if (available != 0 && g.byteCount > available - headSize) return false;
  *out = g;
  return true;
}

int32_t GlyphRecord(DsplContext* ctx, RecordState& s, int32_t x, int32_t y, const GlyphObject& g) {
  if (!ctx) return 0;
  const bool store = g.cacheWord != 0 && !(g.cacheWord & 0x8000);
  // Cache words count from 1: 0x0003 stores into slot 2 and 0x8003 draws from slot 2. With word 0
  // the slot is not used.
  const auto slot = static_cast<uint16_t>((g.cacheWord & 0x7FFF) - 1);
  auto setCache = Entry<PFN_IMMDSetImageCache>(ctx, 1801);
  const bool cacheable = g.width <= kGlyphCacheMaxSide && g.height <= kGlyphCacheMaxSide;
  if (ctx->player == Player::F && s.pageNotDrawn) {
    // Nothing is drawn, but a glyph stored here is referenced on later pages:
    // the cache needs no page.
    if (store && cacheable) {
      if (!setCache || setCache(0, static_cast<int16_t>(g.width), static_cast<int16_t>(g.height),
                                static_cast<int32_t>(g.byteCount), g.bits, slot, ctx->engine) != IMMD_OK)
        return 0;
    }
    return 1;
  }
  // A failed call below clears ok and makes the result 0. An uncached glyph is then not drawn,
  // while the draw from the cache is still tried.
  bool ok = true;
  if (s.cachedScreenKind && *s.cachedScreenKind != 0) {
    auto screen = Entry<PFN_IMMDSetScreen>(ctx, 1306);
    if (!screen || screen(nullptr, 1, ctx->engine) != IMMD_OK) ok = false;
    *s.cachedScreenKind = 0;
    if (s.cachedScreenOpaque) *s.cachedScreenOpaque = 1;
  }
  // The cached colour is 64 bits wide, so a negative value matches no text colour and forces the
  // call.
  if (!s.cachedFore || *s.cachedFore != static_cast<int64_t>(s.textColor)) {
    auto colour = Entry<PFN_IMMDSetColor>(ctx, 1305);
    const uint32_t c = s.textColor;
    if (!colour || colour(&c, 0, ctx->engine) != IMMD_OK)
      ok = false;
    else if (s.cachedFore)
      *s.cachedFore = c;
  }
  // Draws the bits directly. It divides by the height, so it needs the positive height that
  // ReadGlyphObject demands of glyphs that are not references.
  auto mask = [&]() {
    auto put = Entry<PFN_IMMDPutImageMask>(ctx, 1701);
    ImmdImageRecord m{const_cast<uint8_t*>(g.bits), g.width, g.height,
                      static_cast<int32_t>(g.byteCount / static_cast<uint32_t>(g.height)), 1};
    return put && put(&m, x, y, 0, ctx->engine) == IMMD_OK;
  };
  if (g.cacheWord == 0) return ok && mask() ? 1 : 0;
  if (store) {
    if (!cacheable) return ok && mask() ? 1 : 0;  // the cache refuses it: drawn uncached
    if (!setCache || setCache(0, static_cast<int16_t>(g.width), static_cast<int16_t>(g.height),
                              static_cast<int32_t>(g.byteCount), g.bits, slot, ctx->engine) != IMMD_OK)
      ok = false;
  }
  // Stored glyphs and references both end here; a reference brings just its slot and position.
  auto putCache = Entry<PFN_IMMDPutImageCache>(ctx, 1802);
  if (!putCache || putCache(x, y, slot, ctx->engine) != IMMD_OK) ok = false;
  return ok ? 1 : 0;
}

// Takes the number as a cache word carries it: id 3 clears slot 2.
int32_t ReleaseGlyph(DsplContext* ctx, uint32_t id) {
  if (!ctx) return 0;
  auto clear = Entry<PFN_IMMDClearImageCache>(ctx, 1803);
  return clear && clear(static_cast<uint16_t>(id - 1), ctx->engine) == IMMD_OK ? 1 : 0;
}

}  // namespace zvout
