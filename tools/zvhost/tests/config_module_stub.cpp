// A driver configuration module for the host tool's tests: it answers the
// install events and the default DEVMODE, and notes each call in
// $ZV_ROOT/events.txt.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/base/types.h"

namespace {
// Opens the file for appending and closes it again within the call, so notes keep the order of the
// calls and each is on disk before the entry point returns. Without ZV_ROOT it writes to the
// current directory.
void Note(const std::string& line) {
  const char* root = std::getenv("ZV_ROOT");
  std::ofstream(std::string(root ? root : ".") + "/events.txt", std::ios::app) << line << "\n";
}
// Characters outside ASCII become '?', and a null pointer gives an empty string.
std::string Narrow(const WCHAR* s) {
  std::string out;
  for (; s && *s; ++s) out += static_cast<char>(*s < 0x80 ? *s : '?');
  return out;
}
constexpr LONG kExtra = 8;
}  // namespace

ZV_EXPORT BOOL DrvDriverEvent(DWORD event, DWORD level, LPBYTE info, LPARAM) {
  // Level 3 driver information: cVersion, then pName, pEnvironment, pDriverPath, pDataFile.
  const WCHAR* const* fields = reinterpret_cast<const WCHAR* const*>(info + sizeof(void*));
  // Skipping one pointer's width passes cVersion and its padding, so index 0 is the driver name
  // and index 3 the data file.
  Note("DrvDriverEvent " + std::to_string(event) + " " + std::to_string(level) + " " + Narrow(fields[0]) + " " +
       Narrow(fields[3]));
  return TRUE;
}

ZV_EXPORT BOOL DrvPrinterEvent(LPWSTR printer, INT event, DWORD flags, LPARAM) {
  Note("DrvPrinterEvent " + Narrow(printer) + " " + std::to_string(event) + " " + std::to_string(flags));
  return TRUE;
}

ZV_EXPORT BOOL DrvUpgradePrinter(DWORD level, LPBYTE info) {
  LPWSTR name = nullptr;
  // The structure begins with the pointer to the printer name, so copying one pointer's worth of
  // bytes is enough.
  if (info) std::memcpy(&name, info, sizeof name);
  Note("DrvUpgradePrinter " + std::to_string(level) + " " + Narrow(name));
  return TRUE;
}

ZV_EXPORT BOOL DrvConvertDevMode(LPWSTR printer, PDEVMODEW, PDEVMODEW out, LONG* needed, DWORD mode) {
  Note("DrvConvertDevMode " + Narrow(printer) + " " + std::to_string(mode));
  const LONG size = static_cast<LONG>(sizeof(DEVMODEW)) + kExtra;
  if (!needed) return FALSE;
  // Supports the usual two calls: the first, with no buffer or a short one, learns the size and
  // fails; the second fills it. Both are noted, as the note comes before these checks.
  if (!out || *needed < size) {
    *needed = size;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memset(out, 0, size_t(size));
  // Stops after 31 characters, so the zeroed last element still ends the name.
  for (int i = 0; printer[i] && i < 31; ++i) out->dmDeviceName[i] = printer[i];
  out->dmSpecVersion = 0x401;
  out->dmSize = sizeof(DEVMODEW);
  out->dmDriverExtra = kExtra;
  out->dmPaperSize = 9;
  std::memcpy(reinterpret_cast<BYTE*>(out) + sizeof(DEVMODEW), "ZVSTUB!!", kExtra);
  *needed = size;
  return TRUE;
}
