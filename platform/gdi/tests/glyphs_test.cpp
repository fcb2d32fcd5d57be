// Glyph images and text extents of a DC's font, checked on the box test font
// (every code a box of a known size), and the half-width mapping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/locale.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"

namespace {

#ifdef ZV_BOX_FONT
class BoxFontDc : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(zv::AddPrivateFontFile(ZV_BOX_FONT));
    dc_ = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc_, nullptr);
  }
  void TearDown() override {
    if (font_) DeleteObject(font_);
    DeleteDC(dc_);
  }
  void Select(LONG height, BYTE charSet = ANSI_CHARSET, const char16_t* face = u"ZV Box Test") {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfCharSet = charSet;
    std::memcpy(lf.lfFaceName, face, (std::char_traits<char16_t>::length(face) + 1) * 2);
    if (font_) DeleteObject(font_);
    font_ = CreateFontIndirectW(&lf);
    SelectObject(dc_, font_);
  }
  HDC dc_ = nullptr;
  HFONT font_ = nullptr;
};

TEST_F(BoxFontDc, GlyphBitmapsOfBoxes) {
  Select(-32);
  GLYPHMETRICS gm{};
  const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  // The size query, then the rows: 6 x 10 pixels, rows of 32 bits.
  EXPECT_EQ(GetGlyphOutlineA(dc_, 'A', GGO_BITMAP, &gm, 0, nullptr, &identity), 40u);
  std::vector<uint8_t> bits(40, 0xEE);
  ASSERT_EQ(GetGlyphOutlineA(dc_, 'A', GGO_BITMAP, &gm, 40, bits.data(), &identity), 40u);
  EXPECT_EQ(gm.gmBlackBoxX, 6u);
  EXPECT_EQ(gm.gmBlackBoxY, 10u);
  EXPECT_EQ(gm.gmptGlyphOrigin.x, 1);
  EXPECT_EQ(gm.gmptGlyphOrigin.y, 10);
  EXPECT_EQ(gm.gmCellIncX, 8);
  EXPECT_EQ(gm.gmCellIncY, 0);
  for (int y = 0; y < 10; ++y) {
    EXPECT_EQ(bits[y * 4], 0xFC) << y;
    EXPECT_EQ(bits[y * 4 + 1] | bits[y * 4 + 2] | bits[y * 4 + 3], 0) << y;
  }
  // A buffer too small, a turned matrix, another format: refused.
  EXPECT_EQ(GetGlyphOutlineA(dc_, 'A', GGO_BITMAP, &gm, 39, bits.data(), nullptr), static_cast<DWORD>(GDI_ERROR));
  const MAT2 turned{{0, 0}, {0, 1}, {0, -1}, {0, 0}};
  EXPECT_EQ(GetGlyphOutlineA(dc_, 'A', GGO_BITMAP, &gm, 40, bits.data(), &turned), static_cast<DWORD>(GDI_ERROR));
  EXPECT_EQ(GetGlyphOutlineA(dc_, 'A', 2, &gm, 40, bits.data(), nullptr), static_cast<DWORD>(GDI_ERROR));
  // The space has no pixels: size 0, a black box of 1 x 1.
  EXPECT_EQ(GetGlyphOutlineA(dc_, ' ', GGO_BITMAP, &gm, 40, bits.data(), nullptr), 0u);
  EXPECT_EQ(gm.gmBlackBoxX, 1u);
  EXPECT_EQ(gm.gmCellIncX, 8);
  EXPECT_EQ(GetGlyphOutlineA(nullptr, 'A', GGO_BITMAP, &gm, 0, nullptr, nullptr), static_cast<DWORD>(GDI_ERROR));
}

