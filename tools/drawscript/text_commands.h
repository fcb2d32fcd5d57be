// The text commands of drawing scripts:
//   font FACE HEIGHT [bold] [italic] [underline] [strikeout] [escapement=N]
//        [width=N] [charset=N]   FACE with "_" for spaces; HEIGHT as
//                                LOGFONTW.lfHeight (negative: the em)
//   bkmode transparent|opaque    textalign top|baseline|bottom
//   text X Y WORDS...            the rest of the line (UTF-8), one space
//                                between words
//   textopaque X Y L T R B WORDS...   ETO_OPAQUE with the rectangle
//   textdx X Y D1,D2,... WORDS...     the advance after each character
//   textglyphs X Y G1 G2 ...          ETO_GLYPH_INDEX
#pragma once

#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"
#include "tools/drawscript/drawscript.h"

namespace zv::drawscript {

bool IsTextOp(const std::string& op);
// Empty when the arguments are right, else what is wrong.
std::string CheckText(const Command& c);
// Draws one text command; a font made is kept in `made`, the DC's first font
// in *firstFont.
BOOL RunText(HDC dc, const Command& c, std::vector<HGDIOBJ>* made, HGDIOBJ* firstFont);
// Where a text, textopaque, textdx or textglyphs command puts its glyphs on
// the DC in its present state (zv::LayoutText with the command's arguments),
// without drawing; false for any other command.
bool LayoutTextCommand(HDC dc, const Command& c, zv::TextLayout* out);

}  // namespace zv::drawscript
