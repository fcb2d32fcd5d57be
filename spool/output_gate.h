// The job's output gate: the playback worker writes to the printer only while
// the caller is inside a page or after the document has ended. The entry
// points open and close the gate; nothing is held across their returns, so a
// caller that never comes back cannot block the worker for ever: the worker's
// wait takes a stop request and a time limit.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zv::spl {

class OutputGate {
 public:
  void Open();
  void Close();
  bool IsOpen() const;
  // Waits until the gate is open, `stop` is set or `timeout` passes; true
  // when the gate is open.
  bool WaitOpen(const std::atomic<bool>& stop, std::chrono::milliseconds timeout);
  // Wakes waiters to look at their stop flag.
  void Notify();

 private:
  mutable std::mutex m_;
  std::condition_variable cv_;
  bool open_ = true;
};

}  // namespace zv::spl
