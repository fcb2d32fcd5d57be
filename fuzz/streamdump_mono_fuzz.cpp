// The monochrome transcript reader given arbitrary transcripts: read,
// checked, and the accepted ones painted.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/streamdump/mono_raster.h"
#include "tools/streamdump/mono_transcript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  streamdump::MonoTranscript t;
  std::string error;
  if (!streamdump::ReadMonoTranscript(data, size, &t, &error) || !streamdump::CheckMonoTranscript(t, &error)) return 0;
  std::vector<streamdump::MonoPageImage> pages;
  // Pages of at most 4 million pixels keep each run small.
  streamdump::PaintMonoPages(t, &pages, &error, size_t{1} << 22);
  return 0;
}
