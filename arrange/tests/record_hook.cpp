/*
 * Exports a print job hook that prints nothing: calls go into one module-wide trace, and Record
 * decides whether they are made to fail. StartDoc creates the context that later calls take as
 * their handle, and Close frees it. StartPage and EndPage switch its page flag, which decides how
 * a written buffer is treated.
 */
#include "arrange/tests/record_hook.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/base/endian.h"
#include "platform/base/types.h"
#include "platform/module/module.h"

using zv::arr::test::HookCall;
using zv::arr::test::RecordHookState;

namespace {

std::mutex gMutex;
RecordHookState gState;
std::map<std::string, int> gCounts;

struct Context {
  uint8_t bytes[72] = {};
  bool pageOpen = false;
};

// Returns false when the call is to fail, yet traces it all the same. With failAfter 2 the first
// two calls of that name see 0 and 1 and pass; the third sees 2 and fails.
bool Record(const std::string& name, const void* data, size_t n, uint64_t value) {
  // Runs before the lock is taken: the mutex is not recursive, so a callback that re-enters an
  // export would block.
  if (gState.onCall) gState.onCall(name);
  std::lock_guard<std::mutex> l(gMutex);
  HookCall c;
  c.name = name;
  if (data && n) c.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
  c.value = value;
  const int seen = gCounts[name]++;
  c.ok = !(gState.failing == name && seen >= gState.failAfter);
  gState.calls.push_back(c);
  return c.ok;
}

void SetLastValue(uint64_t v) {
  std::lock_guard<std::mutex> l(gMutex);
  if (!gState.calls.empty()) gState.calls.back().value = v;
}

}  // namespace

ZV_EXPORT RecordHookState* RecordHookStateOf() { return &gState; }

// The counts of failing calls start again whenever the test clears the trace.
ZV_EXPORT void RecordHookReset() {
  // The state is assigned in place, so a pointer from RecordHookStateOf stays valid; the failure
  // switches and onCall are dropped too.
  std::lock_guard<std::mutex> l(gMutex);
  gState = RecordHookState();
  gCounts.clear();
}

ZV_EXPORT HANDLE DrvSplStartDoc(HANDLE printer, DWORD jobId) {
  (void)printer;
  if (!Record("StartDoc", nullptr, 0, jobId)) return nullptr;
  return new Context();
}

ZV_EXPORT void DrvSplEndDoc(HANDLE job) {
  Record("EndDoc", nullptr, 0, 0);
  if (auto* c = static_cast<Context*>(job)) c->pageOpen = false;
}

ZV_EXPORT void DrvSplAbort(HANDLE) { Record("Abort", nullptr, 0, 0); }

ZV_EXPORT void DrvSplClose(HANDLE job) {
  Record("Close", nullptr, 0, 0);
  delete static_cast<Context*>(job);
}

ZV_EXPORT BOOL DrvSplWritePrinter(HANDLE job, LPVOID buffer, DWORD size, LPDWORD written) {
  auto* c = static_cast<Context*>(job);
  if (!Record("Write", buffer, buffer ? size : 0, 0) || !c || !buffer || !written) return FALSE;
  const auto* b = static_cast<const uint8_t*>(buffer);
  if (!c->pageOpen) {
    if (size < 7424 || (b[0] != 0x11 && b[0] != 0x12)) return FALSE;
    // An extra length of 5 is rounded up to 8, so 7432 is reported whatever size was passed.
    const uint32_t extra = zv::le::get16(b, 2);
    *written = 7424 + ((extra + 3) & ~3u);
  } else {
    *written = size;
  }
  SetLastValue(*written);
  return TRUE;
}

ZV_EXPORT BOOL DrvSplStartPage(HANDLE job) {
  auto* c = static_cast<Context*>(job);
  if (!Record("StartPage", nullptr, 0, 0) || !c) return FALSE;
  c->pageOpen = true;
  return TRUE;
}

ZV_EXPORT BOOL DrvSplEndPage(HANDLE job) {
  auto* c = static_cast<Context*>(job);
  // Cleared before recording, so an EndPage told to fail still closes the page.
  if (c) c->pageOpen = false;
  return Record("EndPage", nullptr, 0, 0) && c;
}

#ifndef ZV_RECORD_HOOK_NO_COMMENT
ZV_EXPORT BOOL ZVSetRKPComment(HANDLE job, const void* comment) {
  if (!job || !comment) return FALSE;
  return Record("Comment", comment, 36, 0);
}
#endif

#ifndef ZV_RECORD_HOOK_NO_OWNER
ZV_EXPORT BOOL ZVSetOwnerWindow(HANDLE job, HWND window) {
  auto* c = static_cast<Context*>(job);
  if (!Record("Owner", nullptr, 0, reinterpret_cast<uint64_t>(window)) || !c) return FALSE;
  // On a 64-bit platform the handle fills the last 8 of the 72 bytes.
  std::memcpy(c->bytes + 64, &window, sizeof window);
  return TRUE;
}
#endif
