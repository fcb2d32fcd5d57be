// Layout of zvres, read through the platform's data-file load and checked
// against the rules its readers apply: the graphics driver's reading of the
// font metrics, the players' walk of the screen table, the stated layouts of
// the tables and textures.
#include <gtest/gtest.h>
#include <iconv.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "platform/base/tests/shell_output.h"
#include "resources/tests/modules.h"

using zvtest::Resource;
using zvtest::Span;

namespace {

// The printer's faces: name, ids with style letters (and weight codes where
// they are not 0 or 3), symbol set, spacing, typeface, pitch and family,
// character set, first character, master units.
struct FaceRow {
  const char* name;
  // Pairs of resource id and style, split by FontCases. "74 B7" is id 74, bold, weight code 7; "44
  // BI" is id 44, bold italic, with the default code.
  const char* styles;
  // The lowest bit of pitchFamily marks variable pitch and decides whether a width table is
  // expected; the high four bits are the family. The values for symbol set, spacing and typeface
  // must reappear in the face's selection command.
  int symbolSet, spacing, typeface, pitchFamily, charSet, first, units;
};
// One row per face name, from which the tests of types 517 and 519 both draw their ids. The fields
// are filled by position, so their order must match the struct.
const FaceRow kFaces[] = {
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

// One style of one face. The pointer leads into kFaces, which is static, so copies of a case stay
// valid.
struct FontCase {
  const FaceRow* face;
  int id;
  bool italic, bold;
  int weightCode;
};

// Expands the rows into one case per resource id, in table order.
std::vector<FontCase> FontCases() {
  std::vector<FontCase> out;
  for (const FaceRow& f : kFaces) {
    std::istringstream ss(f.styles);
    int id;
    std::string st;
    while (ss >> id >> st) {
      const bool bold = st[0] == 'B';
      const size_t digit = st.find_first_of("0123456789");
      // A digit in the style overrides the default weight code: "B1" gives 1, plain "B" gives 3
      // and "R" gives 0.
      out.push_back({&f, id, st.find('I') != std::string::npos, bold,
                     digit != std::string::npos ? std::stoi(st.substr(digit)) : (bold ? 3 : 0)});
    }
  }
  return out;
}

// Searching backwards from position 0 can match only at the start, so this is a prefix test.
bool Zavro(const FaceRow& f) { return std::string(f.name).rfind("ZAVRO", 0) == 0; }

// Loads the module once for the suite. The spans that the tests take point into it and end with
// the teardown.
class Zvres : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    module_ = zvtest::LoadDataModule("zvres");
    ASSERT_NE(nullptr, module_) << GetLastError();
  }
  static void TearDownTestSuite() {
    if (module_) FreeLibrary(module_);
    module_ = nullptr;
  }
  static HMODULE module_;
};
HMODULE Zvres::module_ = nullptr;

// The five sequences of a selection command: GS, a decimal number, a tail.
bool DecodeSelection(const std::string& cmd, std::array<int, 5>& values) {
  // The order is part of the format: symbol set, spacing, typeface, style, weight. The values come
  // back in these positions.
  static const char* kTails[5] = {";0ssF", "spF", "tfF", "stF", "weF"};
  size_t at = 0;
  for (int k = 0; k < 5; ++k) {
    if (at >= cmd.size() || cmd[at] != '\x1D') return false;
    // Steps over the GS byte and remembers where the number starts, so that a sequence without
    // digits can be refused.
    size_t digits = ++at;
    while (at < cmd.size() && isdigit(static_cast<unsigned char>(cmd[at]))) ++at;
    if (at == digits) return false;
    values[k] = std::stoi(cmd.substr(digits, at - digits));
    if (cmd.compare(at, strlen(kTails[k]), kTails[k]) != 0) return false;
    at += strlen(kTails[k]);
  }
  // Bytes left over behind the fifth sequence make the command invalid.
  return at == cmd.size();
}

