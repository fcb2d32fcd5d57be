// The channel profile.
#include "gsn/profile.h"

#include <cstring>

#include "platform/base/ini.h"
#include "platform/base/strings.h"
#include "platform/spool/spool.h"

namespace zv::gsn {

namespace {

// Finds the .LMD file among the driver's dependent files and turns its ProfileInf section into a
// ChannelProfile. FindProfileFile gets the driver data from the spooler, PickProfileFile chooses
// and completes the name, and ReadProfileFile reads the keys, with a fallback for those that are
// absent. Having no file is not an error: the profile is still marked as read and carries the
// default job commands. Some fallbacks are values read earlier in the same pass, so the order of
// the reads matters.
constexpr char kSection[] = "ProfileInf";
constexpr size_t kMaxByteListText = 2047;
constexpr size_t kMaxName = 260;

DWORD Number(const std::string& file, const char* key, DWORD def) {
  return static_cast<DWORD>(GetPrivateProfileIntA(kSection, key, static_cast<INT>(def), file.c_str()));
}

std::string Text(const std::string& file, const char* key, size_t max) {
  std::vector<char> buf(max + 1, 0);
  DWORD n = GetPrivateProfileStringA(kSection, key, "", buf.data(), static_cast<DWORD>(buf.size()), file.c_str());
  return std::string(buf.data(), strnlen(buf.data(), n < buf.size() ? n : buf.size() - 1));
}

// An absent key and an empty one both give the default, since Text returns an empty string for
// either.
std::vector<uint8_t> ByteList(const std::string& file, const char* key, const std::vector<uint8_t>& def) {
  std::string t = Text(file, key, kMaxByteListText);
  return t.empty() ? def : ParseByteList(t);
}

std::string Key(const char* stem, int n) {
  char b[40];
  // Pads to two digits, so channel 3 gives LPT_Channel03.
  std::snprintf(b, sizeof(b), "%s%02d", stem, n);
  return b;
}

}  // namespace

// The result sizes the receive buffer of a command exchange; 0 and values above the limit are
// replaced by the default, not clamped.
DWORD ChannelProfile::ReceiveBufferSize() const {
  return rcvDatBuffSize == 0 || rcvDatBuffSize > kMaxRcvBuffSize ? kDefaultRcvBuffSize : rcvDatBuffSize;
}

std::vector<uint8_t> DefaultStartJobCmd() {
  std::vector<uint8_t> v = {0x00, 0x00, 0x00, 0x1B, 0x01};
  // strlen leaves the terminators out, so the command has 5 + 12 + 10 = 27 bytes.
  for (const char* s : {"@RKP 1284.4\n", "@RKP     \n"}) v.insert(v.end(), s, s + std::strlen(s));
  return v;
}

std::vector<uint8_t> DefaultEndJobCmd() {
  return {0x4C, 0x44, 0x00, 0x00, 0x4A, 0x45, 0x01, 0x00, 0x00, 0x1B, 0x00, 0x00, 0x00};
}

// Reads hexadecimal numbers split by commas: 1B,40 gives the bytes 1B and 40. A number keeps its
// low eight bits, so 123 becomes 23, and an empty field counts as 0, so a trailing comma adds a
// zero byte.
std::vector<uint8_t> ParseByteList(std::string_view text) {
  std::vector<uint8_t> out;
  if (text.empty()) return out;
  unsigned value = 0;
  for (char ch : text) {
    if (ch == ',') {
      out.push_back(static_cast<uint8_t>(value));
      value = 0;
      continue;
    }
    int d;
    if (ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
    else if (ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
    else d = static_cast<unsigned char>(ch) - 48;
    value = (value * 16 + static_cast<unsigned>(d)) & 0xFF;
  }
  out.push_back(static_cast<uint8_t>(value));
  return out;
}

std::optional<std::string> FindProfileFile(const char* printer) {
  if (!printer) return std::nullopt;
  HANDLE h = nullptr;
  if (!OpenPrinterA(const_cast<char*>(printer), &h, nullptr)) return std::nullopt;
  std::optional<std::string> found;
  DWORD need = 0;
  GetPrinterDriverA(h, nullptr, 6, nullptr, 0, &need);
  if (need >= sizeof(DRIVER_INFO_6A)) {
    std::vector<uint64_t> buf((need + 7) / 8);
    auto* info = reinterpret_cast<DRIVER_INFO_6A*>(buf.data());
    if (GetPrinterDriverA(h, nullptr, 6, reinterpret_cast<LPBYTE>(buf.data()), need, &need) && info->pDependentFiles) {
      // Keeps the scan of the name list inside the spooler's block, even without the empty name
      // that normally closes such a list.
      const char* end = reinterpret_cast<const char*>(buf.data()) + need;
      if (info->pDependentFiles >= reinterpret_cast<const char*>(buf.data()) && info->pDependentFiles < end)
        found = PickProfileFile(info->pDependentFiles, static_cast<size_t>(end - info->pDependentFiles),
                                info->pDriverPath);
    }
  }
  ClosePrinter(h);
  return found;
}

// Walks the NUL-separated names up to an empty one. The extension is compared without regard to
// case, and the first match is final.
std::optional<std::string> PickProfileFile(const char* list, size_t size, const char* driverPath) {
  if (!list) return std::nullopt;
  const char* end = list + size;
  for (const char* p = list; p < end && *p;) {
    size_t len = strnlen(p, static_cast<size_t>(end - p));
    if (len >= 4) {
      std::string tail(p + len - 4, 4);
      CharUpperA(tail.data());
      if (tail == ".LMD") {
        if (len >= kMaxName) return std::nullopt;  // ends the search
        std::string name(p, len);
        if (name.find('\\') == std::string::npos && driverPath) {
          std::string dp(driverPath, strnlen(driverPath, kMaxName));
          auto slash = dp.find_last_of('\\');
          // A.LMD with the driver path C:\drv\x.dll gives C:\drv\A.LMD. A bare name, which the
          // profile functions look for in the Windows directory, is left only when there is no
          // usable driver path or the joined one would reach 260 characters.
          if (slash != std::string::npos && slash + 1 + len < kMaxName) name = dp.substr(0, slash + 1) + name;
        }
        return name;
      }
    }
    p += len + 1;
  }
  return std::nullopt;
}

ChannelProfile ReadProfileFile(const std::optional<std::string>& file) {
  ChannelProfile p;
  p.startJobCmd = DefaultStartJobCmd();
  p.endJobCmd = DefaultEndJobCmd();
  if (!file) {
    p.read = true;
    return p;
  }
  const std::string& f = *file;
  for (int i = 0; i < kMaxChannels; ++i) {
    DWORD id = Number(f, Key("LPT_Channel", i).c_str(), 0);
    // The first missing or zero id ends the list, so a gap at 02 hides an entry at 03.
    if (id == 0) break;
    p.channelIds[i] = id;
    p.channelModes[i] = Number(f, Key("LPT_ChnlMode", i).c_str(), 0);
    p.statusCmds[i] = ByteList(f, Key("LPT_ChnlStsCmd", i).c_str(), {});
  }
  p.statusNoChkTime = Number(f, "LPT_StatusNoChkTime", 5000);
  p.devIdNoChkTime = Number(f, "LPT_DevIDNoChkTime", 30000);
  p.statusLength = Number(f, "LPT_StatusLength", 2048);
  p.packetRcvMaxTime = Number(f, "LPT_PacketRcvMaxTime", 20000);
  p.rcvDatBuffSize = Number(f, "LPT_RcvDatBuffSize", kDefaultRcvBuffSize);
  p.cbtEnable = Number(f, "CBT Enable", 1);
  p.d4AidMode = Number(f, "LPT_D4AIDMode", 0);
  p.d4PacketSize = Number(f, "LPT_D4PacketSize", 4102);
  p.d4RetryMode = Number(f, "LPT_D4RetryMode", 0);
  // Needs d4RetryMode to be read already: it picks the fallback of 4 or 50 here and, when 0,
  // forces the maximum below to 0 whatever the file says.
  p.d4RetryTiming = Number(f, "LPT_D4RetryTiming", p.d4RetryMode ? 4 : 50);
  p.d4RetryMax = p.d4RetryMode ? Number(f, "LPT_D4RetryMax", 25) : 0;
  p.startJobCmd = ByteList(f, "LPT_StartJobCmd", p.startJobCmd);
  p.endJobCmd = ByteList(f, "LPT_EndJobCmd", p.endJobCmd);
  p.portReadWriteWaitTime = Number(f, "LPT_PortReadWriteWaitTime", 5000);
  p.readTotalTimeOut = Number(f, "LPT_ReadTotalTimeOut", 5000);
  p.readIntervalTimeOut = Number(f, "LPT_ReadIntervalTimeOut", 200);
  p.stopCbtDummyRead = Number(f, "LPT_StopCBTDummyRead", 0);
  // The USB values fall back to the general ones just read, so a file that sets only
  // LPT_ReadTotalTimeOut to 8000 gets 8000 for both.
  p.readTotalTimeOutUsb = Number(f, "LPT_ReadTotalTimeOutUSB", p.readTotalTimeOut);
  p.readIntervalTimeOutUsb = Number(f, "LPT_ReadIntervalTimeOutUSB", p.readIntervalTimeOut);
  p.stopCbtDummyReadUsb = Number(f, "LPT_StopCBTDummyReadUSB", p.stopCbtDummyRead);
  p.sidmDriver = Number(f, "LPT_SIDMDriver", 0);
  for (int i = 0; i < 5; ++i) {
    std::string t = Text(f, Key("LPT_OEMMFG", i).c_str(), 259);
    // An empty entry ends this list as well, so a missing 01 hides 02 and later.
    if (t.empty()) break;
    p.oemMfg.push_back(std::move(t));
  }
  p.usePrintThread = Number(f, "LPT_UsePrintThread", 0);
  p.threadMemorySize = Number(f, "LPT_ThreadMemorySize", 1048576);
  p.flushTimer = Number(f, "LPT_FlushTimer", 2000);
  p.zv1394d3PacketSize = Number(f, "LPT_ZV1394D3PacketSize", 65536);
  p.monitorPriUp = Number(f, "LPT_MonitorPRIUp", 0);
  p.dontSendStatusReplyCmd = Number(f, "LPT_DontSendStatusReplyCmd", 0);
  p.dataFlushCmdCheckInf = Number(f, "LPT_DataFlushCmdCheckInf", 0);
  p.read = true;
  return p;
}

ChannelProfile ReadProfile(const char* printer) { return ReadProfileFile(FindProfileFile(printer)); }

}  // namespace zv::gsn
