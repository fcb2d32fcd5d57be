// A spooler hook module for the tests: its ZvEnable fills slots 0 to 6; slot 6
// keeps the bytes it is given, slot 4 returns a job, and the others record
// their calls. TestCapture hands the record to the test and empties it.
#include <string>

#include "platform/base/proc_cast.h"
#include "platform/base/types.h"
#include "spool/zvspool.h"

namespace {

std::string g_calls;
std::string g_bytes;
int g_job;

void Abort(HANDLE) { g_calls += "Abort\n"; }
void Close(HANDLE) { g_calls += "Close\n"; }
void EndDoc(HANDLE) { g_calls += "EndDoc\n"; }
BOOL EndPage(HANDLE) { return g_calls += "EndPage\n", TRUE; }
HANDLE StartDoc(HANDLE, DWORD job) {
  g_calls += "StartDoc " + std::to_string(job) + "\n";
  return &g_job;
}
BOOL StartPage(HANDLE) { return g_calls += "StartPage\n", TRUE; }
BOOL WritePrinter(HANDLE, LPVOID bytes, DWORD size, LPDWORD written) {
  g_bytes.append(static_cast<const char*>(bytes), size);
  *written = size;
  return TRUE;
}

}  // namespace

ZV_CHECK_PROC_TYPE(Abort, PFN_DrvSplAbort);
ZV_CHECK_PROC_TYPE(Close, PFN_DrvSplClose);
ZV_CHECK_PROC_TYPE(EndDoc, PFN_DrvSplEndDoc);
ZV_CHECK_PROC_TYPE(EndPage, PFN_DrvSplEndPage);
ZV_CHECK_PROC_TYPE(StartDoc, PFN_DrvSplStartDoc);
ZV_CHECK_PROC_TYPE(StartPage, PFN_DrvSplStartPage);
ZV_CHECK_PROC_TYPE(WritePrinter, PFN_DrvSplWritePrinter);

ZV_EXPORT BOOL ZvEnable(ZV_SPOOL_ENTRY* table) {
  g_calls += "ZvEnable\n";
  table[0] = zv::ProcCast<ZV_SPOOL_ENTRY>(&Abort);
  table[1] = zv::ProcCast<ZV_SPOOL_ENTRY>(&Close);
  table[2] = zv::ProcCast<ZV_SPOOL_ENTRY>(&EndDoc);
  table[3] = zv::ProcCast<ZV_SPOOL_ENTRY>(&EndPage);
  table[4] = zv::ProcCast<ZV_SPOOL_ENTRY>(&StartDoc);
  table[5] = zv::ProcCast<ZV_SPOOL_ENTRY>(&StartPage);
  table[6] = zv::ProcCast<ZV_SPOOL_ENTRY>(&WritePrinter);
  return TRUE;
}
ZV_CHECK_PROC_TYPE(ZvEnable, PFN_ZvEnable);

ZV_EXPORT void TestCapture(std::string* calls, std::string* bytes) {
  *calls = g_calls;
  *bytes = g_bytes;
  g_calls.clear();
  g_bytes.clear();
}
