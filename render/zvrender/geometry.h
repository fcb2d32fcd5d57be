// Page geometry and device capabilities: the accepted DEVMODE, its device
// block and the printer's device properties turned into the page geometry of
// the RenderPDEV and the GDIINFO and DEVINFO handed to the graphics interface.
// Integer arithmetic in device pixels throughout.
#pragma once

#include "render/zvrender/pdev.h"

namespace zvrender {

// True when the paper code names one of the DEVMODE's two user-size entries
// whose flag byte has bit 0.
bool IsUserDefinedPaper(const BYTE* dm, DWORD code);

// Two 16-bit pixel counts: low half private word +82 (document paper) or +130
// (output paper) x resolution / 600, high half +80 or +128.
DWORD ScaledPrintableSize(const BYTE* dm, bool documentPaper, DWORD resolution);

// The layout factor in percent (see the design page for the zero-divisor rule).
LONG FitScaleFactor(LONG a, LONG b, LONG c, LONG d, LONG orientation, LONG resolution, LONG kind, bool paper527);

// Fills the PDEV's code page, modes, page geometry and devmode copy from the
// fixed-up DEVMODE copy dm (which it may change). block: the device block
// (the paper-527 margins are written into it). 0 when a paper size is 0.
int SetupPDEVFromDevmode(RenderPDEV* pdev, BYTE* block, const BYTE* property, BYTE* dm);

void FillGdiInfo(RenderPDEV* pdev, ULONG size, GDIINFO* out);
void FillDevInfo(DEVINFO* out, ULONG size, const RenderPDEV* pdev);
int MapPaperSource(RenderPDEV* pdev, const BYTE* block, const BYTE* property);

}  // namespace zvrender
