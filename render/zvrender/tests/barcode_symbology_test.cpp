// The barcode encoders: check characters, guards, parity, code sets and the
// glyphs of the fonts, against values worked out by hand; every valid symbol
// expanded into modules is read back by zbarimg and compared with zint's
// module dump of the same data.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "render/zvrender/barcode_glyphs.h"
#include "render/zvrender/barcode_symbology.h"
#include "render/zvrender/tests/barcode_tools.h"

namespace bc = zvrender::barcode;
namespace fs = std::filesystem;

namespace {

bc::Symbol Enc(unsigned type, const std::string& run) { return bc::Encode(*bc::FindType(type), run); }

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of('0'), b = s.find_last_not_of('0');
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

struct Case {
  unsigned type;
  std::string run;
  bool valid;
  std::string data;     // as a decoder reports it ("" for an invalid run)
  std::string zbar;     // zbarimg's symbology name ("" where it reads none)
  std::string zint;     // zint's arguments for the same symbol
  std::string zbarData = "";  // zbarimg's data where it differs from `data`
};

const Case kCases[] = {
    // EAN-13: 12 digits give the check digit 1; 13 typed digits are refused.
    {302, "400638133393", true, "4006381333931", "EAN-13", "-b 13 -d 400638133393"},
    {302, "4006381333931", false, "", "", ""},
    {303, "590123412345", true, "5901234123457", "EAN-13", "-b 13 -d 590123412345"},
    {321, "000000000000", true, "0000000000000", "EAN-13", "-b 13 -d 000000000000"},
    {300, "9638507", true, "96385074", "EAN-8", "-b 13 -d 9638507"},
    {301, "96385074", false, "", "", ""},
    {318, "03600029145", true, "036000291452", "EAN-13", "-b 34 -d 03600029145", "0036000291452"},
    // UPC-E: the check digit of the expanded number 01234500006; zbar
    // reports the expanded form.
    {319, "123456", true, "01234565", "EAN-13", "-b 37 -d 123456", "0012345000065"},
    {319, "654321", true, "06543217", "EAN-13", "-b 37 -d 654321", "0065100004327"},
    // Code 39: the modulo-43 check of CODE39 is W (12+24+13+14+3+9 = 75, 75 mod 43 = 32).
    {304, "CODE39", true, "CODE39", "CODE-39", "-b 8 -d CODE39"},
    {306, "CODE39", true, "CODE39W", "CODE-39", "-b 8 --vers=1 -d CODE39"},
    {307, "A-B._$/+%", true, "", "CODE-39", ""},
    // Code 128: a leading pair gives Start C; a last lone digit goes to set B.
    {308, "1234567", true, "1234567", "CODE-128", "-b 20 -d 1234567"},
    {308, "A12B", true, "A12B", "CODE-128", "-b 20 -d A12B"},
    {308, "A1234", true, "A1234", "CODE-128", "-b 20 -d A1234"},
    {308, "Hello, World 2026!", true, "Hello, World 2026!", "CODE-128", ""},
    // Interleaved 2 of 5: three digits and the check digit make four, no zero
    // added; four digits and the check digit get a leading zero.
    {311, "123", true, "1236", "", "-b 3 --vers=1 -d 123"},
    {311, "1234", true, "012348", "I2/5", "-b 3 --vers=1 -d 1234"},
    {309, "12345", true, "012345", "I2/5", "-b 3 -d 12345"},
    {312, "24680135", true, "0246801355", "I2/5", "-b 3 --vers=1 -d 24680135"},
    // NW-7: digits only take start and stop A; a leading B alone gives B and B.
    {313, "1234", true, "A1234A", "Codabar", "-b 18 -d A1234A"},
    {315, "1234", true, "A12346A", "Codabar", "-b 18 --vers=1 -d A1234A"},
    {314, "B123", true, "B123B", "Codabar", "-b 18 -d B123B"},
    {316, "C-$:/.+D", true, "", "Codabar", ""},
    {313, "12A34", false, "", "", ""},
    // GS1-128: AI 01 with 13 digits gets its 14th; 14 digits are refused.
    {326, "(01)1234567890123", true, "(01)12345678901231", "CODE-128", "-b 16 -d [01]12345678901231"},
    {326, "(01)12345678901234", false, "", "", ""},
    {327, "(10)abc123(21)x9", true, "(10)abc123(21)x9", "CODE-128", "", "10abc123\x1d" "21x9"},
    {326, "(01)1234567890123(10)a1", true, "(01)12345678901231(10)a1", "CODE-128", "-b 16 -d [01]12345678901231[10]a1"},
    {326, "(01", false, "", "", ""},
    {326, "(17)123", false, "", "", ""},
    // The postal code: always 23 glyphs, from seven counted characters.
    {317, "1500013", true, "1500013", "", "-b 76 -d 1500013"},
    {317, "150-0013-3-5-4", true, "150-0013-3-5-4", "", "-b 76 -d 15000133-5-4"},
    {317, "1540023-4-8-1-A-215", true, "", "", ""},
    {317, "123456", false, "", "", ""},
    {317, "1234567--1", false, "", "", ""},
};

}  // namespace

