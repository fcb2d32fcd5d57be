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
#include "tools/zvhost/sample.h"

namespace zvhost {

namespace {

// Brings a sample's DEVMODE and printer data from files to an installed printer in two steps.
// ReadSamplePrinterData loads and checks everything through SampleFile, which keeps names inside
// the sample folder, and touches no printer. StoreSamplePrinterData then writes that data through
// one printer handle, so a bad file is found before anything is stored.
std::vector<uint8_t> SampleFile(const fs::path& samples, const std::u16string& rel) {
  std::string name = ToUtf8(rel);
  for (auto& c : name)
    if (c == '\\') c = '/';
  fs::path file = samples / name;
  // Both paths are resolved, links and ".." included, before they are compared. The weak form
  // accepts a missing file, which then gets its own message below.
  auto canon = fs::weakly_canonical(file), base = fs::weakly_canonical(samples);
  auto inside = canon.lexically_relative(base);
  if (inside.empty() || inside.native().rfind("..", 0) == 0) Fail(2, "sample file " + name + " lies outside the samples");
  std::error_code ec;
  // An empty name leads to the sample folder itself and fails here, as it is not a regular file.
  if (!fs::is_regular_file(file, ec)) Fail(2, "the sample file " + file.string() + " is missing (or is no file)");
  auto bytes = zv::ReadWholeFile(file, 1u << 20);
  if (!bytes) Fail(2, "the sample file " + file.string() + " cannot be read (or is larger than 1 MiB)");
  return std::vector<uint8_t>(bytes->begin(), bytes->end());
}

}  // namespace

SamplePrinterData ReadSamplePrinterData(const fs::path& samples) {
  SamplePrinterData data;
  fs::path ini = samples / "sample.ini";
  data.devmodeName = Ini(ini, u"Printer", u"DevMode");
  if (!data.devmodeName.empty()) {
    data.devmode = SampleFile(samples, data.devmodeName);
    auto* d = reinterpret_cast<const DEVMODEW*>(data.devmode.data());
    // The size test comes first so that d is not read in a short file. With a 220-byte DEVMODEW
    // and 1000 extra bytes, the file needs at least 1220; a longer one is accepted.
    if (data.devmode.size() < sizeof(DEVMODEW) || d->dmSize != sizeof(DEVMODEW) ||
        sizeof(DEVMODEW) + d->dmDriverExtra > data.devmode.size())
      Fail(2, "the sample DEVMODE " + ToUtf8(data.devmodeName) + " is damaged (its sizes do not fit the file)");
  }
  for (auto& key : IniKeys(ToU16(ini.string()), u"PrinterData")) {
    if (key.size() > zv::spool::kLongestDataName)
      Fail(2, ini.string() + ": [PrinterData] a name of " + std::to_string(key.size()) +
                  " characters is longer than a printer-data name can be (" +
                  std::to_string(zv::spool::kLongestDataName) + ")");
    // The key is the printer data's name, and its value names the file that holds the bytes.
    data.values.emplace_back(key, SampleFile(samples, Ini(ini, u"PrinterData", key.c_str())));
  }
  return data;
}

std::vector<std::string> StoreSamplePrinterData(const SamplePrinterData& data, const std::u16string& printer) {
  std::vector<std::string> said;
  // With nothing to store, the printer is not opened, so no administer access is needed.
  if (data.devmode.empty() && data.values.empty()) return said;
  PRINTER_DEFAULTSW def{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
  HANDLE h = nullptr;
  std::u16string name = printer;
  if (!OpenPrinterW(name.data(), &h, &def)) Fail(3, "printer '" + ToUtf8(printer) + "': " + Win32Text(GetLastError()));
  if (!data.devmode.empty()) {
    // PRINTER_INFO_2W takes a pointer to writable data, so the call gets a copy and the caller's
    // data stays const.
    std::vector<uint8_t> dm = data.devmode;
    PRINTER_INFO_2W set{};
    set.pDevMode = reinterpret_cast<DEVMODEW*>(dm.data());
    if (!SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&set), 0)) {
      // Saved first, because ClosePrinter may change the last error.
      DWORD e = GetLastError();
      ClosePrinter(h);
      Fail(4, "cannot store the sample DEVMODE: " + Win32Text(e));
    }
    said.push_back("sample DEVMODE: " + std::to_string(dm.size()) + " bytes stored");
  }
  for (auto& [key, bytes] : data.values) {
    std::u16string value = key;
    std::vector<uint8_t> copy = bytes;
    // Returns its error code directly, so GetLastError is not asked. Values stored before a
    // failure stay on the printer.
    if (DWORD rc = SetPrinterDataW(h, value.data(), REG_BINARY, copy.data(), DWORD(copy.size()))) {
      ClosePrinter(h);
      Fail(4, "cannot store the printer data " + ToUtf8(key) + ": " + Win32Text(rc));
    }
    said.push_back("printer data " + ToUtf8(key) + ": " + std::to_string(bytes.size()) + " bytes");
  }
  ClosePrinter(h);
  return said;
}

}  // namespace zvhost
