// Fuzzes the page previews of `zvhost dump-stream --png` over a SpoolStream:
// every record drawn by the graphics interface's drawing services. Pages are
// drawn, not written, and kept small (at most 2 million pixels) so that runs
// explore. Invariant: a result of -1 comes with a reason.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "tools/zvhost/stream_png.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  zvhost::PreviewLimits limits;
  limits.defaultWidth = 300;
  limits.defaultHeight = 420;
  limits.maxPagePixels = 2'000'000;
  const int pages = zvhost::WriteStreamPngs(std::span<const uint8_t>(data, size), {}, &error, limits);
  if (pages < 0 && error.empty()) std::abort();
  return 0;
}
