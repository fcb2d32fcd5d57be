// Screens and tint blocks: one-bit patterns widened, phased by the page
// corner or the tint origin, grey patterns through the threshold matrix, the
// brushes they make (the screen itself, inverted, merged with two greys and
// found again by key, or as the mask of a transparent fill), refusals, and
// whole pages read back by the transcript reader on the list path and with
// printer memory 0, both compared with a halftone worked out here.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/immd.h"
#include "engine/core/internal.h"
#include "engine/mono/halftone.h"
#include "engine/mono/mono_frame.h"
#include "engine/mono/mono_paint.h"
#include "engine/mono/rop_polarity.h"
#include "engine/mono/screen.h"
#include "engine/mono/tests/host_transcript.h"
#include "tools/streamdump/mono_raster.h"
#include "tools/streamdump/mono_transcript.h"

using namespace zvmono;

namespace {

using zvmono_test::Transcript;


uint8_t g_cells[16] = {0, 128, 32, 160, 192, 64, 224, 96, 48, 176, 16, 144, 240, 112, 208, 80};
uint8_t g_cells2[12 * 2] = {10, 80, 150, 20, 90, 160, 30, 100, 170, 40, 110, 180,
                            50, 120, 190, 60, 130, 200, 70, 140, 210, 5, 75, 145};

struct Page {
  Transcript host;
  ImmdMonoScreen matrix{4, 4, 0, g_cells};
  ImmdMonoInitInfo info{&Transcript::callback, &host, 0, 0x10, 0, 0, 0, 0, nullptr, &matrix, 64, 1 << 20, 4};
  ImmdPageGeometry geometry{};
  ImmdEngine* e = nullptr;
  Page(int32_t width, int32_t height, int32_t bandHeight, uint32_t memory, int32_t planeMode = 0,
       int16_t shortValue = 0, int64_t failAfter = -1) {
    info.bandBudgetKb = static_cast<uint16_t>(memory);
    info.resolution = shortValue;
    if (planeMode == 1) {
      matrix = ImmdMonoScreen{12, 2, 0, g_cells2};
      info.tableSelection = 1;
    }
    geometry = ImmdPageGeometry{width - 1, height - 1, bandHeight};
    e = MonoInit(&info, &geometry, failAfter);
    host.note(1, {width - 1, height - 1, bandHeight, 0, shortValue, planeMode, static_cast<int32_t>(memory), 1 << 20,
                  4});
  }
  ~Page() {
    if (e) MonoEnd(e);
  }
  void Open() {
    host.note(2, {0, 0});
    ASSERT_EQ(MonoNewPage(0, e), 0);
    const int32_t unit[6] = {1, 0, 0, 1, 0, 0};
    ASSERT_EQ(immd::IMMDSetMatrix(unit, e), 0);
    ASSERT_EQ(MonoSetLogicalFunc(convertRop(0xF0), e), 0);
  }
  ImmdStatus Close() {
    const ImmdStatus st = MonoClosePage(e);
    host.note(8, {st});
    return st;
  }
  std::vector<streamdump::MonoPageImage> Read(std::string* error) {
    streamdump::MonoTranscript t;
    std::vector<streamdump::MonoPageImage> pages;
    if (!streamdump::ReadMonoTranscript(host.out.data(), host.out.size(), &t, error) ||
        !streamdump::CheckMonoTranscript(t, error) || !streamdump::PaintMonoPages(t, &pages, error))
      return {};
    return pages;
  }
  void Greys(uint8_t fg, uint8_t bg) {
    const uint32_t f = fg * 0x010101u, b = bg * 0x010101u;
    ASSERT_EQ(MonoSetColor(&f, 0, e), 0);
    ASSERT_EQ(MonoSetColor(&b, 1, e), 0);
  }
  void FillRect(int x, int y, int w, int h) {
    ASSERT_EQ(immd::IMMDRectPath(x, y, w, h, e), 0);
    ASSERT_EQ(MonoFill(1, e), 0);
  }
  const immd::ImmdGState& State() { return *immd::Top(e); }
  MonoPaint& Paint() { return MonoStateOf(e)->paint; }
};

// A one-bit pattern from strings of '#' and '.', packed rows.
struct Bits {
  int w = 0, h = 0;
  std::vector<uint8_t> bytes;
  explicit Bits(std::vector<std::string> rows) : w(static_cast<int>(rows[0].size())), h(static_cast<int>(rows.size())) {
    const int rb = (w + 7) / 8;
    bytes.assign(static_cast<size_t>(rb * h), 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (rows[y][x] == '#') bytes[y * rb + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  }
  int At(int x, int y) const { return (bytes[y * ((w + 7) / 8) + x / 8] >> (7 - x % 8)) & 1; }
  ImmdImageRecord Record() { return ImmdImageRecord{bytes.data(), w, h, (w + 7) / 8, 1}; }
};

int TileBit(const uint8_t* bits, int rowBytes, int x, int y) { return (bits[y * rowBytes + x / 8] >> (7 - x % 8)) & 1; }

int Mod(int v, int n) { return ((v % n) + n) % n; }

// ------------------------------------------------------------ tile shapes

TEST(Screen, OneBitPatternsWidenToWholeWordsRepeatingTheirBits) {
  immd::Heap heap;
  struct Row {
    int width, widthBits;
  } rows[] = {{12, 96}, {64, 64}, {7, 224}, {1, 32}, {96, 96}, {33, 1056}};
  for (const Row& r : rows) {
    std::vector<uint8_t> src(static_cast<size_t>((r.width + 7) / 8 * 3));
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 37 + 11);
    TileBitmap* t = widenScreen(heap, src.data(), r.width, 3);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->widthBits, r.widthBits) << r.width;
    EXPECT_EQ(t->rowBytes, r.widthBits / 8);
    EXPECT_EQ(t->kind, 1);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < t->widthBits; ++x)
        ASSERT_EQ(TileBit(t->bits, t->rowBytes, x, y), TileBit(src.data(), (r.width + 7) / 8, x % r.width, y))
            << r.width << " " << x << "," << y;
    freeTile(heap, t);
  }
}