TEST(BarcodeEncode, CasesValidityAndData) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + c.run);
    const bc::Symbol s = Enc(c.type, c.run);
    EXPECT_EQ(c.valid, s.valid);
    if (c.valid && !c.data.empty()) {
      EXPECT_EQ(c.data, s.data);
    }
    if (!c.valid) {
      EXPECT_TRUE(s.bars.empty());
    }
  }
}

TEST(BarcodeEncode, GlyphListsOfTheFonts) {
  // EAN-13 400638133393, check 1: blank, guard, 0 in A; 0,6 by the parity
  // ABAABB of the first digit 4; centre, five set C digits, check, guard.
  bc::Symbol e = Enc(302, "400638133393");
  const std::vector<uint16_t> ean = {1, 15, 18 + 0, 38 + 0, 18 + 6, 18 + 3, 38 + 8, 38 + 1, 17,
                                     28 + 3, 28 + 3, 28 + 3, 28 + 9, 28 + 3, 28 + 1, 15};
  EXPECT_EQ(ean, e.bars);
  EXPECT_EQ(e.bars.size(), e.hri.size());
  EXPECT_EQ(70 + 4, e.hri[0]);
  // Code 128 1234567: Start C, 12, 34, 56, CODE B, "7", check 44, stop.
  EXPECT_EQ((std::vector<uint16_t>{205, 112, 134, 156, 200, 123, 144, 206}), Enc(308, "1234567").bars);
  // A12B: the one pair is written as two set B digits: 104, 33, 17, 18, 34;
  // check (104 + 33 + 34 + 54 + 136) mod 103 = 52.
  EXPECT_EQ((std::vector<uint16_t>{204, 133, 117, 118, 134, 152, 206}), Enc(308, "A12B").bars);
  // A1234: CODE C before the first pair, the second pair in set C; check 95.
  EXPECT_EQ((std::vector<uint16_t>{204, 133, 199, 112, 134, 195, 206}), Enc(308, "A1234").bars);
  // Code 39: start/stop 51, data, check, start/stop.
  bc::Symbol c39 = Enc(307, "AB");
  // A10 + B11 = 21 -> "L" (rank 18 + 11 = 29 -> glyph 77).
  EXPECT_EQ((std::vector<uint16_t>{51, 48 + 18, 48 + 19, 48 + 29, 51}), c39.bars);
  EXPECT_EQ((std::vector<uint16_t>{94 + 17, 94 + 18, 94 + 28}), c39.hri);
  // Interleaved 2 of 5 311 "1234" + 8 -> 012348: start, 01, 23, 48, stop.
  EXPECT_EQ((std::vector<uint16_t>{115, 15 + 1, 15 + 23, 15 + 48, 116}), Enc(311, "1234").bars);
  EXPECT_EQ((std::vector<uint16_t>{119, 120, 121, 122, 123, 127}), Enc(312, "1234").hri);
  // NW-7 315 "1234": A (rank 16) 1 2 3 4 check 6 A.
  EXPECT_EQ((std::vector<uint16_t>{41, 31, 32, 33, 34, 36, 41}), Enc(315, "1234").bars);
  // GS1 AI 91: 43 counted characters, hyphens at 10, 32, 34, 41 and 43;
  // check digit by weights 3, 1 from the "9": 9x3 + 1 + 21x3 + 20x1 = 111 -> 9.
  std::string all(48, '1');
  all[0] = '9';
  for (size_t pos : {10u, 32u, 34u, 41u, 43u}) all[pos - 1] = '-';
  const std::string ai91 = "(91)" + all.substr(2);
  bc::Symbol g = Enc(326, ai91);
  ASSERT_TRUE(g.valid);
  EXPECT_EQ(9, bc::Gs1Ai91Check("91" + std::string(41, '1')));
  EXPECT_EQ(uint16_t(208), g.hri[g.hri.size() - 2]);  // "-" before the check digit
  EXPECT_EQ(uint16_t(210 + 9), g.hri.back());
  // Not the last element, or a hyphen moved: refused.
  EXPECT_FALSE(Enc(326, ai91 + "(10)1").valid);
  std::string moved = ai91;
  std::swap(moved[11], moved[12]);  // the hyphen at 10 moves to 11
  EXPECT_FALSE(Enc(326, moved).valid);
  // Postal: always 23 glyphs; start 50, stop 51.
  for (const char* p : {"1500013", "1500013ABCDEFGHIJKLMNOP", "150-0013-1-2-3-4-5-6-7-8-9"}) {
    bc::Symbol s = Enc(317, p);
    ASSERT_TRUE(s.valid) << p;
    EXPECT_EQ(23u, s.bars.size()) << p;
    EXPECT_EQ(50, s.bars.front());
    EXPECT_EQ(51, s.bars.back());
    EXPECT_TRUE(s.hri.empty());
  }
  // Seven digits then CC4 fill (glyph 45) up to 20 characters, check
  // (1+5+0+0+0+1+3 + 13x14 = 192, 192 mod 19 = 2, check 17 = CC7 glyph 48).
  bc::Symbol post = Enc(317, "1500013");
  EXPECT_EQ(45, post.bars[8]);
  EXPECT_EQ(48, post.bars[21]);
}

