// The font that stands for a printer font number: a logical font of the
// graphics interface whose face name, character set, precisions, quality
// and pitch come from the table of printer fonts. The face names are those
// the printer data expects; the graphics interface resolves them to the
// installed fonts.
#pragma once

#include <cstdint>

#include "platform/gdi/text.h"

namespace zv::analyser {

struct PrinterFontEntry {
  int32_t number;
  const char16_t* face;
  uint8_t charSet, outPrecision, clipPrecision, quality, pitchAndFamily;
};
// The table, and its entry for a number (null when it has none).
const PrinterFontEntry* PrinterFonts(size_t* count);
const PrinterFontEntry* FindPrinterFont(int32_t number);

// Fills `lf` (cleared first) and creates the font: height -height, weight
// 700 when bold else 0, the table's face ("@" in front when vertical) and
// fields; a number not in the table keeps an empty face and zero fields.
// Width, slope and angle do not change the font. Null when the graphics
// interface fails; the caller owns the font.
HFONT CreatePrinterFont(LOGFONTW& lf, int32_t number, int32_t width, int32_t height, int32_t slope, int32_t angle,
                        bool bold, bool italic, bool vertical);

}  // namespace zv::analyser
