// Text on a printer DC reaches zvrender's text output: the glyph bitmaps in
// the stream equal FreeType's own rendering of the same glyphs at the
// positions the graphics interface gave; repeated glyphs are references; text
// the module refuses arrives as blits.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/gdi/draw.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"
#include "platform/module/module.h"
#include "render/spoolstream/reader.h"
#include "render/zvrender/tests/capture_fixture.h"
#include "platform/base/tests/shell_output.h"
#include "render/zvrender/tests/fixture.h"

namespace {

using namespace zvtest;
namespace ss = zv::spoolstream;

class DcText : public CaptureMachine {
 protected:
  HDC dc_ = nullptr;
  void TearDown() override {
    zv::SetTextBatchSize(0);
    CaptureMachine::TearDown();
  }
  void Open(bool deviceFonts = false, int dpi = 600) {
    auto dm = MakeDevmode();
    if (dpi != 600) {
      SetPW(dm.data(), 12, WORD(dpi));
      SetWord(Block(dm), 38, WORD(dpi));
    }
    SetPW(dm.data(), 58, 0x04);  // the glyph store
    if (deviceFonts) {
      // Records mode with printer fonts, TrueType fonts replaced by them.
      SetPW(dm.data(), 6, 2);
      SetPW(dm.data(), 2232, 0);
      SetPW(dm.data(), 58, 0x05);
    }
    dc_ = CreateDCW(nullptr, kPrinter, nullptr, Public(dm.data()));
    ASSERT_NE(nullptr, dc_);
    DOCINFOW di{sizeof(DOCINFOW), u"Text", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc_, &di), 0);
    ASSERT_GT(StartPage(dc_), 0);
  }
  std::vector<ss::SpoolRecord> Close() {
    EXPECT_GT(EndPage(dc_), 0);
    EXPECT_GT(EndDoc(dc_), 0);
    EXPECT_TRUE(DeleteDC(dc_));
    bytes_ = Take().second;
    return PageRecords(bytes_);
  }
  std::string bytes_;
};

// A glyph as FreeType renders it without the interface: 1-bit, its top-left
// pixel's position for a glyph origin at `at`.
struct FtGlyph {
  ss::Point pos;
  int width = 0, height = 0;
  std::vector<uint8_t> rows;
};
// FreeType alone: the face of a file at an em, a glyph rendered under a
// matrix (FreeType's y up; 16.16), its unturned hinted advance (26.6).
class FtFace {
 public:
  FtFace(const std::string& file, LONG em) {
    EXPECT_EQ(0, FT_Init_FreeType(&lib_));
    EXPECT_EQ(0, FT_New_Face(lib_, file.c_str(), 0, &face_));
    FT_Set_Pixel_Sizes(face_, 0, FT_UInt(em));
  }
  ~FtFace() {
    FT_Done_Face(face_);
    FT_Done_FreeType(lib_);
  }
  FT_Face face() const { return face_; }
  FtGlyph Render(UINT glyph, POINT at, FT_Matrix m = {0x10000, 0, 0, 0x10000}) {
    FtGlyph g;
    FT_Set_Transform(face_, &m, nullptr);
    EXPECT_EQ(0, FT_Load_Glyph(face_, glyph, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO));
    EXPECT_EQ(0, FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_MONO));
    const FT_Bitmap& b = face_->glyph->bitmap;
    g.width = int(b.width);
    g.height = int(b.rows);
    g.pos = {at.x + face_->glyph->bitmap_left, at.y - face_->glyph->bitmap_top};
    const size_t stride = (b.width + 7) / 8;
    for (unsigned y = 0; y < b.rows; ++y)
      g.rows.insert(g.rows.end(), b.buffer + size_t(y) * b.pitch, b.buffer + size_t(y) * b.pitch + stride);
    FT_Set_Transform(face_, nullptr, nullptr);
    return g;
  }
  LONG Advance(UINT glyph) {
    FT_Set_Transform(face_, nullptr, nullptr);
    EXPECT_EQ(0, FT_Load_Glyph(face_, glyph, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO));
    return LONG(face_->glyph->advance.x);
  }

 private:
  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
};

FtGlyph RenderDirect(const std::string& file, LONG em, UINT glyph, POINT at) {
  return FtFace(file, em).Render(glyph, at);
}