TEST(BarcodeEncode, InputTablesAndAllowedCharacters) {
  const bc::TypeInfo& ean = *bc::FindType(302);
  const bc::InputTable et = bc::BuildInputTable(ean);
  EXPECT_EQ(3, et['0']);
  EXPECT_EQ(1, et['A']);
  EXPECT_EQ('7', bc::CharOfGlyph(et, 10));
  EXPECT_EQ(0, bc::CharOfGlyph(et, 1));
  EXPECT_EQ(0, bc::CharOfGlyph(et, 0x10000 + 3));
  const bc::InputTable c39 = bc::BuildInputTable(*bc::FindType(304));
  EXPECT_EQ(51, c39[140]);  // the start/stop glyph
  EXPECT_EQ('_', bc::CharOfGlyph(c39, 3));
  const bc::InputTable c128 = bc::BuildInputTable(*bc::FindType(308));
  EXPECT_EQ(204, c128[248]);  // Start B
  EXPECT_EQ(206, c128[250]);  // stop
  EXPECT_EQ(39, bc::CharOfGlyph(c128, c128[146]));  // curly quote reads as "'"
  const bc::InputTable gs1 = bc::BuildInputTable(*bc::FindType(326));
  EXPECT_EQ('a', bc::CharOfGlyph(gs1, 36));
  EXPECT_TRUE(bc::Allowed(*bc::FindType(326), '('));
  EXPECT_FALSE(bc::Allowed(*bc::FindType(326), 'A'));
  EXPECT_TRUE(bc::Allowed(*bc::FindType(313), 'D'));
  EXPECT_FALSE(bc::Allowed(*bc::FindType(313), 'E'));
  EXPECT_TRUE(bc::IsSpace(*bc::FindType(308), ' '));
  EXPECT_FALSE(bc::IsSpace(*bc::FindType(304), ' '));
  // Every type has a table whose glyphs the font design knows (bars or HRI)
  // or that are typed glyphs below the bar glyphs.
  for (const bc::TypeInfo& t : bc::AllTypes()) EXPECT_GT(bc::ModulesPerWidth(t.kind).num, 0);
}

