// A DEVMODE from a fuzz input as an application hands it over: the
// allocation is what its size fields declare (at least its header up to
// the fields word), filled from the input.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

#include "fuzz/fuzz_reader.h"
#include "platform/base/types.h"

namespace fuzz_input {

// Null when not present.
inline std::unique_ptr<BYTE[]> ReadDevmode(Reader& in, bool present, WORD dmSize, WORD dmExtra) {
  if (!present) return nullptr;
  const size_t bytes = std::max<size_t>(offsetof(DEVMODEW, dmFields), size_t(dmSize) + dmExtra);
  std::unique_ptr<BYTE[]> devmode(new BYTE[bytes]);
  // The input's next bytes, zero past its end (as the reader gives them), in
  // one copy: a byte at a time this was a call per byte in the unoptimised
  // fuzz drivers, up to 130,000 of them for a declared size.
  const size_t taken = std::min(bytes, in.n);
  if (taken > 0) std::memcpy(devmode.get(), in.p, taken);
  std::memset(devmode.get() + taken, 0, bytes - taken);
  in.p += taken;
  in.n -= taken;
  auto* dm = reinterpret_cast<DEVMODEW*>(devmode.get());
  dm->dmSize = dmSize;
  dm->dmDriverExtra = dmExtra;
  return devmode;
}

}  // namespace fuzz_input
