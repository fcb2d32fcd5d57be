// Grey and colour images through the engine host, zvrastc and the reader:
// a picture placed under the eight unit orientations at scales 1 to 3 (with
// and without the integer-scaled path, in both band spaces, on a coded and a
// raw page kind) is painted by zvstreamdump, and each placed copy equals
// ImageMagick's transform of the picture (-rotate, -flip, -flop, -transpose,
// -transverse, -sample) pixel for pixel, and the whole page equals the page
// zvrastk draws for the same script.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/enginehost/tests/host_util.h"
#include "tools/streamdump/tests/e2e_support.h"

namespace {

namespace fs = std::filesystem;

using streamdump_test::kTurns;
using streamdump_test::Module;
using streamdump_test::Turn;

// An 11 x 7 picture whose pixels differ from one another.
void WritePicture(const fs::path& file, bool grey) {
  std::ofstream out(file, std::ios::binary);
  out << (grey ? "P5" : "P6") << "\n11 7\n255\n";
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < 11; ++c) {
      if (grey) {
        out.put(static_cast<char>(c * 11 + r * 3 + 40));
      } else {
        out.put(static_cast<char>(c * 20 + 5));
        out.put(static_cast<char>(r * 30 + 3));
        out.put(static_cast<char>((c * r * 7 + 90) & 255));
      }
    }
}

struct PageRun {
  const char* name;
  bool grey;       // format 255 in space 1, else format 24 in space 0
  int options;     // IMMDInit options
  int kind;        // page kind
};

TEST(StreamImageE2E, PlacedPicturesEqualImageMagicksTransforms) {
#if defined(__i386__)
  GTEST_SKIP() << "the 32-bit build runs its tests under emulation, without nested programs";
#endif
  const PageRun runs[] = {{"colour-kind0", false, 2, 0},          {"colour-kind9", false, 0, 9},
                          {"colour-integer-kind0", false, 0x22, 0}, {"colour-kind1", false, 2, 1},
                          {"grey-kind0", true, 2, 0},              {"grey-integer-kind9", true, 0x22, 9}};
  for (const PageRun& run : runs) {
    SCOPED_TRACE(run.name);
    const fs::path dir = hosttest::Root() / "e2e-images" / run.name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The colour picture as a PNG (a photograph's file form), the grey one as
    // a PGM.
    fs::path pic = dir / (run.grey ? "pic.pgm" : "pic.ppm");
    WritePicture(pic, run.grey);
    if (!run.grey) {
      ASSERT_EQ(hosttest::Run({"/bin/sh", "-c", "convert \"$0\" \"$1\"", pic.string(), (dir / "pic.png").string()},
                              dir / "png.txt"),
                0);
      pic = dir / "pic.png";
    }
    std::vector<streamdump_test::PlacedCopy> boxes;
    const fs::path script = dir / "images.immd";
    {
      std::ofstream s(script);
      s << "IMMDInit 799 399 64 " << run.options << " 0 150\nIMMDNewPage " << run.kind << "\n";
      if (run.grey) s << "IMMDSelectSpace 1\n";
      // A banded kind: one window over the whole page.
      if (run.kind == 1) s << "IMMDNextBand 7\n";
      int i = 0;
      for (int scale = 1; scale <= 3; ++scale)
        for (const Turn& t : kTurns) {
          const int tx = 40 + (i % 8) * 90, ty = 40 + (i / 8) * 120;
          s << "IMMDSetMatrix [" << t.a << " " << t.b << " " << t.c << " " << t.d << " " << tx << " " << ty << "]\n";
          s << "IMMDPutImage " << pic.filename().string() << " " << (run.grey ? 255 : 24) << " 0 0 " << 11 * scale
            << " " << 7 * scale << "\n";
          boxes.push_back(streamdump_test::Placed(t, scale, 11, 7, tx, ty));
          ++i;
        }
      s << "IMMDClosePage\nIMMDEnd\n";
    }
    const fs::path c = dir / "C";
    ASSERT_NO_FATAL_FAILURE(streamdump_test::DrawBandedPages(script, dir));
    // zvrastk draws the same script (page kinds 0 and 1 as 9 and 8: it sends
    // no bands for them) into the same page.
    {
      std::ifstream in(script);
      std::ofstream out(dir / "k.immd");
      std::string line;
      while (std::getline(in, line)) {
        if (line == "IMMDNewPage 0") line = "IMMDNewPage 9";
        if (line == "IMMDNewPage 1") line = "IMMDNewPage 8";
        out << line << "\n";
      }
    }
    const fs::path k = dir / "K";
    ASSERT_EQ(hosttest::Run({hosttest::HostProgram().string(), "--engine", Module("zvrastk.so").string(), "--script",
                             (dir / "k.immd").string(), "--out", k.string(), "--page"},
                            dir / "k.txt"),
              0)
        << hosttest::ReadFile(dir / "k.txt");
    hosttest::Run({"/bin/sh", "-c", "compare -metric AE \"$0\" \"$1\" null: 2>&1", (c / "page-001.png").string(),
                   (k / "page-001.png").string()},
                  dir / "k.ae");
    EXPECT_EQ(hosttest::ReadFile(dir / "k.ae"), "0") << "against zvrastk";
    const std::string space = run.grey ? " -colorspace Gray" : "";
    for (size_t i = 0; i < boxes.size(); ++i) {
      const streamdump_test::PlacedCopy& b = boxes[i];
      const fs::path part = dir / ("part" + std::to_string(i) + ".png");
      const fs::path want = dir / ("want" + std::to_string(i) + ".png");
      hosttest::Run({"/bin/sh", "-c",
                     "convert \"$0\" -crop " + std::to_string(b.w) + "x" + std::to_string(b.h) + "+" +
                         std::to_string(b.x) + "+" + std::to_string(b.y) + " +repage" + space + " \"$1\"",
                     (c / "page-001.png").string(), part.string()},
                    dir / "convert.txt");
      hosttest::Run({"/bin/sh", "-c", "convert \"$0\" " + b.op + space + " \"$1\"", pic.string(), want.string()},
                    dir / "convert.txt");
      const fs::path metric = dir / ("part" + std::to_string(i) + ".ae");
      hosttest::Run({"/bin/sh", "-c", "compare -metric AE \"$0\" \"$1\" null: 2>&1", part.string(), want.string()},
                    metric);
      EXPECT_EQ(hosttest::ReadFile(metric), "0") << b.op;
    }
  }
}

}  // namespace
