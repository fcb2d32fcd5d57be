// Drawing calls on a printer DC reach the recorder: lines, rectangles with a
// hatch, ellipses under a mix, clips; and fills the recorder declines arrive
// as span blits whose union is the polygon's points, worked out one by one.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/gdi/dibits.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/gdi.h"
#include "platform/module/module.h"
#include "render/spoolstream/image_decode.h"
#include "render/spoolstream/reader.h"
#include "render/zvrender/tests/capture_fixture.h"
#include "platform/base/tests/shell_output.h"
#include "render/zvrender/tests/fixture.h"

namespace {

using namespace zvtest;
namespace ss = zv::spoolstream;

class DcDrawing : public CaptureMachine {
 protected:
  HDC dc_ = nullptr;
  void Open(bool clipPaths, bool monochrome = false) {
    auto dm = MakeDevmode();
    if (clipPaths) SetPW(dm.data(), 2230, 0x02);
    if (monochrome) reinterpret_cast<DEVMODEW*>(dm.data())->dmColor = 1;
    dc_ = CreateDCW(nullptr, kPrinter, nullptr, Public(dm.data()));
    ASSERT_NE(nullptr, dc_);
    DOCINFOW di{sizeof(DOCINFOW), u"Drawing", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc_, &di), 0);
    ASSERT_GT(StartPage(dc_), 0);
  }
  // Ends the document; the records of the page (between 0x13 and 0x14).
  std::vector<ss::SpoolRecord> Close() {
    EXPECT_GT(EndPage(dc_), 0);
    EXPECT_GT(EndDoc(dc_), 0);
    EXPECT_TRUE(DeleteDC(dc_));
    bytes_ = Take().second;
    return PageRecords(bytes_);
  }
  static std::string Kinds(const std::vector<ss::SpoolRecord>& rs) {
    std::string s;
    for (auto& r : rs) {
      char b[4];
      std::snprintf(b, sizeof b, "%02x", r.kind);
      s += (s.empty() ? "" : " ") + std::string(b);
    }
    return s;
  }
  std::string bytes_;
};

TEST_F(DcDrawing, CallsBecomeRecords) {
  Open(true);
  HPEN red = CreatePen(PS_SOLID, 0, RGB(255, 0, 0));
  HGDIOBJ oldPen = SelectObject(dc_, red);
  ASSERT_TRUE(MoveToEx(dc_, 10, 10, nullptr));
  ASSERT_TRUE(LineTo(dc_, 100, 10));  // the line hook: pen, standalone line
  HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(0, 0, 255));
  HGDIOBJ oldBrush = SelectObject(dc_, hatch);
  ASSERT_TRUE(Rectangle(dc_, 10, 20, 111, 61));  // stroke and fill: hatch brush, rectangle item
  ASSERT_EQ(R2_COPYPEN, SetROP2(dc_, R2_XORPEN));
  SelectObject(dc_, GetStockObject(NULL_BRUSH));
  ASSERT_TRUE(Ellipse(dc_, 200, 200, 300, 260));  // mix, then a path of Beziers
  ASSERT_EQ(SIMPLEREGION, IntersectClipRect(dc_, 0, 0, 500, 400));
  const POINT tri[] = {{0, 0}, {40, 0}, {0, 40}};
  ASSERT_TRUE(Polyline(dc_, tri, 3));
  SelectObject(dc_, oldPen);
  SelectObject(dc_, oldBrush);
  DeleteObject(red);
  DeleteObject(hatch);
  auto r = Close();
  ASSERT_EQ("61 32 62 32 64 31 32 33 51 31 32 33", Kinds(r));
  EXPECT_EQ(0x0000FFu, std::get<ss::PenBody>(r[0].body).color);
  EXPECT_EQ(ss::kItemPolyline, std::get<ss::PathPointsBody>(r[1].body).itemType);
  auto brush = std::get<ss::BrushBody>(r[2].body);
  EXPECT_EQ(ss::kBrushHatch, brush.brushKind);
  EXPECT_EQ(HS_CROSS, brush.style);
  EXPECT_EQ(0xFF0000u, brush.color1);  // the hatch colour, blue in record order
  EXPECT_EQ(0xFFFFFFu, brush.color0);  // the DC's background colour
  auto rect = std::get<ss::PathPointsBody>(r[3].body);
  EXPECT_EQ(ss::kItemRectangles, rect.itemType);
  EXPECT_EQ(ss::kDrawStroke | ss::kDrawFill, r[3].flags);
  EXPECT_EQ((ss::Point{10, 20}), rect.PointAt(0));
  EXPECT_EQ((ss::Point{110, 60}), rect.PointAt(1));
  EXPECT_EQ(0x0707, std::get<ss::MixBody>(r[4].body).mix);
  // The ellipse: one closed piece of four Beziers.
  auto bez = std::get<ss::PathPointsBody>(r[6].body);
  EXPECT_EQ(ss::kItemBezier, bez.itemType);
  EXPECT_EQ(13u, bez.count);
  EXPECT_EQ(ss::kPointsBeginSubpath | ss::kPointsEndSubpath | ss::kPointsCloseFigure, r[6].flags);
  EXPECT_EQ(ss::kDrawStroke | 1, std::get<ss::PathDrawBody>(r[7].body).flags);
  EXPECT_EQ((ss::Rect{0, 0, 500, 400}), std::get<ss::ClipRectBody>(r[8].body).rect);
}

