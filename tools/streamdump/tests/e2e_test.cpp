// A user's commands: the engine host drives zvrastc through scripts of fills,
// strokes, clips, raster operations, colours and a screen on page kinds 0, 1
// and 9 in spaces 0 and 1 and writes the transcript; zvstreamdump accepts it
// and paints its pages; the engine host drives zvrastk through the same
// script and assembles its bands into pages; ImageMagick's compare finds no
// differing pixel between the two.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/enginehost/tests/host_util.h"
#include "tools/streamdump/tests/e2e_support.h"

namespace {

namespace fs = std::filesystem;

// Runs the engine host, the reader and image tools as child programs and judges them by their exit
// codes, their text output and the pixels they leave. Each test empties a directory of its own
// under hosttest::Root(), puts its script and pictures there or takes them from the source tree,
// and then runs the programs. The page tests go through RunBoth, which leaves the reader's pages
// in C, the band renderer's in K, and the program texts in c.txt, dump.txt and k.txt; later checks
// read those files, so they have to come after it. On 32-bit x86 builds every test skips itself
// before it starts a program.
fs::path Source(const char* relative) {
  const char* src = std::getenv("ZV_SOURCE_DIR");
  // Without ZV_SOURCE_DIR the path is relative to the current directory, so the tests then have to
  // be started from the top of the source tree.
  return fs::path(src ? src : ".") / relative;
}

using streamdump_test::Dump;
using streamdump_test::Module;

TEST(StreamE2E, EngineHostTranscriptIsAcceptedByTheReader) {
#if defined(__i386__)
  GTEST_SKIP() << "the 32-bit build runs its tests under emulation, without nested programs";
#endif
  const fs::path dir = hosttest::Root() / "e2e";
  // Files left by an earlier run would otherwise still be there to read if a program failed to
  // write its own.
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path calls = dir / "calls.bin";
  const int host = hosttest::Run({hosttest::HostProgram().string(), "--engine", Module("zvrastc.so").string(),
                                  "--script", Source("tools/streamdump/tests/pages.immd").string(), "--out",
                                  (dir / "out").string(), "--calls", calls.string()},
                                 dir / "host.txt");
  ASSERT_EQ(host, 0) << hosttest::ReadFile(dir / "host.txt");
  const int dump = hosttest::Run({Dump().string(), calls.string()}, dir / "dump.txt");
  EXPECT_EQ(dump, 0);
  const auto lines = hosttest::Lines(hosttest::ReadFile(dir / "dump.txt"));
  int pages = 0;
  // rfind with position 0 can match at the start of the line and nowhere else, so this is a prefix
  // test: a line that mentions "page " further on adds nothing to the count.
  for (const std::string& l : lines) pages += l.rfind("page ", 0) == 0;
  EXPECT_EQ(pages, 3);
}

// Runs a script through zvrastc (pages painted from its band code) and
// through zvrastk (pages assembled from its bands), and compares pages 1 to
// `pages`. zvrastk records page kinds 0 and 1 but sends no bands for them:
// its copy runs them as kinds 9 and 8, which have the same band windows.
void RunBoth(const fs::path& dir, const fs::path& script, int pages, bool compare = true) {
  const fs::path kScript = dir / "k.immd";
  {
    // The inner block closes, and so flushes, k.immd before the host is started on it.
    std::ifstream in(script);
    std::ofstream out(kScript);
    std::string line;
    while (std::getline(in, line)) {
      // The whole line has to match, so other page kinds pass through unchanged, and so would
      // these two with a trailing space.
      if (line == "IMMDNewPage 0") line = "IMMDNewPage 9";
      if (line == "IMMDNewPage 1") line = "IMMDNewPage 8";
      out << line << "\n";
    }
  }
  const fs::path c = dir / "C", k = dir / "K";
  // A failed ASSERT returns from this function alone. A caller that must not go on after that
  // wraps the call in ASSERT_NO_FATAL_FAILURE.
  ASSERT_EQ(hosttest::Run({hosttest::HostProgram().string(), "--engine", Module("zvrastc.so").string(), "--script",
                           script.string(), "--out", c.string(), "--calls", (c / "calls.bin").string()},
                          dir / "c.txt"),
            0)
      << hosttest::ReadFile(dir / "c.txt");
  // The reader needs the calls.bin of the run above, and writes its PNG files into the same
  // directory C, where the loop below looks for them.
  ASSERT_EQ(hosttest::Run({Dump().string(), (c / "calls.bin").string(), "--png", c.string()}, dir / "dump.txt"), 0)
      << hosttest::ReadFile(dir / "dump.txt");
  ASSERT_EQ(hosttest::Run({hosttest::HostProgram().string(), "--engine", Module("zvrastk.so").string(), "--script",
                           kScript.string(), "--out", k.string(), "--page"},
                          dir / "k.txt"),
            0)
      << hosttest::ReadFile(dir / "k.txt");
  // With compare false the loop body never runs, but both engines and the reader have still had to
  // succeed. Callers use that when zvrastk's page is no reference or when ImageMagick cannot take
  // the page size.
  for (int p = 1; compare && p <= pages; ++p) {
    char name[32];
    std::snprintf(name, sizeof name, "page-%03d.png", p);
    const fs::path metric = dir / (std::string(name) + ".ae");
    // compare prints the number of differing pixels on its error stream, hence 2>&1. Its exit
    // status is not used: the text must be exactly "0", so an error message, for a missing page
    // for example, fails the check as well. The paths go in as $0 and $1, so the shell does not
    // parse them.
    hosttest::Run({"/bin/sh", "-c", "compare -metric AE \"$0\" \"$1\" null: 2>&1", (c / name).string(),
                   (k / name).string()},
                  metric);
    EXPECT_EQ(hosttest::ReadFile(metric), "0") << name;
  }
}

TEST(StreamE2E, PagesPaintedFromBandCodeEqualTheBandRenderersPages) {
#if defined(__i386__)
  GTEST_SKIP() << "the 32-bit build runs its tests under emulation, without nested programs";
#endif
  const fs::path dir = hosttest::Root() / "e2e-compare";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path script = Source("tools/streamdump/tests/compare.immd");
  // RunBoth writes k.immd into dir, so the picture is put beside it; the original script stays in
  // the source tree next to its own copy.
  fs::copy_file(Source("tools/streamdump/tests/screen.pbm"), dir / "screen.pbm");
  ASSERT_NO_FATAL_FAILURE(RunBoth(dir, script, 6));
  const fs::path c = dir / "C", k = dir / "K";
  for (int p = 1; p <= 6; ++p) {
    char name[32];
    std::snprintf(name, sizeof name, "page-%03d.png", p);
    ASSERT_TRUE(fs::exists(c / name)) << name;
    ASSERT_TRUE(fs::exists(k / name)) << name;
  }
  // Both pages are not simply white: the first page has ink.
  const fs::path mean = dir / "mean.txt";
  // fx:mean runs from 0 for black to 1 for white. Two blank pages would compare as equal, so this
  // shows that the comparison above had something to compare.
  hosttest::Run({"/bin/sh", "-c", "identify -format '%[fx:mean]' \"$0\"", (c / "page-001.png").string()}, mean);
  EXPECT_LT(std::atof(hosttest::ReadFile(mean).c_str()), 0.95);
}

// Records of a transcript file: {kind, sub-kind, length, flags}.
struct Record {
  uint32_t kind, sub, length, flags;
};
// Walks a transcript: 8 bytes of file header, then records with a 12-byte header of three
// little-endian words. The first word holds the kind in its low half and the sub-kind in its high
// half, so 0x00020101 is kind 0x101, sub-kind 2. A tail shorter than a record header ends the
// walk.
std::vector<Record> Records(const fs::path& file) {
  const std::string b = hosttest::ReadFile(file);
  std::vector<Record> out;
  auto u32 = [&](size_t at) {
    uint32_t v = 0;
    // The cast to uint8_t comes first because char may be signed: a byte of 0x80 or more would
    // otherwise be sign-extended and set all the higher bits.
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(b[at + i])) << (8 * i);
    return v;
  };
  for (size_t at = 8; at + 12 <= b.size();) {
    const Record r{u32(at) & 0xFFFF, u32(at) >> 16, u32(at + 4), u32(at + 8)};
    out.push_back(r);
    // Bit 0 of the flags says that the payload was recorded. Without it the length is still given
    // but no bytes follow: a record of length 20 moves on by 32 with the bit set and by 12 without
    // it.
    at += 12 + ((r.flags & 1) ? r.length : 0);
  }
  return out;
}