TEST(Screen, PlacementAnchorsTheTileToThePageCornerOfTheMatrix) {
  auto M = [](float a, float b, float c, float d) {
    immd::MatrixBlock m{};
    m.a = a, m.b = b, m.c = c, m.d = d;
    return m;
  };
  // Tile 24 x 10 on a 1000 x 700 page.
  struct Row {
    immd::MatrixBlock m;
    int offset, sx, sy;
  } rows[] = {
      {M(1, 0, 0, 1), 0, 0, 0},            // no shift
      {M(1, 0, 0, 1), 1, 23, 9},           // by W - 1 and H - 1
      {M(0, 1, -1, 0), 0, 1000 % 24, 0},   // x from the page's right edge
      {M(-1, 0, 0, -1), 2, 1002 % 24, 702 % 10},
      {M(0, -1, 1, 0), 2, 22, 702 % 10},  // y from the page's bottom
      {M(2, 0, 0, 2), 3, 21, 7},           // any other: -offset
  };
  for (const Row& r : rows) {
    int32_t sx, sy;
    screenPlacement(r.m, 24, 10, 1000, 700, r.offset, &sx, &sy);
    EXPECT_EQ(sx, r.sx) << r.offset;
    EXPECT_EQ(sy, r.sy) << r.offset;
  }
}

TEST(Screen, ShortValueOfSixShiftsAOneBitScreenByOneBack) {
  // The short value / 6 is the page offset: 0 leaves the tile as widened,
  // 6 moves every pixel by W - 1 and H - 1.
  Bits pat({"#...", "....", "...."});
  for (int16_t shortValue : {0, 6}) {
    Page p(256, 64, 32, 64, 0, shortValue);
    p.Open();
    ImmdImageRecord rec = pat.Record();
    ASSERT_EQ(MonoSetScreen(&rec, 0, p.e), 0);
    const auto& t = p.State().tile;
    ASSERT_EQ(t.width, 32);
    ASSERT_EQ(t.height, 3);
    const auto* bits = static_cast<const uint8_t*>(t.data);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 32; ++x) {
        const int want = shortValue ? pat.At((x + 1) % 4, (y + 1) % 3) : pat.At(x % 4, y);
        ASSERT_EQ(TileBit(bits, t.rowBytes, x, y), want) << shortValue << " " << x << "," << y;
      }
    p.Close();
  }
}

