// The barcode engine on a records-mode PDEV with a synthetic barcode font:
// recognition (prefix, the model's list, sizes, escapements), run splitting,
// joining of batches, passes and the symbol's background, plain glyphs for
// what is no barcode, and the bounds of the scratch and the join memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "render/zvrender/barcode.h"
#include "render/zvrender/barcode_symbology.h"
#include "render/zvrender/tests/recorder_fixture.h"
#include "render/zvrender/tests/text_fixture.h"
#include "render/zvrender/text.h"

namespace {

using namespace zvrender;
namespace bc = zvrender::barcode;
namespace ss = zv::spoolstream;

// A barcode font of one family whose glyph hg is a 2 x 4 image.
struct BarcodeFont {
  BarcodeFont(const std::u16string& family, LONG em, int escapement = 0)
      : source(std::make_shared<zv::ddi::FunctionGlyphSource>()) {
    source->image = [](HGLYPH, zv::ddi::GlyphImage* g) {
      g->width = 2;
      g->height = 4;
      g->origin = {0, -4};
      g->rows.assign(4, 0xC0);
      g->advance = 32;
      return true;
    };
    IFIMETRICS ifi = zvtest::BaseIfi();
    const double a = escapement * 3.14159265358979 / 1800.0, s = em / 1000.0;
    const float c = float(std::lround(s * std::cos(a) * 1e6) / 1e6), n = float(std::lround(s * std::sin(a) * 1e6) / 1e6);
    font = std::make_unique<zv::ddi::Font>(source, zv::ddi::BuildIfiMetrics(ifi, family), XFORML{c, -n, n, c, 0, 0});
    font->iUniq = 77;
    font->flFontType = TRUETYPE_FONTTYPE;
  }
  std::shared_ptr<zv::ddi::FunctionGlyphSource> source;
  std::unique_ptr<zv::ddi::Font> font;
};

class BarcodeEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    rec_ = std::make_unique<zvtest::RecorderPdev>();
    p_ = rec_->p;
    p_->page.resolutionX = p_->page.resolutionY = 600;
    StartTextDoc(p_);
    ASSERT_NE(nullptr, p_->text->barcode);
    list_.count = WORD(ids_.size());
    list_.itemIds = ids_.data();
    list_.faceNames = names_.data();
    p_->barcodeFonts = &list_;
    fore_.iSolidColor = 0;
    rec_->Take();
  }
  void TearDown() override {
    p_->barcodeFonts = nullptr;
    FreeTextState(p_);
  }
  // Glyphs of typed text (code page 1252) in the type's input table, one
  // advance apart along the escapement's writing direction.
  std::vector<GLYPHPOS> Typed(unsigned type, const std::string& text, POINTL at, LONG em, int escapement = 0) {
    const bc::TypeInfo& t = *bc::FindType(type);
    const bc::InputTable table = bc::BuildInputTable(t);
    std::vector<GLYPHPOS> g;
    int64_t x = at.x, y = at.y;
    for (char ch : text) {
      const uint8_t c = uint8_t(ch);
      g.push_back(GLYPHPOS{table[c], nullptr, POINTL{LONG(x), LONG(y)}});
      const bool other = t.kind == bc::Kind::Postal ? (c >= 'A' && c <= 'Z') : !(c >= '0' && c <= '9');
      const int64_t adv = (int64_t(other ? t.advOther : t.advDigit) * em + 512) / 1024;
      switch (escapement) {
        case 900: y -= adv; break;
        case 1800: x -= adv; break;
        case 2700: y += adv; break;
        default: x += adv; break;
      }
    }
    return g;
  }
  bool Offer(const BarcodeFont& f, std::vector<GLYPHPOS> g) {
    zv::ddi::Clip clip = zv::ddi::Clip::Rect(RECTL{0, 0, 4960, 7016}, 5);
    return OfferBarcodeBatch(p_, p_->text->barcode, ULONG(g.size()), g.data(), f.font.get(), &fore_, &clip);
  }
  struct Counts {
    size_t bitmaps = 0, rects = 0;
    std::vector<ss::Rect> backgrounds;
    std::vector<ss::Point> points;
  };
  Counts Count() {
    Counts c;
    for (const auto& r : rec_->Take()) {
      if (r.kind == ss::RecMonoBitmap16 || r.kind == ss::RecMonoBitmap32) {
        ++c.bitmaps;
        if (auto* b = std::get_if<ss::MonoBitmapBody>(&r.body)) c.points.push_back(b->pos);
      }
      auto* pp = std::get_if<ss::PathPointsBody>(&r.body);
      if (pp && pp->itemType == ss::kItemRectangles) {
        ++c.rects;
        for (uint32_t i = 0; i + 1 < pp->count; i += 2) {
          const ss::Point a = pp->PointAt(i), b = pp->PointAt(i + 1);
          c.backgrounds.push_back(ss::Rect{a.x, a.y, b.x, b.y});
        }
      }
    }
    return c;
  }

  std::unique_ptr<zvtest::RecorderPdev> rec_;
  RenderPDEV* p_ = nullptr;
  std::vector<WORD> ids_ = {304, 308, 302, 317, 309, 0, 313};
  std::u16string n0_ = u"ZAVRO Code39", n1_ = u"ZAVRO Code128", n2_ = u"ZAVRO EAN13", n3_ = u"ZAVRO Postal",
                 n4_ = u"Code 2of5 ZAVRO", n6_ = u"ZAVRO NW7";
  std::vector<WCHAR*> names_ = {n0_.data(), n1_.data(), n2_.data(), n3_.data(), n4_.data(), nullptr, n6_.data()};
  BarcodeFontList list_{};
  BRUSHOBJ fore_{};
};

