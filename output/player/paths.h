// Path and stroke records: the path bracket, the path segments (with scan
// groups and single dots), the end of a path, and the two operations every
// drawing record relies on, applyPen and drawPendingPath.
#pragma once

#include <cstdint>

#include "output/player/context.h"

namespace zvout {

int32_t PathBegin(Player player, uint8_t* record, const uint8_t* rec);
int32_t PathEnd(Player player, uint8_t* record, const uint8_t* rec);
int32_t PathSegments(Player player, uint8_t* record, const uint8_t* head, const uint8_t* data);

// Brings the pen into the engine; the pen kind (0 for kinds above 8, 5 for a
// null pen), or -1 when an engine call failed.
int32_t ApplyPen(DsplContext* ctx, bool gapPass);
// Fills and strokes the current path as the draw flags ask; 1 or 0.
int32_t DrawPendingPath(DsplContext* ctx, uint8_t flags, uint16_t fillRule);

// The minimum line width of zvoutw and zvoutm at the horizontal resolution
// (0 when there is none).
int32_t MinimumLineWidth(const DsplContext* ctx);
// A record colour in the form the player keeps and sends (24-bit, or the
// grey byte in zvoutw).
uint32_t StoredColour(const DsplContext* ctx, uint32_t recordColour);
// Sends the foreground (back = false) or background colour when it differs
// from the cache; the cache takes it after a successful call.
bool SendColour(DsplContext* ctx, uint32_t colour, bool back);
// Sends the ROP when it differs from the cache.
bool SendRop(DsplContext* ctx, uint16_t rop);

}  // namespace zvout