// Walks each metrics resource from its header through the width table and the extension to the
// selection command at its end. Offsets found on the way are checked before they are followed,
// because a read outside the span would quietly give 0.
TEST_F(Zvres, MetricsOfEveryFaceReadAsTheGraphicsDriverReadsThem) {
  const auto cases = FontCases();
  ASSERT_EQ(88u, cases.size());
  int dotDefaults = 0, firstDefaults = 0, spaceDefaults = 0;
  for (const FontCase& c : cases) {
    SCOPED_TRACE("type 517 id " + std::to_string(c.id));
    const FaceRow& f = *c.face;
    const Span m = Resource(module_, 517, c.id);
    ASSERT_TRUE(m);
    EXPECT_GE(m.size, 226u);
    EXPECT_LE(m.size, 703u);
    EXPECT_EQ(128, m.u16(0));
    EXPECT_EQ(300, m.u16(4));  // metrics unit
    EXPECT_EQ(300, m.u16(6));
    EXPECT_EQ(c.italic ? 1 : 0, m.u8(14));
    EXPECT_EQ(f.charSet, m.u8(20));
    EXPECT_EQ(f.pitchFamily, m.u8(26));
    EXPECT_EQ(f.units, m.u16(24)) << "dfPixHeight: the master units";
    EXPECT_EQ(f.first, m.u8(32));
    EXPECT_EQ(255, m.u8(33));
    // The default and break characters are stored relative to the first character: with first 32,
    // a stored 14 means code 46, the full stop.
    const int def = m.u8(34) + m.u8(32);
    EXPECT_EQ(32, m.u8(35) + m.u8(32)) << "the break character is the space";
    dotDefaults += def == 46;
    firstDefaults += def == 31 && f.first == 31;
    spaceDefaults += def == 32;
    // Points and weight.
    const std::string face = f.name;
    // The range 161 to 194 takes in the faces from Times Roman to New Century Schoolbook Roman.
    // Symbol is id 195, so it is named on its own.
    const int points = Zavro(f) ? 61
                       : (face == "Courier" || face == "Times New Roman" || face == "Arial" || face == "SymbolPS" ||
                          face == "Wingdings" || face == "Symbol" || (c.id >= 161 && c.id <= 194))
                           ? 240
                           : 250;
    EXPECT_EQ(points, m.u16(2));
    // Two faces depart from the bold flag: ITC Bookman Demi is listed as bold but weighs 600, and
    // the Light is 300. The weight code in the selection command is a separate value.
    const int weight = face == "ITC Bookman Light" ? 300 : face == "ITC Bookman Demi" ? 600 : c.bold ? 700 : 400;
    EXPECT_EQ(weight, m.u16(18));
    // Pitch: fixed faces carry it and have no width table.
    const bool variable = f.pitchFamily & 1;
    if (!variable) {
      // The pitch is in master units: 5270 of 8782 and 1229 of 2048 are both about 0.6, while 1024
      // of 2048 is one half.
      const int pitch = Zavro(f) ? 192 : face == "Courier" ? 5270 : face == "Letter Gothic" ? 1024 : 1229;
      EXPECT_EQ(pitch, m.u16(22));
    } else {
      EXPECT_EQ(0, m.u16(22));
    }
    // The driver's rule for the extension.
    const size_t ext = (m.u8(26) & 1) ? 58 + 2 * ((m.u8(33) - m.u8(32) + 2) & 0xFF) : 58;
    // Works the same offset out from the face table, so that the resource's own bytes do not vouch
    // for themselves.
    EXPECT_EQ(variable ? 58 + 2 * (255 - f.first + 2) : 58, ext);
    if (f.first == 30 && variable) {
      EXPECT_EQ(512u, ext);
    }
    // The extension is eight dwords and opens with its own size, 32. Dwords 1 and 6 are offsets,
    // followed below; the others must be zero.
    EXPECT_EQ(32u, m.u32(ext));
    for (int k : {2, 3, 4, 5, 7}) EXPECT_EQ(0u, m.u32(ext + 4 * k)) << "extension dword " << k;
    EXPECT_EQ("VKX/Page", m.text(m.u32(40)));
    EXPECT_EQ(face, m.text(m.u32(44)));
    // dword 1: the extended metrics, height at +10.
    const uint32_t etm = m.u32(ext + 4);
    // The block must lie behind the start of the extension and hold its 52 bytes inside the
    // resource.
    ASSERT_GT(etm, ext);
    ASSERT_LE(etm + 52, m.size);
    EXPECT_EQ(52, m.s16(etm));
    // The same point size is stored in the header and here, and the two must agree.
    EXPECT_EQ(m.u16(2), m.s16(etm + 2));
    EXPECT_EQ(f.units, m.s16(etm + 6));
    EXPECT_EQ(8, m.s16(etm + 8));
    EXPECT_EQ(4200, m.s16(etm + 10));
    EXPECT_EQ(f.units, m.s16(etm + 12));
    // dword 6: the driver information, translation table at +12, the
    // selection command's offset at +20 (count at +4, bytes from +6).
    const uint32_t info = m.u32(ext + 24);
    ASSERT_GT(info, ext);
    ASSERT_LE(info + 32, m.size);
    EXPECT_EQ(32, m.s16(info));
    EXPECT_EQ(256, m.s16(info + 2));
    // ZAVRO faces refer to translation table 1; the others carry 0 here.
    EXPECT_EQ(Zavro(f) ? 1 : 0, m.s16(info + 12));
    EXPECT_EQ(0xFFFFFFFFu, m.u32(info + 24));
    const uint32_t sel = m.u32(info + 20);
    // Makes sure that the byte count at +4 can be read before it is used.
    ASSERT_LE(sel + 6, m.size);
    const size_t n = m.u16(sel + 4);
    ASSERT_EQ(m.size, sel + 6 + n) << "the selection command ends the resource";
    // Takes the length from the count, so the text does not depend on an end marker.
    const std::string cmd(reinterpret_cast<const char*>(m.p + sel + 6), n);
    std::array<int, 5> v{};
    ASSERT_TRUE(DecodeSelection(cmd, v)) << cmd;
    EXPECT_EQ(f.symbolSet, v[0]);
    EXPECT_EQ(f.spacing, v[1]);
    EXPECT_EQ(f.typeface, v[2]);
    EXPECT_EQ(c.italic ? 1 : 0, v[3]);
    EXPECT_EQ(c.weightCode, v[4]);
    if (c.id == 5) {
      // One command is written out in full as a check that does not rest on DecodeSelection. The
      // literals are split after \x1D because a hex escape would otherwise swallow the digits that
      // follow.
      EXPECT_EQ(std::string("\x1D" "16;0ssF\x1D" "0spF\x1D" "0tfF\x1D" "0stF\x1D" "0weF"), cmd);
    }
  }
  // The three counts add up to 88, the number of cases. As the conditions exclude one another,
  // each face has exactly one of these defaults.
  EXPECT_EQ(52, dotDefaults);
  EXPECT_EQ(35, firstDefaults);
  EXPECT_EQ(1, spaceDefaults);
}

