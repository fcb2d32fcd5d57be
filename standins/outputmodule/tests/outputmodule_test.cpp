// The output-module stand-in: its ordinal-12 record and its page files, read
// back with ImageMagick.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/output_stream.h"
#include "output/band/plane_compress.h"
#include "output/player/output_module.h"
#include "platform/base/tests/shell_output.h"
#include "platform/module/module.h"

namespace {

namespace fs = std::filesystem;


// Drives the output-module library through its named exports, the way a host would, and checks
// what it produces. The fixture makes one handle from a settings record and an INI path and a
// second from an output stream, and OmStartJob joins them into the job that the tests feed.
// Results come back by two routes: picture files, which ImageMagick turns into raw grey bytes, and
// stream bytes, which Sink gathers in g_out. The stream has to be flushed before g_out is read,
// and g_out cleared to drop what earlier calls wrote. VkxForm reruns the same set-up with another
// INI section.
std::vector<uint8_t> g_out;
// Takes the whole buffer at once and reports its full length, so the stream never sees a short
// write.
BOOL Sink(HANDLE, LPVOID bytes, DWORD length, LPDWORD written) {
  g_out.insert(g_out.end(), static_cast<uint8_t*>(bytes), static_cast<uint8_t*>(bytes) + length);
  if (written) *written = length;
  return TRUE;
}

// Keeps the output as bytes, since raw pixels may hold zeros and values above 127.
std::vector<uint8_t> Shell(const std::string& command) {
  const std::string out = zv_test::ShellOutput(command);
  return std::vector<uint8_t>(out.begin(), out.end());
}

class OutputModule : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* b = std::getenv("ZV_BINARY_DIR");
    module_ = LoadLibraryA((fs::path(b ? b : ".") / "modules" / "zvvkxout.so").c_str());
    ASSERT_NE(module_, nullptr);
    // The process id keeps test processes running at the same time out of each other's folders.
    dir_ = fs::temp_directory_path() / ("zvom-test-" + std::to_string(getpid()));
    fs::create_directories(dir_ / "pages");
    ini_ = (dir_ / "driver.ini").string();
    // The unnamed stream closes at the end of this statement, so the INI is complete on disk
    // before OmCreate gets its path. Section() may use dir_, which is already set, and reaches a
    // derived fixture's override because this is not a constructor.
    std::ofstream(ini_) << "[zvvkxout]\r\n" << Section();
    OutputStreamOptions o{};
    o.callback = &Sink;
    ASSERT_EQ(OutputStreamCreate(&o, &stream_), 1);
    stream_->callbackUser = reinterpret_cast<HANDLE>(1);
    record_.assign(7420, 0);
    record_[700] = 0;  // +700 bit 2 clear: 8-bit planes
    // Sheet 100 x 200 pixels, landscape, at 300 dpi.
    record_[12] = 100;
    record_[16] = 200;
    record_[36] = 2;
    // Low byte first: 300 is 0x012C, so 0x2C goes to +652 and 0x01 to +653.
    record_[652] = 300 & 0xFF;
    record_[653] = 300 >> 8;
    auto create = Fn<zvout::PFN_OmCreate>("OmCreate");
    h1_ = create(1, record_.data(), ini_.c_str(), 0, 0, nullptr);
    h2_ = create(2, nullptr, nullptr, 0, 0, stream_);
    uint8_t start[24] = {};
    ASSERT_EQ(Fn<zvout::PFN_OmStartJob>("OmStartJob")(&job_, h1_, h2_, start, nullptr, nullptr), 0);
  }
  // Undoes SetUp in reverse: the job ends before its two handles go, and the library is unloaded
  // last because Fn looks up every export in it. g_out is global, so it is emptied after the
  // stream is closed and nothing reaches the next test.
  void TearDown() override {
    if (job_) Fn<zvout::PFN_OmEndJob>("OmEndJob")(job_);
    Fn<zvout::PFN_OmRelease>("OmRelease")(1, h1_);
    Fn<zvout::PFN_OmRelease>("OmRelease")(2, h2_);
    OutputStreamClose(stream_);
    g_out.clear();
    FreeLibrary(module_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  virtual std::string Section() { return "PageFiles=" + (dir_ / "pages").string() + "\r\n"; }
  // The caller vouches that F matches the export, as the cast checks nothing.
  template <class F>
  F Fn(const char* name) {
    return reinterpret_cast<F>(GetProcAddress(module_, name));
  }
  HMODULE module_ = nullptr;
  fs::path dir_;
  std::string ini_;
  OutputStream* stream_ = nullptr;
  std::vector<uint8_t> record_;
  intptr_t h1_ = 0, h2_ = 0;
  void* job_ = nullptr;
};

TEST_F(OutputModule, PageFilesHoldTheDecodedPlanes) {
  const uint32_t w = 16, rows = 64;
  // Row bytes 16, band height 64, 2 bands, page 13 x 100.
  const uint16_t band[9] = {16, 64, 2, 13, 100, 100, 100, 0, 0};
  // The geometry goes in before OmPageStart. Of the 16 bytes in a row only 13 are page columns,
  // and of band 1 only its first 36 rows lie on the 100-row page.
  Fn<zvout::PFN_OmPageRecord>("OmPageBand")(job_, band);
  ASSERT_EQ(Fn<zvout::PFN_OmPage>("OmPageStart")(job_, 0), 0);
  auto dataOut = Fn<zvout::PFN_OmDataOut4>("OmDataOut4");
  // Band 0 of the black plane compressed, band 1 raw.
  std::vector<uint8_t> plane0(w * rows), plane1(w * rows);
  // The 7 * i pattern runs through all 256 values before it repeats, so a shifted row or column
  // shows up in the comparison.
  for (uint32_t i = 0; i < plane0.size(); ++i) {
    plane0[i] = (i % w) < 4 ? 200 : 0;
    plane1[i] = uint8_t(i * 7);
  }
  // Room for 128 bytes of row lengths (64 rows of 2 bytes), 1024 bytes of data and 32 more that
  // CompressPlane is handed separately.
  std::vector<uint8_t> buf(128 + w * rows + 2 * w);
  const int32_t n = zv::out::CompressPlane(plane0.data(), w, rows, buf.data() + 128, w * rows,
                                           buf.data() + 128 + w * rows, buf.data(), 8, 1000, 0);
  ASSERT_GT(n, 0);
  ASSERT_EQ(dataOut(job_, 0, buf.data(), uint32_t(n) + 128, 4, 1), 0);
  std::vector<uint8_t> raw(128, 0);
  // Row lengths are 16-bit with the high byte first, so a raw row of 16 bytes is 0x00 0x10.
  for (uint32_t r = 0; r < rows; ++r) raw[2 * r + 1] = uint8_t(w);
  raw.insert(raw.end(), plane1.begin(), plane1.end());
  ASSERT_EQ(dataOut(job_, 1, raw.data(), uint32_t(raw.size()), 4, 0), 0);
  // The attribute plane of band 0 packed: pixel 1 of every row set.
  std::vector<uint8_t> packed(128 + 8 * rows, 0);
  // Each packed row occupies 8 bytes of the buffer, although its length entry says 2 (16 pixels /
  // 8). The highest bit is pixel 0, so 0x40 sets pixel 1.
  for (uint32_t r = 0; r < rows; ++r) {
    packed[2 * r + 1] = uint8_t(w / 8);
    packed[128 + 8 * r] = 0x40;
  }
  ASSERT_EQ(dataOut(job_, 0, packed.data(), uint32_t(packed.size()), 0, 0), 0);
  // A buffer that does not decode fails its call.
  std::vector<uint8_t> bad(128 + 8, 0xFF);
  // Row 0 claims 8 bytes, which are there; every other row claims 0xFFFF, far beyond the buffer.
  // The page must still end well after this refusal.
  bad[0] = 0;
  bad[1] = 8;
  EXPECT_LT(dataOut(job_, 1, bad.data(), uint32_t(bad.size()), 3, 1), 0);
  ASSERT_EQ(Fn<zvout::PFN_OmPage>("OmPageEnd")(job_, 0), 0);

  const std::string pgm = (dir_ / "pages" / "page001-plane4.pgm").string();
  EXPECT_EQ(Shell("identify -format '%w %h' " + pgm + " 2>&1"), (std::vector<uint8_t>{'1', '3', ' ', '1', '0', '0'}));
  const std::vector<uint8_t> grey = Shell("convert " + pgm + " -depth 8 gray:- 2>/dev/null");
  ASSERT_EQ(grey.size(), 13u * 100u);
  for (uint32_t y = 0; y < 100; ++y)
    for (uint32_t x = 0; x < 13; ++x) {
      // Picture row 70 is row 6 of band 1. Ink is inverted in the file, so 200 reads back as 55.
      const uint8_t ink = y < 64 ? plane0[y * w + x] : plane1[(y - 64) * w + x];
      ASSERT_EQ(grey[y * 13 + x], 255 - ink) << x << "," << y;
    }
  const std::vector<uint8_t> attr =
      Shell("convert " + (dir_ / "pages" / "page001-attr.pbm").string() + " -depth 8 gray:- 2>/dev/null");
  ASSERT_EQ(attr.size(), 13u * 100u);
  // PBM 1 is black: ImageMagick reads a set bit as 0.
  for (uint32_t y = 0; y < 64; ++y) EXPECT_EQ(attr[y * 13 + 1], 0) << y;
  EXPECT_EQ(attr[5], 255);
}

// A grey page (bands without an attribute plane) sends the engine's grey
// levels, 0 black and 255 white: the picture shows them as they stand, and a
// band the player left out is white paper, not black.
TEST_F(OutputModule, GreyPagePlaneIsWrittenAsItsGreyLevels) {
  const uint32_t w = 16, rows = 64;
  const uint16_t band[9] = {16, 64, 2, 13, 100, 100, 100, 0, 0};
  Fn<zvout::PFN_OmPageRecord>("OmPageBand")(job_, band);
  ASSERT_EQ(Fn<zvout::PFN_OmPage>("OmPageStart")(job_, 0), 0);
  // Band 1 only: white paper with a black bar in columns 4..7 of rows 10..19.
  std::vector<uint8_t> grey(w * rows, 255);
  for (uint32_t r = 10; r < 20; ++r)
    for (uint32_t x = 4; x < 8; ++x) grey[r * w + x] = 0;
  std::vector<uint8_t> buf(128 + w * rows + 2 * w);
  const int32_t n = zv::out::CompressPlane(grey.data(), w, rows, buf.data() + 128, w * rows,
                                           buf.data() + 128 + w * rows, buf.data(), 8, 1000, 0);
  ASSERT_GT(n, 0);
  ASSERT_EQ(Fn<zvout::PFN_OmDataOut4>("OmDataOut4")(job_, 1, buf.data(), uint32_t(n) + 128, 4, 1), 0);
  ASSERT_EQ(Fn<zvout::PFN_OmPage>("OmPageEnd")(job_, 0), 0);
  const std::vector<uint8_t> pic =
      Shell("convert " + (dir_ / "pages" / "page001-plane4.pgm").string() + " -depth 8 gray:- 2>/dev/null");
  ASSERT_EQ(pic.size(), 13u * 100u);
  for (uint32_t y = 0; y < 100; ++y)
    for (uint32_t x = 0; x < 13; ++x) {
      // Rows 10 to 19 of band 1 are page rows 74 to 83. Rows 0 to 63 belong to the band that was
      // not sent and must read 255.
      const bool bar = y >= 64 + 10 && y < 64 + 20 && x >= 4 && x < 8;
      ASSERT_EQ(pic[y * 13 + x], bar ? 0 : 255) << x << "," << y;
    }
  EXPECT_FALSE(fs::exists(dir_ / "pages" / "page001-attr.pbm"));
}

TEST_F(OutputModule, OrdinalTwelveRecordsTheBandWithItsGeometry) {
  const int32_t box[4] = {10, 0, 100, 64};
  std::vector<uint8_t> pixels(32, 0xAB);
  struct {
    uint32_t rowBytes, reserved;
    const void* pixels;
  } image{56, 0, pixels.data()};
  const uint32_t rowsRecord[4] = {0, 128, 14, 192};
  struct {
    uint16_t band, kind;
    uint32_t length, margin;
  } info{2, 0x500, 32, 3};
  // Pushes out what the job start wrote, so that the record begins at g_out[0].
  OutputStreamFlush(stream_);
  g_out.clear();
  ASSERT_EQ(Fn<zvout::PFN_OmBand>("OmBand")(job_, box, &image, 0, rowsRecord, &info), 0);
  OutputStreamFlush(stream_);
  ASSERT_GE(g_out.size(), 8u + 16 + 4 + 16 + 12 + 32);
  EXPECT_EQ(std::string(g_out.begin(), g_out.begin() + 4), "ZOFB");
  // Skips the tag and the 4 bytes after it. From here the box is at 0, the row bytes at 16, the
  // four row values at 20, the band info at 36 and the pixels at 48.
  const uint8_t* p = g_out.data() + 8;
  auto u32 = [&](size_t at) { return uint32_t(p[at] | p[at + 1] << 8 | p[at + 2] << 16 | uint32_t(p[at + 3]) << 24); };
  EXPECT_EQ(u32(0), 10u);
  EXPECT_EQ(u32(8), 100u);
  EXPECT_EQ(u32(16), 56u);
  EXPECT_EQ(u32(24), 128u);
  EXPECT_EQ(u32(32), 192u);
  EXPECT_EQ(p[36] | p[37] << 8, 2);
  EXPECT_EQ(p[38] | p[39] << 8, 0x500);
  EXPECT_EQ(u32(40), 32u);
  EXPECT_EQ(u32(44), 3u);
  EXPECT_EQ(p[48], 0xAB);
}

// The page-language form: VKX/Page print data instead of records. A page
// without forwarded band code is paper: its set-up (unit 72 / 300, the
// landscape sheet as it lies, 200 x 100, a page start of 0.2 inch, colour)
// and a form feed; band code that does not read fails its page; planes are
// not taken.
class VkxForm : public OutputModule {
 protected:
  std::string Section() override { return "Form=vkx\r\n"; }
};

TEST_F(VkxForm, WritesPrintDataAndRefusesWhatIsNotBandCode) {
  OutputStreamFlush(stream_);
  EXPECT_EQ(std::string(g_out.begin(), g_out.end()), "\x1B\x01@RKP EN LA=VKX/PAGE-COLOR\n");
  g_out.clear();
  auto start = Fn<zvout::PFN_OmPage>("OmPageStart");
  auto end = Fn<zvout::PFN_OmPage>("OmPageEnd");
  ASSERT_EQ(start(job_, 0), 0);
  ASSERT_EQ(end(job_, 0), 0);
  OutputStreamFlush(stream_);
  // The literals are split where a digit follows \x1D, because a hex escape would swallow it. 72 /
  // 300 gives 0.24 and 300 * 0.2 gives 60.
  EXPECT_EQ(std::string(g_out.begin(), g_out.end()),
            "\x1D" "0;0.24muE\x1D-1;200;100psE\x1D" "0poE\x1D" "60;60loE\x1D" "2pcsO\x0c");

  std::vector<uint8_t> plane(128 + 16, 0);
  EXPECT_LT(Fn<zvout::PFN_OmDataOut4>("OmDataOut4")(job_, 0, plane.data(), uint32_t(plane.size()), 4, 0), 0);

  ASSERT_EQ(start(job_, 0), 0);
  const int32_t box[4] = {0, 0, 216, 64};
  std::vector<uint8_t> pixels(32, 0xAB);
  struct {
    uint32_t rowBytes, reserved;
    const void* pixels;
  } image{864, 0, pixels.data()};
  const uint32_t rowsRecord[4] = {0, 0, 216, 64};
  struct {
    uint16_t band, kind;
    uint32_t length, margin;
  } info{0, 0x100, 32, 8};
  // The band is accepted here because its bytes are only stored; they are first read when the page
  // ends.
  ASSERT_EQ(Fn<zvout::PFN_OmBand>("OmBand")(job_, box, &image, 0, rowsRecord, &info), 0);
  g_out.clear();
  // The failed page must send nothing at all, not even its set-up or a form feed.
  EXPECT_LT(end(job_, 0), 0);
  OutputStreamFlush(stream_);
  EXPECT_TRUE(g_out.empty());
}

}  // namespace
