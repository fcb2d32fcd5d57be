// zvhost replay on the installed sample printer: a stream replayed into
// zvoutf (with zvrastk) reaches the printer's file port; a damaged stream or
// a record without a slot bridge fails the command and sends nothing.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <sys/wait.h>

#include "output/tests/plane_decoder.h"
#include "output/tests/player_fixture.h"
#include "render/spoolstream/writer.h"

extern char** environ;

namespace {

using namespace player_test;
namespace ss = zv::spoolstream;

int RunHost(std::vector<std::string> args) {
  const char* exe = std::getenv("ZVHOST");
  if (!exe) return -1;
  args.insert(args.begin(), exe);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // No leak check in the tool's process: the driver modules it unloads leave
  // their statics behind, which the checker reports at exit.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0) env.push_back(*e);
  env.push_back("ASAN_OPTIONS=detect_leaks=0");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, exe, nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// A stream of the sample printer's job settings, then `tail` written by `more`.
template <class F>
std::vector<uint8_t> Stream(F more) {
  std::vector<uint8_t> record(jsr::kSize, 0);
  jsr::InitRecord(std::span<uint8_t>(record.data(), jsr::kSize));
  jsr::Editor e(std::span<uint8_t>(record.data(), jsr::kSize));
  e.Text(jsr::kIniPath, jsr::kIniPathSize, "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZAVRO ZV-P4500 VKX\\ZVP4500.INI");
  e.Text(jsr::kPrinterName, jsr::kPrinterNameSize, "ZV-P4500");
  e.Text(jsr::kModelName, jsr::kModelNameSize, "ZVP4500");
  e.U32(jsr::kSheetWidth, 4760);
  e.U32(jsr::kSheetHeight, 6814);
  e.U16(jsr::kOrientation, 1);
  e.U16(jsr::kPaperCode, 9);
  e.U16(jsr::kCopies, 1);
  e.U16(jsr::kColor, 1);
  e.U16(jsr::kResolutionX, 600);
  e.U16(jsr::kResolutionY, 600);
  e.U16(jsr::kColorTableId, 99);
  e.U16(jsr::kUnitWidth, 600);
  e.U16(jsr::kUnitDivisor, 600);
  e.U32(jsr::kPrinterMemory, 64u << 20);
  ss::MemorySink sink;
  ss::SpoolStreamWriter w(&sink);
  w.Settings(ss::RecJobSettings, record);
  more(w);
  w.Flush();
  return sink.bytes;
}

class ReplayCommand : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* src = std::getenv("ZV_SOURCE_DIR");
    const std::filesystem::path samples = std::filesystem::path(src ? src : ".") / "samples";
    ASSERT_EQ(RunHost({"install", "--samples", samples.string()}), 0);
  }
  // Replays `stream`; the exit status and what reached the port.
  int Replay(const std::vector<uint8_t>& stream, std::string* port, const std::string& player = "") {
    const std::filesystem::path file = Host("C:\\replay.stream");
    WriteFile(file, Bytes(stream.begin(), stream.end()));
    std::error_code ec;
    std::filesystem::remove(Host("C:\\ZVOutput\\ZV-P4500.prn"), ec);  // a file port appends
    std::vector<std::string> args = {"replay", "ZV-P4500", file.string()};
    if (!player.empty()) args.insert(args.end(), {"--player", player});
    const int rc = RunHost(args);
    *port = std::filesystem::exists(Host("C:\\ZVOutput\\ZV-P4500.prn")) ? ReadText(Host("C:\\ZVOutput\\ZV-P4500.prn"))
                                                                        : "";
    return rc;
  }
};

TEST_F(ReplayCommand, PrinterDataReachesThePort) {
  std::string port;
  const auto stream = Stream([](ss::SpoolStreamWriter& w) { w.PassThrough(std::vector<uint8_t>{'H', 'E', 'L', 'O'}); });
  ASSERT_EQ(Replay(stream, &port), 0);
  EXPECT_NE(port.find("HELO"), std::string::npos);
}

