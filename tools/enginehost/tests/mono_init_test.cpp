// The monochrome engine's words on the host's IMMDInit line: the matrices the
// host makes or reads, refused words and files, and zvrastv driven by a
// script with them.
#include "tools/enginehost/mono_init.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/enginehost/tests/host_util.h"

using namespace enginehost;

namespace {

// Checks how the extra words of an IMMDInit line become matrix, grey table and numbers, first by
// calling the parser directly and then through the host program. Each test that needs files gets
// an emptied directory of its own from Dir and fills it with Write; the parser is given that
// directory to find the files named in the words. The direct tests follow a word list through
// TakeMonoWords into MonoInitWords and on through MonoRecord into the record for the engine. The
// last test runs a whole script and compares the host's printed results.
std::filesystem::path Dir(const std::string& name) {
  const std::filesystem::path d = hosttest::Root() / name;
  std::filesystem::remove_all(d);
  std::filesystem::create_directories(d);
  return d;
}

void Write(const std::filesystem::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

TEST(MonoInitWords, BayerMatricesAreTheOrderedDitherThresholds) {
  // Index matrix 0 8 2 10 / 12 4 14 6 / 3 11 1 9 / 15 7 13 5, each index i
  // the threshold (2i + 1) x 256 / 32.
  const std::vector<uint8_t> four = {8, 136, 40, 168, 200, 72, 232, 104, 56, 184, 24, 152, 248, 120, 216, 88};
  EXPECT_EQ(BayerMatrix(4), four);
  // With 64 indices the threshold is (2i + 1) x 256 / 128, so index 16 gives 33 x 2 = 66 and index
  // 32 gives 65 x 2 = 130.
  const std::vector<uint8_t> eight = BayerMatrix(8);
  ASSERT_EQ(eight.size(), 64u);
  EXPECT_EQ(eight[0], 2);       // index 0
  EXPECT_EQ(eight[1], 130);     // index 32
  EXPECT_EQ(eight[9], 66);      // index 16 (row 1, column 1)
  // 64 cells without a repeated value show that no index was used twice.
  std::vector<bool> seen(256);
  for (uint8_t v : eight) {
    EXPECT_FALSE(seen[v]);
    seen[v] = true;
  }
}

TEST(MonoInitWords, TakesItsWordsAndLeavesTheCoreNumbers) {
  const auto dir = Dir("mono_words");
  // The # line checks that a comment inside the PGM header is skipped and not read as the width.
  Write(dir / "m.pgm", std::string("P5\n# thresholds\n3 2\n255\n") + std::string("\x10\x20\x30\x40\x50\x60", 6));
  Write(dir / "g.bin", std::string(256, '\x7f'));
  // The named words stand between plain numbers, so the check on t below shows that they are cut
  // out while the numbers keep their order.
  std::vector<std::string> t = {"99", "99", "64", "plane=1", "memory=8", "work=5000", "align=4",
                                "matrix=m.pgm", "greys=g.bin", "600"};
  MonoInitWords w;
  std::string error;
  ASSERT_TRUE(TakeMonoWords(t, dir, &w, &error)) << error;
  EXPECT_EQ(t, (std::vector<std::string>{"99", "99", "64", "600"}));
  EXPECT_TRUE(w.any);
  EXPECT_EQ(w.plane, 1);
  EXPECT_EQ(w.memory, 8u);
  EXPECT_EQ(w.work, 5000);
  EXPECT_EQ(w.align, 4);
  EXPECT_EQ(w.matrixWidth, 3);
  EXPECT_EQ(w.matrixHeight, 2);
  EXPECT_EQ(w.cells, (std::vector<uint8_t>{0x10, 0x20, 0x30, 0x40, 0x50, 0x60}));
  ASSERT_EQ(w.greys.size(), 256u);
  const ImmdInitInfo core{nullptr, nullptr, 1, 0x10, 600};
  const ImmdMonoInitInfo r = MonoRecord(core, w);
  EXPECT_EQ(r.optionFlags, 0x10u);
  EXPECT_EQ(r.resolution, 600);
  // The record's field names differ from the words: plane arrives in tableSelection, memory in
  // bandBudgetKb, work in resolutionValue and align in lastWord.
  EXPECT_EQ(r.tableSelection, 1u);
  EXPECT_EQ(r.bandBudgetKb, 8);
  EXPECT_EQ(r.resolutionValue, 5000u);
  EXPECT_EQ(r.lastWord, 4u);
  EXPECT_EQ(r.screen->width, 3);
  // The record points into the vectors of w and holds no copy, so w must outlive r and its vectors
  // must not be resized meanwhile.
  EXPECT_EQ(r.screen->descriptors, w.cells.data());
  EXPECT_EQ(r.screenData, w.greys.data());

  // Without words: a Bayer 4 x 4 matrix, no grey table.
  std::vector<std::string> plain = {"99", "99", "64"};
  MonoInitWords d;
  ASSERT_TRUE(TakeMonoWords(plain, dir, &d, &error));
  EXPECT_FALSE(d.any);
  EXPECT_EQ(d.cells, BayerMatrix(4));
  EXPECT_EQ(MonoRecord(core, d).screenData, nullptr);
}

TEST(MonoInitWords, RefusesBadWordsAndFiles) {
  const auto dir = Dir("mono_words_bad");
  Write(dir / "ascii.pgm", "P2\n2 2\n255\n1 2 3 4\n");
  // The header promises 4 x 4 = 16 bytes and only 4 follow.
  Write(dir / "short.pgm", "P5\n4 4\n255\n0123");
  // A maximum above 255 means two bytes a sample, which one-byte cells cannot take.
  Write(dir / "deep.pgm", "P5\n1 1\n65535\n\x01\x02");
  Write(dir / "empty.pgm", "P5\n0 4\n255\n");
  Write(dir / "cut.pgm", "P5\n4");
  // One byte below and one above the required 256, so both a short and an overlong table are
  // tried.
  Write(dir / "g255.bin", std::string(255, 'a'));
  Write(dir / "g257.bin", std::string(257, 'a'));
  for (const char* word : {"plane=x", "memory=70000", "memory=-1", "work=", "align=9999999999", "colour=1",
                           "matrix=ascii.pgm", "matrix=short.pgm", "matrix=deep.pgm", "matrix=empty.pgm",
                           "matrix=cut.pgm", "matrix=none.pgm", "greys=g255.bin", "greys=g257.bin",
                           "greys=missing.bin"}) {
    // Words and error are new for each case, so a message left by one word cannot satisfy the
    // check for the next.
    std::vector<std::string> t = {"99", "99", "64", word};
    MonoInitWords w;
    std::string error;
    EXPECT_FALSE(TakeMonoWords(t, dir, &w, &error)) << word;
    EXPECT_FALSE(error.empty()) << word;
  }
}

TEST(MonoInitWords, HostDrivesTheMonochromeEngine) {
#if defined(__i386__)
  GTEST_SKIP() << "the host program runs only in the native build";
#endif
  const auto dir = Dir("mono_host");
  // A refused IMMDInit does not stop the script; the later lines still run. The page is 65 pixels
  // by 100 rows: 65 one-bit pixels need 9 bytes, which align=8 rounds up to 16 and align=4 to 12,
  // and 100 rows in bands of 64 make 2 bands. Those are the first two numbers of each info=
  // result.
  Write(dir / "script.immd", R"(IMMDInit 64 99 64 16 0 600 plane=1
IMMDInit 64 99 64 16 0 600 plane=1 matrix=bayer4
IMMDInit 64 99 256 16 0 600
IMMDInit 64 99 64 16 0 600 shade=3
IMMDInit 64 99 64 16 0 600 memory=4 align=8 matrix=bayer8
IMMDNewPage 5
IMMDGetPageInfo
IMMDSetLogicalFunc 256
IMMDFill 1
IMMDClosePage
IMMDInit 64 99 64 16 0 600 align=4
IMMDNewPage 0
IMMDGetPageInfo
IMMDDisposePage
IMMDEnd
)");
  const std::vector<std::string> args = {hosttest::HostProgram().string(), "--engine",
                                         (hosttest::BinaryDir() / "modules" / "zvrastv.so").string(), "--script",
                                         (dir / "script.immd").string(), "--out", (dir / "out").string()};
  const int rc = hosttest::Run(args, dir / "stdout.txt");
  const auto lines = hosttest::Lines(hosttest::ReadFile(dir / "stdout.txt"));
  // Also keeps lines.end() - 15 below from reaching before the start of the vector.
  ASSERT_GE(lines.size(), 16u) << hosttest::ReadFile(dir / "stdout.txt");
  // Each result begins with the number of its script line, so adding or moving a script line
  // renumbers the ones after it.
  const std::vector<std::string> expected = {
      "1 IMMDInit -> null",    // two planes need a matrix width of a multiple of 3
      "2 IMMDInit -> null",
      "3 IMMDInit -> null",    // rows are 8-bit
      "4 IMMDInit -> error: bad init word shade=3",
      "5 IMMDInit -> engine",
      "6 IMMDNewPage -> 0x0",
      "7 IMMDGetPageInfo -> 0x0 info=16,2,64,99,0,0",
      "8 IMMDSetLogicalFunc -> 0xff02",
      "9 IMMDFill -> 0xff08",
      "10 IMMDClosePage -> 0x0",
      "11 IMMDInit -> engine",
      "12 IMMDNewPage -> 0x0",
      "13 IMMDGetPageInfo -> 0x0 info=12,2,64,99,0,0",
      "14 IMMDDisposePage -> 0x0",
      "15 IMMDEnd -> 0x0",
  };
  EXPECT_EQ(std::vector<std::string>(lines.end() - 15, lines.end()), expected);
  // Some calls are refused on purpose, so the test asks only that the host started and exited by
  // itself, whatever its status.
  EXPECT_NE(rc, -1);
}

}  // namespace
