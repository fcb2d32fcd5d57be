// The SpoolStream walk and listing over arbitrary bytes: every record the
// reader hands out must lie inside the input, and the walk must end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "render/spoolstream/dump.h"
#include "render/spoolstream/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zv::spoolstream;
  std::span<const uint8_t> s(data, size);
  SpoolStreamReader r(s);
  SpoolRecord rec;
  size_t steps = 0;
  for (;;) {
    auto step = r.Next(&rec);
    if (step == SpoolStreamReader::Step::End || step == SpoolStreamReader::Step::Truncated) break;
    if (rec.offset + rec.length > size || rec.length == 0) std::abort();
    if (++steps > size) std::abort();  // each step moves on by at least one byte
  }
  std::ostringstream out;
  DumpStream(s, out);
  return 0;
}
