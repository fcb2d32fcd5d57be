// The library's settings: one registry key of the machine, read once at each
// initialisation. Only administrators can write the key.
//
// HKLM "Software\ZAVRO\RUVazevod4\zvGSN\Env":
//   "GSN_LogFlag"    4 bytes: the log categories switched on (missing: 0)
//   "GSN_LogPath"    text, at most 260 bytes: the prefix of the log file's
//                    path ("C:\Logs\" gives C:\Logs\Log.dat; missing or
//                    longer: no file)
//   "ReadCommunity"  text: the SNMP read community, at most 256 characters
//                    (missing: "vorta"); never logged
//   "SnmpPort"       REG_DWORD 1-65535: the agent's UDP port (missing: 161)
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/types.h"

namespace zv::gsn {

inline constexpr char kEnvKey[] = "Software\\ZAVRO\\RUVazevod4\\zvGSN\\Env";
inline constexpr char kDefaultCommunity[] = "vorta";
constexpr size_t kMaxCommunity = 256;
constexpr size_t kMaxLogPathPrefix = 260;
constexpr uint16_t kDefaultSnmpPort = 161;

struct GSNLogSettings {
  DWORD flagMask = 0;
  bool hasPath = false;
  std::string pathPrefix;  // as read, ANSI
};

struct GSNSnmpSettings {
  std::string community = kDefaultCommunity;
  uint16_t port = kDefaultSnmpPort;
};

// Reads both from the key; what is missing keeps its default.
void ReadSettings(GSNLogSettings& log, GSNSnmpSettings& snmp);

}  // namespace zv::gsn