// A run without failures gives the number of host calls; the script is then run once for each of
// them with that call made to fail. Each time the page must report the failure, all three bands
// must still be announced, and the reader must refuse the transcript.
TEST(StreamE2E, EveryFailedHostCallOfAPageIsReportedAndEveryBandStillSent) {
#if defined(__i386__)
  GTEST_SKIP() << "the 32-bit build runs its tests under emulation, without nested programs";
#endif
  const fs::path dir = hosttest::Root() / "e2e-fail";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path script = dir / "page.immd";
  {
    std::ofstream s(script);
    s << "IMMDInit 199 191 64 2\nIMMDNewPage 0\nIMMDSetMatrix [1 0 0 1 0 0]\n";
    // The rectangles start at rows 2, 66 and 130 and are 5 rows high, so each of the three 64-row
    // bands gets one that lies wholly inside it.
    for (int band = 0; band < 3; ++band) s << "IMMDRectPath 10 " << band * 64 + 2 << " 20 5\nIMMDFill 1\n";
    s << "IMMDClosePage\nIMMDEnd\n";
  }
  // Runs the script with host call number failCall failing, or with no failure for 0, and returns
  // the last word of the first host output line that names IMMDClosePage, which is that call's
  // status. The host is expected to exit with 0 even when a call failed, so the exit code cannot
  // stand in for this status.
  auto run = [&](int failCall, const std::string& name) {
    std::vector<std::string> args = {hosttest::HostProgram().string(), "--engine", Module("zvrastc.so").string(),
                                     "--script", script.string(), "--out", (dir / name).string(), "--calls",
                                     (dir / (name + ".bin")).string()};
    if (failCall > 0) args.insert(args.end(), {"--fail-call", std::to_string(failCall)});
    EXPECT_EQ(hosttest::Run(args, dir / (name + ".txt")), 0);
    const auto lines = hosttest::Lines(hosttest::ReadFile(dir / (name + ".txt")));
    for (const std::string& l : lines)
      if (l.find("IMMDClosePage") != std::string::npos) return l.substr(l.rfind(' ') + 1);
    return std::string("none");
  };
  ASSERT_EQ(run(0, "good"), "0x0");
  int calls = 0;
  // Records of kind 0xFFFF are not host calls and would make the numbers passed to --fail-call run
  // too far.
  for (const Record& r : Records(dir / "good.bin")) calls += r.kind != 0xFFFF;
  // With too few calls the loop below would prove little, and with none it would pass without
  // testing anything.
  ASSERT_GT(calls, 6);
  for (int n = 1; n <= calls; ++n) {
    const std::string name = "fail" + std::to_string(n);
    EXPECT_EQ(run(n, name), "0xff07") << "host call " << n;
    int bands = 0, failed = 0;
    for (const Record& r : Records(dir / (name + ".bin"))) {
      // Records of kind 0x101 with a length of 8 are not band announcements and are left out of
      // the count.
      bands += r.kind == 0x101 && r.length != 8;
      // Bit 1 of the flags marks a failed call. Exactly one is expected, so the calls made after
      // the failure must succeed.
      failed += (r.flags & 2) != 0;
    }
    EXPECT_EQ(bands, 3) << "every band is announced: host call " << n;
    EXPECT_EQ(failed, 1) << n;
    // The reader names the failure.
    EXPECT_EQ(hosttest::Run({Dump().string(), (dir / (name + ".bin")).string()}, dir / (name + ".dump")), 1);
  }
  // A number one past the last call must never be reached. If this run failed too, the count taken
  // from the good run would have been too low.
  EXPECT_EQ(run(calls + 1, "past"), "0x0");
}

}  // namespace

