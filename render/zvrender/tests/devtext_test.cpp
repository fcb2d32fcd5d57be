// Device-font text: substitution, text runs, advance widths, escapement.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/base/strings.h"
#include "platform/module/module.h"
#include "render/zvrender/devfonts.h"
#include "render/zvrender/devtext.h"
#include "render/zvrender/tests/recorder_fixture.h"
#include "render/zvrender/tests/text_fixture.h"
#include "render/zvrender/text.h"

namespace {

using namespace zvrender;
namespace ss = zv::spoolstream;
using zvtest::AddDeviceFont;
using zvtest::BaseIfi;
using zvtest::RecorderPdev;
using zvtest::Row;
using zvtest::TestFont;

// These tests check when text is sent as a run of device-font codes and when as glyph bitmaps, and
// what such a run holds. A test adds device fonts to the device, draws through TextOut or calls
// WriteTextRun directly, then takes the recorded stream and picks out the records of one kind with
// Bodies. Font lookup, character codes, escapement and advance widths are checked by direct calls.
// Device fonts are numbered from 1 in the order they were added, and that number is also the iFace
// of a device font. The ANSI code page is shared by all tests, so the destructor sets it back.
struct DevPdev : RecorderPdev {
  // Resolution, flags and the device-font mode are set before the document and page start. The
  // final Take throws away the records written by those starts, so a test's first Take holds only
  // its own output.
  explicit DevPdev(DWORD renderFlags = kFlagGlyphCache | kFlagSubstituteDeviceFonts) : RecorderPdev(true, true) {
    p->page.resolutionX = p->page.resolutionY = 600;
    p->renderFlags = renderFlags;
    p->renderMode |= kModeDeviceFonts;
    StartVectorDoc(p);
    StartVectorPage(p);
    Take();
  }
  // Runs before the base class destructor, while p is still there to free the fonts from. Tests
  // that switch to code page 932 rely on the reset here; without it the next test would map
  // characters through the wrong table.
  ~DevPdev() {
    FreeDeviceFonts(p);
    zv::SetAnsiCodePage(1252);
  }
  // Draws with a clip object that restricts nothing. extra is a list of rectangles ended by an
  // empty one, and opaque is the area to fill with the back brush; either may be null.
  BOOL Draw(zv::ddi::Str& s, FONTOBJ* f, RECTL* extra = nullptr, RECTL* opaque = nullptr) {
    zv::ddi::Clip trivial;
    return TextOut(&so, &s, f, &trivial, extra, opaque, &fore, &back, nullptr, 0x0D0D);
  }
  zv::ddi::Brush fore{0x000000};
  zv::ddi::Brush back{0xFFFFFF};
};

// Copies out the bodies of one record type in stream order and passes over the others, so an empty
// result means that no such record was written.
template <class Body>
std::vector<Body> Bodies(const std::vector<ss::SpoolRecord>& recs) {
  std::vector<Body> out;
  for (auto& r : recs)
    if (auto* b = std::get_if<Body>(&r.body)) out.push_back(*b);
  return out;
}

// Handles are 0x100 plus the index and have no relation to the characters. When a run then shows
// 0x47 for G, the code must have come from the string and not from the handle. Positions step
// along x only: x0 = 100 and step = 30 put the third glyph at 160.
std::vector<GLYPHPOS> Glyphs(const std::u16string& text, LONG x0, LONG y, LONG step) {
  std::vector<GLYPHPOS> g;
  for (size_t i = 0; i < text.size(); ++i) g.push_back({HGLYPH(0x100 + i), nullptr, {LONG(x0 + step * LONG(i)), y}});
  return g;
}

// Replaces the whole selection word, so the style is the given bits and nothing left from BaseIfi.
IFIMETRICS Styled(BYTE charSet, USHORT selection) {
  IFIMETRICS m = BaseIfi(charSet);
  m.fsSelection = selection;
  return m;
}

// The result is the number in the comments beside the fonts, or 0 when no entry has the family
// name. A leading @ limits the search to vertical entries under the name without it. Among the
// entries left, the lowest style score wins, and a simulated bold finds entry 2 just as a real one
// does.
TEST(DeviceFonts, FindDeviceFontMatchesFamilyDirectionAndStyle) {
  DevPdev t;
  const FONTSIM sims{12, 32, 0};
  AddDeviceFont(t.p, 5, u"Courier", false, Styled(0, 0));                // 1
  AddDeviceFont(t.p, 6, u"Courier", false, Styled(0, FM_SEL_BOLD));      // 2
  AddDeviceFont(t.p, 7, u"Courier", false, Styled(0, FM_SEL_ITALIC), &sims);  // 3
  AddDeviceFont(t.p, 8, u"Mincho", false, Styled(128, 0));               // 4
  AddDeviceFont(t.p, 8, u"Mincho", true, Styled(128, 0));                // 5
  struct Case {
    std::u16string family;
    USHORT selection;
    FLONG sim;
    BYTE charSet;
    int expect;
  } cases[] = {
      {u"Courier", 0, 0, 0, 1},
      {u"Courier", FM_SEL_BOLD, 0, 0, 2},
      {u"Courier", 0, FO_SIM_BOLD, 0, 2},
      {u"Courier", FM_SEL_ITALIC, 0, 0, 3},
      {u"courier", 0, 0, 0, 0},   // case-sensitive
      {u"Courier", 0, 0, 2, 0},   // another charset scores 0xFFFF: still the only... lowest
      {u"Mincho", 0, 0, 128, 4},
      {u"@Mincho", 0, 0, 128, 5},  // only the vertical entry
      {u"@Courier", 0, 0, 0, 0},   // no vertical Courier
      {u"Minch", 0, 0, 128, 0},
  };
  for (auto& c : cases) {
    TestFont f(4, 4, 1, TRUETYPE_FONTTYPE | c.sim, c.family, Styled(c.charSet, c.selection));
    const int found = FindDeviceFont(t.p, f.font.get());
    // The 0 in the table is not used for this row. A foreign charset does not exclude an entry, it
    // only gives it the worst score, so the family match still yields a font.
    if (c.charSet == 2) {
      // Every candidate scores 0xFFFF; the first is taken.
      EXPECT_EQ(1, found);
      continue;
    }
    EXPECT_EQ(c.expect, found) << std::string(c.family.begin(), c.family.end()) << " " << c.selection;
  }
}

// Lower is better. A bold difference costs 16 and an italic one 32; a wanted bold or italic that
// the FONTSIM does not offer adds 1 or 2.
TEST(DeviceFonts, StyleScore) {
  const IFIMETRICS plain = Styled(0, 0), bold = Styled(0, FM_SEL_BOLD), italic = Styled(0, FM_SEL_ITALIC);
  const FONTSIM both{12, 32, 0}, none{0, 0, 0};
  TestFont f(4, 4, 1);
  TestFont simBold(4, 4, 1, TRUETYPE_FONTTYPE | FO_SIM_BOLD);
  TestFont simItalic(4, 4, 1, TRUETYPE_FONTTYPE | FO_SIM_ITALIC);
  EXPECT_EQ(0, DeviceFontStyleScore(&plain, &plain, nullptr, f.font.get()));
  IFIMETRICS other = Styled(128, 0);
  // The charset outweighs any style: the style parts used below add up to at most 16 + 1 + 32 + 2
  // = 51.
  EXPECT_EQ(0xFFFF, DeviceFontStyleScore(&plain, &other, nullptr, f.font.get()));
  EXPECT_EQ(16 + 1, DeviceFontStyleScore(&bold, &plain, nullptr, f.font.get()));
  EXPECT_EQ(16, DeviceFontStyleScore(&bold, &plain, &both, f.font.get()));
  // Bold matches bold, so the 16 is gone, but the 1 for the absent simulation remains.
  EXPECT_EQ(1, DeviceFontStyleScore(&bold, &bold, &none, f.font.get()));
  EXPECT_EQ(32 + 2, DeviceFontStyleScore(&italic, &plain, nullptr, f.font.get()));
  // The italic comes from the font object's simulation flag alone, as both metrics are plain; it
  // costs the same 32 as a real italic.
  EXPECT_EQ(32, DeviceFontStyleScore(&plain, &plain, &both, simItalic.font.get()));
  EXPECT_EQ(17, DeviceFontStyleScore(&plain, &plain, nullptr, simBold.font.get()));
}

// The font has the same family name as the device font, so TextOut sends the whole line as one
// run. The text mixes ASCII, Latin-1 letters and the euro sign, whose code 0x80 differs from its
// Unicode value.
TEST(DeviceFonts, SubstitutedLineIsARunOfCp1252Codes) {
  DevPdev t;
  AddDeviceFont(t.p, 41, u"Fixture Sans", false, BaseIfi());
  const std::u16string text = u"Gr\u00FC\u00DFe \u20AC";
  TestFont f(4, 4, 1, TRUETYPE_FONTTYPE, u"Fixture Sans", BaseIfi(), 0.05f);
  zv::ddi::Str s(Glyphs(text, 100, 200, 30), text, 3);
  s.rclBkGround = {100, 150, 310, 210};
  // The empty second rectangle ends the list, so exactly one bar is expected in the record.
  RECTL extra[2] = {{100, 205, 310, 207}, {0, 0, 0, 0}};
  RECTL opaque{90, 140, 320, 215};
  t.back.iSolidColor = 0x00FF00;
  ASSERT_TRUE(t.Draw(s, f.font.get(), extra, &opaque));
  auto recs = t.Take();
  auto runs = Bodies<ss::TextBody>(recs);
  ASSERT_EQ(1u, runs.size());
  const ss::TextBody& r = runs[0];
  EXPECT_FALSE(r.wide);
  EXPECT_EQ(41, r.fontSelector);
  EXPECT_EQ((ss::Rect{100, 150, 310, 210}), r.background);
  // Cell: (500, 0) and (0, 1000) at 0.05: 25 x 50 pixels.
  EXPECT_EQ(25, r.cellWidth);
  EXPECT_EQ(50, r.cellHeight);
  EXPECT_EQ(0, r.fontFlags);
  EXPECT_EQ(0, r.escapement);
  ASSERT_EQ(1u, r.bars.size());
  EXPECT_EQ((ss::Rect{100, 205, 310, 207}), r.bars[0]);
  ASSERT_TRUE(r.hasOpaque);
  EXPECT_EQ(0x00FF00u, r.opaqueColor);
  const uint16_t codes[] = {0x47, 0x72, 0xFC, 0xDF, 0x65, 0x20, 0x80};
  ASSERT_EQ(7u, r.glyphs.size());
  // The count field is negative although seven glyphs are read, so code that uses it must take the
  // magnitude.
  EXPECT_EQ(-7, r.glyphCount);
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(codes[i], r.glyphs[i].code) << i;
    EXPECT_EQ((ss::Point{LONG(100 + 30 * i), 200}), r.glyphs[i].pos);
  }
  EXPECT_EQ((ss::Point{0, 0}), r.glyphOffset);
  // The line must not be sent a second time as glyph bitmaps.
  EXPECT_TRUE(Bodies<ss::MonoBitmapBody>(recs).empty());
  // The page announces text.
  EndVectorPage(t.p);
  auto end = Bodies<ss::PageEndBody>(t.Take());
  ASSERT_EQ(1u, end.size());
  EXPECT_EQ(ss::kPageEndHasText, end[0].flags & ss::kPageEndHasText);
}

