// The exported C entry layer of zvspool: ZvEnable hands out the seven
// spooler-driven entry points by slot; the same entry points, ZVSetRKPComment
// and the owner-window setter are also exported by name.
#include "platform/base/types.h"
#include "platform/module/module.h"
#include "spool/entry_points.h"
#include "spool/zvspool.h"

using namespace zv::spl;

ZV_EXPORT void DrvSplAbort(HANDLE job) { SplAbort(job); }
ZV_EXPORT void DrvSplClose(HANDLE job) { SplClose(job); }
ZV_EXPORT void DrvSplEndDoc(HANDLE job) { SplEndDoc(job); }
ZV_EXPORT BOOL DrvSplEndPage(HANDLE job) { return SplEndPage(job); }
ZV_EXPORT HANDLE DrvSplStartDoc(HANDLE printer, DWORD jobId) { return SplStartDoc(printer, jobId); }
ZV_EXPORT BOOL DrvSplStartPage(HANDLE job) { return SplStartPage(job); }
ZV_EXPORT BOOL DrvSplWritePrinter(HANDLE job, LPVOID buffer, DWORD size, LPDWORD written) {
  return SplWrite(job, buffer, size, written);
}
ZV_EXPORT BOOL ZVSetRKPComment(HANDLE job, const void* comment) { return SplSetRkpComment(job, comment); }
ZV_EXPORT BOOL ZVSetOwnerWindow(HANDLE job, HWND window) { return SplSetOwnerWindow(job, window); }

namespace {
struct SlotEntry {
  DWORD slot;
  void* function;
};
const SlotEntry kSlots[ZV_SPOOL_SLOTS] = {
    {ZV_SLOT_ABORT, reinterpret_cast<void*>(&DrvSplAbort)},
    {ZV_SLOT_CLOSE, reinterpret_cast<void*>(&DrvSplClose)},
    {ZV_SLOT_END_DOC, reinterpret_cast<void*>(&DrvSplEndDoc)},
    {ZV_SLOT_END_PAGE, reinterpret_cast<void*>(&DrvSplEndPage)},
    {ZV_SLOT_START_DOC, reinterpret_cast<void*>(&DrvSplStartDoc)},
    {ZV_SLOT_START_PAGE, reinterpret_cast<void*>(&DrvSplStartPage)},
    {ZV_SLOT_WRITE_PRINTER, reinterpret_cast<void*>(&DrvSplWritePrinter)},
};
}  // namespace

ZV_EXPORT BOOL ZvEnable(void** table) {
  if (!table) return FALSE;
  for (const SlotEntry& e : kSlots) table[e.slot] = e.function;
  return TRUE;
}
