/*
 * Keeps the process's window timers, the clock they run on and the mouse capture in one
 * mutex-guarded record. SetTimer stores an entry under the calling thread; a message loop then
 * asks TakeDueTimer for a due entry as WM_TIMER and NextTimerDue for how long it may wait. Clock
 * steps and waits travel as posted messages, and RunClockStep or AdvanceToNextDue moves the clock
 * for them. The mutex is not recursive, so the capture messages are sent only after it is
 * released.
 */
#include "platform/window/timer.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/sync/sync.h"

namespace zv::win {
namespace {


struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  DWORD thread = 0;
  uint64_t period = 10, last = 0;
  TIMERPROC proc = nullptr;
};

struct Timers {
  std::mutex mu;
  std::vector<Timer> list;
  bool fake = false;
  uint64_t fakeNow = 0;
  uint64_t skew = 0;  // the clock steps taken on the steady clock
  HWND capture = nullptr;
};
// The record is allocated once and never freed, so it stays usable while static objects are being
// destroyed.
Timers& S() {
  static auto* s = new Timers;
  return *s;
}

// Takes the record instead of locking, since its callers already hold the mutex.
uint64_t Now(const Timers& s) {
  if (s.fake) return s.fakeNow;
  using namespace std::chrono;
  return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()) + s.skew;
}

bool InFilter(const Timer& t, HWND filter, UINT first, UINT last) {
  if (filter && t.hwnd != filter) return false;
  return (first == 0 && last == 0) || (WM_TIMER >= first && WM_TIMER <= last);
}

}  // namespace

bool TakeDueTimer(DWORD thread, HWND filter, UINT first, UINT last, MSG* out, bool remove) {
  Timers& s = S();
  std::lock_guard g(s.mu);
  const uint64_t now = Now(s);
  for (Timer& t : s.list) {
    if (t.thread != thread || !InFilter(t, filter, first, last) || now < t.last + t.period) continue;
    // The next period counts from now, not from the missed due time: with last 0, period 10 and
    // now 35 the timer fires once and is next due at 45. A peek leaves last alone, so the timer
    // stays due.
    if (remove) t.last = now;
    *out = MSG{t.hwnd, WM_TIMER, t.id, 0, DWORD(now), POINT{}};
    return true;
  }
  return false;
}

uint64_t NextTimerDue(DWORD thread) {
  Timers& s = S();
  std::lock_guard g(s.mu);
  // Waiting does not move the fake clock, so there is no moment to wait for.
  if (s.fake) return UINT64_MAX;
  uint64_t next = UINT64_MAX;
  for (const Timer& t : s.list)
    if (t.thread == thread) next = std::min(next, t.last + t.period);
  return next;
}

bool IsClockStep(const MSG& msg) { return msg.message == kClockStep; }

bool IsClockWait(const MSG& msg) { return msg.message == kClockWait; }

DWORD AdvanceToNextDue(DWORD thread, DWORD ms, HWND filter, UINT first, UINT last) {
  Timers& s = S();
  std::lock_guard g(s.mu);
  const uint64_t now = Now(s);
  // With last 100, period 10, now 104 and ms 50 the step is 6; a matching timer already due makes
  // it 0.
  uint64_t step = ms;
  for (const Timer& t : s.list)
    if (t.thread == thread && InFilter(t, filter, first, last))
      step = std::min(step, t.last + t.period > now ? t.last + t.period - now : 0);
  (s.fake ? s.fakeNow : s.skew) += step;
  return DWORD(step);
}

bool RunClockStep(DWORD thread, MSG* msg, HWND filter, UINT first, UINT last) {
  {
    Timers& s = S();
    std::lock_guard g(s.mu);
    (s.fake ? s.fakeNow : s.skew) += msg->wParam;
  }
  return TakeDueTimer(thread, filter, first, last, msg);
}

void ForgetWindowTimers(HWND hWnd) {
  Timers& s = S();
  std::lock_guard g(s.mu);
  std::erase_if(s.list, [&](const Timer& t) { return t.hwnd == hWnd; });
  if (s.capture == hWnd) s.capture = nullptr;
}

}  // namespace zv::win

using zv::win::S;

UINT_PTR SetTimer(HWND hWnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  if (!hWnd || !IsWindow(hWnd)) return SetLastError(ERROR_INVALID_PARAMETER), 0;
  auto& s = S();
  std::lock_guard g(s.mu);
  const uint64_t now = zv::win::Now(s);
  for (auto& t : s.list)
    if (t.hwnd == hWnd && t.id == id) {
      t.period = std::max<UINT>(elapseMs, 10);
      t.last = now;
      t.proc = proc;
      return id ? id : 1;
    }
  zv::win::Timer t;
  t.hwnd = hWnd;
  t.id = id;
  t.thread = GetCurrentThreadId();
  t.period = std::max<UINT>(elapseMs, 10);
  t.last = now;
  t.proc = proc;
  s.list.push_back(t);
  return id ? id : 1;
}

BOOL KillTimer(HWND hWnd, UINT_PTR id) {
  auto& s = S();
  std::lock_guard g(s.mu);
  const size_t n = std::erase_if(s.list, [&](const zv::win::Timer& t) { return t.hwnd == hWnd && t.id == id; });
  return n ? TRUE : FALSE;
}

HWND SetCapture(HWND hWnd) {
  HWND old = nullptr;
  const bool valid = hWnd && IsWindow(hWnd);
  {
    auto& s = S();
    std::lock_guard g(s.mu);
    old = s.capture;
    s.capture = valid ? hWnd : nullptr;
  }
  // Sent without the lock, because the window's handler may call GetCapture or SetCapture, which
  // lock the same mutex.
  if (old && old != hWnd) SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hWnd));
  return old;
}

BOOL ReleaseCapture() {
  HWND old = nullptr;
  {
    auto& s = S();
    std::lock_guard g(s.mu);
    old = s.capture;
    s.capture = nullptr;
  }
  if (old) SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() {
  auto& s = S();
  std::lock_guard g(s.mu);
  return s.capture;
}

void zv::UseFakeWindowClock(bool fake) {
  auto& s = S();
  std::lock_guard g(s.mu);
  s.fake = fake;
  s.fakeNow = 0;
  // Times from one clock mean nothing on the other. Without this restart, a large steady-clock
  // last would hold the timers back once the fake clock starts at 0.
  for (auto& t : s.list) t.last = zv::win::Now(s);
}

void zv::AdvanceWindowClock(DWORD ms) {
  auto& s = S();
  std::lock_guard g(s.mu);
  if (s.fake) s.fakeNow += ms;
}

uint64_t zv::WindowClockMs() {
  auto& s = S();
  std::lock_guard g(s.mu);
  return zv::win::Now(s);
}

BOOL zv::PostClockStep(HWND hWnd, DWORD ms) { return PostMessageW(hWnd, zv::win::kClockStep, ms, 0); }

BOOL zv::win::PostClockWait(HWND hWnd, DWORD ms) { return PostMessageW(hWnd, kClockWait, ms, 0); }

size_t zv::WindowTimerCount(HWND hWnd) {
  auto& s = S();
  std::lock_guard g(s.mu);
  return size_t(std::count_if(s.list.begin(), s.list.end(), [&](const zv::win::Timer& t) { return t.hwnd == hWnd; }));
}
