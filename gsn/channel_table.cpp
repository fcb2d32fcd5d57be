// The channel table.
#include "gsn/channel_table.h"

#include <cstring>
#include <string>

namespace zv::gsn {

// Selects which of a profile's channels a printer offers and answers questions about the result.
// Build walks the profile and tests two channel ids against the port name or the device ID's
// command set; HasCommandSetName does the latter, searching with FindBytes. The lookups at the end
// read what the last Build left, so before one they find nothing.
const uint8_t* FindBytes(const void* pattern, size_t plen, const void* data, size_t dlen) {
  if (!pattern || !data || plen == 0 || dlen == 0 || plen > dlen) return nullptr;
  const auto* d = static_cast<const uint8_t*>(data);
  const auto* p = static_cast<const uint8_t*>(pattern);
  for (size_t i = 0; i + plen <= dlen; ++i)
    if (d[i] == p[0] && std::memcmp(d + i, p, plen) == 0) return d + i + plen;
  return nullptr;
}

bool HasCommandSetName(const char* name, const uint8_t* deviceId, size_t len) {
  if (!name || !*name || !deviceId) return false;
  const uint8_t* start = FindBytes("CMD:", 4, deviceId, len);
  if (!start) return false;
  const uint8_t* end = deviceId + len;
  size_t listLen = 0;
  while (start + listLen < end && start[listLen] != ';' && listLen < kMaxCommandSet) ++listLen;
  if (listLen == 0) return false;
  const size_t nlen = std::strlen(name);
  size_t from = 0;
  while (from < listLen) {
    const uint8_t* after = FindBytes(name, nlen, start + from, listLen - from);
    if (!after) return false;
    size_t at = static_cast<size_t>(after - start) - nlen;
    size_t next = at + nlen;
    // A hit counts only as a whole list entry. In "PD4,D4-2" the name "D4" first hits at 1, after
    // 'P', and is passed over; the search resumes at 3 and accepts the hit at 4, between ',' and
    // '-'.
    bool startOk = at == 0 || start[at - 1] == ',';
    bool endOk = next == listLen || start[next] == ',' || start[next] == '-';
    if (startOk && endOk) return true;
    from = next;
  }
  return false;
}

int CChannelTable::Build(const ChannelProfile& profile, const char* port, const uint8_t* deviceId, size_t len) {
  Clear();
  static constexpr char kD3[] = "ZV1394D3_";
  // A zero id ends the profile's list early; the same index reads the id, mode and status command.
  for (int i = 0; i < kMaxChannels && profile.channelIds[i]; ++i) {
    uint32_t id = profile.channelIds[i];
    bool include = true;
    if (id == kD4Channel) {
      bool d3 = false;
      if (port && std::strlen(port) >= sizeof(kD3) - 1) {
        d3 = true;
        for (size_t k = 0; k < sizeof(kD3) - 1; ++k)
          if (std::toupper(static_cast<unsigned char>(port[k])) != kD3[k]) d3 = false;
      }
      include = d3 || HasCommandSetName("D4", deviceId, len);
    } else if (id == kPagesChannel) {
      include = HasCommandSetName("VKXPAGES-02", deviceId, len) || HasCommandSetName("VKXPAGES-01", deviceId, len);
    }
    if (!include) continue;
    ChannelInfo e;
    e.id = id;
    e.mode = static_cast<uint16_t>(profile.channelModes[i] & 0xFFFF);
    e.statusCmd = profile.statusCmds[i];
    entries_.push_back(std::move(e));
  }
  return Count();
}

// The pointer goes into entries_, so the next Build or Clear ends its validity.
const ChannelInfo* CChannelTable::FindCommandChannel() const {
  for (auto& e : entries_)
    if (e.id == kCommandChannel) return &e;
  return nullptr;
}

bool CChannelTable::CommandChannelUsable() const {
  const ChannelInfo* e = FindCommandChannel();
  return e && (e->mode & 3) == 3;
}

}  // namespace zv::gsn