TEST_F(DcText, GlyphBitmapsEqualFreeTypesRenderingAtTheInterfacesPositions) {
  Open();
  HFONT font = CreateFontW(-90, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, u"DejaVu Sans");
  ASSERT_NE(nullptr, font);
  SelectObject(dc_, font);
  SetBkMode(dc_, TRANSPARENT);
  SetTextColor(dc_, RGB(0, 0, 0));
  const std::u16string text = u"Hello, glyphs";
  zv::TextLayout layout;
  ASSERT_TRUE(zv::LayoutText(dc_, 300, 400, 0, text.data(), UINT(text.size()), nullptr, &layout));
  EXPECT_NE(std::string::npos, layout.fontFile.find("DejaVuSans"));
  EXPECT_EQ(90, layout.emPixels);
  ASSERT_TRUE(TextOutW(dc_, 300, 400, text.data(), int(text.size())));
  auto recs = Close();
  DeleteObject(font);
  std::vector<ss::MonoBitmapBody> bitmaps;
  for (auto& r : recs)
    if (auto* b = std::get_if<ss::MonoBitmapBody>(&r.body)) bitmaps.push_back(*b);
  ASSERT_EQ(text.size(), bitmaps.size());
  std::map<int, ss::MonoBitmapBody> kept;  // the reader's table of kept bitmaps
  for (size_t i = 0; i < text.size(); ++i) {
    const ss::MonoBitmapBody& b = bitmaps[i];
    const FtGlyph ft = RenderDirect(layout.fontFile, layout.emPixels, layout.glyphs[i], layout.positions[i]);
    EXPECT_EQ(ft.pos, b.pos) << i;
    const ss::MonoBitmapBody* body = &b;
    if (b.bodyLength < 0) {
      ASSERT_TRUE(kept.count(b.ReferencedId())) << i;
      body = &kept[b.ReferencedId()];
    } else {
      kept[b.objectId] = b;
    }
    ASSERT_EQ(ft.width, body->width) << i;
    ASSERT_EQ(ft.height, body->height) << i;
    EXPECT_TRUE(std::equal(ft.rows.begin(), ft.rows.end(), body->rows.begin(), body->rows.end())) << i;
  }
  // Three "l": the second and third are references.
  int refs = 0;
  for (auto& b : bitmaps) refs += b.bodyLength < 0;
  EXPECT_EQ(2, refs);
}

TEST_F(DcText, UnderlineStrikeOutOpaqueAndTextTheModuleRefuses) {
  Open();
  HFONT font = CreateFontW(-60, 0, 0, 0, FW_NORMAL, 0, 1, 1, ANSI_CHARSET, 0, 0, 0, 0, u"DejaVu Sans");
  SelectObject(dc_, font);
  SetBkMode(dc_, OPAQUE);
  SetBkColor(dc_, RGB(255, 255, 0));
  SetTextColor(dc_, RGB(0, 0, 255));
  ASSERT_TRUE(TextOutW(dc_, 100, 100, u"Ab", 2));
  // Glyphs beyond 50 inches: the module declines, the interface blits.
  ASSERT_TRUE(TextOutW(dc_, 40000, 100, u"A", 1));
  auto recs = Close();
  DeleteObject(font);
  std::string kinds;
  for (auto& r : recs) {
    char b[4];
    std::snprintf(b, sizeof b, "%02x", r.kind);
    kinds += (kinds.empty() ? "" : " ") + std::string(b);
  }
  // Opaque box (brush, rectangle), colour, two glyphs, the two bars.
  ASSERT_EQ(0u, kinds.find("62 32 63 23 23 62 32")) << kinds;
  auto rect = std::get<ss::PathPointsBody>(recs[1].body);
  EXPECT_EQ(ss::kItemRectangles, rect.itemType);
  const ss::Point topLeft = rect.PointAt(0);
  EXPECT_EQ(100, topLeft.x);
  EXPECT_EQ(100, topLeft.y);
  auto bars = std::get<ss::PathPointsBody>(recs[6].body);
  EXPECT_EQ(2u, bars.count / 2);
  EXPECT_EQ(0xFF0000u, std::get<ss::TextColorBody>(recs[2].body).color);
  // The refused call: its opaque box stays in the stream as written, then
  // the blits of the background and of every span of the glyph (32-bit
  // image records: x is beyond 32,767).
  const std::string tail = kinds.substr(std::string("62 32 63 23 23 62 32").size());
  EXPECT_EQ(0u, tail.find(" 62 32 42 62 42 42")) << tail;
  size_t blits = 0;
  for (auto& r : recs) blits += r.kind == ss::RecImage32;
  EXPECT_GT(blits, 20u);
}