TEST(Screen, TintOriginIsClampedAndMovedToTheBlocksCorner) {
  std::vector<uint8_t> grey(5 * 3, 100);
  ImmdTintBitmap tint{grey.data(), 5, 3, 5, 1};
  std::vector<uint8_t> one(3, 0x80);
  ImmdTintBitmap oneBit{one.data(), 5, 3, 1, 1};
  (void)tint;
  struct Row {
    int32_t matrix[6];
    int32_t x, y;
    float wantX, wantY;
  } rows[] = {
      {{1, 0, 0, 1, 0, 0}, 40, 20, 40, 20},
      {{1, 0, 0, 1, 0, 0}, -30, 5000, 0, 127},   // outside: clamped to the page
      {{-1, 0, 0, -1, 0, 0}, -100, -50, 96, 48},  // half turn: (100, 50) less (5 - 1, 3 - 1)
      {{0, 1, -1, 0, 0, 0}, 10, -60, 58, 10},     // (60, 10) less (3 - 1) across
      {{0, -1, 1, 0, 0, 0}, -70, 20, 20, 66},     // (20, 70) less (5 - 1) down
  };
  for (const Row& r : rows) {
    Page p(256, 128, 32, 64);
    p.Open();
    ASSERT_EQ(immd::IMMDSetMatrix(r.matrix, p.e), 0);
    ASSERT_EQ(MonoSetTintBlock(&oneBit, r.x, r.y, 1, p.e), 0);
    EXPECT_EQ(MonoStateOf(p.e)->tintX, r.wantX) << r.x;
    EXPECT_EQ(MonoStateOf(p.e)->tintY, r.wantY) << r.y;
    p.Close();
  }
}

TEST(Screen, OneBitTintBlockStartsAtItsOriginAndAGreyOneTakesThePagePhase) {
  Page p(256, 64, 32, 64, 0, 12);  // page offset 2
  p.Open();
  Bits pat({"#......", "..#....", "....#.."});
  ImmdTintBitmap one{pat.bytes.data(), 7, 3, 1, 1};
  ASSERT_EQ(MonoSetTintBlock(&one, 100, 50, 1, p.e), 0);
  {
    const auto& t = p.State().tile;
    ASSERT_EQ(t.width, 224);
    const auto* bits = static_cast<const uint8_t*>(t.data);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 224; ++x)
        ASSERT_EQ(TileBit(bits, t.rowBytes, x, y), pat.At(Mod(x - 100, 7), Mod(y - 50, 3))) << x << "," << y;
  }
  // A grey pattern 4 wide whose columns differ: black in column 0 only.
  uint8_t grey[4] = {0, 255, 255, 255};
  ImmdTintBitmap g8{grey, 4, 1, 4, 8};
  ASSERT_EQ(MonoSetTintBlock(&g8, 101, 50, 1, p.e), 0);
  const auto& t = p.State().tile;
  ASSERT_EQ(t.format, 8);
  const auto* bits = static_cast<const uint8_t*>(t.data);
  // Page phase: column 0 of the pattern lands on x = -2 mod 4 = 2.
  for (int x = 0; x < 32; ++x) EXPECT_EQ(TileBit(bits, t.rowBytes, x, 0), x % 4 == 2) << x;
  p.Close();
}

TEST(Screen, RefusalsKeepThePreviousScreen) {
  Page p(9000, 64, 32, 64);
  p.Open();
  Bits pat({"#.", ".#"});
  ImmdImageRecord good = pat.Record();
  ASSERT_EQ(MonoSetScreen(&good, 1, p.e), 0);
  const void* before = p.State().tile.data;
  ASSERT_NE(before, nullptr);
  std::vector<uint8_t> big(static_cast<size_t>(260 * 4), 0x5A);
  struct Row {
    ImmdImageRecord rec;
    const char* why;
  } rows[] = {
      {{pat.bytes.data(), 2, 0, 1, 1}, "height 0"},
      {{pat.bytes.data(), 0x4001, 2, 0x801, 1}, "width over 16384"},
      {{pat.bytes.data(), 2, 2, 0, 1}, "row bytes 0"},
      {{pat.bytes.data(), 2, 2, 1, 4}, "format 4"},
      // 257 one-bit pixels widen to 8,224 bits: more than a definition holds
      // and less than the page, so not narrowed.
      {{big.data(), 257, 2, 33, 1}, "one-bit tile too wide"},
      // lcm(4, 257, 32) = 8,224 bits of an 8-bit pattern.
      {{big.data(), 257, 2, 257, 8}, "grey tile too wide"},
  };
  for (auto& r : rows) {
    EXPECT_EQ(MonoSetScreen(&r.rec, 1, p.e), IMMD_BAD_ARGUMENT) << r.why;
    EXPECT_EQ(p.State().tile.data, before) << r.why;
  }
  // 255 grey pixels: lcm(4, 255, 32) = 8,160 bits, the widest that fits.
  ImmdImageRecord widest{big.data(), 255, 2, 255, 8};
  EXPECT_EQ(MonoSetScreen(&widest, 1, p.e), 0);
  EXPECT_EQ(p.State().tile.width, 8160);
  p.Close();
}

