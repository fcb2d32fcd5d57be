#include "output/player/trace.h"

#include <string>

#include "ui/core/settingsvalues.h"
#include "ui/core/traceservices.h"

namespace zvout {

uint32_t ReadTraceMode() {
  DDI::CIFAUDF store;
  return static_cast<uint32_t>(store.GetTraceMode());
}

bool PlayerTraceEnabled(uint32_t mode) { return (mode & kTraceOn) && !(mode & kTraceOffForPlayers); }

void PlayerTrace(const char* message) {
  if (!message || !PlayerTraceEnabled(ReadTraceMode())) return;
  std::string text(message);
  if (text.size() > kTraceMessageMax) text.resize(kTraceMessageMax);
  WriteTraceLog(text.c_str(), nullptr);
}

}  // namespace zvout
