// Test fixtures of zvrender: DEVMODEs and device properties built from the
// field offsets the driver reads, and a machine with a printer whose graphics
// module is zvrender (capture spooler hook, default-property module, fixture
// font resources, the sample model's XML).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/spool/spool.h"
#include "platform/spool/tests/spool_machine.h"
#include "render/zvrender/devmode.h"

namespace zvtest {

using namespace zvrender;

// A4 portrait at 600 dpi in colour, records mode: printable 4760 x 6816
// (1/600 inch), paper 2100 x 2970 (0.1 mm), device margins 100 (horizontal)
// and 120 (vertical) in 1/600 inch, maximum copies 999.
inline std::vector<BYTE> MakeDevmode() {
  std::vector<BYTE> b(kDevmodeSize, 0);
  DEVMODEW* dm = reinterpret_cast<DEVMODEW*>(b.data());
  const char16_t name[] = u"ZV-P4500";
  std::memcpy(dm->dmDeviceName, name, sizeof name);
  dm->dmSpecVersion = kSpecVersion;
  dm->dmDriverVersion = kDriverVersion;
  dm->dmSize = kPublicSize;
  dm->dmDriverExtra = kPrivateSize;
  dm->dmOrientation = 1;
  dm->dmPaperSize = 9;
  dm->dmPaperLength = 2970;
  dm->dmPaperWidth = 2100;
  dm->dmScale = 100;
  dm->dmCopies = 1;
  dm->dmDefaultSource = 258;
  dm->dmColor = 2;
  BYTE* d = b.data();
  SetPW(d, 0, kPrivateSize);
  SetPW(d, 6, 1);
  SetPW(d, 12, 600);
  SetPW(d, 80, 4760);
  SetPW(d, 82, 6816);
  SetPW(d, 84, 2100);
  SetPW(d, 88, 2970);
  SetPW(d, 2232, 1);
  BYTE* block = d + kDeviceBlockOffset;
  SetWord(block, 0, 256);
  std::memcpy(block + 6, "ZV-P4500", 8);
  SetWord(block, 38, 600);
  SetWord(block, 42, 100);
  SetWord(block, 44, 120);
  SetWord(block, 50, 999);
  block[56] = 0x08;
  return b;
}

inline BYTE* Block(std::vector<BYTE>& dm) { return dm.data() + kDeviceBlockOffset; }

// The test model's printer-font table (FONTSKL): 1 "Fixture Mono" (fixed,
// ANSI), 2 "Fixture Sans" (variable pitch), 3 "Fixture Mincho" (double-byte,
// character set 128), the three faces of the fixture resources.
inline std::string FontSkl() {
  std::string t(2 + 3 * 69, '\0');
  t[0] = 3;
  const char16_t* names[] = {u"Fixture Mono", u"Fixture Sans", u"Fixture Mincho"};
  for (int i = 0; i < 3; ++i) {
    char* r = t.data() + 2 + 69 * i;
    r[0] = char(i + 1);
    for (int k = 0; names[i][k]; ++k) r[4 + 2 * k] = char(names[i][k]);
    r[68] = i == 2 ? char(128) : 0;
  }
  return t;
}

inline std::vector<BYTE> MakeProperty() {
  std::vector<BYTE> p(kDevicePropertySize, 0);
  SetDword(p.data(), 31, 64u << 20);
  return p;
}

// The test machine: driver "ZV Render Test" with zvrender as its graphics
// module, printer "ZV Render Printer" on the null port.
class Machine : public ::testing::Test {
 protected:
  static constexpr const char16_t* kDriver = u"ZV Render Test";
  static constexpr const char16_t* kPrinter = u"ZV Render Printer";

  std::filesystem::path folder_;
  std::string iniWin_;

  void SetUp() override {
    using namespace zv::spool;
    spool_test::FreshMachine();
    folder_ = DriverFolder(kDriver);
    ASSERT_TRUE(zv::CreateDirectories(folder_));
    auto copy = [&](const std::filesystem::path& from, const char* name) {
      std::filesystem::copy_file(from, folder_ / name, std::filesystem::copy_options::overwrite_existing);
    };
    copy(ZV_ZVRENDER_MODULE, "zvrender.so");
    copy(ZV_TEST_CAPTURE, "zvcapture.so");
    copy(ZV_TEST_DEFPROP, "zvdefprop.so");
    copy(ZV_TEST_FONTS, "zvfonts.so");
    copy(std::filesystem::path(ZV_SAMPLE_MODEL_DIR) / "ZVP4500C.XML", "ZVP4500C.XML");
    copy(std::filesystem::path(ZV_SAMPLE_MODEL_DIR) / "ZVP4500S.XML", "ZVP4500S.XML");
    WriteIni("zvcapture.dll", "zvdefprop.dll", "zvfonts.dll");
    DriverSpec d;
    d.name = kDriver;
    d.driverFile = u"zvrender.so";
    d.dataFile = u"TEST.INI";
    d.configFile = u"zvdefprop.so";
    ASSERT_EQ(ERROR_SUCCESS, InstallDriver(d));
    ASSERT_EQ(ERROR_SUCCESS, AddPort({u"NulPort", PortKind::Nul, u"", 0}));
    PrinterSpec p;
    p.name = kPrinter;
    p.driver = kDriver;
    p.port = u"NulPort";
    ASSERT_EQ(ERROR_SUCCESS, AddPrinter(p));
    iniWin_ = zv::ToUtf8(DriverFolderWindows(kDriver)) + "\\TEST.INI";
  }

  void WriteIni(const char* umd, const char* ui, const char* res) {
    std::ofstream(folder_ / "TEST.INI") << "[User Mode Printer Driver Information]\n"
                                        << "ModelName=ZV-P4500\nDeviceID=MFG:ZAVRO;CMD:RKP;MDL:ZV-P4500;\n"
                                        << "UMDModule=" << umd << "\nUserIFModule=" << ui << "\nResourceModule=" << res
                                        << "\nCFGX_GD=ZVP4500C.XML\nStringData=ZVP4500S.XML\n";
  }

  HANDLE OpenPrinterAdmin() {
    PRINTER_DEFAULTSW def{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
    HANDLE h = nullptr;
    EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &h, &def));
    return h;
  }
  void SetDeviceProperty(const std::vector<BYTE>& value) {
    HANDLE h = OpenPrinterAdmin();
    WCHAR name[] = u"ZVDeviceProperty";
    EXPECT_EQ(DWORD(ERROR_SUCCESS),
              SetPrinterDataW(h, name, REG_BINARY, const_cast<BYTE*>(value.data()), DWORD(value.size())));
    ClosePrinter(h);
  }
};

}  // namespace zvtest
