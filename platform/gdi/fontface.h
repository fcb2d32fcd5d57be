// Fonts of the graphics interface backed by the system's font libraries:
// fontconfig finds the font file for a LOGFONTW and FreeType gives its
// glyphs (1-bit images without antialiasing, outlines in 28.4) and the face
// description of the driver interface.
#pragma once

#include <memory>
#include <string>

#include "platform/gdi/font.h"

namespace zv::gdi {

// A realised font: a face at a size and angle, with the simulations its
// style needed. The font object is shared by every call that uses the same
// realisation, so its iUniq (and the glyphs a module keeps by it) stays the
// same.
struct RealizedFont {
  std::shared_ptr<zv::ddi::Font> font;
  LONG emPixels = 0;        // em height in device pixels
  LONG ascentPixels = 0;    // above the baseline (cell)
  LONG descentPixels = 0;   // below the baseline (cell)
  double angle = 0;         // baseline angle, radians, counter-clockwise
  double scaleX = 1;        // horizontal stretch (lfWidth)
  LONG underlinePosition = 0, underlineThickness = 0;  // pixels below the baseline
  LONG strikeoutPosition = 0, strikeoutThickness = 0;  // pixels above the baseline
  bool fixedPitch = false;
  std::string file;  // the font file fontconfig chose
  // Glyph index of a character (0: none).
  ULONG GlyphIndex(char32_t c) const;
  // Advance of a glyph along the baseline in 26.6 pixels.
  LONG Advance(ULONG glyph) const;
  struct Face;
  std::shared_ptr<Face> face;
};

// The realisation of a logical font for a device of `dpiY` dots per inch;
// null when no font file can be found or read.
std::shared_ptr<RealizedFont> RealizeFont(const LOGFONTW& lf, int dpiY);

// The realisation of face `index` of a font file as RealizeFont makes it
// once fontconfig has chosen the file (a face name starting with "@" is the
// vertical form); not kept for later calls. Null when the file cannot be
// read as a scalable face.
std::shared_ptr<RealizedFont> RealizeFontFile(const std::string& path, int index, const LOGFONTW& lf, int dpiY);

// A font file made known to this process only (as if installed), for tests
// and the sample document's fixture face. False when fontconfig refuses it.
bool AddPrivateFontFile(const std::string& path);

}  // namespace zv::gdi