TEST(StreamE2E, CachedGlyphsMasksAndOneBitImagesEqualTheBandRenderersPages) {
#if defined(__i386__)
  GTEST_SKIP() << "the 32-bit build runs its tests under emulation, without nested programs";
#endif
  const fs::path dir = hosttest::Root() / "e2e-glyphs";
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(Source("tools/streamdump/tests/glyph.pbm"), dir / "glyph.pbm");
  fs::copy_file(Source("tools/streamdump/tests/glyphs.immd"), dir / "glyphs.immd");
  RunBoth(dir, dir / "glyphs.immd", 2);
  // The resource section of the first page carries both glyphs; the second
  // page places them again without sending them.
  const std::string dump = hosttest::ReadFile(dir / "dump.txt");
  EXPECT_NE(dump.find("page 2"), std::string::npos);
  const std::string calls = hosttest::ReadFile(dir / "C" / "calls.bin");
  int records = 0;
  // The pattern is tried at every byte offset, since a command can start anywhere inside a
  // record's payload. Bytes 1 and 2 are the glyph's size, 13 x 17; byte 3 is left open.
  for (size_t i = 0; i + 8 <= calls.size(); ++i)
    if (static_cast<uint8_t>(calls[i]) == 0xC0 && calls[i + 1] == 13 && calls[i + 2] == 17 && calls[i + 4] == 0 &&
        calls[i + 5] == 3 && calls[i + 6] == 0 && calls[i + 7] == 0)
      ++records;
  EXPECT_EQ(records, 1) << "the upright glyph (id 3) once for the job";
}

