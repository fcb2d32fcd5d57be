// zvoutm forwards its engine's bands to the output module unchanged: the
// fixture page replayed through zvoutm with the command-stream engine
// (zvrastc) leaves at the port one "ZOFB" record for every host call of the
// engine, band code that the stream tool's reader checks and paints. The
// painted page equals the page zvoutf previews for the same stream.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "output/tests/host_run.h"
#include "output/tests/replay_page.h"
#include "tools/streamdump/paint.h"
#include "tools/streamdump/transcript.h"

namespace {

using namespace player_test;

// The engine's host calls rebuilt from the forwarded records, in the
// transcript form the stream tool reads (the engine host's --calls file):
// a note of the page geometry, a page-open note at each "ZOPG", one call
// record for each "ZOFB" (an announcement carries no data: the stand-in
// fills the data it was not given with zeros) and the page-end notes at
// each "ZOPE".
struct Forwarded {
  std::vector<uint8_t> transcript{'Z', 'V', 'C', 'A', 'L', 'L', 'S', '1'};
  std::map<uint16_t, size_t> kinds;  // call kind -> records
  size_t records = 0;
  int32_t width = 0, bandHeight = 0, margin = -1;
  std::string error;

  void Record(uint16_t kind, uint16_t sub, const uint8_t* data, uint32_t length, bool hasData) {
    for (uint32_t v : {uint32_t{kind}, uint32_t{sub}, length & 0xFFFF, length >> 16, hasData ? 1u : 0u, 0u}) {
      transcript.push_back(uint8_t(v));
      transcript.push_back(uint8_t(v >> 8));
    }
    if (hasData) transcript.insert(transcript.end(), data, data + length);
  }
  void Note(uint16_t code, std::vector<int32_t> values) {
    std::vector<uint8_t> b;
    for (int32_t v : values)
      for (int i = 0; i < 4; ++i) b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    Record(0xFFFF, code, b.data(), uint32_t(b.size()), true);
  }
};

Forwarded Collect(const std::string& port, int32_t lastY) {
  Forwarded f;
  bool geometry = false;
  for (const PortRecord& r : PortRecords(port)) {
    if (r.tag == "ZOPG") {
      // The geometry note comes first, from the page's first band.
      if (!geometry) {
        for (const PortRecord& b : PortRecords(port))
          if (b.tag == "ZOFB" && b.body.size() >= 48) {
            f.width = int32_t(U32(b.body, 28));
            f.bandHeight = int32_t(U32(b.body, 32) - U32(b.body, 24));
            f.margin = int32_t(U32(b.body, 44));
            break;
          }
        // The engine's page is one pixel wider than the band (its last
        // column is the band width), as zvoutf's is.
        f.Note(1, {f.width, lastY, f.bandHeight, 0});
        geometry = true;
      }
      f.Note(2, {0, 0});  // page kind 0, opened
    } else if (r.tag == "ZOFB") {
      if (r.body.size() < 48) {
        f.error = "short ZOFB record";
        break;
      }
      const uint16_t band = U16(r.body, 36), kind = U16(r.body, 38);
      const uint32_t length = U32(r.body, 40);
      if (r.body.size() != 48 + size_t(length)) {
        f.error = "ZOFB data of " + std::to_string(r.body.size() - 48) + " bytes for length " + std::to_string(length);
        break;
      }
      ++f.kinds[kind];
      ++f.records;
      // zvrastc names no box: the whole band goes with every call.
      if (U32(r.body, 0) != 0 || U32(r.body, 4) != 0 || int32_t(U32(r.body, 8)) != f.width ||
          int32_t(U32(r.body, 12)) != f.bandHeight)
        f.error = "a box other than the whole band";
      f.Record(kind, band, r.body.data() + 48, length, kind != 0x101);
    } else if (r.tag == "ZOPE") {
      f.Note(5, {0});
      f.Note(8, {0});
    }
  }
  return f;
}

class ReplayForward : public ::testing::Test {
 protected:
  static constexpr const char* kDriverFolder = "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZAVRO ZV-P4500 VKX";
  static void SetUpTestSuite() {
    const char* src = std::getenv("ZV_SOURCE_DIR");
    const std::filesystem::path samples = std::filesystem::path(src ? src : ".") / "samples";
    ASSERT_EQ(RunHost({"install", "--samples", samples.string()}), 0);
    // zvoutm with the command-stream engine: both beside the sample's
    // modules, the driver INI's engine switched to zvrastc for this printer.
    const char* bin = std::getenv("ZV_BINARY_DIR");
    const std::filesystem::path modules = std::filesystem::path(bin ? bin : ".") / "modules";
    std::error_code ec;
    for (const char* m : {"zvoutm.so", "zvrastc.so"}) {
      std::filesystem::copy_file(modules / m, Host(kDriverFolder) / m, std::filesystem::copy_options::overwrite_existing,
                                 ec);
      ASSERT_FALSE(ec) << m << ": " << ec.message();
    }
    const std::filesystem::path ini = Host(kDriverFolder) / "ZVP4500.INI";
    std::string text = ReadText(ini);
    const std::string from = "\nIMMDModule=zvrastk.dll", to = "\nIMMDModule=zvrastc.dll";
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, from.size(), to);
    WriteFile(ini, Bytes(text.begin(), text.end()));
  }
  static std::string Replay(const std::vector<uint8_t>& stream, const std::vector<std::string>& more) {
    const std::filesystem::path file = Host("C:\\fixture.stream");
    WriteFile(file, Bytes(stream.begin(), stream.end()));
    const std::filesystem::path port = Host("C:\\ZVOutput\\ZV-P4500.prn");
    std::error_code ec;
    std::filesystem::remove(port, ec);  // a file port appends
    std::vector<std::string> args = {"replay", "ZV-P4500", file.string()};
    args.insert(args.end(), more.begin(), more.end());
    EXPECT_EQ(RunHost(args), 0);
    return ReadText(port);
  }
};

