// Fonts of the graphics interface backed by the system's font libraries:
// fontconfig finds the font file for a LOGFONTW and FreeType gives its
// glyphs (1-bit images without antialiasing, outlines in 28.4) and the face
// description of the driver interface.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/font.h"

struct FT_GlyphSlotRec_;  // FreeType's glyph slot (FT_GlyphSlot)

namespace zv::gdi {

// A realised font: a face at a size and angle, with the simulations its
// style needed. The font object is shared by every call that uses the same
// realisation, so its iUniq (and the glyphs a module keeps by it) stays the
// same.
//
// The font's own pixels measure its glyphs upright: x along the baseline, y
// down, one em being `emPixels`. `toDevice` turns them to the device: the
// escapement's turn of the baseline and the linear part of the DC's world
// transform (a device pixel being a pixel of the font's own where the world
// transform neither scales nor turns).
struct RealizedFont {
  std::shared_ptr<zv::ddi::Font> font;
  LONG emPixels = 0;        // em height in the font's own pixels (device pixels along the glyphs' height)
  LONG ascentPixels = 0;    // above the baseline (cell)
  LONG descentPixels = 0;   // below the baseline (cell)
  double scaleX = 1;        // horizontal stretch (lfWidth)
  // x' = x * toDevice[0] + y * toDevice[1], y' = x * toDevice[2] + y * toDevice[3]
  double toDevice[4] = {1, 0, 0, 1};
  double ownPerLogical = 1;  // the font's own pixels per logical unit along the baseline
  LONG underlinePosition = 0, underlineThickness = 0;  // pixels below the baseline
  LONG strikeoutPosition = 0, strikeoutThickness = 0;  // pixels above the baseline
  bool fixedPitch = false;
  // The face's average character width (its OS/2 table's, else half its
  // widest advance) in logical units along the baseline.
  LONG averageCharWidth = 0;
  bool vertical = false;  // an "@" face: full-width glyphs turned (see Turned)
  std::string file;  // the font file fontconfig chose
  // Glyph index of a character (0: none).
  ULONG GlyphIndex(char32_t c) const;
  // Advance of a glyph along the baseline in 26.6 of the font's own pixels;
  // a turned glyph advances by the cell height.
  LONG Advance(ULONG glyph) const;
  // In an "@" face, a glyph of a full-width character (ideographs, kana,
  // Hangul, full-width forms) lies turned by 90 degrees counter-clockwise
  // against the baseline, its cell across the line where an upright glyph's
  // cell is: drawn along a baseline going down the page it stands upright.
  bool Turned(ULONG glyph) const;
  // The glyph's 1-bit image as the font's glyph source gives it (null when
  // it cannot be rendered), rendered once and kept with the realisation
  // within a bounded budget (GlyphImageBytesKept); safe from several
  // threads at once.
  std::shared_ptr<const zv::ddi::GlyphImage> GlyphImageOf(ULONG glyph) const;
  struct Face;
  std::shared_ptr<Face> face;
};

// The realisation of a logical font for a device of `dpiY` dots per inch,
// under the linear part of a world transform (eM11, eM12, eM21, eM22; null:
// none); null when no font file can be found or read.
std::shared_ptr<RealizedFont> RealizeFont(const LOGFONTW& lf, int dpiY, const float* world = nullptr);

// The realisation of face `index` of a font file as RealizeFont makes it
// once fontconfig has chosen the file (a face name starting with "@" is the
// vertical form); not kept for later calls. Null when the file cannot be
// read as a scalable face.
std::shared_ptr<RealizedFont> RealizeFontFile(const std::string& path, int index, const LOGFONTW& lf, int dpiY);

// The 1-bit image of the outline a FreeType glyph slot holds (loaded, not
// rendered), bit for bit and box for box the bitmap the slot's own 1-bit
// rendering gives, in byte-aligned rows; the origin is the box's top left
// from the glyph's origin, y down. `asLoaded`: the outline is as the load
// left it (loaded for the 1-bit target, not changed since), so the box the
// load set in the slot is taken. The outline is left where it was. False
// when the slot holds no outline or it cannot be drawn. Each realisation's
// glyph images are made by it; for benchmarks and tests it stands alone.
bool RenderLoadedGlyph(FT_GlyphSlotRec_* slot, zv::ddi::GlyphImage* out, bool asLoaded = false);

// The bytes of glyph images all realisations keep at present (at most 64 MB,
// 8 MB a realisation).
size_t GlyphImageBytesKept();

// How many realisations RealizeFont keeps for later calls (at most 256,
// the one used longest ago dropped first).
size_t RealizedFontsKept();

// A font file made known to this process only (as if installed), for tests
// and the sample document's fixture face. False when fontconfig refuses it.
bool AddPrivateFontFile(const std::string& path);
// The font families fontconfig knows, each once, in its order: the family
// name and whether any of its faces is scalable.
struct FontFamily {
  std::u16string name;
  bool scalable = false;
};
std::vector<FontFamily> ListFontFamilies();

}  // namespace zv::gdi
