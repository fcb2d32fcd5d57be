// A module with a custom escape function: ZVUICustomFunc_Escape copies the
// caller's input block into its answer after a 24-byte head and, unless the
// input asks to end the session (uint64 8 at offset 32), names the answer's
// session slot (offset 16, 8 bytes) so that the caller keeps the session.
// Its result is the number of calls since the module was loaded, so a test
// sees whether a session kept the same module.
#include <cstdint>
#include <cstring>

#include "platform/base/types.h"

namespace {
ULONG g_calls = 0;
}

ZV_EXPORT ULONG ZVUICustomFunc_Escape(ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
  ++g_calls;
  if (!pvIn || !pvOut || cjOut < 24) return g_calls;
  auto* out = static_cast<uint8_t*>(pvOut);
  uint64_t end = 0;
  if (cjIn >= 40) std::memcpy(&end, static_cast<uint8_t*>(pvIn) + 32, 8);
  const uint64_t slotOffset = end == 8 ? 0 : 16;
  const uint64_t slotSize = end == 8 ? 0 : 8;
  std::memcpy(out, &slotOffset, 8);
  std::memcpy(out + 8, &slotSize, 8);
  std::memset(out + 16, 0, 8);
  const ULONG echo = cjIn < cjOut - 24 ? cjIn : cjOut - 24;
  std::memcpy(out + 24, pvIn, echo);
  return g_calls;
}
