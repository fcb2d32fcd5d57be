// The module hooks of stretched blits, as the interface calls them.
#pragma once

#include "platform/gdi/ddi_objects.h"

struct COLORADJUSTMENT {
  WORD caSize;
  WORD caFlags;
  WORD caIlluminantIndex;
  WORD caRedGamma, caGreenGamma, caBlueGamma;
  WORD caReferenceBlack, caReferenceWhite;
  SHORT caContrast, caBrightness, caColorfulness, caRedGreenTint;
};

using PFN_DrvStretchBlt = BOOL (*)(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*,
                                   POINTL* brushOrg, RECTL* dstRect, RECTL* srcRect, POINTL* maskPoint, ULONG iMode);
using PFN_DrvStretchBltROP = BOOL (*)(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ*, XLATEOBJ*,
                                      COLORADJUSTMENT*, POINTL* brushOrg, RECTL* dstRect, RECTL* srcRect,
                                      POINTL* maskPoint, ULONG iMode, BRUSHOBJ*, DWORD rop4);
