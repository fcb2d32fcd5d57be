// The interface's glyph render (the outline drawn into the image's rows)
// against the 1-bit bitmap FreeType's glyph slot renders itself, bit for bit
// and box for box: the DejaVu faces at every size from 4 to 72 pixels,
// hinted for the 1-bit target, upright, and turned, slanted and emboldened
// as realised fonts load them.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/fontface.h"

namespace {

const char* const kFaces[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                              "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
                              "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
                              "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};

class GlyphRender : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(0, FT_Init_FreeType(&lib_)); }
  void TearDown() override { FT_Done_FreeType(lib_); }

  // The glyphs tried in a face: the printable ASCII characters' and every
  // 41st glyph of the face besides (accents, symbols, other scripts).
  static std::vector<FT_UInt> Glyphs(FT_Face f) {
    std::vector<FT_UInt> out;
    for (FT_ULong c = 0x20; c < 0x7F; ++c) out.push_back(FT_Get_Char_Index(f, c));
    for (FT_Long g = 1; g < f->num_glyphs; g += 41) out.push_back(FT_UInt(g));
    return out;
  }

  // Loads the glyph as a realised font does, renders it through the
  // interface (with the box the load set, or worked out from the outline),
  // then renders the same slot with FreeType's own 1-bit rendering (the
  // outline must be where the load left it) and compares. An empty string
  // when they agree, else what differs.
  static std::string Compare(FT_Face f, FT_UInt glyph, const FT_Matrix* m, FT_Pos embolden, bool asLoaded) {
    FT_Set_Transform(f, const_cast<FT_Matrix*>(m), nullptr);
    if (FT_Load_Glyph(f, glyph, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO) != 0) return "";
    FT_GlyphSlot s = f->glyph;
    if (embolden) FT_Outline_EmboldenXY(&s->outline, embolden, embolden);
    zv::ddi::GlyphImage ours;
    const bool ok = zv::gdi::RenderLoadedGlyph(s, &ours, asLoaded && !embolden);
    const bool theirsOk = FT_Render_Glyph(s, FT_RENDER_MODE_MONO) == 0;
    if (ok != theirsOk) return ok ? "rendered where FreeType fails" : "failed where FreeType renders";
    if (!ok) return "";
    const FT_Bitmap& b = s->bitmap;
    if (ours.width != LONG(b.width) || ours.height != LONG(b.rows) || ours.origin.x != s->bitmap_left ||
        ours.origin.y != -s->bitmap_top)
      return "box " + std::to_string(ours.width) + "x" + std::to_string(ours.height) + " at " +
             std::to_string(ours.origin.x) + "," + std::to_string(ours.origin.y) + " against " +
             std::to_string(b.width) + "x" + std::to_string(b.rows) + " at " + std::to_string(s->bitmap_left) + "," +
             std::to_string(-s->bitmap_top);
    const size_t stride = (size_t(b.width) + 7) / 8;
    if (ours.rows.size() != stride * b.rows) return "rows of " + std::to_string(ours.rows.size()) + " bytes";
    for (unsigned y = 0; y < b.rows; ++y) {
      const unsigned char* row = b.pitch >= 0 ? b.buffer + size_t(y) * size_t(b.pitch)
                                              : b.buffer + (size_t(b.rows) - 1 - y) * size_t(-b.pitch);
      if (std::memcmp(ours.rows.data() + y * stride, row, stride) != 0) return "row " + std::to_string(y);
    }
    return "";
  }

  // Every face at the sizes given, under the matrix and emboldening: the
  // glyphs compared, the first few that differ reported. An outline not
  // emboldened takes the load's box at odd sizes and has it worked out at
  // even ones.
  void CompareFaces(const std::vector<int>& sizes, const FT_Matrix* m, FT_Pos embolden) {
    int faces = 0;
    long compared = 0, differ = 0;
    for (const char* path : kFaces) {
      FT_Face f = nullptr;
      if (FT_New_Face(lib_, path, 0, &f) != 0) continue;
      ++faces;
      const std::vector<FT_UInt> glyphs = Glyphs(f);
      for (int size : sizes) {
        ASSERT_EQ(0, FT_Set_Pixel_Sizes(f, 0, FT_UInt(size)));
        for (FT_UInt g : glyphs) {
          const std::string why = Compare(f, g, m, embolden, size % 2 == 1);
          ++compared;
          if (!why.empty() && ++differ <= 5) ADD_FAILURE() << path << " size " << size << " glyph " << g << ": " << why;
        }
      }
      FT_Done_Face(f);
    }
    if (faces == 0) GTEST_SKIP() << "no DejaVu faces (fonts-dejavu-core)";
    EXPECT_EQ(0, differ) << "of " << compared;
  }

  FT_Library lib_ = nullptr;
};

std::vector<int> SizesFrom(int lo, int hi, int step) {
  std::vector<int> out;
  for (int s = lo; s <= hi; s += step) out.push_back(s);
  return out;
}

TEST_F(GlyphRender, UprightGlyphsAreFreeTypesBitmaps) { CompareFaces(SizesFrom(4, 72, 1), nullptr, 0); }

// A turn of 30 degrees with the slant of a simulated italic, emboldened as
// a simulated bold (the box is worked out from the outline after both).
TEST_F(GlyphRender, TurnedSlantedEmboldenedGlyphsAreFreeTypesBitmaps) {
  const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  auto fx = [](double v) { return FT_Fixed(std::lround(v * 65536.0)); };
  const FT_Matrix m{fx(c), fx(c * 0.2 - s), fx(s), fx(s * 0.2 + c)};
  CompareFaces(SizesFrom(5, 72, 7), &m, 96);
  CompareFaces({4, 9, 13}, nullptr, 64);
}

// An empty glyph (the space) and a glyph of no outline: the same answer as
// the slot's own rendering, and no image where the slot holds a bitmap.
TEST_F(GlyphRender, SpacesAndBitmapSlots) {
  FT_Face f = nullptr;
  if (FT_New_Face(lib_, kFaces[0], 0, &f) != 0) GTEST_SKIP() << "no DejaVu Sans";
  ASSERT_EQ(0, FT_Set_Pixel_Sizes(f, 0, 12));
  for (bool asLoaded : {false, true}) EXPECT_EQ("", Compare(f, FT_Get_Char_Index(f, ' '), nullptr, 0, asLoaded));
  ASSERT_EQ(0, FT_Load_Glyph(f, FT_Get_Char_Index(f, 'A'), FT_LOAD_TARGET_MONO | FT_LOAD_RENDER));
  zv::ddi::GlyphImage img;
  EXPECT_FALSE(zv::gdi::RenderLoadedGlyph(f->glyph, &img));
  FT_Done_Face(f);
}

}  // namespace