TEST(StreamE2E, TurnedAndScaledMasksEqualImageMagicksTransforms) {
#if defined(__i386__)
  GTEST_SKIP() << "the 32-bit build runs its tests under emulation, without nested programs";
#endif
  const fs::path dir = hosttest::Root() / "e2e-turns";
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(Source("tools/streamdump/tests/glyph.pbm"), dir / "glyph.pbm");
  struct Turn {
    int a, b, c, d;
    const char* op;
    bool image;  // as a one-bit image instead of a mask
  } turns[] = {{1, 0, 0, 1, "", false},          {0, 1, -1, 0, "-rotate 90", false},
               {-1, 0, 0, -1, "-rotate 180", false}, {0, -1, 1, 0, "-rotate 270", false},
               {1, 0, 0, -1, "-flip", false},     {-1, 0, 0, 1, "-flop", false},
               {0, 1, 1, 0, "-transpose", false}, {0, -1, -1, 0, "-transverse", false},
               {2, 0, 0, 2, "-sample 200%", false}, {3, 0, 0, 3, "-sample 300%", false},
               {0, 1, -1, 0, "-rotate 90", true},  {2, 0, 0, 2, "-sample 200%", true}};
  const fs::path script = dir / "turns.immd";
  struct Box {
    int x, y, w, h;
  };
  std::vector<Box> boxes;
  {
    std::ofstream s(script);
    s << "IMMDInit 599 299 64 2 0 150\nIMMDNewPage 0\n";
    int i = 0;
    for (const Turn& t : turns) {
      // Six placements to a row, 90 pixels apart, with rows 130 apart: entry 7 goes to (130, 170).
      // The largest copy is 39 x 51, so no copy reaches into another's crop box.
      const int tx = 40 + (i % 6) * 90, ty = 40 + (i / 6) * 130;
      s << "IMMDSetMatrix [" << t.a << " " << t.b << " " << t.c << " " << t.d << " " << tx << " " << ty << "]\n";
      if (t.image)
        s << "IMMDPutImage glyph.pbm 1 0 0 13 17\n";
      else
        s << "IMMDPutImageMask glyph.pbm 1 0 0 0\n";
      // The matrix is applied to the four corners of the 13 x 17 glyph, and the smallest and
      // largest results give its box on the page. For -rotate 90 (0 1 -1 0) xs is 0, 0, -17, -17
      // and ys is 0, 13, 0, 13; with the origin at (130, 40) the box is 17 x 13 at (113, 40).
      const int xs[4] = {0, 13 * t.a, 17 * t.c, 13 * t.a + 17 * t.c}, ys[4] = {0, 13 * t.b, 17 * t.d, 13 * t.b + 17 * t.d};
      const int x0 = *std::min_element(xs, xs + 4), x1 = *std::max_element(xs, xs + 4);
      const int y0 = *std::min_element(ys, ys + 4), y1 = *std::max_element(ys, ys + 4);
      boxes.push_back({tx + x0, ty + y0, x1 - x0, y1 - y0});
      ++i;
    }
    s << "IMMDClosePage\nIMMDEnd\n";
  }
  // zvrastk draws no mask or one-bit image under a scaled matrix: only
  // ImageMagick is compared here (the unit turns against zvrastk above).
  RunBoth(dir, script, 1, false);
  // boxes was filled in the order of turns, so one index serves both.
  for (size_t i = 0; i < boxes.size(); ++i) {
    const Box& b = boxes[i];
    const fs::path part = dir / ("part" + std::to_string(i) + ".png");
    const fs::path want = dir / ("want" + std::to_string(i) + ".png");
    // +repage drops the page offset that -crop leaves on the image. Both sides go through the same
    // grey and threshold steps, so that they reach compare as plain black and white whatever
    // format they came from.
    hosttest::Run({"/bin/sh", "-c",
                   "convert \"$0\" -crop " + std::to_string(b.w) + "x" + std::to_string(b.h) + "+" +
                       std::to_string(b.x) + "+" + std::to_string(b.y) + " +repage -colorspace Gray -threshold 50% \"$1\"",
                   (dir / "C" / "page-001.png").string(), part.string()},
                  dir / "convert.txt");
    hosttest::Run({"/bin/sh", "-c",
                   std::string("convert \"$0\" ") + turns[i].op + " -colorspace Gray -threshold 50% \"$1\"",
                   (dir / "glyph.pbm").string(), want.string()},
                  dir / "convert.txt");
    const fs::path metric = dir / ("part" + std::to_string(i) + ".ae");
    hosttest::Run({"/bin/sh", "-c", "compare -metric AE \"$0\" \"$1\" null: 2>&1", part.string(), want.string()},
                  metric);
    EXPECT_EQ(hosttest::ReadFile(metric), "0") << turns[i].op << (turns[i].image ? " image" : " mask");
  }
}