// One unsuitable property is enough to send the whole string as bitmaps. The limit for unequal
// scales lies between 0.4 and 0.6 percent and holds in both directions, and a scale of 0 is
// refused as well.
TEST(DeviceFonts, SubstitutionIsDroppedForUnequalScalesGlyphIndicesAndUnshownCharacters) {
  struct Case {
    float m11, m22;
    FLONG accel;
    std::u16string text;
    bool run;
  } cases[] = {
      {0.05f, 0.05f, 0, u"Ab", true},
      {0.05f, 0.0502f, 0, u"Ab", true},     // 0.4 %: taken as the same
      {0.05f, 0.0503f, 0, u"Ab", false},    // 0.6 %
      {0.0503f, 0.05f, 0, u"Ab", false},
      {0.0f, 0.05f, 0, u"Ab", false},
      {0.05f, 0.05f, SO_GLYPHINDEX_TEXTOUT, u"Ab", false},  // glyph indices: bitmaps
      {0.05f, 0.05f, 0, u"A\u03A9", false},  // Omega has no device code
  };
  for (auto& c : cases) {
    // Each case gets a new device, so neither fonts nor records nor cached glyphs are carried over
    // from the one before.
    DevPdev t;
    AddDeviceFont(t.p, 41, u"Fixture Sans", false, BaseIfi());
    TestFont f(4, 4, 1, TRUETYPE_FONTTYPE, u"Fixture Sans", BaseIfi());
    f.font->xform.m = XFORML{c.m11, 0, 0, c.m22, 0, 0};
    zv::ddi::Str s(Glyphs(c.text, 100, 200, 30), c.text);
    s.flAccel = c.accel;
    ASSERT_TRUE(t.Draw(s, f.font.get())) << c.m11 << " " << c.m22;
    auto recs = t.Take();
    EXPECT_EQ(c.run ? 1u : 0u, Bodies<ss::TextBody>(recs).size()) << c.m11 << " " << c.m22;
    // Without a run there is one bitmap per character, which shows that the text is still drawn:
    // "Ab" gives two records.
    EXPECT_EQ(c.run ? 0u : c.text.size(), Bodies<ss::MonoBitmapBody>(recs).size());
  }
  // Without the substitution flag nothing is substituted.
  DevPdev t(kFlagGlyphCache);
  AddDeviceFont(t.p, 41, u"Fixture Sans", false, BaseIfi());
  TestFont f(4, 4, 1, TRUETYPE_FONTTYPE, u"Fixture Sans", BaseIfi());
  zv::ddi::Str s(Glyphs(u"Ab", 100, 200, 30), u"Ab");
  ASSERT_TRUE(t.Draw(s, f.font.get()));
  EXPECT_TRUE(Bodies<ss::TextBody>(t.Take()).empty());
}

