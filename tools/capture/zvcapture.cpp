// The capture spooler hook of the host tool: a module with the spooler hook's
// ZvEnable whose write slot appends the document's stream to a file, in place
// of the installed hook (the host tool puts it there for its own process
// with the loader's module substitution). Never part of the product.
#include <cstdio>
#include <string>

#include "platform/base/proc_cast.h"
#include "platform/base/types.h"
#include "spool/zvspool.h"

namespace {

std::FILE* g_file = nullptr;
int g_job;
int g_pages = 0;
bool g_failed = false;

void Close(HANDLE) {
  if (g_file) std::fclose(g_file);
  g_file = nullptr;
}
void EndDoc(HANDLE) {
  if (g_file && std::fflush(g_file) != 0) g_failed = true;
}
BOOL EndPage(HANDLE) {
  ++g_pages;
  return g_file && !g_failed;
}
HANDLE StartDoc(HANDLE, DWORD) { return g_file ? &g_job : nullptr; }
BOOL StartPage(HANDLE) { return g_file != nullptr; }
BOOL WritePrinter(HANDLE, LPVOID bytes, DWORD size, LPDWORD written) {
  if (!g_file || std::fwrite(bytes, 1, size, g_file) != size) {
    g_failed = true;
    *written = 0;
    return FALSE;
  }
  *written = size;
  return TRUE;
}

}  // namespace

ZV_CHECK_PROC_TYPE(Close, PFN_DrvSplClose);
ZV_CHECK_PROC_TYPE(EndDoc, PFN_DrvSplEndDoc);
ZV_CHECK_PROC_TYPE(EndPage, PFN_DrvSplEndPage);
ZV_CHECK_PROC_TYPE(StartDoc, PFN_DrvSplStartDoc);
ZV_CHECK_PROC_TYPE(StartPage, PFN_DrvSplStartPage);
ZV_CHECK_PROC_TYPE(WritePrinter, PFN_DrvSplWritePrinter);

ZV_EXPORT BOOL ZvEnable(ZV_SPOOL_ENTRY* table) {
  table[1] = zv::ProcCast<ZV_SPOOL_ENTRY>(&Close);
  table[2] = zv::ProcCast<ZV_SPOOL_ENTRY>(&EndDoc);
  table[3] = zv::ProcCast<ZV_SPOOL_ENTRY>(&EndPage);
  table[4] = zv::ProcCast<ZV_SPOOL_ENTRY>(&StartDoc);
  table[5] = zv::ProcCast<ZV_SPOOL_ENTRY>(&StartPage);
  table[6] = zv::ProcCast<ZV_SPOOL_ENTRY>(&WritePrinter);
  return TRUE;
}
ZV_CHECK_PROC_TYPE(ZvEnable, PFN_ZvEnable);

// The file the next document's stream goes to (created afresh); FALSE when it
// cannot be created.
ZV_EXPORT BOOL ZvCaptureSetFile(const char* path) {
  if (g_file) std::fclose(g_file);
  g_file = path ? std::fopen(path, "wb") : nullptr;
  g_failed = false;
  g_pages = 0;
  return g_file != nullptr;
}

// Pages ended and whether every write reached the file.
ZV_EXPORT BOOL ZvCaptureResult(int* pages) {
  if (pages) *pages = g_pages;
  return !g_failed;
}
