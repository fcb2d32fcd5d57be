// The context table's page functions and record handlers of slots 3 to 9, 13
// and 16 to 23 for one player: each slot routine takes the caller's
// arguments and calls the shared implementation with the player it serves.
#pragma once

#include <cstdint>

#include "output/player/context.h"
#include "output/player/page.h"
#include "output/player/paths.h"
#include "output/player/state_records.h"
#include "platform/base/proc_cast.h"

namespace zvout {

template <Player P, ImmdHostCallback Sink>
struct SlotRoutines {
  static int32_t StartPage(uint8_t* r, uint32_t* info) { return zvout::StartPage(P, r, info, Sink); }
  static int32_t EndPage(uint8_t* r) { return zvout::EndPage(P, r); }
  static int32_t NextBand(uint8_t* r, int32_t* window, int32_t n) { return zvout::NextBand(P, r, window, n); }
  static int32_t PathBegin(uint8_t* r, const uint8_t* rec) { return zvout::PathBegin(P, r, rec); }
  static int32_t PathEnd(uint8_t* r, const uint8_t* rec) { return zvout::PathEnd(P, r, rec); }
  static int32_t FillRect16(uint8_t* r, void*, void*, const uint8_t* rect, void*) {
    return zvout::FillRect16(P, r, rect);
  }
  static int32_t FillRect(uint8_t* r, void*, void*, const uint8_t* rect, void*) {
    return zvout::FillRect(P, r, rect);
  }
  static int32_t PathSegments(uint8_t* r, const uint8_t* head, const uint8_t* data) {
    return zvout::PathSegments(P, r, head, data);
  }
  static int32_t SetOrigin(uint8_t* r, const int32_t* point) { return zvout::SetOrigin(P, r, point); }
  static int32_t ClipRect(uint8_t* r, const uint8_t* rec) { return zvout::ClipRect(P, r, rec); }
  static int32_t SetPen(uint8_t* r, const uint8_t* rec) { return zvout::SetPen(P, r, rec); }
  static int32_t SetBrush(uint8_t* r, const uint8_t* rec) { return zvout::SetBrush(P, r, rec); }
  static int32_t SetTextColor(uint8_t* r, const uint8_t* rec) { return zvout::SetTextColor(P, r, rec); }
  static int32_t SetMix(uint8_t* r, const uint8_t* rec) { return zvout::SetMix(P, r, rec); }
  static int32_t ExecOverlay(uint8_t*) { return zvout::ExecOverlay(P); }
  static int32_t ResetDevice(uint8_t* n, uint8_t* o) { return zvout::ResetDevice(P, n, o); }
};

template <class F>
DsplEntry AsEntry(F f) {
  // The table holds every entry in one pointer type; callers call each slot
  // with its own arguments.
  return zv::ProcCast<DsplEntry>(f);
}

// Fills the slots this part of the player serves. zvoutw keeps its own
// routine in slots 5 and 22.
template <Player P, ImmdHostCallback Sink>
void FillPageAndRecordSlots(DsplEntry* slots) {
  using R = SlotRoutines<P, Sink>;
  slots[3] = AsEntry(&R::StartPage);
  slots[4] = AsEntry(&R::EndPage);
  if (P != Player::W) {
    static_assert(std::is_same_v<decltype(&R::NextBand), DsplNextBand>);
    slots[5] = AsEntry(&R::NextBand);
    slots[22] = AsEntry(&R::ExecOverlay);
  }
  slots[6] = AsEntry(&R::PathBegin);
  slots[7] = AsEntry(&R::PathEnd);
  slots[8] = AsEntry(&R::FillRect16);
  slots[9] = AsEntry(&R::FillRect);
  slots[13] = AsEntry(&R::PathSegments);
  slots[16] = AsEntry(&R::SetOrigin);
  slots[17] = AsEntry(&R::ClipRect);
  slots[18] = AsEntry(&R::SetPen);
  slots[19] = AsEntry(&R::SetBrush);
  slots[20] = AsEntry(&R::SetTextColor);
  slots[21] = AsEntry(&R::SetMix);
  slots[23] = AsEntry(&R::ResetDevice);
}

}  // namespace zvout
