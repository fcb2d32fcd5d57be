// The PDEV's output stream as a SpoolStream sink: records built by the stream
// library reach the spooler hook (or a file) through the buffered stream.
#pragma once

#include "common/output_stream.h"
#include "render/spoolstream/writer.h"

namespace zvrender {

class StreamSink : public zv::spoolstream::SpoolSink {
 public:
  explicit StreamSink(OutputStream* s) : s_(s) {}
  bool Write(const void* bytes, size_t length) override {
    return length <= 0xFFFFFFFFu && OutputStreamWrite(s_, bytes, DWORD(length)) == 1;
  }
  bool Flush() override { return OutputStreamFlush(s_) == 1; }

 private:
  OutputStream* s_;
};

// A SpoolStream writer over a PDEV's output stream, for one call.
struct StreamOut {
  explicit StreamOut(OutputStream* s) : sink(s), w(&sink) {}
  StreamSink sink;
  zv::spoolstream::SpoolStreamWriter w;
};

}  // namespace zvrender
