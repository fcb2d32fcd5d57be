// Text output of the records mode: glyph bitmaps through the glyph store,
// outlines for arranger jobs, clips, the window, overstruck bold.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/zvrender/devfonts.h"
#include "render/zvrender/glyph_cache.h"
#include "render/zvrender/tests/recorder_fixture.h"
#include "render/zvrender/tests/text_fixture.h"
#include "render/zvrender/text.h"

namespace {

using namespace zvrender;
namespace ss = zv::spoolstream;
using zvtest::RecorderPdev;
using zvtest::Row;
using zvtest::TestFont;

struct TextPdev : RecorderPdev {
  explicit TextPdev(DWORD renderFlags = kFlagGlyphCache, bool arranger = false, bool clipPaths = true)
      : RecorderPdev(true, clipPaths, arranger) {
    p->page.resolutionX = p->page.resolutionY = 600;
    p->renderFlags = renderFlags;
    StartVectorDoc(p);
    StartVectorPage(p);
    Take();
  }
  ~TextPdev() { FreeDeviceFonts(p); }
  BOOL Draw(zv::ddi::Str& s, FONTOBJ* f, CLIPOBJ* clip = nullptr, RECTL* extra = nullptr, RECTL* opaque = nullptr,
            MIX mix = 0x0D0D) {
    zv::ddi::Clip trivial;
    return TextOut(&so, &s, f, clip ? clip : &trivial, extra, opaque, &fore, &back, nullptr, mix);
  }
  zv::ddi::Brush fore{0x000000};
  zv::ddi::Brush back{0xFFFFFF};
};

template <class Body>
std::vector<Body> Bodies(const std::vector<ss::SpoolRecord>& recs) {
  std::vector<Body> out;
  for (auto& r : recs)
    if (auto* b = std::get_if<Body>(&r.body)) out.push_back(*b);
  return out;
}

TEST(GlyphCache, ListsAndIds) {
  GlyphCache c;
  // The second byte of the handle chooses the list.
  EXPECT_EQ(0, GlyphCache::ListOf(0x0041));
  EXPECT_EQ(0, GlyphCache::ListOf(0x0141));
  EXPECT_EQ(1, GlyphCache::ListOf(0x0241));
  EXPECT_EQ(2, GlyphCache::ListOf(0x0341));
  EXPECT_EQ(2, GlyphCache::ListOf(0x12FF41));
  EXPECT_EQ(1, c.Add(0x41, 7));
  EXPECT_EQ(2, c.Add(0x0241, 7));
  EXPECT_EQ(3, c.Add(0x42, 7));
  EXPECT_EQ(0, c.Lookup(0x41, 8));  // another font
  EXPECT_EQ(1, c.Lookup(0x41, 7));
  uint16_t ids[4];
  ASSERT_EQ(2, c.ListIds(0, ids, 4));
  EXPECT_EQ(1, ids[0]);  // a hit moves to the front
  EXPECT_EQ(3, ids[1]);
  c.Reset();
  EXPECT_EQ(0, c.InUse());
  EXPECT_EQ(0, c.Lookup(0x41, 7));
}

TEST(GlyphCache, EvictionTakesTheTailOfTheFirstListInRotorOrderAboveTheMinimum) {
  GlyphCache c;
  // List A 1,700, list B 200 (not above 256), list C 100: 2,000 in use.
  for (uint32_t i = 0; i < 1700; ++i) c.Add(0x010000u * i + 0x41, 1);
  for (uint32_t i = 0; i < 200; ++i) c.Add(0x010000u * i + 0x0241, 1);
  for (uint32_t i = 0; i < 100; ++i) c.Add(0x010000u * i + 0x0341, 1);
  ASSERT_EQ(2000, c.InUse());
  EXPECT_EQ(0, c.Rotor());
  // Rotor 0 tries C (100), then B (200), then A (1,700): A's tail (id 1, the
  // oldest) goes; the rotor has moved three times.
  const uint16_t id = c.Add(0x0341u + 0x7770000u, 1);
  EXPECT_EQ(1, id);
  EXPECT_EQ(0, c.Rotor());
  EXPECT_EQ(1699, c.ListCount(0));
  EXPECT_EQ(101, c.ListCount(2));
  EXPECT_EQ(0, c.Lookup(0x41, 1));  // evicted
  EXPECT_EQ(2000, c.InUse());
  // Now C holds 101: still A gives, the node freed last (id 2).
  EXPECT_EQ(2, c.Add(0x0341u + 0x7780000u, 1));
  // A list above 256 is taken first in rotor order: fill C beyond 256.
  for (uint32_t i = 0; i < 200; ++i) c.Add(0x0341u + 0x7800000u + 0x10000u * i, 1);
  ASSERT_GT(c.ListCount(2), 256);
  const int rotor = c.Rotor();
  const int before[3] = {c.ListCount(0), c.ListCount(1), c.ListCount(2)};
  c.Add(0x0241u + 0x7F00000u, 1);  // goes to B
  static constexpr int kOrder[3] = {2, 1, 0};
  int gave = -1;
  for (int t = 0; t < 3 && gave < 0; ++t) {
    const int l = kOrder[(rotor + t) % 3];
    if (before[l] > 256) gave = l;
  }
  ASSERT_GE(gave, 0);
  EXPECT_EQ(before[gave] - 1 + (gave == 1 ? 1 : 0), c.ListCount(gave));
}

// The store as a plain walk of its lists: a lookup scans the glyph's list
// from its head. The store must hand out the same ids and keep the same
// order whatever index it finds its nodes by. Each list is held tail first
// (its head is the last element).
struct PlainGlyphStore {
  struct Key {
    uint32_t glyph = 0, font = 0;
  };
  std::vector<Key> keys = std::vector<Key>(GlyphCache::kNodes + 1);
  std::vector<uint16_t> lists[3], free;
  int inUse = 0, rotor = 0;
  PlainGlyphStore() {
    for (int i = GlyphCache::kNodes; i >= 1; --i) free.push_back(uint16_t(i));
  }
  uint16_t Lookup(uint32_t glyph, uint32_t font) {
    auto& l = lists[GlyphCache::ListOf(glyph)];
    for (size_t i = l.size(); i-- > 0;)
      if (keys[l[i]].glyph == glyph && keys[l[i]].font == font) {
        const uint16_t id = l[i];
        l.erase(l.begin() + std::ptrdiff_t(i));
        l.push_back(id);
        return id;
      }
    return 0;
  }
  uint16_t Add(uint32_t glyph, uint32_t font) {
    static constexpr int kOrder[3] = {2, 1, 0};
    while (inUse >= GlyphCache::kCapacity) {
      for (int tries = 0; tries < 3; ++tries) {
        auto& l = lists[kOrder[rotor]];
        const bool gives = int(l.size()) > GlyphCache::kEvictMinimum;
        if (gives) {
          free.push_back(l.front());
          l.erase(l.begin());
        }
        rotor = (rotor + 1) % 3;
        if (gives) break;
      }
      --inUse;
    }
    if (free.empty()) return 0;
    const uint16_t id = free.back();
    free.pop_back();
    keys[id] = {glyph, font};
    ++inUse;
    lists[GlyphCache::ListOf(glyph)].push_back(id);
    return id;
  }
};

TEST(GlyphCache, HandsOutTheIdsOfAPlainWalkOfItsLists) {
  GlyphCache c;
  PlainGlyphStore plain;
  uint32_t seed = 7;
  auto rnd = [&](uint32_t m) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % m;
  };
  for (int op = 0; op < 12000; ++op) {
    // Handles over the three lists, a few fonts, a skewed choice so that
    // some glyphs come back often and the store keeps evicting.
    const uint32_t low = rnd(4) == 0 ? rnd(4000) : rnd(300);
    const uint32_t glyph = (low & 0xFF) | ((low >> 8) % 4) << 8 | (low >> 10) << 16;
    const uint32_t font = 1 + rnd(3);
    const uint16_t found = c.Lookup(glyph, font);
    ASSERT_EQ(plain.Lookup(glyph, font), found) << "op " << op;
    // Now and then a glyph already kept is added again.
    if (!found || rnd(50) == 0) {
      ASSERT_EQ(plain.Add(glyph, font), c.Add(glyph, font)) << "op " << op;
    }
  }
  ASSERT_EQ(GlyphCache::kCapacity, c.InUse());  // full: the run evicted
  ASSERT_EQ(plain.inUse, c.InUse());
  ASSERT_EQ(plain.rotor, c.Rotor());
  for (int l = 0; l < 3; ++l) {
    std::vector<uint16_t> ids(GlyphCache::kNodes);
    ids.resize(size_t(c.ListIds(l, ids.data(), int(ids.size()))));
    EXPECT_EQ(std::vector<uint16_t>(plain.lists[l].rbegin(), plain.lists[l].rend()), ids) << "list " << l;
  }
}