TEST_F(DcText, BatchesRotationAndGlyphIndices) {
  zv::SetTextBatchSize(2);
  Open();
  // Rotated by 90 degrees: glyphs go up the page.
  HFONT rotated = CreateFontW(-40, 0, 900, 900, FW_BOLD, 1, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, u"DejaVu Sans Mono");
  SelectObject(dc_, rotated);
  SetBkMode(dc_, TRANSPARENT);
  zv::TextLayout layout;
  ASSERT_TRUE(zv::LayoutText(dc_, 500, 800, 0, u"abcde", 5, nullptr, &layout));
  ASSERT_EQ(5u, layout.positions.size());
  for (size_t i = 1; i < 5; ++i) {
    EXPECT_EQ(layout.positions[0].x, layout.positions[i].x);
    EXPECT_LT(layout.positions[i].y, layout.positions[i - 1].y);
  }
  ASSERT_TRUE(TextOutW(dc_, 500, 800, u"abcde", 5));
  // Glyph indices go out as they are.
  const char16_t indices[] = {36, 37};
  ASSERT_TRUE(ExtTextOutW(dc_, 100, 100, ETO_GLYPH_INDEX, nullptr, indices, 2, nullptr));
  auto recs = Close();
  DeleteObject(rotated);
  size_t bitmaps = 0;
  for (auto& r : recs) bitmaps += r.kind == ss::RecMonoBitmap16;
  EXPECT_EQ(7u, bitmaps);
}

// The bitmap records of a page in order, references replaced by the body
// they refer to.
std::vector<ss::MonoBitmapBody> GlyphBitmaps(const std::vector<ss::SpoolRecord>& recs) {
  std::vector<ss::MonoBitmapBody> out;
  std::map<int, ss::MonoBitmapBody> kept;
  for (auto& r : recs)
    if (auto* b = std::get_if<ss::MonoBitmapBody>(&r.body)) {
      if (b->bodyLength < 0) {
        ss::MonoBitmapBody ref = kept[b->ReferencedId()];
        ref.pos = b->pos;
        out.push_back(ref);
      } else {
        kept[b->objectId] = *b;
        out.push_back(*b);
      }
    }
  return out;
}

void ExpectSameGlyph(const FtGlyph& ft, const ss::MonoBitmapBody& b, size_t i) {
  EXPECT_EQ(ft.pos, b.pos) << i;
  ASSERT_EQ(ft.width, b.width) << i;
  ASSERT_EQ(ft.height, b.height) << i;
  EXPECT_TRUE(std::equal(ft.rows.begin(), ft.rows.end(), b.rows.begin(), b.rows.end())) << i;
}

