// The channel profile of a printer: the driver's ".LMD" INI file (section
// "ProfileInf") naming the logical channels of its local port, their modes
// and status commands, and the port's timing values. Missing files and keys
// take defaults; nothing here fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/types.h"

namespace zv::gsn {

constexpr int kMaxChannels = 11;
constexpr DWORD kDefaultRcvBuffSize = 2048;
constexpr DWORD kMaxRcvBuffSize = 64 * 1024;

struct ChannelProfile {
  bool read = false;
  DWORD channelIds[kMaxChannels] = {};
  DWORD channelModes[kMaxChannels] = {};
  std::vector<uint8_t> statusCmds[kMaxChannels];
  DWORD statusNoChkTime = 5000;
  DWORD devIdNoChkTime = 30000;
  DWORD statusLength = 2048;
  DWORD packetRcvMaxTime = 20000;
  DWORD rcvDatBuffSize = kDefaultRcvBuffSize;
  DWORD cbtEnable = 1;
  DWORD d4AidMode = 0;
  DWORD d4PacketSize = 4102;
  DWORD d4RetryMode = 0;
  DWORD d4RetryTiming = 50;
  DWORD d4RetryMax = 0;
  std::vector<uint8_t> startJobCmd;
  std::vector<uint8_t> endJobCmd;
  DWORD portReadWriteWaitTime = 5000;
  DWORD readTotalTimeOut = 5000;
  DWORD readIntervalTimeOut = 200;
  DWORD stopCbtDummyRead = 0;
  DWORD readTotalTimeOutUsb = 5000;
  DWORD readIntervalTimeOutUsb = 200;
  DWORD stopCbtDummyReadUsb = 0;
  DWORD sidmDriver = 0;
  std::vector<std::string> oemMfg;  // LPT_OEMMFG00.., up to the first empty one
  DWORD usePrintThread = 0;
  DWORD threadMemorySize = 1048576;
  DWORD flushTimer = 2000;
  DWORD zv1394d3PacketSize = 65536;
  DWORD monitorPriUp = 0;
  DWORD dontSendStatusReplyCmd = 0;
  DWORD dataFlushCmdCheckInf = 0;

  // The inquiry's receive buffer: LPT_RcvDatBuffSize, or 2,048 when it is 0
  // or above 64 KiB.
  DWORD ReceiveBufferSize() const;
};

// The default byte lists of LPT_StartJobCmd (27 bytes) and LPT_EndJobCmd (13 bytes).
std::vector<uint8_t> DefaultStartJobCmd();
std::vector<uint8_t> DefaultEndJobCmd();

// A byte list "1b,01,40": one byte per comma-separated part, each part read
// as hexadecimal digits kept to 8 bits, where every character other than a
// hexadecimal digit counts as its code minus 48. Empty text: no bytes.
std::vector<uint8_t> ParseByteList(std::string_view text);

// The profile file of a printer: the first dependent file of its driver
// whose name ends ".LMD" (any case); a bare name is taken from the driver
// file's folder. None without one, or when that name has 260 characters or more.
std::optional<std::string> FindProfileFile(const char* printer);
// The same walk over a dependent-file list (names ended by a NUL, the list by
// an empty one, within `size` bytes) and the driver file's path.
std::optional<std::string> PickProfileFile(const char* dependentFiles, size_t size, const char* driverPath);

// Reads the profile from a file (a Windows path); none: every default.
ChannelProfile ReadProfileFile(const std::optional<std::string>& file);
// FindProfileFile, then ReadProfileFile.
ChannelProfile ReadProfile(const char* printer);

}  // namespace zv::gsn
