// The stream reader and the dispatcher: items, mnemonics, parameters,
// blocks, header lines and macro replay.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "ui/analyser/dispatch.h"
#include "ui/analyser/tests/analyser_test_util.h"

namespace zv::analyser {
namespace {

using test::Frame;
using test::Gs;
using test::RunBytes;

// Reads the items of byte-stream input without dispatching them.
struct ReadItem {
  int result;
  std::string item;
  std::string mnemonic;
  bool pending;
};
std::vector<ReadItem> ReadAll(CPrintDataAnalyzer& a, const std::string& bytes, int kind = 1) {
  a.inputKind = kind;
  Cursor cur{bytes.c_str(), bytes.c_str() + bytes.size()};
  std::vector<ReadItem> out;
  for (int i = 0; i < 100; ++i) {
    std::string item;
    const int r = a.ReadNextToken(cur, item);
    out.push_back({r, item, a.mnemonic, a.commandPending != 0});
    if (!r) break;
  }
  return out;
}

TEST(AnalyserReader, CommandsOfByteStreams) {
  struct Case {
    std::string bytes;
    std::string item;
    std::string mnemonic;
  } cases[] = {
      {Gs("0;0.12muE"), "<GS>0;0.12muE", "Eum"},
      {Gs("rhE"), "<GS>rhE", "Ehr"},
      {Gs("1;2;3db{F"), "<GS>1;2;3db{F", "F{bd"},
      {Gs("1;2;3;db{F"), "<GS>1;2;3;db{F", "F{bd;"},
      {Gs("1;16db{I"), "<GS>1;16db{I", "I{bd"},
      // Digits and lower-case letters run on until an upper-case letter ...
      {Gs("5abc") + "-;xyzQ", "<GS>5abc-;xyzQ", "Qzyx;-cba"},
      // ... or a byte outside 0x2D to 0x7B, which is not taken.
      {Gs("5ab") + "\x80", "<GS>5ab", "ba"},
      {Gs("5ab") + " E", "<GS>5ab", "ba"},
      // After "{" a byte that is neither "{" nor upper case ends the command.
      {Gs("3x{y") + "zE", "<GS>3x{y", "y{x"},
      {Gs("3x{{E"), "<GS>3x{{E", "E{{x"},
      {Gs("12"), "<GS>12", ""},
      {Gs("100X"), "<GS>100X", "X"},
  };
  for (const auto& c : cases) {
    CPrintDataAnalyzer a;
    const auto items = ReadAll(a, c.bytes);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0].result, 1) << c.item;
    EXPECT_EQ(items[0].item, c.item);
    EXPECT_EQ(items[0].mnemonic, c.mnemonic) << c.item;
    EXPECT_TRUE(items[0].pending);
  }
  EXPECT_EQ(FindCommandRow("F{bd;"), nullptr);
  ASSERT_NE(FindCommandRow("F{bd"), nullptr);
  EXPECT_EQ(FindCommandRow("F{bd")->number, 4);
}

TEST(AnalyserReader, MnemonicBeyondItsBufferMatchesNothing) {
  CPrintDataAnalyzer a;
  const std::string letters(300, 'e');
  const auto items = ReadAll(a, Gs("1;" + letters + "E"));
  ASSERT_EQ(items[0].result, 1);
  EXPECT_EQ(std::strlen(a.mnemonic), 19u);
  EXPECT_EQ(a.mnemonic[19], '\0');
  EXPECT_EQ(FindCommandRow(a.mnemonic), nullptr);
}

TEST(AnalyserReader, FormFeedsEscapesHeaderLinesAndTheEnd) {
  CPrintDataAnalyzer a;
  const std::string bytes = std::string("\x1B\x01@RKP EN LA=VKX/PAGE\n") + Gs("rhE") + "\x0C" + "\x1B" "Q" + Gs("0poE") +
                            std::string("\0", 1) + Gs("1poE");
  const auto items = ReadAll(a, bytes);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].item, "<GS>rhE");
  EXPECT_EQ(items[1].item, "--- FF ---");
  EXPECT_FALSE(items[1].pending);
  EXPECT_EQ(items[1].mnemonic, "Ehr");  // kept until the next command
  EXPECT_EQ(items[2].item, "<GS>0poE");
  EXPECT_EQ(items[3].result, 0);  // the zero byte ends the input
  EXPECT_EQ(a.monoLanguage, 1u);
  EXPECT_EQ(a.colourRaster, 0u);
  EXPECT_EQ(a.logicalFunctions, (std::array<uint8_t, 6>{0, 0xA8, 0xA8, 0xA8, 0xA8, 0}));
  EXPECT_EQ(a.inputOffset, bytes.find('\0'));
}

