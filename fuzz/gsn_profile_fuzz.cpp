// Reads arbitrary text as a channel profile (".LMD", section "ProfileInf")
// and as a byte list. Invariants: the channel list stops at its first 0 and
// its slots after it are all zero; a byte list has one byte per part.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "gsn/profile.h"
#include "platform/base/files.h"

using namespace zv::gsn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  auto bytes = ParseByteList(text);
  size_t parts = 0;
  for (char c : text) parts += c == ',';
  if (!text.empty() && bytes.size() != parts + 1) std::abort();

  static const std::filesystem::path dir = zv::MapPath(std::string_view("C:\\GsnFuzz"));
  static const bool made = zv::CreateDirectories(dir, 0700);
  (void)made;
  {
    std::ofstream out(dir / "P.LMD", std::ios::binary | std::ios::trunc);
    out << "[ProfileInf]\r\n" << text;
  }
  ChannelProfile p = ReadProfileFile(std::string("C:\\GsnFuzz\\P.LMD"));
  if (!p.read) std::abort();
  bool ended = false;
  for (int i = 0; i < kMaxChannels; ++i) {
    if (p.channelIds[i] == 0) ended = true;
    if (ended && (p.channelIds[i] || p.channelModes[i] || !p.statusCmds[i].empty())) std::abort();
  }
  DWORD rcv = p.ReceiveBufferSize();
  if (rcv == 0 || rcv > kMaxRcvBuffSize) std::abort();
  if (p.oemMfg.size() > 5) std::abort();
  return 0;
}
