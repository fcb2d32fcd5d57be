// Internal to the sync area: the objects behind mutex, event, thread and
// process handles, and the one lock and condition variable that every wait
// of the process uses.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/base/handle.h"
#include "platform/base/types.h"

namespace zv::sync {

// Every change of a waitable object's state happens under Hub().lock and is
// followed by Hub().changed.notify_all(). Never destroyed (objects may be
// released from thread-exit hooks late in process exit).
struct WaitHub {
  std::mutex lock;
  std::condition_variable changed;
};
WaitHub& Hub();

struct SyncState;
}  // namespace zv::sync

namespace zv::detail {
// The sync area's state is one per process, also when several modules carry
// their own copy of this library: the anchor is a GNU unique symbol, bound to
// one object for every image that defines it. Programs export it through the
// link option that zvplat_sync adds.
__attribute__((visibility("default"))) inline std::atomic<zv::sync::SyncState*> g_syncAnchor{nullptr};
}  // namespace zv::detail

namespace zv::sync {

// The kernel thread id of the caller (never 0).
DWORD ThisThreadId();

// Something a wait can be satisfied by. All calls run with Hub().lock held.
// A wait on several objects first asks Ready of each (no side effects), then
// Prepare (may fail: a lock of another process), then Commit (cannot fail).
class Waitable {
 public:
  virtual ~Waitable() = default;
  virtual bool Ready(DWORD tid) = 0;
  virtual bool Prepare(DWORD) { return true; }
  virtual void Unprepare() {}
  // Takes the object for the caller; returns WAIT_ABANDONED_0 (0x80) when a
  // mutex was taken over from a holder that died, else 0.
  virtual DWORD Commit(DWORD tid) = 0;
  // True when a change of state may come from outside this process (no
  // notification): the wait then polls.
  virtual bool NeedsPolling() const { return false; }
};

// Marks a thread or process object finished and wakes the waiters.
class Completion : public Waitable {
 public:
  bool Ready(DWORD) override { return done_; }
  DWORD Commit(DWORD) override { return 0; }
  bool done_ = false;
  DWORD exitCode_ = 259;  // STILL_ACTIVE
};

// A thread of this process, or the main thread of a child process.
class Thread : public zv::KernelObject, public Completion {
 public:
  Thread() : KernelObject(zv::HandleKind::Thread) {}
  DWORD tid_ = 0;
  DWORD suspend_ = 0;
};

// The waitable behind a handle, or null (ERROR_INVALID_HANDLE).
std::shared_ptr<Waitable> WaitableFromHandle(HANDLE h);

}  // namespace zv::sync
