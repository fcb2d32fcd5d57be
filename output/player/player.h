// Start and end of a player's job: DsplStartDoc, DsplEndDoc and DsplAbortDoc
// of the three players, written once with the per-player differences.
#pragma once

#include <cstdint>

#include "output/player/context.h"

namespace zvout {

// What a player module hands the shared start: its entry table (slots 0 to
// 23) and its band sink.
struct PlayerEntries {
  DsplEntry slots[24];
  ImmdHostCallback bandSink;
};

int32_t StartDoc(Player player, uint8_t* record, const PlayerEntries& entries);
int32_t EndDoc(Player player, uint8_t* record);
int32_t AbortDoc(Player player, uint8_t* record);

// The context in the player's slot of the record (zvoutf: by the preview flag).
DsplContext* ContextOf(Player player, const uint8_t* record);

// The slot routine of the page and record functions that this build does not
// provide yet: it fails (0) and changes nothing.
int32_t NotProvided(uint8_t* record);

}  // namespace zvout
