// DrawStateW: an icon or a bitmap drawn normally or in the disabled look
// (embossed: every dark pixel of the image, one whose brightness is below
// 0xC0 on a white ground, drawn in the highlight colour one pixel right and
// down, then in the shadow colour in place; light pixels leave the
// destination as it was), or a caller's drawing (DST_COMPLEX) into a work
// bitmap first. cx and cy 0 take the image's size.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/window/window.h"

using DRAWSTATEPROC = BOOL (*)(HDC hdc, LPARAM lData, WPARAM wData, int cx, int cy);
constexpr UINT DST_COMPLEX = 0x0000, DST_TEXT = 0x0001, DST_PREFIXTEXT = 0x0002, DST_ICON = 0x0003,
               DST_BITMAP = 0x0004, DSS_NORMAL = 0x0000, DSS_UNION = 0x0010, DSS_DISABLED = 0x0020,
               DSS_MONO = 0x0080;

// lData: the HICON (DST_ICON), the HBITMAP (DST_BITMAP) or the caller's
// value (DST_COMPLEX, given to the procedure). The brush is not used (DSS_MONO
// is not supported). FALSE for a missing image, a size that cannot be had,
// text kinds (not supported here) or a failing procedure.
BOOL DrawStateW(HDC hdc, HBRUSH brush, DRAWSTATEPROC proc, LPARAM lData, WPARAM wData, int x, int y, int cx, int cy,
                UINT flags);
