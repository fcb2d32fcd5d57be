// zvhost dump-stream --png: records of every kind drawn on a small page by
// the graphics interface, the page read back by ImageMagick and checked at
// pixels worked out by hand (each away from the edges, where rasterisers
// round apart).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "render/spoolstream/job_settings.h"
#include "render/spoolstream/writer.h"

namespace {

namespace fs = std::filesystem;
namespace ss = zv::spoolstream;

constexpr int kW = 200, kH = 120;

struct ToolResult {
  int status = -1;
  std::string out;
};

ToolResult Preview(const std::vector<uint8_t>& stream, const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / "page.zvs";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
  const std::string cmd = std::string(std::getenv("ZVHOST")) + " dump-stream '" + file.string() + "' --png '" +
                          (dir / "png").string() + "' 2>&1";
  ToolResult r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) r.out.append(buf, n);
  r.status = pclose(p);
  return r;
}

// The page as ImageMagick reads it: 0xRRGGBB per pixel.
std::vector<uint32_t> ReadPage(const fs::path& png) {
  const fs::path raw = png.string() + ".rgb";
  const std::string cmd = "convert '" + png.string() + "' -depth 8 rgb:'" + raw.string() + "' 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return {};
  std::ifstream in(raw, std::ios::binary);
  const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint32_t> px;
  for (size_t i = 0; i + 2 < b.size(); i += 3)
    px.push_back(uint32_t(uint8_t(b[i])) << 16 | uint32_t(uint8_t(b[i + 1])) << 8 | uint8_t(b[i + 2]));
  return px;
}

class StreamPreview : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick not installed";
    ASSERT_NE(nullptr, std::getenv("ZVHOST"));
    std::vector<uint8_t> settings(ss::kJobSettingsSize);
    ss::jsr::Editor e(settings);
    e.U32(ss::jsr::kPrintableWidth, kW);
    e.U32(ss::jsr::kPrintableHeight, kH);
    ASSERT_TRUE(w.Settings(ss::RecJobSettings, settings));
    ASSERT_TRUE(w.PageStart());
  }
  // Ends the page, previews the stream and reads the page back.
  std::vector<uint32_t> Drawn() {
    EXPECT_TRUE(w.PageEnd());
    const fs::path dir = fs::path(::testing::TempDir()) / "stream-png";
    const ToolResult r = Preview(sink.bytes, dir);
    EXPECT_EQ(0, r.status) << r.out;
    std::vector<uint32_t> px = ReadPage(dir / "png" / "page-1.png");
    EXPECT_EQ(size_t(kW) * kH, px.size());
    px.resize(size_t(kW) * kH, 0x123456);
    return px;
  }
  static uint32_t At(const std::vector<uint32_t>& px, int x, int y) { return px[size_t(y) * kW + x]; }
  // A rectangle (right and bottom left out) as a path of its corners.
  void Square(int l, int t, int r, int b) {
    const ss::Point pts[4] = {{l, t}, {r, t}, {r, b}, {l, b}};
    ASSERT_TRUE(w.PathPoints(ss::kPointsBeginSubpath | ss::kPointsEndSubpath | ss::kPointsCloseFigure,
                             ss::kItemPolyline, pts, false));
  }

  ss::MemorySink sink;
  ss::SpoolStreamWriter w{&sink};
};

struct Probe {
  int x, y;
  uint32_t rgb;  // 0xRRGGBB
  const char* what;
};

void ExpectAt(const std::vector<uint32_t>& px, std::initializer_list<Probe> probes) {
  for (const Probe& p : probes)
    EXPECT_EQ(p.rgb, px[size_t(p.y) * kW + p.x]) << p.what << " at (" << p.x << ", " << p.y << ")";
}

