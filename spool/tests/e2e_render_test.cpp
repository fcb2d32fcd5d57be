// A canned two-page job through the spooler hook on the installed sample
// printer, with the job-control stand-in's rendering form (the driver INI's
// [zvjcmod] Form=render): the hook frames the job and hands each page file
// to the stand-in, which replays it into zvoutf (with zvrastk) and the
// output-module stand-in. The port capture is read back three ways: its RKP
// frame by `zvhost dump-port`, the output-module records of each page, and
// each page's grey planes decoded with the tests' plane decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "output/tests/plane_decoder.h"
#include "output/tests/substituted_samples.h"
#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/spool/spool.h"
#include "render/spoolstream/writer.h"
#include "spool/entry_points.h"
#include "spool/tests/spool_fixture.h"
#include "spool/tests/tool_run.h"

namespace zv::spl::test {
namespace {

namespace fs = std::filesystem;
namespace ss = zv::spoolstream;

fs::path PortFile() { return zv::MapPath(std::string_view("C:\\ZVOutput\\ZV-P4500.prn")); }

// The sample printer's job settings: its INI, A4 at 600 dpi, monochrome.
std::vector<uint8_t> SampleSettings() {
  return Settings([](jsr::Editor& e) {
    e.Text(jsr::kIniPath, jsr::kIniPathSize,
           "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZAVRO ZV-P4500 VKX\\ZVP4500.INI");
    e.Text(jsr::kPrinterName, jsr::kPrinterNameSize, "ZV-P4500");
    e.Text(jsr::kModelName, jsr::kModelNameSize, "ZVP4500");
    e.U32(jsr::kSheetWidth, 4760);
    e.U32(jsr::kSheetHeight, 6814);
    e.U16(jsr::kColor, 1);
    e.U16(jsr::kResolutionX, 600);
    e.U16(jsr::kResolutionY, 600);
    e.U16(jsr::kColorTableId, 99);
    e.U16(jsr::kUnitWidth, 600);
    e.U16(jsr::kUnitDivisor, 600);
    e.U32(jsr::kPrinterMemory, 64u << 20);
  });
}

// Page n: a black bar 100 pixels high and 400 x n wide, and a star beside it.
std::vector<uint8_t> Page(int n) {
  ss::MemorySink sink;
  ss::SpoolStreamWriter w(&sink);
  w.PageStart();
  const ss::Rect bar{200, 300, 200 + 400 * n, 400};
  w.Rectangles(std::span<const ss::Rect>(&bar, 1), ss::kDrawFill);
  const std::vector<ss::Point> star = {{1000, 600}, {1059, 781}, {905, 669}, {1095, 669}, {941, 781}};  // below the bar
  w.PathBegin({});
  w.PathPoints(ss::kPointsBeginSubpath | ss::kPointsEndSubpath | ss::kPointsCloseFigure, ss::kItemPolyline, star,
               false);
  w.PathDraw(ss::kDrawFill | 2);
  w.PageEnd();
  w.Flush();
  return sink.bytes;
}

struct Record {
  std::string tag;
  std::vector<uint8_t> body;
};

// The output-module stand-in's records of the capture (each a tag, a length
// and a body), walked by their lengths from the job's first record to its
// last ("ZOJE"); the RKP frame lies around them.
std::vector<Record> Records(const std::string& port) {
  std::vector<Record> out;
  size_t at = port.find("ZOJB");
  while (at != std::string::npos && at + 8 <= port.size()) {
    const uint32_t n = zv::le::get32(reinterpret_cast<const uint8_t*>(port.data()), at + 4);
    if (n > port.size() - at - 8) break;
    out.push_back({port.substr(at, 4), std::vector<uint8_t>(port.begin() + at + 8, port.begin() + at + 8 + n)});
    at += 8 + n;
    if (out.back().tag == "ZOJE") break;
  }
  return out;
}

TEST(RenderEndToEnd, TwoPagesReachThePortAsPrinterData) {
  FreshRoot();
  const fs::path samples = player_test::SamplesWithSubstitutedA4(fs::path(std::getenv("ZV_SOURCE_DIR")) / "samples",
                                                                 fs::path(std::getenv("ZV_ROOT")) / "samples-a4");
  ASSERT_FALSE(samples.empty());
  ToolRun install = Tool("install --samples " + samples.string());
  ASSERT_EQ(install.status, 0) << install.out;
  const fs::path ini = zv::MapPath(
      std::string_view("C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZAVRO ZV-P4500 VKX\\ZVP4500.INI"));
  ASSERT_TRUE(fs::exists(ini));
  std::ofstream(ini, std::ios::app) << "\r\n[zvjcmod]\r\nForm=render\r\n";
  fs::remove(PortFile());

  HANDLE printer = nullptr;
  std::u16string name = u"ZV-P4500";
  ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
  DOC_INFO_1W di{const_cast<LPWSTR>(u"two pages"), nullptr, nullptr};
  const DWORD jobId = StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&di));
  void* job = SplStartDoc(printer, jobId);
  ASSERT_NE(job, nullptr);
  EXPECT_TRUE(Deliver(job, SettingsBlock(0x11, SampleSettings())));
  for (int p = 1; p <= 2; ++p) {
    ASSERT_TRUE(SplStartPage(job)) << p;
    ASSERT_TRUE(Deliver(job, Page(p))) << p;
    EXPECT_TRUE(SplEndPage(job)) << p;
  }
  SplEndDoc(job);
  EXPECT_FALSE(FindJob(job)->Failed());
  SplClose(job);
  EXPECT_TRUE(EndDocPrinter(printer));
  ClosePrinter(printer);

