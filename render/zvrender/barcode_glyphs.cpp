// The barcode fonts' glyph design table.
#include "render/zvrender/barcode_glyphs.h"

#include <cmath>
#include <cstring>
#include <map>

namespace zvrender::barcode {

namespace {

// EAN/UPC number set A (odd parity); set C is its complement, set B the
// reverse of set C.
const char* const kEanA[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                               "0110001", "0101111", "0111011", "0110111", "0001011"};

// Flips every cell of a module string. It fits strings of '0' and '1' only, since a postal state
// such as '2' would come out as '1'.
std::string Complement(std::string s) {
  for (char& c : s) c = c == '1' ? '0' : '1';
  return s;
}

// Code 128 symbols 0-106 as bar/space widths in modules, bar first.
const char* const kCode128[107] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

// Code 39 in the order of its glyphs (space, $, %, *, +, -, ., /, 0-9, A-Z):
// nine elements, bar first.
const char* const kCode39[44] = {
    "nwwnnnwnn", "nwnwnwnnn", "nnnwnwnwn", "nwnnwnwnn", "nwnnnwnwn", "nwnnnnwnw", "wwnnnnwnn", "nwnwnnnwn",
    "nnnwwnwnn", "wnnwnnnnw", "nnwwnnnnw", "wnwwnnnnn", "nnnwwnnnw", "wnnwwnnnn", "nnwwwnnnn", "nnnwnnwnw",
    "wnnwnnwnn", "nnwwnnwnn", "wnnnnwnnw", "nnwnnwnnw", "wnwnnwnnn", "nnnnwwnnw", "wnnnwwnnn", "nnwnwwnnn",
    "nnnnnwwnw", "wnnnnwwnn", "nnwnnwwnn", "nnnnwwwnn", "wnnnnnnww", "nnwnnnnww", "wnwnnnnwn", "nnnnwnnww",
    "wnnnwnnwn", "nnwnwnnwn", "nnnnnnwww", "wnnnnnwwn", "nnwnnnwwn", "nnnnwnwwn", "wwnnnnnnw", "nwwnnnnnw",
    "wwwnnnnnn", "nwnnwnnnw", "wwnnwnnnn", "nwwnwnnnn"};
// Position r names the character drawn by kCode39[r], whose bar glyph is 48 + r. Code39Rank in
// barcode_symbology.cpp holds its own copy of this order, and the two must stay equal or the
// encoder picks bars of another character.
const char kCode39Order[] = "_$%*+-./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Interleaved 2 of 5 digits: five elements, n or w.
const char* const kItf[10] = {"nnwwn", "wnnnw", "nwnnw", "wwnnn", "nnwnw", "wnwnn", "nwwnn", "nnnww", "wnnwn", "nwnwn"};

// NW-7 in the order of its glyphs ($, +, -, ., /, 0-9, :, A-D): seven
// elements, bar first.
const char* const kNw7[20] = {"nnwwnnn", "nnwnwnw", "nnnwwnn", "wnwnwnn", "wnwnnnw", "nnnnnww", "nnnnwwn",
                              "nnnwnnw", "wwnnnnn", "nnwnnwn", "wnnnnwn", "nwnnnnw", "nwnnwnn", "nwwnnnn",
                              "wnnwnnn", "wnnnwnw", "nnwwnwn", "nwnwnnw", "nnnwnww", "nnnwwwn"};
// Same rule as kCode39Order: position r belongs to kNw7[r] and bar glyph 25 + r, and Nw7Rank in
// barcode_symbology.cpp repeats the order.
const char kNw7Order[] = "$+-./0123456789:ABCD";

// The postal symbology: three bars a character ('1' full, '2' upper, '3'
// lower, '4' middle), by value (0-9, "-", CC1-CC8).
const char* const kPostal[19] = {"144", "114", "132", "312", "123", "141", "321", "213", "231", "411",
                                 "414", "324", "342", "234", "432", "243", "423", "441", "111"};

// Module string of widths, bar first.
std::string FromWidths(const char* w) {
  std::string s;
  bool bar = true;
  // Each digit is a run length, and the colour flips after each run: "212222" gives 11 0 11 00 11
  // 00, eleven modules.
  for (const char* p = w; *p; ++p, bar = !bar) s.append(size_t(*p - '0'), bar ? '1' : '0');
  return s;
}
// Cells of n/w elements, bar first (narrow 2 units, wide 5).
std::string FromElements(const char* e, bool barFirst = true) {
  std::string s;
  bool bar = barFirst;
  for (const char* p = e; *p; ++p, bar = !bar) s.append(*p == 'w' ? 5 : 2, bar ? '1' : '0');
  return s;
}
// Puts a space after each bar, the last one included, so characters can be set side by side
// without their bars touching: "144" becomes "104040", six cells.
std::string PostalCells(const char* states) {
  std::string s;
  for (const char* p = states; *p; ++p) {
    s += *p;
    s += '0';
  }
  return s;
}

// An HRI glyph whose ink (six tenths of W wide) is centred in its width.
HriGlyph CentredHri(uint16_t glyph, char shown, int num, int den) { return {glyph, shown, num, den, 200}; }

// Builds the one design that all four EAN and UPC kinds share. A digit is seven modules and fills
// W, so the guards get fractions close to their share of seven: "101" is 3/7 of W, written as
// 38/89.
FontDesign BuildEan() {
  FontDesign d{Kind::Ean13, 1, {}, {}};
  d.bars.push_back({1, std::string(11, '0'), 11, 7});
  d.bars.push_back({15, "101", 38, 89});
  d.bars.push_back({16, "010101", 76, 89});
  d.bars.push_back({17, "01010", 64, 89});
  for (int i = 0; i < 10; ++i) {
    // For digit 0 this gives a = 0001101, c = 1110010 and b = 0100111. Sets A and B start with a
    // space, set C with a bar.
    const std::string a = kEanA[i], c = Complement(a), b(c.rbegin(), c.rend());
    d.bars.push_back({uint16_t(18 + i), a, 1, 1});
    d.bars.push_back({uint16_t(28 + i), c, 1, 1});
    d.bars.push_back({uint16_t(38 + i), b, 1, 1});
    // Glyphs 48-57 and 58-67 repeat the patterns of sets A and C under their own numbers.
    // EncodeEanUpc uses them for the first digit and the check digit of UPC-A.
    d.bars.push_back({uint16_t(48 + i), a, 1, 1});
    d.bars.push_back({uint16_t(58 + i), c, 1, 1});
  }
  d.hri.push_back({1, ' ', 1, 1, 0});
  for (int i = 0; i < 10; ++i) {
    d.hri.push_back(CentredHri(uint16_t(70 + i), char('0' + i), 1, 1));
    d.hri.push_back({uint16_t(80 + i), char('0' + i), 1, 1, 250});
  }
  return d;
}

FontDesign BuildCode39() {
  FontDesign d{Kind::Code39, 2, {}, {}};
  for (int r = 0; r < 44; ++r) {
    // Six narrow and three wide elements make 27 units. The added "00" is the narrow gap to the
    // next character, which brings the cell to 29 units, or 14.5 modules, the W of this symbology.
    d.bars.push_back({uint16_t(48 + r), FromElements(kCode39[r]) + "00", 1, 1});
    // Row 3 is "*", the start and stop character, which has no HRI glyph. Later rows move down by
    // one to close the gap: "+" is row 4 and gets glyph 97. EncodeCode39 does the same step.
    if (r != 3) {
      const char c = kCode39Order[r] == '_' ? ' ' : kCode39Order[r];
      d.hri.push_back(CentredHri(uint16_t(94 + (r > 3 ? r - 1 : r)), c, 1, 1));
    }
  }
  return d;
}

FontDesign BuildCode128(Kind k) {
  FontDesign d{k, 1, {}, {}};
  // The glyph is 100 plus the symbol value. Symbols 0-105 are eleven modules wide and fill W; the
  // stop symbol 106 has a seventh element and thirteen modules, hence 13/11.
  for (int v = 0; v < 107; ++v) d.bars.push_back({uint16_t(100 + v), FromWidths(kCode128[v]), v == 106 ? 13 : 1, v == 106 ? 11 : 1});
  if (k == Kind::Gs1) {
    d.hri.push_back({1, ' ', 1, 2, 0});
    for (int i = 0; i < 10; ++i) d.hri.push_back(CentredHri(uint16_t(210 + i), char('0' + i), 1, 2));
    d.hri.push_back(CentredHri(207, '(', 1, 2));
    d.hri.push_back(CentredHri(208, '-', 1, 2));
    d.hri.push_back(CentredHri(209, ')', 1, 2));
    // These glyphs show capitals, while EncodeGs1 picks them for the lower-case letters of the
    // run: "a" is drawn as "A" by glyph 220.
    for (int i = 0; i < 26; ++i) d.hri.push_back(CentredHri(uint16_t(220 + i), char('A' + i), 1, 2));
  }
  return d;
}

// Each digit pair is one glyph, 15 + 10a + b, with digit a in the bars and digit b in the spaces
// between them. Pair 12 is glyph 27 with the cells 11111 00 11 00000 11 00 11 00 11111 00000.
FontDesign BuildItf() {
  FontDesign d{Kind::Itf, 2, {}, {}};
  for (int a = 0; a < 10; ++a)
    for (int b = 0; b < 10; ++b) {
      std::string cells;
      for (int k = 0; k < 5; ++k) {
        cells.append(kItf[a][k] == 'w' ? 5 : 2, '1');
        cells.append(kItf[b][k] == 'w' ? 5 : 2, '0');
      }
      // Each digit has two wide and three narrow elements, 16 units, so a pair is 32 units or 16
      // modules: twice W, which is 8 modules here.
      d.bars.push_back({uint16_t(15 + 10 * a + b), cells, 2, 1});
    }
  // The start is 8 units, 4 modules, half of W. The stop is 9 units, 4.5 modules, hence 9/16.
  d.bars.push_back({115, FromElements("nnnn"), 1, 2});
  d.bars.push_back({116, FromElements("wnn"), 9, 16});
  for (int i = 0; i < 10; ++i) d.hri.push_back(CentredHri(uint16_t(119 + i), char('0' + i), 1, 1));
  return d;
}

FontDesign BuildNw7() {
  FontDesign d{Kind::Nw7, 2, {}, {}};
  for (int r = 0; r < 20; ++r) {
    const std::string cells = FromElements(kNw7[r]) + "00";
    const int units = int(cells.size());
    // Narrow characters are 22 units (W); the others 25.
    d.bars.push_back({uint16_t(25 + r), cells, units, 22});
    // The HRI glyph has the width of its bar glyph, so a wide character such as ":" takes 25/22 of
    // W in both rows.
    d.hri.push_back(CentredHri(uint16_t(47 + r), kNw7Order[r], units, 22));
  }
  return d;
}

FontDesign BuildPostal() {
  FontDesign d{Kind::Postal, 1, {}, {}};
  for (int v = 0; v < 19; ++v) {
    // Digits sit at 53-62, "-" at 52 and the control codes at 42-49. PostalGlyph in
    // barcode_symbology.cpp computes the same numbers, so a change here needs one there.
    const uint16_t g = v < 10 ? uint16_t(53 + v) : v == 10 ? uint16_t(52) : uint16_t(42 + v - 11);
    d.bars.push_back({g, PostalCells(kPostal[v]), 1, 1});
  }
  // The start and stop have two bars, four cells against the six of a character, hence two thirds
  // of W.
  d.bars.push_back({50, PostalCells("13"), 2, 3});
  d.bars.push_back({51, PostalCells("31"), 2, 3});
  return d;
}

}  // namespace

// The table is built on the first call and not changed afterwards, so the returned reference and
// the pointers FindBar and FindHri take from it stay good while the program runs. A kind without
// an entry makes at() throw.
const FontDesign& DesignOf(Kind k) {
  static const std::map<Kind, FontDesign> designs = [] {
    std::map<Kind, FontDesign> m;
    FontDesign ean = BuildEan();
    for (Kind e : {Kind::Ean8, Kind::Ean13, Kind::UpcA, Kind::UpcE}) {
      ean.kind = e;
      m.emplace(e, ean);
    }
    m.emplace(Kind::Code39, BuildCode39());
    m.emplace(Kind::Code128, BuildCode128(Kind::Code128));
    m.emplace(Kind::Gs1, BuildCode128(Kind::Gs1));
    m.emplace(Kind::Itf, BuildItf());
    m.emplace(Kind::Nw7, BuildNw7());
    m.emplace(Kind::Postal, BuildPostal());
    return m;
  }();
  return designs.at(k);
}

// Returns null for a glyph outside the bar list, which includes the glyphs of typed characters and
// of the HRI line.
const BarGlyph* FindBar(const FontDesign& d, uint16_t glyph) {
  for (const BarGlyph& g : d.bars)
    if (g.glyph == glyph) return &g;
  return nullptr;
}

// Code 128 and the postal kind have an empty HRI list, so the result for them is null.
const HriGlyph* FindHri(const FontDesign& d, uint16_t glyph) {
  for (const HriGlyph& g : d.hri)
    if (g.glyph == glyph) return &g;
  return nullptr;
}

std::string TypedPattern(Kind k, uint8_t c) {
  const FontDesign& d = DesignOf(k);
  auto bar = [&](int glyph) {
    const BarGlyph* g = FindBar(d, uint16_t(glyph));
    return g ? g->pattern : std::string();
  };
  const bool digit = c >= '0' && c <= '9';
  switch (k) {
    case Kind::Ean8:
    case Kind::Ean13:
    case Kind::UpcA:
    case Kind::UpcE:
      // Set C is taken because its patterns start with a bar, as the result must.
      return digit ? bar(28 + c - '0') : std::string();
    case Kind::Code39: {
      const char* p = std::strchr(kCode39Order, c);
      // strchr also finds the closing zero of the string, so c is tested for 0 as well; without
      // that, 0 would be looked up as glyph 92.
      return c && p ? bar(48 + int(p - kCode39Order)) : std::string();
    }
    case Kind::Code128:
    case Kind::Gs1:
      return c >= 32 && c <= 126 ? bar(100 + c - 32) : std::string();
    case Kind::Itf: {
      if (!digit) return {};
      std::string cells;
      // A digit alone has no partner to fill the spaces, so its five elements are drawn as bars
      // with narrow gaps between.
      for (int i = 0; i < 5; ++i) cells += std::string(kItf[c - '0'][i] == 'w' ? 5 : 2, '1') + "00";
      return cells;
    }
    case Kind::Nw7: {
      const char* p = std::strchr(kNw7Order, c);
      return c && p ? bar(25 + int(p - kNw7Order)) : std::string();
    }
    case Kind::Postal:
      if (digit) return bar(53 + c - '0');
      if (c == '-') return bar(52);
      // Only the control code of the letter is shown: 42 for A-J, 43 for K-T, 44 for U-Z. The
      // digit that EncodePostal adds after it is not part of this pattern.
      if (c >= 'A' && c <= 'Z') return bar(c <= 'J' ? 42 : c <= 'T' ? 43 : 44);
      return {};
  }
  return {};
}

// Searches for the first cell that is not a space, so the postal states '2' to '4' count as bars
// too. The end guard "010101" gives 1; a glyph of spaces only gives 0.
double LeftBearing(const FontDesign& d, const BarGlyph& g) {
  const size_t first = g.pattern.find_first_not_of('0');
  return first == std::string::npos ? 0 : double(first) / d.unitsPerModule;
}

double RightBearing(const FontDesign& d, const BarGlyph& g) {
  const size_t last = g.pattern.find_last_not_of('0');
  if (last == std::string::npos) return 0;
  // Code 39 cells end in "00" at two units a module, so their right bearing is 1.
  return double(g.pattern.size() - 1 - last) / d.unitsPerModule;
}

long GlyphWidth(long w, int num, int den) {
  if (den <= 0) return 0;
  // The product is taken in 64 bits because long has only 32 on Windows. Adding den before
  // dividing by 2 x den rounds to nearest: W = 23 with 38/89 gives 874/89 = 9.8, so 10.
  const long long p = (long long)w * num;
  return long((2 * p + den) / (2LL * den));
}

std::string ExpandModules(Kind k, const std::vector<uint16_t>& bars) {
  const FontDesign& d = DesignOf(k);
  std::string cells;
  // A glyph that is not in the design adds nothing and raises no error, so a wrong glyph number
  // shows up only as a shorter string.
  for (uint16_t g : bars)
    if (const BarGlyph* b = FindBar(d, g)) cells += b->pattern;
  return cells;
}

std::string ElementsOf(const std::string& cells, int unitsPerModule) {
  std::string out;
  const size_t first = cells.find_first_not_of('0');
  const size_t last = cells.find_last_not_of('0');
  // This must come before the loop: for a string of spaces last is npos too, and the loop would
  // run past the end.
  if (first == std::string::npos) return out;
  size_t i = first;
  while (i <= last) {
    size_t j = i;
    while (j <= last && cells[j] == cells[i]) ++j;
    // With two units a module the limit is 3 units, so a run of 2 is narrow and a run of 5 is
    // wide. The spaces at both ends were cut off above and give no letter.
    out += (j - i) > size_t(unitsPerModule) * 3 / 2 ? 'w' : 'n';
    i = j;
  }
  return out;
}

}  // namespace zvrender::barcode
