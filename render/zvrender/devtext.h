// Device-font text: when a TrueType font may be replaced by a printer font of
// the same family, the text runs written for printer fonts, the advance
// widths of printer fonts, and the escapement of a font transform.
#pragma once

#include <string>

#include "platform/gdi/font.h"
#include "render/zvrender/pdev.h"

namespace zvrender {

// The entry's face description (resource 519) when it is whole, else null.
const IFIMETRICS* DeviceFontIfi(const DeviceFontEntry& e);
// The font selector of an entry: its font id, bit 31 for a vertical entry.
LONG DeviceFontSelector(const DeviceFontEntry& e);

// 1-based index of the best device font for a TrueType font, 0 for none.
int FindDeviceFont(RenderPDEV* p, FONTOBJ* pfo);
// Mismatch score of a device face for a TrueType face (0xFFFF: other charset).
int DeviceFontStyleScore(const IFIMETRICS* trueType, const IFIMETRICS* device, const FONTSIM* deviceSim,
                         FONTOBJ* pfo);
bool HasUserDefinedChars(const WCHAR* text, size_t length);
// The device code (32-255) of a character, or 0 when it has none.
int DeviceCharCode(WCHAR c);
int DeviceFontCanShow(STROBJ* pstro, FONTOBJ* pfo);

// Angle of the font transform's baseline, counter-clockwise, in tenths of a
// degree (0-3,599).
int EscapementTenths(XFORMOBJ* pxo);
// The point every glyph position of a run is moved by.
POINTL DeviceFontBaselineOffset(RenderPDEV* p, LONG selector, XFORMOBJ* pxo, const IFIMETRICS* trueType,
                                const IFIMETRICS* device);

// One text run (0x21/0x22). `trueType` is the substituted font's description
// (null for a device font).
BOOL WriteTextRun(RenderPDEV* p, LONG selector, FONTOBJ* pfo, STROBJ* pstro, XFORMOBJ* pxo, RECTL* prclExtra,
                  RECTL* prclOpaque, BRUSHOBJ* fore, BRUSHOBJ* opaque, const IFIMETRICS* device,
                  const IFIMETRICS* trueType);

// The width-table word of a glyph in a metrics resource (type 517): the word
// at 29 + index, index from chFirstChar (chDefaultChar for a handle outside
// chFirstChar..chLastChar). False when it lies outside the resource.
bool ReadTableWidth(const BYTE* res, size_t size, const IFIMETRICS& ifi, HGLYPH hg, WORD* word);

// The hook.
BOOL QueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg, PVOID pvWidths, ULONG cGlyphs);

}  // namespace zvrender
