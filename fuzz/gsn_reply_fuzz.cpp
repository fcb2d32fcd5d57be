// Feeds a printer's device ID and raw reply through the local channel's
// command-set test, channel-table build, reply filter and serial-number
// parse. Input: 2 bytes (little-endian) giving the device ID's length, the
// device ID, then the raw reply; the last byte also sizes the filter's output.
// Invariants: a success never reports more bytes than the output holds, and
// the filtered reply is never longer than the raw one.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "gsn/channel_table.h"
#include "gsn/local.h"
#include "gsn/printer_inf.h"

using namespace zv::gsn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t idLen = data[0] | (data[1] << 8);
  if (idLen > size - 2) idLen = size - 2;
  const uint8_t* id = data + 2;
  const uint8_t* reply = id + idLen;
  size_t replyLen = size - 2 - idLen;

  for (const char* name : {"D4", "VKXPAGES-01", "VKXPAGES-02", "RKP"}) HasCommandSetName(name, id, idLen);

  ChannelProfile profile;
  profile.read = true;
  const uint32_t ids[] = {kCommandChannel, kD4Channel, kPagesChannel, 0x10000001};
  for (int i = 0; i < 4; ++i) {
    profile.channelIds[i] = ids[i];
    profile.channelModes[i] = 3;
  }
  CChannelTable table;
  int n = table.Build(profile, "USB001", id, idLen);
  if (n < 2 || n > 4 || !table.CommandChannelUsable()) std::abort();
  CChannelTable d3;
  if (d3.Build(profile, "ZV1394D3_1", id, idLen) < 3) std::abort();

  uint32_t outSize = replyLen ? static_cast<uint32_t>(replyLen - (size ? data[size - 1] % (replyLen + 1) : 0)) : 0;
  std::vector<uint8_t> out(outSize + 1);
  uint32_t got = outSize;
  int rc = FilterReply(table, reply, replyLen, out.data(), &got);
  if (rc == 0) {
    if (got > outSize || got > replyLen) std::abort();
    unsigned char serial[64];
    uint32_t len = sizeof(serial);
    int s = CGSNLocal::SetSerialNumber(out.data(), got, serial, &len);
    if (s != 0 && s != -102 && s != -108) std::abort();
  } else if (rc != -7 && rc != -9) {
    std::abort();
  }
  CChannelTable none;
  if (replyLen && FilterReply(none, reply, replyLen, out.data(), &got) != -9) std::abort();
  // The raw reply straight into the parser, too.
  unsigned char serial[16];
  uint32_t len = sizeof(serial);
  CGSNLocal::SetSerialNumber(reply, replyLen, serial, &len);
  return 0;
}