// Both the process code page and the device's charSet are set to Japanese, and the leading @
// selects the vertical entry.
TEST(DeviceFonts, VerticalRunsCarryFlag4AndANegativeSelector) {
  DevPdev t;
  zv::SetAnsiCodePage(932);
  t.p->charSet = 128;
  IFIMETRICS dbcs = BaseIfi(128, false);
  AddDeviceFont(t.p, 8, u"Mincho", true, dbcs);
  TestFont f(4, 4, 1, TRUETYPE_FONTTYPE, u"@Mincho", dbcs, 0.05f);
  const std::u16string text = u"\u65E5\u672CA";
  zv::ddi::Str s(Glyphs(text, 100, 200, 0), text);
  ASSERT_TRUE(t.Draw(s, f.font.get()));
  auto runs = Bodies<ss::TextBody>(t.Take());
  ASSERT_EQ(1u, runs.size());
  EXPECT_LT(runs[0].fontSelector, 0);
  // The selector is the font's 8 with the sign bit added and not the number -8, whose low 15 bits
  // would be 0x7FF8.
  EXPECT_EQ(8, runs[0].fontSelector & 0x7FFF);
  EXPECT_EQ(0x04, runs[0].fontFlags & 0x04);
  // Codes: the Shift-JIS bytes, first byte low.
  ASSERT_EQ(3u, runs[0].glyphs.size());
  // The first character is 93 FA in Shift-JIS. With the first byte in the low half that makes
  // 0xFA93; the single-byte A stays 0x0041.
  EXPECT_EQ(0xFA93, runs[0].glyphs[0].code);
  EXPECT_EQ(0x7B96, runs[0].glyphs[1].code);
  EXPECT_EQ(0x0041, runs[0].glyphs[2].code);
  // Vertical offset of a substituted face: x = 2 (800 + 200) 500 / 1000 =
  // 1,000, y = the descender 200, at 0.05: (50, 10).
  EXPECT_EQ((ss::Point{50, 10}), runs[0].glyphOffset);
}