// Reads the type 519 resource beside the type 517 resource of the same id and requires that the
// facts stored in both agree.
TEST_F(Zvres, FontDescriptionsAgreeWithTheMetrics) {
  for (const FontCase& c : FontCases()) {
    SCOPED_TRACE("type 519 id " + std::to_string(c.id));
    const FaceRow& f = *c.face;
    const Span d = Resource(module_, 519, c.id);
    const Span m = Resource(module_, 517, c.id);
    ASSERT_TRUE(d && m);
    EXPECT_GE(d.size, 228u);
    EXPECT_LE(d.size, 332u);
    EXPECT_EQ(d.size, d.u32(0)) << "cjThis";
    EXPECT_EQ(0u, d.u32(4));
    // The four offsets count from the start of the resource, so each must be smaller than its
    // size.
    for (size_t at : {8u, 12u, 16u, 20u}) EXPECT_LT(d.u32(at), d.size) << "string offset at " << at;
    EXPECT_EQ(f.name, d.wtext(d.u32(8)));
    EXPECT_EQ(f.name, d.wtext(d.u32(16)));
    EXPECT_EQ(std::string("VKX/Page ") + f.name, d.wtext(d.u32(20)));
    EXPECT_EQ(f.charSet, d.u8(44));
    const bool variable = f.pitchFamily & 1;
    // Pitch is coded differently from the metrics: 2 for variable and 1 for fixed, below the same
    // family bits. So 0x11 there becomes 0x12 here, and 0x30 becomes 0x31.
    EXPECT_EQ((f.pitchFamily & 0xF0) | (variable ? 2 : 1), d.u8(45));
    EXPECT_EQ(m.u16(18), d.u16(46));
    EXPECT_EQ(variable ? 0x00082838u : 0x00483838u, d.u32(48));
    // Italic is bit 0 and bold is 0x20, so a bold italic face has 0x21.
    EXPECT_EQ((c.italic ? 1 : 0) | (c.bold ? 0x20 : 0), d.u16(52));
    EXPECT_EQ(2, d.u16(54));
    EXPECT_EQ(f.units, d.s16(56));
    EXPECT_EQ(8, d.s16(58));
    EXPECT_EQ(m.u8(32), d.u8(108));
    EXPECT_EQ(m.u8(33), d.u8(109));
    // Here the default character is an absolute code, while the metrics store its distance from
    // the first character.
    EXPECT_EQ(m.u8(32) + m.u8(34), d.u8(110));
    EXPECT_EQ(32, d.u8(111));
    EXPECT_EQ(0, d.u16(112));
    EXPECT_EQ(0xFFFF, d.u16(114));
    EXPECT_EQ(d.u8(110), d.u16(116));
    EXPECT_EQ(32, d.u16(118));
    EXPECT_EQ(1u, d.u32(120));
    EXPECT_EQ(300u, d.u32(128));
    EXPECT_EQ(300u, d.u32(132));
    EXPECT_EQ(1u, d.u32(140));
    EXPECT_EQ("Unkn", std::string(reinterpret_cast<const char*>(d.p + 160), 4));
    EXPECT_EQ(0u, d.u32(164)) << "no kerning pairs";
    // Offset of the data for simulated styles. Only the ZAVRO faces have it, and they are the ones
    // listed without an italic.
    const uint32_t sim = d.u32(24);
    if (Zavro(f)) {
      ASSERT_NE(0u, sim);
      ASSERT_LE(sim + 12, d.size);
      EXPECT_EQ(0u, d.u32(sim));
      // Offsets inside this part count from its own start. The three dwords take 12 bytes, so the
      // first block follows at 12 and the next at 32.
      EXPECT_EQ(12u, d.u32(sim + 4));
      EXPECT_EQ(32u, d.u32(sim + 8));
      EXPECT_LE(sim + 32 + 20, d.size) << "the bold-italic block lies inside";
    } else {
      EXPECT_EQ(0u, sim);
    }
  }
}

std::string RunCommand(const std::string& cmd) { return zv_test::ShellOutput(cmd); }