TEST_F(ReplayForward, ForwardedBandCodePaintsThePreviewedPage) {
  const auto stream = SampleStream([](ss::SpoolStreamWriter& w) { FixturePage(w); }, 256);
  // zvoutf's preview of the same stream (its engine is zvrastk, which the
  // INI still names for previews): the grey page as ImageMagick reads it.
  const std::filesystem::path dir = Host("C:\\forward");
  Replay(stream, {"--preview", dir.string()});
  const std::string bmp = (dir / "page001.bmp").string();
  const std::vector<uint8_t> size = ShellBytes("identify -format '%w %h' '" + bmp + "' 2>/dev/null");
  uint32_t w = 0, h = 0;
  std::sscanf(std::string(size.begin(), size.end()).c_str(), "%u %u", &w, &h);
  const std::vector<uint8_t> preview = ShellBytes("convert '" + bmp + "' -depth 8 gray:- 2>/dev/null");
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  ASSERT_EQ(w, 4800u);
  ASSERT_EQ(h, 6854u);
  ASSERT_EQ(preview.size(), size_t(w) * h);

  const std::string port = Replay(stream, {"--player", "zvoutm"});
  Forwarded f = Collect(port, int32_t(h));
  ASSERT_EQ(f.error, "");
  ASSERT_GT(f.records, 0u) << "no band forwarded";
  // Every section announced (with its band) and closed by its last block.
  EXPECT_GT(f.kinds[0x101], 10u);
  EXPECT_EQ(f.kinds[0x102], f.kinds[0x101]);
  EXPECT_EQ(f.records, f.kinds[0x100] + f.kinds[0x101] + f.kinds[0x102]);
  EXPECT_EQ(f.margin, 20);
  if (const char* keep = std::getenv("ZV_KEEP_TRANSCRIPT")) {
    std::ofstream(keep, std::ios::binary).write(reinterpret_cast<const char*>(f.transcript.data()),
                                                std::streamsize(f.transcript.size()));
  }
  streamdump::Transcript t;
  std::string error;
  ASSERT_TRUE(streamdump::ReadTranscript(f.transcript.data(), f.transcript.size(), &t, &error)) << error;
  ASSERT_TRUE(streamdump::CheckTranscript(t, &error)) << error;
  std::vector<streamdump::PageImage> pages;
  ASSERT_TRUE(streamdump::PaintPages(t, &pages, &error)) << error;
  ASSERT_EQ(pages.size(), 1u);
  const streamdump::PageImage& page = pages[0];
  ASSERT_GE(page.width, int32_t(w));
  ASSERT_GE(page.height, int32_t(h));

  size_t differ = 0, ink = 0;
  for (uint32_t y = 0; y < uint32_t(page.height); ++y)
    for (uint32_t x = 0; x < uint32_t(page.width); ++x) {
      const uint8_t* px = &page.pixels[(size_t(y) * page.width + x) * page.channels];
      const uint8_t p = px[0];
      if (page.channels == 3 && (px[1] != p || px[2] != p) && ++differ <= 5)
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") not grey";
      const uint8_t v = x < w && y < h ? preview[size_t(y) * w + x] : 255;
      ink += v != 255;
      if (p != v && ++differ <= 5)
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") forwarded " << int(p) << " preview " << int(v);
    }
  EXPECT_EQ(differ, 0u);
  EXPECT_GT(ink, 100000u);
  // Pixels worked out from the fixture (page pixel (x, y) is the band
  // code's (x + 20, y + 20)): the compressed grey band image's value
  // (x + 3 y) & 0xFF, the four-byte image's 100 + x, the black blit, paper.
  auto at = [&](int x, int y) { return int(page.pixels[(size_t(y + 20) * page.width + size_t(x + 20)) * page.channels]); };
  EXPECT_EQ(at(700 + 5, 1000 + 1), 5 + 3);
  EXPECT_EQ(at(700 + 63, 1000 + 31), 63 + 93);
  EXPECT_EQ(at(800 + 7, 1000 + 9), 107);
  EXPECT_EQ(at(550, 1025), 0);
  EXPECT_EQ(at(764, 1000), 255);
}

}  // namespace