TEST(DeviceFonts, WriteTextRunCodesForDeviceAndLatinFonts) {
  DevPdev t;
  AddDeviceFont(t.p, 41, u"Fixture Sans", false, BaseIfi());
  const IFIMETRICS* dev = DeviceFontIfi(t.p->fonts.entries[0]);
  ASSERT_NE(nullptr, dev);
  TestFont tt(4, 4, 1, TRUETYPE_FONTTYPE, u"Fixture Sans", BaseIfi(), 0.05f);
  // A Latin character outside the device table goes out as 0x2E.
  const std::u16string text = u"A\u03A9\u20AC";
  zv::ddi::Str s(Glyphs(text, 10, 20, 5), text);
  // The direct call goes past the check that makes TextOut fall back to bitmaps for a character
  // without a device code, so the writer's own replacement can be seen.
  ASSERT_TRUE(WriteTextRun(t.p, 41, tt.font.get(), &s, &tt.font->xform, nullptr, nullptr, &t.fore, nullptr, dev,
                           FONTOBJ_pifi(tt.font.get())));
  auto runs = Bodies<ss::TextBody>(t.Take());
  ASSERT_EQ(1u, runs.size());
  ASSERT_EQ(3u, runs[0].glyphs.size());
  EXPECT_EQ(0x41, runs[0].glyphs[0].code);
  EXPECT_EQ(0x2E, runs[0].glyphs[1].code);
  EXPECT_EQ(0x80, runs[0].glyphs[2].code);
  // A device font sends the glyph handles' low 16 bits.
  TestFont devFont(4, 4, 1, DEVICE_FONTTYPE, u"Fixture Sans", BaseIfi(), 0.05f);
  // iFace counts from 1, so this names the only font added.
  devFont.font->iFace = 1;
  std::vector<GLYPHPOS> g = {{0x12345, nullptr, {10, 20}}, {0x41, nullptr, {20, 20}}};
  zv::ddi::Str d(g, u"");
  ASSERT_TRUE(t.Draw(d, devFont.font.get()));
  runs = Bodies<ss::TextBody>(t.Take());
  ASSERT_EQ(1u, runs.size());
  EXPECT_EQ(0x2345, runs[0].glyphs[0].code);
  EXPECT_EQ(0x41, runs[0].glyphs[1].code);
  // A string without glyphs writes nothing and fails.
  zv::ddi::Str none({}, u"");
  // The writer must refuse before it writes anything: the check after it finds no record at all.
  EXPECT_FALSE(WriteTextRun(t.p, 41, tt.font.get(), &none, &tt.font->xform, nullptr, nullptr, &t.fore, nullptr, dev,
                            nullptr));
  EXPECT_EQ("", t.Kinds());
  // The 32-bit form is chosen by the background rectangle alone.
  zv::ddi::Str far(Glyphs(u"A", 40000, 20, 5), u"A");
  // x = 40,000 is beyond the signed 16-bit limit of 32,767, yet this first call still gives a
  // Text16 record. A caller must set rclBkGround to cover its glyphs before writing a run that
  // reaches so far.
  ASSERT_TRUE(WriteTextRun(t.p, 41, tt.font.get(), &far, &tt.font->xform, nullptr, nullptr, &t.fore, nullptr, dev,
                           nullptr));
  far.rclBkGround = {0, 0, 40000, 30};
  ASSERT_TRUE(WriteTextRun(t.p, 41, tt.font.get(), &far, &tt.font->xform, nullptr, nullptr, &t.fore, nullptr, dev,
                           nullptr));
  auto recs = t.Take();
  ASSERT_EQ(2u, recs.size());
  EXPECT_EQ(ss::RecText16, recs[0].kind);
  EXPECT_EQ(ss::RecText32, recs[1].kind);
  EXPECT_EQ(40000, std::get<ss::TextBody>(recs[1].body).glyphs[0].pos.x);
}