// Compares the width tables with advances that a Python script reads from the font files, so the
// expected numbers do not come from the generator itself.
TEST_F(Zvres, WidthsEqualTheFontFilesReadByAnIndependentReader) {
  // Without ZV_SOURCE_DIR the source tree is taken to be the parent of the working directory.
  const std::filesystem::path src = std::getenv("ZV_SOURCE_DIR") ? std::getenv("ZV_SOURCE_DIR") : "..";
  std::ifstream list(src / "tools/zvresgen/fonts.txt");
  ASSERT_TRUE(list);
  std::map<int, std::string> files;
  std::string line;
  while (std::getline(list, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ss(line);
    int id;
    std::string package, file;
    // The columns are id, package and file; the package is read only to get past it.
    ss >> id >> package >> file;
    files[id] = file;
  }
  std::string args;
  std::map<int, const FaceRow*> faces;
  // Fixed-pitch faces have no width table and are left out. Each argument is
  // id:charset:first:file, and at() throws when the font list lacks an id.
  for (const FontCase& c : FontCases())
    if (c.face->pitchFamily & 1) {
      faces[c.id] = c.face;
      args += " " + std::to_string(c.id) + ":" + std::to_string(c.face->charSet) + ":" +
              std::to_string(c.face->first) + ":" + files.at(c.id);
    }
  ASSERT_EQ(69u, faces.size());
  const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  std::istringstream out(RunCommand(python + " " + (src / "resources/tests/font_advances.py").string() + args));
  int checked = 0;
  // The script's lines hold an id, the font's units per em, and then one advance for each code
  // from the first on.
  while (std::getline(out, line)) {
    std::istringstream ss(line);
    int id;
    long upem;
    ss >> id >> upem;
    const FaceRow& f = *faces.at(id);
    const Span m = Resource(module_, 517, id);
    ASSERT_TRUE(m);
    long adv;
    for (int code = f.first; ss >> adv; ++code) {
      // Scales to master units and rounds halves up in whole numbers. An advance of 333 at 1000
      // units per em gives (333 * 2048 * 2 + 1000) / 2000 = 682.
      const long want = (adv * f.units * 2 + upem) / (2 * upem);
      ASSERT_EQ(want, m.u16(58 + 2 * (code - f.first))) << "id " << id << " code " << code;
    }
    // The extra entry behind the last code is the default character's width.
    EXPECT_EQ(m.u16(58 + 2 * m.u8(34)), m.u16(58 + 2 * (256 - f.first))) << "id " << id;
    ++checked;
  }
  // The loop runs once per output line, so a script that printed nothing would otherwise pass
  // unnoticed.
  EXPECT_EQ(69, checked) << "the reader gave too few faces (is python3-fonttools installed?)";
}

TEST_F(Zvres, TranslationTables) {
  struct Case {
    int id, size, kind, first, last;
  };
  // Kind 1 stores one byte per code: 4 + 129 = 133 bytes for 0x7F to 0xFF. Kind 0 stores 16-bit
  // offsets to strings of varying length.
  for (const Case& c : {Case{1, 477, 0, 0x7F, 0xFF}, Case{2, 133, 1, 0x7F, 0xFF}, Case{3, 823, 0, 0x60, 0x9F},
                        Case{10, 133, 1, 0x7F, 0xFF}}) {
    SCOPED_TRACE("type 518 id " + std::to_string(c.id));
    const Span t = Resource(module_, 518, c.id);
    ASSERT_TRUE(t);
    EXPECT_EQ(static_cast<size_t>(c.size), t.size);
    EXPECT_EQ(c.kind, t.u16(0));
    EXPECT_EQ(c.first, t.u8(2));
    EXPECT_EQ(c.last, t.u8(3));
    const std::string gs = "\x1D";
    // The next byte expected from the extra set in table 3. It moves on only for codes printed
    // from that set.
    unsigned next = 0x20;
    for (int code = c.first; code <= c.last; ++code) {
      std::string out;
      if (c.kind == 1) {
        out = std::string(1, static_cast<char>(t.u8(4 + code - c.first)));
      } else {
        // A string runs from its own offset to that of the next code, so the table needs one more
        // offset than it has codes. Table 3 has 64 codes, hence 65 offsets, and its strings start
        // at 4 + 130 = 134.
        const size_t a = t.u16(4 + 2 * (code - c.first)), b = t.u16(4 + 2 * (code - c.first + 1));
        ASSERT_LE(a, b);
        ASSERT_LE(b, t.size);
        out.assign(reinterpret_cast<const char*>(t.p + a), b - a);
      }
      SCOPED_TRACE("code " + std::to_string(code));
      if (c.id == 1) {
        // Four codes of table 1 are sent as another byte after a selection of symbol set 0, such
        // as 0x95 as 0xF9. The other codes of that table give a single byte.
        const std::map<int, int> special = {{0x95, 0xF9}, {0xB1, 0xF1}, {0xB7, 0xFA}, {0xF7, 0xF6}};
        if (special.count(code))
          EXPECT_EQ(gs + "0;0mcF" + gs + "0;0ssF" + std::string(1, static_cast<char>(special.at(code))) + gs + "1;0mcF",
                    out);
        else
          EXPECT_EQ(1u, out.size());
      } else if (c.id == 3) {
        // These are 1 + 11 + 12 + 1 = 25 codes, which take the bytes 0x20 to 0x38 in turn.
        const bool fromSet = code == 0x60 || (code >= 0x82 && code <= 0x8C) || (code >= 0x91 && code <= 0x9C) || code == 0x9F;
        if (fromSet)
          EXPECT_EQ(gs + "0;0mcF" + gs + "16384;0ssF" + std::string(1, static_cast<char>(next++)) + gs + "1;0mcF", out);
        else if (code >= 0x61 && code <= 0x7E)
          EXPECT_EQ(std::string(1, static_cast<char>(code)), out);
        else
          EXPECT_EQ(".", out);
      } else {
        ASSERT_EQ(1u, out.size());
        const unsigned char b = static_cast<unsigned char>(out[0]);
        // Below 0xA0 the two byte tables differ only in their filler, a full stop in table 2 and a
        // bar in table 10. From 0xA0 on only the length is checked.
        if (code < 0xA0) {
          EXPECT_EQ(c.id == 2 ? '.' : '|', b);
        }
      }
    }
    if (c.id == 3) {
      EXPECT_EQ(0x39u, next) << "one byte from 0x20 to 0x38";
    }
  }
}

// The code page 1252 byte of a Unicode character through glibc's iconv, or
// -1 when it has none.
int Cp1252Byte(unsigned u) {
  iconv_t cd = iconv_open("CP1252", "UTF-32LE");
  // A value of its own for a converter that cannot be opened, so it is not taken for a character
  // without a byte.
  if (cd == reinterpret_cast<iconv_t>(-1)) return -2;
  uint8_t in[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16), 0};
  char out[4];
  char* ip = reinterpret_cast<char*>(in);
  char* op = out;
  size_t il = 4, ol = 4;
  const size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  // Three of the four output bytes must be left, meaning that exactly one was written.
  return r == static_cast<size_t>(-1) || ol != 3 ? -1 : static_cast<unsigned char>(out[0]);
}