TEST(AnalyserReader, HeaderLinesOtherThanMonochromeChangeNothing) {
  // A line without its line feed runs on over the command behind it.
  for (const char* line : {"@RKP EN LA=VKX/PAGE\n", "@RKP EN LA=VKX/PAGE-COLOR\n", "@RKP EN LA=VKX/PAGE \n",
                           "@RKP SE\n", "@RKP EN LA=VKX/PAGE"}) {
    CPrintDataAnalyzer a;
    ReadAll(a, std::string("\x1B\x01") + line + Gs("rhE"));
    EXPECT_EQ(a.monoLanguage, std::string(line) == "@RKP EN LA=VKX/PAGE\n" ? 1u : 0u) << line;
    EXPECT_EQ(a.colourRaster, a.monoLanguage ? 0u : 1u);
  }
}

TEST(AnalyserReader, ByteThatIsNoItemEndsTheInputUnlessAFontIsSelected) {
  CPrintDataAnalyzer a;
  auto items = ReadAll(a, Gs("0poE") + "AB" + Gs("1poE"));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].result, 0);

  // With a font, the bytes are text and reading goes on; "@" is text too.
  CPrintDataAnalyzer b;
  b.currentFont = reinterpret_cast<HFONT>(1);
  items = ReadAll(b, Gs("0poE") + "A@B" + Gs("1poE"));
  b.currentFont = nullptr;
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1].item, "<GS>1poE");
  EXPECT_EQ(b.textBytes, 3u);
}

TEST(AnalyserReader, TextLines) {
  CPrintDataAnalyzer a;
  const std::string text = "<GS>rhE\r\n<GS>\r\n@RKP EN LA=VKX/PAGE\r\n--- FF ---\r\n<GS>0poE";
  const auto items = ReadAll(a, text, 2);
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].item, "<GS>rhE");
  EXPECT_EQ(items[0].mnemonic, "Ehr");
  EXPECT_TRUE(items[0].pending);
  EXPECT_EQ(items[1].item, "<GS>");  // four characters: no command
  EXPECT_FALSE(items[1].pending);
  EXPECT_EQ(items[2].item, "@RKP EN LA=VKX/PAGE");
  EXPECT_EQ(a.monoLanguage, 1u);
  EXPECT_EQ(items[3].item, "--- FF ---");
  EXPECT_EQ(items[4].result, 0);  // the last line has no CR LF
  EXPECT_EQ(a.inputOffset, 9u + 6 + 21 + 12);
}

TEST(AnalyserReader, ParametersTakeTheAutomaticBase) {
  struct Case {
    std::string item;
    char letter;
    std::vector<int32_t> params;
  } cases[] = {
      {"<GS>0;0.12muE", 'm', {0, 0}},
      {"<GS>rhE", 'r', {}},
      {"<GS>010X", 'X', {8}},
      {"<GS>0x10X", 'X', {16}},
      {"<GS>-5X", 'X', {-5}},
      {"<GS>1;2;3db{F", 'd', {1, 2, 3}},
      {"<GS>1;;3X", 'X', {1, 0, 3}},
      {"<GS>1;2;X", 'X', {1, 2}},
      {"<GS>99999999999X", 'X', {INT32_MAX}},
      {"<GS>-99999999999X", 'X', {INT32_MIN}},
      {"<GS>7", 'X', {7}},  // no letter: up to the end
      // Of one parameter 31 characters count.
      {"<GS>" + std::string(31, '0') + "12X", 'X', {0}},
      {"<GS>" + std::string(29, '0') + "12X", 'X', {10}},  // octal
      // Plain decimal texts and the ones that only look like them.
      {"<GS>2147483647;2147483648;-2147483648;-2147483649X", 'X', {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN}},
      {"<GS>999999999999999999;9999999999999999999;-0X", 'X', {INT32_MAX, INT32_MAX, 0}},
      {"<GS>-010;-0x10;-;+5;12a; 5X", 'X', {-8, -16, 0, 5, 12, 5}},
  };
  for (const auto& c : cases) {
    CPrintDataAnalyzer a;
    a.ParseParams(c.item, c.letter);
    EXPECT_EQ(std::vector<int32_t>(a.params.begin(), a.params.begin() + a.paramCount), c.params) << c.item;
  }
  // An empty item changes nothing; at most 32,768 parameters are kept.
  CPrintDataAnalyzer a;
  a.paramCount = 5;
  a.ParseParams("", 'X');
  EXPECT_EQ(a.paramCount, 5);
  std::string many = "<GS>";
  for (int i = 0; i < 40000; ++i) many += std::to_string(i % 10) + ";";
  a.ParseParams(many + "X", 'X');
  EXPECT_EQ(a.paramCount, 32768);
  EXPECT_EQ(a.params[32767], 7);
}

