// Fonts and text of the graphics interface: logical fonts, the DC's text
// state, and text output on printer DCs driven by a graphics module (the
// string becomes a STROBJ and the realised font a FONTOBJ handed to the
// module's DrvTextOut; when the module declines, the glyphs are sent as
// pattern blits of their pixels).
#pragma once

#include <string>
#include <vector>

#include "platform/gdi/ddi.h"
#include "platform/gdi/gdi.h"

using HFONT = struct ZvFont*;

constexpr LONG FW_DONTCARE = 0;
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE SHIFTJIS_CHARSET = 128;
constexpr BYTE HANGEUL_CHARSET = 129;
constexpr BYTE GB2312_CHARSET = 134;
constexpr BYTE CHINESEBIG5_CHARSET = 136;

HFONT CreateFontIndirectW(const LOGFONTW* lf);
HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCWSTR face);

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);

constexpr UINT TA_LEFT = 0;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;
// The reference point of TextOutW: top (default), bottom or baseline.
UINT SetTextAlign(HDC hdc, UINT align);

constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;
constexpr UINT ETO_GLYPH_INDEX = 0x0010;
// Text at (x, y) in the DC's font, colours and background mode; lpDx gives
// the advance after each character (logical units). ETO_OPAQUE fills lprc
// with the background colour; ETO_GLYPH_INDEX takes the string as glyph
// indices. Printer DCs driven by a graphics module only (else
// ERROR_NOT_SUPPORTED); refused outside a page.
BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprc, LPCWSTR str, UINT count, const INT* lpDx);
BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR str, int count);

namespace zv {
// Where ExtTextOutW puts each glyph of a call on the DC (the glyph's origin
// on the baseline, device pixels), its glyph index and the realised font's
// file and em height, without drawing: for tests and tools that check the
// output against another renderer.
struct TextLayout {
  std::vector<POINT> positions;
  std::vector<UINT> glyphs;
  std::string fontFile;
  LONG emPixels = 0;
  FLONG simulations = 0;  // FO_SIM_BOLD, FO_SIM_ITALIC
};
bool LayoutText(HDC hdc, int x, int y, UINT options, LPCWSTR str, UINT count, const INT* lpDx, TextLayout* out);
// Glyph positions handed to the module in batches of this size (0: all at
// once in the string's own array), for tests.
void SetTextBatchSize(ULONG batch);
// A font file known to this process only (as if installed).
bool AddPrivateFontFile(const char* path);
}  // namespace zv