TEST(TextOutput, SameGlyphTwiceIsSentOnceWithABodyThenAsAReference) {
  TextPdev t;
  TestFont f(10, 12, 77);
  zv::ddi::Str s(Row(1, 100, 200, 0, 0x41), u"A");
  ASSERT_TRUE(t.Draw(s, f.font.get()));
  zv::ddi::Str again(Row(1, 300, 200, 0, 0x41), u"A");
  ASSERT_TRUE(t.Draw(again, f.font.get()));
  auto recs = t.Take();
  auto bitmaps = Bodies<ss::MonoBitmapBody>(recs);
  ASSERT_EQ(2u, bitmaps.size());
  EXPECT_EQ(1, bitmaps[0].objectId);
  EXPECT_EQ(10, bitmaps[0].width);
  EXPECT_EQ(12, bitmaps[0].height);
  EXPECT_EQ(24u, bitmaps[0].dataSize);  // 2 bytes a row
  EXPECT_EQ((ss::Point{100, 188}), bitmaps[0].pos);
  EXPECT_EQ(-1, bitmaps[1].bodyLength);
  EXPECT_EQ((ss::Point{300, 188}), bitmaps[1].pos);
  size_t refLength = 0;
  for (auto& r : recs)
    if (r.kind == ss::RecMonoBitmap16 && std::get<ss::MonoBitmapBody>(r.body).bodyLength < 0) refLength = r.length;
  EXPECT_EQ(8u, refLength);
  // Black is the reader's colour at page start: no colour record.
  EXPECT_EQ(0u, Bodies<ss::TextColorBody>(recs).size());
  // Another font (iUniq) is another glyph; a font without iUniq is not kept.
  TestFont g(10, 12, 78);
  zv::ddi::Str s2(Row(1, 100, 200, 0, 0x41), u"A");
  ASSERT_TRUE(t.Draw(s2, g.font.get()));
  TestFont none(10, 12, 0);
  ASSERT_TRUE(t.Draw(s2, none.font.get()));
  ASSERT_TRUE(t.Draw(s2, none.font.get()));
  bitmaps = Bodies<ss::MonoBitmapBody>(t.Take());
  ASSERT_EQ(3u, bitmaps.size());
  EXPECT_EQ(2, bitmaps[0].objectId);
  EXPECT_EQ(0, bitmaps[1].objectId);
  EXPECT_EQ(0, bitmaps[2].objectId);
}

