// The page and band sequence of the players: DsplStartPage, DsplEndPage,
// DsplNextBand, DsplExecOverlay and DsplResetDevice, written once with the
// per-player differences.
#pragma once

#include <cstdint>

#include "output/player/context.h"

namespace zvout {

int32_t StartPage(Player player, uint8_t* record, uint32_t* bandInfo, ImmdHostCallback bandSink);
int32_t EndPage(Player player, uint8_t* record);
// zvoutm steps the band window; zvoutf returns 1 and does nothing.
int32_t NextBand(Player player, uint8_t* record, int32_t* window, int32_t n);
// Succeeds; zvoutf writes its trace line.
int32_t ExecOverlay(Player player);
int32_t ResetDevice(Player player, uint8_t* newRecord, uint8_t* oldRecord);

// The rotation code 1 to 4 for the rotate flag, orientation and bit-4 flag.
uint16_t RotationCode(uint32_t rotate, uint16_t orientation, uint16_t bit4);

// The drawing state and engine-state cache at the start of a page, and the
// pen and brush defaults that the end of a page and an origin change restore.
void ResetDrawStateForPage(DsplContext* ctx);
void ResetAttributes(DsplContext* ctx);
// Every cached engine value becomes unknown.
void InvalidateCache(DsplContext* ctx);
// Frees the dash block and the pattern copy.
void FreeHandlerBuffers(DsplContext* ctx);

}  // namespace zvout
