// The bidirectional request channel of one printer: the spooler's IBidiSpl
// object kept alive in the multithreaded apartment by a COM thread of its
// own, and one exchange of a request set at a time (bind, container of
// requests, "Get", answers copied out, unbind).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "gsn/log.h"

namespace zv::gsn {

// One request of a set: schema, optional input, optional answer buffer. An
// item without output buffer or size pointer expects no answer. On return
// *outputSize is the size written.
struct BidiRequestItem {
  const char16_t* schema = nullptr;
  const void* input = nullptr;
  uint32_t inputSize = 0;
  void* output = nullptr;
  uint32_t* outputSize = nullptr;
};

// How long the start waits for the COM thread, and the stop for its end.
constexpr unsigned kComThreadWaitMs = 5000;

enum BidiState : int { kBidiNotReady = 0, kBidiReady = 1, kBidiClosed = 2 };

class CBidiIF {
 public:
  explicit CBidiIF(CGSNLog* log);
  ~CBidiIF();
  CBidiIF(const CBidiIF&) = delete;
  CBidiIF& operator=(const CBidiIF&) = delete;

  // 0, or -1 (bind, container, request, schema not supported, failure), -2
  // (server or device offline), -5 (an answer larger than its buffer: the
  // size is then 0), -6 (closed), -7 (missing argument), -9 (the send failed
  // otherwise, or the answers do not match the requests).
  int SendRecvBidiContainer(const std::u16string& printer, BidiRequestItem* items, size_t count);

  // Shutdown: waits for a running exchange, stops the COM thread, state closed.
  void Close();
  int State() const { return state_.load(); }

  struct ComThread;  // shared with the thread: it outlives an overrun wait

 private:
  void Stop();

  CGSNLog* log_;
  std::mutex channelLock_;
  std::atomic<int> state_{kBidiNotReady};
  std::shared_ptr<ComThread> com_;
};

}  // namespace zv::gsn
