// Prints the barcode fonts' design table as JSON for make_barcode_fonts.py:
// per family its type, metrics, bar glyphs, HRI glyphs, typed glyphs and the
// character map (code page 1252 codes to glyphs). The table is the renderer's
// own (render/zvrender/barcode_glyphs.h), so fonts and drawing agree.
#include <cstdio>
#include <set>
#include <string>

#include "render/zvrender/barcode_glyphs.h"
#include "render/zvrender/barcode_symbology.h"
#include "tools/barcodefonts/families.h"

namespace bc = zvrender::barcode;

namespace {

// Puts a backslash before a quote or a backslash, the two printable characters that would break a
// JSON string, and passes other characters as they are. It serves the HRI characters alone; names
// and patterns are printed without it.
std::string Esc(char c) {
  if (c == '"' || c == '\\') return std::string("\\") + c;
  return std::string(1, c);
}

}  // namespace

// The JSON goes straight to standard output, family by family, so an exit code of 1 can leave it
// cut off in the middle. Whoever reads it must look at the exit code first.
int main() {
  std::printf("{\"families\": [\n");
  bool firstFamily = true;
  for (const auto& f : zvbarcodefonts::kFamilies) {
    const bc::TypeInfo* t = bc::FindType(f.type);
    if (!t) return 1;
    const bc::FontDesign& d = bc::DesignOf(t->kind);
    const bc::Ratio mpw = bc::ModulesPerWidth(t->kind);
    const bc::Ratio bar = bc::BarHeightRatio(t->type);
    const bc::InputTable table = bc::BuildInputTable(*t);
    // The separator is printed before each family but the first, because JSON allows no comma
    // after the last element. The lists below do the same.
    std::printf("%s{\"type\": %u, \"name\": \"%s\", \"width\": %u, \"advDigit\": %u, \"advOther\": %u,\n",
                firstFamily ? "" : ",\n", unsigned(t->type), f.name, unsigned(t->width), unsigned(t->advDigit),
                unsigned(t->advOther));
    firstFamily = false;
    std::printf(" \"modulesPerWidth\": [%d, %d], \"unitsPerModule\": %d, \"barHeight\": [%d, %d], \"postal\": %s,\n",
                mpw.num, mpw.den, d.unitsPerModule, bar.num, bar.den, t->kind == bc::Kind::Postal ? "true" : "false");
    // Glyphs already listed as bars or HRI; the typed list leaves them out so that no glyph is
    // described twice.
    std::set<uint16_t> known;
    std::printf(" \"bars\": [");
    for (size_t i = 0; i < d.bars.size(); ++i) {
      const bc::BarGlyph& g = d.bars[i];
      known.insert(g.glyph);
      std::printf("%s{\"glyph\": %u, \"pattern\": \"%s\", \"num\": %d, \"den\": %d}", i ? ", " : "", unsigned(g.glyph),
                  g.pattern.c_str(), g.num, g.den);
    }
    std::printf("],\n \"hri\": [");
    for (size_t i = 0; i < d.hri.size(); ++i) {
      const bc::HriGlyph& g = d.hri[i];
      known.insert(g.glyph);
      std::printf("%s{\"glyph\": %u, \"shown\": \"%s\", \"num\": %d, \"den\": %d, \"centring\": %d}", i ? ", " : "",
                  unsigned(g.glyph), Esc(g.shown).c_str(), g.num, g.den, g.centring);
    }
    std::printf("],\n \"typed\": [");
    bool firstTyped = true;
    std::set<uint16_t> typed;
    for (int c = 32; c < 127; ++c) {
      const uint16_t g = table[size_t(c)];
      // Glyphs 0 and 1 count as no glyph for the code, here and in the map. Where several codes
      // share a glyph, the lowest code decides its pattern and advance.
      if (g <= 1 || known.count(g) || typed.count(g)) continue;
      typed.insert(g);
      // The wider advance: letters of the postal font, the other characters
      // than digits of the others.
      const bool wide = t->kind == bc::Kind::Postal ? (c >= 'A' && c <= 'Z') : !(c >= '0' && c <= '9');
      std::printf("%s{\"glyph\": %u, \"pattern\": \"%s\", \"advance\": %u}", firstTyped ? "" : ", ", unsigned(g),
                  bc::TypedPattern(t->kind, uint8_t(c)).c_str(), unsigned(wide ? t->advOther : t->advDigit));
      firstTyped = false;
    }
    std::printf("],\n \"cmap\": [");
    bool firstCode = true;
    // Unlike the typed list, the map keeps codes that share a glyph, and it runs on to 255.
    for (int c = 32; c < 256; ++c) {
      if (table[size_t(c)] <= 1) continue;
      std::printf("%s[%d, %u]", firstCode ? "" : ", ", c, unsigned(table[size_t(c)]));
      firstCode = false;
    }
    std::printf("]}");
  }
  std::printf("\n]}\n");
  return 0;
}
