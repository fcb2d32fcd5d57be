// Two paths through the system agree: the fixture page replayed to the
// printer's port (zvoutf's compressed grey planes, decoded with the tests'
// plane decoder) and the same page replayed with --preview hold the same
// pixels byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "output/tests/host_run.h"
#include "output/tests/plane_decoder.h"
#include "output/tests/replay_page.h"
#include "output/tests/substituted_samples.h"

namespace {

using namespace player_test;

// A printed grey page rebuilt from the capture: width, height, pixels.
struct Page {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
  std::string error;
};

// The grey planes (id 4) of the capture's pages, decoded band by band; bands
// the player left out are paper (255).
std::vector<Page> PrintedPages(const std::string& port) {
  std::vector<Page> pages;
  uint32_t rowBytes = 0, bandRows = 0, bands = 0;
  for (const PortRecord& r : PortRecords(port)) {
    if (r.tag == "ZOPG") {
      Page p;
      rowBytes = U16(r.body, 8);
      bandRows = U16(r.body, 10);
      bands = U16(r.body, 12);
      p.width = U16(r.body, 14);
      p.height = U16(r.body, 16);
      p.pixels.assign(size_t(rowBytes) * bandRows * bands, 255);
      pages.push_back(std::move(p));
    } else if (r.tag == "ZOBD" && !pages.empty()) {
      Page& p = pages.back();
      const uint32_t band = U32(r.body, 0), plane = U32(r.body, 4), compressed = U32(r.body, 8),
                     size = U32(r.body, 12);
      if (plane != 4 || band >= bands || size < 128 || r.body.size() < 16 + size) {
        p.error = "band " + std::to_string(band) + ": plane " + std::to_string(plane) + " size " + std::to_string(size);
        continue;
      }
      const uint8_t* buf = r.body.data() + 16;
      const size_t q = size_t(rowBytes) * bandRows;
      uint8_t* dst = p.pixels.data() + q * band;
      if (compressed) {
        zvtest::DecodedPlane d = zvtest::DecodePlane(buf, buf + 128, size - 128, rowBytes, bandRows, uint32_t(q));
        if (!d.error.empty()) p.error = "band " + std::to_string(band) + ": " + d.error;
        else std::copy(d.values.begin(), d.values.end(), dst);
      } else if (size == 128 + q) {
        std::copy(buf + 128, buf + 128 + q, dst);
      } else {
        p.error = "band " + std::to_string(band) + ": raw size " + std::to_string(size);
      }
    }
  }
  // Rows of row bytes down to the page's width and height.
  for (Page& p : pages) {
    std::vector<uint8_t> cut;
    for (uint32_t y = 0; y < p.height && size_t(y + 1) * rowBytes <= p.pixels.size(); ++y)
      cut.insert(cut.end(), p.pixels.begin() + size_t(y) * rowBytes, p.pixels.begin() + size_t(y) * rowBytes + p.width);
    p.pixels = std::move(cut);
  }
  return pages;
}

class ReplayAgreement : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* src = std::getenv("ZV_SOURCE_DIR");
    const char* root = std::getenv("ZV_ROOT");
    const std::filesystem::path samples = SamplesWithSubstitutedA4(
        std::filesystem::path(src ? src : ".") / "samples", std::filesystem::path(root ? root : ".") / "samples-a4");
    ASSERT_FALSE(samples.empty());
    ASSERT_EQ(RunHost({"install", "--samples", samples.string()}), 0);
    // zvoutm is no module the sample INI names: it goes beside the others.
    const char* bin = std::getenv("ZV_BINARY_DIR");
    std::error_code ec;
    std::filesystem::copy_file(std::filesystem::path(bin ? bin : ".") / "modules" / "zvoutm.so",
                               Host(kDriverFolder) / "zvoutm.so", std::filesystem::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << ec.message();
  }
  static constexpr const char* kDriverFolder = "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZAVRO ZV-P4500 VKX";
  // Replays `stream` to the port (with `player`); the capture.
  static std::string Print(const std::vector<uint8_t>& stream, const std::string& player = "zvoutf") {
    const std::filesystem::path file = Host("C:\\fixture.stream");
    WriteFile(file, Bytes(stream.begin(), stream.end()));
    const std::filesystem::path port = Host("C:\\ZVOutput\\ZV-P4500.prn");
    std::error_code ec;
    std::filesystem::remove(port, ec);  // a file port appends
    EXPECT_EQ(RunHost({"replay", "ZV-P4500", file.string(), "--player", player}), 0);
    return ReadText(port);
  }
  // Replays `stream` with --preview; the first page's grey pixels as
  // ImageMagick reads them, and their width and height.
  static std::vector<uint8_t> Preview(const std::vector<uint8_t>& stream, uint32_t* width, uint32_t* height) {
    const std::filesystem::path file = Host("C:\\fixture.stream");
    WriteFile(file, Bytes(stream.begin(), stream.end()));
    const std::filesystem::path dir = Host("C:\\agree");
    EXPECT_EQ(RunHost({"replay", "ZV-P4500", file.string(), "--preview", dir.string()}), 0);
    const std::string bmp = (dir / "page001.bmp").string();
    const std::vector<uint8_t> size = ShellBytes("identify -format '%w %h' " + bmp + " 2>/dev/null");
    *width = *height = 0;
    std::sscanf(std::string(size.begin(), size.end()).c_str(), "%u %u", width, height);
    std::vector<uint8_t> grey = ShellBytes("convert " + bmp + " -depth 8 gray:- 2>/dev/null");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);  // 30 MB a page
    if (grey.size() != size_t(*width) * *height) grey.clear();
    return grey;
  }
};

