// zvhost dump-port FILE: shows the RKP frames of a port capture (fillers, the
// enter lines, every header line, status-sheet lines, the PAGES line, the end
// lines) and summarises what lies between them. A frame that breaks the
// rules (a line over 255 characters, a stray quote, a control byte, a job
// without its trailer) is reported and the exit code is 3. The confidential
// values of the storage line are shown masked.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "spool/rkp_check.h"
#include "tools/zvhost/host.h"
#include "tools/zvhost/port_mask.h"

namespace zvhost {
namespace {

using zv::spl::RkpElementKind;

std::string Printable(const std::string& line) {
  std::string s = MaskPortSecrets(line);
  std::string out;
  for (unsigned char c : s) {
    if (c == 0x1b)
      out += "<ESC>";
    else if (c < 0x20)
      out += "<" + std::to_string(c) + ">";
    else
      out += static_cast<char>(c);
  }
  return out;
}

int DumpPortCommand(const std::vector<std::string>& a) {
  if (a.size() != 1 || a[0].starts_with("--")) Fail(1, "usage: zvhost dump-port FILE");
  std::vector<uint8_t> bytes = ReadInputFile(a[0], uint64_t(256) << 20);
  auto r = zv::spl::ReadRkpCapture(bytes);
  std::cout << a[0] << ": " << bytes.size() << " bytes, " << r.jobs << " job" << (r.jobs == 1 ? "" : "s") << "\n";
  for (const auto& e : r.elements) {
    std::cout << "  " << e.offset << " " << zv::spl::RkpElementName(e.kind);
    switch (e.kind) {
      case RkpElementKind::Filler: std::cout << " (" << e.bytes << " bytes)"; break;
      case RkpElementKind::Enter: break;
      case RkpElementKind::Between:
        std::cout << ": " << e.lines << " line" << (e.lines == 1 ? "" : "s") << ", " << e.bytes << " bytes";
        if (e.pageLines) std::cout << ", " << e.pageLines << " page call" << (e.pageLines == 1 ? "" : "s");
        break;
      default: std::cout << ": " << Printable(e.text); break;
    }
    std::cout << "\n";
  }
  for (const auto& p : r.problems) std::cout << "problem: " << p << "\n";
  return r.problems.empty() ? 0 : 3;
}

CommandRegistrar dumpPortCmd{{"dump-port",
                              "  dump-port FILE      show the RKP frames of a port capture and check their rules\n",
                              62, false, DumpPortCommand}};

}  // namespace
}  // namespace zvhost
