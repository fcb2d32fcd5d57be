// Test support for tests that need printers on the spooler stand-in but load
// no driver module: a fresh machine, a driver whose files are placeholders,
// and local printers that keep their printed jobs.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/base/files.h"
#include "platform/spool/spool.h"

namespace spool_test {

// Empties the machine's spooler, registry and drive.
inline void FreshMachine() {
  std::error_code ec;
  for (const char* d : {"spool", "registry", "c"}) std::filesystem::remove_all(zv::Root() / d, ec);
}

// Installs `driver` with graphics module "zvrender.so", data file
// "zvdrv.ini" and configuration module "zvui.so", each a placeholder file
// holding its own name.
inline void InstallPlaceholderDriver(const char16_t* driver) {
  using namespace zv::spool;
  auto folder = DriverFolder(driver);
  ASSERT_TRUE(zv::CreateDirectories(folder));
  for (const char* f : {"zvrender.so", "zvdrv.ini", "zvui.so"}) std::ofstream(folder / f) << f;
  DriverSpec d;
  d.name = driver;
  d.driverFile = u"zvrender.so";
  d.dataFile = u"zvdrv.ini";
  d.configFile = u"zvui.so";
  ASSERT_EQ(ERROR_SUCCESS, InstallDriver(d));
}

// Adds the local printer `printer` of `driver` on `port`, keeping its
// printed jobs.
inline void AddKeepingPrinter(const char16_t* printer, const char16_t* driver, const char16_t* port) {
  using namespace zv::spool;
  PrinterSpec p;
  p.name = printer;
  p.driver = driver;
  p.port = port;
  p.attributes = PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS;
  ASSERT_EQ(ERROR_SUCCESS, AddPrinter(p));
}

}  // namespace spool_test
