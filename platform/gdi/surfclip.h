// Where a window or memory DC may draw on its surface: the surface cut to the
// DC's clip. Every call that draws on such a surface (fills, blits, stretches,
// text, lines, ellipses, icons, single pixels) goes through these, so that
// they all keep to one clip. The clip's rectangles are in surface pixels,
// banded and apart from one another, so a rectangle cut to each of them
// reaches every pixel at most once (a raster operation that reads the
// destination is applied once a pixel). The caller holds the lock.
#pragma once

#include <algorithm>
#include <vector>

#include "platform/gdi/internal.h"

namespace zv::gdi {

// Calls f(RECT) with every non-empty part of r (surface pixels) that lies on
// the surface and inside the DC's clip; never for an empty clip.
template <class F>
void ForEachClipPart(const Dc& d, const Surface& s, RECT r, F&& f) {
  r.left = std::max<LONG>(r.left, 0);
  r.top = std::max<LONG>(r.top, 0);
  r.right = std::min<LONG>(r.right, s.width);
  r.bottom = std::min<LONG>(r.bottom, s.height);
  if (r.left >= r.right || r.top >= r.bottom) return;
  if (!d.clip) {
    f(r);
    return;
  }
  for (const RECT& k : d.clip->rects) {
    const RECT part{std::max(r.left, k.left), std::max(r.top, k.top), std::min(r.right, k.right),
                    std::min(r.bottom, k.bottom)};
    if (part.left < part.right && part.top < part.bottom) f(part);
  }
}

// The same parts as a list.
std::vector<RECT> ClipParts(const Dc& d, const Surface& s, RECT r);

// Whether pixel (x, y) lies on the surface and inside the DC's clip.
bool InsideClip(const Dc& d, const Surface& s, LONG x, LONG y);

}  // namespace zv::gdi