// Covers the two questions asked of a string, whether it holds user-defined characters and whether
// the device font has a code for each character, and then the Latin code table itself. The code
// page is switched midway because the answers depend on it.
TEST(DeviceFonts, UserDefinedCharactersAndShowability) {
  zv::SetAnsiCodePage(932);
  // U+E000 is the first user-defined character of code page 932 (F0 40).
  EXPECT_TRUE(HasUserDefinedChars(u"A\uE000", 2));
  EXPECT_FALSE(HasUserDefinedChars(u"A\u65E5", 2));
  EXPECT_FALSE(HasUserDefinedChars(u"", 0));
  TestFont dbcs(4, 4, 1, TRUETYPE_FONTTYPE, u"Mincho", BaseIfi(128));
  // The real question mark matters: conversions often put ? where a character has no code, and
  // this one must not be taken for such a failure.
  zv::ddi::Str ok(Row(2, 0, 0, 1), u"\u65E5?");
  EXPECT_EQ(1, DeviceFontCanShow(&ok, dbcs.font.get()));
  zv::ddi::Str bad(Row(1, 0, 0, 1), u"\u00E9");  // no byte in 932
  EXPECT_EQ(0, DeviceFontCanShow(&bad, dbcs.font.get()));
  zv::SetAnsiCodePage(1252);
  TestFont latin(4, 4, 1);
  zv::ddi::Str table(Row(3, 0, 0, 1), u"A\u0081\u0178");
  EXPECT_EQ(1, DeviceFontCanShow(&table, latin.font.get()));
  // Characters moved by the font's bias are looked up without it.
  IFIMETRICS biased = BaseIfi();
  biased.lCharBias = 0xF000;
  TestFont symbol(4, 4, 1, TRUETYPE_FONTTYPE, u"Symbolic", biased);
  // With the bias 0xF000 taken off, these are 0x41 and 0xFF, both in the table. The same string
  // fails with the Latin font, which has no such bias.
  zv::ddi::Str moved(Row(2, 0, 0, 1), u"\uF041\uF0FF");
  EXPECT_EQ(1, DeviceFontCanShow(&moved, symbol.font.get()));
  EXPECT_EQ(0, DeviceFontCanShow(&moved, latin.font.get()));
  // Outside 0x80 to 0x9F a code equals its character, as in Latin-1. Inside that range, U+0080 has
  // no code because 0x80 belongs to the euro sign, while U+009D keeps its value.
  for (int c = 32; c < 256; ++c) {
    if (c < 0x80 || c >= 0xA0) { EXPECT_EQ(c, DeviceCharCode(char16_t(c))) << c; }
  }
  EXPECT_EQ(0x80, DeviceCharCode(u'\u20AC'));
  EXPECT_EQ(0, DeviceCharCode(u'\u0080'));
  EXPECT_EQ(0, DeviceCharCode(u'\u001F'));
  EXPECT_EQ(0x9D, DeviceCharCode(u'\u009D'));
  EXPECT_EQ(0x8C, DeviceCharCode(u'\u0152'));
}

