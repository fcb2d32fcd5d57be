// Indexed images through the engine host, zvrastc and the reader: a grey
// picture read as 8-bit and 4-bit indexes is placed under the eight unit
// orientations at scales 1 to 3 (free and integer-scaled paths, 32-bit bands
// sending indexes and 8-bit bands sending mapped values, coded and raw page
// kinds); zvstreamdump paints the pages, and each placed copy equals
// ImageMagick's transform (-rotate, -flip, -flop, -transpose, -transverse,
// -sample) of the picture expanded through its palette by this test.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/enginehost/tests/host_util.h"
#include "tools/streamdump/tests/e2e_support.h"

namespace {

namespace fs = std::filesystem;

using streamdump_test::kTurns;
using streamdump_test::Turn;

constexpr int kW = 11, kH = 7;
int Grey(int c, int r) { return c * 11 + r * 3 + 40; }

// Entry i of the palette: three colour bytes that differ from entry to entry
// (byte 0 the value on 8-bit bands); the top byte is the alpha.
uint32_t Entry(int i) {
  return static_cast<uint32_t>((i * 37 + 11) & 255) | (static_cast<uint32_t>((i * 91 + 3) & 255) << 8) |
         (static_cast<uint32_t>(255 - i) << 16) | 0xFF000000u;
}

struct PageRun {
  const char* name;
  int format;   // 8 or 4
  int entries;  // 256 or 16
  int space;
  int options;
  int kind;
};

TEST(StreamIndexE2E, IndexedPicturesEqualImageMagicksTransformsOfTheExpandedPicture) {
#if defined(__i386__)
  GTEST_SKIP() << "the 32-bit build runs its tests under emulation, without nested programs";
#endif
  const PageRun runs[] = {{"space0-8-kind0", 8, 256, 0, 2, 0},         {"space0-4-kind9", 4, 16, 0, 0, 9},
                      {"space0-8-integer-kind0", 8, 256, 0, 0x22, 0}, {"space0-4-integer-kind1", 4, 16, 0, 0x20, 1},
                      {"space1-8-kind0", 8, 256, 1, 2, 0},         {"space1-4-integer-kind9", 4, 16, 1, 0x22, 9}};
  for (const PageRun& run : runs) {
    SCOPED_TRACE(run.name);
    const fs::path dir = hosttest::Root() / "e2e-index" / run.name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
      std::ofstream out(dir / "pic.pgm", std::ios::binary);
      out << "P5\n" << kW << " " << kH << "\n255\n";
      for (int r = 0; r < kH; ++r)
        for (int c = 0; c < kW; ++c) out.put(static_cast<char>(Grey(c, r)));
    }
    // The picture expanded through the palette: the host reads 4-bit
    // indexes as grey / 16.
    {
      std::ofstream out(dir / "expanded.ppm", std::ios::binary);
      out << (run.space == 1 ? "P5" : "P6") << "\n" << kW << " " << kH << "\n255\n";
      for (int r = 0; r < kH; ++r)
        for (int c = 0; c < kW; ++c) {
          const int index = run.format == 4 ? Grey(c, r) >> 4 : Grey(c, r);
          const uint32_t e = Entry(index);
          out.put(static_cast<char>(e & 255));
          if (run.space == 0) {
            out.put(static_cast<char>((e >> 8) & 255));
            out.put(static_cast<char>((e >> 16) & 255));
          }
        }
    }
    std::string table = "IMMDSetImageTable " + std::to_string(run.entries) + " [";
    for (int i = 0; i < run.entries; ++i) table += std::to_string(Entry(i)) + (i + 1 < run.entries ? " " : "] 0\n");
    std::vector<streamdump_test::PlacedCopy> boxes;
    const fs::path script = dir / "index.immd";
    {
      std::ofstream s(script);
      s << "IMMDInit 799 399 64 " << run.options << " 0 150\nIMMDNewPage " << run.kind << "\n";
      if (run.space == 1) s << "IMMDSelectSpace 1\n";
      if (run.kind == 1) s << "IMMDNextBand 7\n";
      if (run.space == 0) s << table;  // the shared palette stays chosen
      int i = 0;
      for (int scale = 1; scale <= 3; ++scale)
        for (const Turn& t : kTurns) {
          const int tx = 40 + (i % 8) * 90, ty = 40 + (i / 8) * 120;
          if (run.space == 1) s << table;  // each image takes the page's palette copy
          s << "IMMDSetMatrix [" << t.a << " " << t.b << " " << t.c << " " << t.d << " " << tx << " " << ty << "]\n";
          s << "IMMDPutImage pic.pgm " << run.format << " 0 0 " << kW * scale << " " << kH * scale << "\n";
          boxes.push_back(streamdump_test::Placed(t, scale, kW, kH, tx, ty));
          ++i;
        }
      s << "IMMDClosePage\nIMMDEnd\n";
    }
    const fs::path c = dir / "C";
    ASSERT_NO_FATAL_FAILURE(streamdump_test::DrawBandedPages(script, dir));
    const std::string space = run.space == 1 ? " -colorspace Gray" : "";
    for (size_t i = 0; i < boxes.size(); ++i) {
      const streamdump_test::PlacedCopy& b = boxes[i];
      const fs::path part = dir / ("part" + std::to_string(i) + ".png");
      const fs::path want = dir / ("want" + std::to_string(i) + ".png");
      hosttest::Run({"/bin/sh", "-c",
                     "convert \"$0\" -crop " + std::to_string(b.w) + "x" + std::to_string(b.h) + "+" +
                         std::to_string(b.x) + "+" + std::to_string(b.y) + " +repage" + space + " \"$1\"",
                     (c / "page-001.png").string(), part.string()},
                    dir / "convert.txt");
      hosttest::Run({"/bin/sh", "-c", "convert \"$0\" " + b.op + space + " \"$1\"", (dir / "expanded.ppm").string(),
                     want.string()},
                    dir / "convert.txt");
      const fs::path metric = dir / ("part" + std::to_string(i) + ".ae");
      hosttest::Run({"/bin/sh", "-c", "compare -metric AE \"$0\" \"$1\" null: 2>&1", part.string(), want.string()},
                    metric);
      EXPECT_EQ(hosttest::ReadFile(metric), "0") << b.op << " scale " << (i / 8 + 1);
    }
  }
}

