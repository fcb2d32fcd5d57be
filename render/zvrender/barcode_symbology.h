// The barcode symbologies that zvrender draws with the printer's barcode
// fonts: what each symbology type of the model's barcode list is (family,
// check character, human-readable line, minimum size, advances, character
// width), the input glyph table that tells a glyph of the font which typed
// character it stands for, which characters a run may hold, and the encoders
// that turn a valid run into the font's bar glyphs and human-readable (HRI)
// glyphs. Pure functions: nothing here draws.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zvrender::barcode {

enum class Kind : uint8_t { Ean8, Ean13, UpcA, UpcE, Code39, Code128, Itf, Nw7, Postal, Gs1 };

struct TypeInfo {
  uint16_t type;  // 300-327
  Kind kind;
  bool check;     // the check character is drawn
  bool hri;       // the human-readable line is drawn
  uint16_t minSize, maxSize;   // tenths of a point (maxSize 0: no upper bound)
  uint16_t advDigit, advOther; // advance of a typed character, 1/1,024 em
  uint16_t width;              // character width, 1/1,024 em
};

// The description of a symbology type, or null for a number outside 300-327.
const TypeInfo* FindType(unsigned type);
// Every type, in order.
const std::vector<TypeInfo>& AllTypes();

// Modules per character width W (the module size is W divided by this,
// rounded): 7, 14.5, 8, 6 or 11, as a fraction num / den.
struct Ratio {
  int num, den;
};
Ratio ModulesPerWidth(Kind k);

// The bar height H of a type as a fraction of the em height E.
Ratio BarHeightRatio(unsigned type);

// Index: a code of code page 1252; value: the glyph index (1 for unlisted).
using InputTable = std::array<uint16_t, 256>;
InputTable BuildInputTable(const TypeInfo& t);
// The typed character a glyph stands for (the lowest code that maps to it),
// 0 when no code does or the glyph is glyph 1.
uint8_t CharOfGlyph(const InputTable& table, uint32_t glyph);

// Whether a typed character may stand in a run of the type.
bool Allowed(const TypeInfo& t, uint8_t c);
bool IsSpace(const TypeInfo& t, uint8_t c);

// The GS1 element check.
bool Gs1ElementsValid(const std::string& text);

// A run after encoding: the font's bar glyphs and HRI glyphs.
struct Symbol {
  bool valid = false;
  std::vector<uint16_t> bars;
  std::vector<uint16_t> hri;
  // The data the symbol carries, as a decoder reports it (for checks and the
  // trace): digits and letters with the computed check characters.
  std::string data;
};

// Classifies and encodes one run of typed characters (code page 1252).
Symbol Encode(const TypeInfo& t, const std::string& run);

// Check characters, exposed for the tables of the tests.
int Mod10(const std::string& digits);         // weight 3 on the rightmost digit
int Gs1Ai91Check(const std::string& element); // weights 3, 1 from the first character

}  // namespace zvrender::barcode
