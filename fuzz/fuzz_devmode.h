// A DEVMODE from a fuzz input as an application hands it over: the
// allocation is what its size fields declare (at least its header up to
// the fields word), filled from the input.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>

#include "fuzz/fuzz_reader.h"
#include "platform/base/types.h"

namespace fuzz_input {

// Null when not present.
inline std::unique_ptr<BYTE[]> ReadDevmode(Reader& in, bool present, WORD dmSize, WORD dmExtra) {
  if (!present) return nullptr;
  const size_t bytes = std::max<size_t>(offsetof(DEVMODEW, dmFields), size_t(dmSize) + dmExtra);
  std::unique_ptr<BYTE[]> devmode(new BYTE[bytes]);
  for (size_t i = 0; i < bytes; ++i) devmode[i] = in.get<uint8_t>();
  auto* dm = reinterpret_cast<DEVMODEW*>(devmode.get());
  dm->dmSize = dmSize;
  dm->dmDriverExtra = dmExtra;
  return devmode;
}

}  // namespace fuzz_input
