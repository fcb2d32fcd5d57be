// The UI module's default device properties, for the tests: a 953-byte block
// with printer memory 0x00C0FFEE (dword +31), ids 7 and 9, and a source table
// of two entries (258: A4, 259: A5).
#include <cstring>

#include "platform/base/proc_cast.h"
#include "platform/base/types.h"
#include "ui/module/printexports.h"

ZV_EXPORT BOOL ZVGetDefaultProperty(HANDLE, BYTE* block) {
  std::memset(block, 0, 953);
  block[5] = 2;
  block[7] = 7;
  block[11] = 9;
  const DWORD memory = 0x00C0FFEE;
  std::memcpy(block + 31, &memory, 4);
  block[123] = 2;
  const WORD entries[4] = {258, 9, 259, 11};
  std::memcpy(block + 127, entries, 4);
  std::memcpy(block + 127 + 68, entries + 2, 4);
  return TRUE;
}
ZV_CHECK_PROC_TYPE(ZVGetDefaultProperty, PFN_ZVGetDefaultProperty);
