// The sample printer's stored settings: the DEVMODE and the printer data values
// that sample.ini names ([PrinterData] and the printer's DevMode key, files
// relative to the sample folder). The configuration module's install events,
// which run afterwards, may replace the DEVMODE with their own.
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/spool/spool.h"

#include "tools/zvhost/host.h"

namespace zvhost {

namespace {

std::vector<uint8_t> SampleFile(const fs::path& samples, const std::u16string& rel) {
  std::string name = ToUtf8(rel);
  for (auto& c : name)
    if (c == '\\') c = '/';
  fs::path file = samples / name;
  auto canon = fs::weakly_canonical(file), base = fs::weakly_canonical(samples);
  auto inside = canon.lexically_relative(base);
  if (inside.empty() || inside.native().rfind("..", 0) == 0) Fail(2, "sample file " + name + " lies outside the samples");
  auto bytes = zv::ReadWholeFile(file, 1u << 20);
  if (!bytes) Fail(2, "the sample file " + file.string() + " is missing");
  return std::vector<uint8_t>(bytes->begin(), bytes->end());
}

}  // namespace

std::vector<std::string> StoreSamplePrinterData(const fs::path& samples, const std::u16string& printer) {
  std::vector<std::string> said;
  fs::path ini = samples / "sample.ini";
  std::u16string devmodeFile = Ini(ini, u"Printer", u"DevMode");
  auto keys = IniKeys(ToU16(ini.string()), u"PrinterData");
  if (devmodeFile.empty() && keys.empty()) return said;
  PRINTER_DEFAULTSW def{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
  HANDLE h = nullptr;
  std::u16string name = printer;
  if (!OpenPrinterW(name.data(), &h, &def)) Fail(3, "printer '" + ToUtf8(printer) + "': " + Win32Text(GetLastError()));
  if (!devmodeFile.empty()) {
    auto dm = SampleFile(samples, devmodeFile);
    auto* d = reinterpret_cast<DEVMODEW*>(dm.data());
    if (dm.size() < sizeof(DEVMODEW) || d->dmSize != sizeof(DEVMODEW) || sizeof(DEVMODEW) + d->dmDriverExtra > dm.size())
      Fail(2, "the sample DEVMODE " + ToUtf8(devmodeFile) + " is damaged");
    PRINTER_INFO_2W set{};
    set.pDevMode = d;
    if (!SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&set), 0))
      Fail(4, "cannot store the sample DEVMODE: " + Win32Text(GetLastError()));
    said.push_back("sample DEVMODE: " + std::to_string(dm.size()) + " bytes stored");
  }
  for (auto& key : keys) {
    auto bytes = SampleFile(samples, Ini(ini, u"PrinterData", key.c_str()));
    std::u16string value = key;
    if (DWORD rc = SetPrinterDataW(h, value.data(), REG_BINARY, bytes.data(), DWORD(bytes.size())))
      Fail(4, "cannot store the printer data " + ToUtf8(key) + ": " + Win32Text(rc));
    said.push_back("printer data " + ToUtf8(key) + ": " + std::to_string(bytes.size()) + " bytes");
  }
  ClosePrinter(h);
  return said;
}

}  // namespace zvhost
