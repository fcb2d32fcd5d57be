// The band code reader given arbitrary transcripts: a message or success,
// never a crash or a hang; accepted ones are painted.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/streamdump/paint.h"
#include "tools/streamdump/transcript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  streamdump::Transcript t;
  std::string error;
  if (streamdump::ReadTranscript(data, size, &t, &error) && streamdump::CheckTranscript(t, &error) &&
      int64_t{t.lastX} * t.lastY <= (int64_t{1} << 20) && t.pages.size() <= 16) {
    std::vector<streamdump::PageImage> pages;
    streamdump::PaintPages(t, &pages, &error);
  }
  return 0;
}