// A clip path, then a clip rectangle replacing it, then none: blits of the
// brush (pattern copies) land only inside the clip of their time.
TEST_F(StreamPreview, ClipsOfPathsAndRectanglesReplaceOneAnother) {
  ASSERT_TRUE(w.PathBegin({10, 10, 40, 40}, true));
  Square(10, 10, 40, 40);
  ASSERT_TRUE(w.PathDraw(1));
  ASSERT_TRUE(w.ClipToPath());
  ASSERT_TRUE(w.SolidBrush(0x0000FF));  // red, the stream's 0x00BBGGRR
  ASSERT_TRUE(w.Image(0xF0F0, {0, 0, 100, 100}));
  ASSERT_TRUE(w.ClipRect({60, 0, 100, 100}));
  ASSERT_TRUE(w.SolidBrush(0xFF0000));  // blue
  ASSERT_TRUE(w.Image(0xF0F0, {0, 0, 100, 100}));
  ASSERT_TRUE(w.ClipReset());
  ASSERT_TRUE(w.SolidBrush(0x00FF00));  // green
  ASSERT_TRUE(w.Image(0xF0F0, {150, 0, 160, 10}));
  const auto px = Drawn();
  ExpectAt(px, {{25, 25, 0xFF0000, "inside the clip path"},
                {5, 25, 0xFFFFFF, "left of the clip path"},
                {45, 25, 0xFFFFFF, "right of the clip path, left of the rectangle"},
                {80, 50, 0x0000FF, "inside the clip rectangle"},
                {25, 50, 0xFFFFFF, "below the clip path"},
                {155, 5, 0x00FF00, "no clip"},
                {120, 5, 0xFFFFFF, "untouched"}});
}

// Paths filled by both rules with a hatch brush, and stroked by wide pens
// with flat caps, a mitre join and dashes.
TEST_F(StreamPreview, PathsAreFilledAndStrokedWithTheirBrushesAndPens) {
  // Two squares one inside the other: alternate leaves the inner one open,
  // winding fills it.
  ASSERT_TRUE(w.SolidBrush(0x000000));
  for (int x : {0, 50}) {
    ASSERT_TRUE(w.PathBegin({x, 0, x + 40, 40}));
    Square(x, 0, x + 40, 40);
    Square(x + 10, 10, x + 30, 30);
    ASSERT_TRUE(w.PathDraw(ss::kDrawFill | (x == 0 ? 1 : 2)));
  }
  // The horizontal hatch: row 3 of each 8 in the hatch colour, from the page
  // origin; the background colour between.
  ASSERT_TRUE(w.HatchBrush(0, 0xFF0000, 0x00FFFF));  // blue on yellow
  ASSERT_TRUE(w.PathBegin({100, 0, 140, 40}));
  Square(100, 0, 140, 40);
  ASSERT_TRUE(w.PathDraw(ss::kDrawFill | 1));
  // A pen 5 pixels wide with flat caps along y = 60 from x = 10 to 60.
  ss::PenSpec wide;
  wide.penFlags = ss::kPenGeometric | ss::kPenFlatCap;
  wide.mitreLimit = 10;
  wide.width = 5;
  wide.color = 0x0000FF;  // red
  ASSERT_TRUE(w.Pen(wide));
  ASSERT_TRUE(w.Line({10, 60}, {60, 60}, ss::kDrawStroke));
  // A cosmetic pen of dashes 6 on, 4 off along y = 80 from x = 10, its
  // dashes' ends rounded by half a pixel (as the interface hands a cosmetic
  // pen on): ink on 10 to 16, paper on 17 to 19, ink again from 20.
  ss::PenSpec dashed;
  dashed.mitreLimit = 10;
  dashed.width = 1;
  dashed.dashes = {6, 4};
  ASSERT_TRUE(w.Pen(dashed));
  ASSERT_TRUE(w.Line({10, 80}, {40, 80}, ss::kDrawStroke));
  // A mitre join of a pen 8 wide at a right angle, corner (150, 100): the
  // mitre fills the corner's outer square up to (154, 104), where a round
  // join (4.24 pixels from the corner) and a bevel leave (153, 103) paper.
  ss::PenSpec mitre = wide;
  mitre.penFlags = ss::kPenGeometric | ss::kPenFlatCap | ss::kPenMitreJoin;
  mitre.width = 8;
  ASSERT_TRUE(w.Pen(mitre));
  ASSERT_TRUE(w.PathBegin({100, 50, 150, 100}));
  const ss::Point corner[3] = {{100, 100}, {150, 100}, {150, 50}};
  ASSERT_TRUE(w.PathPoints(ss::kPointsBeginSubpath | ss::kPointsEndSubpath, ss::kItemPolyline, corner, false));
  ASSERT_TRUE(w.PathDraw(ss::kDrawStroke));
  const auto px = Drawn();
  ExpectAt(px, {{5, 20, 0x000000, "the alternate fill's ring"},
                {20, 20, 0xFFFFFF, "the alternate fill's hole"},
                {70, 20, 0x000000, "the winding fill's middle"},
                {110, 3, 0x0000FF, "the hatch's line (row 3)"},
                {110, 11, 0x0000FF, "the hatch's next line (row 11)"},
                {110, 5, 0xFFFF00, "the hatch's background"},
                {30, 58, 0xFF0000, "the wide pen, two rows above its middle"},
                {30, 62, 0xFF0000, "the wide pen, two rows below"},
                {30, 55, 0xFFFFFF, "above the wide pen"},
                {30, 65, 0xFFFFFF, "below the wide pen"},
                {5, 60, 0xFFFFFF, "before the flat cap"},
                {65, 60, 0xFFFFFF, "after the flat cap"},
                {12, 80, 0x000000, "the first dash"},
                {18, 80, 0xFFFFFF, "the first gap"},
                {23, 80, 0x000000, "the second dash"},
                {28, 80, 0xFFFFFF, "the second gap"},
                {153, 103, 0xFF0000, "the mitre's corner"}});
}

