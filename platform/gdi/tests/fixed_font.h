// Test support: a font of the fixed measurer, whose glyphs are solid blocks
// of known places.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/gdi/measure.h"
#include "platform/gdi/text.h"

namespace zvtest {

// A font of the fixed measurer 10 pixels high (an "I" is a block in columns
// 1 to 3, from 2 below the cell's top to the baseline 8 below it), selected
// into the DC to draw without a background; the caller deletes it.
inline HFONT FixedTextFont(HDC dc) {
  zv::SetTextMetricsKind(zv::TextMetricsKind::Fixed);
  LOGFONTW lf{};
  lf.lfHeight = -10;
  HFONT font = CreateFontIndirectW(&lf);
  SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  return font;
}

}  // namespace zvtest
