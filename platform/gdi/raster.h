// The interface's own rasteriser for paths a graphics module declines: the
// pixels a path covers when filled (or stroked), without antialiasing, as
// banded rectangles in device pixels. Pixel (x, y) is covered when the point
// (x, y) lies in the shape, as in the engines.
#pragma once

#include <vector>

#include "platform/gdi/ddi_objects.h"

namespace zv::gdi {

struct StrokeStyle {
  double width = 1;
  int cap = 0;   // ENDCAP_ROUND, ENDCAP_SQUARE, ENDCAP_BUTT
  int join = 0;  // JOIN_ROUND, JOIN_BEVEL, JOIN_MITER
  double miterLimit = 10;
  std::vector<double> dashes;
};

// False when no rasteriser is built in (the 32-bit build) or the path is too
// large to rasterise (more than 2^26 pixels of bounds). With a limit only the
// pixels inside it are rasterised (a band of the page): the limit's area
// then counts instead of the path's, and the pixels are those of the whole
// path wherever the limit's sides fall.
bool RasterizePath(const zv::ddi::Path& path, bool winding, const StrokeStyle* stroke, std::vector<RECT>* out,
                   const RECTL* limit = nullptr);

// While a scope lives on the thread (a page's bands being played), a path
// rasterised with a limit (a rectangle along the axes excepted) is
// rasterised once in whole, its covered runs kept for the scope, and a
// band's call takes its rows from them wherever they are the pixels of the
// path rasterised for the band alone (where cairo's cut at the band's sides
// could move a pixel, the band is rasterised alone). The same path moved by
// whole pixels (another call's) finds the same runs. A path whose box is
// too large to be held (or once the scope holds too much) is rasterised for
// each band. The runs are freed with the scope.
class RasterPageScope {
 public:
  RasterPageScope();
  ~RasterPageScope();
  RasterPageScope(const RasterPageScope&) = delete;
  RasterPageScope& operator=(const RasterPageScope&) = delete;
  // The paths rasterised in whole and held so far.
  size_t PathsHeld() const;

 private:
  void* previous_;
};

}  // namespace zv::gdi