TEST(Screen, WideOneBitTilesAreNarrowedToThePage) {
  Page p(100, 64, 32, 64);
  p.Open();
  std::vector<uint8_t> bits(33 * 2, 0xA5);
  ImmdImageRecord rec{bits.data(), 257, 2, 33, 1};
  ASSERT_EQ(MonoSetScreen(&rec, 0, p.e), 0);
  EXPECT_EQ(p.State().tile.width, 128);  // (100 + 31) / 32 words
  p.Close();
}

// ------------------------------------------------------------ brushes

TEST(Screen, BrushesOfOneBitScreens) {
  Page p(256, 64, 32, 64);
  p.Open();
  Bits pat({"##..", "#..."});
  ImmdImageRecord rec = pat.Record();
  MonoState& s = *MonoStateOf(p.e);

  // No screen: the plain grey brush.
  p.Greys(100, 255);
  p.FillRect(0, 0, 10, 10);
  EXPECT_EQ(p.Paint().ps.fill.id, 0x8000 + 100);
  EXPECT_EQ(p.Paint().ps.fillOpacity, 1);

  // Opaque, black on white: the screen itself, registered under its id.
  ASSERT_EQ(MonoSetScreen(&rec, 1, p.e), 0);
  const uint16_t screenId = currentScreen(p.e, p.State()).id;
  ASSERT_NE(screenId, kNoResourceId);
  EXPECT_EQ(s.output->patterns().find(screenId), nullptr);  // not before a brush needs it
  p.Greys(0, 255);
  p.FillRect(0, 0, 10, 10);
  EXPECT_EQ(p.Paint().ps.fill.id, screenId);
  EXPECT_NE(s.output->patterns().find(screenId), nullptr);

  // White on black: the inverted screen, a tile of its own.
  p.Greys(255, 0);
  p.FillRect(20, 0, 10, 10);
  const int32_t inverted = p.Paint().ps.fill.id;
  EXPECT_NE(inverted, screenId);
  CResourceItem* it = s.cache->item(static_cast<uint16_t>(inverted));
  ASSERT_NE(it, nullptr);
  for (int x = 0; x < 32; ++x) EXPECT_EQ(TileBit(it->bits(), it->rowBytes(), x, 1), x % 4 != 0) << x;

  // Two greys: merged once, found again by key without a new registration.
  p.Greys(64, 200);
  p.FillRect(40, 0, 10, 10);
  const int32_t merged = p.Paint().ps.fill.id;
  EXPECT_EQ(merged & kIdFlagMask, kKeyedIdFlag);
  const uint16_t items = s.cache->count();
  const uint32_t pending = s.output->pendingPatternBytes();
  p.FillRect(60, 0, 10, 10);
  EXPECT_EQ(p.Paint().ps.fill.id, merged);
  EXPECT_EQ(s.cache->count(), items);
  EXPECT_EQ(s.output->pendingPatternBytes(), pending);

  // Transparent: the foreground grey's tile through the screen as the
  // background tile.
  ASSERT_EQ(MonoSetScreen(&rec, 0, p.e), 0);
  p.Greys(30, 255);
  p.FillRect(80, 0, 10, 10);
  EXPECT_EQ(p.Paint().ps.fillOpacity, 0);
  EXPECT_EQ(p.Paint().ps.fill.id, 0x8000 + 30);
  EXPECT_EQ(p.Paint().ps.background.id, currentScreen(p.e, p.State()).id);

  // Push and pop carry the screen with the state.
  ASSERT_EQ(immd::IMMDPushGState(p.e), 0);
  ASSERT_EQ(MonoSetScreen(nullptr, 1, p.e), 0);
  EXPECT_EQ(p.State().tile.data, nullptr);
  ASSERT_EQ(MonoPopGState(p.e), 0);
  EXPECT_NE(p.State().tile.data, nullptr);
  EXPECT_EQ(p.Close(), 0);
}