// A page 40,000 pixels wide and 600 tall (64-row bands, the 64-bit
// position kernels) with a colour and an indexed image near its right edge,
// magnified twice, one of them mirrored: the reader accepts the transcript
// and its page shows ImageMagick's transforms of the two pictures.
TEST(StreamIndexE2E, FortyThousandPixelPageWithAColourAndAnIndexedImage) {
#if defined(__i386__)
  GTEST_SKIP() << "the 32-bit build runs its tests under emulation, without nested programs";
#endif
  const fs::path dir = hosttest::Root() / "e2e-index" / "wide";
  fs::remove_all(dir);
  fs::create_directories(dir);
  {
    std::ofstream grey(dir / "pic.pgm", std::ios::binary), colour(dir / "pic.ppm", std::ios::binary),
        expanded(dir / "expanded.ppm", std::ios::binary);
    grey << "P5\n" << kW << " " << kH << "\n255\n";
    colour << "P6\n" << kW << " " << kH << "\n255\n";
    expanded << "P6\n" << kW << " " << kH << "\n255\n";
    for (int r = 0; r < kH; ++r)
      for (int c = 0; c < kW; ++c) {
        grey.put(static_cast<char>(Grey(c, r)));
        colour.put(static_cast<char>(c * 20 + 5));
        colour.put(static_cast<char>(r * 30 + 3));
        colour.put(static_cast<char>((c * r * 7 + 90) & 255));
        const uint32_t e = Entry(Grey(c, r));
        for (int k = 0; k < 3; ++k) expanded.put(static_cast<char>((e >> (8 * k)) & 255));
      }
  }
  std::string table = "IMMDSetImageTable 256 [";
  for (int i = 0; i < 256; ++i) table += std::to_string(Entry(i)) + (i < 255 ? " " : "] 0\n");
  {
    std::ofstream s(dir / "wide.immd");
    // The images straddle band boundaries (rows 50 to 63 and 120 to 133 of
    // 64-row bands).
    s << "IMMDInit 39999 599 64 2 0 150\nIMMDNewPage 0\nIMMDSetMatrix [1 0 0 1 0 0]\n" << table
      << "IMMDPutImage pic.ppm 24 39900 50 22 14\n"
      << "IMMDPutImage pic.pgm 8 39960 120 22 14\n"
      << "IMMDSetMatrix [-1 0 0 1 39990 0]\nIMMDPutImage pic.pgm 8 0 200 22 14\n"
      << "IMMDClosePage\nIMMDEnd\n";
  }
  const fs::path c = dir / "C";
  ASSERT_NO_FATAL_FAILURE(streamdump_test::DrawBandedPages(dir / "wide.immd", dir));
  struct Box {
    int x, y;
    const char* pic;
    const char* op;
  } boxes[] = {{39900, 50, "pic.ppm", "-sample 200%"},
               {39960, 120, "expanded.ppm", "-sample 200%"},
               {39990 - 22, 200, "expanded.ppm", "-sample 200% -flop"}};
  int i = 0;
  for (const Box& b : boxes) {
    // ImageMagick's policy refuses pages this wide: netpbm cuts the part.
    const fs::path part = dir / ("part" + std::to_string(i) + ".ppm");
    const fs::path want = dir / ("want" + std::to_string(i) + ".png");
    hosttest::Run({"/bin/sh", "-c",
                   "pngtopnm \"$0\" | pamcut -left " + std::to_string(b.x) + " -top " + std::to_string(b.y) +
                       " -width 22 -height 14 > \"$1\"",
                   (c / "page-001.png").string(), part.string()},
                  dir / "cut.txt");
    hosttest::Run({"/bin/sh", "-c", std::string("convert \"$0\" ") + b.op + " \"$1\"", (dir / b.pic).string(),
                   want.string()},
                  dir / "convert.txt");
    const fs::path metric = dir / ("part" + std::to_string(i) + ".ae");
    hosttest::Run({"/bin/sh", "-c", "compare -metric AE \"$0\" \"$1\" null: 2>&1", part.string(), want.string()},
                  metric);
    EXPECT_EQ(hosttest::ReadFile(metric), "0") << b.pic << " " << b.op;
    ++i;
  }
}

}  // namespace