// A transform that takes (10,000, 0) to (x, y). Only the first row is filled, so it serves for the
// direction of the baseline and not for drawing.
XFORML Rotation(LONG x, LONG y) { return XFORML{float(x) / 10000, float(y) / 10000, 0, 0, 0, 0}; }

// The angle runs counter-clockwise from the x axis in tenths of a degree. Device y points down, so
// (0, -10000) is 900. The expected values are those of the approximation, such as 449 for an exact
// 45 degrees.
TEST(DeviceFonts, EscapementTenths) {
  struct Case {
    LONG x, y;  // (10,000, 0) through the transform, device y down
    int tenths;
  } cases[] = {
      {10000, 0, 0},     {-10000, 0, 1800}, {0, -10000, 900}, {0, 10000, 2700},
      // The eight-term continued fraction and 180 degrees = 3.14159.
      {9848, -1736, 99}, {8660, -5000, 300}, {7071, -7071, 449}, {5000, -8660, 599}, {87, -10000, 895},
      {-7071, -7071, 1350}, {-9397, 3420, 1999}, {-7071, 7071, 2249}, {5000, 8660, 3000}, {7071, 7071, 3150},
      {9998, 175, 3589},
  };
  for (auto& c : cases) {
    zv::ddi::Xform x(Rotation(c.x, c.y));
    const int got = EscapementTenths(&x);
    EXPECT_EQ(c.tenths, got) << c.x << "," << c.y;
    // Within a tenth of the library's angle.
    double ref = std::atan2(-double(c.y), double(c.x)) * 1800.0 / M_PI;
    // atan2 gives negative angles for the lower half: (0, 10000) yields -900, which becomes 2700.
    // The row (-10000, 0) comes here too, since negating y = 0 makes -0.0 and atan2 then returns
    // -180 degrees.
    if (ref < 0) ref += 3600;
    EXPECT_LE(std::fabs(ref - got), 1.0) << c.x << "," << c.y;
  }
}