// A paper of the user's size is printed as it stands: the printer's page
// is the previewed page, pixel for pixel (the engine's page is one pixel
// wider and higher than the page and its border: that column and row stay
// paper).
TEST_F(ReplayAgreement, PrintedGreyPlaneEqualsThePreviewPage) {
  const auto stream = SampleStream([](ss::SpoolStreamWriter& w) { FixturePage(w); }, 256);
  {
    // The fixture as the stream tool lists it: every kind of record it holds.
    const std::filesystem::path file = Host("C:\\fixture.stream");
    WriteFile(file, Bytes(stream.begin(), stream.end()));
    const std::vector<uint8_t> out = ShellBytes(std::string(std::getenv("ZVHOST")) + " dump-stream " + file.string());
    const std::string listing(out.begin(), out.end());
    struct Kind {
      const char* name;
      size_t count;
    };
    const Kind kinds[] = {{"RecPageStart", 1}, {"RecBrush", 3},      {"RecClipRect", 2},      {"RecClipReset", 2},
                          {"RecImage16", 5},   {"RecMonoBitmap16", 10}, {"RecPathBegin", 3}, {"RecPathDraw", 3},
                          {"RecPen", 2},       {"RecPageEnd", 1}};
    for (const Kind& k : kinds) {
      size_t n = 0;
      for (size_t at = listing.find(std::string(" ") + k.name + " "); at != std::string::npos;
           at = listing.find(std::string(" ") + k.name + " ", at + 1))
        ++n;
      EXPECT_EQ(n, k.count) << k.name << "\n" << listing.substr(0, 2000);
    }
  }
  const std::vector<Page> printed = PrintedPages(Print(stream));
  ASSERT_EQ(printed.size(), 1u);
  ASSERT_EQ(printed[0].error, "");
  EXPECT_EQ(printed[0].width, 4801u);
  EXPECT_EQ(printed[0].height, 6855u);
  uint32_t w = 0, h = 0;
  const std::vector<uint8_t> preview = Preview(stream, &w, &h);
  ASSERT_EQ(w, 4800u);
  ASSERT_EQ(h, 6854u);
  ASSERT_EQ(preview.size(), size_t(w) * h);
  size_t differ = 0, ink = 0;
  for (uint32_t y = 0; y < printed[0].height; ++y)
    for (uint32_t x = 0; x < printed[0].width; ++x) {
      const uint8_t p = printed[0].pixels[size_t(y) * printed[0].width + x];
      const uint8_t v = x < w && y < h ? preview[size_t(y) * w + x] : 255;
      ink += v != 255;
      if (p != v && ++differ <= 5)
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") printed " << int(p) << " preview " << int(v);
    }
  EXPECT_EQ(differ, 0u);
  EXPECT_GT(ink, 100000u);
  // The images the replay decoded for the player, at pixels worked out from
  // their rows (page pixel (x, y) is the preview's (x + 20, y + 20)).
  auto at = [&](int x, int y) { return int(preview[size_t(y + 20) * w + size_t(x + 20)]); };
  EXPECT_EQ(at(700 + 5, 1000 + 1), 5 + 3);       // compressed grey band, row 1
  EXPECT_EQ(at(700 + 63, 1000 + 31), 63 + 93);   // its last pixel
  EXPECT_EQ(at(800 + 7, 1000 + 9), 107);         // four-byte image
  EXPECT_EQ(at(764, 1000), 255);                 // paper right of the band
}

