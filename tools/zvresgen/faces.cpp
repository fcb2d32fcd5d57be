/*
 * Expands a compact table of typefaces into one FontResource record per style. Each table row
 * holds what the styles of a face share, plus a string listing the resource ids with their style
 * letters. Build walks the rows, splits that string and derives weight, size, pitch and default
 * character from the face name, the id and the style. FontResources keeps the result for the life
 * of the program, so the parsing is done once.
 */
#include "tools/zvresgen/faces.h"

namespace zvresgen {

namespace {

// One row of the table. The rows are filled by position, so a new field has to be added to each
// row in the same place.
struct Face {
  const char* name;
  const char* styles;  // "id letter[weight] ..." e.g. "5 R 6 B1"
  int symbolSet, spacing, typeface, pitchFamily, charSet, firstChar, masterUnits;
};

// The ids rise from row to row and within each styles string. Build does no sorting, so this order
// alone gives the id order of the result.
const Face kFaces[] = {
    {"ZAVRO Roman", "5 R 6 B1", 16, 0, 0, 0x10, 0, 32, 256},
    {"ZAVRO Sans serif", "7 R 8 B1", 16, 0, 1, 0x20, 0, 32, 256},
    {"ZAVRO Prestige", "23 R 24 B", 16, 0, 3, 0x10, 0, 32, 256},
    {"ZAVRO Script", "25 R 26 B", 16, 0, 4, 0x40, 0, 32, 256},
    {"Courier", "41 R 42 I 43 B 44 BI", 80, 0, 2, 0x30, 0, 30, 8782},
    {"Times New Roman", "45 R 46 I 47 B 48 BI", 80, 1, 25, 0x11, 0, 30, 2048},
    {"Arial", "49 R 50 I 51 B 52 BI", 80, 1, 26, 0x21, 0, 30, 2048},
    {"SymbolPS", "53 R", 125, 1, 43, 0x11, 2, 31, 2048},
    {"Wingdings", "54 R", 124, 1, 27, 0x51, 2, 30, 2048},
    {"CG Times", "55 R 56 I 57 B 58 BI", 80, 1, 30, 0x11, 0, 32, 2048},
    {"CG Omega", "59 R 60 I 61 B 62 BI", 80, 1, 31, 0x21, 0, 32, 2048},
    {"Coronet", "63 R", 80, 1, 32, 0x41, 0, 32, 2048},
    {"Clarendon Condensed", "64 B", 80, 1, 33, 0x11, 0, 32, 2048},
    {"Univers Medium", "65 R 66 I 67 B 68 BI", 80, 1, 34, 0x21, 0, 32, 2048},
    {"Univers Med. Condensed", "69 R 70 I 71 B 72 BI", 80, 1, 39, 0x21, 0, 32, 2048},
    {"Antique Olive", "73 R 74 B7 75 I", 80, 1, 35, 0x21, 0, 32, 2048},
    {"Garamond Antiqua", "76 R 77 I 78 B 79 BI", 80, 1, 36, 0x11, 0, 32, 2048},
    {"Marigold", "80 R", 80, 1, 37, 0x41, 0, 32, 2048},
    {"Albertus Medium", "81 R", 80, 1, 38, 0x21, 0, 32, 2048},
    {"Albertus Extra Bold", "82 B9", 80, 1, 38, 0x21, 0, 32, 2048},
    {"Letter Gothic", "83 R 84 B 85 I", 80, 0, 11, 0x30, 0, 32, 2048},
    {"Times Roman", "161 R 162 B 163 I 164 BI", 80, 1, 40, 0x11, 0, 31, 2048},
    {"Helvetica", "165 R 166 B 167 I 168 BI", 80, 1, 41, 0x21, 0, 31, 2048},
    {"CourierPS", "169 R 170 B 171 I 172 BI", 80, 0, 42, 0x30, 0, 31, 2048},
    {"Palatino Roman", "173 R 174 B 175 I 176 BI", 80, 1, 44, 0x11, 0, 31, 2048},
    {"ITC Avant Garde Gothic Book", "177 R 178 I", 80, 1, 19, 0x21, 0, 31, 2048},
    {"ITC Avant Garde Gothic Demi", "179 B 180 BI", 80, 1, 19, 0x21, 0, 31, 2048},
    {"ITC Bookman Light", "181 R 182 I", 80, 1, 20, 0x11, 0, 31, 2048},
    {"ITC Bookman Demi", "183 B 184 BI", 80, 1, 20, 0x11, 0, 31, 2048},
    {"Helvetica Narrow", "185 R 186 B 187 I 188 BI", 80, 1, 45, 0x21, 0, 31, 2048},
    {"ITC Zapf Chancery Medium Italic", "189 I", 80, 1, 22, 0x41, 0, 31, 2048},
    {"ITC Zapf Dingbats", "190 R", 126, 1, 23, 0x11, 2, 31, 2048},
    {"New Century Schoolbook Roman", "191 R 192 B 193 I 194 BI", 80, 1, 46, 0x11, 0, 31, 2048},
    {"Symbol", "195 R", 125, 1, 17, 0x11, 2, 30, 2048},
};

std::vector<FontResource> Build() {
  std::vector<FontResource> out;
  for (const Face& f : kFaces) {
    std::string s = f.styles;
    size_t i = 0;
    // Skips spaces, returns the next word and leaves i just behind it. A trailing space in styles
    // would make the outer loop run once more with an empty id, on which std::stoi throws.
    auto token = [&]() {
      while (i < s.size() && s[i] == ' ') ++i;
      size_t b = i;
      while (i < s.size() && s[i] != ' ') ++i;
      return s.substr(b, i - b);
    };
    while (i < s.size()) {
      FontResource r{};
      r.id = std::stoi(token());
      std::string st = token();
      r.face = f.name;
      // "R" gives neither flag, "B" bold, "I" italic and "BI" both; the style word must not be
      // empty.
      r.bold = st[0] == 'B';
      r.italic = st.find('I') != std::string::npos;
      size_t digits = st.find_first_of("0123456789");
      // A digit in the style word overrides the usual code: "B7" gives 7 and "B1" gives 1, while a
      // plain "B" gives 3 and a style that is not bold 0.
      r.weightCode = digits != std::string::npos ? std::stoi(st.substr(digits)) : (r.bold ? 3 : 0);
      r.symbolSet = f.symbolSet;
      r.spacing = f.spacing;
      r.typeface = f.typeface;
      r.pitchFamily = f.pitchFamily;
      r.charSet = f.charSet;
      r.firstChar = f.firstChar;
      r.masterUnits = f.masterUnits;
      const std::string face = f.name;
      const bool zavro = face.rfind("ZAVRO", 0) == 0;
      if (zavro)
        r.points = 61;
      else if (face == "Courier" || face == "Times New Roman" || face == "Arial" || face == "SymbolPS" ||
               face == "Wingdings" || face == "Symbol" || (r.id >= 161 && r.id <= 194))
        r.points = 240;
      else
        r.points = 250;
      // This weight is independent of weightCode: "B9" sets the code to 9 but still gets 700 here.
      // The two Bookman rows are set by name because their R and B styles are not 400 and 700.
      if (face == "ITC Bookman Light")
        r.weight = 300;
      else if (face == "ITC Bookman Demi")
        r.weight = 600;
      else
        r.weight = r.bold ? 700 : 400;
      // The fixed pitch is in master units, so it must change along with masterUnits: Courier has
      // 5270 of 8782, about 0.6 em, and the ZAVRO faces 192 of 256, which is 0.75 em.
      if (!(f.pitchFamily & 1))
        r.pixWidth = zavro ? 192 : face == "Courier" ? 5270 : face == "Letter Gothic" ? 1024 : 1229;
      // The default character: the first code for the faces that start at
      // 31, the space for the dingbat face without a full stop, else ".".
      r.defaultChar = f.firstChar == 31 ? 31 : face == "Wingdings" ? 32 : 46;
      // The ZAVRO rows list no italic styles; BuildDescription adds the simulated ones for this
      // flag.
      r.fontSim = zavro;
      out.push_back(r);
    }
  }
  return out;
}

}  // namespace

// The static is built on the first call, and the returned reference stays valid afterwards.
const std::vector<FontResource>& FontResources() {
  static const std::vector<FontResource> all = Build();
  return all;
}

}  // namespace zvresgen
