// The context table's slots of the image, glyph and glyph-release records
// (10, 11, 12, 14, 15): each takes the caller's arguments, finds the context
// of the job record and hands the records the drawing state they use.
#pragma once

#include <cstdint>

#include "output/image/image_records.h"
#include "output/player/player.h"
#include "platform/base/proc_cast.h"

namespace zvout {

// The parts of the context's drawing state the image and glyph records use.
void FillRecordState(DsplContext* ctx, RecordState* state);

int32_t ImageSlot(Player player, uint8_t* record, const uint8_t* head, const uint8_t* bitmap, const int32_t* rect);
int32_t Image16Slot(Player player, uint8_t* record, const uint8_t* head, const uint8_t* bitmap, const int16_t* rect);
int32_t GlyphSlot(Player player, uint8_t* record, const uint8_t* position, const uint8_t* glyph, bool wide);
int32_t ReleaseGlyphSlot(Player player, uint8_t* record, uint32_t id);

template <Player P>
struct ImageSlotRoutines {
  static int32_t Glyph16(uint8_t* r, const uint8_t* pos, const uint8_t* g) { return GlyphSlot(P, r, pos, g, false); }
  static int32_t Glyph(uint8_t* r, const uint8_t* pos, const uint8_t* g) { return GlyphSlot(P, r, pos, g, true); }
  static int32_t Release(uint8_t* r, uint32_t id) { return ReleaseGlyphSlot(P, r, id); }
  static int32_t Image16(uint8_t* r, const uint8_t* h, const uint8_t* b, const int16_t* rect) {
    return Image16Slot(P, r, h, b, rect);
  }
  static int32_t Image(uint8_t* r, const uint8_t* h, const uint8_t* b, const int32_t* rect) {
    return ImageSlot(P, r, h, b, rect);
  }
};

template <Player P>
void FillImageSlots(DsplEntry* slots) {
  using R = ImageSlotRoutines<P>;
  auto entry = [](auto f) { return zv::ProcCast<DsplEntry>(f); };
  slots[10] = entry(&R::Glyph16);
  slots[11] = entry(&R::Glyph);
  slots[12] = entry(&R::Release);
  slots[14] = entry(&R::Image16);
  slots[15] = entry(&R::Image);
}

}  // namespace zvout
