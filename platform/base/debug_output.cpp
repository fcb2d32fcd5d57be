/*
 * Hands debug text to one process-wide sink, the installed one before the environment's; an atomic
 * flag mirrors whether either exists, so unheard text costs no lock.
 */
#include "platform/base/debug_output.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

void ToStderr(const char* text, void*) { std::fputs(text, stderr); }

DebugOutputSink EnvironmentSink() {
  // Evaluated on the first call only, so later changes to the variable have no effect.
  static const DebugOutputSink sink = [] {
    const char* v = std::getenv("ZV_DEBUG_OUTPUT");
    return (v && std::strcmp(v, "stderr") == 0) ? &ToStderr : nullptr;
  }();
  return sink;
}

std::mutex g_lock;
DebugOutputSink g_sink = nullptr;
void* g_user = nullptr;
// Read once at load; a sink installed later sets it too.
std::atomic<bool> g_enabled{EnvironmentSink() != nullptr};

}  // namespace

void SetDebugOutputSink(DebugOutputSink sink, void* user) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_sink = sink;
  g_user = user;
  g_enabled.store(sink != nullptr || EnvironmentSink() != nullptr);
}

bool DebugOutputEnabled() {
  return g_enabled.load(std::memory_order_relaxed);
}

void OutputDebugStringA(LPCSTR text) {
  if (!text || !DebugOutputEnabled()) return;
  // Held while the sink runs, which keeps g_sink and g_user paired; a sink must not call back into
  // this function or SetDebugOutputSink, as the mutex isn't recursive.
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_sink) {
    g_sink(text, g_user);
  } else if (DebugOutputSink env = EnvironmentSink()) {
    env(text, nullptr);
  }
}
