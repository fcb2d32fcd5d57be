// Clip, colour and state records: pen, brush, text colour and mix (stored,
// brought into the engine when a drawing record needs them), the clip
// rectangle and its reset, the origin, solid rectangles, and applyBrush.
#pragma once

#include <cstdint>

#include "output/player/context.h"

namespace zvout {

int32_t SetPen(Player player, uint8_t* record, const uint8_t* rec);
int32_t SetBrush(Player player, uint8_t* record, const uint8_t* rec);
int32_t SetTextColor(Player player, uint8_t* record, const uint8_t* rec);
int32_t SetMix(Player player, uint8_t* record, const uint8_t* rec);
int32_t ClipRect(Player player, uint8_t* record, const uint8_t* rec);
int32_t SetOrigin(Player player, uint8_t* record, const int32_t* point);
int32_t FillRect16(Player player, uint8_t* record, const uint8_t* rect);
int32_t FillRect(Player player, uint8_t* record, const uint8_t* rect);

// Brings the brush into the engine: 0 solid, 1 hollow, 2 hatched, 3 pattern,
// -1 when an engine call failed.
int32_t ApplyBrush(DsplContext* ctx, bool opaque);

// The ROP3 code of a binary raster operation (1 to 16; others 0xF0).
uint16_t Rop3OfRop2(uint8_t rop2);

}  // namespace zvout
