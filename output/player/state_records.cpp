/*
 * Handles the state records (pen, brush, text colour, mix, clip, origin) and the filled rectangle.
 * The pen, brush, colour and mix handlers just store values in the DrawState; ApplyBrush brings
 * the brush into the engine when a drawing needs it. ClipRect, SetOrigin and FillRect call the
 * engine at once, except on pages marked notDrawn. An EngineCache remembers what the engine holds
 * and is updated after a successful call, so a failed send is tried again next time.
 */
#include "output/player/state_records.h"

#include <algorithm>
#include <cstring>

#include "output/player/colour_order.h"
#include "output/player/engine_call.h"
#include "output/player/page.h"
#include "output/player/paths.h"
#include "output/player/player.h"
#include "output/player/style_pattern.h"
#include "platform/base/endian.h"
#include "platform/base/memory.h"

namespace zvout {

namespace {

// Block 0 holds a long dash list and block 1 the brush pattern. The pointer is nulled because
// Release frees whatever is still set at the end of the job.
void ReleaseBlock(DsplContext* ctx, int which) {
  if (ctx->handlerBuffers[which]) {
    GlobalFree(ctx->handlerBuffers[which]);
    ctx->handlerBuffers[which] = nullptr;
  }
}

// Sends "no screen" when a brush screen is in the engine.
bool ClearScreen(DsplContext* ctx) {
  EngineCache& c = ctx->draw.cache;
  if (c.screenKind == 0) return true;
  if (!Send<kOrd_IMMDSetScreen>(ctx, static_cast<const ImmdImageRecord*>(nullptr), int16_t(1))) return false;
  c.screenKind = 0;
  c.screenOpaque = 1;
  return true;
}

}  // namespace

// Maps the Windows mix codes 1 to 16 to ROP bytes: 7 (XOR) gives 0x5A and 13 (copy) gives 0xF0.
// Codes outside the range, including 0, count as copy.
uint16_t Rop3OfRop2(uint8_t rop2) {
  static constexpr uint16_t kRop3[16] = {0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F,
                                         0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF};
  return rop2 >= 1 && rop2 <= 16 ? kRop3[rop2 - 1] : 0xF0;
}

int32_t SetPen(Player player, uint8_t* record, const uint8_t* rec) {
  DsplContext* ctx = ContextOf(player, record);
  if (!ctx || !rec) return 0;
  DrawState& d = ctx->draw;
  d.penStyle = int16_t(zv::le::get16(rec, 2));
  d.penMiterLimit = int16_t(zv::le::get16(rec, 4));
  d.penWidth = int16_t(zv::le::get16(rec, 6));
  d.penColor = StoredColour(ctx, zv::le::get32(rec, 8));
  d.penBackColor = StoredColour(ctx, zv::le::get32(rec, 12));
  // Only style 7, the user-defined dash style, carries a dash list; other styles leave the stored
  // dashes untouched.
  if ((d.penStyle & 0x0F) != 7) return 1;
  const uint32_t n = zv::le::get32(rec, 16);
  // Cosmetic values (style bits 4-6 clear) are in 1/72 inch: scaled to the
  // resolution with the multiplication first.
  const bool scale = (uint16_t(d.penStyle) & 0x70) == 0;
  auto value = [&](uint32_t k) {
    const int64_t v = int32_t(zv::le::get32(rec, 20 + 4 * size_t(k)));
    // The product is formed in 64 bits so that a long dash cannot overflow before the division. A
    // value of 10 at 600 dpi gives 6000 / 72 = 83.
    return scale ? int32_t(v * ctx->resX / 72) : int32_t(v);
  };
  // The count decides where the dashes live: up to kInlineDashes in penDashes, more in block 0.
  // Readers must choose by the same rule.
  if (n <= kInlineDashes) {
    ReleaseBlock(ctx, 0);
    for (uint32_t k = 0; k < n; ++k) d.penDashes[k] = value(k);
    d.penDashCount = n;
    return 1;
  }
  void*& block = ctx->handlerBuffers[0];
  // A block that is large enough is reused. If a new one cannot be had, the count becomes 0 so
  // that it does not promise dashes without memory behind them.
  if (!block || GlobalSize(block) < size_t(n) * 4) {
    ReleaseBlock(ctx, 0);
    block = GlobalAlloc(GMEM_FIXED, size_t(n) * 4);
    if (!block) {
      d.penDashCount = 0;
      return 0;
    }
  }
  auto* values = static_cast<int32_t*>(block);
  for (uint32_t k = 0; k < n; ++k) values[k] = value(k);
  d.penDashCount = n;
  return 1;
}

int32_t SetBrush(Player player, uint8_t* record, const uint8_t* rec) {
  DsplContext* ctx = ContextOf(player, record);
  if (!ctx || !rec) return 0;
  DrawState& d = ctx->draw;
  d.brushKind = rec[2];
  d.brushHatch = rec[3];
  d.brushColor = StoredColour(ctx, zv::le::get32(rec, 4));
  d.brushBackColor = StoredColour(ctx, zv::le::get32(rec, 8));
  // The old pattern goes before the new one is checked. If the new one is refused, brush kind 3 is
  // left without a block, and ApplyBrush answers that with 0.
  ReleaseBlock(ctx, 1);
  d.brushPatternSize = 0;
  if (d.brushKind != 3) return 1;
  const uint32_t size = zv::le::get32(rec, 12);
  PatternView view;
  // A bitmap whose header, palette or rows do not fit its byte count is
  // refused, never converted.
  if (!ParsePattern(rec + 16, size, &view)) return 0;
  void* block = GlobalAlloc(GMEM_FIXED, size);
  if (!block) return 0;
  std::memcpy(block, rec + 16, size);
  ctx->handlerBuffers[1] = block;
  d.brushPatternSize = size;
  return 1;
}

int32_t SetTextColor(Player player, uint8_t* record, const uint8_t* rec) {
  DsplContext* ctx = ContextOf(player, record);
  if (!ctx || !rec) return 0;
  // W keeps the first colour byte alone; the others pack three bytes with the first lowest, so
  // 0x10, 0x20, 0x30 become 0x302010.
  ctx->draw.textColor = player == Player::W ? rec[1]
                                            : uint32_t(rec[1]) | (uint32_t(rec[2]) << 8) | (uint32_t(rec[3]) << 16);
  return 1;
}

int32_t SetMix(Player player, uint8_t* record, const uint8_t* rec) {
  DsplContext* ctx = ContextOf(player, record);
  if (!ctx || !rec) return 0;
  DrawState& d = ctx->draw;
  d.mix = zv::le::get16(rec, 2);
  // The low byte is the foreground mix and the high byte the background mix: 0x0D07 gives 0x5A and
  // 0xF0.
  d.foreRop = Rop3OfRop2(uint8_t(d.mix & 0xFF));
  d.backRop = Rop3OfRop2(uint8_t(d.mix >> 8));
  return 1;
}

// Returns the brush kind now in force, 0 when a pattern cannot be used, or -1 when an engine call
// failed. On a page that is not drawn it reports the cached kind and sends nothing.
int32_t ApplyBrush(DsplContext* ctx, bool opaque) {
  DrawState& d = ctx->draw;
  EngineCache& c = d.cache;
  if (ctx->pageSeq.notDrawn) return c.screenKind;
  const int32_t kind = d.brushKind;
  uint32_t fore = d.brushColor, back = d.brushBackColor;
  const int32_t wantOpaque = opaque ? 1 : 0;
  // A pattern brush is sent every time, because the cache records the kind but not the pattern's
  // contents.
  if (kind != c.screenKind || kind == 3 || wantOpaque != c.screenOpaque ||
      (kind == 2 && int32_t(d.brushHatch) != c.hatch)) {
    int32_t op = wantOpaque;
    ImmdImageRecord screen{};
    bool haveScreen = false;
    Tile hatch;
    PatternTile tile;
    try {
      if (kind == 1) {
        op = 0;
      } else if (kind == 2) {
        if (HatchTile(d.brushHatch, ctx->resX, ctx->resY, &hatch)) {
          screen = {hatch.bits.data(), hatch.width, hatch.height, hatch.rowBytes, 1};
          haveScreen = true;
        }
      } else if (kind == 3) {
        PatternView p;
        const auto* bytes = static_cast<const uint8_t*>(ctx->handlerBuffers[1]);
        if (!bytes || !ParsePattern(bytes, d.brushPatternSize, &p)) return 0;
        bool converted;
        if (p.format == 0) {
          converted = PatternTo1Bit(p, &tile);
          // A 1-bit pattern brings its own colours: palette entry 1 replaces the brush's
          // foreground and entry 0 its background, with zeros for a missing entry. It is always
          // opaque, so both colours are sent below.
          static const uint8_t kZero[4] = {};
          const uint8_t* e1 = p.Entry(1) ? p.Entry(1) : kZero;
          const uint8_t* e0 = p.Entry(0) ? p.Entry(0) : kZero;
          if (ctx->player == Player::W) {
            fore = colour::PaletteGrey(e1);
            back = colour::PaletteGrey(e0);
          } else {
            fore = colour::PaletteWord(e1);
            back = colour::PaletteWord(e0);
          }
          op = 1;
        } else if (ctx->player == Player::W || p.format == 3) {
          converted = PatternTo8Bit(p, &tile);
        } else {
          converted = PatternTo32Bit(p, &tile);
        }
        if (!converted) return 0;
        // The screen record points into the tile's memory, which is why tile and hatch are
        // declared outside the try block and live until the send is done.
        screen = {tile.pixels.data(), tile.width, tile.height, tile.rowBytes, tile.format};
        haveScreen = true;
      }
    } catch (const std::bad_alloc&) {
      if (kind == 3) return 0;
      haveScreen = false;  // a hatch without memory counts as solid
    }
    if (!Send<kOrd_IMMDSetScreen>(ctx, static_cast<const ImmdImageRecord*>(haveScreen ? &screen : nullptr),
                                  int16_t(op)))
      return -1;
    c.screenKind = kind;
    c.hatch = d.brushHatch;
    c.screenOpaque = op;
    // The mode actually sent decides about the background colour: a solid brush has none, and a
    // 1-bit pattern needs one even if the caller asked for transparent.
    opaque = op != 0;
  }
  if (!SendColour(ctx, fore, false)) return -1;
  if (opaque && !SendColour(ctx, back, true)) return -1;
  return kind;
}

int32_t ClipRect(Player player, uint8_t* record, const uint8_t* rec) {
  DsplContext* ctx = ContextOf(player, record);
  if (!ctx || !rec) return 0;
  if (ctx->pageSeq.notDrawn) return 1;
  DrawState& d = ctx->draw;
  if (!(rec[1] & 1)) {
    if (d.clipDepth != 0) {
      // Popping restores the saved clip and pushing saves it again, so the rectangle clip is gone
      // while clipDepth stays correct.
      if (!Send<kOrd_IMMDPopClip>(ctx) || !Send<kOrd_IMMDPushClip>(ctx)) return 0;
    } else if (d.clipKind != kClipReset) {
      // No path clip is saved: a rectangle clip still in force is removed.
      if (ImmdEntry(ctx, kOrd_IMMDClearClip) && !Send<kOrd_IMMDClearClip>(ctx)) return 0;
    }
    d.lastSubKind = 0;
    d.clipKind = kClipReset;
    d.lastPoint[0] = d.lastPoint[1] = -1;
    return 1;
  }
  int32_t r[4];
  // Flag 0x80 selects 32-bit coordinates; otherwise they are 16-bit and sign-extended, so 0xFFFB
  // is read as -5.
  for (size_t k = 0; k < 4; ++k)
    r[k] = (rec[1] & 0x80) ? int32_t(zv::le::get32(rec, 4 + 4 * k)) : int16_t(zv::le::get16(rec, 4 + 2 * k));
  if (!r[0] && !r[1] && !r[2] && !r[3]) return 1;
  if (d.clipKind == kClipRect && std::equal(r, r + 4, d.clipRect)) return 1;
  // A rectangle without width or height is sent as a closed path at its first corner instead of a
  // rectangle path.
  if (r[0] != r[2] && r[1] != r[3]) {
    if (!Send<kOrd_IMMDRectPath>(ctx, r[0], r[1], Side(r[0], r[2]), Side(r[1], r[3]))) return 0;
  } else {
    const int32_t point[2] = {r[0], r[1]};
    if (!Send<kOrd_IMMDMoveTo>(ctx, r[0], r[1]) ||
        !Send<kOrd_IMMDLinesTo>(ctx, static_cast<const int32_t*>(point), 1u) || !Send<kOrd_IMMDClosePath>(ctx))
      return 0;
  }
  d.lastSubKind = 0;
  if (!Send<kOrd_IMMDClip>(ctx, uint16_t(0), uint16_t(0))) return 0;
  std::copy(r, r + 4, d.clipRect);
  d.clipKind = kClipRect;
  return 1;
}

int32_t SetOrigin(Player player, uint8_t* record, const int32_t* point) {
  DsplContext* ctx = ContextOf(player, record);
  if (!ctx || !point) return 0;
  if (ctx->pageSeq.notDrawn) return 1;
  DrawState& d = ctx->draw;
  // The depth drops after each successful pop, so it still matches the engine if a later pop
  // fails.
  while (d.clipDepth) {
    if (!Send<kOrd_IMMDPopClip>(ctx)) return 0;
    --d.clipDepth;
  }
  d.clipKind = kClipUnknown;
  d.lastSubKind = 0;
  d.lastPoint[0] = d.lastPoint[1] = -1;
  int32_t x, y;
  // Copied bytewise because the point may lie unaligned in the caller's record.
  std::memcpy(&x, point, 4);
  std::memcpy(&y, reinterpret_cast<const uint8_t*>(point) + 4, 4);
  const int32_t* m = d.matrix;
  // The engine receives the difference from the present translation. With an identity matrix,
  // point (100, 50) and translation (30, 20), it gets (70, 30) and the stored translation becomes
  // (100, 50). Unsigned arithmetic makes an overflow wrap instead of being undefined.
  const int32_t dx = int32_t(uint32_t(m[0]) * uint32_t(x) + uint32_t(m[2]) * uint32_t(y) - uint32_t(d.translation[0]));
  const int32_t dy = int32_t(uint32_t(m[1]) * uint32_t(x) + uint32_t(m[3]) * uint32_t(y) - uint32_t(d.translation[1]));
  if (!Send<kOrd_IMMDSetTranslation>(ctx, dx, dy)) return 0;
  d.translation[0] = int32_t(uint32_t(d.translation[0]) + uint32_t(dx));
  d.translation[1] = int32_t(uint32_t(d.translation[1]) + uint32_t(dy));
  ResetAttributes(ctx);
  return 1;
}

int32_t FillRect16(Player player, uint8_t* record, const uint8_t* rect) {
  if (!rect) return 1;
  uint8_t wide[20];
  // Widens the corners with their sign and moves the colour from offset 8 to 16, the layout
  // FillRect reads.
  for (size_t k = 0; k < 4; ++k) zv::le::put32(wide, 4 * k, uint32_t(int32_t(int16_t(zv::le::get16(rect, 2 * k)))));
  zv::le::put32(wide, 16, zv::le::get32(rect, 8));
  return FillRect(player, record, wide);
}

int32_t FillRect(Player player, uint8_t* record, const uint8_t* rect) {
  if (!rect) return 1;
  if (!record) return 0;
  DsplContext* ctx = ContextOf(player, record);
  if (!ctx) return 0;
  const int32_t x0 = int32_t(zv::le::get32(rect, 0)), y0 = int32_t(zv::le::get32(rect, 4));
  int32_t w = Side(x0, int32_t(zv::le::get32(rect, 8))), h = Side(y0, int32_t(zv::le::get32(rect, 12)));
  if (w == 0 || h == 0) return 1;
  if (ctx->pageSeq.notDrawn) return 1;
  if (!ClearScreen(ctx)) return 0;
  if (player != Player::F) {
    const int32_t minimum = MinimumLineWidth(ctx);
    // Raises thin rectangles to the minimum line width. Negative sides are left alone, since max
    // would turn them into positive ones.
    if (w > 0) w = std::max(w, minimum);
    if (h > 0) h = std::max(h, minimum);
  }
  // A failed colour call leaves the cache as it was and does not end the record.
  SendColour(ctx, StoredColour(ctx, zv::le::get32(rect, 16)), false);
  ctx->draw.openBrackets = 0;
  if (!Send<kOrd_IMMDRectPath>(ctx, x0, y0, w, h)) return 0;
  // The fill always uses the copy ROP 0xF0, whatever mix is set; the cache notes it so that the
  // next drawing sends its own ROP again.
  if (ctx->draw.cache.rop != 0xF0) {
    if (!Send<kOrd_IMMDSetLogicalFunc>(ctx, uint16_t(0xF0))) return 0;
    ctx->draw.cache.rop = 0xF0;
  }
  if (!Send<kOrd_IMMDFill>(ctx, uint16_t(0))) return 0;
  ctx->draw.lastSubKind = 0;
  return 1;
}

}  // namespace zvout
