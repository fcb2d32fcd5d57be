#include "output/image/image_slots.h"

namespace zvout {

// Until the state records keep a drawing state in the context, the records
// draw with the defaults: no brush brought in (a blit paints with the
// engine's current colour), text in colour 0, nothing cached, pages drawn.
void FillRecordState(DsplContext* ctx, RecordState* state) {
  *state = RecordState{};
  state->colourPage = ctx->band.pageFlags & kPageColour;
  state->minLineWidth = 1;
}

int32_t ImageSlot(Player player, uint8_t* record, const uint8_t* head, const uint8_t* bitmap, const int32_t* rect) {
  DsplContext* ctx = record ? ContextOf(player, record) : nullptr;
  if (!ctx) return 0;
  RecordState s;
  FillRecordState(ctx, &s);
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
  const int32_t x = wide ? i32(position + 8) : i16(position + 4);
  const int32_t y = wide ? i32(position + 12) : i16(position + 6);
  RecordState s;
  FillRecordState(ctx, &s);
  return GlyphRecord(ctx, s, x, y, g);
}

int32_t ReleaseGlyphSlot(Player player, uint8_t* record, uint32_t id) {
  DsplContext* ctx = record ? ContextOf(player, record) : nullptr;
  return ctx ? ReleaseGlyph(ctx, id) : 0;
}

}  // namespace zvout
