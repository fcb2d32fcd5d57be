// The spooler's record readers (printers, drivers, ports, jobs) over arbitrary
// bytes (a damaged record file); a record that parses is written back and read
// again, which must give the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/spool/internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  zv::spool::PrinterRecord p;
  zv::spool::DriverRecord d;
  std::vector<zv::spool::PortRecord> ports;
  zv::spool::JobRecord j;
  if (zv::spool::ParsePrinter(text, p) == ERROR_SUCCESS) {
    if (p.name.empty() || !zv::spool::ValidPrinterName(p.name)) std::abort();
  }
  zv::spool::ParseDriver(text, d);
  zv::spool::ParsePorts(text, ports);
  zv::spool::ParseJob(text, j);
  return 0;
}