TEST_F(BarcodeEngine, RecognitionByFamilyListSizeAndEscapement) {
  BarcodeScratch* s = static_cast<BarcodeScratch*>(std::calloc(1, BarcodeScratchSize(8)));
  BarcodeWork& w = *p_->text->barcode;
  struct Row {
    const char16_t* family;
    LONG em;
    int escapement;
    unsigned type;  // the listed type the text is typed for
    const char* text;
    int accepted;
  };
  const Row rows[] = {
      {u"ZAVRO Code39", 300, 0, 304, "AB12", 1},
      {u"ZAVRO Code39", 300, 900, 304, "AB12", 1},     // 90 degrees: a barcode
      {u"ZAVRO Code39", 300, 450, 304, "AB12", 0},     // 45 degrees: plain glyphs
      {u"ZAVRO Code39 X", 300, 0, 304, "AB12", 0},     // the prefix, not in the list
      {u"Code 2of5 ZAVRO", 300, 0, 309, "1234", 0},    // listed, without the prefix
      {u"zavro Code39", 300, 0, 304, "AB12", 0},       // the prefix is case-sensitive
      {u"ZAVRO Code39", 215, 0, 304, "AB12", 0},       // 258 tenths < 259
      {u"ZAVRO Code39", 216, 0, 304, "AB12", 1},       // 259.2 tenths
      {u"ZAVRO Postal", 65, 0, 317, "1500013", 0},     // 78 tenths < 79
      {u"ZAVRO Postal", 80, 0, 317, "1500013", 1},     // 96 tenths
      {u"ZAVRO Postal", 97, 0, 317, "1500013", 0},     // 116.4 tenths > 115
      {u"ZAVRO Code39", 300, 0, 304, "a?b", 0},        // no allowed character
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.text) + " " + std::to_string(r.em) + " " + std::to_string(r.escapement));
    BarcodeFont f(r.family, r.em, r.escapement);
    auto g = Typed(r.type, r.text, {1000, 1000}, r.em, r.escapement);
    ASSERT_LE(g.size(), 8u);
    std::memset(s, 0, BarcodeScratchSize(8));
    EXPECT_EQ(r.accepted, ConvertBarcodeText(&list_, 600, ULONG(g.size()), g.data(), f.font.get(),
                                             FONTOBJ_pxoGetXform(f.font.get()), &w, s));
  }
  // No list, or a font without a description: refused.
  BarcodeFont f(u"ZAVRO Code39", 300);
  auto g = Typed(304, "AB", {0, 0}, 300);
  EXPECT_EQ(0, ConvertBarcodeText(nullptr, 600, 2, g.data(), f.font.get(), FONTOBJ_pxoGetXform(f.font.get()), &w, s));
  std::free(s);
}