// Images: a picture stretched to its destination (each pixel the source
// pixel under its centre), a copy combined with the page by AND, and glyph
// bitmaps in the text colour under a clip.
TEST_F(StreamPreview, ImagesAndGlyphsLandWhereTheirRecordsPutThem) {
  // Two pixels, red then blue (blue, green, red bytes), rows of 8 bytes.
  const uint8_t rows[8] = {0, 0, 255, 255, 0, 0, 0, 0};
  ss::ImagePartSpec two;
  two.format = ss::kImage24Bgr;
  two.width = 2;
  two.height = 1;
  two.stride = 8;
  two.data = rows;
  const ss::Rect whole{0, 0, 2, 1};
  ASSERT_TRUE(w.Image(0xCCCC, {0, 0, 40, 20}, &whole, &two));
  // Yellow under the same picture by AND: red AND yellow is red, blue AND
  // yellow black.
  ASSERT_TRUE(w.SolidBrush(0x00FFFF));
  ASSERT_TRUE(w.Image(0xF0F0, {50, 0, 90, 20}));
  ASSERT_TRUE(w.Image(0x8888, {50, 0, 90, 20}, &whole, &two));
  // A glyph of 8 x 2 set pixels in green, its left half clipped away.
  ASSERT_TRUE(w.TextColor(0x00FF00));
  ASSERT_TRUE(w.ClipRect({104, 0, 200, 120}));
  const uint8_t glyph[2] = {0xFF, 0xFF};
  ASSERT_TRUE(w.MonoBitmap(7, {100, 50}, 8, 2, glyph));
  ASSERT_TRUE(w.MonoBitmapRef(7, {100, 60}));
  const auto px = Drawn();
  ExpectAt(px, {{10, 10, 0xFF0000, "the stretched left pixel"},
                {30, 10, 0x0000FF, "the stretched right pixel"},
                {60, 10, 0xFF0000, "red AND yellow"},
                {80, 10, 0x000000, "blue AND yellow"},
                {106, 50, 0x00FF00, "the glyph inside the clip"},
                {101, 50, 0xFFFFFF, "the glyph outside the clip"},
                {106, 61, 0x00FF00, "the kept glyph placed again"}});
}

// A record the interface cannot draw fails the preview with its offset and
// kind, instead of a page silently short of it.
TEST_F(StreamPreview, ARecordThatCannotBeDrawnIsNamed) {
  const uint8_t rows[4] = {};
  ss::ImagePartSpec odd;
  odd.format = 9;  // no format of the stream
  odd.width = 1;
  odd.height = 1;
  odd.stride = 4;
  odd.data = rows;
  const ss::Rect one{0, 0, 1, 1};
  ASSERT_TRUE(w.Image(0xCCCC, {0, 0, 1, 1}, &one, &odd));
  ASSERT_TRUE(w.PageEnd());
  const ToolResult r = Preview(sink.bytes, fs::path(::testing::TempDir()) / "stream-png-bad");
  EXPECT_NE(0, r.status);
  EXPECT_NE(std::string::npos, r.out.find("page 1: the record at 0x1d04 (RecImage16) cannot be drawn: image not decoded"))
      << r.out;
}

}  // namespace
