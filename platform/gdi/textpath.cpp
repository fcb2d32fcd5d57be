// Glyph outlines into the DC's path.
#include "platform/gdi/textpath.h"

#include "platform/gdi/ddi_objects.h"
#include "platform/gdi/internal.h"

namespace zv::gdi {

bool AddGlyphOutlines(Dc* d, zv::ddi::Font& font, const std::vector<GLYPHPOS>& glyphs) {
  if (!d->path) d->path = std::make_shared<zv::ddi::Path>();
  // An empty list counts as success; otherwise at least one glyph must give an outline.
  bool any = glyphs.empty();
  for (const GLYPHPOS& g : glyphs) {
    zv::ddi::Path outline;
    if (!font.source || !font.source->Outline(g.hg, &outline)) continue;
    any = true;
    // FIX counts sixteenths of a pixel, so a glyph at x = 10 shifts its outline by 160.
    const FIX dx = FIX(g.ptl.x) * 16, dy = FIX(g.ptl.y) * 16;
    auto at = [&](POINTFIX p) { return POINTFIX{p.x + dx, p.y + dy}; };
    for (const auto& s : outline.SubPaths()) {
      if (s.points.empty()) continue;
      d->path->MoveTo(at(s.points[0]));
      for (size_t i = 1; i < s.points.size(); ++i) {
        // A curve takes three points: of four in all, i = 1 uses points 1 to 3 and ends the loop.
        // With fewer left, a line is drawn.
        if (s.bezier[i - 1] && i + 2 < s.points.size()) {
          d->path->BezierTo(at(s.points[i]), at(s.points[i + 1]), at(s.points[i + 2]));
          i += 2;
        } else {
          d->path->LineTo(at(s.points[i]));
        }
      }
      d->path->Close();
    }
  }
  if (!any) return Fail(ERROR_NOT_SUPPORTED), false;
  return true;
}

}  // namespace zv::gdi