TEST(StreamE2E, ScreensUnderTheEightOrientationsEqualTheBandRenderersPages) {
#if defined(__i386__)
  GTEST_SKIP() << "the 32-bit build runs its tests under emulation, without nested programs";
#endif
  const fs::path dir = hosttest::Root() / "e2e-screens";
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const char* f : {"screens.immd", "screen816.pbm", "screen53.ppm", "screen53.pgm"})
    fs::copy_file(Source((std::string("tools/streamdump/tests/") + f).c_str()), dir / f);
  // One-bit tiles opaque and transparent, colour tiles on 32-bit bands and
  // 8-bit tiles on 8-bit bands: eight pages in each space.
  RunBoth(dir, dir / "screens.immd", 16);
}

TEST(StreamE2E, MagnifiedColourImagesOnTheTurnedPathEqualImageMagicksSample) {
#if defined(__i386__)
  GTEST_SKIP() << "the 32-bit build runs its tests under emulation, without nested programs";
#endif
  // A 13 x 7 colour picture magnified 2 and 3 under the four unit turns of
  // the page goes to the printer as ScaledImage commands; the reader's page
  // equals zvrastk's and, part by part, ImageMagick's -rotate and -sample of
  // the picture at the same spot.
  const fs::path dir = hosttest::Root() / "e2e-scaled";
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(Source("tools/streamdump/tests/photo.ppm"), dir / "photo.ppm");
  struct Turn {
    int a, b, c, d, scale;
    const char* op;
  } turns[] = {{1, 0, 0, 1, 2, "-sample 200%"},           {0, 1, -1, 0, 2, "-rotate 90 -sample 200%"},
               {-1, 0, 0, -1, 2, "-rotate 180 -sample 200%"}, {0, -1, 1, 0, 2, "-rotate 270 -sample 200%"},
               {1, 0, 0, 1, 3, "-sample 300%"},           {0, 1, -1, 0, 3, "-rotate 90 -sample 300%"},
               {-1, 0, 0, -1, 3, "-rotate 180 -sample 300%"}, {0, -1, 1, 0, 3, "-rotate 270 -sample 300%"}};
  struct Box {
    int x, y, w, h;
  };
  std::vector<Box> boxes;
  const fs::path script = dir / "scaled.immd";
  {
    std::ofstream s(script);
    // The page's orientation is that of its first matrix, the identity.
    s << "IMMDInit 599 299 64 2 0 150\nIMMDNewPage 0\nIMMDSetMatrix [1 0 0 1 0 0]\n";
    int i = 0;
    for (const Turn& t : turns) {
      const int W = 13 * t.scale, H = 7 * t.scale;
      // Four placements to a row, 140 pixels apart both ways. Here the box's corner is chosen
      // first and the matrix origin is worked back from it, whereas the mask test fixes the origin
      // and finds the box.
      const int bx = 20 + (i % 4) * 140, by = 20 + (i / 4) * 140;
      const int xs[4] = {0, W * t.a, H * t.c, W * t.a + H * t.c}, ys[4] = {0, W * t.b, H * t.d, W * t.b + H * t.d};
      const int x0 = *std::min_element(xs, xs + 4), x1 = *std::max_element(xs, xs + 4);
      const int y0 = *std::min_element(ys, ys + 4), y1 = *std::max_element(ys, ys + 4);
      // Subtracting x0 and y0 puts the turned picture's top left corner at (bx, by). For -rotate
      // 90 at scale 2, W is 26 and H is 14, so x0 is -14 and y0 is 0; with the corner at (160, 20)
      // the origin is (174, 20) and the box is 14 x 26.
      s << "IMMDSetMatrix [" << t.a << " " << t.b << " " << t.c << " " << t.d << " " << bx - x0 << " " << by - y0
        << "]\nIMMDPutImage photo.ppm 24 0 0 " << W << " " << H << "\n";
      boxes.push_back({bx, by, x1 - x0, y1 - y0});
      ++i;
    }
    s << "IMMDClosePage\nIMMDEnd\n";
  }
  RunBoth(dir, script, 1);  // zvrastk's page as well
  const std::string calls = hosttest::ReadFile(dir / "C" / "calls.bin");
  // Equal pixels would not show which command carried the picture, so the recorded bytes are
  // checked as well.
  EXPECT_NE(calls.find('\x92'), std::string::npos);
  for (size_t i = 0; i < boxes.size(); ++i) {
    const Box& b = boxes[i];
    const fs::path part = dir / ("part" + std::to_string(i) + ".ppm");
    const fs::path want = dir / ("want" + std::to_string(i) + ".ppm");
    hosttest::Run({"/bin/sh", "-c",
                   "convert \"$0\" -crop " + std::to_string(b.w) + "x" + std::to_string(b.h) + "+" +
                       std::to_string(b.x) + "+" + std::to_string(b.y) + " +repage \"$1\"",
                   (dir / "C" / "page-001.png").string(), part.string()},
                  dir / "convert.txt");
    // No grey or threshold step here: the colours themselves have to match exactly.
    hosttest::Run({"/bin/sh", "-c", std::string("convert \"$0\" ") + turns[i].op + " \"$1\"",
                   (dir / "photo.ppm").string(), want.string()},
                  dir / "convert.txt");
    const fs::path metric = dir / ("part" + std::to_string(i) + ".ae");
    hosttest::Run({"/bin/sh", "-c", "compare -metric AE \"$0\" \"$1\" null: 2>&1", part.string(), want.string()},
                  metric);
    EXPECT_EQ(hosttest::ReadFile(metric), "0") << turns[i].op;
  }
}

