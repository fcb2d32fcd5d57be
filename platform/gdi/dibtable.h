// The colour table of the DIB section selected in a memory DC.
#pragma once

#include "platform/gdi/dibits.h"

// Entries from `start` of the table of the DIB section selected in the DC
// (1, 4 and 8 bits); the number read or written, 0 when the DC holds no DIB
// section with a table (or the start lies past it). Changing an entry
// changes the colour of every pixel of that index, as on Windows.
UINT GetDIBColorTable(HDC hdc, UINT start, UINT entries, RGBQUAD* colors);
UINT SetDIBColorTable(HDC hdc, UINT start, UINT entries, const RGBQUAD* colors);