std::string Shell(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

TEST_F(ReplayCommand, PreviewPageDrawsGlyphsImagesAndBlits) {
  const std::vector<uint8_t> rows(2 * 16, 0xFF);
  std::vector<uint8_t> px(64 * 64);
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i);
  const auto stream = Stream([&](ss::SpoolStreamWriter& w) {
    w.PageStart();
    w.MonoBitmap(3, {100, 100}, 16, 16, rows);  // stored in the cache and drawn
    w.MonoBitmapRef(3, {200, 100});             // drawn from the cache
    w.MonoBitmap(9, {0, 600}, 300, 2, std::vector<uint8_t>(38 * 2, 0xFF));  // too wide for the cache
    ss::ImagePartSpec grey;
    grey.format = 3;
    grey.width = 64;
    grey.height = 64;
    grey.stride = 64;
    grey.data = px;
    const ss::Rect src{0, 0, 64, 64};
    w.Image(0xCCCC, {300, 300, 364, 364}, &src, &grey);
    w.Image(0x0000, {400, 400, 500, 450});  // a black blit
    w.PageEnd();
  });
  const std::filesystem::path file = Host("C:\\preview.stream");
  WriteFile(file, Bytes(stream.begin(), stream.end()));
  const std::filesystem::path dir = Host("C:\\preview");
  ASSERT_EQ(RunHost({"replay", "ZV-P4500", file.string(), "--preview", dir.string()}), 0);
  const std::string bmp = (dir / "page001.bmp").string();
  // Read back with ImageMagick: the page of the engine (4,760 x 6,814 and a
  // border of 20 pixels each side at 600 dpi), white where nothing was drawn.
  EXPECT_EQ(Shell("identify -format '%m %w %h' " + bmp + " 2>&1"), "BMP3 4800 6854");
  auto pixel = [&](int x, int y) {
    const std::string v = Shell("convert " + bmp + " -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y) +
                                " -depth 8 gray:- 2>/dev/null");
    return v.size() == 1 ? int(uint8_t(v[0])) : -1;
  };
  EXPECT_EQ(pixel(20 + 100, 20 + 100), 0);        // the stored glyph
  EXPECT_EQ(pixel(20 + 115, 20 + 115), 0);
  EXPECT_EQ(pixel(20 + 116, 20 + 100), 255);      // right of it
  EXPECT_EQ(pixel(20 + 200, 20 + 100), 0);        // the cached reference
  EXPECT_EQ(pixel(20 + 299, 20 + 601), 0);        // the 300-pixel glyph, drawn uncached
  EXPECT_EQ(pixel(20 + 305, 20 + 301), 69);       // image pixel (5, 1) = 64 + 5
  EXPECT_EQ(pixel(20 + 363, 20 + 363), 255);      // image pixel (63, 63) = 4095 & 255
  EXPECT_EQ(pixel(20 + 400, 20 + 400), 0);        // the blit
  EXPECT_EQ(pixel(20 + 499, 20 + 449), 0);
  EXPECT_EQ(pixel(20 + 500, 20 + 450), 255);
  EXPECT_EQ(pixel(10, 10), 255);
  // The PNG beside it holds the same pixels.
  const std::string png = (dir / "page001.png").string();
  EXPECT_EQ(Shell("identify -format '%m %w %h' " + png + " 2>&1"), "PNG 4800 6854");
  const std::string crop = " -crop 700x700+0+0 -depth 8 gray:- 2>/dev/null";
  const std::string fromBmp = Shell("convert " + bmp + crop), fromPng = Shell("convert " + png + crop);
  EXPECT_EQ(fromBmp.size(), 700u * 700u);
  EXPECT_TRUE(fromBmp == fromPng);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);  // two page images of 30 MB
}