TEST(TextOutput, SelfContainedPagesEmptyTheStoreAtEveryPage) {
  TextPdev t;
  t.p->renderMode |= kModeSelfContainedPages;
  TestFont f(8, 8, 5);
  zv::ddi::Str s(Row(1, 10, 20, 0), u"A");
  ASSERT_TRUE(t.Draw(s, f.font.get()));
  EndVectorPage(t.p);
  StartVectorPage(t.p);
  ASSERT_TRUE(t.Draw(s, f.font.get()));
  auto bitmaps = Bodies<ss::MonoBitmapBody>(t.Take());
  ASSERT_EQ(2u, bitmaps.size());
  EXPECT_EQ(1, bitmaps[1].objectId);  // a body again, same id
  EXPECT_GT(bitmaps[1].bodyLength, 0);
}

TEST(TextOutput, LargeGlyphUses32BitFormAtASmallPosition) {
  TextPdev t;
  TestFont f(200, 1400, 9);
  zv::ddi::Str s(Row(1, 10, 1500, 0), u"A");
  ASSERT_TRUE(t.Draw(s, f.font.get()));
  zv::ddi::Str again(Row(1, 20, 1500, 0), u"A");
  ASSERT_TRUE(t.Draw(again, f.font.get()));
  auto recs = t.Take();
  std::vector<const ss::SpoolRecord*> bm;
  for (auto& r : recs)
    if (r.kind == ss::RecMonoBitmap16 || r.kind == ss::RecMonoBitmap32) bm.push_back(&r);
  ASSERT_EQ(2u, bm.size());
  EXPECT_EQ(ss::RecMonoBitmap32, bm[0]->kind);
  EXPECT_EQ(35000u, std::get<ss::MonoBitmapBody>(bm[0]->body).dataSize);
  EXPECT_EQ((ss::Point{10, 100}), std::get<ss::MonoBitmapBody>(bm[0]->body).pos);
  // The reference to it keeps the form its size chose.
  EXPECT_EQ(ss::RecMonoBitmap32, bm[1]->kind);
  EXPECT_EQ(-1, std::get<ss::MonoBitmapBody>(bm[1]->body).bodyLength);
}