std::string BlockBytes(const std::unique_ptr<uint8_t[]>& b, size_t n) {
  return b ? std::string(reinterpret_cast<const char*>(b.get()), n) : "<null>";
}

TEST(AnalyserReader, BlocksOfByteStreamsStopAtTheEndOfTheInput) {
  CPrintDataAnalyzer a;
  a.inputKind = 1;
  const std::string data = "abcdef";
  Cursor cur{data.c_str(), data.c_str() + data.size()};
  EXPECT_EQ(BlockBytes(a.ReadBlock(cur, 2), 2), "ab");
  EXPECT_EQ(cur.p, data.c_str() + 2);
  // More than is left: the rest zero, the cursor at the end.
  EXPECT_EQ(BlockBytes(a.ReadBlock(cur, 8), 8), std::string("cdef\0\0\0\0", 8));
  EXPECT_EQ(cur.p, cur.end);
  EXPECT_EQ(a.inputOffset, 6u);
  EXPECT_EQ(BlockBytes(a.ReadBlock(cur, 3), 3), std::string(3, '\0'));
  EXPECT_EQ(a.ReadBlock(cur, -1), nullptr);
  EXPECT_EQ(a.ReadBlock(cur, INT32_MAX), nullptr);
  EXPECT_NE(a.ReadBlock(cur, 0), nullptr);
}

TEST(AnalyserReader, BlocksOfHexLinesAndDumpBlocks) {
  struct Case {
    int kind;
    const char* mnemonic;
    std::string text;
    int32_t count;
    std::string bytes;
  } cases[] = {
      // Hex lines: pairs at 1, 4, 7, ...; short lines skipped; what the
      // lines lack stays zero.
      {2, "I{u", " 1B 2C\r\nx\r\n\r\n 03\r\n", 4, std::string("\x1B\x2C\x03\0", 4)},
      {2, "I{u", " 1b 2c 3d\r\n 44\r\n", 2, "\x1B\x2C"},
      {3, "Eol", " 01 02\r\n", 2, "\x01\x02"},
      // Dump blocks of an extended command in a log.
      {3, "F{bd", "HEADER(size:0x02) =\r\n 01 02\r\nDATA(size:0x3) =\r\n 03 04 05\r\n", 5, "\x01\x02\x03\x04\x05"},
      {3, "I{bdc", "HEADER(size:0x02) =\r\n 01 02\r\nDATA(size:0x3) =\r\n 03 04 05\r\n", 9,
       std::string("\x01\x02\x03\x04\x05\0\0\0\0", 9)},
      // A block announced larger than its lines: the next block's bytes follow.
      {3, "F{bd", "HEADER(size:0x04) =\r\n 01 02\r\n", 4, std::string("\x01\x02\0\0", 4)},
      {3, "F{bd", "no block\r\n 01 02\r\n", 2, std::string("\0\0", 2)},
  };
  for (const auto& c : cases) {
    CPrintDataAnalyzer a;
    a.inputKind = c.kind;
    std::strcpy(a.mnemonic, c.mnemonic);
    Cursor cur{c.text.c_str(), c.text.c_str() + c.text.size()};
    EXPECT_EQ(BlockBytes(a.ReadBlock(cur, c.count), static_cast<size_t>(c.count)), c.bytes) << c.text;
    EXPECT_STREQ(a.mnemonic, c.mnemonic);  // reading the block leaves the command as it was
  }
}

TEST(AnalyserDispatch, ChainHasItsRowsInOrder) {
  const auto& chain = CommandChain();
  ASSERT_EQ(chain.size(), 61u);
  std::set<std::string_view> seen;
  for (size_t i = 0; i < chain.size(); ++i) {
    EXPECT_EQ(chain[i].number, static_cast<int>(i + 1));
    EXPECT_EQ(chain[i].guarded, i + 1 >= 24);
    for (auto m : chain[i].mnemonics) EXPECT_TRUE(seen.insert(m).second) << m;
  }
  struct {
    const char* held;
    int row;
  } rows[] = {{"Epilcwohs", 1}, {"E{mac", 3}, {"I{ib", 5}, {"Ece", 15}, {"Mofe", 23}, {"Oscp", 24}, {"Eol", 27},
              {"Ehr", 31},      {"Egic", 36},  {"Icb", 37},  {"X", 41},   {"V", 44},    {"Pflc", 48}, {"Gmwa", 54},
              {"Gpl", 56},      {"Gvfe", 57},  {"Mms", 58},  {"For", 60}, {"Fcm", 61}};
  for (const auto& r : rows) {
    ASSERT_NE(FindCommandRow(r.held), nullptr) << r.held;
    EXPECT_EQ(FindCommandRow(r.held)->number, r.row) << r.held;
  }
  EXPECT_EQ(FindCommandRow("Eecrof"), nullptr);
  EXPECT_EQ(FindCommandRow("eum"), nullptr);  // exact, case-sensitive
}

