// Stamps on the print path end to end: `zvhost print ZV-P4500 --document
// FILE --security-text ID` chooses the security text in a UI core of the
// job's DEVMODE as the stamp dialogs do, the driver's rebuilt DEVMODE
// carries its record into the job's settings (read back from the spooler
// hook's kept settings file and drawn by `zvhost stamp-render --export`),
// and the job-control stand-in's rendering form plays the page through the
// colour player, whose tint block (zvui's stamp bitmap through the tint
// module stand-in, pattern 0: a stamp pixel that is not white) reaches the
// engine: the output-module stand-in's black plane, read back by
// ImageMagick, carries the repeated text's ink besides the document's
// rectangle. The sample model is installed with function 992 at item 2 (its
// current item is the DEVMODE's tint-layer mode) and pattern files.
// Stamps the driver drops, and stamps that do not exist, are refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/stamp_record.h"
#include "platform/base/files.h"
#include "platform/base/tests/shell_output.h"
#include "spool/tests/spool_fixture.h"
#include "spool/tests/tool_run.h"

namespace zv::spl::test {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

fs::path DriverFolder() {
  return zv::MapPath(std::string_view("C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZAVRO ZV-P4500 VKX"));
}

// The sample installed from a copy of the samples whose model has function
// 992 (the tint layer's mode) at item 2.
bool TintInstalledRoot() {
  return FreshRootFrom("installed-tint", [] {
    const fs::path samples = fs::path(std::getenv("ZV_ROOT")) / "samples";
    std::error_code ec;
    fs::copy(fs::path(std::getenv("ZV_SOURCE_DIR")) / "samples", samples, fs::copy_options::recursive, ec);
    if (ec) return false;
    const fs::path model = samples / "model" / "ZVP4500C.XML";
    std::string xml = ReadAll(model);
    const size_t at = xml.find("    <F a=\"210\"");
    if (at == std::string::npos) return false;
    xml.insert(at, "    <F a=\"992\" n=\"0\" j=\"9920\" h=\"m\"><E a=\"2\" A=\"l\" j=\"9921\"/></F>\n");
    std::ofstream(model, std::ios::binary | std::ios::trunc) << xml;
    ToolRun r = Tool("install --samples " + samples.string());
    EXPECT_EQ(r.status, 0) << r.out;
    fs::remove_all(samples, ec);
    return r.status == 0;
  });
}

// Ink (1) or not (0) of a picture as ImageMagick decodes it: a plane picture
// (ink dark) or the export's result (anything not white).
struct Ink {
  long width = 0, height = 0;
  std::vector<uint8_t> at;  // row by row
  uint8_t operator()(long x, long y) const { return at[size_t(y * width + x)]; }
};
Ink ReadInk(const fs::path& file, int threshold) {
  Ink ink;
  const std::string size = zv_test::ShellOutput("identify -ping -format '%w %h' '" + file.string() + "' 2>/dev/null");
  if (std::sscanf(size.c_str(), "%ld %ld", &ink.width, &ink.height) != 2) return Ink{};
  const std::string grey = zv_test::ShellOutput("convert '" + file.string() + "' -depth 8 gray:- 2>/dev/null");
  if (grey.size() != size_t(ink.width * ink.height)) return Ink{};
  ink.at.resize(grey.size());
  for (size_t i = 0; i < grey.size(); ++i) ink.at[i] = uint8_t(grey[i]) < threshold;
  return ink;
}

// The security text record the job carries, from the spooler hook's kept
// settings file: the record of the stamp's id and class after the version
// and record-size words of a stamp record.
std::string JobStampRecord(const fs::path& work, int id) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(work, ec)) {
    const std::string b = ReadAll(e.path());
    for (size_t at = 0; at + StampRecord::kSize <= b.size(); ++at) {
      auto u32 = [&](size_t o) {
        return uint32_t(uint8_t(b[at + o])) | uint32_t(uint8_t(b[at + o + 1])) << 8 |
               uint32_t(uint8_t(b[at + o + 2])) << 16 | uint32_t(uint8_t(b[at + o + 3])) << 24;
      };
      if (u32(StampRecord::kVersionOff) != StampRecord::kVersion || u32(StampRecord::kRecordSizeOff) != StampRecord::kSize)
        continue;
      if ((u32(StampRecord::kId) & 0xFFFF) == uint32_t(id) && (u32(StampRecord::kRecordClass) & 0xFFFF) == 2)
        return b.substr(at, StampRecord::kSize);
    }
  }
  return {};
}

class PrintStampEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("identify -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick not installed";
    ASSERT_TRUE(TintInstalledRoot());
    root_ = std::getenv("ZV_ROOT");
    pictures_ = root_ / "pages";
    fs::create_directories(pictures_);
    std::ofstream(DriverFolder() / "ZVP4500.INI", std::ios::app)
        << "\r\n[zvjcmod]\r\nForm=render\r\n[zvvkxout]\r\nPageFiles=" << pictures_.string() << "\r\n";
    // The pattern files of patterns 0 (no blocks) and 1 (every bit set, so
    // that the block is the stamp's ink).
    std::ofstream(DriverFolder() / "ZVTIN000.PTN", std::ios::binary);
    std::ofstream(DriverFolder() / "ZVTIN001.PTN", std::ios::binary) << std::string(512 * 512, '\xFF');
    document_ = root_ / "mark";
    std::ofstream(document_) << "page\nrectangle 100 100 200 200\nendpage\n";
  }
  void TearDown() override {
    std::error_code ec;
    if (!HasFailure()) fs::remove_all(root_, ec);
  }
  fs::path root_, pictures_, document_;
};

long InkOf(const Ink& ink) {
  long n = 0;
  for (uint8_t v : ink.at) n += v;
  return n;
}

// The ink of a picture repeated from the origin over a sheet of w x h: row
// y of the sheet holds row y % height of the picture w / width times whole
// and then its first w % width pixels.
long TiledInk(const Ink& tile, long w, long h) {
  std::vector<long> row(size_t(tile.height));
  for (long y = 0; y < tile.height; ++y) {
    long whole = 0, part = 0;
    for (long x = 0; x < tile.width; ++x) {
      whole += tile(x, y);
      if (x < w % tile.width) part += tile(x, y);
    }
    row[size_t(y)] = w / tile.width * whole + part;
  }
  long n = 0;
  for (long y = 0; y < h; ++y) n += row[size_t(y % tile.height)];
  return n;
}