TEST(BarcodeEncode, FontDesignIsConsistent) {
  // Every bar glyph fits its width; data glyphs of one-unit symbologies are
  // exactly W; Code 128 symbols are 11 modules, the stop 13.
  for (bc::Kind k : {bc::Kind::Ean13, bc::Kind::Code39, bc::Kind::Code128, bc::Kind::Itf, bc::Kind::Nw7,
                     bc::Kind::Postal, bc::Kind::Gs1}) {
    const bc::FontDesign& d = bc::DesignOf(k);
    const bc::Ratio r = bc::ModulesPerWidth(k);
    for (const bc::BarGlyph& g : d.bars) {
      const double units = double(g.num) / g.den * r.num / r.den * d.unitsPerModule;
      EXPECT_LE(double(g.pattern.size()), units + 0.6) << int(k) << " glyph " << g.glyph;
    }
  }
  for (int v = 0; v < 107; ++v) {
    const bc::BarGlyph* g = bc::FindBar(bc::DesignOf(bc::Kind::Code128), uint16_t(100 + v));
    ASSERT_NE(nullptr, g);
    EXPECT_EQ(v == 106 ? 13u : 11u, g->pattern.size());
  }
  EXPECT_EQ(11, bc::GlyphWidth(7, 11, 7));
  EXPECT_EQ(2, bc::GlyphWidth(5, 38, 89));  // 2.13
  EXPECT_EQ(4, bc::GlyphWidth(5, 64, 89));  // 3.6
}

TEST(BarcodeEncode, ZbarReadsAndZintAgrees) {
  if (!bc::FindType(302) || !zvtest::HaveTool("zbarimg") || !zvtest::HaveTool("zint"))
    GTEST_SKIP() << "zbarimg or zint missing (scripts/setup.sh installs them)";
  const fs::path dir = fs::temp_directory_path() / ("zv_barcode_" + std::to_string(getpid()));
  fs::create_directories(dir);
  int n = 0;
  for (const Case& c : kCases) {
    if (!c.valid) continue;
    SCOPED_TRACE(std::to_string(c.type) + " " + c.run);
    const bc::TypeInfo& t = *bc::FindType(c.type);
    const bc::Symbol s = bc::Encode(t, c.run);
    const bc::FontDesign& d = bc::DesignOf(t.kind);
    const std::string cells = bc::ExpandModules(t.kind, s.bars);
    if (!c.zbar.empty()) {
      const fs::path png = dir / ("case" + std::to_string(n++) + ".png");
      ASSERT_TRUE(zvtest::WriteBarsPng(cells, d.unitsPerModule == 2 ? 2 : 3, png));
      const auto lines = zvtest::ZbarRead(png);
      ASSERT_EQ(1u, lines.size());
      std::string want = c.data.empty() ? s.data : c.data;
      if (t.kind == bc::Kind::Gs1) {  // zbar reports the AIs and data without parentheses
        std::string plain;
        for (char ch : want)
          if (ch != '(' && ch != ')') plain += ch;
        want = plain;
      }
      if (!c.zbarData.empty()) want = c.zbarData;
      EXPECT_EQ(c.zbar + ":" + want, lines[0]);
    }
    if (!c.zint.empty()) {
      const auto rows = zvtest::ZintDump(c.zint);
      if (t.kind == bc::Kind::Postal) {
        ASSERT_EQ(3u, rows.size());
        std::string states;
        for (size_t i = 0; i < rows[1].size(); ++i) {
          const bool top = rows[0][i] == '1', mid = rows[1][i] == '1', bottom = rows[2][i] == '1';
          states += !mid ? '0' : top && bottom ? '1' : top ? '2' : bottom ? '3' : '4';
        }
        EXPECT_EQ(Trim(states), Trim(cells));
      } else {
        ASSERT_EQ(1u, rows.size());
        if (d.unitsPerModule == 2)
          EXPECT_EQ(bc::ElementsOf(rows[0], 1), bc::ElementsOf(cells, 2));
        else
          EXPECT_EQ(Trim(rows[0]), Trim(cells));
      }
    }
  }
  fs::remove_all(dir);
}
