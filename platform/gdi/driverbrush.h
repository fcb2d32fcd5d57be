// A DC's hatch or pattern brush as the interface hands it to a graphics
// module: the BRUSHOBJ that realises itself through the module's
// DrvRealizeBrush (hatch value 0-5, or 6 with the pattern bitmap and its
// translation), and the tile the interface's own services paint.
#pragma once

#include <memory>

#include "platform/gdi/ddi_internal.h"
#include "platform/gdi/ddi_objects.h"
#include "platform/gdi/internal.h"

namespace zv::gdi {

struct DriverBrush {
  zv::ddi::Brush brush;
  std::unique_ptr<zv::ddi::Xlate> xlate;
  HSURF patternSurface = nullptr;
  DriverBrush() = default;
  DriverBrush(const DriverBrush&) = delete;
  DriverBrush& operator=(const DriverBrush&) = delete;
  ~DriverBrush();
};

// Fills `out` for the brush object `o` (a hatch or a pattern brush) of the
// DC `d` (its text and background colours), realised for the surface
// `target` of the module `drv`. False when the pattern bitmap cannot be made.
bool MakePatternBrush(const Object& o, const Dc& d, DriverDc& drv, SURFOBJ* target, DriverBrush* out);

}  // namespace zv::gdi