// Checks a map from Unicode runs to glyph handles: a 16-byte header, 18 run entries of 8 bytes,
// then the handles.
TEST_F(Zvres, GlyphSetMapRunsAndHandles) {
  const Span g = Resource(module_, 520, 437);
  ASSERT_TRUE(g);
  // The parts add up: 16 + 18 * 8 = 160 bytes before the handles, and 224 handles of 4 bytes make
  // 1056.
  EXPECT_EQ(1056u, g.size);
  EXPECT_EQ(160u, g.u32(0));
  EXPECT_EQ(0u, g.u32(4));
  EXPECT_EQ(224u, g.u32(8));
  ASSERT_EQ(18u, g.u32(12));
  const unsigned runs[18][2] = {{0x20, 0x81},     {0x8D, 0x90},     {0x9D, 0x9E},     {0xA0, 0xFF},
                                {0x152, 0x153},   {0x160, 0x161},   {0x178, 0x178},   {0x192, 0x192},
                                {0x2C6, 0x2C6},   {0x2DC, 0x2DC},   {0x2013, 0x2014}, {0x2018, 0x201A},
                                {0x201C, 0x201E}, {0x2020, 0x2022}, {0x2026, 0x2026}, {0x2030, 0x2030},
                                {0x2039, 0x203A}, {0x2122, 0x2122}};
  // The stored positions are not offsets into the resource. They have meaning only relative to the
  // first run's position, which stands for byte 160.
  const uint32_t base = g.u32(16 + 4);
  unsigned total = 0;
  for (int r = 0; r < 18; ++r) {
    const size_t e = 16 + 8 * r;
    EXPECT_EQ(runs[r][0], g.u16(e));
    const unsigned count = g.u16(e + 2);
    EXPECT_EQ(runs[r][1] - runs[r][0] + 1, count);
    const size_t at = 160 + (g.u32(e + 4) - base);  // the readers' rebasing
    if (r == 0) {
      EXPECT_EQ(160u, at) << "U+0020";
    }
    ASSERT_LE(at + 4 * count, g.size);
    for (unsigned k = 0; k < count; ++k) {
      const unsigned u = runs[r][0] + k;
      // U+0080 to U+009F are expected to keep their own value as handle, without a conversion. The
      // rest must match code page 1252, where U+0152 is byte 0x8C.
      const int want = (u >= 0x80 && u < 0xA0) ? static_cast<int>(u) : Cp1252Byte(u);
      EXPECT_EQ(static_cast<uint32_t>(want), g.u32(at + 4 * k)) << "U+" << std::hex << u;
    }
    total += count;
  }
  // Adding the run lengths confirms the total stated in the header.
  EXPECT_EQ(224u, total);
}

