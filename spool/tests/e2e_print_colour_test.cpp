// A colour job end to end: `zvhost print ZV-P4500 --document colour` (no
// --monochrome) on a fresh root with the job-control stand-in's rendering
// form. The page is replayed into the colour player, whose colour objects
// come from the sample's own colour table, and its bands reach the port as
// four ink planes and an attribute plane. The output-module stand-in decodes
// the planes into pictures, which ImageMagick reads back; every area of the
// document must carry the inks of its colour, worked out by hand from the
// table's ink model (the colours lie on the table's grid).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/tests/shell_output.h"
#include "spool/tests/spool_fixture.h"
#include "spool/tests/tool_run.h"

namespace zv::spl::test {
namespace {

namespace fs = std::filesystem;

ToolRun ColourPrintTool(const std::string& args) { return Tool(args); }

fs::path ColourPortFile() { return zv::MapPath(std::string_view("C:\\ZVOutput\\ZV-P4500.prn")); }

// A picture's pixels as ImageMagick decodes them (8-bit grey).
std::vector<uint8_t> Grey(const fs::path& picture) {
  const std::string out = zv_test::ShellOutput("convert '" + picture.string() + "' -depth 8 gray:- 2>/dev/null");
  return std::vector<uint8_t>(out.begin(), out.end());
}

TEST(PrintColourEndToEnd, AColourJobReachesThePortWithTheInksOfItsColours) {
  ASSERT_TRUE(FreshInstalledRoot());  // a copy of one installation made once per program
  const fs::path ini = zv::MapPath(std::string_view(
      "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZAVRO ZV-P4500 VKX\\ZVP4500.INI"));
  ASSERT_TRUE(fs::exists(ini));
  const fs::path pictures = fs::path(std::getenv("ZV_ROOT")) / "pages";
  fs::create_directories(pictures);
  std::ofstream(ini, std::ios::app) << "\r\n[zvjcmod]\r\nForm=render\r\n[zvvkxout]\r\nPageFiles=" << pictures.string()
                                    << "\r\n";
  ToolRun r = ColourPrintTool("print ZV-P4500 --document colour");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Document 'colour': 1 page(s) printed on 'ZV-P4500'"), std::string::npos) << r.out;
  ToolRun d = ColourPrintTool("dump-port " + ColourPortFile().string());
  EXPECT_EQ(d.status, 0) << d.out;
  EXPECT_NE(d.out.find(", 1 job\n"), std::string::npos) << d.out;

  // Planes 1-4 are yellow, magenta, cyan and black (pictures: ink inverted).
  std::array<std::vector<uint8_t>, 4> planes;
  for (int id = 1; id <= 4; ++id) {
    planes[id - 1] = Grey(pictures / ("page001-plane" + std::to_string(id) + ".pgm"));
    ASSERT_GT(planes[id - 1].size(), 1000000u) << "plane " << id;
    ASSERT_EQ(planes[id - 1].size(), planes[0].size()) << "plane " << id;
  }
  const std::vector<uint8_t> attr = Grey(pictures / "page001-attr.pbm");
  ASSERT_EQ(attr.size(), planes[0].size());

  // Inks (C, M, Y, K) per pixel, counted (a run of equal pixels at once).
  std::map<std::array<int, 4>, long> count;
  std::array<int, 4> last{-1, -1, -1, -1};
  long run = 0;
  for (size_t i = 0; i < planes[0].size(); ++i) {
    const std::array<int, 4> inks{255 - planes[2][i], 255 - planes[1][i], 255 - planes[0][i], 255 - planes[3][i]};
    if (inks == last) {
      ++run;
      continue;
    }
    if (run) count[last] += run;
    last = inks;
    run = 1;
  }
  if (run) count[last] += run;
  struct Area {
    const char* colour;
    std::array<int, 4> cmyk;
    long pixels;
  };
  // The ink model: c0 = 1 - r (fractions), K = min(c0, m0, y0)^2,
  // C = (c0 - K) / (1 - K). Grey 127: c0 = 128/255, K = 0.25196 -> 64,
  // C = 0.33421 -> 85. (0, 191, 191): K = (64/255)^2 -> 16, M = 0.20063 -> 51.
  const Area areas[] = {
      {"red", {0, 255, 255, 0}, 400 * 400},       {"green", {255, 0, 255, 0}, 400 * 400},
      {"blue", {255, 255, 0, 0}, 400 * 400},      {"cyan", {255, 0, 0, 0}, 400 * 400},
      {"magenta", {0, 255, 0, 0}, 400 * 400},     {"yellow", {0, 0, 255, 0}, 400 * 400},
      {"black", {0, 0, 0, 255}, 400 * 600},       {"grey 127", {85, 85, 85, 64}, 400 * 600},
      {"dark cyan", {255, 51, 51, 16}, 400 * 600},
  };
  long inked = 0, expected = 0;
  for (const auto& [inks, n] : count)
    if (inks != std::array<int, 4>{0, 0, 0, 0}) inked += n;
  for (const Area& a : areas) {
    // A rectangle without outline fills 399 or 400 pixels a side.
    EXPECT_GE(count[a.cmyk], (a.pixels * 98) / 100) << a.colour;
    EXPECT_LE(count[a.cmyk], a.pixels) << a.colour;
    expected += count[a.cmyk];
  }
  EXPECT_EQ(inked, expected) << "ink outside the areas, or areas with other inks";
  // Flat areas are fills, whose class carries no attribute bit.
  const auto marked = std::find_if(attr.begin(), attr.end(), [](uint8_t v) { return v != 255; });
  EXPECT_TRUE(marked == attr.end()) << "attribute at " << (marked - attr.begin());
}

}  // namespace
}  // namespace zv::spl::test