TEST(Screen, GreyScreensCarryTheirClassAndImageTilesAreLevelTiles) {
  for (int planeMode : {0, 1}) {
    Page p(256, 64, 32, 64, planeMode);
    p.Open();
    MonoPaint& paint = p.Paint();
    struct Row {
      uint8_t a, b;
      uint32_t cls;
      uint8_t rop;  // effective code of a 0xF0 fill
    } rows[] = {{255, 255, kTileNoInk, 0x00}, {0, 0, kTileAllInk, 0xFF}, {0, 255, kTileMixed, 0xF0}};
    for (const Row& r : rows) {
      uint8_t px[2] = {r.a, r.b};
      ImmdImageRecord rec{px, 2, 1, 2, 8};
      ASSERT_EQ(MonoSetScreen(&rec, 0, p.e), 0);
      EXPECT_EQ(p.State().patternMode, 1);  // a grey screen is always opaque
      p.FillRect(0, 0, 10, 10);
      EXPECT_EQ(paint.tileClass, r.cls) << planeMode << " " << int(r.a);
      EXPECT_EQ(paint.ps.rop, r.rop) << planeMode << " " << int(r.a);
      const TileRef& fill = planeMode ? paint.ps.fill2 : paint.ps.fill;
      EXPECT_EQ(fill.id, currentScreen(p.e, p.State()).id);
      EXPECT_EQ(fill.id & kIdFlagMask, kFlaggedIdMark);
    }
    ASSERT_EQ(selectImageTile(p.e, 77), 0);
    EXPECT_EQ((planeMode ? paint.ps.image2 : paint.ps.image).id, 0x8000 + 77);
    EXPECT_EQ(paint.tileClass, kTileMixed);
    EXPECT_EQ(p.Close(), 0);
  }
}

TEST(Screen, ScreenChangeOverBudgetRendersTheBandsAndStartsTheTilesAgain) {
  // Printer memory 0: the budget is 0 from the start, so each screen change
  // sends what was drawn to raster and empties the cache and definitions.
  Page p(256, 64, 32, 0);
  p.Open();
  p.Greys(100, 255);
  p.FillRect(0, 0, 100, 60);
  MonoState& s = *MonoStateOf(p.e);
  Bits pat({"#.", ".#"});
  ImmdImageRecord rec = pat.Record();
  ASSERT_EQ(MonoSetScreen(&rec, 1, p.e), 0);
  for (int b = 0; b < 2; ++b) {
    ASSERT_NE(s.records[b], nullptr);
    ASSERT_NE(s.records[b]->list(), nullptr);
    EXPECT_TRUE(s.records[b]->list()->fallenBack()) << b;
  }
  EXPECT_EQ(s.output->pendingPatternBytes(), 0u);
  EXPECT_EQ(s.cache->levelTile(100), nullptr);
  EXPECT_EQ(s.cache->count(), 1u);  // the new screen
  EXPECT_EQ(p.Close(), 0);
}

TEST(Screen, ScreensLeftInPushedStatesAfterAnOverflowDrawAsNoScreen) {
  // The overflow empties the cache under the pushed state's screen; after
  // the pop that screen is gone and the brush is the plain grey.
  Page p(256, 64, 32, 0);
  p.Open();
  Bits pat({"#.", ".#"});
  ImmdImageRecord rec = pat.Record();
  ASSERT_EQ(MonoSetScreen(&rec, 1, p.e), 0);
  ASSERT_EQ(immd::IMMDPushGState(p.e), 0);
  Bits other({"##.", "..."});
  ImmdImageRecord rec2 = other.Record();
  ASSERT_EQ(MonoSetScreen(&rec2, 1, p.e), 0);
  ASSERT_EQ(MonoPopGState(p.e), 0);
  p.Greys(100, 255);
  p.FillRect(0, 0, 10, 10);
  EXPECT_EQ(p.Paint().ps.fill.id, 0x8000 + 100);
  EXPECT_EQ(p.Close(), 0);
}

// ------------------------------------------------------------ pixels

struct Matrix {
  const uint8_t* cells;
  int width, height, planes;
  // Ink level of grey v at device (x, y): 0/1 in one plane, 0..3 in two.
  int Level(uint8_t v, int x, int y) const {
    if (planes == 1) return inks(v, cells[(y % height) * width + x % width]) ? 1 : 0;
    const int across = width / 3;
    return inkLevel(v, cells + (y % height) * width + 3 * (x % across));
  }
};