TEST_F(Zvres, SymbolSetDefinition) {
  const Span s = Resource(module_, 600, 1);
  ASSERT_TRUE(s);
  ASSERT_EQ(104u, s.size);
  EXPECT_EQ(104, s.u16(0));
  const std::string head(reinterpret_cast<const char*>(s.p + 2), 16);
  // The number 86 in the second sequence equals the bytes behind these 16 and the two-byte size:
  // 104 - 18 = 86.
  EXPECT_EQ(std::string("\x1D" "1issF\x1D" "86;0dss{F"), head);
  const uint8_t def[8] = {0x00, 0x02, 0x40, 0x00, 0x00, 0x20, 0x00, 0x38};
  EXPECT_EQ(0, memcmp(def, s.p + 18, 8));
  EXPECT_EQ("ZAVRO_EXTENDED.ANSI_EXTENDED", std::string(reinterpret_cast<const char*>(s.p + 26), 28));
  EXPECT_EQ(104u, 26 + 28 + 25 * 2u) << "25 two-byte entries end the resource";
}

// Checks the header, follows the lists of both screen sets for several resolutions, and then
// counts the cell values in each matrix reached.
TEST_F(Zvres, ScreenTableHeaderRecordsAndMatrices) {
  const Span t = Resource(module_, 525, 99);
  ASSERT_TRUE(t);
  ASSERT_GT(t.size, 131072u) << "the screens, then the colour data";
  EXPECT_EQ("ZVTT", std::string(reinterpret_cast<const char*>(t.p), 4));
  EXPECT_EQ(16, t.u16(4));
  EXPECT_EQ(1024, t.u16(6));
  EXPECT_EQ(44u, t.u32(8));
  EXPECT_EQ(0u, t.u32(12));
  const size_t p = 16;
  // Distance from this block to the first set, which puts that set at 16 + 64 = 80.
  EXPECT_EQ(64, t.s16(p));
  EXPECT_EQ(5, t.s16(p + 2));
  EXPECT_EQ(6278300u, t.u32(p + 4));
  EXPECT_EQ(2716000u, t.u32(p + 8));
  EXPECT_EQ(2432500u, t.u32(p + 12));
  EXPECT_EQ(0, t.s16(p + 16)) << "level code";
  EXPECT_EQ(8u, t.u32(p + 32));
  EXPECT_EQ(0x2BFFu, t.u32(p + 52)) << "option word";
  // The gap between the second list and the colour data must be zero up to 131072.
  for (size_t z = 128272; z < 131072; ++z) ASSERT_EQ(0, t.u8(z)) << "offset " << z;

  // The players' walk: p := block + word 0, and + the word at p for the
  // second set; the list at the dword p + 8, ended by resolution 0.
  struct Want {
    // Offset of the matrix from the start of the resource; its cells are one byte each.
    uint32_t matrix;
    int param, w, h, level;
  };
  // Returns the offset of the chosen 16-byte record, or 0 when the list runs out of the resource
  // or does not end in time.
  auto walk = [&](int set, int resolution, int index) -> size_t {
    size_t q = p + t.s16(p);
    // The second set lies a further 16 bytes on, at 96.
    if (set == 1) q += t.s16(q);
    size_t e = t.u32(q + 8);
    // At most 16 entries are visited, so a list without its closing entry cannot keep the loop
    // running.
    for (int guard = 0; guard < 16; ++guard, e += 16) {
      if (e + 16 > t.size) return 0;
      const int res = t.u16(e);
      // The closing entry also serves as the default: a resolution that is not listed gets its
      // records.
      if (res == resolution || res == 0) {
        const unsigned count = t.u16(e + 2);
        // An index beyond the entry's record count falls back to record 0.
        return t.u32(e + 4) + 16 * (static_cast<unsigned>(index) < count ? index : 0);
      }
    }
    return 0;
  };
  // The level is the cell count divided by 256: 96 * 96 / 256 = 36 and 192 * 64 / 256 = 48. The
  // 450 dpi rows try the fallback and expect the same records as 300 dpi.
  const std::map<int, std::array<Want, 3>> sets[2] = {
      {{300, {{{73072, 71, 96, 96, 36}, {73072, 71, 96, 96, 36}, {56688, 53, 128, 128, 64}}}},
       {600, {{{98672, 106, 128, 128, 64}, {98672, 106, 128, 128, 64}, {82288, 53, 128, 128, 64}}}},
       {1200, {{{121456, 170, 80, 80, 25}, {121456, 170, 80, 80, 25}, {115056, 85, 80, 80, 25}}}},
       {450, {{{73072, 71, 96, 96, 36}, {73072, 71, 96, 96, 36}, {56688, 53, 128, 128, 64}}}}},
      {{300, {{{12400, 71, 144, 48, 27}, {12400, 71, 144, 48, 27}, {112, 53, 192, 64, 48}}}},
       {600, {{{31600, 106, 192, 64, 48}, {31600, 106, 192, 64, 48}, {19312, 53, 192, 64, 48}}}},
       {1200, {{{50288, 268, 80, 80, 25}, {50288, 268, 80, 80, 25}, {43888, 189, 80, 80, 25}}}},
       {450, {{{12400, 71, 144, 48, 27}, {12400, 71, 144, 48, 27}, {112, 53, 192, 64, 48}}}}}};
  // The dword at +8 of each set, at 80 and at 96, is where its resolution list starts.
  EXPECT_EQ(128144u, t.u32(80 + 8));
  EXPECT_EQ(128208u, t.u32(96 + 8));
  for (int set = 0; set < 2; ++set)
    for (const auto& [res, wants] : sets[set])
      for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("set " + std::to_string(set) + " at " + std::to_string(res) + " dpi, record " + std::to_string(i));
        const size_t r = walk(set, res, i);
        // The records lie between the matrices and the first list. The lower bound also catches
        // the 0 that walk returns on failure.
        ASSERT_GE(r, 127856u);
        ASSERT_LT(r, 128144u);
        EXPECT_EQ(0u, t.u32(r));
        EXPECT_EQ(wants[i].matrix, t.u32(r + 4));
        EXPECT_EQ(wants[i].param, t.u16(r + 8));
        EXPECT_EQ(wants[i].w, t.u16(r + 10));
        EXPECT_EQ(wants[i].h, t.u16(r + 12));
        EXPECT_EQ(0, t.u8(r + 14));
        EXPECT_EQ(wants[i].level, t.u8(r + 15));
        // Every level exactly as often as the level parameter says.
        const size_t m = t.u32(r + 4), n = static_cast<size_t>(wants[i].w) * wants[i].h;
        ASSERT_GE(m, 112u);
        // The whole matrix must end before the records begin.
        ASSERT_LE(m + n, 127856u);
        std::array<int, 256> hist{};
        for (size_t k = 0; k < n; ++k) ++hist[t.u8(m + k)];
        // An even spread makes each of the 256 thresholds equally common, so a matrix of 80 by 80
        // holds every value 25 times.
        for (int level = 0; level < 256; ++level) ASSERT_EQ(wants[i].level, hist[level]) << "level " << level;
      }
}