// A vertical "@" face on a baseline going down the page (escapement 270
// degrees): its full-width glyphs stand upright, each taking the cell height
// of the line, while half-width letters lie on their side. Worked by hand from the
// face's own tables: the line's top is the cell's right edge at x, the
// baseline lies the ascent to the left of it; an upright glyph's origin sits
// at (-descent, +ascent) from its position on the baseline.
TEST_F(DcText, AVerticalFaceStandsFullWidthGlyphsUprightDownTheLine) {
  Open();
  HFONT font = CreateFontW(-80, 0, 2700, 2700, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0,
                           u"@Droid Sans Fallback");
  ASSERT_NE(nullptr, font);
  SelectObject(dc_, font);
  SetBkMode(dc_, TRANSPARENT);
  // Two ideographs, a kana, two half-width kana (the face has no Latin
  // letters), two ideographs.
  const std::u16string text = u"\u7E26\u66F8\u304D\uFF71\uFF76\u6F22\u5B57";
  const bool fullWidth[] = {true, true, true, false, false, true, true};
  const int x = 1500, y = 400;
  zv::TextLayout layout;
  ASSERT_TRUE(zv::LayoutText(dc_, x, y, 0, text.data(), UINT(text.size()), nullptr, &layout));
  ASSERT_NE(std::string::npos, layout.fontFile.find("DroidSansFallback")) << layout.fontFile;
  ASSERT_EQ(80, layout.emPixels);
  ASSERT_TRUE(TextOutW(dc_, x, y, text.data(), int(text.size())));
  auto recs = Close();
  DeleteObject(font);

  FtFace ft(layout.fontFile, 80);
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft.face(), FT_SFNT_OS2));
  ASSERT_NE(nullptr, os2);
  const double upem = ft.face()->units_per_EM;
  const LONG ascent = std::lround(os2->usWinAscent * 80 / upem), descent = std::lround(os2->usWinDescent * 80 / upem);
  const auto bitmaps = GlyphBitmaps(recs);
  ASSERT_EQ(text.size(), bitmaps.size());
  const FT_Matrix clockwise{0, 0x10000, -0x10000, 0};  // a quarter turn clockwise
  int64_t pen = 0;                                      // 26.6 down the page
  for (size_t i = 0; i < text.size(); ++i) {
    const UINT glyph = FT_Get_Char_Index(ft.face(), text[i]);
    ASSERT_NE(0u, glyph) << i;
    EXPECT_EQ(glyph, layout.glyphs[i]) << i;
    const POINT at{x - ascent, LONG(std::lround(y + double(pen) / 64))};
    EXPECT_EQ(at.x, layout.positions[i].x) << i;
    EXPECT_EQ(at.y, layout.positions[i].y) << i;
    if (fullWidth[i]) {
      ExpectSameGlyph(ft.Render(glyph, POINT{at.x - descent, at.y + ascent}), bitmaps[i], i);
      pen += (ascent + descent) * 64;
    } else {
      ExpectSameGlyph(ft.Render(glyph, at, clockwise), bitmaps[i], i);
      pen += ft.Advance(glyph);
    }
  }
}

// Text under the DC's world transform: the reference point goes through it,
// and the glyphs are drawn as the transform shows them. Each row gives by
// hand the em the device sees, FreeType's matrix for the glyphs (y up) and
// the device step of one pixel of advance along the baseline.
TEST_F(DcText, WorldTransformsScaleAndTurnTextAsTheyDoOtherDrawing) {
  // The transform holds floats: the turn's matrix is worked from those.
  const float c30 = float(std::cos(M_PI / 6)), s30 = float(std::sin(M_PI / 6));
  struct Row {
    const char* name;
    XFORM xf;
    LONG em;              // the device's em for a logical em of 40
    double ft[4];         // xx, xy, yx, yy
    double step[2];       // device pixels per pixel of advance
  } rows[] = {
      {"uniform scale 2", {2, 0, 0, 2, 100, 50}, 80, {1, 0, 0, 1}, {1, 0}},
      {"x scaled 2", {2, 0, 0, 1, 100, 50}, 40, {2, 0, 0, 1}, {2, 0}},
      {"y scaled 1.5", {1, 0, 0, 1.5f, 0, 0}, 60, {1 / 1.5, 0, 0, 1}, {1 / 1.5, 0}},
      {"turned 30 degrees", {c30, s30, -s30, c30, 300, 0}, 40, {c30, s30, -s30, c30}, {c30, s30}},
  };
  Open();
  ASSERT_EQ(GM_COMPATIBLE, SetGraphicsMode(dc_, GM_ADVANCED));
  SetBkMode(dc_, TRANSPARENT);
  SetTextAlign(dc_, TA_BASELINE);
  HFONT font = CreateFontW(-40, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, u"DejaVu Sans");
  SelectObject(dc_, font);
  const std::u16string text = u"Wave";
  std::vector<zv::TextLayout> layouts;
  for (const Row& r : rows) {
    ASSERT_TRUE(SetWorldTransform(dc_, &r.xf)) << r.name;
    const int x = 200, y = 300 + 200 * int(layouts.size());
    zv::TextLayout layout;
    ASSERT_TRUE(zv::LayoutText(dc_, x, y, 0, text.data(), UINT(text.size()), nullptr, &layout)) << r.name;
    ASSERT_TRUE(TextOutW(dc_, x, y, text.data(), int(text.size()))) << r.name;
    layouts.push_back(layout);
  }
  auto recs = Close();
  DeleteObject(font);
  const auto bitmaps = GlyphBitmaps(recs);
  ASSERT_EQ(text.size() * std::size(rows), bitmaps.size());
  for (size_t k = 0; k < std::size(rows); ++k) {
    const Row& r = rows[k];
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.em, layouts[k].emPixels);
    const double x = 200, y = 300 + 200 * double(k);
    const double ox = x * r.xf.eM11 + y * r.xf.eM21 + r.xf.eDx, oy = x * r.xf.eM12 + y * r.xf.eM22 + r.xf.eDy;
    auto fixed = [](double v) { return FT_Fixed(std::lround(v * 65536.0)); };
    const FT_Matrix m{fixed(r.ft[0]), fixed(r.ft[1]), fixed(r.ft[2]), fixed(r.ft[3])};
    FtFace ft(layouts[k].fontFile, r.em);
    int64_t pen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      const UINT glyph = FT_Get_Char_Index(ft.face(), text[i]);
      const POINT at{LONG(std::lround(ox + r.step[0] * double(pen) / 64)),
                     LONG(std::lround(oy + r.step[1] * double(pen) / 64))};
      EXPECT_EQ(at.x, layouts[k].positions[i].x) << i;
      EXPECT_EQ(at.y, layouts[k].positions[i].y) << i;
      ExpectSameGlyph(ft.Render(glyph, at, m), bitmaps[k * text.size() + i], i);
      pen += ft.Advance(glyph);
    }
  }
}

