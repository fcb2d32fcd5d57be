// Device IDs and channel lists from the printer: the model check and the
// channel choice over arbitrary bytes.  The first byte gives the list kind
// (low two bits + 1), the next the capability mask and the length of the
// model name; the rest is split into model name, device ID and channel
// records (whole 8-byte records only).  Nothing may be read past a buffer;
// a chosen type is one of a record's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ui/printer/channelchoice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int kind = (data[0] & 3) + 1;
  const DWORD mask = data[1];
  size_t modelLength = data[2] % 32;
  data += 3;
  size -= 3;
  if (modelLength > size) modelLength = size;
  const std::string model(reinterpret_cast<const char*>(data), modelLength);
  data += modelLength;
  size -= modelLength;
  const size_t idLength = size / 2;
  std::vector<BYTE> id(data, data + idLength);
  std::vector<BYTE> records(data + idLength, data + size);
  records.resize(records.size() / 8 * 8);
  (void)DDI::ModelMatches(id.empty() ? nullptr : id.data(), id.size(), model);
  DWORD type = 0;
  if (DDI::ChooseChannel(records.data(), records.size() / 8, mask, kind, type)) {
    bool found = false;
    for (size_t r = 0; r < records.size() && !found; r += 8) {
      DWORD t = 0;
      std::memcpy(&t, records.data() + r, 4);
      found = t == type;
    }
    if (!found) std::abort();
  }
  return 0;
}