// A4 is a substituted paper of the installed model: the printer gets the
// A4 sheet fed long edge first, a page of 6,817 x 4,762 pixels (the model's
// A4 turned) drawn through the quarter-turn page matrix, so page point
// (x, y) lands on engine pixel (6,817 + 20 - y, x + 20). The preview shows
// the page upright. Turned back, the printed page equals the preview except
// where the engine's own pixel grid shows through: brush tiles are laid from
// the engine's origin (the hatch and the pattern), and the edges of slanted
// shapes round their tie pixels by the engine's axes (at most one pixel a
// row of each such shape).
TEST_F(ReplayAgreement, SubstitutedPaperIsThePreviewTurnedAQuarter) {
  const auto stream = SampleStream([](ss::SpoolStreamWriter& w) { FixturePage(w); }, 9);
  const std::vector<Page> printed = PrintedPages(Print(stream));
  ASSERT_EQ(printed.size(), 1u);
  ASSERT_EQ(printed[0].error, "");
  ASSERT_EQ(printed[0].width, 6817u + 40 + 1);
  ASSERT_EQ(printed[0].height, 4762u + 40 + 1);
  uint32_t w = 0, h = 0;
  const std::vector<uint8_t> preview = Preview(stream, &w, &h);
  ASSERT_EQ(w, 4800u);
  ASSERT_EQ(h, 6854u);
  struct Area {
    const char* what;
    int x0, y0, x1, y1;  // page pixels, right and bottom excluded
    bool anyPixel;       // a tile: its phase is the engine's
  };
  const Area areas[] = {
      {"stars", 390, 140, 910, 360, false},   {"clip triangle", 1090, 440, 1310, 660, false},
      {"diagonal", 690, 890, 1210, 1310, false}, {"hatch", 700, 660, 900, 870, true},
      {"pattern", 1390, 90, 1610, 310, true},
  };
  std::vector<size_t> inArea(std::size(areas), 0);
  size_t outside = 0, ink = 0;
  for (uint32_t Y = 0; Y < h; ++Y)
    for (uint32_t X = 0; X < w; ++X) {
      const uint8_t v = preview[size_t(Y) * w + X];
      const int64_t col = 6817 + 40 - int64_t(Y), row = X;
      const uint8_t p = col >= 0 && col < printed[0].width ? printed[0].pixels[size_t(row) * printed[0].width + col] : 255;
      ink += v != 255;
      if (p == v) continue;
      const int x = int(X) - 20, y = int(Y) - 20;
      size_t k = 0;
      while (k < std::size(areas) && !(x >= areas[k].x0 && x < areas[k].x1 && y >= areas[k].y0 && y < areas[k].y1)) ++k;
      if (k < std::size(areas)) {
        ++inArea[k];
      } else if (++outside <= 5) {
        ADD_FAILURE() << "page pixel (" << x << ", " << y << ") printed " << int(p) << " preview " << int(v);
      }
    }
  EXPECT_EQ(outside, 0u);
  EXPECT_GT(ink, 100000u);
  for (size_t k = 0; k < std::size(areas); ++k)
    if (!areas[k].anyPixel) {
      EXPECT_LE(inArea[k], size_t(areas[k].y1 - areas[k].y0)) << areas[k].what;
    }
}

}  // namespace