// Standard output and error of a shell command; its exit code in *status.
std::string Shell(const std::string& cmd, int* status) { return zv_test::ShellOutput(cmd + " 2>&1", status); }

// Lines drawn on the DC, recorded, and turned into a PNG by the host tool's
// preview, against the same glyphs drawn by FreeType alone at the positions
// the interface gave: ImageMagick finds no differing pixel.
TEST_F(DcText, PreviewOfTheRecordedPageEqualsFreeTypeDrawingAtTheSamePositions) {
  Open(false, 200);  // a small page keeps the images quick to compare
  SetBkMode(dc_, TRANSPARENT);
  struct Line {
    const char16_t* face;
    int height, weight, escapement, x, y;
    const char16_t* text;
  } lines[] = {
      {u"DejaVu Sans", -60, FW_NORMAL, 0, 60, 60, u"Preview: DejaVu Sans 60"},
      {u"DejaVu Serif", -40, FW_NORMAL, 0, 60, 160, u"The quick brown fox jumps over the lazy dog"},
      {u"DejaVu Sans Mono", -35, FW_BOLD, 0, 60, 240, u"Mono bold 0123456789 (a face of its own)"},
      {u"DejaVu Sans", -20, FW_NORMAL, 0, 60, 300, u"small text, repeated glyphs: aaaa eeee tttt"},
      {u"DejaVu Sans", -45, FW_NORMAL, 900, 100, 1000, u"Up the page"},
  };
  std::vector<std::pair<zv::TextLayout, int>> layouts;
  for (const Line& l : lines) {
    HFONT f = CreateFontW(l.height, 0, l.escapement, l.escapement, l.weight, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0,
                          l.face);
    HGDIOBJ old = SelectObject(dc_, f);
    const std::u16string text = l.text;
    zv::TextLayout layout;
    ASSERT_TRUE(zv::LayoutText(dc_, l.x, l.y, 0, text.data(), UINT(text.size()), nullptr, &layout));
    ASSERT_EQ(0u, layout.simulations);
    layouts.emplace_back(layout, l.escapement);
    ASSERT_TRUE(TextOutW(dc_, l.x, l.y, text.data(), int(text.size())));
    SelectObject(dc_, old);
    DeleteObject(f);
  }
  Close();
  const auto spl = folder_ / "text.spl";
  std::ofstream(spl, std::ios::binary) << bytes_;
  const auto dir = folder_ / "preview";
  int status = -1;
  std::string out = Shell(std::string(ZV_ZVHOST) + " dump-stream '" + spl.string() + "' --png '" + dir.string() + "'",
                          &status);
  ASSERT_EQ(0, status) << out;
  EXPECT_NE(std::string::npos, out.find("1 page(s)")) << out;
  // The reference: FreeType's 1-bit glyphs, black on white, page-sized (the
  // printable area at 200 dpi).
  cairo_surface_t* ref = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4760 / 3, 6816 / 3);
  cairo_t* cr = cairo_create(ref);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(ref);
  uint8_t* data = cairo_image_surface_get_data(ref);
  const int stride = cairo_image_surface_get_stride(ref);
  FT_Library lib;
  ASSERT_EQ(0, FT_Init_FreeType(&lib));
  for (auto& [layout, escapement] : layouts) {
    FT_Face face;
    ASSERT_EQ(0, FT_New_Face(lib, layout.fontFile.c_str(), 0, &face));
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(layout.emPixels));
    FT_Matrix up{0, -0x10000, 0x10000, 0};  // 90 degrees counter-clockwise
    FT_Set_Transform(face, escapement == 900 ? &up : nullptr, nullptr);
    for (size_t i = 0; i < layout.glyphs.size(); ++i) {
      ASSERT_EQ(0, FT_Load_Glyph(face, layout.glyphs[i], FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO));
      ASSERT_EQ(0, FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO));
      const FT_Bitmap& b = face->glyph->bitmap;
      const int x0 = layout.positions[i].x + face->glyph->bitmap_left;
      const int y0 = layout.positions[i].y - face->glyph->bitmap_top;
      for (unsigned y = 0; y < b.rows; ++y)
        for (unsigned x = 0; x < b.width; ++x)
          if (b.buffer[size_t(y) * b.pitch + x / 8] & (0x80 >> (x & 7)))
            reinterpret_cast<uint32_t*>(data + size_t(y0 + int(y)) * stride)[x0 + int(x)] = 0;
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  cairo_surface_mark_dirty(ref);
  const auto refFile = folder_ / "reference.png";
  ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_write_to_png(ref, refFile.c_str()));
  cairo_surface_destroy(ref);
  out = Shell("compare -metric AE '" + refFile.string() + "' '" + (dir / "page-1.png").string() + "' null:", &status);
  EXPECT_EQ("0", out.substr(0, out.find_first_of(" \n"))) << out;
}