TEST_F(BoxFontDc, TwoByteCodesInTheJapaneseCodePage) {
  Select(-32, SHIFTJIS_CHARSET);
  GLYPHMETRICS gm{};
  // 0x82A0 is U+3042 in code page 932: a full-width box, 14 x 15 pixels.
  EXPECT_EQ(GetGlyphOutlineA(dc_, 0x82A0, GGO_BITMAP, &gm, 0, nullptr, nullptr), 60u);
  EXPECT_EQ(gm.gmBlackBoxX, 14u);
  EXPECT_EQ(gm.gmBlackBoxY, 15u);
  EXPECT_EQ(gm.gmptGlyphOrigin.x, 1);
  EXPECT_EQ(gm.gmptGlyphOrigin.y, 13);
  EXPECT_EQ(gm.gmCellIncX, 16);
  // JIS 0x3021 is Shift-JIS 0x889F (U+4E9C), in the font too.
  EXPECT_EQ(zv::JisToShiftJis(0x3021), 0x889F);
  EXPECT_EQ(GetGlyphOutlineA(dc_, zv::JisToShiftJis(0x3021), GGO_BITMAP, &gm, 0, nullptr, nullptr), 60u);
  // A half-width katakana byte: a narrow box.
  EXPECT_EQ(GetGlyphOutlineA(dc_, 0xB1, GGO_BITMAP, &gm, 0, nullptr, nullptr), 40u);
}

// The "@" face: a full-width glyph lies turned a quarter counter-clockwise,
// moved onto the line's cell, and advances by the cell height; half-width
// glyphs are as in the face without the "@". Worked by hand at an em of 32
// (ascent 26, descent 6 pixels): the full-width box x 1..15, y -2..13 (y up)
// turns to x = 26 - y, y = x - 6, that is x 13..28, y -5..9: 15 x 14 pixels
// with the origin (13, 9).
TEST_F(BoxFontDc, AVerticalFaceTurnsFullWidthGlyphs) {
  Select(-32, SHIFTJIS_CHARSET, u"@ZV Box Test");
  GLYPHMETRICS gm{};
  std::vector<uint8_t> bits(56, 0xEE);
  ASSERT_EQ(GetGlyphOutlineA(dc_, 0x82A0, GGO_BITMAP, &gm, 56, bits.data(), nullptr), 56u);
  EXPECT_EQ(gm.gmBlackBoxX, 15u);
  EXPECT_EQ(gm.gmBlackBoxY, 14u);
  EXPECT_EQ(gm.gmptGlyphOrigin.x, 13);
  EXPECT_EQ(gm.gmptGlyphOrigin.y, 9);
  EXPECT_EQ(gm.gmCellIncX, 32);
  for (int y = 0; y < 14; ++y) {
    EXPECT_EQ(bits[y * 4], 0xFF) << y;
    EXPECT_EQ(bits[y * 4 + 1], 0xFE) << y;
  }
  // A half-width katakana and a letter stand as they do in the plain face.
  for (UINT code : {0xB1u, UINT('A')}) {
    EXPECT_EQ(GetGlyphOutlineA(dc_, code, GGO_BITMAP, &gm, 0, nullptr, nullptr), 40u) << code;
    EXPECT_EQ(gm.gmBlackBoxX, 6u);
    EXPECT_EQ(gm.gmptGlyphOrigin.y, 10);
    EXPECT_EQ(gm.gmCellIncX, 8);
  }
  SIZE s{};
  ASSERT_TRUE(GetTextExtentPoint32A(dc_, "\x82\xA0" "A", 3, &s));
  EXPECT_EQ(s.cx, 40);
  EXPECT_EQ(s.cy, 32);
}

TEST_F(BoxFontDc, TextExtents) {
  Select(-32);
  SIZE s{};
  ASSERT_TRUE(GetTextExtentPoint32A(dc_, "AB C", 4, &s));
  EXPECT_EQ(s.cx, 32);
  EXPECT_EQ(s.cy, 32);  // ascent 1638 + descent 410 of 2048 at an em of 32
  SIZE w{};
  ASSERT_TRUE(zv::TextExtent(dc_, u"AB C", &w));  // the wide calls' computation
  EXPECT_EQ(w.cx, s.cx);
  EXPECT_EQ(w.cy, s.cy);
  Select(-32, SHIFTJIS_CHARSET);
  ASSERT_TRUE(GetTextExtentPoint32A(dc_, "\x82\xA0" "A", 3, &s));
  EXPECT_EQ(s.cx, 24);
  ASSERT_TRUE(GetTextExtentPoint32A(dc_, "", 0, &s));
  EXPECT_EQ(s.cx, 0);
}
// The families of the font configuration: the added box font among them as
// a scalable family, alone when asked by name; a zero answer stops the walk.
struct Families {
  std::vector<std::u16string> names;
  std::vector<DWORD> types;
  int stopAfter = 1000;
};
int CollectFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM data) {
  auto* f = reinterpret_cast<Families*>(data);
  f->names.push_back(font->lfFaceName);
  f->types.push_back(type);
  return int(f->names.size()) < f->stopAfter ? 1 : 0;
}

