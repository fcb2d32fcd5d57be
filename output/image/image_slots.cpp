/*
 * Connects the job records that callers pass in to the image and glyph handlers. Each slot finds
 * the context, returns 0 without one, and calls its handler; the drawing slots first fill a
 * RecordState for that one call. This state points into the context's draw state, so what a
 * handler records about the engine is still there for the next record.
 */
#include "output/image/image_slots.h"

#include "output/player/paths.h"
#include "output/player/state_records.h"

namespace zvout {

// The pointers set here are valid as long as the context is. For M the page counts as colour
// whatever the page sequence says.
void FillRecordState(DsplContext* ctx, RecordState* state) {
  *state = RecordState{};
  DrawState& d = ctx->draw;
  state->pageNotDrawn = ctx->pageSeq.notDrawn;
  state->colourPage = ctx->player == Player::M || ctx->pageSeq.colourPage;
  state->textColor = d.textColor;
  state->cachedFore = &d.cache.fore;
  state->cachedRop = &d.cache.rop;
  state->cachedScreenKind = &d.cache.screenKind;
  state->cachedScreenOpaque = &d.cache.screenOpaque;
  state->openBrackets = &d.openBrackets;
  state->applyBrush = &ApplyBrush;
  state->minLineWidth = MinimumLineWidth(ctx);
}

int32_t ImageSlot(Player player, uint8_t* record, const uint8_t* head, const uint8_t* bitmap, const int32_t* rect) {
  DsplContext* ctx = record ? ContextOf(player, record) : nullptr;
  if (!ctx) return 0;
  RecordState s;
  FillRecordState(ctx, &s);
  // The 0 makes ImageRecord work out the bitmap's size from its head.
  return ImageRecord(ctx, s, head, bitmap, 0, rect);
}

int32_t Image16Slot(Player player, uint8_t* record, const uint8_t* head, const uint8_t* bitmap, const int16_t* rect) {
  DsplContext* ctx = record ? ContextOf(player, record) : nullptr;
  if (!ctx) return 0;
  RecordState s;
  FillRecordState(ctx, &s);
  return ImageRecord16(ctx, s, head, bitmap, 0, rect);
}

int32_t GlyphSlot(Player player, uint8_t* record, const uint8_t* position, const uint8_t* glyph, bool wide) {
  DsplContext* ctx = record ? ContextOf(player, record) : nullptr;
  if (!ctx || !position) return 0;
  GlyphObject g;
  if (!ReadGlyphObject(glyph, 0, wide, &g)) return 0;
  auto i32 = [](const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
  };
  auto i16 = [](const uint8_t* p) { return static_cast<int32_t>(static_cast<int16_t>(p[0] | p[1] << 8)); };
  // The wide form has x and y as i32 at bytes 8 and 12, the other as sign-extended i16 at 4 and 6.
  const int32_t x = wide ? i32(position + 8) : i16(position + 4);
  const int32_t y = wide ? i32(position + 12) : i16(position + 6);
  RecordState s;
  FillRecordState(ctx, &s);
  return GlyphRecord(ctx, s, x, y, g);
}

// Releasing uses no drawing state, so none is filled in.
int32_t ReleaseGlyphSlot(Player player, uint8_t* record, uint32_t id) {
  DsplContext* ctx = record ? ContextOf(player, record) : nullptr;
  return ctx ? ReleaseGlyph(ctx, id) : 0;
}

}  // namespace zvout
