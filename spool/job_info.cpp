/*
 * Fills the job context from the print system and answers questions about its port and host
 * process. SplReadJobInfo needs the printer handle and job id already set; it reads printer data
 * first, because the job data's fallback and the settings key are built from it. A failed query
 * leaves default or substitute values instead of failing the job. IsStandardTcpIpPort and
 * IsWsdPort use the port name stored there, and the former also the raw-datatype flag.
 */
#include "spool/job_info.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/module/module.h"
#include "platform/registry/registry.h"
#include "platform/spool/spool.h"
#include "platform/sync/sync.h"
#include "spool/job.h"

namespace zv::spl {

namespace {

// Host processes that print through a second printer job (configuration).
constexpr const char* kSecondJobHosts[] = {"Mothwing.exe", "Mothwing2.exe", "PageSpan.exe"};

// Runs a size-then-data call: the first call only reports the bytes needed, the second fills the
// buffer. The 16 spare bytes absorb a little growth between the two; if the data outgrows them the
// second call fails and the result is empty, which callers take as no information.
template <class F>
std::vector<uint8_t> Query(F call) {
  DWORD need = 0;
  call(nullptr, 0, &need);
  if (!need) return {};
  std::vector<uint8_t> buf(need + 16);
  if (!call(buf.data(), static_cast<DWORD>(buf.size()), &need)) return {};
  return buf;
}

// Copies at most max bytes, so a text without a terminator in that range is not read further; null
// gives an empty string.
std::string Cut(const char* s, size_t max) {
  if (!s) return {};
  std::string t(s, strnlen(s, max));
  return t;
}

std::string WideToAnsi(const char16_t* s, size_t maxBytes) {
  if (!s) return {};
  std::string a = zv::U16ToMb(s);
  if (a.size() > maxBytes) {
    a.resize(maxBytes);
    // Never end on half a double-byte character.
    size_t i = 0;
    // The walk has to begin at the first byte, because the last byte alone does not tell whether
    // it is a lead or a trail byte. If the cut leaves a lead byte at index 258 of 259, i + 1
    // reaches the size and the text shrinks to 258 bytes.
    while (i < a.size()) {
      if (IsDBCSLeadByte(static_cast<BYTE>(a[i]))) {
        if (i + 1 >= a.size()) {
          a.resize(i);
          break;
        }
        i += 2;
      } else {
        ++i;
      }
    }
  }
  return a;
}

}  // namespace

std::string FormatOsName() {
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof v;
  if (!GetVersionExA(&v)) return "Windows NT5.0";
  char buf[64];
  if (v.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS)
    std::snprintf(buf, sizeof buf, "Windows %lu.%02lu", (unsigned long)v.dwMajorVersion, (unsigned long)v.dwMinorVersion);
  else if (v.dwPlatformId == VER_PLATFORM_WIN32s)
    std::snprintf(buf, sizeof buf, "Windows 32s %lu.%02lu", (unsigned long)v.dwMajorVersion,
                  (unsigned long)v.dwMinorVersion);
  else
    std::snprintf(buf, sizeof buf, "Windows NT %lu.%02lu", (unsigned long)v.dwMajorVersion,
                  (unsigned long)v.dwMinorVersion);
  return buf;
}

std::string PrinterIniPath(HANDLE printer) {
  auto buf = Query([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterDriverA(printer, nullptr, 2, b, cb, n); });
  if (buf.empty()) return {};
  auto* d = reinterpret_cast<DRIVER_INFO_2A*>(buf.data());
  return Cut(d->pDataFile, MAX_PATH - 1);
}

void SplReadJobInfo(SplJob& job) {
  job.frame.sideCounter = 1;
  job.groupSize = 1;
  {
    // The printer query runs under the output lock when the job has one; the copying below needs
    // no lock, since it reads only the local buffer.
    if (job.outputLock) EnterCriticalSection(&job.outputLock->lock);
    auto buf =
        Query([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterA(job.printerHandle, 2, b, cb, n); });
    if (job.outputLock) LeaveCriticalSection(&job.outputLock->lock);
    if (!buf.empty()) {
      // The text pointers of the record point into buf, so the texts are copied out while buf is
      // alive.
      auto* p = reinterpret_cast<PRINTER_INFO_2A*>(buf.data());
      job.portName = Cut(p->pPortName, MAX_PATH - 1);
      job.driverName = Cut(p->pDriverName, MAX_PATH - 1);
      job.printerName = Cut(p->pPrinterName, MAX_PATH - 1);
      job.frame.comment = Cut(p->pComment, MAX_PATH - 1);
    }
  }
  job.frame.portName = job.portName;
  job.frame.driverName = job.driverName;
  job.settingsKey = ("SOFTWARE\\ZAVRO\\PRINTER\\" + job.driverName).substr(0, MAX_PATH - 1);
  job.frame.osText = FormatOsName();
  auto buf = Query([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetJobW(job.printerHandle, job.jobId, 2, b, cb, n); });
  if (!buf.empty()) {
    auto* j = reinterpret_cast<JOB_INFO_2W*>(buf.data());
    if (j->pDatatype && zv::U16ToMb(j->pDatatype) == "RAW")
      job.Set(kRawDatatype);
    else
      job.Clear(kRawDatatype);
    job.submitted = j->Submitted;
    job.frame.printerName = WideToAnsi(j->pPrinterName, 259);
    job.frame.machineName = WideToAnsi(j->pMachineName, 259);
    job.frame.userName = WideToAnsi(j->pUserName, 259);
    job.frame.documentName = WideToAnsi(j->pDocument, 259);
    job.frame.priority = j->Priority;
    job.frame.totalPages = j->TotalPages;
    job.frame.jobInfoFound = 1;
    TIME_ZONE_INFORMATION tz{};
    // localSubmitted and biasMinutes are set as a pair: if the zone is unknown or the conversion
    // fails, the UTC time is kept with bias 0.
    if (GetTimeZoneInformation(&tz) != TIME_ZONE_ID_INVALID &&
        SystemTimeToTzSpecificLocalTime(&tz, &job.submitted, &job.frame.localSubmitted)) {
      job.frame.biasMinutes = tz.Bias;
    } else {
      job.frame.localSubmitted = job.submitted;
      job.frame.biasMinutes = 0;
    }
    if (j->pDocument) {
      std::u16string d = j->pDocument;
      job.documentName = d.substr(0, 63);
    }
  } else {
    // Without a job record the process's user and the current time stand in; the document name and
    // the raw-datatype flag stay as they were.
    job.frame.jobInfoFound = 0;
    job.frame.printerName = job.printerName;
    char user[256] = {};
    DWORD n = sizeof user;
    if (GetUserNameA(user, &n)) job.frame.userName = user;
    GetSystemTime(&job.submitted);
    job.frame.localSubmitted = job.submitted;
  }
  // Reached with or without a job record, since the record may also lack a machine name.
  if (job.frame.machineName.empty()) {
    char host[256] = {};
    DWORD n = sizeof host;
    if (GetComputerNameA(host, &n)) job.frame.machineName = std::string("\\\\") + host;
  }
}

bool IsNulPort(const std::string& port) { return strcasecmp(port.c_str(), "NulPort") == 0; }

bool IsStandardTcpIpPort(const SplJob& job) {
  if (job.Has(kRawDatatype) || job.portName.empty()) return false;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports",
                    0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  bool found = false;
  for (DWORD i = 0; !found; ++i) {
    char name[MAX_PATH] = {};
    // The call overwrites len with the length of the name found, so it is set again for each key.
    DWORD len = MAX_PATH;
    if (RegEnumKeyExA(key, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    size_t start = 0;
    // A port name can list several ports, and one match is enough. For "A,B" the parts are "A" and
    // "B"; for "A," start ends up equal to the size, which substr allows, and the empty part is
    // ignored.
    while (start <= job.portName.size()) {
      size_t comma = job.portName.find(',', start);
      std::string part = job.portName.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      if (!part.empty() && strcasecmp(part.c_str(), name) == 0) found = true;
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  RegCloseKey(key);
  return found;
}

bool IsWsdPort(const SplJob& job) {
  DWORD need = 0, count = 0;
  EnumPortsA(nullptr, 2, nullptr, 0, &need, &count);
  if (!need) return false;
  std::vector<uint8_t> buf(need);
  if (!EnumPortsA(nullptr, 2, buf.data(), need, &need, &count)) return false;
  auto* ports = reinterpret_cast<PORT_INFO_2A*>(buf.data());
  // The first port of that exact name decides; unlike the TCP/IP comparison, this one is
  // case-sensitive.
  for (DWORD i = 0; i < count; ++i)
    if (ports[i].pPortName && job.portName == ports[i].pPortName)
      return ports[i].pMonitorName && std::strstr(ports[i].pMonitorName, "WSD") != nullptr;
  return false;
}

std::string ProcessImageName() {
  char path[MAX_PATH] = {};
  if (!GetModuleFileNameA(nullptr, path, MAX_PATH)) return {};
  std::string p = path;
  size_t s = p.find_last_of("\\/");
  return s == std::string::npos ? p : p.substr(s + 1);
}

bool IsSecondJobHost(const std::string& imageName) {
  // The length test only spares the comparisons; the listed names, 12 and 13 characters long, fall
  // inside it.
  if (imageName.size() < 5 || imageName.size() > 24) return false;
  for (const char* h : kSecondJobHosts)
    if (strcasecmp(imageName.c_str(), h) == 0) return true;
  return false;
}

}  // namespace zv::spl
