// Clip, colour and state records on the recording engine, and the hatch tiles
// read back by ImageMagick.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "output/player/state_records.h"
#include "output/player/style_pattern.h"
#include "output/tests/page_fixture.h"
#include "platform/base/tests/shell_output.h"

namespace {

using namespace player_test;

class State : public PageFixture {
 protected:
  void Open(const std::string& player = "zvoutf") {
    ASSERT_TRUE(Start(player));
    ASSERT_EQ(StartPage(), 1);
    Take();
  }
  void Close() {
    ASSERT_EQ(EndPage(), 1);
    ASSERT_EQ(Ctx()->head.entries[1](Record()), 1);
    FreeLibrary(module_);
    module_ = nullptr;
  }
  // A fill of a small rectangle; the lines after the rectangle path.
  Lines Fill() {
    EXPECT_EQ(Segments(0x08, 6, 2, P16({0, 0, 4, 4})), 1);
    Lines l = Take();
    EXPECT_FALSE(l.empty());
    if (!l.empty()) l.erase(l.begin());
    return l;
  }
};

// The hatch tile of index 1 (vertical: 0180 in every row) at 600 x 600 dpi,
// 32 x 32 pixels of four bytes a row.
std::string VerticalHatch600() {
  std::string rows;
  for (int r = 0; r < 32; ++r) rows += (r ? "." : "") + std::string("0003c000");  // 0180 with every bit doubled
  return rows;
}

TEST(Mix, Rop2ToRop3) {
  const uint16_t expected[17] = {0xF0, 0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F,
                                 0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF};
  for (int k = 0; k <= 16; ++k) EXPECT_EQ(zvout::Rop3OfRop2(uint8_t(k)), expected[k]) << k;
  EXPECT_EQ(zvout::Rop3OfRop2(17), 0xF0);
}

TEST_F(State, OpaqueAndTransparentHatchesByTheMix) {
  Open();
  ASSERT_EQ(Brush(2, 1, 0x0000FF, 0x00FF00), 1);
  ASSERT_EQ(Mix(0x0D0D), 1);  // both ROPs 0xF0: opaque
  EXPECT_EQ(Ctx()->draw.foreRop, 0xF0);
  EXPECT_EQ(Ctx()->draw.backRop, 0xF0);
  EXPECT_EQ(Fill(), (Lines{"IMMDSetScreen 32x32/4 f1 " + VerticalHatch600() + " opaque=1", "IMMDSetColor 255,0,0 0",
                           "IMMDSetColor 0,255,0 1", "IMMDSetLogicalFunc 240 ptr", "IMMDFill 0 ptr"}));
  EXPECT_EQ(Fill(), (Lines{"IMMDFill 0 ptr"}));  // nothing to resend
  ASSERT_EQ(Mix(0x0B0D), 1);  // background R2_NOP: 0xAA, transparent hatch, no background colour
  EXPECT_EQ(Ctx()->draw.backRop, 0xAA);
  EXPECT_EQ(Fill(), (Lines{"IMMDSetScreen 32x32/4 f1 " + VerticalHatch600() + " opaque=0", "IMMDFill 0 ptr"}));
}

TEST_F(State, HatchIndexSixIsSolid) {
  Open();
  ASSERT_EQ(Brush(2, 6, 0x010203), 1);
  EXPECT_EQ(Fill(), (Lines{"IMMDSetScreen null opaque=1", "IMMDSetColor 3,2,1 0", "IMMDSetColor 255,255,255 1",
                           "IMMDSetLogicalFunc 240 ptr", "IMMDFill 0 ptr"}));
}

// Pattern bitmaps: u16 format, i16 compression, i32 width, i32 height, u32
// row bytes, u32 palette size, u32 data size, palette, rows.
Bytes Pattern(uint16_t format, int32_t w, int32_t h, uint32_t rowBytes, const Bytes& palette, const Bytes& rows) {
  Bytes b(24);
  Put16(b, 0, format);
  Put32(b, 4, uint32_t(w)), Put32(b, 8, uint32_t(h)), Put32(b, 12, rowBytes);
  Put32(b, 16, uint32_t(palette.size()));
  b.insert(b.end(), palette.begin(), palette.end());
  b.insert(b.end(), rows.begin(), rows.end());
  return b;
}

TEST_F(State, PatternBrushesPerPlayer) {
  const Bytes palette2 = {0x10, 0x20, 0x30, 0, 0x40, 0x50, 0x60, 0};  // B, G, R, 0
  const Bytes oneBit = Pattern(0, 8, 2, 4, palette2, {0xAA, 0, 0, 0, 0x55, 0, 0, 0});
  const Bytes grey = Pattern(3, 2, 2, 4, {}, {1, 2, 0, 0, 3, 4, 0, 0});
  const Bytes bgr = Pattern(5, 1, 1, 4, {}, {1, 2, 3, 0});
  struct Case {
    const char* player;
    const Bytes* pattern;
    Lines lines;
  } cases[] = {
      {"zvoutf", &oneBit, {"IMMDSetScreen 8x2/1 f1 aa.55 opaque=1", "IMMDSetColor 96,80,64 0", "IMMDSetColor 48,32,16 1"}},
      {"zvoutm", &oneBit, {"IMMDSetScreen 8x2/1 f1 aa.55 opaque=1", "IMMDSetColor 96,80,64 0", "IMMDSetColor 48,32,16 1"}},
      {"zvoutw", &oneBit, {"IMMDSetScreen 8x2/1 f1 aa.55 opaque=1", "IMMDSetColor 96,0,0 0", "IMMDSetColor 48,0,0 1"}},
      {"zvoutf", &grey, {"IMMDSetScreen 2x2/2 f8 0102.0304 opaque=1", "IMMDSetColor 0,0,0 0", "IMMDSetColor 255,255,255 1"}},
      // Black and white (grey 0 and 255) are the monochrome engine's page-start colours.
      {"zvoutw", &grey, {"IMMDSetScreen 2x2/2 f8 0102.0304 opaque=1"}},
      {"zvoutf", &bgr, {"IMMDSetScreen 1x1/4 f24 03020100 opaque=1", "IMMDSetColor 0,0,0 0", "IMMDSetColor 255,255,255 1"}},
      {"zvoutm", &bgr, {"IMMDSetScreen 1x1/4 f24 03020100 opaque=1", "IMMDSetColor 0,0,0 0", "IMMDSetColor 255,255,255 1"}},
      // The monochrome player converts only the 8-bit formats: nothing is sent.
      {"zvoutw", &bgr, {}},
  };
  for (const Case& c : cases) {
    Open(c.player);
    ASSERT_EQ(Brush(3, 0, 0, 0xFFFFFF, *c.pattern), 1) << c.player;
    Lines l = Fill();
    ASSERT_GE(l.size(), 2u);
    EXPECT_EQ(Lines(l.begin(), l.end() - 2), c.lines) << c.player << " format " << (*c.pattern)[0];
    EXPECT_EQ(l.back(), "IMMDFill 0 ptr");
    Close();
  }
}

TEST_F(State, PatternWhoseHeaderDoesNotFitItsBytesIsRefused) {
  Open();
  const Bytes grey = Pattern(3, 2, 2, 4, {}, {1, 2, 0, 0, 3, 4, 0, 0});
  struct Case {
    Bytes pattern;
    int32_t declared;
  } cases[] = {
      {grey, 29},                                          // the last row is cut
      {Pattern(3, 2, 3, 4, {}, {1, 2, 0, 0, 3, 4, 0, 0}), -1},  // three rows announced, two given
      {Pattern(3, 8, 1, 4, {}, {1, 2, 3, 4}), -1},              // row bytes below the width
      {Pattern(2, 1, 1, 4, Bytes(8), {0, 0, 0, 0}), 20},        // shorter than the header
      {Pattern(3, 0, 1, 4, {}, {1, 2, 3, 4}), -1},              // no width
  };
  for (const Case& c : cases) {
    Bytes p = c.pattern;
    Put32(p, 16, zv::le::get32(p.data(), 16));
    EXPECT_EQ(Brush(3, 0, 0, 0, p, c.declared), 0);
    EXPECT_EQ(Ctx()->handlerBuffers[1], nullptr);
  }
  // A palette larger than the bytes after the header.
  Bytes p = Pattern(2, 1, 1, 4, Bytes(8), {0, 0, 0, 0});
  Put32(p, 16, 4096);
  EXPECT_EQ(Brush(3, 0, 0, 0, p), 0);
  EXPECT_EQ(Take(), Lines{});
  ASSERT_EQ(Brush(3, 0, 0, 0, grey), 1);
  EXPECT_NE(Ctx()->handlerBuffers[1], nullptr);
}

TEST_F(State, ClipRectanglesAndResets) {
  Open();
  ASSERT_EQ(ClipRect(10, 20, 30, 40), 1);
  EXPECT_EQ(Take(), (Lines{"IMMDRectPath 10 20 20 20 ptr", "IMMDClip 0 0 ptr"}));
  ASSERT_EQ(ClipRect(10, 20, 30, 40), 1);  // equal to the cached one
  EXPECT_EQ(Take(), Lines{});
  ASSERT_EQ(ClipReset(), 1);  // no path clip saved: the rectangle clip is removed
  EXPECT_EQ(Take(), Lines{"IMMDClearClip ptr"});
  ASSERT_EQ(ClipRect(10, 20, 30, 40), 1);  // the same after a reset is sent again
  EXPECT_EQ(Take(), (Lines{"IMMDRectPath 10 20 20 20 ptr", "IMMDClip 0 0 ptr"}));
  ASSERT_EQ(ClipRect(5, 5, 5, 9), 1);  // x0 = x1: an empty figure
  EXPECT_EQ(Take(), (Lines{"IMMDMoveTo 5 5 ptr", "IMMDLinesTo 1 (5,5)", "IMMDClosePath ptr", "IMMDClip 0 0 ptr"}));
  ASSERT_EQ(ClipRect(0, 0, 0, 0), 1);  // ignored
  EXPECT_EQ(Take(), Lines{});
  // 16-bit form.
  ASSERT_EQ(Rec(17, Bytes{0x51, 0x01, 0, 0, 1, 0, 2, 0, 0xFF, 0xFF, 4, 0}), 1);
  EXPECT_EQ(Take(), (Lines{"IMMDRectPath 1 2 -2 2 ptr", "IMMDClip 0 0 ptr"}));
  // Over a path clip the reset returns to it and keeps it saved.
  ASSERT_EQ(PathBegin(), 1);
  ASSERT_EQ(Segments(0x00, 6, 2, P16({0, 0, 50, 50})), 1);
  ASSERT_EQ(PathEnd(0x00), 1);
  Take();
  ASSERT_EQ(ClipRect(1, 1, 9, 9), 1);
  Take();
  ASSERT_EQ(ClipReset(), 1);
  EXPECT_EQ(Take(), (Lines{"IMMDPopClip ptr", "IMMDPushClip ptr"}));
}

TEST_F(State, OriginMovesThePageOriginThroughThePageMatrix) {
  Ed().U32(jsr::kJobOptions2760, 1u << 11);  // no border: the identity matrix
  Open();
  ASSERT_EQ(Pen(1, 3, 0x00FF00), 1);
  ASSERT_EQ(SetOrigin(100, 50), 1);
  EXPECT_EQ(Take(), Lines{"IMMDSetTranslation 100 50 ptr"});
  EXPECT_EQ(Ctx()->draw.penStyle, 0);  // attributes back to the page start
  EXPECT_EQ(Ctx()->draw.penWidth, 1);
  ASSERT_EQ(SetOrigin(100, 50), 1);
  EXPECT_EQ(Take(), Lines{"IMMDSetTranslation 0 0 ptr"});
  ASSERT_EQ(SetOrigin(0, 0), 1);
  EXPECT_EQ(Take(), Lines{"IMMDSetTranslation -100 -50 ptr"});
}

TEST_F(State, OriginOnARotatedPage) {
  Ed().U16(jsr::kOrientation, 2);  // code 4: (0, -1, 1, 0)
  Open();
  ASSERT_EQ(SetOrigin(100, 50), 1);
  EXPECT_EQ(Take(), Lines{"IMMDSetTranslation 50 -100 ptr"});
}

TEST_F(State, FillRectangles) {
  Open();
  EXPECT_EQ(FillRect(5, 5, 5, 50, 0), 1);  // x0 = x1
  EXPECT_EQ(Take(), Lines{});
  ASSERT_EQ(FillRect(1, 2, 11, 22, 0x00804020), 1);
  EXPECT_EQ(Take(), (Lines{"IMMDSetScreen null opaque=1", "IMMDSetColor 32,64,128 0", "IMMDRectPath 1 2 10 20 ptr",
                           "IMMDSetLogicalFunc 240 ptr", "IMMDFill 0 ptr"}));
  // 16-bit form, same colour: only the rectangle.
  Bytes r16 = P16({3, 4, 5, 6});
  r16.insert(r16.end(), {0x20, 0x40, 0x80, 0});
  ASSERT_EQ((SlotFn<int32_t (*)(uint8_t*, void*, void*, const uint8_t*, void*)>(8)(Record(), nullptr, nullptr,
                                                                                    r16.data(), nullptr)),
            1);
  EXPECT_EQ(Take(), (Lines{"IMMDRectPath 3 4 2 2 ptr", "IMMDFill 0 ptr"}));
}

TEST_F(State, MonoFillRectanglesReachTheMinimumWidth) {
  Ed().U32(jsr::kPageValue5410, 4);
  Open("zvoutw");
  ASSERT_EQ(FillRect(1, 2, 2, 22, 0x000000FF), 1);
  EXPECT_EQ(Take(), (Lines{"IMMDSetScreen null opaque=1", "IMMDSetColor 255,0,0 0", "IMMDRectPath 1 2 4 20 ptr",
                           "IMMDSetLogicalFunc 240 ptr", "IMMDFill 0 ptr"}));
}

// The hatch tiles written as PBM: ImageMagick reads their size, and their
// pixels (expanded to grey bytes) follow the base rows scaled by the
// resolution.
TEST(HatchTiles, ReadBackByImageMagick) {
  static const uint16_t kRows[6][16] = {
      {0, 0, 0, 0, 0, 0, 0, 0xffff, 0xffff, 0, 0, 0, 0, 0, 0, 0},
      {0x0180, 0x0180, 0x0180, 0x0180, 0x0180, 0x0180, 0x0180, 0x0180, 0x0180, 0x0180, 0x0180, 0x0180, 0x0180, 0x0180,
       0x0180, 0x0180},
      {0xc000, 0x6000, 0x3000, 0x1800, 0x0c00, 0x0600, 0x0300, 0x0180, 0x00c0, 0x0060, 0x0030, 0x0018, 0x000c, 0x0006,
       0x0003, 0x8001},
      {0x0003, 0x0006, 0x000c, 0x0018, 0x0030, 0x0060, 0x00c0, 0x0180, 0x0300, 0x0600, 0x0c00, 0x1800, 0x3000, 0x6000,
       0xc000, 0x8001},
      {0x0180, 0x0180, 0x0180, 0x0180, 0x0180, 0x0180, 0x0180, 0xffff, 0xffff, 0x0180, 0x0180, 0x0180, 0x0180, 0x0180,
       0x0180, 0x0180},
      {0xc001, 0x6003, 0x3006, 0x180c, 0x0c18, 0x0630, 0x0360, 0x01c0, 0x01c0, 0x0360, 0x0630, 0x0c18, 0x180c, 0x3006,
       0x6003, 0xc001}};
  struct Res {
    uint32_t x, y;
    int w, h;
  } resolutions[] = {{300, 300, 16, 16}, {600, 600, 32, 32}, {1200, 600, 64, 32}};
  // A folder of this run's own: runs of several build trees may overlap.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zv_hatch_tiles_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (const Res& r : resolutions) {
    EXPECT_EQ(zvout::HatchTileSize(r.x, r.y), (uint32_t(r.w) << 16) | uint32_t(r.h));
    for (unsigned hatch = 0; hatch < 6; ++hatch) {
      zvout::Tile tile;
      ASSERT_TRUE(zvout::HatchTile(hatch, r.x, r.y, &tile));
      const std::filesystem::path file = dir / ("hatch" + std::to_string(hatch) + "_" + std::to_string(r.x) + ".pbm");
      {
        std::ofstream out(file, std::ios::binary);
        out << "P4\n" << tile.width << " " << tile.height << "\n";
        out.write(reinterpret_cast<const char*>(tile.bits.data()), std::streamsize(tile.bits.size()));
      }
      const std::string size = "identify -format '%w %h' " + file.string();
      const std::string dims = zv_test::ShellOutput(size);
      ASSERT_FALSE(dims.empty()) << file;
      EXPECT_EQ(dims, std::to_string(r.w) + " " + std::to_string(r.h)) << file;
      const std::string pixels = zv_test::ShellOutput("convert " + file.string() + " -depth 8 gray:-");
      ASSERT_EQ(pixels.size(), size_t(r.w * r.h)) << file;
      const int sx = r.w / 16, sy = r.h / 16;
      for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x) {
          const bool set = kRows[hatch][y / sy] & (0x8000 >> (x / sx));
          ASSERT_EQ(uint8_t(pixels[size_t(y * r.w + x)]), set ? 0 : 255)
              << "hatch " << hatch << " at " << r.x << "x" << r.y << " pixel " << x << "," << y;
        }
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  zvout::Tile none;
  EXPECT_FALSE(zvout::HatchTile(6, 600, 600, &none));
}

}  // namespace
