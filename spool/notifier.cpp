/*
 * Keeps one process-wide notifier and passes messages to it, or to a stderr fallback when none is
 * set.
 */
#include "spool/notifier.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/base/strings.h"

namespace zv::spl {

namespace {
std::mutex gMutex;
SplNotifier gNotifier;

void DefaultNotify(const std::u16string& text, const std::string& caption) {
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  std::string t = zv::U16ToMb(text);
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), t.c_str());
}
}  // namespace

void SetSplNotifier(SplNotifier notifier) {
  std::lock_guard<std::mutex> l(gMutex);
  gNotifier = std::move(notifier);
}

void SplNotify(const std::u16string& text, const std::string& caption, HWND owner) {
  SplNotifier n;
  {
    // The copy is called after the lock is released, so a slow notifier, or one that calls
    // SetSplNotifier, cannot block on gMutex.
    std::lock_guard<std::mutex> l(gMutex);
    n = gNotifier;
  }
  if (n)
    n(text, caption, owner);
  else
    DefaultNotify(text, caption);
}

}  // namespace zv::spl
