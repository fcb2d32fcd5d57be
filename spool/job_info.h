// What the job context learns at the document start: printer and job
// information, the port kind (the null port, a Standard TCP/IP port), the
// host processes that get a second printer job, and the driver INI path
// (always the printer's own, never a copy carried by the data).
#pragma once

#include <string>

#include "platform/base/types.h"

namespace zv::spl {

struct SplJob;

void SplReadJobInfo(SplJob& job);
// The printer's driver INI path (GetPrinterDriver level 2), or empty.
std::string PrinterIniPath(HANDLE printer);
bool IsNulPort(const std::string& port);
bool IsStandardTcpIpPort(const SplJob& job);
// The job's port (exact name) in the level-2 port list has a monitor whose
// name contains "WSD".
bool IsWsdPort(const SplJob& job);
// The host processes (program file names) that print through a second
// printer job of their own.
bool IsSecondJobHost(const std::string& imageName);
std::string ProcessImageName();
std::string FormatOsName();

}  // namespace zv::spl
