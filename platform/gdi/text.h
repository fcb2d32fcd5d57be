// Fonts and text of the graphics interface: logical fonts, the DC's text
// state, and text output on printer DCs driven by a graphics module (the
// string becomes a STROBJ and the realised font a FONTOBJ handed to the
// module's DrvTextOut; when the module declines, the glyphs are sent as
// pattern blits of their pixels).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/ddi.h"
#include "platform/gdi/font.h"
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

// The installed font families (fontconfig's), one call per family whose
// name matches lfFaceName (all when it is empty; the character set is not
// looked at): the callback gets the family's logical font (the face name filled in), a null text
// metric and the font type, TRUETYPE_FONTTYPE for a scalable family and
// RASTER_FONTTYPE for a bitmap-only one.  A zero from the callback stops
// the walk; the result is the callback's last answer (1 when it was never
// called).
constexpr DWORD RASTER_FONTTYPE = 0x0001;  // TRUETYPE_FONTTYPE: font.h
struct TEXTMETRICW;
using FONTENUMPROCW = int (*)(const LOGFONTW* font, const TEXTMETRICW* metric, DWORD fontType, LPARAM data);
int EnumFontFamiliesExW(HDC hdc, LOGFONTW* font, FONTENUMPROCW callback, LPARAM data, DWORD flags);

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
// indices. Printer DCs driven by a graphics module (refused outside a page),
// and window and memory surfaces through the measurer of measure.h (there
// lpDx and ETO_CLIPPED apply, ETO_GLYPH_INDEX does not); ERROR_NOT_SUPPORTED
// elsewhere.
BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprc, LPCWSTR str, UINT count, const INT* lpDx);
BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR str, int count);

// Glyph images and text extents of the DC's font (any DC; a DC without a
// font uses the default one). Codes and strings of the A calls are in the
// font's code page: 932 for SHIFTJIS_CHARSET (a two-byte code has its lead
// byte in the high byte), else the ANSI code page.
struct FIXED {
  WORD fract;
  SHORT value;
};
struct MAT2 {
  FIXED eM11, eM12, eM21, eM22;
};
struct GLYPHMETRICS {
  UINT gmBlackBoxX;
  UINT gmBlackBoxY;
  POINT gmptGlyphOrigin;  // left of and above the baseline to the black box
  SHORT gmCellIncX;
  SHORT gmCellIncY;
};
constexpr UINT GGO_METRICS = 0;
constexpr UINT GGO_BITMAP = 1;
// GGO_BITMAP: one-bit rows of the black box, most significant bit first,
// each padded to 32 bits; returns the bytes they take (a query when the
// buffer is null or cjBuffer 0), 0 for a glyph without pixels (its black box
// 1 x 1). GGO_METRICS fills the metrics only. The matrix must be the
// identity (or null); GDI_ERROR otherwise, for other formats, a buffer too
// small or a code the code page does not know.
DWORD GetGlyphOutlineA(HDC hdc, UINT uChar, UINT fuFormat, GLYPHMETRICS* lpgm, DWORD cjBuffer, LPVOID pvBuffer,
                       const MAT2* lpmat2);
// The advance of the string along the baseline (cx) and the font's cell
// height (cy), in device pixels.
BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR lpString, int c, SIZE* psizl);

namespace zv {
// The one extent computation behind the A and W text-extent calls: the
// advances of the characters of `text` in the DC's font.
bool TextExtent(HDC hdc, std::u16string_view text, SIZE* size);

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
