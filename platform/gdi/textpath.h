// Text drawn inside a path bracket: its glyphs' outlines become figures of
// the DC's path (as on Windows), so a path of text can be filled, stroked or
// made the clip (SelectClipPath). Internal to the interface: the caller holds
// its lock.
#pragma once

#include <vector>

#include "platform/gdi/font.h"

namespace zv::gdi {

struct Dc;

// Adds the outline of each glyph at its device position to the DC's open
// path; glyphs without an outline (a bitmap face) add nothing. False
// (ERROR_NOT_SUPPORTED) when the font gives no outlines at all.
bool AddGlyphOutlines(Dc* d, zv::ddi::Font& font, const std::vector<GLYPHPOS>& glyphs);

}  // namespace zv::gdi