// Widths come from the font resources in the module, scaled to the em in pixels and returned in
// sixteenths of a pixel, hence the shifts by 4. The module must stay loaded until the last query.
TEST(DeviceFonts, QueryAdvanceWidths) {
  DevPdev t;
  const std::string path = ZV_TEST_FONTS;
  t.p->resourceModule = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(nullptr, t.p->resourceModule);
  // Font 2 of the fixture module: variable pitch, widths 100 + index from 32.
  IFIMETRICS var = BaseIfi(0, true);
  // The order matters: this font becomes face 1 although its selector is 2, and the fixed one
  // becomes face 2 with selector 1.
  AddDeviceFont(t.p, 2, u"Fixture Sans", false, var);
  IFIMETRICS fixed = BaseIfi(128, false);
  AddDeviceFont(t.p, 1, u"Fixture Mono", false, fixed);
  auto dh = reinterpret_cast<DHPDEV>(t.p);
  TestFont vf(4, 4, 1, DEVICE_FONTTYPE, u"Fixture Sans", var, 0.05f);
  vf.font->iFace = 1;
  // 65 and 32 are inside the font's range, at index 33 and 0 of the width table. 200 is outside it
  // and takes the width of the default character.
  HGLYPH hg[3] = {65, 32, 200};
  uint16_t w[3] = {};
  // The em: 50 pixels (within 16 and 8,400); 50 x (100 + 33) / 1000 = 6, 50 x
  // 100 / 1000 = 5, the default character 46: 50 x 114 / 1000 = 5.
  for (ULONG mode : {QAW_GETWIDTHS, QAW_GETEASYWIDTHS}) {
    std::memset(w, 0, sizeof w);
    ASSERT_EQ(TRUE, QueryAdvanceWidths(dh, vf.font.get(), mode, hg, w, 3));
    EXPECT_EQ(6 << 4, w[0]);
    EXPECT_EQ(5 << 4, w[1]);
    EXPECT_EQ(5 << 4, w[2]);
  }
  // Cleared first, so that the error code checked below can only come from this call.
  SetLastError(0);
  EXPECT_EQ(FALSE, QueryAdvanceWidths(dh, vf.font.get(), 2, hg, w, 3));
  EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
  // A count of 0 succeeds without touching either pointer.
  EXPECT_EQ(TRUE, QueryAdvanceWidths(dh, vf.font.get(), QAW_GETWIDTHS, nullptr, nullptr, 0));
  // A face index outside the table.
  vf.font->iFace = 3;
  EXPECT_EQ(FALSE, QueryAdvanceWidths(dh, vf.font.get(), QAW_GETWIDTHS, hg, w, 3));
  // The two modes report failure differently: FALSE for the plain widths and DDI_ERROR for the
  // easy ones, so a caller must test for the value of its own mode.
  EXPECT_EQ(BOOL(DDI_ERROR), QueryAdvanceWidths(dh, vf.font.get(), QAW_GETEASYWIDTHS, hg, w, 3));
  vf.font->iFace = 1;
  // An index that leaves the width table fails instead of reading past it.
  IFIMETRICS wide = var;
  // With the last character raised to 255 the glyph passes the range check and no longer falls
  // back to the default character; only the size of the width table can stop it.
  wide.chLastChar = 255;
  vf.font->SetIfi(zv::ddi::BuildIfiMetrics(wide, u"Fixture Sans"));
  HGLYPH far[1] = {255};
  EXPECT_EQ(FALSE, QueryAdvanceWidths(dh, vf.font.get(), QAW_GETWIDTHS, far, w, 1));
  EXPECT_EQ(BOOL(DDI_ERROR), QueryAdvanceWidths(dh, vf.font.get(), QAW_GETEASYWIDTHS, far, w, 1));
  // Fixed pitch: full (1,000 -> 50, even) and half (500 -> 25).
  TestFont ff(4, 4, 1, DEVICE_FONTTYPE, u"Fixture Mono", fixed, 0.05f);
  ff.font->iFace = 2;
  HGLYPH fg[2] = {0x41, 0x889F};
  ASSERT_EQ(TRUE, QueryAdvanceWidths(dh, ff.font.get(), QAW_GETWIDTHS, fg, w, 2));
  EXPECT_EQ(25 << 4, w[0]);
  EXPECT_EQ(25 << 4, w[1]);  // the system has no double-byte charset
  // 0x889F is a two-byte Shift-JIS code. Once the device has charset 128 it gets the full width of
  // 50 pixels, and the single-byte 0x41 keeps the half width of 25.
  t.p->charSet = 128;
  ASSERT_EQ(TRUE, QueryAdvanceWidths(dh, ff.font.get(), QAW_GETWIDTHS, fg, w, 2));
  EXPECT_EQ(25 << 4, w[0]);
  EXPECT_EQ(50 << 4, w[1]);
  FreeLibrary(t.p->resourceModule);
}

}  // namespace
