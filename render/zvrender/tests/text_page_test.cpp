// The sample text page (samples/documents/text) drawn on a printer DC and
// recorded: its preview by `zvhost dump-stream --png` equals the same glyphs
// drawn straight from FreeType at the positions the graphics interface gives
// for each call, over the page's rectangles (opaque boxes, underline and
// strike-out bars) as the stream holds them. Glyph images, their references
// to kept bitmaps and their placement are so checked against a renderer that
// knows nothing of the stream.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/base/tests/shell_output.h"
#include "platform/gdi/font.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"
#include "platform/module/module.h"
#include "render/spoolstream/reader.h"
#include "render/zvrender/tests/fixture.h"
#include "tools/drawscript/drawscript.h"
#include "tools/drawscript/text_commands.h"

namespace {

using namespace zvtest;
namespace ss = zv::spoolstream;
namespace fs = std::filesystem;
using CaptureFn = void (*)(std::string*, std::string*);

// Standard output and error of a shell command; its exit code in *status.
std::string Shell(const std::string& cmd, int* status) { return zv_test::ShellOutput(cmd + " 2>&1", status); }

// One text call of the page as the interface lays it out, with what the
// reference needs to draw it: colour (0xRRGGBB, as the script writes it) and
// escapement.
struct PlacedText {
  zv::TextLayout layout;
  uint32_t colour = 0;
  int escapement = 0;
};

int Escapement(const zv::drawscript::Command& font) {
  for (const std::string& a : font.args)
    if (a.rfind("escapement=", 0) == 0) return std::stoi(a.substr(11));
  return 0;
}

uint32_t Colour(const std::string& hex) { return uint32_t(std::stoul(hex.substr(1), nullptr, 16)); }

TEST_F(Machine, TheTextPagesPreviewEqualsFreeTypeAtTheInterfacesPositions) {
  if (std::system("command -v compare >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick not installed";
  SetDeviceProperty(MakeProperty());
  HMODULE capture = LoadLibraryW((zv::spool::DriverFolderWindows(kDriver) + u"\\zvcapture.so").c_str());
  ASSERT_NE(nullptr, capture);
  const fs::path docs = fs::path(ZV_SOURCE_DIR_FOR_TESTS) / "samples/documents";
  for (const auto& e : fs::directory_iterator(docs / "fonts")) {
    if (e.path().extension() == ".ttf") { ASSERT_TRUE(zv::AddPrivateFontFile(e.path().c_str())); }
  }
  std::ifstream in(docs / "text", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  zv::drawscript::Script script;
  std::string error;
  ASSERT_TRUE(zv::drawscript::Parse(text.str(), &script, &error)) << error;
  ASSERT_EQ(1, script.pages);

  auto dm = MakeDevmode();
  SetPW(dm.data(), 58, 0x04);  // the glyph store
  // The page as the module records it.
  HDC dc = CreateDCW(nullptr, kPrinter, nullptr, Public(dm.data()));
  ASSERT_NE(nullptr, dc);
  ASSERT_TRUE(zv::drawscript::Run(dc, script, u"text", &error)) << error;
  DeleteDC(dc);
  std::string calls, bytes;
  reinterpret_cast<CaptureFn>(GetProcAddress(capture, "TestCapture"))(&calls, &bytes);
  FreeLibrary(capture);

  // Where the interface puts each call's glyphs, on a DC of the same printer
  // brought to the same state call by call.
  std::vector<PlacedText> placed;
  {
    HDC layoutDc = CreateDCW(nullptr, kPrinter, nullptr, Public(dm.data()));
    ASSERT_NE(nullptr, layoutDc);
    std::vector<HGDIOBJ> made;
    HGDIOBJ first = nullptr;
    uint32_t colour = 0;
    int escapement = 0;
    for (const auto& c : script.commands) {
      if (c.op == "textcolor") colour = Colour(c.args[0]);
      if (c.op == "font") escapement = Escapement(c);
      PlacedText t;
      if (zv::drawscript::LayoutTextCommand(layoutDc, c, &t.layout)) {
        t.colour = colour;
        t.escapement = escapement;
        placed.push_back(std::move(t));
      } else if (zv::drawscript::IsTextOp(c.op)) {
        ASSERT_TRUE(zv::drawscript::RunText(layoutDc, c, &made, &first)) << "line " << c.line;
      }
    }
    if (first) SelectObject(layoutDc, first);
    for (HGDIOBJ h : made) DeleteObject(h);
    DeleteDC(layoutDc);
  }
  ASSERT_EQ(17u, placed.size());
  // The page asks the fixture face, which has one style, for italic and bold.
  FLONG simulations = 0;
  for (const auto& p : placed) simulations |= p.layout.simulations;
  EXPECT_EQ(FLONG(FO_SIM_BOLD | FO_SIM_ITALIC), simulations);

  const fs::path spl = folder_ / "text.spl", dir = folder_ / "text-preview";
  std::ofstream(spl, std::ios::binary) << bytes;
  int status = -1;
  std::string out =
      Shell(std::string(ZV_ZVHOST) + " dump-stream '" + spl.string() + "' --png '" + dir.string() + "'", &status);
  ASSERT_EQ(0, status) << out;
  ASSERT_NE(std::string::npos, out.find("1 page(s)")) << out;

  // The reference: a white page of the preview's size, the stream's filled
  // rectangles in their brush colours, then every glyph from FreeType.
  cairo_surface_t* preview = cairo_image_surface_create_from_png((dir / "page-1.png").c_str());
  ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(preview));
  const int width = cairo_image_surface_get_width(preview), height = cairo_image_surface_get_height(preview);
  cairo_surface_destroy(preview);
  cairo_surface_t* ref = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(ref);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  {
    ss::SpoolStreamReader r(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    ss::SpoolRecord rec;
    uint32_t brush = 0;
    bool inPath = false;
    int rectangles = 0;
    while (r.Next(&rec) == ss::SpoolStreamReader::Step::Record) {
      if (auto* b = std::get_if<ss::BrushBody>(&rec.body)) {
        ASSERT_EQ(ss::kBrushSolid, b->brushKind);
        brush = b->color1;  // record order: 0x00BBGGRR
      } else if (std::get_if<ss::PathBeginBody>(&rec.body)) {
        inPath = true;
      } else if (std::get_if<ss::PathDrawBody>(&rec.body)) {
        inPath = false;
      } else if (auto* pp = std::get_if<ss::PathPointsBody>(&rec.body)) {
        if (inPath || pp->itemType != ss::kItemRectangles || !(rec.flags & ss::kDrawFill)) continue;
        for (uint32_t i = 0; i + 1 < pp->count; i += 2, ++rectangles) {
          const ss::Point a = pp->PointAt(i), b = pp->PointAt(i + 1);
          cairo_set_source_rgb(cr, (brush & 0xFF) / 255.0, ((brush >> 8) & 0xFF) / 255.0, ((brush >> 16) & 0xFF) / 255.0);
          cairo_rectangle(cr, a.x, a.y, b.x - a.x, b.y - a.y);
          cairo_fill(cr);
        }
      }
    }
    // Two opaque boxes, one underline and one strike-out.
    EXPECT_EQ(4, rectangles);
  }
  cairo_destroy(cr);
  cairo_surface_flush(ref);
  uint8_t* data = cairo_image_surface_get_data(ref);
  const int stride = cairo_image_surface_get_stride(ref);
  FT_Library lib;
  ASSERT_EQ(0, FT_Init_FreeType(&lib));
  size_t glyphs = 0;
  for (const PlacedText& p : placed) {
    const zv::TextLayout& l = p.layout;
    FT_Face face;
    ASSERT_EQ(0, FT_New_Face(lib, l.fontFile.c_str(), 0, &face));
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(l.emPixels));
    // The escapement turns the baseline; a simulated italic is a shear of
    // 0.2, a simulated bold an outline grown by a 24th of the em (at least a
    // pixel).
    const double angle = p.escapement * M_PI / 1800.0, c = std::cos(angle), s = std::sin(angle);
    const double shear = (l.simulations & FO_SIM_ITALIC) ? 0.2 : 0.0;
    auto fx = [](double v) { return FT_Fixed(std::lround(v * 65536.0)); };
    FT_Matrix m{fx(c), fx(c * shear - s), fx(s), fx(s * shear + c)};
    const FT_Pos embolden = (l.simulations & FO_SIM_BOLD) ? std::max<FT_Pos>(64, l.emPixels * 64 / 24) : 0;
    const uint32_t px = p.colour;
    for (size_t i = 0; i < l.glyphs.size(); ++i, ++glyphs) {
      FT_Set_Transform(face, &m, nullptr);
      ASSERT_EQ(0, FT_Load_Glyph(face, l.glyphs[i], FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO));
      if (embolden) FT_Outline_EmboldenXY(&face->glyph->outline, embolden, embolden);
      ASSERT_EQ(0, FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO));
      const FT_Bitmap& b = face->glyph->bitmap;
      const int x0 = l.positions[i].x + face->glyph->bitmap_left;
      const int y0 = l.positions[i].y - face->glyph->bitmap_top;
      for (unsigned y = 0; y < b.rows; ++y)
        for (unsigned x = 0; x < b.width; ++x) {
          const int X = x0 + int(x), Y = y0 + int(y);
          if (X < 0 || Y < 0 || X >= width || Y >= height) continue;
          if (b.buffer[size_t(y) * b.pitch + x / 8] & (0x80 >> (x & 7)))
            reinterpret_cast<uint32_t*>(data + size_t(Y) * stride)[X] = px;
        }
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  EXPECT_GT(glyphs, 300u);
  cairo_surface_mark_dirty(ref);
  const fs::path refFile = folder_ / "text-reference.png";
  ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_write_to_png(ref, refFile.c_str()));
  cairo_surface_destroy(ref);
  out = Shell("compare -metric AE '" + refFile.string() + "' '" + (dir / "page-1.png").string() + "' null:", &status);
  EXPECT_EQ("0", out.substr(0, out.find_first_of(" \n"))) << out;
}

}  // namespace