TEST(TextOutput, GlyphsOutsideTheFiftyInchWindowAreSkipped) {
  TextPdev t;  // 600 dpi: the window is +-30,000 pixels
  TestFont f(10, 10, 3);
  struct Case {
    LONG x, y;
    bool drawn;
  } cases[] = {{100, 100, true},       {29990, 100, true},  {29991, 100, false}, {-30000, 100, true},
               {-30001, 100, false},   {100, 30000, true},  {100, 30001, false},  {100, -29990, true},
               {100, -29991, false}};
  for (const Case& c : cases) {
    zv::ddi::Str s(Row(1, c.x, c.y, 0), u"A");
    EXPECT_EQ(c.drawn ? TRUE : FALSE, t.Draw(s, f.font.get())) << c.x << "," << c.y;
    EXPECT_EQ(c.drawn ? 1u : 0u, Bodies<ss::MonoBitmapBody>(t.Take()).size()) << c.x << "," << c.y;
  }
  // A batch with some glyphs inside draws those and succeeds.
  std::vector<GLYPHPOS> g = {{0x41, nullptr, {40000, 100}}, {0x42, nullptr, {100, 100}}};
  zv::ddi::Str mixed(g, u"AB");
  EXPECT_TRUE(t.Draw(mixed, f.font.get()));
  EXPECT_EQ(1u, Bodies<ss::MonoBitmapBody>(t.Take()).size());
}

TEST(TextOutput, SimulatedBoldIsOverstruckFourTimesWhenTheFlagIsSet) {
  for (bool flag : {true, false}) {
    TextPdev t(kFlagGlyphCache | (flag ? kFlagDeviceFontsSelected : 0));
    TestFont f(10, 10, 4, TRUETYPE_FONTTYPE | FO_SIM_BOLD);
    zv::ddi::Str s(Row(1, 100, 200, 0), u"A");
    ASSERT_TRUE(t.Draw(s, f.font.get()));
    auto bitmaps = Bodies<ss::MonoBitmapBody>(t.Take());
    if (!flag) {
      ASSERT_EQ(1u, bitmaps.size());
      continue;
    }
    ASSERT_EQ(4u, bitmaps.size());
    const ss::Point expect[4] = {{100, 190}, {100, 188}, {98, 188}, {98, 190}};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(expect[i], bitmaps[i].pos) << i;
    EXPECT_GT(bitmaps[0].bodyLength, 0);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(-1, bitmaps[i].bodyLength);
  }
}

TEST(TextOutput, FixedPitchAndVerticalPlacementAcrossBatches) {
  TestFont f(4, 4, 6);
  struct Case {
    FLONG accel;
    ULONG inc;
    std::vector<ss::Point> expect;  // top-left corners
  } cases[] = {
      // Own positions (x0 + 7 i).
      {0, 0, {{10, 16}, {17, 16}, {24, 16}, {31, 16}, {38, 16}}},
      // Fixed pitch: the first position, then 20 per glyph across batches of 2.
      {SO_FLAG_DEFAULT_PLACEMENT, 20, {{10, 16}, {30, 16}, {50, 16}, {70, 16}, {90, 16}}},
      {SO_FLAG_DEFAULT_PLACEMENT | SO_VERTICAL, 20, {{10, 16}, {10, 36}, {10, 56}, {10, 76}, {10, 96}}},
      // An increment without default placement: own positions.
      {0, 20, {{10, 16}, {17, 16}, {24, 16}, {31, 16}, {38, 16}}},
  };
  for (auto& c : cases) {
    TextPdev t;
    zv::ddi::Str s(Row(5, 10, 20, 7), u"ABCDE", 2);
    s.flAccel = c.accel;
    s.ulCharInc = c.inc;
    ASSERT_TRUE(t.Draw(s, f.font.get()));
    auto bitmaps = Bodies<ss::MonoBitmapBody>(t.Take());
    ASSERT_EQ(c.expect.size(), bitmaps.size());
    for (size_t i = 0; i < bitmaps.size(); ++i) EXPECT_EQ(c.expect[i], bitmaps[i].pos) << c.accel << " " << i;
  }
}

