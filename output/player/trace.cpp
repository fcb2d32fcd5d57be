#include "output/player/trace.h"

#include <string>

#include "common/audf.h"
#include "ui/core/settingsvalues.h"
#include "ui/core/traceservices.h"

namespace zvout {

uint32_t ReadTraceMode() {
  // About a second for the store's mutex; past that tracing counts as off.
  zv::audf::ScopedMutexWait wait(kTraceStoreWaitMs);
  DDI::CIFAUDF store;
  return static_cast<uint32_t>(store.GetTraceMode());
}

bool PlayerTraceEnabled(uint32_t mode) { return (mode & kTraceOn) && !(mode & kTraceOffForPlayers); }

void PlayerTrace(const char* message) {
  // The UI library's writer reads TraceMode again: the short wait covers it too.
  zv::audf::ScopedMutexWait wait(kTraceStoreWaitMs);
  if (!message || !PlayerTraceEnabled(ReadTraceMode())) return;
  std::string text(message);
  if (text.size() > kTraceMessageMax) text.resize(kTraceMessageMax);
  WriteTraceLog(text.c_str(), nullptr);
}

}  // namespace zvout
