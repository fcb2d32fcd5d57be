// The channel table of a printer: the profile's channels that the printer
// offers, by its port name and the command set of its device ID.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gsn/profile.h"

namespace zv::gsn {

constexpr uint32_t kCommandChannel = 0x10010002;  // the serial-number inquiry's channel
constexpr uint32_t kD4Channel = 0x10000005;
constexpr uint32_t kPagesChannel = 0x10000006;
constexpr size_t kMaxCommandSet = 1023;

struct ChannelInfo {
  uint32_t id = 0;
  uint16_t mode = 0;  // bits 0 and 1 together: written and read
  uint16_t reserved = 0;
  std::vector<uint8_t> statusCmd;
};

class CChannelTable {
 public:
  // Rebuilds the table; returns the entry count.
  int Build(const ChannelProfile& profile, const char* port, const uint8_t* deviceId, size_t deviceIdLength);
  void Clear() { entries_.clear(); }
  int Count() const { return static_cast<int>(entries_.size()); }
  const ChannelInfo& Entry(int i) const { return entries_[static_cast<size_t>(i)]; }
  // The command channel's entry, or none.
  const ChannelInfo* FindCommandChannel() const;
  // The command channel with both mode bits 0 and 1.
  bool CommandChannelUsable() const;

 private:
  std::vector<ChannelInfo> entries_;
};

// The position just after the first occurrence of the pattern in the data;
// none for a missing or empty pattern or data.
const uint8_t* FindBytes(const void* pattern, size_t patternLength, const void* data, size_t dataLength);

// Whether the device ID's command set ("CMD:" up to ';' or the end, at most
// 1,023 bytes) lists the name: at its start or after ',', followed by ',',
// '-' or the list's end.
bool HasCommandSetName(const char* name, const uint8_t* deviceId, size_t deviceIdLength);

}  // namespace zv::gsn