TEST(TextOutput, OpaqueAndExtraRectanglesWithGlyphBitmaps) {
  TextPdev t;
  TestFont f(4, 4, 6);
  zv::ddi::Str s(Row(2, 10, 20, 7), u"AB");
  RECTL opaque{5, 5, 40, 25};
  RECTL extra[3] = {{10, 22, 30, 23}, {10, 18, 30, 19}, {0, 0, 0, 0}};
  t.fore.iSolidColor = 0x0000FF;
  ASSERT_TRUE(t.Draw(s, f.font.get(), nullptr, extra, &opaque));
  const std::string kinds = t.Kinds();
  // Opaque fill (white brush, rectangles), colour, two glyphs, then the bars
  // in the text colour's brush.
  EXPECT_EQ("62 32 63 23 23 62 32", kinds);
}

TEST(TextOutput, OutlineJobsPaintExtraButNotTheOpaqueRectangle) {
  TextPdev t(kFlagGlyphCache, /*arranger=*/true);
  TestFont f(4, 6, 6);
  zv::ddi::Str s(Row(2, 10, 20, 7), u"AB");
  RECTL opaque{5, 5, 40, 25};
  RECTL extra[2] = {{10, 22, 30, 23}, {0, 0, 0, 0}};
  ASSERT_TRUE(t.Draw(s, f.font.get(), nullptr, extra, &opaque));
  auto recs = t.Take();
  std::string kinds;
  for (auto& r : recs) {
    char b[4];
    std::snprintf(b, sizeof b, "%02x", r.kind);
    kinds += (kinds.empty() ? "" : " ") + std::string(b);
  }
  // Per glyph: 0x31 bounds, 0x32 points, 0x33 (brush before the first); then
  // the bar as rectangles. No glyph bitmaps, no opaque rectangle.
  // Arranger pages send the mix again on every page.
  EXPECT_EQ("64 31 32 62 33 31 32 33 32", kinds);
  auto begins = Bodies<ss::PathBeginBody>(recs);
  ASSERT_EQ(2u, begins.size());
  EXPECT_EQ((ss::Rect{10, 14, 14, 20}), begins[0].bounds);
  EXPECT_EQ((ss::Rect{17, 14, 21, 20}), begins[1].bounds);
  auto draws = Bodies<ss::PathDrawBody>(recs);
  EXPECT_EQ(0x0A, draws[0].flags);
  auto points = Bodies<ss::PathPointsBody>(recs);
  ASSERT_EQ(3u, points.size());
  EXPECT_EQ(ss::kItemRectangles, points[2].itemType);
  EXPECT_EQ((ss::Point{10, 22}), points[2].PointAt(0));
  // A face that returns strokes is stroked with the brush.
  IFIMETRICS ifi = zvtest::BaseIfi();
  ifi.flInfo = FM_INFO_RETURNS_STROKES;
  TestFont strokes(4, 6, 7, TRUETYPE_FONTTYPE, u"Strokes", ifi);
  zv::ddi::Str one(Row(1, 10, 20, 0), u"A");
  ASSERT_TRUE(t.Draw(one, strokes.font.get()));
  EXPECT_EQ(0x22, Bodies<ss::PathDrawBody>(t.Take()).at(0).flags);
}

