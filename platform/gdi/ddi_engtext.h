// The interface's own text output for graphics modules: the opaque
// rectangle in the opaque brush, each glyph's bitmap (its FO_GLYPHBITS
// data, as FONTOBJ_cGetGlyphs gives it) at its position in the fore brush
// through the mix's foreground raster operation, then the extra rectangles
// (underline, strike-out) in the fore brush, all under the clip: into 24-bit or 8-bit
// grey bitmap surfaces, or on a module's device surface as pattern blits.
#pragma once

#include "platform/gdi/font.h"

// prclExtra is a list ended by an all-zero rectangle; prclOpaque and
// pboOpaque may be null.
BOOL EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* brushOrg, MIX mix);