// The page of screen fills in six regions of 40 x 112 pixels at x = 4 + 42 i.
struct ScreenPage {
  Bits a{{"##..#.......", "#..#..#.....", "....####....", "#.........#.", "..#..#..#..#"}};
  Bits c{{"#.#....", ".......", "..###.."}};
  uint8_t b[6 * 3] = {0, 40, 90, 130, 200, 255, 255, 10, 60, 110, 180, 240, 128, 128, 0, 255, 70, 30};
  static constexpr int kTintX = 215, kTintY = 20;
  static constexpr int kY = 8, kH = 112, kW = 40;
  static int X(int i) { return 4 + 42 * i; }

  std::vector<streamdump::MonoPageImage> Draw(uint32_t memory, int planeMode, std::string* error,
                                              std::vector<uint8_t>* transcript = nullptr) {
    Page p(256, 128, 32, memory, planeMode, 600);  // page offset 100
    p.Open();
    ImmdImageRecord ra = a.Record();
    // 0: black on white through the screen; 1: two greys merged; 2: white
    // on black.
    EXPECT_EQ(MonoSetScreen(&ra, 1, p.e), 0);
    const uint8_t greys[3][2] = {{0, 255}, {64, 200}, {255, 0}};
    for (int i = 0; i < 3; ++i) {
      p.Greys(greys[i][0], greys[i][1]);
      p.FillRect(X(i), kY, kW, kH);
    }
    // 3: grey 128 plainly, then black through the transparent screen.
    EXPECT_EQ(MonoSetScreen(nullptr, 1, p.e), 0);
    p.Greys(128, 255);
    p.FillRect(X(3), kY, kW, kH);
    EXPECT_EQ(MonoSetScreen(&ra, 0, p.e), 0);
    p.Greys(0, 255);
    p.FillRect(X(3), kY, kW, kH);
    // 4: a grey screen.
    ImmdImageRecord rb{b, 6, 3, 6, 8};
    EXPECT_EQ(MonoSetScreen(&rb, 1, p.e), 0);
    p.FillRect(X(4), kY, kW, kH);
    // 5: a one-bit tint block anchored at its origin, grey 30 on 220.
    ImmdTintBitmap tc{c.bytes.data(), static_cast<uint32_t>(c.w), static_cast<uint32_t>(c.h), 1, 1};
    EXPECT_EQ(MonoSetTintBlock(&tc, kTintX, kTintY, 1, p.e), 0);
    p.Greys(30, 220);
    p.FillRect(X(5), kY, kW, kH);
    EXPECT_EQ(p.Close(), 0);
    if (transcript) *transcript = p.host.out;
    return p.Read(error);
  }

  std::vector<uint8_t> Oracle(const Matrix& m) const {
    std::vector<uint8_t> page(256 * 128, 0);
    const int off = 100;
    for (int y = kY; y < kY + kH; ++y)
      for (int i = 0; i < 6; ++i)
        for (int x = X(i); x < X(i) + kW; ++x) {
          uint8_t& px = page[y * 256 + x];
          const int sa = a.At(Mod(x + off, a.w), Mod(y + off, a.h));
          switch (i) {
            case 0: px = static_cast<uint8_t>(m.Level(sa ? 0 : 255, x, y)); break;
            case 1: px = static_cast<uint8_t>(m.Level(sa ? 64 : 200, x, y)); break;
            case 2: px = static_cast<uint8_t>(m.Level(sa ? 255 : 0, x, y)); break;
            case 3: px = static_cast<uint8_t>(m.Level(sa ? 0 : 128, x, y)); break;
            case 4: px = static_cast<uint8_t>(m.Level(b[Mod(y + off, 3) * 6 + Mod(x + off, 6)], x, y)); break;
            case 5: {
              const int sc = c.At(Mod(x - kTintX, c.w), Mod(y - kTintY, c.h));
              px = static_cast<uint8_t>(m.Level(sc ? 30 : 220, x, y));
              break;
            }
          }
        }
    return page;
  }
};

TEST(ScreenPixels, ListPathRasterPathAndTheWorkedHalftoneAgree) {
  for (int planeMode : {0, 1}) {
    SCOPED_TRACE(planeMode);
    ScreenPage sp;
    std::string error;
    const auto lists = sp.Draw(64, planeMode, &error);
    ASSERT_EQ(lists.size(), 1u) << error;
    const auto raster = sp.Draw(0, planeMode, &error);
    ASSERT_EQ(raster.size(), 1u) << error;
    const Matrix m = planeMode ? Matrix{g_cells2, 12, 2, 2} : Matrix{g_cells, 4, 4, 1};
    const auto want = sp.Oracle(m);
    // Two planes are stored one after the other, the first the high bit.
    const size_t n = want.size();
    auto level = [&](const streamdump::MonoPageImage& pg, size_t i) {
      return pg.planes == 1 ? pg.levels[i] : 2 * pg.levels[i] + pg.levels[n + i];
    };
    int listDiff = 0, rasterDiff = 0, first = -1;
    for (size_t i = 0; i < n; ++i) {
      if (level(lists[0], i) != want[i]) {
        ++listDiff;
        if (first < 0) first = static_cast<int>(i);
      }
      rasterDiff += level(raster[0], i) != want[i];
    }
    EXPECT_EQ(listDiff, 0) << "first at x " << first % 256 << " y " << first / 256;
    EXPECT_EQ(rasterDiff, 0);
  }
}

