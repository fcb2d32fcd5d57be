// Reads the status-utility stand-in's control file.
#include <fstream>

#include "platform/base/files.h"
#include "standins/zvstatus/status.h"

namespace zv::status {

// Fields start at Control's defaults, so a missing file or key leaves them as they are; a repeated
// key takes its last value.
Control ReadControl() {
  Control c;
  std::ifstream in(zv::MapPathUtf8(kControlFile));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Splits at the first '=', so a value may contain more; spaces count, so "job = 0" matches no
    // key.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    // Any value but "0" turns job on, even an empty one, whereas unicode needs exactly "1".
    if (key == "job") c.job = value != "0";
    else if (key == "unicode") c.unicode = value == "1";
    else if (key == "folder") c.folder = value;
    else if (key == "program") c.program = value;
  }
  return c;
}

}  // namespace zv::status
