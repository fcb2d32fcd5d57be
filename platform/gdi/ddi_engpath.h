// The interface's own path drawing services for graphics modules: fills and
// strokes rasterised without antialiasing (the same rasteriser the interface
// uses for the paths a module declines) and painted with the brush through
// the mix's foreground raster operation, under the clip, into 24-bit (blue,
// green, red) or 8-bit grey bitmap surfaces, or on a module's device surface
// as pattern blits (DrvBitBlt) of the covered spans.
#pragma once

#include "platform/gdi/ddi_objects.h"

// Fill rule from flOptions: FP_WINDINGMODE, else alternate.
BOOL EngFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* brushOrg, MIX mix, FLONG flOptions);
// The pen from the line attributes: a geometric width (and dashes) through
// the transform's first row, a cosmetic one of 1 pixel (dashes in pixels;
// LA_ALTERNATE every other pixel); caps, joins and the mitre limit.
BOOL EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* brushOrg,
                   LINEATTRS* pla, MIX mix);
// The fill, then the stroke over it.
BOOL EngStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                          LINEATTRS* pla, BRUSHOBJ* pboFill, POINTL* brushOrg, MIX mixFill, FLONG flOptions);
