// The count of the graphics objects a process holds, as leak checks ask it.
#pragma once

#include "platform/base/types.h"

constexpr DWORD GR_GDIOBJECTS = 0;
// GR_GDIOBJECTS: the graphics objects of this process that live (bitmaps,
// brushes, pens, fonts, regions, icons, stock objects once made, and device
// contexts); 0 for another flag.  The process handle is not looked at: the
// headless graphics interface serves its own process only.
DWORD GetGuiResources(HANDLE hProcess, DWORD uiFlags);
