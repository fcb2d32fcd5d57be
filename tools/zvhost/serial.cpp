// zvhost serial: what zvrender's serial-number escape does with the module
// that the printer's driver INI names under SmallQKAPIModule: load it, bind
// its exports by name, initialise, ask for the size, ask again with a buffer
// of that size, release and unload.
#include <cstdio>
#include <string>
#include <vector>

#include "gsn/gsn.h"
#include "platform/base/strings.h"
#include "platform/module/module.h"
#include "platform/spool/spool.h"

#include "tools/zvhost/host.h"

namespace zvhost {
namespace {

// The module's path: the driver INI's folder joined with the key's value.
std::u16string ModulePathOf(const std::u16string& printer) {
  Printer pr(printer);
  DWORD err;
  auto buf = QueryDriverInfo2(pr.get(), err);
  if (err || buf.empty()) Fail(3, "the printer's driver: " + Win32Text(err));
  auto* d = reinterpret_cast<DRIVER_INFO_2W*>(buf.data());
  std::u16string ini = d->pDataFile ? d->pDataFile : u"";
  std::u16string name = Ini(ini, kSection, u"SmallQKAPIModule");
  if (name.empty()) Fail(3, "the driver INI " + ToUtf8(ini) + " names no SmallQKAPIModule");
  return ini.substr(0, ini.find_last_of(u'\\') + 1) + name;
}

// Bytes of the answer as text: up to the first NUL; other control bytes as \xNN.
std::string Shown(const std::vector<unsigned char>& b, uint32_t len) {
  std::string s;
  for (uint32_t i = 0; i < len && i < b.size() && b[i]; ++i) {
    if (b[i] < 0x20 || b[i] == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof(hex), "\\x%02X", b[i]);
      s += hex;
    } else {
      s += char(b[i]);
    }
  }
  return s;
}

int Serial(const std::vector<std::string>& a) {
  if (a.empty() || a.size() > 2 || (a.size() == 2 && a[1] != "--device-id"))
    Fail(1, "usage: zvhost serial PRINTER [--device-id]");
  bool deviceId = a.size() == 2;
  const char* what = deviceId ? "GSNGetDeviceID" : "GSNGetSerialNumber";
  std::u16string path = ModulePathOf(ToU16(a[0]));
  HMODULE h = LoadLibraryW(path.c_str());
  if (!h) Fail(3, "cannot load " + ToUtf8(path) + ": " + zv::ModuleErrorText());
  auto init = reinterpret_cast<PFN_GSNInitialize>(GetProcAddress(h, "GSNInitialize"));
  auto release = reinterpret_cast<PFN_GSNRelease>(GetProcAddress(h, "GSNRelease"));
  auto query = reinterpret_cast<PFN_GSNGetSerialNumber>(GetProcAddress(h, what));
  if (!init || !query) {
    FreeLibrary(h);
    Fail(3, ToUtf8(path) + " lacks GSNInitialize or " + what);
  }
  int32_t rc = init();
  if (rc != 0) {
    FreeLibrary(h);
    Fail(3, "GSNInitialize gave " + std::to_string(rc));
  }
  std::string printer = zv::U16ToMb(ToU16(a[0]));
  uint32_t len = 0;
  rc = query(printer.c_str(), nullptr, &len);
  std::vector<unsigned char> buf;
  if (rc == GSN_BUFFER_TOO_SMALL) {
    buf.assign(len, 0);
    rc = query(printer.c_str(), buf.data(), &len);
  }
  bool noSize = rc == 0 && buf.empty();
  if (release) release();
  FreeLibrary(h);
  // A success to the query without a buffer gives no size: the escape fails it too.
  if (noSize) Fail(3, std::string(what) + " gave 0 where the size of the answer was asked");
  if (rc != 0) Fail(3, std::string(what) + " gave " + std::to_string(rc));
  std::printf("%s: %s\n%s: %d\n", deviceId ? "Device ID" : "Serial number", Shown(buf, len).c_str(), what, rc);
  return 0;
}

CommandRegistrar serialCmd{{"serial",
                            "  serial PRINTER [--device-id]\n"
                            "                      ask the printer's serial-number module for the serial\n"
                            "                      number (or the device ID), as the driver's escape does\n",
                            40, true, Serial}};

}  // namespace
}  // namespace zvhost