TEST_F(BarcodeEngine, RunsSplitAtDisallowedCharactersAndGaps) {
  BarcodeFont f(u"ZAVRO Code39", 300);
  // "AB?CD": barcode, the "?" as a plain glyph, barcode. The scratch is
  // exactly as large as the batch asks: one entry a glyph at most.
  auto g = Typed(304, "AB?CD", {500, 1000}, 300);
  const size_t size = BarcodeScratchSize(g.size());
  EXPECT_EQ(308u + 4 * 5, size);
  auto* s = static_cast<BarcodeScratch*>(std::calloc(1, size));
  BarcodeWork& w = *p_->text->barcode;
  ASSERT_EQ(1, ConvertBarcodeText(&list_, 600, 5, g.data(), f.font.get(), FONTOBJ_pxoGetXform(f.font.get()), &w, s));
  ASSERT_EQ(3u, s->runCount);
  EXPECT_EQ(2u, BarcodeRuns(s)[0]);
  EXPECT_EQ(0u, BarcodeRuns(s)[1]);
  EXPECT_EQ(2u, BarcodeRuns(s)[2]);
  // Every other glyph disallowed: as many entries as glyphs, never more.
  auto alt = Typed(304, "A?B?C?D?", {500, 1000}, 300);
  auto* s8 = static_cast<BarcodeScratch*>(std::calloc(1, BarcodeScratchSize(8)));
  ASSERT_EQ(1, ConvertBarcodeText(&list_, 600, 8, alt.data(), f.font.get(), FONTOBJ_pxoGetXform(f.font.get()), &w, s8));
  EXPECT_EQ(8u, s8->runCount);
  // A gap in the positions starts a new run; a glyph after the gap at the
  // end is a run of its own (and still drawn).
  auto gap = Typed(304, "ABC", {500, 1000}, 300);
  gap[2].ptl.x += 40;
  std::memset(s, 0, size);
  ASSERT_EQ(1, ConvertBarcodeText(&list_, 600, 3, gap.data(), f.font.get(), FONTOBJ_pxoGetXform(f.font.get()), &w, s));
  ASSERT_EQ(2u, s->runCount);
  EXPECT_EQ(2u, BarcodeRuns(s)[0]);
  EXPECT_EQ(1u, BarcodeRuns(s)[1]);
  std::free(s);
  std::free(s8);

  // Drawn: two symbols (two backgrounds), the "?" as one plain glyph at its
  // own position plus the reference origin (0, -4).
  rec_->Take();
  ASSERT_TRUE(Offer(f, g));
  Counts c = Count();
  EXPECT_EQ(2u, c.backgrounds.size());
  // Code 39 with its start and stop: 4 bars a symbol, no HRI (type 304).
  EXPECT_EQ(4u + 1u + 4u, c.bitmaps);
  bool plainAtItsPlace = false;
  for (const auto& pt : c.points) plainAtItsPlace |= pt.x == g[2].ptl.x && pt.y == g[2].ptl.y - 4;
  EXPECT_TRUE(plainAtItsPlace);
  // The second symbol's background starts a pixel before its first typed
  // glyph, where the quiet zone begins: QL = round(G1 x 40 / 58) with
  // G1 = W = round(412 x 300 / 1024) = 121, so QL = 83; it ends a pixel after
  // the stop: start, C, D and stop are 4 x 121.
  EXPECT_EQ(g[3].ptl.x - 1, c.backgrounds[1].left);
  EXPECT_EQ(g[3].ptl.x + 83 + 4 * 121 + 1, c.backgrounds[1].right);
}

