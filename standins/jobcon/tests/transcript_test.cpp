// The job-control stand-in's transcript: sheet and side by the settings, the
// page file read with its head and records, blank pages, damaged files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/base/endian.h"
#include "render/spoolstream/job_settings.h"
#include "render/spoolstream/page_head.h"
#include "render/spoolstream/writer.h"
#include "spool/jobcon_abi.h"
#include "standins/jobcon/page_digest.h"
#include "standins/jobcon/transcript.h"

namespace zv::jobcon {
namespace {

namespace jsr = spoolstream::jsr;
namespace ph = spoolstream::pagehead;

// The block has its full size and is zero but for the two layout fields, so PagesPerSide and
// SidesPerSheet see just the flags and kind under test.
std::vector<uint8_t> SettingsWith(uint16_t layoutFlags, uint16_t kind) {
  std::vector<uint8_t> s(jsr::kSize, 0);
  le::put16(s.data(), jsr::kLayoutFlags, layoutFlags);
  le::put16(s.data(), jsr::kLayoutKind, kind);
  return s;
}

TEST(JobConTranscript, SheetAndSideFromTheSettings) {
  struct Case {
    uint16_t flags, kind;
    const char* sheets;  // sheet and side of five page calls
  };
  // In the fourth case, two pages share a side and two sides share a sheet: calls 0 to 4 fall on
  // sides 0, 0, 1, 1, 2, which gives 1F 1F 1B 1B 2F. Kind 7 is not a known layout and counts as
  // one page per side even with the layout flag set.
  const Case cases[] = {
      {0, 0, "1F 2F 3F 4F 5F"},
      {jsr::kLayoutDuplex, 0, "1F 1B 2F 2B 3F"},
      {jsr::kLayoutPageLayout, 1, "1F 1F 2F 2F 3F"},
      {jsr::kLayoutPageLayout | jsr::kLayoutDuplex, 2, "1F 1F 1B 1B 2F"},
      {jsr::kLayoutPageLayout, 3, "1F 1F 1F 1F 2F"},
      {jsr::kLayoutPageLayout, 7, "1F 2F 3F 4F 5F"},
  };
  for (const Case& c : cases) {
    // Each case needs a new section, as sheet and side follow from its call counter, which must
    // start at 0.
    Section s;
    s.settings = SettingsWith(c.flags, c.kind);
    std::string got;
    // Five calls are the fewest that reach a second side when four pages share one.
    for (int i = 0; i < 5; ++i) {
      std::string line;
      // A null page file is a blank page: the line still carries sheet and side and the counter
      // still moves on, so no file is needed here.
      ASSERT_TRUE(PageLine(s, nullptr, 0, nullptr, &line));
      auto at = line.find("sheet=");
      if (!got.empty()) got += ' ';
      // One character is enough for the sheet, since five calls cannot get past sheet 5.
      got += line.substr(at + 6, 1) + line.substr(line.find("side=") + 5, 1);
    }
    EXPECT_EQ(got, c.sheets) << c.flags << "/" << c.kind;
  }
}

class PageFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's directory.
    dir_ = std::filesystem::temp_directory_path() / ("zvjc-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Each call takes a new name from n_, so files written earlier in a test stay as they were. The
  // stream is a temporary that closes at the end of its statement, so the bytes are in the file
  // before the path is handed on.
  std::string Write(const std::vector<uint8_t>& bytes) {
    std::string p = (dir_ / ("p" + std::to_string(n_++))).string();
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return p;
  }
  // Builds a whole page file in memory: a zeroed head with signature, settings name and page
  // number, then the stream the real writer produces. The name is copied without a length check,
  // so it must fit its field in the head.
  static std::vector<uint8_t> Page(int number, const char* settings) {
    std::vector<uint8_t> head(ph::kSize, 0);
    std::memcpy(head.data(), ph::kSignature, 16);
    std::strcpy(reinterpret_cast<char*>(head.data() + ph::kSettingsFile), settings);
    le::put32(head.data(), ph::kPageNumber, number);
    spoolstream::MemorySink sink;
    spoolstream::SpoolStreamWriter w(&sink);
    w.PageStart();
    const spoolstream::Rect r[2] = {{0, 0, 10, 10}, {20, 20, 30, 30}};
    // Each call makes one record however many rectangles it holds; the records=4 check relies on
    // that.
    w.Rectangles(r, spoolstream::kDrawFill | 1);
    w.Rectangles(r, spoolstream::kDrawFill | 1);
    w.PageEnd();
    head.insert(head.end(), sink.bytes.begin(), sink.bytes.end());
    return head;
  }
  std::filesystem::path dir_;
  int n_ = 0;
};

TEST_F(PageFiles, PageLineNamesThePageItsSettingsAndItsRecords) {
  Section s;
  s.settings = SettingsWith(0, 0);
  std::vector<uint8_t> info(spl::jobcon::kBlockSize, 0);
  le::put32(info.data(), spl::jobcon::kFrameFlags, 0xA);
  le::put32(info.data(), spl::jobcon::kSideCounter, 3);
  // The password is set only so that the check below can show it never reaches the transcript
  // line.
  std::strcpy(reinterpret_cast<char*>(info.data() + spl::jobcon::kPassword), "secret1");
  auto page = Page(7, "DSP0A1B.tmp");
  std::string line;
  ASSERT_TRUE(PageLine(s, Write(page).c_str(), 1, info.data(), &line));
  EXPECT_NE(line.find("#JC PAGE n=7 blank=0 settings=DSP0A1B.tmp sheet=1 side=F flags=0xa counter=3 delete=1 "),
            std::string::npos)
      << line;
  // Page start, two rectangle records, page end.
  EXPECT_NE(line.find(" records=4 "), std::string::npos) << line;
  // The byte count covers the stream alone, without the head.
  EXPECT_NE(line.find(" bytes=" + std::to_string(page.size() - ph::kSize) + " "), std::string::npos) << line;
  EXPECT_EQ(line.find("secret1"), std::string::npos);
  // The same page gives the same digest; another page another.
  std::string again, other;
  ASSERT_TRUE(PageLine(s, Write(page).c_str(), 1, info.data(), &again));
  // Whole lines cannot be compared: the section's counter moves on with each call, so the second
  // line says sheet=2. The digest is the last field, so the rest of the line from there is just
  // the digest.
  auto tail = [](const std::string& l) { return l.substr(l.find("digest=")); };
  EXPECT_EQ(tail(line), tail(again));
  auto page2 = Page(7, "DSP0A1B.tmp");
  // The changed bit must leave the stream's record lengths readable. An error line has no digest
  // field, and taking its tail would throw.
  page2.back() ^= 1;
  PageLine(s, Write(page2).c_str(), 1, info.data(), &other);
  EXPECT_NE(tail(line), tail(other));
}

// A page file is read a piece at a time: every piece size gives the line of
// the page read whole, records that straddle pieces and one longer than
// the block included (an image of 40 x 30 24-bit pixels, 3,600 bytes), and
// the digest is FNV-1a taken a byte at a time over the stream. A cut
// anywhere in the last image record is a damaged stream whatever the pieces.
TEST_F(PageFiles, PiecesOfAnySizeGiveThePageReadWhole) {
  std::vector<uint8_t> page(ph::kSize, 0);
  std::memcpy(page.data(), ph::kSignature, 16);
  std::strcpy(reinterpret_cast<char*>(page.data() + ph::kSettingsFile), "DSP0001.tmp");
  le::put32(page.data(), ph::kPageNumber, 3);
  spoolstream::MemorySink sink;
  spoolstream::SpoolStreamWriter w(&sink);
  w.PageStart();
  std::vector<uint8_t> pixels(size_t(120) * 30);
  // The pattern repeats only after 251 bytes, not with the 120-byte rows, so a row lost or moved
  // between pieces shows in the digest.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 % 251);
  for (int i = 0; i < 40; ++i) {
    const spoolstream::Rect r[3] = {{i, 0, i + 5, 9}, {0, i, 3, i + 7}, {i, i, 2 * i + 1, 2 * i + 1}};
    // One, two or three rectangles in turn, so that the records do not all meet the piece
    // boundaries in the same way.
    w.Rectangles(std::span<const spoolstream::Rect>(r, size_t(1 + i % 3)), spoolstream::kDrawFill | 1);
    w.Line({i, 0}, {0, i}, 1);
    // True for i = 0, 13, 26 and 39: four images, the last in the final round, which makes an
    // image the last record before the page end.
    if (i % 13 == 0) {
      spoolstream::ImagePartSpec part{spoolstream::kImage24Bgr, 0, 40, 30, 120, {}, pixels};
      const spoolstream::Rect dest{0, 0, 40, 30};
      w.Image(0xCCCC, dest, &dest, &part);
    }
  }
  const size_t imageEnd = ph::kSize + sink.bytes.size();  // the last record before the page end: an image
  w.PageEnd();
  page.insert(page.end(), sink.bytes.begin(), sink.bytes.end());
  // The digest is worked out here without PageDigest, so the test also checks that chaining it
  // from piece to piece gives the plain byte-by-byte result.
  uint64_t fnv = kDigestBasis;
  for (size_t i = ph::kSize; i < page.size(); ++i) fnv = (fnv ^ page[i]) * kDigestPrime;
  char digest[40];
  std::snprintf(digest, sizeof digest, " digest=%016llx\n", static_cast<unsigned long long>(fnv));
  const std::string file = Write(page);
  Section whole;
  whole.settings = SettingsWith(0, 0);
  // With a piece larger than the file, the block gets the file's size and one read after the head
  // takes the entire stream, so nothing straddles.
  whole.pieceSize = page.size() * 2;
  std::string expected;
  ASSERT_TRUE(PageLine(whole, file.c_str(), 0, nullptr, &expected));
  EXPECT_NE(expected.find(" bytes=" + std::to_string(page.size() - ph::kSize) + digest), std::string::npos)
      << expected;
  // Page start and end, a rectangle and a line record in each of the 40 rounds, and the four
  // images: 86.
  EXPECT_NE(expected.find(" records=" + std::to_string(2 + 40 * 2 + 4) + " "), std::string::npos) << expected;
  std::vector<std::string> cuts;
  // The cuts start 3,000 bytes before the image's end, and its pixels alone take 3,600, so each of
  // the 21 files stops inside that record.
  for (size_t cut = imageEnd - 3000; cut < imageEnd; cut += 149)
    cuts.push_back(Write(std::vector<uint8_t>(page.begin(), page.begin() + ptrdiff_t(cut))));
  // 7 and 4099 are not multiples of 4, while PageLine may drop walked bytes only in multiples of
  // 4; these sizes make it carry a remainder over.
  for (size_t piece : {size_t(7), size_t(64), size_t(1000), size_t(4099)}) {
    Section s;
    s.settings = SettingsWith(0, 0);
    s.pieceSize = piece;
    for (int again = 0; again < 2; ++again) {  // the block kept from the page before
      // Without the reset the second line would name sheet 2 and differ from the expected one.
      s.calls = 0;
      std::string line;
      ASSERT_TRUE(PageLine(s, file.c_str(), 0, nullptr, &line)) << piece;
      EXPECT_EQ(line, expected) << piece;
    }
    // The block still holds bytes of the complete page here, so a cut is found only if PageLine
    // goes by the bytes it has read, not by the block's contents.
    for (const std::string& cut : cuts) {
      std::string line;
      EXPECT_FALSE(PageLine(s, cut.c_str(), 0, nullptr, &line)) << piece;
      EXPECT_EQ(line, "#JC PAGE ERROR damaged page stream\n") << piece;
    }
  }
}

TEST_F(PageFiles, DamagedOrMissingPageFilesFail) {
  Section s;
  s.settings = SettingsWith(0, 0);
  std::string line;
  EXPECT_FALSE(PageLine(s, (dir_ / "none").string().c_str(), 0, nullptr, &line));
  EXPECT_EQ(line, "#JC PAGE ERROR page file missing\n");
  auto page = Page(1, "x");
  auto shortHead = std::vector<uint8_t>(page.begin(), page.begin() + 100);
  EXPECT_FALSE(PageLine(s, Write(shortHead).c_str(), 0, nullptr, &line));
  auto noSig = page;
  noSig[0] = 'X';
  EXPECT_FALSE(PageLine(s, Write(noSig).c_str(), 0, nullptr, &line));
  // Without its last three bytes the page end record is incomplete, which at the file's end counts
  // as damage and not as a normal end.
  auto truncated = std::vector<uint8_t>(page.begin(), page.end() - 3);
  EXPECT_FALSE(PageLine(s, Write(truncated).c_str(), 0, nullptr, &line));
  EXPECT_EQ(line, "#JC PAGE ERROR damaged page stream\n");
}

}  // namespace
}  // namespace zv::jobcon
