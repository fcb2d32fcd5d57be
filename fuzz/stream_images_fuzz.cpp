// Fuzzes the image export of `zvhost dump-stream --images` over a
// SpoolStream: every image record's source part made into a bitmap file
// (uncompressed rows, method 240 as an RLE bitmap, the other methods decoded
// by the image library); the files are made, not written.
// Invariant: no more failures are counted than the stream has bytes.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <sstream>

#include "tools/zvhost/dump_images.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::ostringstream log;
  const int failed = zvhost::WriteStreamImages(std::span<const uint8_t>(data, size), {}, log);
  if (failed < 0 || size_t(failed) > size || (failed > 0 && log.str().empty())) std::abort();
  return 0;
}