// A screen set under each quarter and half turn and drawn over the whole
// page: the device shows the pattern as the matrix turns it (pixel (i, j)
// of the pattern at device (a i + c j, b i + d j)), anchored to the page
// corner the matrix starts from less the page offset.
TEST(ScreenPixels, TurnedScreensShowThePatternTurned) {
  Bits one{{"##..#..", "#..#...", "....###"}};  // 7 x 3
  uint8_t grey[5 * 2] = {0, 60, 120, 180, 255, 255, 30, 90, 150, 0};
  struct Turn {
    int32_t m[4];
  } turns[] = {{{1, 0, 0, 1}}, {{0, 1, -1, 0}}, {{-1, 0, 0, -1}}, {{0, -1, 1, 0}}};
  const int PW = 256, PH = 128, off = 100;
  for (int planeMode : {0, 1})
    for (int format : {1, 8})
      for (const Turn& t : turns) {
        SCOPED_TRACE(std::to_string(planeMode) + " " + std::to_string(format) + " " + std::to_string(t.m[0]) + "," +
                     std::to_string(t.m[1]) + "," + std::to_string(t.m[2]) + "," + std::to_string(t.m[3]));
        const int W = format == 1 ? one.w : 5, H = format == 1 ? one.h : 2;
        auto P = [&](int i, int j) -> uint8_t { return format == 1 ? (one.At(i, j) ? 0 : 255) : grey[j * 5 + i]; };
        // The turned pattern T (W2 x H2) and its shift, worked from the matrix.
        const bool swaps = t.m[0] == 0;
        const int W2 = swaps ? H : W, H2 = swaps ? W : H;
        auto T = [&](int dx, int dy) -> uint8_t {
          if (t.m[1] == 1) return P(dy, H - 1 - dx);       // (0, 1, -1, 0)
          if (t.m[1] == -1) return P(W - 1 - dy, dx);      // (0, -1, 1, 0)
          if (t.m[0] == -1) return P(W - 1 - dx, H - 1 - dy);
          return P(dx, dy);
        };
        int sx = -off, sy = -off;
        if (t.m[1] == 1) sx = off + PW;
        if (t.m[0] == -1) sx = off + PW, sy = off + PH;
        if (t.m[1] == -1) sy = off + PH;
        std::vector<streamdump::MonoPageImage> pages[2];
        for (int k = 0; k < 2; ++k) {
          Page p(PW, PH, 32, k ? 0 : 64, planeMode, 600);
          p.Open();
          const int32_t m[6] = {t.m[0], t.m[1], t.m[2], t.m[3], 0, 0};
          ASSERT_EQ(immd::IMMDSetMatrix(m, p.e), 0);
          ImmdImageRecord rec = format == 1 ? one.Record() : ImmdImageRecord{grey, 5, 2, 5, 8};
          ASSERT_EQ(MonoSetScreen(&rec, 1, p.e), 0);
          const int32_t unit[6] = {1, 0, 0, 1, 0, 0};
          ASSERT_EQ(immd::IMMDSetMatrix(unit, p.e), 0);
          p.Greys(0, 255);
          p.FillRect(0, 0, PW, PH);
          EXPECT_EQ(p.Close(), 0);
          std::string error;
          pages[k] = p.Read(&error);
          ASSERT_EQ(pages[k].size(), 1u) << error;
        }
        const Matrix mx = planeMode ? Matrix{g_cells2, 12, 2, 2} : Matrix{g_cells, 4, 4, 1};
        const size_t n = static_cast<size_t>(PW) * PH;
        int diff = 0;
        for (int y = 0; y < PH; ++y)
          for (int x = 0; x < PW; ++x) {
            const int want = mx.Level(T(Mod(x - sx, W2), Mod(y - sy, H2)), x, y);
            for (const auto& pg : pages) {
              const size_t i = static_cast<size_t>(y) * PW + x;
              const int got = pg[0].planes == 1 ? pg[0].levels[i] : 2 * pg[0].levels[i] + pg[0].levels[n + i];
              diff += got != want;
            }
          }
        EXPECT_EQ(diff, 0);
      }
}

