/*
 * A mutex-guarded flag with a condition variable, on which a writer waits for its turn.
 */
#include "spool/output_gate.h"

namespace zv::spl {

void OutputGate::Open() {
  {
    std::lock_guard<std::mutex> l(m_);
    open_ = true;
  }
  cv_.notify_all();
}

void OutputGate::Close() {
  std::lock_guard<std::mutex> l(m_);
  open_ = false;
}

bool OutputGate::IsOpen() const {
  std::lock_guard<std::mutex> l(m_);
  return open_;
}

bool OutputGate::WaitOpen(const std::atomic<bool>& stop, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> l(m_);
  cv_.wait_for(l, timeout, [&] { return open_ || stop.load(); });
  // The wait may also end by stop or timeout, so the flag itself gives the answer.
  return open_;
}

void OutputGate::Notify() { cv_.notify_all(); }

}  // namespace zv::spl
