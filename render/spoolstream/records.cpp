/*
 * Turns the first byte of a record into a printable name, and lets the same switch decide which
 * bytes count as record kinds, so a kind added to the enum stays unknown until it has a case here.
 */
#include "render/spoolstream/records.h"

namespace zv::spoolstream {

const char* KindName(uint8_t kind) {
  switch (kind) {
    case RecJobSettings: return "RecJobSettings";
    case RecSectionSettings: return "RecSectionSettings";
    case RecPageStart: return "RecPageStart";
    case RecPageEnd: return "RecPageEnd";
    // The two reserved kinds are named without the Rec prefix, yet they count as known like the
    // rest.
    case RecReserved15: return "Reserved15";
    case RecReserved16: return "Reserved16";
    case RecPassThrough: return "RecPassThrough";
    case RecText16: return "RecText16";
    case RecText32: return "RecText32";
    case RecMonoBitmap16: return "RecMonoBitmap16";
    case RecMonoBitmap32: return "RecMonoBitmap32";
    case RecPathBegin: return "RecPathBegin";
    case RecPathPoints: return "RecPathPoints";
    case RecPathDraw: return "RecPathDraw";
    case RecImage16: return "RecImage16";
    case RecImage32: return "RecImage32";
    case RecClipRect: return "RecClipRect";
    case RecClipReset: return "RecClipReset";
    case RecPen: return "RecPen";
    case RecBrush: return "RecBrush";
    case RecTextColor: return "RecTextColor";
    case RecMix: return "RecMix";
    // 0x18, for instance, lands here, and null is what IsKnownKind tests for.
    default: return nullptr;
  }
}

bool IsKnownKind(uint8_t kind) { return KindName(kind) != nullptr; }

}  // namespace zv::spoolstream
