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
#include "standins/jobcon/transcript.h"

namespace zv::jobcon {
namespace {

namespace jsr = spoolstream::jsr;
namespace ph = spoolstream::pagehead;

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
  const Case cases[] = {
      {0, 0, "1F 2F 3F 4F 5F"},
      {jsr::kLayoutDuplex, 0, "1F 1B 2F 2B 3F"},
      {jsr::kLayoutPageLayout, 1, "1F 1F 2F 2F 3F"},
      {jsr::kLayoutPageLayout | jsr::kLayoutDuplex, 2, "1F 1F 1B 1B 2F"},
      {jsr::kLayoutPageLayout, 3, "1F 1F 1F 1F 2F"},
      {jsr::kLayoutPageLayout, 7, "1F 2F 3F 4F 5F"},
  };
  for (const Case& c : cases) {
    Section s;
    s.settings = SettingsWith(c.flags, c.kind);
    std::string got;
    for (int i = 0; i < 5; ++i) {
      std::string line;
      ASSERT_TRUE(PageLine(s, nullptr, 0, nullptr, &line));
      auto at = line.find("sheet=");
      if (!got.empty()) got += ' ';
      got += line.substr(at + 6, 1) + line.substr(line.find("side=") + 5, 1);
    }
    EXPECT_EQ(got, c.sheets) << c.flags << "/" << c.kind;
  }
}

class PageFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("zvjc-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::vector<uint8_t>& bytes) {
    std::string p = (dir_ / ("p" + std::to_string(n_++))).string();
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return p;
  }
  static std::vector<uint8_t> Page(int number, const char* settings) {
    std::vector<uint8_t> head(ph::kSize, 0);
    std::memcpy(head.data(), ph::kSignature, 16);
    std::strcpy(reinterpret_cast<char*>(head.data() + ph::kSettingsFile), settings);
    le::put32(head.data(), ph::kPageNumber, number);
    spoolstream::MemorySink sink;
    spoolstream::SpoolStreamWriter w(&sink);
    w.PageStart();
    const spoolstream::Rect r[2] = {{0, 0, 10, 10}, {20, 20, 30, 30}};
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
  std::strcpy(reinterpret_cast<char*>(info.data() + spl::jobcon::kPassword), "secret1");
  auto page = Page(7, "DSP0A1B.tmp");
  std::string line;
  ASSERT_TRUE(PageLine(s, Write(page).c_str(), 1, info.data(), &line));
  EXPECT_NE(line.find("#JC PAGE n=7 blank=0 settings=DSP0A1B.tmp sheet=1 side=F flags=0xa counter=3 delete=1 "),
            std::string::npos)
      << line;
  // Page start, two rectangle records, page end.
  EXPECT_NE(line.find(" records=4 "), std::string::npos) << line;
  EXPECT_NE(line.find(" bytes=" + std::to_string(page.size() - ph::kSize) + " "), std::string::npos) << line;
  EXPECT_EQ(line.find("secret1"), std::string::npos);
  // The same page gives the same digest; another page another.
  std::string again, other;
  ASSERT_TRUE(PageLine(s, Write(page).c_str(), 1, info.data(), &again));
  auto tail = [](const std::string& l) { return l.substr(l.find("digest=")); };
  EXPECT_EQ(tail(line), tail(again));
  auto page2 = Page(7, "DSP0A1B.tmp");
  page2.back() ^= 1;
  PageLine(s, Write(page2).c_str(), 1, info.data(), &other);
  EXPECT_NE(tail(line), tail(other));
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
  auto truncated = std::vector<uint8_t>(page.begin(), page.end() - 3);
  EXPECT_FALSE(PageLine(s, Write(truncated).c_str(), 0, nullptr, &line));
  EXPECT_EQ(line, "#JC PAGE ERROR damaged page stream\n");
}

}  // namespace
}  // namespace zv::jobcon
