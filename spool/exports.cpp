// The exported C entry layer of zvspool: ZvEnable hands out the seven
// spooler-driven entry points by slot; the same entry points, ZVSetRKPComment
// and the owner-window setter are also exported by name.
#include "platform/base/proc_cast.h"
#include "platform/base/types.h"
#include "platform/module/module.h"
#include "spool/entry_points.h"
#include "spool/zvspool.h"

using namespace zv::spl;

// These wrappers hold no logic. The job handle is the pointer that SplStartDoc returned, and
// SplClose is the call that ends its use.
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
// Pairs each export with the function type its callers use, so a signature change has to be made
// in both places.
ZV_CHECK_PROC_TYPE(DrvSplAbort, PFN_DrvSplAbort);
ZV_CHECK_PROC_TYPE(DrvSplClose, PFN_DrvSplClose);
ZV_CHECK_PROC_TYPE(DrvSplEndDoc, PFN_DrvSplEndDoc);
ZV_CHECK_PROC_TYPE(DrvSplEndPage, PFN_DrvSplEndPage);
ZV_CHECK_PROC_TYPE(DrvSplStartDoc, PFN_DrvSplStartDoc);
ZV_CHECK_PROC_TYPE(DrvSplStartPage, PFN_DrvSplStartPage);
ZV_CHECK_PROC_TYPE(DrvSplWritePrinter, PFN_DrvSplWritePrinter);
ZV_CHECK_PROC_TYPE(ZVSetRKPComment, PFN_ZVSetRKPComment);
ZV_CHECK_PROC_TYPE(ZVSetOwnerWindow, PFN_ZVSetOwnerWindow);

namespace {
// All functions are stored under one common pointer type; a caller must cast an entry back to its
// real type before calling it.
struct SlotEntry {
  DWORD slot;
  ZV_SPOOL_ENTRY function;
};
// The order of rows is free because each carries its own slot. The row count must match
// ZV_SPOOL_SLOTS: a missing row would be zero-filled and make ZvEnable write null to slot 0.
const SlotEntry kSlots[ZV_SPOOL_SLOTS] = {
    {ZV_SLOT_ABORT, zv::ProcCast<ZV_SPOOL_ENTRY>(&DrvSplAbort)},
    {ZV_SLOT_CLOSE, zv::ProcCast<ZV_SPOOL_ENTRY>(&DrvSplClose)},
    {ZV_SLOT_END_DOC, zv::ProcCast<ZV_SPOOL_ENTRY>(&DrvSplEndDoc)},
    {ZV_SLOT_END_PAGE, zv::ProcCast<ZV_SPOOL_ENTRY>(&DrvSplEndPage)},
    {ZV_SLOT_START_DOC, zv::ProcCast<ZV_SPOOL_ENTRY>(&DrvSplStartDoc)},
    {ZV_SLOT_START_PAGE, zv::ProcCast<ZV_SPOOL_ENTRY>(&DrvSplStartPage)},
    {ZV_SLOT_WRITE_PRINTER, zv::ProcCast<ZV_SPOOL_ENTRY>(&DrvSplWritePrinter)},
};
}  // namespace

// The table's size is not passed, so the caller must provide room up to the highest slot number.
ZV_EXPORT BOOL ZvEnable(ZV_SPOOL_ENTRY* table) {
  if (!table) return FALSE;
  for (const SlotEntry& e : kSlots) table[e.slot] = e.function;
  return TRUE;
}
ZV_CHECK_PROC_TYPE(ZvEnable, PFN_ZvEnable);
