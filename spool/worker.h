// The job's playback worker thread: started once, stopped by request (the
// body looks at the request between opcodes), waited for with a bound: a wait
// ends when the worker has ended or has made no progress for a set time. No
// thread is ever killed; a worker still running when its job is closed keeps
// the job alive through its own reference and is left to end by itself.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace zv::spl {

// What the body sees: the stop request and a progress mark.
class WorkerControl {
 public:
  bool StopRequested() const { return stop_.load(std::memory_order_acquire); }
  const std::atomic<bool>& StopFlag() const { return stop_; }
  void Progress();

 private:
  friend class JobWorker;
  std::atomic<bool> stop_{false};
  std::mutex m_;
  std::condition_variable cv_;
  uint64_t progress_ = 0;
  bool ended_ = false;
};

class JobWorker {
 public:
  enum class WaitResult { NotStarted, Ended, Stalled };

  JobWorker() = default;
  ~JobWorker();
  JobWorker(const JobWorker&) = delete;
  JobWorker& operator=(const JobWorker&) = delete;

  // Starts the thread running body(control); `keepAlive` is held by the
  // thread until the body returns. False when a worker was already started
  // or the thread cannot be made.
  bool Start(std::function<void(WorkerControl&)> body, std::shared_ptr<void> keepAlive);
  bool Started() const { return thread_.joinable() || ended(); }
  bool Running() const;
  void RequestStop();
  // Waits until the worker ends (joining it), or until it has made no progress
  // for `idle`.
  WaitResult Wait(std::chrono::milliseconds idle);
  // Leaves a worker that did not end to finish on its own.
  void Abandon();

 private:
  bool ended() const;
  std::shared_ptr<WorkerControl> control_;
  std::thread thread_;
};

// The playback body (the worker's work) and the binding of the job-control
// module are supplied by the playback part of the hook; until it is there no
// worker can start.
struct SplJob;
using PlaybackBind = std::function<bool(SplJob&)>;
using PlaybackBody = std::function<void(SplJob&, WorkerControl&)>;
void SetPlayback(PlaybackBind bind, PlaybackBody body);
PlaybackBind GetPlaybackBind();
PlaybackBody GetPlaybackBody();

// The one bound on the waits of the document end, abort and close: a worker
// that has made no progress for this long is given up and the job reported
// failed.
constexpr std::chrono::milliseconds kWorkerIdleLimit{30000};

}  // namespace zv::spl
