// Ports of named port monitors in the spooler stand-in: a port whose monitor
// is named when it is added ("Local Port" for USB001, "LPT1:" and the like,
// "ZavroNet Print Port", any other). EnumPorts level 2 reports that name; the
// monitor's values for the port live under its registry key, where the
// driver's modules look for them; the port's jobs are appended to a file of
// the spooler's (MonitorPortTarget), so that tests can read what was sent.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/spool/spool.h"

namespace zv::spool {

// "SYSTEM\CurrentControlSet\Control\Print\Monitors\<monitor>\Ports\<port>" (HKLM).
std::u16string MonitorPortKey(std::u16string_view monitor, std::u16string_view port);

// Values for PortSpec::monitorValues.
MonitorValue TextValue(std::u16string name, std::u16string_view text);  // REG_SZ
MonitorValue DwordValue(std::u16string name, DWORD value);              // REG_DWORD

// The host file the jobs of a port of a named monitor are appended to.
std::filesystem::path MonitorPortTarget(std::u16string_view port);

// Removes a port from the spooler's list (printers that name it keep the
// name). ERROR_UNKNOWN_PORT when there is no such port.
DWORD DeletePort(std::u16string_view name);

}  // namespace zv::spool