TEST_F(BoxFontDc, FontFamiliesOfTheConfiguration) {
  LOGFONTW all{};
  all.lfCharSet = DEFAULT_CHARSET;
  Families every;
  EXPECT_EQ(1, EnumFontFamiliesExW(dc_, &all, &CollectFamily, reinterpret_cast<LPARAM>(&every), 0));
  const auto box = std::find(every.names.begin(), every.names.end(), u"ZV Box Test");
  ASSERT_NE(box, every.names.end());
  EXPECT_EQ(TRUETYPE_FONTTYPE, every.types[size_t(box - every.names.begin())]);
  EXPECT_EQ(std::count(every.names.begin(), every.names.end(), u"ZV Box Test"), 1) << "each family once";

  LOGFONTW named{};
  std::u16string(u"ZV Box Test").copy(named.lfFaceName, LF_FACESIZE - 1);
  Families one;
  EXPECT_EQ(1, EnumFontFamiliesExW(dc_, &named, &CollectFamily, reinterpret_cast<LPARAM>(&one), 0));
  EXPECT_EQ(one.names, std::vector<std::u16string>{u"ZV Box Test"});

  Families stopped;
  stopped.stopAfter = 1;
  EXPECT_EQ(0, EnumFontFamiliesExW(dc_, &all, &CollectFamily, reinterpret_cast<LPARAM>(&stopped), 0));
  EXPECT_EQ(stopped.names.size(), 1u);
  EXPECT_EQ(0, EnumFontFamiliesExW(dc_, &all, nullptr, 0, 0));
}
#endif

TEST(HalfWidth, FullWidthAsciiAndKatakana) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"\x82\x60\x82\x81\x82\x4F", "Aa0"},      // full-width A, a, 0
      {"\x81\x40", " "},                       // the ideographic space
      {"\x83\x41\x83\x4B\x83\x70", "\xB1\xB6\xDE\xCA\xDF"},  // a, ga, pa
      {"\x81\x5B\x81\x42", "\xB0\xA1"},        // the long vowel mark, the full stop
      {"\x82\xA0\x88\x9F", "\x82\xA0\x88\x9F"},  // hiragana and kanji stay
      {"abc", "abc"},
  };
  for (const auto& c : cases) {
    char out[32] = {};
    const int n = LCMapStringA(1041, LCMAP_HALFWIDTH, c.in.data(), static_cast<int>(c.in.size()), out, sizeof out);
    EXPECT_EQ(std::string(out, n > 0 ? size_t(n) : 0), c.out) << c.in;
    EXPECT_EQ(LCMapStringA(1041, LCMAP_HALFWIDTH, c.in.data(), static_cast<int>(c.in.size()), nullptr, 0), n);
  }
  char small[2];
  EXPECT_EQ(LCMapStringA(1041, LCMAP_HALFWIDTH, "\x83\x4B\x83\x4B", 4, small, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(LCMapStringA(1041, 0x200, "a", 1, small, 2), 0);
  // JIS X 0208 to Shift-JIS: the first and last rows, odd and even.
  EXPECT_EQ(zv::JisToShiftJis(0x2422), 0x82A0);
  EXPECT_EQ(zv::JisToShiftJis(0x2121), 0x8140);
  EXPECT_EQ(zv::JisToShiftJis(0x7E7E), 0xEFFC);
  EXPECT_EQ(zv::JisToShiftJis(0x2160), 0x8180);
  EXPECT_EQ(zv::JisToShiftJis(0x2020), 0);
}

}  // namespace
