// Threads, critical sections, interlocked arithmetic and clocks.
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "platform/sync/sync.h"
#include "platform/sync/waitable.h"

namespace zv::sync {

// Runs Windows-style threads on detached std::threads, critical sections on recursive pthread
// mutexes, and clocks on CLOCK_MONOTONIC. A Thread object is shared by its handle and its worker;
// the id, suspend count and exit code change under the hub's lock, and a notify on the hub's
// condition variable then wakes suspended starts and waiters alike. The kernel thread id, fetched
// once per thread, serves both as the public id and as the owner mark of critical sections.
DWORD ThisThreadId() {
  thread_local DWORD tid = static_cast<DWORD>(::syscall(SYS_gettid));
  return tid;
}

namespace {

// These values are compared directly and stand for the caller, so they are not looked up as
// handles.
const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
const HANDLE kCurrentThread = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

ULONGLONG MonotonicNs() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  // Seconds are widened to 64 bits before the multiplication.
  return static_cast<ULONGLONG>(ts.tv_sec) * 1000000000ull + static_cast<ULONGLONG>(ts.tv_nsec);
}

}  // namespace
}  // namespace zv::sync

using namespace zv::sync;

// Security attributes and stack size are ignored. Returns once the new thread has stored its id,
// even when it starts suspended.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID param, DWORD creationFlags,
                    LPDWORD threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto t = std::make_shared<Thread>();
  // Set before the worker exists, so a suspended start cannot slip past the check.
  t->suspend_ = (creationFlags & CREATE_SUSPENDED) ? 1 : 0;
  WaitHub& hub = Hub();
  try {
    // The captured shared pointer keeps the Thread alive until the worker ends, even if the handle
    // is closed earlier.
    std::thread th([t, start, param] {
      {
        std::unique_lock<std::mutex> lk(Hub().lock);
        t->tid_ = ThisThreadId();
        Hub().changed.notify_all();
        // Waiting releases the lock, so ResumeThread can lower the count. The condition is tested
        // again on each wake-up, because other objects notify through the same variable.
        Hub().changed.wait(lk, [&] { return t->suspend_ == 0; });
      }
      DWORD rc = start(param);
      {
        // Exit code and done flag change under one lock, so whoever sees the thread done also sees
        // its code.
        std::lock_guard<std::mutex> lk(Hub().lock);
        t->exitCode_ = rc;
        t->done_ = true;
      }
      Hub().changed.notify_all();
    });
    // No one joins the worker; its end is known through done_.
    th.detach();
  } catch (const std::system_error&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  {
    std::unique_lock<std::mutex> lk(hub.lock);
    // An id is never 0, so a non-zero one means the worker has started. It is stored before the
    // suspend wait, so this cannot block on a suspended thread.
    hub.changed.wait(lk, [&] { return t->tid_ != 0; });
  }
  if (threadId) *threadId = t->tid_;
  return zv::NewHandle(t);
}

BOOL GetExitCodeThread(HANDLE h, LPDWORD exitCode) {
  if (!exitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The caller is running, so its own exit code cannot be final yet.
  if (h == kCurrentThread) {
    *exitCode = STILL_ACTIVE;
    return TRUE;
  }
  auto t = zv::HandleObject<Thread>(h, zv::HandleKind::Thread);
  if (!t) return FALSE;
  std::lock_guard<std::mutex> lk(Hub().lock);
  *exitCode = t->done_ ? t->exitCode_ : STILL_ACTIVE;
  return TRUE;
}

DWORD ResumeThread(HANDLE h) {
  auto t = zv::HandleObject<Thread>(h, zv::HandleKind::Thread);
  if (!t) return static_cast<DWORD>(-1);
  DWORD previous;
  {
    std::lock_guard<std::mutex> lk(Hub().lock);
    previous = t->suspend_;
    // Stops at 0: the count goes from 1 to 0 and 1 is returned, while a running thread gives 0.
    if (t->suspend_ > 0) --t->suspend_;
  }
  Hub().changed.notify_all();
  return previous;
}

DWORD GetThreadId(HANDLE h) {
  if (h == kCurrentThread) return ThisThreadId();
  auto t = zv::HandleObject<Thread>(h, zv::HandleKind::Thread);
  if (!t) return 0;
  std::lock_guard<std::mutex> lk(Hub().lock);
  return t->tid_;
}

// Critical sections ----------------------------------------------------------

void InitializeCriticalSection(LPCRITICAL_SECTION cs) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // Lets the owner enter again without blocking itself; a default mutex need not allow that.
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&cs->Lock, &attr);
  pthread_mutexattr_destroy(&attr);
  cs->RecursionCount = 0;
  cs->OwningThread = 0;
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD) {
  InitializeCriticalSection(cs);
  return TRUE;
}