  std::ifstream in(PortFile(), std::ios::binary);
  const std::string port{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(port.empty());
  // The frame: the RKP header first, the trailer's page count right after
  // the printer data (binary records, so the tool's line view shows it
  // inside them; it is checked in the capture).
  EXPECT_EQ(port.rfind("\x1b\x01@RKP \n@RKP SJ ID=", 0), 0u) << port.substr(0, 80);
  const size_t pages = port.find("@RKP JI PAGES=\"2\"\n");
  EXPECT_NE(pages, std::string::npos);
  EXPECT_EQ(port.find("#JC "), std::string::npos) << "the transcript form wrote lines";
  ToolRun d = Tool("dump-port " + PortFile().string());
  EXPECT_EQ(d.status, 0) << d.out;
  EXPECT_NE(d.out.find("header: @RKP SJ ID="), std::string::npos) << d.out;
  EXPECT_NE(d.out.find(", 1 job\n"), std::string::npos) << d.out;
  EXPECT_NE(d.out.find("end: @RKP EJ "), std::string::npos) << d.out;

  // Between them, the printer data of one job of two pages, each page's grey
  // planes decoding to the bar of its width.
  const std::vector<Record> records = Records(port);
  std::string sequence;
  for (const Record& r : records)
    if (sequence.size() < 4 || sequence.substr(sequence.size() - 4) != r.tag) sequence += r.tag;
  EXPECT_EQ(sequence, "ZOJBZOCBZOPGZOBDZOPEZOPGZOBDZOPEZOJE");
  ASSERT_FALSE(records.empty());
  const size_t lastRecord = port.rfind("ZOJE");
  EXPECT_LT(lastRecord, pages) << "the trailer follows the printer data";

  int page = 0;
  uint32_t rowBytes = 0, bandRows = 0;
  std::vector<int> barRows(3, 0), barTop(3, -1);
  for (const Record& r : records) {
    if (r.tag == "ZOPG") {
      ++page;
      ASSERT_GE(r.body.size(), 26u);
      rowBytes = zv::le::get16(r.body.data(), 8);
      bandRows = zv::le::get16(r.body.data(), 10);
      ASSERT_GT(rowBytes, 0u);
      ASSERT_EQ(bandRows, 64u);
      continue;
    }
    if (r.tag != "ZOBD" || page < 1 || page > 2) continue;
    const uint32_t band = zv::le::get32(r.body.data(), 0), plane = zv::le::get32(r.body.data(), 4),
                   compressed = zv::le::get32(r.body.data(), 8), size = zv::le::get32(r.body.data(), 12);
    SCOPED_TRACE("page " + std::to_string(page) + " band " + std::to_string(band));
    EXPECT_EQ(plane, 4u);  // a grey page: its one plane
    ASSERT_GE(size, 128u);
    ASSERT_LE(16 + size_t(size), r.body.size());
    const uint8_t* buf = r.body.data() + 16;
    std::vector<uint8_t> values;
    if (compressed) {
      zvtest::DecodedPlane dp = zvtest::DecodePlane(buf, buf + 128, size - 128, rowBytes, 64, rowBytes * 64);
      ASSERT_EQ(dp.error, "");
      values = dp.values;
    } else {
      ASSERT_EQ(size, 128 + rowBytes * 64);
      values.assign(buf + 128, buf + size);
    }
    // A4 is a substituted paper of the installed model: the sheet goes long
    // edge first and page point (x, y) lands on engine pixel
    // (6,817 + 20 - y, x + 20). The bar's 100 rows become columns 6,438 to
    // 6,537 and its width the engine rows from 220 on.
    for (uint32_t y = 0; y < 64; ++y) {
      const uint8_t* row = values.data() + size_t(y) * rowBytes;
      if (row[6480] != 0) continue;
      ++barRows[page];
      uint32_t first = 6480, end = 6480;
      while (first > 0 && row[first - 1] == 0) --first;
      while (end < rowBytes && row[end] == 0) ++end;
      EXPECT_EQ(first, 6438u);
      EXPECT_EQ(end, 6538u);
      if (barTop[page] < 0) barTop[page] = int(band * 64 + y);
    }
  }
  EXPECT_EQ(page, 2);
  EXPECT_EQ(barTop[1], 220);
  EXPECT_EQ(barTop[2], 220);
  EXPECT_EQ(barRows[1], 400);
  EXPECT_EQ(barRows[2], 800);
}

}  // namespace
}  // namespace zv::spl::test