TEST_F(BarcodeEngine, WideCode128IsDrawnInPassesFifteenPercentOfItsWidthHigh) {
  // E = 300: W = round(312 x 300 / 1024) = 91, H = round(300 x 24 / 26) = 277.
  // 26 letters: Start B, 26 symbols, check (W each) and the stop
  // round(91 x 13 / 11) = 108: S = 28 x 91 + 108 = 2,656; QL = round(91 x 10 / 11) = 83.
  // T = round(3 x (2 x 83 + 2,656) / 20) = 423: 423 / 277 + 1 = 2 passes.
  BarcodeFont f(u"ZAVRO Code128", 300);
  auto g = Typed(308, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", {200, 2000}, 300);
  ASSERT_TRUE(Offer(f, g));
  Counts c = Count();
  ASSERT_EQ(1u, c.backgrounds.size());
  const ss::Rect& b = c.backgrounds[0];
  EXPECT_EQ(200 - 1, b.left);
  EXPECT_EQ(200 + 83 + 2656 + 1, b.right);
  // Across: E + T - H = 446, one pixel more on each side.
  EXPECT_EQ(446 + 2, b.bottom - b.top);
  EXPECT_EQ(29u * 2, c.bitmaps);
  // A short one: T = round(3 x (166 + 5 x 91 + 108) / 20) = 115 < 277, one pass.
  ASSERT_TRUE(Offer(f, Typed(308, "AB", {200, 3000}, 300)));
  c = Count();
  EXPECT_EQ(5u, c.bitmaps);
  EXPECT_EQ(300 + 2, c.backgrounds.at(0).bottom - c.backgrounds.at(0).top);
}

TEST_F(BarcodeEngine, OneCharacterPerCallIsJoinedAndRedrawn) {
  BarcodeFont f(u"ZAVRO Code128", 300);
  const auto all = Typed(308, "A1B2", {400, 1500}, 300);
  BarcodeWork& w = *p_->text->barcode;
  for (size_t i = 0; i < all.size(); ++i) {
    ASSERT_TRUE(Offer(f, {all[i]})) << i;
    Counts c = Count();
    // The whole barcode so far: start, i + 1 symbols, check and stop.
    EXPECT_EQ(i + 4, c.bitmaps) << i;
    ASSERT_EQ(1u, c.backgrounds.size());
    // Every redraw starts at the first typed glyph.
    EXPECT_EQ(400 - 1, c.backgrounds[0].left) << i;
    EXPECT_EQ(i + 1, w.memCount);
  }
  // Up the page (escapement 900) the same: the memory grows, each redraw
  // starts at the first typed glyph, whose quiet zone lies below it.
  BarcodeFont up(u"ZAVRO Code128", 300, 900);
  const auto upward = Typed(308, "9a8b", {3000, 6000}, 300, 900);
  for (size_t i = 0; i < upward.size(); ++i) {
    ASSERT_TRUE(Offer(up, {upward[i]})) << i;
    Counts c = Count();
    EXPECT_EQ(i + 4, c.bitmaps) << i;
    ASSERT_EQ(1u, c.backgrounds.size());
    EXPECT_EQ(6000 + 1, c.backgrounds[0].bottom) << i;
    EXPECT_EQ(i + 1, w.memCount);
  }
  // A lone space in a Code 128 font draws nothing.
  rec_->Take();
  ASSERT_TRUE(Offer(f, Typed(308, " ", {400, 3000}, 300)));
  Counts c = Count();
  EXPECT_EQ(0u, c.bitmaps);
  EXPECT_EQ(0u, c.rects);
  // A glyph far from the expected position starts a new symbol.
  ASSERT_TRUE(Offer(f, Typed(308, "C", {2000, 1500}, 300)));
  EXPECT_EQ(1u, w.memCount);
}

TEST_F(BarcodeEngine, TheJoinMemoryHoldsFiveHundredTwelveGlyphs) {
  BarcodeFont f(u"ZAVRO Code128", 216);
  BarcodeWork& w = *p_->text->barcode;
  // 512 letters: remembered whole. 513: drawn, but not kept for joining,
  // so the next glyph starts a new symbol.
  ASSERT_TRUE(Offer(f, Typed(308, std::string(512, 'x'), {0, 500}, 216)));
  EXPECT_EQ(512u, w.memCount);
  ASSERT_TRUE(Offer(f, Typed(308, std::string(513, 'x'), {0, 1500}, 216)));
  EXPECT_EQ(0u, w.memCount);
  Count();
  // A batch that joins 512 remembered glyphs: the joined run is 513 long,
  // drawn whole, and not kept.
  ASSERT_TRUE(Offer(f, Typed(308, std::string(512, 'x'), {0, 2500}, 216)));
  const POINTL next = w.memNext;
  ASSERT_TRUE(Offer(f, Typed(308, "y", next, 216)));
  EXPECT_EQ(0u, w.memCount);
}

TEST_F(BarcodeEngine, InvalidRunsArePlainGlyphsAndEscapementsMoveTheSymbol) {
  // EAN-13 with 13 digits: not a barcode, the 13 typed glyphs as they are.
  BarcodeFont ean(u"ZAVRO EAN13", 500);
  auto g = Typed(302, "4006381333931", {300, 1000}, 500);
  ASSERT_TRUE(Offer(ean, g));
  Counts c = Count();
  EXPECT_EQ(13u, c.bitmaps);
  EXPECT_EQ(0u, c.backgrounds.size());
  // Code 39 at 90 degrees grows up the page: the bars' positions fall in y.
  BarcodeFont up(u"ZAVRO Code39", 300, 900);
  ASSERT_TRUE(Offer(up, Typed(304, "AB12", {1000, 3000}, 300, 900)));
  c = Count();
  ASSERT_GE(c.points.size(), 6u);
  for (size_t i = 1; i < c.points.size(); ++i) EXPECT_LT(c.points[i].y, c.points[i - 1].y) << i;
  ASSERT_EQ(1u, c.backgrounds.size());
  EXPECT_GT(c.backgrounds[0].bottom, 3000);  // the quiet zone below the first typed glyph
  // At 180 and 270 degrees the bars run to -x and +y.
  BarcodeFont back(u"ZAVRO Code39", 300, 1800);
  ASSERT_TRUE(Offer(back, Typed(304, "AB12", {3000, 3000}, 300, 1800)));
  c = Count();
  for (size_t i = 1; i < c.points.size(); ++i) EXPECT_LT(c.points[i].x, c.points[i - 1].x) << i;
  BarcodeFont down(u"ZAVRO Code39", 300, 2700);
  ASSERT_TRUE(Offer(down, Typed(304, "AB12", {3000, 1000}, 300, 2700)));
  c = Count();
  for (size_t i = 1; i < c.points.size(); ++i) EXPECT_GT(c.points[i].y, c.points[i - 1].y) << i;
}

}  // namespace