uint64_t Fnv(const std::vector<uint8_t>& b) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t v : b) h = (h ^ v) * 1099511628211ull;
  return h;
}

// The screened page's transcripts are the same bytes in the 32-bit and the
// 64-bit builds (the values below were taken from the 64-bit build).
TEST(ScreenPixels, TranscriptsAreTheSameInEveryBuild) {
  struct Case {
    uint32_t memory;
    int planeMode;
    uint64_t want;
  } cases[] = {{64, 0, 0x027d3e2bf49ff361ull},
               {0, 0, 0xf5f669b59bc3d221ull},
               {64, 1, 0x3e5b07e405b15192ull},
               {0, 1, 0x5a61ad104be36f52ull}};
  for (const Case& c : cases) {
    ScreenPage sp;
    std::string error;
    std::vector<uint8_t> t;
    ASSERT_EQ(sp.Draw(c.memory, c.planeMode, &error, &t).size(), 1u) << error;
    EXPECT_EQ(Fnv(t), c.want) << c.memory << " " << c.planeMode << std::hex << " 0x" << Fnv(t);
  }
}

TEST(ScreenPixels, ScreensSurviveAllocationFailures) {
  // Every allocation of a screened page failing in turn gives out of memory
  // or the complete page; the sanitizer build finds what leaks.
  ScreenPage sp;
  std::string error;
  const auto whole = sp.Draw(64, 0, &error);
  ASSERT_EQ(whole.size(), 1u) << error;
  bool complete = false;
  for (int64_t budget = 0; budget < 20000 && !complete; ++budget) {
    Page p(256, 128, 32, 64, 0, 600, budget);
    if (!p.e) continue;
    p.host.note(2, {0, 0});
    if (MonoNewPage(0, p.e) != 0) continue;
    const int32_t unit[6] = {1, 0, 0, 1, 0, 0};
    bool ok = immd::IMMDSetMatrix(unit, p.e) == 0 && MonoSetLogicalFunc(convertRop(0xF0), p.e) == 0;
    ImmdImageRecord ra = sp.a.Record();
    ImmdImageRecord rb{sp.b, 6, 3, 6, 8};
    ImmdTintBitmap tc{sp.c.bytes.data(), 7, 3, 1, 1};
    auto step = [&](ImmdStatus st) {
      EXPECT_TRUE(st == 0 || st == IMMD_NO_MEMORY) << st;
      ok = ok && st == 0;
    };
    const uint8_t greys[3][2] = {{0, 255}, {64, 200}, {255, 0}};
    step(MonoSetScreen(&ra, 1, p.e));
    for (int i = 0; i < 3; ++i) {
      p.Greys(greys[i][0], greys[i][1]);
      step(immd::IMMDRectPath(ScreenPage::X(i), 8, 40, 112, p.e));
      step(MonoFill(1, p.e));
    }
    step(MonoSetScreen(nullptr, 1, p.e));
    p.Greys(128, 255);
    step(immd::IMMDRectPath(ScreenPage::X(3), 8, 40, 112, p.e));
    step(MonoFill(1, p.e));
    step(MonoSetScreen(&ra, 0, p.e));
    p.Greys(0, 255);
    step(immd::IMMDRectPath(ScreenPage::X(3), 8, 40, 112, p.e));
    step(MonoFill(1, p.e));
    step(MonoSetScreen(&rb, 1, p.e));
    step(immd::IMMDRectPath(ScreenPage::X(4), 8, 40, 112, p.e));
    step(MonoFill(1, p.e));
    step(MonoSetTintBlock(&tc, ScreenPage::kTintX, ScreenPage::kTintY, 1, p.e));
    p.Greys(30, 220);
    step(immd::IMMDRectPath(ScreenPage::X(5), 8, 40, 112, p.e));
    step(MonoFill(1, p.e));
    step(p.Close());
    if (!ok) continue;
    complete = true;
    const auto pages = p.Read(&error);
    ASSERT_EQ(pages.size(), 1u) << error;
    EXPECT_EQ(pages[0].levels, whole[0].levels) << budget;
  }
  EXPECT_TRUE(complete);
}

}  // namespace