// A pattern of several colours in a monochrome job: the interface halftones
// the tile onto the device and hands it back through DrvCopyBits; the brush
// record carries the black-and-white tile. Expected pixels worked out from
// the 8 x 8 ordered dither of the greys (38 R + 76 G + 14 B) >> 7: red 75,
// blue 27, white 255.
TEST_F(DcDrawing, MonochromePatternsOfSeveralColoursAreHalftoned) {
  Open(false, /*monochrome=*/true);
  const COLORREF r = RGB(255, 0, 0), w = RGB(255, 255, 255), b = RGB(0, 0, 255);
  const COLORREF pattern[16] = {r, w, r, w, w, b, w, b, r, w, r, w, w, b, w, b};
  std::vector<uint32_t> px;
  for (COLORREF c : pattern) px.push_back((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
  HBITMAP bm = CreateBitmap(4, 4, 1, 32, px.data());
  ASSERT_NE(nullptr, bm);
  HBRUSH brush = CreatePatternBrush(bm);
  DeleteObject(bm);
  HGDIOBJ old = SelectObject(dc_, brush);
  SelectObject(dc_, GetStockObject(NULL_PEN));
  ASSERT_TRUE(Rectangle(dc_, 100, 100, 300, 200));
  SelectObject(dc_, old);
  DeleteObject(brush);
  auto recs = Close();
  const ss::BrushBody* found = nullptr;
  for (auto& rec : recs)
    if (rec.kind == ss::RecBrush) found = &std::get<ss::BrushBody>(rec.body);
  ASSERT_NE(nullptr, found) << Kinds(recs);
  const ss::ImagePart& tile = found->pattern;
  ASSERT_EQ(ss::kImage1Bit, tile.format);
  ASSERT_EQ(tile.width, tile.height);
  ASSERT_TRUE(tile.width == 4 || tile.width == 8) << tile.width;
  ASSERT_EQ(8u, tile.palette.size());
  // Palette entries blue, green, red, 0: which index is white.
  const int whiteIndex = tile.palette[0] == 0xFF ? 0 : 1;
  EXPECT_EQ(tile.palette[size_t(4 * (1 - whiteIndex))], 0);
  constexpr int kCell[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                               {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
                               {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
                               {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
  int white = 0;
  for (int y = 0; y < tile.height; ++y)
    for (int x = 0; x < tile.width; ++x) {
      const COLORREF c = pattern[(y % 4) * 4 + x % 4];
      const int grey = (38 * GetRValue(c) + 76 * GetGValue(c) + 14 * GetBValue(c)) >> 7;
      const bool want = 128 * grey > (2 * kCell[y][x] + 1) * 255;
      const int bit = (tile.data[size_t(y) * size_t(tile.stride) + size_t(x / 8)] >> (7 - x % 8)) & 1;
      EXPECT_EQ(want, bit == whiteIndex) << x << "," << y;
      white += bit == whiteIndex;
    }
  // By hand for the 8 x 8 tile: the 32 white pixels stay white; red (75,
  // ranks up to 18 white) sits on the even rows and columns, whose ranks are
  // 0 to 15, so all 16 turn white; blue (27, ranks up to 6) sits on ranks 16
  // to 31 and stays black.
  if (tile.width == 8) { EXPECT_EQ(white, 48); }
}

TEST_F(DcDrawing, DeclinedFillsArriveAsSpansOfThePointsInside) {
  Open(false);  // complex clips broken into rectangles: fills are declined
  const POINT star[] = {{100, 10}, {160, 190}, {10, 75}, {190, 75}, {40, 190}};
  SelectObject(dc_, GetStockObject(NULL_PEN));
  HBRUSH green = CreateSolidBrush(RGB(0, 128, 0));
  SelectObject(dc_, green);
  ASSERT_EQ(ALTERNATE, SetPolyFillMode(dc_, WINDING));
  ASSERT_TRUE(Polygon(dc_, star, 5));
  auto r = Close();
  ASSERT_GE(r.size(), 2u);
  EXPECT_EQ(ss::RecBrush, r[0].kind);
  EXPECT_EQ(0x008000u, std::get<ss::BrushBody>(r[0].body).color1);
  // The union of the span heads.
  std::vector<uint8_t> got(200 * 200, 0);
  for (size_t i = 1; i < r.size(); ++i) {
    if (r[i].kind == ss::RecClipReset) continue;
    ASSERT_EQ(ss::RecImage16, r[i].kind) << i;
    auto img = std::get<ss::ImageBody>(r[i].body);
    EXPECT_EQ(0xF0F0, img.rop4);
    EXPECT_FALSE(img.hasSource);
    for (int y = img.dest.top; y < img.dest.bottom; ++y)
      for (int x = img.dest.left; x < img.dest.right; ++x) {
        ASSERT_TRUE(x >= 0 && x < 200 && y >= 0 && y < 200);
        EXPECT_EQ(0, got[size_t(y) * 200 + x]) << "spans overlap at " << x << "," << y;
        got[size_t(y) * 200 + x] = 1;
      }
  }
  // The same polygon worked out point by point: pixel (x, y) is covered when
  // the point (x, y) has a winding number other than 0; points exactly on
  // an edge (where the rasteriser's rule for edges decides) are left out.
  auto onEdge = [&](int x, int y) {
    for (int i = 0; i < 5; ++i) {
      const POINT a = star[i], b = star[(i + 1) % 5];
      const long cross = long(b.x - a.x) * (y - a.y) - long(b.y - a.y) * (x - a.x);
      if (cross == 0 && x >= std::min(a.x, b.x) && x <= std::max(a.x, b.x) && y >= std::min(a.y, b.y) &&
          y <= std::max(a.y, b.y))
        return true;
    }
    return false;
  };
  auto winding = [&](int x, int y) {
    int w = 0;
    for (int i = 0; i < 5; ++i) {
      const POINT a = star[i], b = star[(i + 1) % 5];
      const long cross = long(b.x - a.x) * (y - a.y) - long(b.y - a.y) * (x - a.x);
      if (a.y <= y && b.y > y && cross > 0) ++w;
      if (a.y > y && b.y <= y && cross < 0) --w;
    }
    return w;
  };
  size_t differ = 0, covered = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x) {
      if (onEdge(x, y)) continue;
      const bool want = winding(x, y) != 0;
      covered += want;
      differ += want != bool(got[size_t(y) * 200 + x]);
    }
  EXPECT_GT(covered, 10000u);
  EXPECT_EQ(0u, differ);
  DeleteObject(green);
}

}  // namespace

namespace {

using namespace zvtest;

// Standard output and error of a shell command; its exit code in *status.
std::string Shell(const std::string& cmd, int* status) { return zv_test::ShellOutput(cmd + " 2>&1", status); }

std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The host tool draws a script on the machine's printer and records its
// stream; the listing of a small fixture page is kept as a golden file.
TEST_F(Machine, HostToolRecordsADocumentAndListsIt) {
  auto dm = MakeDevmode();
  SetPW(dm.data(), 2230, 0x02);  // complex clips as clip paths: fills are recorded as paths
  SetDeviceProperty(MakeProperty());
  {
    HANDLE h = OpenPrinterAdmin();
    PRINTER_INFO_2W* info = nullptr;
    DWORD need = 0;
    GetPrinterW(h, 2, nullptr, 0, &need);
    std::vector<BYTE> buf(need);
    ASSERT_TRUE(GetPrinterW(h, 2, buf.data(), need, &need));
    info = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
    info->pDevMode = Public(dm.data());
    ASSERT_TRUE(SetPrinterW(h, 2, buf.data(), 0));
    ClosePrinter(h);
  }
  const std::string data = std::string(ZV_SOURCE_DIR_FOR_TESTS) + "/render/zvrender/tests/data/";
  const auto spl = folder_ / "fixture.spl";
  int status = -1;
  std::string out = Shell(std::string(ZV_ZVHOST) + " print 'ZV Render Printer' --document '" + data +
                              "fixture_page.draw' --record '" + spl.string() + "'",
                          &status);
  ASSERT_EQ(0, status) << out;
  EXPECT_NE(std::string::npos, out.find("2 page(s)")) << out;
  std::string listing = Shell(std::string(ZV_ZVHOST) + " dump-stream '" + spl.string() + "'", &status);
  EXPECT_EQ(0, status) << listing;
  EXPECT_EQ(Slurp(data + "fixture_page.listing"), listing);
  // A script with a bad line: its number, and a non-zero exit.
  std::ofstream(folder_ / "bad.draw") << "page\nlineto 1\nendpage\n";
  out = Shell(std::string(ZV_ZVHOST) + " print 'ZV Render Printer' --document '" + (folder_ / "bad.draw").string() +
                  "' --record '" + spl.string() + "'",
              &status);
  EXPECT_EQ(2, status) << out;
  EXPECT_NE(std::string::npos, out.find("line 2: lineto: wants X Y")) << out;
}

}  // namespace

namespace {

// A bottom-up 24-bit DIB of 4 x 2 pixels and its header.
struct Dib24 {
  BITMAPINFO bmi{};
  uint8_t rows[2][12];
  Dib24() {
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) {
        // Memory row 0 is the bottom row: pixel (x, visual row 1 - y).
        rows[y][3 * x] = uint8_t(10 * x);           // blue
        rows[y][3 * x + 1] = uint8_t(100 + 50 * y);  // green
        rows[y][3 * x + 2] = uint8_t(200);           // red
      }
  }
  // Pixel (x, visual row) as 0x00RRGGBB.
  uint32_t At(int x, int row) const {
    const uint8_t* p = rows[1 - row] + 3 * x;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }
};

}  // namespace

TEST_F(DcDrawing, DeviceIndependentBitmapsBecomeImageRecords) {
  Open(true);
  Dib24 dib;
  // Same size: a copy; twice as wide and mirrored: a stretch written once with
  // reversed rows; an RLE bitmap is refused and records nothing.
  ASSERT_EQ(2, StretchDIBits(dc_, 10, 20, 4, 2, 0, 0, 4, 2, dib.rows, &dib.bmi, DIB_RGB_COLORS, SRCCOPY));
  ASSERT_EQ(2, StretchDIBits(dc_, 108, 40, -8, 4, 0, 0, 4, 2, dib.rows, &dib.bmi, DIB_RGB_COLORS, SRCCOPY));
  BITMAPINFO rle = dib.bmi;
  rle.bmiHeader.biBitCount = 8;
  rle.bmiHeader.biCompression = BI_RLE8;
  EXPECT_EQ(0, StretchDIBits(dc_, 0, 0, 4, 2, 0, 0, 4, 2, dib.rows, &rle, DIB_RGB_COLORS, SRCCOPY));
  auto r = Close();
  ASSERT_EQ("41 41", Kinds(r));
  const ss::Rect dests[] = {{10, 20, 14, 22}, {100, 40, 108, 44}};
  for (int i = 0; i < 2; ++i) {
    const auto& b = std::get<ss::ImageBody>(r[size_t(i)].body);
    EXPECT_EQ(b.dest, dests[i]);
    EXPECT_EQ(b.rop4, 0xCCCC);
    ss::DecodedImage img;
    std::string why;
    ASSERT_TRUE(ss::DecodeImagePart(b.sourcePart, &img, &why)) << why;
    const bool grey = b.sourcePart.format == ss::kImage8Grey;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) {
        uint32_t want = dib.At(i == 0 ? x : 3 - x, y);
        if (grey) {
          const uint32_t g = (38 * (want >> 16) + 76 * ((want >> 8) & 255) + 14 * (want & 255)) >> 7;
          want = g * 0x010101u;
        }
        EXPECT_EQ(ss::DecodedPixel(img, x, y), want) << i << ": " << x << "," << y;
      }
  }
}

// The sample image page recorded by the host tool: one image record per
// picture, each written by dump-stream --images as a bitmap ImageMagick reads.
TEST_F(Machine, HostToolRecordsTheImagePage) {
  if (std::system("command -v identify >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick not installed";
  auto dm = MakeDevmode();
  SetDeviceProperty(MakeProperty());
  {
    HANDLE h = OpenPrinterAdmin();
    DWORD need = 0;
    GetPrinterW(h, 2, nullptr, 0, &need);
    std::vector<BYTE> buf(need);
    ASSERT_TRUE(GetPrinterW(h, 2, buf.data(), need, &need));
    reinterpret_cast<PRINTER_INFO_2W*>(buf.data())->pDevMode = Public(dm.data());
    ASSERT_TRUE(SetPrinterW(h, 2, buf.data(), 0));
    ClosePrinter(h);
  }
  const auto spl = folder_ / "images.spl";
  const auto dir = folder_ / "images";
  int status = -1;
  std::string out = Shell(std::string(ZV_ZVHOST) + " print 'ZV Render Printer' --document '" +
                              std::string(ZV_SOURCE_DIR_FOR_TESTS) + "/samples/documents/images' --record '" +
                              spl.string() + "'",
                          &status);
  ASSERT_EQ(0, status) << out;
  std::string listing = Shell(std::string(ZV_ZVHOST) + " dump-stream '" + spl.string() + "' --images '" +
                                  dir.string() + "'",
                              &status);
  ASSERT_EQ(0, status) << listing;
  std::vector<std::string> sizes;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const auto& f : files)
    sizes.push_back(Shell("identify -format '%wx%h' '" + f.string() + "'", &status));
  // The pictures in the order drawn (the part of the 4-bit scan is sent from
  // the byte of its left pixel: 300 pixels from pixel 100, a whole byte).
  EXPECT_EQ(sizes, (std::vector<std::string>{"400x300", "400x300", "800x600", "400x300", "1200x800", "300x200"}));
}