std::filesystem::path CfgxBin() {
  return zv::MapPath(std::string_view("C:\\ProgramData")) / "ZAVRO" / "ZV-P4500" / "CFGXBIN";
}

TEST_F(DcText, ALineInATrueTypeFaceOfAPrinterFontsFamilyIsATextRunOfCp1252Codes) {
  ASSERT_TRUE(zv::CreateDirectories(CfgxBin()));
  std::ofstream(CfgxBin() / "FONTSKL.bin", std::ios::binary) << FontSkl();
  // DejaVu Sans Mono renamed "Fixture Sans" (samples/documents/fonts).
  ASSERT_TRUE(zv::AddPrivateFontFile(ZV_SOURCE_DIR_FOR_TESTS "/render/zvrender/tests/data/FixtureSans-fixture.ttf"));
  Open(true);
  HFONT sans = CreateFontW(-100, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, u"Fixture Sans");
  SelectObject(dc_, sans);
  SetBkMode(dc_, TRANSPARENT);
  const std::u16string text = u"Gr\u00FC\u00DFe \u20AC5";
  zv::TextLayout layout;
  ASSERT_TRUE(zv::LayoutText(dc_, 200, 300, 0, text.data(), UINT(text.size()), nullptr, &layout));
  EXPECT_NE(std::string::npos, layout.fontFile.find("FixtureSans-fixture.ttf"));
  ASSERT_TRUE(TextOutW(dc_, 200, 300, text.data(), int(text.size())));
  // The same face stretched: x and y scales differ, glyph bitmaps instead.
  HFONT wide = CreateFontW(-100, 90, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, u"Fixture Sans");
  SelectObject(dc_, wide);
  ASSERT_TRUE(TextOutW(dc_, 200, 600, u"ab", 2));
  auto recs = Close();
  DeleteObject(sans);
  DeleteObject(wide);
  std::vector<ss::TextBody> runs;
  size_t bitmaps = 0;
  for (auto& r : recs) {
    if (auto* t = std::get_if<ss::TextBody>(&r.body)) runs.push_back(*t);
    bitmaps += r.kind == ss::RecMonoBitmap16;
  }
  ASSERT_EQ(1u, runs.size());
  EXPECT_EQ(2, runs[0].fontSelector);  // font id 2
  const uint16_t codes[] = {'G', 'r', 0xFC, 0xDF, 'e', ' ', 0x80, '5'};
  ASSERT_EQ(8u, runs[0].glyphs.size());
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(codes[i], runs[0].glyphs[i].code) << i;
    EXPECT_EQ(layout.positions[i].x, runs[0].glyphs[i].pos.x) << i;
    EXPECT_EQ(layout.positions[i].y, runs[0].glyphs[i].pos.y) << i;
  }
  EXPECT_EQ(2u, bitmaps);
}

}  // namespace