TEST(TextOutput, ComplexClipBrokenIntoRectanglesGivesOneClipAndOneOutputEach) {
  TextPdev t(kFlagGlyphCache, false, /*clipPaths=*/false);
  TestFont f(4, 4, 6);
  zv::ddi::Str s(Row(1, 10, 20, 0), u"A");
  zv::ddi::Clip clip = zv::ddi::Clip::Region({{0, 0, 50, 10}, {0, 10, 20, 30}, {30, 10, 50, 30}}, 9);
  t.fore.iSolidColor = 0x00FF00;
  ASSERT_TRUE(t.Draw(s, f.font.get(), &clip));
  // Three rectangles: a clip and the glyph for each (the colour once, the
  // glyph's body once, then references).
  auto recs = t.Take();
  std::string kinds;
  for (auto& r : recs) kinds += std::to_string(r.kind) + " ";
  EXPECT_EQ("81 99 35 81 35 81 35 ", kinds);
  auto clips = Bodies<ss::ClipRectBody>(recs);
  ASSERT_EQ(3u, clips.size());
  auto bitmaps = Bodies<ss::MonoBitmapBody>(recs);
  EXPECT_GT(bitmaps[0].bodyLength, 0);
  EXPECT_EQ(-1, bitmaps[1].bodyLength);
  EXPECT_EQ(-1, bitmaps[2].bodyLength);
}

TEST(TextOutput, ArgumentsAndMix) {
  TextPdev t;
  TestFont f(4, 4, 6);
  zv::ddi::Str s(Row(1, 10, 20, 0), u"A");
  zv::ddi::Clip trivial;
  // 0x0B0B leaves the destination: nothing written, success.
  EXPECT_TRUE(t.Draw(s, f.font.get(), nullptr, nullptr, nullptr, 0x0B0B));
  EXPECT_EQ("", t.Kinds());
  SetLastError(0);
  EXPECT_FALSE(TextOut(&t.so, nullptr, f.font.get(), &trivial, nullptr, nullptr, &t.fore, &t.back, nullptr, 0x0D0D));
  EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
  EXPECT_FALSE(TextOut(&t.so, &s, f.font.get(), nullptr, nullptr, nullptr, &t.fore, &t.back, nullptr, 0x0D0D));
  // A device font outside the table, or without device fonts in use.
  TestFont dev(4, 4, 6, DEVICE_FONTTYPE);
  dev.font->iFace = 1;
  SetLastError(0);
  EXPECT_FALSE(t.Draw(s, dev.font.get()));
  EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
  // The banding mode draws into its band bitmap: a PDEV without one is refused.
  t.p->renderMode = RenderModeBanding;
  EXPECT_FALSE(t.Draw(s, f.font.get()));
  EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
  t.p->renderMode = 7;
  EXPECT_FALSE(t.Draw(s, f.font.get()));
  EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
  EXPECT_EQ(ULONG(FO_GLYPHBITS), GetGlyphMode(nullptr, f.font.get()));
}

TEST(TextOutput, TextColoursFollowTheBlackAndWhiteRule) {
  struct Case {
    bool monoBw;
    ULONG colour;  // device colour (blue low)
    uint32_t expect;
  } cases[] = {{false, 0x0000FF, 0xFF0000}, {true, 0x0000FF, 0}, {true, 0xFFFFFF, 0xFFFFFF}, {true, 0xFEFFFF, 0}};
  for (auto& c : cases) {
    TextPdev t;
    if (c.monoBw) SetPW(t.p->devmode, 2158, 1);
    t.fore.iSolidColor = c.colour;
    TestFont f(4, 4, 6);
    zv::ddi::Str s(Row(1, 10, 20, 0), u"A");
    ASSERT_TRUE(t.Draw(s, f.font.get()));
    auto colours = Bodies<ss::TextColorBody>(t.Take());
    if (c.expect == 0) {
      EXPECT_TRUE(colours.empty());  // the reader's colour is black already
    } else {
      ASSERT_EQ(1u, colours.size());
      EXPECT_EQ(c.expect, colours[0].color);
    }
  }
}

TEST(TextOutput, StringsOfAnyContentNeverCrash) {
  TextPdev t(kFlagGlyphCache | 0x20);
  TestFont f(3, 3, 6);
  std::u16string text;
  for (int i = 0; i < 300; ++i) text.push_back(char16_t(i % 3 == 0 ? 0xD800 + i : i * 211));
  std::vector<GLYPHPOS> g = Row(text.size(), 0, 10, 3);
  zv::ddi::Str s(g, text, 7);
  EXPECT_TRUE(t.Draw(s, f.font.get()));
  zv::ddi::Str empty({}, u"");
  EXPECT_FALSE(t.Draw(empty, f.font.get()));
}

}  // namespace
