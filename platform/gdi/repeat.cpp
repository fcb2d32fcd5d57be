#include "platform/gdi/repeat.h"

#include <algorithm>
#include <cstring>

namespace zv::gdi {

void RepeatStart(uint8_t* at, size_t unit, size_t length) {
  if (unit == 0) return;
  // Every copy but the last is a whole number of units, so each one starts
  // at a unit's start.
  const size_t piece = std::max(unit, size_t(16384) / unit * unit);
  for (size_t done = unit; done < length;) {
    const size_t k = std::min({done, length - done, piece});
    std::memcpy(at + done, at, k);
    done += k;
  }
}

}  // namespace zv::gdi