// The page printed (not previewed): the port holds the job, the page and its
// DataOut4 records (the output-module stand-in's "ZOBD"), and every
// compressed plane decodes with the tests' plane decoder.
TEST_F(ReplayCommand, PrintedPageHoldsPlanesThatDecode) {
  const std::vector<uint8_t> rows(2 * 16, 0xFF);
  const auto stream = Stream([&](ss::SpoolStreamWriter& w) {
    w.PageStart();
    w.MonoBitmap(3, {100, 100}, 16, 16, rows);
    w.MonoBitmapRef(3, {200, 130});
    w.Image(0x0000, {1000, 150, 1400, 300});
    w.PageEnd();
  });
  std::string port;
  ASSERT_EQ(Replay(stream, &port), 0);
  auto u32 = [&](size_t at) {
    return uint32_t(uint8_t(port[at])) | uint32_t(uint8_t(port[at + 1])) << 8 | uint32_t(uint8_t(port[at + 2])) << 16 |
           uint32_t(uint8_t(port[at + 3])) << 24;
  };
  uint32_t rowBytes = 0;
  int bands = 0;
  std::string tags;
  for (size_t at = 0; at + 8 <= port.size();) {
    const std::string tag = port.substr(at, 4);
    const uint32_t n = u32(at + 4);
    ASSERT_LE(at + 8 + n, port.size()) << tag;
    const size_t body = at + 8;
    if (tags.empty() || tags.substr(tags.size() - 4) != tag) tags += tag;
    if (tag == "ZOPG") rowBytes = uint32_t(uint8_t(port[body + 8])) | uint32_t(uint8_t(port[body + 9])) << 8;
    if (tag == "ZOBD") {
      const uint32_t band = u32(body), plane = u32(body + 4), compressed = u32(body + 8), size = u32(body + 12);
      SCOPED_TRACE("band " + std::to_string(band));
      EXPECT_EQ(plane, 4u);  // a grey page: the black plane
      ASSERT_GT(rowBytes, 0u);
      ASSERT_GE(size, 128u);
      if (compressed) {
        const auto* buf = reinterpret_cast<const uint8_t*>(port.data() + body + 16);
        zvtest::DecodedPlane d = zvtest::DecodePlane(buf, buf + 128, size - 128, rowBytes, 64, rowBytes * 64);
        EXPECT_EQ(d.error, "");
        EXPECT_TRUE(std::any_of(d.values.begin(), d.values.end(), [](uint8_t v) { return v != 0; }));
      } else {
        EXPECT_EQ(size, 128 + rowBytes * 64);
      }
      ++bands;
    }
    at = body + n;
  }
  EXPECT_EQ(tags, "ZOJBZOCBZOPGZOBDZOPEZOJE");
  EXPECT_GE(bands, 2);
}

TEST_F(ReplayCommand, BadStreamsFailAndSendNothing) {
  std::string port;
  // Cut inside the pass-through record.
  auto stream = Stream([](ss::SpoolStreamWriter& w) { w.PassThrough(std::vector<uint8_t>{'H', 'E', 'L', 'O'}); });
  stream.resize(stream.size() - 3);
  EXPECT_EQ(Replay(stream, &port), 3);
  EXPECT_EQ(port.find("HELO"), std::string::npos);
  // A text run: its glyphs need a font source, so it is reported.
  stream = Stream([](ss::SpoolStreamWriter& w) {
    w.PassThrough(std::vector<uint8_t>{'H', 'E', 'L', 'O'});
    ss::TextSpec t;
    t.glyphs.push_back({65, {10, 10}});
    w.Text(t);
  });
  EXPECT_EQ(Replay(stream, &port), 3);
  EXPECT_EQ(port.find("HELO"), std::string::npos);
  // Not a stream at all; an unknown player.
  EXPECT_EQ(Replay(std::vector<uint8_t>{0x13, 0, 0, 0}, &port), 2);
  EXPECT_EQ(Replay(stream, &port, "zvoutx"), 1);
}

}  // namespace
