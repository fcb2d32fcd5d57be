// Fuzzes the graphics module's device enable with DEVMODEs and device-property
// values from outside: DrvEnablePDEV, then DrvDisablePDEV. An input of 7,000
// bytes or more is a whole DEVMODE followed by the "ZVDeviceProperty" value;
// a shorter one overwrites the private part of a valid A4 DEVMODE from its
// third byte on (the header stays valid) with a valid property value. Every
// input must end in a clear refusal or a PDEV that disables with nothing left.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/base/files.h"
#include "platform/gdi/ddi.h"
#include "platform/spool/spool.h"
#include "render/zvrender/devmode.h"
#include "render/zvrender/lifecycle.h"

namespace {

using namespace zvrender;
constexpr const char16_t* kPrinter = u"ZV Fuzz Printer";

std::vector<BYTE> Template() {
  std::vector<BYTE> b(kDevmodeSize, 0);
  auto* dm = reinterpret_cast<DEVMODEW*>(b.data());
  dm->dmSpecVersion = kSpecVersion;
  dm->dmDriverVersion = kDriverVersion;
  dm->dmSize = kPublicSize;
  dm->dmDriverExtra = kPrivateSize;
  dm->dmOrientation = 1;
  dm->dmPaperSize = 9;
  dm->dmScale = 100;
  dm->dmCopies = 1;
  dm->dmColor = 2;
  BYTE* d = b.data();
  SetPW(d, 0, kPrivateSize);
  SetPW(d, 6, 2);
  SetPW(d, 12, 600);
  SetPW(d, 80, 4760);
  SetPW(d, 82, 6816);
  SetPW(d, 84, 2100);
  SetPW(d, 88, 2970);
  BYTE* block = d + kDeviceBlockOffset;
  std::memcpy(block + 6, "ZV-P4500", 8);
  SetWord(block, 38, 600);
  SetWord(block, 42, 100);
  SetWord(block, 44, 120);
  return b;
}

HANDLE Setup() {
  using namespace zv::spool;
  std::error_code ec;
  for (const char* d : {"spool", "registry", "c"}) std::filesystem::remove_all(zv::Root() / d, ec);
  auto folder = DriverFolder(u"ZV Fuzz Driver");
  zv::CreateDirectories(folder);
  std::filesystem::copy_file(ZV_FUZZ_FONTS, folder / "zvfonts.so", std::filesystem::copy_options::overwrite_existing, ec);
  std::ofstream(folder / "FUZZ.INI") << "[User Mode Printer Driver Information]\nResourceModule=zvfonts.dll\n"
                                     << "UserIFModule=none.dll\nUMDModule=none.dll\n";
  DriverSpec d;
  d.name = u"ZV Fuzz Driver";
  d.driverFile = u"zvfonts.so";
  d.dataFile = u"FUZZ.INI";
  d.configFile = u"FUZZ.INI";
  InstallDriver(d);
  AddPort({u"NulPort", PortKind::Nul, u"", 0});
  PrinterSpec p;
  p.name = kPrinter;
  p.driver = d.name;
  p.port = u"NulPort";
  AddPrinter(p);
  // The device fonts of the fixture module: faces 1, 2 and 3 (3 double-byte).
  auto bin = zv::MapPath(std::string_view("C:\\ProgramData\\ZAVRO\\ZV-P4500\\CFGXBIN"));
  zv::CreateDirectories(bin);
  std::string skl(2 + 3 * 69, '\0');
  skl[0] = 3;
  for (int i = 0; i < 3; ++i) {
    skl[2 + 69 * i] = char(i + 1);
    skl[2 + 69 * i + 68] = i == 2 ? char(128) : 0;
  }
  std::ofstream(bin / "FONTSKL.bin", std::ios::binary) << skl;
  PRINTER_DEFAULTSW def{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
  HANDLE h = nullptr;
  OpenPrinterW(const_cast<LPWSTR>(kPrinter), &h, &def);
  return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static HANDLE printer = Setup();
  if (!printer) return 0;
  std::vector<BYTE> dm = Template();
  std::vector<BYTE> prop(kDevicePropertySize, 0);
  SetDword(prop.data(), 31, 1u << 20);
  if (size >= kDevmodeSize) {
    std::memcpy(dm.data(), data, kDevmodeSize);
    prop.assign(data + kDevmodeSize, data + std::min<size_t>(size, kDevmodeSize + 4096));
  } else if (size > 0) {
    std::memcpy(dm.data() + kPublicSize + 2, data, std::min<size_t>(size, kPrivateSize - 2));
  }
  WCHAR name[] = u"ZVDeviceProperty";
  SetPrinterDataW(printer, name, REG_BINARY, prop.data(), DWORD(prop.size()));
  const int objects = zv::LiveDdiObjects();
  GDIINFO gi{};
  DEVINFO di{};
  HSURF patterns[HS_DDI_MAX];
  DHPDEV p = EnablePDEV(reinterpret_cast<DEVMODEW*>(dm.data()), nullptr, HS_DDI_MAX, patterns, sizeof gi,
                        reinterpret_cast<ULONG*>(&gi), sizeof di, &di, nullptr, nullptr, printer);
  if (p) DisablePDEV(p);
  if (zv::LiveDdiObjects() != objects) __builtin_trap();
  return 0;
}