// The colour data behind the screens, walked as the colour player reads it:
// the data block T (header + word 0), the object data at T + the u32 at T+16,
// its LUT and tone directories; every LUT block of grid 17 carries the ink
// model's values, checked at grid points worked out by hand.
TEST_F(Zvres, ColourTableBehindTheScreens) {
  const Span t = Resource(module_, 525, 99);
  ASSERT_TRUE(t);
  const size_t T = 16 + t.s16(16);
  ASSERT_EQ(80u, T);
  // The second screen set keeps its step word 16 (read by nobody; the walk
  // to it uses the first set's); its flag word 2 makes the object data lie
  // behind the screens.
  EXPECT_EQ(16, t.u16(T + 16));
  // This word is the upper half of the dword read next: 2 * 65536 + 16 = 0x20010.
  EXPECT_EQ(2, t.u16(T + 18));
  const size_t pos = t.u32(T + 16);
  ASSERT_EQ(0x20010u, pos);
  // Offsets in the colour data count from T, not from the start of the resource: 80 + 0x20010 =
  // 131168, just past the screens.
  const size_t D = T + pos;
  ASSERT_GE(D, 131072u);
  EXPECT_EQ(0, t.u8(D + 0)) << "default curve set";
  EXPECT_EQ(1, t.u8(D + 1)) << "curve-set flag: set 0 only";
  EXPECT_EQ(4, t.u8(D + 2)) << "default variant";
  const int variants = t.u8(D + 4), modes = t.u8(D + 6);
  EXPECT_EQ(8, variants);
  EXPECT_EQ(0, t.u8(D + 5)) << "default mode";
  EXPECT_EQ(5, modes);
  // The LUT directory has one dword for each pair of mode and variant, 5 * 8 = 40; the tone
  // directory has one for each variant.
  const size_t lutDir = T + t.u32(D + 8), toneDir = T + t.u32(D + 12);
  ASSERT_LE(lutDir + 4 * modes * variants, t.size);
  ASSERT_LE(toneDir + 4 * variants, t.size);
  for (int x = 0; x < variants; ++x) {
    const size_t curves = T + t.u32(toneDir + 4 * x);
    ASSERT_LE(curves + 1024, t.size);
    // 1024 bytes are four curves of 256 entries, and each maps a value to itself.
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(i & 0xFF, t.u8(curves + i)) << "identity tone curves";
  }
  // Class bytes by (mode, variant): the objects' defaults are images (mode
  // 0, variant 4), fills (mode 0, variant 5) and text (mode 1, variant 5).
  auto block = [&](int k, int x) { return T + t.u32(lutDir + 4 * (k * variants + x)); };
  EXPECT_EQ(0x00, t.u8(block(0, 4) + 2));
  EXPECT_EQ(0x40, t.u8(block(0, 5) + 2));
  EXPECT_EQ(0x01, t.u8(block(1, 5) + 2));
  EXPECT_EQ(0x01, t.u8(block(1, 4) + 2));
  // 17 steps on each of three axes make 4913 grid points per ink.
  constexpr int n = 17, n3 = n * n * n;
  struct Point {
    int r, g, b;  // grid indexes; the inputs are 0, 15, 31, ... 255
    int c, m, y, k;
  };
  // c0 = 1 - r (fractions), K = min(c0, m0, y0)^2, C = (c0 - K) / (1 - K):
  // grey 127 (index 8): c0 = 128/255, K = 0.25196 -> 64, C = 0.33421 -> 85;
  // (0, 191, 191): K = (64/255)^2 -> 16, C 255, M = (0.25098 - 0.06299) /
  // 0.93701 -> 51.
  const Point points[] = {{0, 0, 0, 0, 0, 0, 255},       {16, 16, 16, 0, 0, 0, 0},   {8, 8, 8, 85, 85, 85, 64},
                          {16, 0, 0, 0, 255, 255, 0},    {0, 16, 0, 255, 0, 255, 0}, {0, 0, 16, 255, 255, 0, 0},
                          {0, 12, 12, 255, 51, 51, 16}};
  for (int k = 0; k < modes; ++k)
    for (int x = 0; x < variants; ++x) {
      const size_t b = block(k, x);
      // A block is 20 header bytes and four ink planes: 20 + 4 * 4913 = 19672.
      ASSERT_LE(b + 19672, t.size);
      ASSERT_EQ(17, t.u8(b + 1)) << "grid";
      for (const Point& q : points) {
        // Blue varies fastest and red slowest: point (8, 8, 8) has index (8 * 17 + 8) * 17 + 8 =
        // 2456. The four inks of a point lie n3 bytes apart, in the order C, M, Y, K.
        const size_t at = b + 20 + (q.r * n + q.g) * n + q.b;
        SCOPED_TRACE("grid point " + std::to_string(q.r) + "," + std::to_string(q.g) + "," + std::to_string(q.b));
        EXPECT_EQ(q.c, t.u8(at));
        EXPECT_EQ(q.m, t.u8(at + n3));
        EXPECT_EQ(q.y, t.u8(at + 2 * n3));
        EXPECT_EQ(q.k, t.u8(at + 3 * n3));
      }
    }
}

