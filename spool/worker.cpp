/*
 * Runs a job's body on its own thread and lets the owner wait for it by watching a progress
 * counter, not the total time. Owner and thread share one WorkerControl through a shared_ptr, so
 * its mutex and flags outlive whichever side goes first. Start comes before the other calls, which
 * without it do nothing or report NotStarted. The playback functions are process-wide, set and
 * copied out under a mutex of their own.
 */
#include "spool/worker.h"

namespace zv::spl {

void WorkerControl::Progress() {
  {
    std::lock_guard<std::mutex> l(m_);
    ++progress_;
  }
  cv_.notify_all();
}

JobWorker::~JobWorker() {
  // The job is freed only when no worker runs in it (the worker holds it), so
  // a thread still joinable here has ended or was abandoned.
  if (thread_.joinable()) {
    // Dropping keepAlive can run this destructor on the worker thread itself, and a thread that
    // joins itself gets an exception.
    if (thread_.get_id() == std::this_thread::get_id())
      thread_.detach();
    else
      thread_.join();
  }
}

bool JobWorker::Start(std::function<void(WorkerControl&)> body, std::shared_ptr<void> keepAlive) {
  if (control_) return false;
  auto control = std::make_shared<WorkerControl>();
  try {
    thread_ = std::thread([control, body = std::move(body), keepAlive = std::move(keepAlive)]() mutable {
      body(*control);
      {
        std::lock_guard<std::mutex> l(control->m_);
        control->ended_ = true;
      }
      control->cv_.notify_all();
      keepAlive.reset();  // may free the job (and this worker) on this thread
    });
  } catch (...) {
    return false;
  }
  // Set only once the thread exists, so a failed Start leaves the object unstarted.
  control_ = std::move(control);
  return true;
}

bool JobWorker::ended() const {
  if (!control_) return false;
  std::lock_guard<std::mutex> l(control_->m_);
  return control_->ended_;
}

bool JobWorker::Running() const { return control_ && !ended(); }

void JobWorker::RequestStop() {
  if (!control_) return;
  control_->stop_.store(true, std::memory_order_release);
  control_->cv_.notify_all();
}

JobWorker::WaitResult JobWorker::Wait(std::chrono::milliseconds idle) {
  if (!control_) return WaitResult::NotStarted;
  {
    std::unique_lock<std::mutex> l(control_->m_);
    for (;;) {
      if (control_->ended_) break;
      // The limit restarts with each progress mark: with 30 s, a body that reports every 20 s
      // never counts as stalled.
      uint64_t seen = control_->progress_;
      if (!control_->cv_.wait_for(l, idle, [&] { return control_->ended_ || control_->progress_ != seen; }))
        return WaitResult::Stalled;
    }
  }
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  return WaitResult::Ended;
}

void JobWorker::Abandon() {
  RequestStop();
  if (thread_.joinable()) thread_.detach();
}

namespace {
std::mutex gPlaybackMutex;
PlaybackBind gBind;
PlaybackBody gBody;
}  // namespace

void SetPlayback(PlaybackBind bind, PlaybackBody body) {
  std::lock_guard<std::mutex> l(gPlaybackMutex);
  gBind = std::move(bind);
  gBody = std::move(body);
}

PlaybackBind GetPlaybackBind() {
  std::lock_guard<std::mutex> l(gPlaybackMutex);
  return gBind;
}

PlaybackBody GetPlaybackBody() {
  std::lock_guard<std::mutex> l(gPlaybackMutex);
  return gBody;
}

}  // namespace zv::spl
