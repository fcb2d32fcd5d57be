// The design of the barcode fonts that the drawing relies on: for every bar
// glyph of a symbology its pattern (bars and spaces), its width as a fraction
// of the character width W, and so its left and right bearings in modules;
// for every HRI glyph the character it shows, its width fraction and its
// centring offset. The printer's barcode fonts are made from this one table
// (tools/barcodefonts), and tests expand bar glyph lists into modules with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/zvrender/barcode_symbology.h"

namespace zvrender::barcode {

// A pattern is a string of cells, one cell a unit: '0' space, '1' a full bar;
// the postal symbology's bars are '1' full, '2' upper, '3' lower, '4' the
// short middle bar. Two-width symbologies (Code 39, Interleaved 2 of 5, NW-7)
// use two units a module (narrow element 2 units, wide 5); the others one.
struct BarGlyph {
  uint16_t glyph;
  std::string pattern;
  int num, den;  // width = W x num / den
};

struct HriGlyph {
  uint16_t glyph;
  char shown;      // the character drawn (' ' for a blank)
  int num, den;    // width = W x num / den
  int centring;    // the ink starts centring / 1,000 of the width after the cell
};

struct FontDesign {
  Kind kind;
  int unitsPerModule;
  std::vector<BarGlyph> bars;
  std::vector<HriGlyph> hri;
};

const FontDesign& DesignOf(Kind k);
const BarGlyph* FindBar(const FontDesign& d, uint16_t glyph);
const HriGlyph* FindHri(const FontDesign& d, uint16_t glyph);

// The pattern a typed glyph (the glyph of a character as the application
// typed it) shows: the bars of that character, starting with a bar.
std::string TypedPattern(Kind k, uint8_t c);

// Left and right bearings of a bar glyph in modules (spaces before the first
// bar and after the last one, the glyph's width counted).
double LeftBearing(const FontDesign& d, const BarGlyph& g);
double RightBearing(const FontDesign& d, const BarGlyph& g);

// A glyph's width in pixels for the character width W: round(W x num / den).
long GlyphWidth(long w, int num, int den);

// The bar glyph list expanded into modules: a row of '1' and '0' (one a
// module; a wide element of a two-width symbology counts 2.5 and is kept as
// an element list instead, see ElementsOf). For the postal symbology the
// states '1'-'4' with '0' between.
std::string ExpandModules(Kind k, const std::vector<uint16_t>& bars);
// Bars and spaces as narrow/wide letters ("n", "w"), bar first: the form in
// which two-width symbologies are compared.
std::string ElementsOf(const std::string& cells, int unitsPerModule);

}  // namespace zvrender::barcode
