// The control-file walkers over damaged bytes: every failure names its
// offset, nothing is read past the end.
#include <gtest/gtest.h>

#include "spool/control_walk.h"

namespace zv::spl {
namespace {

std::vector<uint8_t> B(std::initializer_list<int> v) {
  std::vector<uint8_t> out;
  for (int x : v) out.push_back(static_cast<uint8_t>(x));
  return out;
}

TEST(ControlWalk, OpcodesAndTheirSizes) {
  // Opcodes 1, 8 and 252 carry a zero-ended name, 5 and 251 a four-byte count with the low byte
  // first (2, 0, 0, 0 reads as 2), and the others here stand alone.
  auto ops = B({1, 'a', 0, 1, 0, 255, 5, 2, 0, 0, 0, 255, 251, 4, 0, 0, 0, 8, 's', 0, 252, 'x', 0, 7, 253, 254});
  std::vector<ControlOp> list;
  std::string err;
  ASSERT_TRUE(ParseControl(ops, &list, &err, nullptr)) << err;
  std::vector<int> codes;
  for (auto& op : list) codes.push_back(op.opcode);
  EXPECT_EQ(codes, (std::vector<int>{1, 1, 255, 5, 255, 251, 8, 252, 7, 253, 254}));
  EXPECT_EQ(list[0].name, "a");
  EXPECT_EQ(list[1].name, "");
  EXPECT_EQ(list[3].value, 2u);
  EXPECT_EQ(list[5].value, 4u);
}

TEST(ControlWalk, MalformedFilesGiveTheirOffset) {
  struct Bad {
    std::vector<uint8_t> ops;
    size_t offset;
    const char* error;
  };
  // The offset expected is that of the opcode at fault, not of the place where the data ran out:
  // the unfinished name runs to offset 4, yet 1 is reported.
  for (const Bad& b : {Bad{B({255, 9}), 1, "unknown opcode 9"}, Bad{B({255, 1, 'a', 'b'}), 1, "name runs past the end"},
                       Bad{B({5, 1, 0}), 0, "count runs past the end"},
                       Bad{B({252, 0}), 0, "settings entry without a name"}}) {
    std::vector<ControlOp> list;
    std::string err;
    // A start value that no case expects, so a parser that leaves the offset unset fails.
    size_t at = 99;
    EXPECT_FALSE(ParseControl(b.ops, &list, &err, &at));
    EXPECT_EQ(at, b.offset);
    EXPECT_EQ(err, b.error);
  }
  std::vector<uint8_t> longName(300, 'n');
  longName.insert(longName.begin(), 1);
  std::vector<ControlOp> list;
  std::string err;
  EXPECT_FALSE(ParseControl(longName, &list, &err, nullptr));
  EXPECT_EQ(err, "name longer than 259 bytes");
}

TEST(ControlWalk, SectionsEndAtSevenOr254) {
  // The 7 sits at offset 6 and the 254 at 12, so the middle section is 7 up to 13 with its closing
  // opcode included; the last one ends with the data. Opcode 8 counts as a page entry too.
  auto ops = B({1, 'a', 0, 8, 's', 0, 7, 1, 'b', 0, 1, 0, 254, 1, 'c', 0});
  std::vector<ControlSection> s;
  std::string err;
  ASSERT_TRUE(ScanSections(ops, &s, &err));
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].pageEntries, 2u);
  EXPECT_EQ(s[0].settingsName, "s");
  EXPECT_EQ(s[0].firstPage, "a");
  EXPECT_EQ(s[1].pageEntries, 2u);
  EXPECT_EQ(s[1].begin, 7u);
  EXPECT_EQ(s[1].end, 13u);
  EXPECT_EQ(s[2].firstPage, "c");
}

}  // namespace
}  // namespace zv::spl