TEST(StreamE2E, MasksAndGlyphsOnPagesOfEveryOrientationEqualTheBandRenderersPages) {
#if defined(__i386__)
  GTEST_SKIP() << "the 32-bit build runs its tests under emulation, without nested programs";
#endif
  // A page's first matrix sets its orientation, and with it the pixel that
  // a point's mask, glyph or image starts at; then masks, cached glyphs and
  // magnified colour images are drawn upright and turned.
  const fs::path dir = hosttest::Root() / "e2e-orientations";
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(Source("tools/streamdump/tests/glyph.pbm"), dir / "glyph.pbm");
  fs::copy_file(Source("tools/streamdump/tests/photo.ppm"), dir / "photo.ppm");
  const fs::path script = dir / "orientations.immd";
  {
    std::ofstream s(script);
    s << "IMMDInit 399 299 64 2 0 150\nIMMDSetImageCacheInfo 32\n";
    // Each matrix turns the page about its own area, with 399 and 299 as the last column and row:
    // the second one sends (0, 0) to (399, 0) and (299, 399) to (0, 299).
    const char* first[4] = {"1 0 0 1 0 0", "0 1 -1 0 399 0", "-1 0 0 -1 399 299", "0 -1 1 0 0 299"};
    for (const char* f : first) {
      // The identity set straight after the first matrix gives all four pages the same drawing
      // coordinates, so what differs between them comes from the first matrix alone. Page kind 9
      // passes through RunBoth's rewriting unchanged.
      s << "IMMDNewPage 9\nIMMDSetMatrix [" << f << "]\nIMMDSetMatrix [1 0 0 1 0 0]\n"
        << "IMMDPutImageMask glyph.pbm 1 20 20 0\n"
        << "IMMDSetImageCache 0 13 17 0 glyph.pbm 3\nIMMDPutImageCache 60 20 3\n"
        << "IMMDPutImage photo.ppm 24 100 20 26 14\n"
        << "IMMDSetMatrix [0 1 -1 0 250 100]\nIMMDPutImageMask glyph.pbm 1 0 0 0\n"
        << "IMMDPutImage photo.ppm 24 0 40 39 21\n"
        << "IMMDClosePage\n";
    }
    s << "IMMDEnd\n";
  }
  RunBoth(dir, script, 4);
}

