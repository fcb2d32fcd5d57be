// Where a window or memory DC may draw on its surface.
#include "platform/gdi/surfclip.h"

namespace zv::gdi {

std::vector<RECT> ClipParts(const Dc& d, const Surface& s, RECT r) {
  std::vector<RECT> parts;
  ForEachClipPart(d, s, r, [&](const RECT& part) { parts.push_back(part); });
  return parts;
}

bool InsideClip(const Dc& d, const Surface& s, LONG x, LONG y) {
  if (x < 0 || y < 0 || x >= s.width || y >= s.height) return false;
  if (!d.clip) return true;
  for (const RECT& r : d.clip->rects)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  return false;
}

}  // namespace zv::gdi