TEST(AnalyserDispatch, HandlersActOnlyOnAPendingCommand) {
  CPrintDataAnalyzer a;
  const auto r = RunBytes(a, Frame(Gs("0;0.12muE") + Gs("250X") + Gs("-50H") + Gs("7Y") + Gs("3V") + "\x0C" +
                                   Gs("5abP") + Gs("1bcI")));
  ASSERT_EQ(r.result, 1);
  ASSERT_EQ(r.items.size(), 8u);
  EXPECT_EQ(r.items[0].row, 33);
  EXPECT_EQ(r.items[0].params, (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(r.items[5].item, "--- FF ---");
  EXPECT_EQ(r.items[5].row, 2);  // the form feed does not repeat "V"
  EXPECT_EQ(a.currentX, 200);
  EXPECT_EQ(a.currentY, 10);
  EXPECT_EQ(a.bitImageAdvance, 5);
  EXPECT_EQ(a.bitImageCompression, 1);
  EXPECT_EQ(a.pageNumber, 2u);
  EXPECT_TRUE(a.handled.empty());  // "Eum" has its handler
  EXPECT_EQ(a.dpi, 600);
}

TEST(AnalyserDispatch, RecordsKeepTheirFirstParameters) {
  CPrintDataAnalyzer a;
  std::string many;
  for (int i = 0; i < 1000; ++i) many += std::to_string(i) + ";";
  const auto r = RunBytes(a, Frame(Gs(many + "0clfP")));
  ASSERT_EQ(a.handled.size(), 1u);
  EXPECT_EQ(a.handled[0].params.size(), 256u);
  EXPECT_EQ(a.handled[0].params[255], 255);
  EXPECT_EQ(r.items[0].params.size(), 1001u);  // the listing shows them all
}

TEST(AnalyserDispatch, RecordingSkipsTheGuardedRows) {
  CPrintDataAnalyzer a;
  a.recordingMacro = 1;
  const auto r = RunBytes(a, Frame(Gs("250X") + Gs("0;0.12muE") + Gs("emM") + Gs("4ifo{M")));
  ASSERT_EQ(r.items.size(), 4u);
  EXPECT_EQ(r.items[0].row, 0);
  EXPECT_EQ(r.items[1].row, 0);
  EXPECT_EQ(r.items[2].row, 22);
  EXPECT_EQ(r.items[3].row, 16);
  EXPECT_EQ(a.currentX, 0);
}

TEST(AnalyserDispatch, MacroReplay) {
  // A stored macro is read in place of the input and the input resumes
  // after it; an id that is not stored is dropped.
  CPrintDataAnalyzer a;
  a.macros[3] = std::make_shared<const std::string>(Gs("100X") + Gs("20Y"));
  const auto r = RunBytes(a, Frame(Gs("3smM") + Gs("5H") + Gs("9smM") + Gs("1H")));
  EXPECT_EQ(test::Items(r), (std::vector<std::string>{"<GS>3smM", "<GS>100X", "<GS>20Y", "<GS>5H", "<GS>9smM",
                                                      "<GS>1H"}));
  EXPECT_EQ(a.currentX, 106);
  EXPECT_EQ(a.currentY, 20);
  EXPECT_EQ(a.macroRunning, 0u);
  EXPECT_EQ(a.inputKind, 1);
}

TEST(AnalyserDispatch, MacroReplayInTextLinesReadsBytesThenLinesAgain) {
  CPrintDataAnalyzer a;
  a.macros[1] = std::make_shared<const std::string>(Gs("100X"));
  const auto r = RunBytes(a, "<xxxxxxxxxxx@\r\n<GS>1smM\r\n<GS>5H\r\n");
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(test::Items(r), (std::vector<std::string>{"<xxxxxxxxxxx@", "<GS>1smM", "<GS>100X", "<GS>5H"}));
  EXPECT_EQ(a.currentX, 105);
  EXPECT_EQ(a.inputKind, 2);
}

}  // namespace
}  // namespace zv::analyser