namespace {

// A netpbm picture (P2, P3, P5 or P6): its size, channels and samples.
struct Pnm {
  int w = 0, h = 0, ch = 0;
  // Samples lie row by row with the channels of a pixel together and no padding: in a 13-wide
  // colour picture, At(5, 6, 1) reads index (6 * 13 + 5) * 3 + 1 = 250. At does not check its
  // arguments, and one-channel pictures have c = 0 alone.
  std::vector<uint8_t> px;
  int At(int x, int y, int c) const { return px[(static_cast<size_t>(y) * w + x) * ch + c]; }
};

// Returns false for a header that does not parse, including one with a comment line, for a maximum
// other than 255, for an empty size and for a file with too few samples.
bool ReadPnm(const fs::path& file, Pnm* p) {
  std::ifstream in(file, std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> p->w >> p->h >> maxval;
  if (!in || maxval != 255 || p->w <= 0 || p->h <= 0) return false;
  p->ch = magic == "P3" || magic == "P6" ? 3 : 1;
  p->px.resize(static_cast<size_t>(p->w) * p->h * p->ch);
  if (magic == "P5" || magic == "P6") {
    // Exactly one whitespace byte separates the header from binary samples. Skipping whitespace in
    // general would also swallow first samples that happen to have such values.
    in.get();
    in.read(reinterpret_cast<char*>(p->px.data()), static_cast<std::streamsize>(p->px.size()));
  } else {
    for (uint8_t& v : p->px) {
      int n = 0;
      in >> n;
      v = static_cast<uint8_t>(n);
    }
  }
  return static_cast<bool>(in);
}

// Palette entry i of the A4 script: bytes i * 37 + 11, i * 91 + 3, 255 - i.
int EntryByte(int i, int k) { return k == 0 ? (i * 37 + 11) & 255 : k == 1 ? (i * 91 + 3) & 255 : 255 - i; }

}  // namespace

TEST(StreamE2E, A4PagesWithScreensImagesShapesAndGlyphsEqualTheBandRenderersPages) {
#if defined(__i386__)
  GTEST_SKIP() << "the 32-bit build runs its tests under emulation, without nested programs";
#endif
  // Two A4 pages at 600 dpi (4,960 x 7,016), one in each band space.
  const fs::path dir = hosttest::Root() / "e2e-a4";
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const char* f : {"a4.immd", "index.pgm", "photo.ppm", "glyph.pbm", "screen816.pbm", "screen53.ppm",
                        "screen53.pgm"})
    fs::copy_file(Source((std::string("tools/streamdump/tests/") + f).c_str()), dir / f);
  RunBoth(dir, dir / "a4.immd", 2, false);
  for (const char* out : {"c.txt", "k.txt"}) {
    // The host can exit with 0 although a call returned an error status, so its text is searched
    // for one.
    const std::string host = hosttest::ReadFile(dir / out);
    EXPECT_EQ(host.find("0xff0"), std::string::npos) << out << "\n" << host;
  }
  EXPECT_NE(hosttest::ReadFile(dir / "dump.txt").find("wrote"), std::string::npos);
  // ImageMagick's resource policy refuses pages this large: netpbm converts
  // them, and the two engines' pages are compared sample by sample.
  Pnm pages[2];
  for (int p = 0; p < 2; ++p) {
    const std::string n = "page-00" + std::to_string(p + 1);
    // Declared inside the loop so that zvrastk's samples are freed after each page; the reader's
    // pages stay in memory for the pixel checks below.
    Pnm k;
    for (const char* side : {"C", "K"}) {
      ASSERT_EQ(hosttest::Run({"/bin/sh", "-c", "pngtopnm \"$0\" > \"$1\"", (dir / side / (n + ".png")).string(),
                               (dir / side / (n + ".pnm")).string()},
                              dir / "pnm.txt"),
                0);
    }
    ASSERT_TRUE(ReadPnm(dir / "C" / (n + ".pnm"), &pages[p])) << n;
    ASSERT_TRUE(ReadPnm(dir / "K" / (n + ".pnm"), &k)) << n;
    // The colour page takes 4,960 * 7,016 * 3 bytes, about 104 MB, on each side.
    fs::remove(dir / "C" / (n + ".pnm"));
    fs::remove(dir / "K" / (n + ".pnm"));
    EXPECT_EQ(pages[p].w, 4960);
    EXPECT_EQ(pages[p].h, 7016);
    EXPECT_EQ(pages[p].ch, p == 0 ? 3 : 1);
    // The sample loop indexes both pictures by one size, so unequal sizes have to stop the test
    // here.
    ASSERT_EQ(k.px.size(), pages[p].px.size()) << n;
    int64_t differing = 0;
    if (k.px != pages[p].px)
      for (size_t i = 0; i < k.px.size(); ++i) differing += k.px[i] != pages[p].px[i];
    EXPECT_EQ(differing, 0) << n << " against zvrastk";
    // The band files are large: only the pages' PNG files are kept.
    for (const auto& entry : fs::directory_iterator(dir / "K"))
      if (entry.path().extension() == ".raw") fs::remove(entry.path());
  }
  // A few pixels worked out from the script and its pictures.
  Pnm photo, index;
  ASSERT_TRUE(ReadPnm(dir / "photo.ppm", &photo));
  ASSERT_TRUE(ReadPnm(dir / "index.pgm", &index));
  const Pnm& c = pages[0];
  const Pnm& g = pages[1];
  auto rgb = [&](int x, int y) { return std::vector<int>{c.At(x, y, 0), c.At(x, y, 1), c.At(x, y, 2)}; };
  // Index 10 gives 381 & 255 = 125, 913 & 255 = 145 and 255 - 10 = 245.
  auto entry = [&](int i) { return std::vector<int>{EntryByte(i, 0), EntryByte(i, 1), EntryByte(i, 2)}; };
  auto photoAt = [&](int col, int row) {
    return std::vector<int>{photo.At(col, row, 0), photo.At(col, row, 1), photo.At(col, row, 2)};
  };
  EXPECT_EQ(rgb(310, 310), (std::vector<int>{0, 0, 0})) << "the black rectangle outside the ellipse";
  EXPECT_EQ(rgb(1000, 3000), (std::vector<int>{128, 128, 128})) << "the grey ellipse inside the clip";
  EXPECT_EQ(rgb(1000, 3550), (std::vector<int>{255, 255, 255})) << "the ellipse cut by the clip";
  // The first, a middle and the last column of the 13 x 7 photo, in its first and last rows. col %
  // 11 keeps the index picture's column between 0 and 10, so col 12 reads its column 1.
  for (int row : {0, 6})
    for (int col : {0, 5, 12}) {
      EXPECT_EQ(rgb(2600 + col, 3700 + row), photoAt(col, row)) << "unit colour image " << col << "," << row;
      // Each source pixel covers a 3 x 3 block, and this samples its last column and middle row:
      // column 5 of row 6 is looked up at (2717, 3719).
      EXPECT_EQ(rgb(2700 + 3 * col + 2, 3700 + 3 * row + 1), photoAt(col, row)) << "magnified 3 " << col << "," << row;
      // Indexed, magnified 2: the table's colour of the index.
      EXPECT_EQ(rgb(3200 + 2 * (col % 11) + 1, 3700 + 2 * row), entry(index.At(col % 11, row, 0)))
          << "indexed " << col << "," << row;
      // Four-bit indexes (the picture's grey / 16), mirrored about x = 3,400.
      EXPECT_EQ(rgb(3399 - col % 11, 3700 + row), entry(index.At(col % 11, row, 0) >> 4))
          << "mirrored 4-bit " << col << "," << row;
    }
  // The 8 x 16 one-bit screen from device (0, 0): tile row 0 is 1 0 1 0 0 0 1 0.
  const int row0[8] = {1, 0, 1, 0, 0, 0, 1, 0};
  for (int x = 2200; x < 2208; ++x) {
    // Set bits paint black. Clear bits paint white on the opaque screen and leave the grey of 128
    // below on the transparent one. 2200 and 3400 are multiples of 8 and 2608 is a multiple of 16,
    // so both spans start at tile column 0 of row 0.
    const int opaque = row0[x % 8] ? 0 : 255, transparent = row0[x % 8] ? 0 : 128;
    EXPECT_EQ(rgb(x, 2608), (std::vector<int>{opaque, opaque, opaque})) << "opaque screen " << x;
    EXPECT_EQ(rgb(x + 1200, 2608), (std::vector<int>{transparent, transparent, transparent}))
        << "transparent screen over grey " << x + 1200;
  }
  // 8-bit bands: the grey picture magnified 2 and mapped indexes magnified 3.
  EXPECT_EQ(g.At(310, 310, 0), 128);
  // Rows 3701 and 3702 are the last device rows that source row 0 covers at scales 2 and 3, and
  // the x offsets likewise take the last device column of each source pixel. Grey bands have one
  // channel, so a mapped index is expected to give byte 0 of its palette entry.
  for (int col : {0, 4, 10}) {
    EXPECT_EQ(g.At(2600 + 2 * col + 1, 3701, 0), index.At(col, 0, 0)) << "grey image " << col;
    EXPECT_EQ(g.At(3200 + 3 * col + 2, 3702, 0), EntryByte(index.At(col, 0, 0), 0)) << "mapped indexes " << col;
  }
}
