// End to end on the installed sample printer through the host tool: the text
// page printed with the printer's fonts (zvhost print --printer-fonts) has
// its lines in the fixture face "ZAVRO Sans serif" recorded as text runs of
// the model's printer fonts, whose codes are the lines' cp1252 bytes (as
// iconv converts them); without the option the same page has no run. The
// job with printer fonts also prints through the spooler to the port.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "render/spoolstream/reader.h"
#include "spool/tests/tool_run.h"

namespace {

namespace fs = std::filesystem;
namespace ss = zv::spoolstream;
using zv::spl::test::Tool;
using zv::spl::test::ToolRun;

ToolRun Host(const std::string& args) { return Tool(args); }

std::string Devmode() {
  const char* src = std::getenv("ZV_SOURCE_DIR");
  return " --devmode " + (fs::path(src ? src : ".") / "samples/printer/ZV-P4500.devmode").string();
}

std::string Cp1252(const std::string& utf8) {
  iconv_t cd = iconv_open("CP1252", "UTF-8");
  EXPECT_NE(iconv_t(-1), cd);
  std::string in = utf8, out(utf8.size(), '\0');
  char* ip = in.data();
  char* op = out.data();
  size_t il = in.size(), ol = out.size();
  EXPECT_NE(size_t(-1), iconv(cd, &ip, &il, &op, &ol));
  iconv_close(cd);
  out.resize(out.size() - ol);
  return out;
}

std::vector<ss::TextBody> TextRuns(const fs::path& stream) {
  std::ifstream f(stream, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<ss::TextBody> runs;
  ss::SpoolStreamReader r(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  ss::SpoolRecord rec;
  while (r.Next(&rec) == ss::SpoolStreamReader::Step::Record)
    if (auto* t = std::get_if<ss::TextBody>(&rec.body)) runs.push_back(*t);
  EXPECT_EQ(bytes.size(), r.offset());
  EXPECT_FALSE(bytes.empty());
  return runs;
}

class TextPage : public ::testing::Test {
 protected:
  void SetUp() override {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(zv::Root(), ec)) fs::remove_all(e.path(), ec);
    ToolRun r = Host("install");
    ASSERT_EQ(0, r.status) << r.out;
  }
};

TEST_F(TextPage, PrinterFontLinesAreTextRunsOfCp1252Codes) {
  const fs::path with = zv::Root() / "fonts.zvs", without = zv::Root() / "glyphs.zvs";
  ToolRun r = Host("print ZV-P4500 --document text --printer-fonts --record " + with.string() + Devmode());
  ASSERT_EQ(0, r.status) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("Document 'text': 1 page(s)")) << r.out;
  const auto runs = TextRuns(with);
  // The page's three lines in the fixture face, in their order: asked
  // italic (font 7 slanted by the printer, font flag 0x01), asked bold (the
  // face's bold font 8, flag 0x02), and the plain printer-font line (font 7).
  const struct {
    int selector;
    uint8_t flags;
    const char* text;
  } expected[] = {{7, 0x01, "ZAVRO Sans serif asked italic (simulated slant)"},
                  {8, 0x02, "ZAVRO Sans serif asked bold (simulated)"},
                  {7, 0x00, "Printer font line: ZAVRO Sans serif, Grüße €"}};
  ASSERT_EQ(std::size(expected), runs.size());
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(expected[i].text);
    EXPECT_EQ(expected[i].selector, runs[i].fontSelector);
    EXPECT_EQ(expected[i].flags, runs[i].fontFlags);
    EXPECT_EQ(0, runs[i].escapement);
    const std::string codes = Cp1252(expected[i].text);
    ASSERT_EQ(codes.size(), runs[i].glyphs.size());
    for (size_t k = 0; k < codes.size(); ++k) {
      EXPECT_EQ(uint8_t(codes[k]), runs[i].glyphs[k].code) << k;
      if (k) { EXPECT_GT(runs[i].glyphs[k].pos.x, runs[i].glyphs[k - 1].pos.x) << k; }  // along the baseline
    }
  }

  r = Host("print ZV-P4500 --document text --record " + without.string() + Devmode());
  ASSERT_EQ(0, r.status) << r.out;
  EXPECT_TRUE(TextRuns(without).empty());

  // To the port through the spooler hook and the job-control stand-in.
  r = Host("print ZV-P4500 --document text --printer-fonts" + Devmode());
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("Document 'text': 1 page(s) printed on 'ZV-P4500'")) << r.out;
  // The option goes with the records mode only.
  r = Host("print ZV-P4500 --document text --printer-fonts --mode banding" + Devmode());
  EXPECT_EQ(1, r.status) << r.out;
}

}  // namespace