TEST_F(PrintStampEndToEnd, SecurityTextsReachTheJobAndItsTintBlock) {
  // The document alone: the rectangle's outline.
  ToolRun r = Tool("print ZV-P4500 --document " + document_.string());
  ASSERT_EQ(r.status, 0) << r.out;
  const long plain = InkOf(ReadInk(pictures_ / "page001-plane4.pgm", 128));
  EXPECT_GT(plain, 300);
  EXPECT_LT(plain, 1000);
  const struct {
    int id;  // the sample's built-in security texts
    int layout;
    const char16_t* text;
    long side;  // of the tint block's request, 0: the page
  } cases[] = {{1, 2, u"Do Not Copy", 0}, {2, 3, u"Internal Use Only", 2048}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    fs::remove_all(pictures_);
    fs::create_directories(pictures_);
    r = Tool("print ZV-P4500 --document " + document_.string() + " --keep-files --security-text " +
             std::to_string(c.id));
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string said = "Work files kept in ";
    const size_t at = r.out.find(said);
    ASSERT_NE(at, std::string::npos) << r.out;
    const fs::path work = r.out.substr(at + said.size(), r.out.find('\n', at) - at - said.size());
    const std::string record = JobStampRecord(work, c.id);
    fs::remove_all(work);
    ASSERT_EQ(record.size(), StampRecord::kSize) << "the job's settings carry the security text";
    EXPECT_EQ(c.layout, uint8_t(record[StampRecord::kLayout]));
    const std::u16string text(c.text);
    EXPECT_EQ(0, std::memcmp(record.data() + StampRecord::kText, text.data(), 2 * text.size()));
    // The export draws the job's record as the tint block asks it (the
    // sheet, or the tile, top row first, 8 bits).
    const fs::path recordFile = root_ / "job-stamp.bin";
    std::ofstream(recordFile, std::ios::binary | std::ios::trunc) << record;
    const long w = c.side ? c.side : 4762, h = c.side ? c.side : 6817;
    const fs::path out = root_ / "export.png";
    r = Tool("stamp-render --export --printer ZV-P4500 --record " + recordFile.string() + " --page " +
             std::to_string(w) + "x-" + std::to_string(h) + " --bits 8 --out " + out.string());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(std::to_string(w) + " x " + std::to_string(h) + " (top row first), 8 bits"), std::string::npos)
        << r.out;
    const Ink block = ReadInk(out, 255);
    ASSERT_GT(block.width, 0);
    EXPECT_GT(InkOf(block), 100000) << "the stamp's text";
    // The block lies over the page in the player's bands, which the engine
    // turns a quarter: the export's picture repeated over the sheet from its
    // origin (once for the page-sized text, the tile for the other). The
    // page-sized block carries all of the text's ink and the outline at most
    // besides; the tiles' ink lies within a few per cent of the sum (where
    // the sheet's edges cut the tiles). A block addressed with the upright
    // sheet's sizes lost about a third of either.
    const long repeated = TiledInk(block, 4762, 6817);
    const long page = InkOf(ReadInk(pictures_ / "page001-plane4.pgm", 128));
    if (c.layout == 2) {
      EXPECT_GE(page, repeated);
      EXPECT_LE(page, repeated + plain);
    } else {
      EXPECT_NEAR(double(page), double(repeated), repeated * 0.05);
    }
  }
  // A user stamp (the tile's record stored as one) is chosen the same way.
  r = Tool("stamps ZV-P4500 --security-text --add Mine --from " + (root_ / "job-stamp.bin").string());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("added 769 'Mine'"), std::string::npos) << r.out;
  fs::remove_all(pictures_);
  fs::create_directories(pictures_);
  r = Tool("print ZV-P4500 --document " + document_.string() + " --keep-files --security-text 769");
  ASSERT_EQ(r.status, 0) << r.out;
  const size_t at = r.out.find("Work files kept in ");
  ASSERT_NE(at, std::string::npos) << r.out;
  const fs::path work = r.out.substr(at + 19, r.out.find('\n', at) - at - 19);
  const std::string record = JobStampRecord(work, 769);
  fs::remove_all(work);
  ASSERT_EQ(record.size(), StampRecord::kSize) << "the job's settings carry the user stamp";
  EXPECT_EQ(3, uint8_t(record[StampRecord::kLayout]));
  EXPECT_GT(InkOf(ReadInk(pictures_ / "page001-plane4.pgm", 128)), plain + 100000);
}

// A stamp the driver drops for the job's colour mode is refused with the
// reason, as are stamps the printer does not have; nothing is printed.
TEST_F(PrintStampEndToEnd, StampsTheDriverDropsAreRefused) {
  const struct {
    std::string options;
    const char* says;
  } cases[] = {
      {"--watermark 1", "the printer's settings do not keep --watermark 1: in a colour job the driver keeps only a "
                        "watermark of colour item 0 of function 213, and this one has item 1"},
      {"--security-text 1 --monochrome",
       "the printer's settings do not keep --security-text 1: in a greyscale job the driver keeps only a security "
       "text not of colour item 3 of function 811, and this one has item 3"},
      {"--watermark 9", "--watermark 9: 'ZV-P4500' has no such stamp (zvhost stamps ZV-P4500 lists them)"},
      {"--security-text 0", "--security-text must be a number from 1 to 32767"},
  };
  for (const auto& c : cases) {
    ToolRun r = Tool("print ZV-P4500 --document " + document_.string() + " " + c.options);
    EXPECT_NE(r.status, 0) << c.options;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("printed on"), std::string::npos) << r.out;
  }
  // The black watermark is kept.
  ToolRun r = Tool("print ZV-P4500 --document " + document_.string() + " --watermark 3");
  EXPECT_EQ(r.status, 0) << r.out;
}

}  // namespace
}  // namespace zv::spl::test
