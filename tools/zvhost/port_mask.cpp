/*
 * Copies a line through in pieces, replacing the quoted value after each listed key with three
 * asterisks, so the output does not show how long the value was.
 */
#include "tools/zvhost/port_mask.h"

namespace zvhost {

std::string MaskPortSecrets(std::string_view line) {
  // Each key includes its leading space and opening quote, so SUBTITLE=" is not taken for TITLE.
  static constexpr std::string_view kKeys[] = {" PASSWORD=\"", " AUID=\"", " TITLE=\""};
  std::string out;
  out.reserve(line.size());
  size_t at = 0;
  while (at < line.size()) {
    // The nearest key from here.
    size_t found = std::string_view::npos, keyLength = 0;
    for (std::string_view k : kKeys) {
      const size_t f = line.find(k, at);
      // An absent key gives npos, the largest size_t, and so never wins.
      if (f < found) {
        found = f;
        keyLength = k.size();
      }
    }
    if (found == std::string_view::npos) break;
    const size_t valueStart = found + keyLength;
    out.append(line.substr(at, valueStart - at));
    out += "***";
    const size_t close = line.find('"', valueStart);
    if (close == std::string_view::npos) {
      at = line.size();  // no end to the value: nothing of it shows
      break;
    }
    out += '"';
    at = close + 1;
  }
  if (at < line.size()) out.append(line.substr(at));
  return out;
}

}  // namespace zvhost