TEST_F(Zvres, TexturesAreGreyBmpFilesEqualToThoseOfZvbmp) {
  HMODULE bmp = zvtest::LoadDataModule("zvbmp");
  ASSERT_NE(nullptr, bmp);
  for (int id = 1; id <= 4; ++id) {
    SCOPED_TRACE("type 1001 id " + std::to_string(id));
    const Span t = Resource(module_, 1001, id);
    ASSERT_TRUE(t);
    const int side = id == 4 ? 256 : 128;
    // The header, palette and pixels of the smaller files take 1078 + 128 * 128 = 17462 bytes; the
    // stated sizes are two bytes more.
    EXPECT_EQ(id == 4 ? 66616u : 17464u, t.size);
    EXPECT_EQ("BM", std::string(reinterpret_cast<const char*>(t.p), 2));
    // These resources keep the BMP file header, unlike type 2 bitmaps, so the pixel offset is 14 +
    // 40 + 256 * 4 = 1078 and the info header starts at 14.
    EXPECT_EQ(1078u, t.u32(10));
    EXPECT_EQ(40u, t.u32(14));
    EXPECT_EQ(static_cast<uint32_t>(side), t.u32(18));
    EXPECT_EQ(static_cast<uint32_t>(side), t.u32(22));
    EXPECT_EQ(8, t.u16(28));
    EXPECT_EQ(0u, t.u32(30));
    EXPECT_EQ(2834u, t.u32(38));
    EXPECT_EQ(2834u, t.u32(42));
    // Palette entry i has blue, green and red all equal to i, so a pixel byte is its own grey
    // value.
    for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ((i << 16) | (i << 8) | i, t.u32(54 + 4 * i)) << "palette " << i;
    long sum = 0;
    int lo = 255, hi = 0;
    // Both side lengths are multiples of 4, so the 8-bit rows have no padding and the pixels can
    // be read as one run.
    for (int k = 0; k < side * side; ++k) {
      const int v = t.u8(1078 + k);
      sum += v, lo = std::min(lo, v), hi = std::max(hi, v);
    }
    // Mean and full range are set only for textures 2 and 4.
    if (id == 2 || id == 4) {
      EXPECT_NEAR(id == 2 ? 188 : 199, static_cast<double>(sum) / (side * side), 3.0);
      EXPECT_EQ(0, lo);
      EXPECT_EQ(255, hi);
    }
    // Compares copies of the whole contents, the trailing bytes included.
    EXPECT_EQ(t.bytes(), Resource(bmp, 1001, id).bytes()) << "zvbmp's copy";
  }
  // Freed only after the last span into that module has been used.
  FreeLibrary(bmp);
}

// Asks for ids and types that must be absent, then counts the names. With 88 cases checked one by
// one in the tests above, a count of 88 leaves no room for extra entries.
TEST_F(Zvres, LookupsThatMustFail) {
  EXPECT_FALSE(Resource(module_, 517, 9));
  EXPECT_FALSE(Resource(module_, 529, 99));
  EXPECT_FALSE(Resource(module_, 531, 1));
  EXPECT_FALSE(Resource(module_, 519, 2045));
  EXPECT_FALSE(Resource(module_, 519, 2005));
  EXPECT_FALSE(Resource(module_, 517, 86));
  EXPECT_EQ(88u, zvtest::Names(module_, 517).size());
  EXPECT_EQ(88u, zvtest::Names(module_, 519).size());
  EXPECT_TRUE(Resource(module_, 16, 1)) << "version resource";
}

}  // namespace