void EnterCriticalSection(LPCRITICAL_SECTION cs) {
  pthread_mutex_lock(&cs->Lock);
  // Owner and count are written only while the mutex is held.
  cs->OwningThread = ThisThreadId();
  ++cs->RecursionCount;
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
  if (pthread_mutex_trylock(&cs->Lock) != 0) return FALSE;
  cs->OwningThread = ThisThreadId();
  ++cs->RecursionCount;
  return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION cs) {
  // Leaving a section the caller does not hold would corrupt it: ignored.
  if (cs->OwningThread != ThisThreadId() || cs->RecursionCount <= 0) return;
  // The owner is cleared before the unlock, since afterwards the fields belong to the next holder.
  // Each leave undoes one lock, so a count of 2 needs two.
  if (--cs->RecursionCount == 0) cs->OwningThread = 0;
  pthread_mutex_unlock(&cs->Lock);
}

void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
  pthread_mutex_destroy(&cs->Lock);
  cs->RecursionCount = 0;
  cs->OwningThread = 0;
}

// Interlocked ----------------------------------------------------------------

LONG InterlockedIncrement(LONG volatile* target) { return __atomic_add_fetch(target, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedDecrement(LONG volatile* target) { return __atomic_sub_fetch(target, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedExchange(LONG volatile* target, LONG value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand) {
  LONG expected = comparand;
  // On a mismatch the builtin writes the current value into expected: with 9 stored and comparand
  // 8, expected becomes 9.
  __atomic_compare_exchange_n(target, &expected, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return expected;  // the initial value, whether or not it was replaced
}
LONG InterlockedExchangeAdd(LONG volatile* target, LONG value) {
  return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}

// Time -----------------------------------------------------------------------

void Sleep(DWORD milliseconds) { SleepEx(milliseconds, FALSE); }

DWORD SleepEx(DWORD milliseconds, BOOL) {
  if (milliseconds == INFINITE) {
    // pause returns after a signal handler has run, so an endless sleep has to call it again.
    for (;;) ::pause();
  }
  struct timespec ts;
  ts.tv_sec = milliseconds / 1000;
  // 1500 ms gives 1 second and 500000000 ns, which keeps the nanoseconds below one second.
  ts.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  if (milliseconds == 0) {
    std::this_thread::yield();
    return 0;
  }
  // An interrupted nanosleep leaves the remaining time in ts, so the repeat sleeps only the rest.
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
  return 0;
}

ULONGLONG GetTickCount64() { return MonotonicNs() / 1000000ull; }
// Keeps the low 32 bits, so the count wraps to 0 after about 49.7 days.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) return FALSE;
  count->QuadPart = static_cast<LONGLONG>(MonotonicNs());
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency) return FALSE;
  // Matches the counter, which counts nanoseconds.
  frequency->QuadPart = 1000000000LL;
  return TRUE;
}

// The current process and thread -----------------------------------------------

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }
DWORD GetCurrentThreadId() { return ThisThreadId(); }
HANDLE GetCurrentProcess() { return kCurrentProcess; }
HANDLE GetCurrentThread() { return kCurrentThread; }
