// The simulated machine of the printer-driver tests: a fresh spooler, a test
// graphics module installed as a driver, and printers on a null port.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/spool/spool.h"
#include "platform/spool/tests/spool_machine.h"

namespace ddi_test {

// Empties the machine's spooler, registry and drive.
using spool_test::FreshMachine;

// Installs the driver `driver` whose graphics module is the built file
// `module`, copied into the driver folder as `file`; `configFile` is the
// configuration module's file name (an INI stands for none).
inline void InstallTestDriver(const char16_t* driver, const char* module, const char16_t* file,
                              const char16_t* configFile = u"zvdrv.ini") {
  using namespace zv::spool;
  auto folder = DriverFolder(driver);
  ASSERT_TRUE(zv::CreateDirectories(folder));
  std::error_code ec;
  std::filesystem::copy_file(module, folder / zv::ToUtf8(file), std::filesystem::copy_options::overwrite_existing, ec);
  ASSERT_FALSE(ec) << ec.message();
  std::ofstream(folder / "zvdrv.ini") << "[x]\n";
  DriverSpec d;
  d.name = driver;
  d.driverFile = file;
  d.dataFile = u"zvdrv.ini";
  d.configFile = configFile;
  ASSERT_EQ(ERROR_SUCCESS, InstallDriver(d));
}

// Adds the printer `printer` of `driver` on the null port (made when missing).
inline void AddNulPrinter(const char16_t* printer, const char16_t* driver) {
  using namespace zv::spool;
  AddPort({u"NulPort", PortKind::Nul, u"", 0});
  PrinterSpec p;
  p.name = printer;
  p.driver = driver;
  p.port = u"NulPort";
  ASSERT_EQ(ERROR_SUCCESS, AddPrinter(p));
}

}  // namespace ddi_test
