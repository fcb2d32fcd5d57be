// Text drawn from glyph bitmaps: codes, the half-width mapping, the advance
// rules and spaces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/endian.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"
#include "ui/analyser/analyser.h"
#include "ui/analyser/tests/analyser_test_util.h"

namespace zv::analyser::text_test {
namespace {

using analyser::CPrintDataAnalyzer;
using test::Frame;
using test::Gs;
using test::RunBytes;

std::string Font(int number, int width, int height) {
  return Gs("16;0ssF") + Gs("0spF") + Gs(std::to_string(number) + "tfF") + Gs("0weF") + Gs("0stF") +
         Gs(std::to_string(width) + "wmF") + Gs(std::to_string(height) + "hmF") + Gs("0slF") + Gs("0roF") +
         Gs("0;1mcF");
}
std::string Page(const std::string& body) {
  return Frame(Gs("-1;400;300psE") + Gs("0poE") + Gs("20;20loE") + body);
}
size_t Inked(const CPrintDataAnalyzer& a) {
  const PageRaster& r = *a.pageRaster;
  size_t n = 0;
  for (size_t i = 0; i + 4 <= r.pixels.size(); i += 4) n += (le::get32(r.pixels.data(), i) & 0xFFFFFF) != 0xFFFFFF;
  return n;
}
// The glyph of `code` in the font as the graphics interface gives it.
struct Glyph {
  GLYPHMETRICS gm{};
  std::vector<uint8_t> bits;
};
Glyph GlyphOf(HFONT font, UINT code) {
  Glyph g;
  HDC dc = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, font);
  const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  const DWORD n = ::GetGlyphOutlineA(dc, code, GGO_BITMAP, &g.gm, 0, nullptr, &identity);
  if (n != static_cast<DWORD>(GDI_ERROR) && n > 0) {
    g.bits.resize(n);
    ::GetGlyphOutlineA(dc, code, GGO_BITMAP, &g.gm, n, g.bits.data(), &identity);
  }
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  return g;
}

TEST(AnalyserText, AdvanceRules) {
  struct Case {
    const char* name;
    std::string advance;
    bool pitch;  // the move is the pitch whatever the glyph
  } cases[] = {{"advance 1", "1abP", true}, {"advance 3", "3abP", true}, {"advance 0", "0abP", false}};
  for (const Case& c : cases) {
    CPrintDataAnalyzer a;
    RunBytes(a, Page(Font(2, 50, 50) + Gs(c.advance) + Gs("30X") + Gs("100Y") + "W"));
    ASSERT_EQ(a.fixedAdvanceOff, 0u) << c.name;
    const auto it = a.bitImages.find(CPrintDataAnalyzer::kGlyphBitImage);
    ASSERT_NE(it, a.bitImages.end()) << c.name;
    EXPECT_GT(Inked(a), 20u) << c.name;
    EXPECT_EQ(a.currentX, c.pitch ? 80 : 80 - it->second.width) << c.name;
  }
  // Every glyph moves by the pitch, and each replaces the glyph bit image.
  CPrintDataAnalyzer a;
  RunBytes(a, Page(Font(2, 50, 50) + Gs("1abP") + Gs("30X") + Gs("100Y") + "iW."));
  EXPECT_EQ(a.currentX, 180);
  const Glyph dot = GlyphOf(a.currentFont, '.');
  EXPECT_EQ(a.bitImages[CPrintDataAnalyzer::kGlyphBitImage].width, static_cast<int32_t>(dot.gm.gmBlackBoxX));
}

// A glyph drawn at the edge of the position's range: the position it is
// drawn at wraps as the cursor's own steps do (no overflow), it falls off
// the page, and the cursor still moves by the pitch.
TEST(AnalyserText, GlyphsAtTheEdgeOfThePositionsRangeWrap) {
  struct Case {
    const char* x;
    const char* y;
    int32_t after;
  } cases[] = {{"2147483647X", "-2147483648Y", -2147483599}, {"-2147483648X", "2147483647Y", -2147483598}};
  for (const Case& c : cases) {
    CPrintDataAnalyzer a;
    RunBytes(a, Page(Font(2, 50, 50) + Gs("1abP") + Gs(c.x) + Gs(c.y) + "W"));
    EXPECT_NE(a.bitImages.find(CPrintDataAnalyzer::kGlyphBitImage), a.bitImages.end()) << c.x;
    EXPECT_EQ(Inked(a), 0u) << c.x;
    EXPECT_EQ(a.currentX, c.after) << c.x;
  }
}

TEST(AnalyserText, SpacesAndCodes) {
  // A space in a proportional font moves by its width and draws nothing.
  CPrintDataAnalyzer a;
  RunBytes(a, Page(Font(26, 40, 40) + Gs("30X") + Gs("100Y") + "  "));
  ASSERT_EQ(a.fixedAdvanceOff, 1u);
  HDC dc = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, a.currentFont);
  SIZE space{};
  ASSERT_TRUE(::GetTextExtentPoint32A(dc, " ", 1, &space));
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  EXPECT_GT(space.cx, 0);
  EXPECT_EQ(a.currentX, 30 + 2 * space.cx);
  EXPECT_EQ(Inked(a), 0u);
  // A byte of 0x80 or more draws nothing and moves nothing.
  CPrintDataAnalyzer b;
  RunBytes(b, Page(Font(26, 40, 40) + Gs("30X") + Gs("100Y") + "\xE9"));
  EXPECT_EQ(b.currentX, 30);
  EXPECT_EQ(Inked(b), 0u);
  // The full-width A (JIS 0x2341) of a two-byte font is drawn as the
  // half-width A; with the mapping off (width equal to height) it is the
  // full-width letter.
  CPrintDataAnalyzer c;
  RunBytes(c, Page(Font(9, 30, 50) + Gs("30X") + Gs("100Y") + "\x23\x41"));
  ASSERT_EQ(c.doubleByteText, 1u);
  ASSERT_EQ(c.halfWidthOff, 0u);
  const Glyph half = GlyphOf(c.currentFont, 'A');
  const BitImage& got = c.bitImages[CPrintDataAnalyzer::kGlyphBitImage];
  EXPECT_EQ(got.width, static_cast<int32_t>(half.gm.gmBlackBoxX));
  EXPECT_EQ(got.height, static_cast<int32_t>(half.gm.gmBlackBoxY));
  EXPECT_EQ(Bytes(got.data.begin(), got.data.begin() + static_cast<ptrdiff_t>(std::min(got.data.size(), half.bits.size()))),
            half.bits);
  CPrintDataAnalyzer d;
  RunBytes(d, Page(Font(9, 50, 50) + Gs("30X") + Gs("100Y") + "\x23\x41"));
  ASSERT_EQ(d.halfWidthOff, 1u);
  const Glyph full = GlyphOf(d.currentFont, 0x8260);
  EXPECT_EQ(d.bitImages[CPrintDataAnalyzer::kGlyphBitImage].width, static_cast<int32_t>(full.gm.gmBlackBoxX));
  // After a form feed no font is selected: text ends the input.
  CPrintDataAnalyzer e;
  RunBytes(e, Page(Font(2, 50, 50) + "A\x0c" + "A" + Gs("5X")));
  EXPECT_EQ(e.currentFont, nullptr);
  EXPECT_NE(e.currentX, 5);
}

}  // namespace
}  // namespace zv::analyser::text_test
