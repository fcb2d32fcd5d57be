// Text on window and memory surfaces, and the measurer it goes through.
// Two measurers exist: a fixed-metric one (every character one cell of the
// font's height and half that width, ideographs twice as wide, drawn as a
// solid block: the same on every machine, for tests) and the graphics
// interface's own font realisation (fontconfig and FreeType, the one
// printer DCs use). ZV_TEXT_METRICS=fixed|fonts chooses at first use;
// zv::SetTextMetricsKind overrides. Face names pass through one face table
// (zv::InstalledFaceName) for windows and printer DCs alike.
#pragma once

#include <string>
#include <string_view>

#include "platform/gdi/ddi.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"

struct TEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};

constexpr int DEFAULT_GUI_FONT = 17;

// Extents and metrics of the DC's font (the default GUI font on a window
// or memory DC without one; printer DCs realise their fonts as before).
BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR str, int count, SIZE* size);
BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* tm);

constexpr UINT DT_TOP = 0x0, DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4, DT_BOTTOM = 0x8,
               DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_EXPANDTABS = 0x40, DT_NOCLIP = 0x100,
               DT_CALCRECT = 0x400, DT_NOPREFIX = 0x800, DT_HIDEPREFIX = 0x100000, DT_END_ELLIPSIS = 0x8000;
// Text in a rectangle by simple rules: lines break at line ends and, with
// DT_WORDBREAK, between words; DT_END_ELLIPSIS ends a line too wide with
// "..."; '&' underlines the next character ("&&" is one '&') unless
// DT_NOPREFIX. The height of the text; DT_CALCRECT only measures, setting
// the rectangle's right and bottom.
int DrawTextW(HDC hdc, LPCWSTR str, int count, RECT* rect, UINT format);
// A one-pixel frame inside the rectangle in the brush's colour.
int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush);

namespace zv {

enum class TextMetricsKind { Fixed, Fonts };
TextMetricsKind TextMetricsInUse();
void SetTextMetricsKind(TextMetricsKind kind);
// "fixed" or "fonts" into the kind; false for another word.
bool ParseTextMetricsKind(std::string_view word, TextMetricsKind* kind);

// The dialog base units of a logical font at 96 dots per inch: the average
// width of the Latin letters and the cell height, as the measurer in use
// gives them.
SIZE FontBaseUnits(const LOGFONTW& lf);

// The face table: the installed family a face name of a template or a
// document stands for (the dialog faces become DejaVu Sans); other names
// unchanged.
std::u16string InstalledFaceName(std::u16string_view face);

}  // namespace zv
