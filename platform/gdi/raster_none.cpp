// The 32-bit build has no rasteriser: declined fills fail.
#include "platform/gdi/raster.h"

namespace zv::gdi {

bool RasterizePath(const zv::ddi::Path&, bool, const StrokeStyle*, std::vector<RECT>* out, const RECTL*) {
  out->clear();
  return false;
}

RasterPageScope::RasterPageScope() : previous_(nullptr) {}
RasterPageScope::~RasterPageScope() { (void)previous_; }
size_t RasterPageScope::PathsHeld() const { return 0; }

}  // namespace zv::gdi
