// zvhost replay on the installed sample printer: a stream replayed into
// zvoutf (with zvrastk) reaches the printer's file port; a damaged stream or
// a record without a slot bridge fails the command and sends nothing.
#include <cairo.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/wait.h>

#include "output/tests/host_run.h"
#include "output/tests/plane_decoder.h"
#include "output/tests/player_fixture.h"
#include "output/tests/replay_page.h"
#include "render/spoolstream/writer.h"

namespace {

using namespace player_test;
namespace ss = zv::spoolstream;

// A stream of the sample printer's job settings, then what `more` writes.
template <class F>
std::vector<uint8_t> Stream(F more) {
  return SampleStream(more);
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
  // Every player the command offers is installed with the sample, zvoutm too
  // (the driver INI names only zvoutf and zvoutw).
  for (const char* player : {"zvoutw", "zvoutm"}) {
    ASSERT_EQ(Replay(stream, &port, player), 0) << player;
    EXPECT_NE(port.find("HELO"), std::string::npos) << player;
  }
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
  // The page as ImageMagick decodes it, once (8-bit grey, top row first).
  const std::string grey = Shell("convert " + bmp + " -depth 8 gray:- 2>/dev/null");
  ASSERT_EQ(grey.size(), 4800u * 6854u);
  auto pixel = [&](int x, int y) { return int(uint8_t(grey[size_t(y) * 4800 + size_t(x)])); };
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

// Drawing records replayed with --preview: the filled shapes equal cairo's
// rendering of the same shapes (CAIRO_ANTIALIAS_NONE) except at tie pixels,
// whose sample point lies on an edge; strokes and the hatch are checked at
// pixels worked out by hand.
TEST_F(ReplayCommand, PreviewOfDrawingRecordsMatchesCairo) {
  const ss::Rect box{100, 100, 300, 200};
  const auto alternate = Star(500, 250), winding = Star(800, 250);
  const auto stream = Stream([&](ss::SpoolStreamWriter& w) {
    w.PageStart();
    // A clip, a fill larger than it, and the clip removed again (the later
    // shapes lie outside it).
    w.ClipRect({100, 500, 200, 600});
    const ss::Rect big{50, 450, 250, 640};
    w.Rectangles(std::span<const ss::Rect>(&big, 1), ss::kDrawFill);
    w.ClipReset();
    w.Rectangles(std::span<const ss::Rect>(&box, 1), ss::kDrawFill);
    for (const auto* star : {&alternate, &winding}) {
      w.PathBegin({});
      w.PathPoints(ss::kPointsBeginSubpath | ss::kPointsEndSubpath | ss::kPointsCloseFigure, ss::kItemPolyline,
                   *star, false);
      w.PathDraw(ss::kDrawFill | (star == &alternate ? 1 : 2));
    }
    ss::PenSpec dashed;
    dashed.dashes = {30, 20};
    w.Pen(dashed);
    w.Line({100, 700}, {600, 700}, ss::kDrawStroke);
    ss::PenSpec wide;
    wide.penFlags = ss::kPenGeometric | ss::kPenFlatCap;
    wide.width = 20;
    w.Pen(wide);
    w.Line({100, 800}, {600, 800}, ss::kDrawStroke);
    w.HatchBrush(4, 0x000000, 0xFFFFFF);
    const ss::Rect hatched{704, 672, 896, 864};
    w.Rectangles(std::span<const ss::Rect>(&hatched, 1), ss::kDrawFill);
    w.PageEnd();
  });
  const std::filesystem::path file = Host("C:\\draw.stream");
  WriteFile(file, Bytes(stream.begin(), stream.end()));
  const std::filesystem::path dir = Host("C:\\drawpreview");
  ASSERT_EQ(RunHost({"replay", "ZV-P4500", file.string(), "--preview", dir.string()}), 0);
  const std::string png = (dir / "page001.png").string();
  // The page's pixel (x, y) is the image's (20 + x, 20 + y).
  constexpr int W = 1000, H = 640;
  const std::string grey = Shell("convert " + png + " -crop " + std::to_string(W) + "x" + std::to_string(H) +
                                 "+20+20 -depth 8 gray:- 2>/dev/null");
  ASSERT_EQ(grey.size(), size_t(W) * H);

  auto outline = [&](cairo_t* cr) {
    cairo_rectangle(cr, box.left, box.top, box.right - box.left, box.bottom - box.top);
    cairo_rectangle(cr, 100, 500, 100, 100);
    for (const auto* star : {&alternate, &winding}) {
      cairo_move_to(cr, (*star)[0].x, (*star)[0].y);
      for (size_t k = 1; k < star->size(); ++k) cairo_line_to(cr, (*star)[k].x, (*star)[k].y);
      cairo_close_path(cr);
    }
  };
  auto render = [&](bool ties) {
    cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_A8, W, H);
    cairo_t* cr = cairo_create(surf);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // The engine samples pixel (x, y) at (x, y), cairo at its centre.
    cairo_translate(cr, 0.5, 0.5);
    if (ties) {
      outline(cr);
      cairo_set_line_width(cr, 0.25);
      cairo_stroke(cr);
    } else {
      cairo_rectangle(cr, box.left, box.top, box.right - box.left, box.bottom - box.top);
      cairo_rectangle(cr, 100, 500, 100, 100);  // the clipped fill
      cairo_fill(cr);
      for (const auto* star : {&alternate, &winding}) {
        cairo_move_to(cr, (*star)[0].x, (*star)[0].y);
        for (size_t k = 1; k < star->size(); ++k) cairo_line_to(cr, (*star)[k].x, (*star)[k].y);
        cairo_close_path(cr);
        cairo_set_fill_rule(cr, star == &alternate ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
      }
    }
    cairo_destroy(cr);
    cairo_surface_flush(surf);
    std::vector<uint8_t> mask(size_t(W) * H);
    const unsigned char* data = cairo_image_surface_get_data(surf);
    const int stride = cairo_image_surface_get_stride(surf);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) mask[size_t(y) * W + x] = data[y * stride + x] != 0;
    cairo_surface_destroy(surf);
    return mask;
  };
  const std::vector<uint8_t> ref = render(false), ties = render(true);
  size_t painted = 0, atTies = 0, outside = 0;
  for (size_t i = 0; i < ref.size(); ++i) {
    const bool ours = uint8_t(grey[i]) < 128;
    painted += ref[i];
    if (ours == bool(ref[i])) continue;
    if (ties[i]) {
      ++atTies;
    } else if (++outside <= 5) {
      ADD_FAILURE() << "pixel (" << i % W << ", " << i / W << ") preview " << int(uint8_t(grey[i])) << " cairo "
                    << int(ref[i]);
    }
  }
  EXPECT_EQ(outside, 0u);
  EXPECT_GT(painted, 40000u);
  EXPECT_LT(atTies, painted / 20);

  // Strokes and the hatch, at pixels worked out from their geometry.
  const std::string bmp = (dir / "page001.bmp").string();
  int bw = 0, bh = 0;
  ASSERT_EQ(std::sscanf(Shell("identify -format '%w %h' " + bmp + " 2>&1").c_str(), "%d %d", &bw, &bh), 2);
  const std::string pageGrey = Shell("convert " + bmp + " -depth 8 gray:- 2>/dev/null");
  ASSERT_EQ(pageGrey.size(), size_t(bw) * size_t(bh));
  auto pixel = [&](int x, int y) {
    const int X = 20 + x, Y = 20 + y;
    return X < bw && Y < bh ? int(uint8_t(pageGrey[size_t(Y) * size_t(bw) + size_t(X)])) : -1;
  };
  struct Probe {
    int x, y, value;
    const char* what;
  };
  const Probe probes[] = {
      {110, 700, 0, "first dash (100 to 129)"},
      {140, 700, 255, "first gap (130 to 149)"},
      {165, 700, 0, "second dash (150 to 179)"},
      {110, 703, 255, "below the one-pixel line"},
      {300, 792, 0, "wide line, inside its 20 pixels"},
      {300, 808, 0, "wide line, inside its 20 pixels"},
      {300, 787, 255, "above the wide line"},
      {300, 813, 255, "below the wide line"},
      {95, 800, 255, "before the flat cap"},
      {605, 800, 255, "after the flat cap"},
      // The hatch tile lies on the engine's pixels, which start at the
      // border: engine pixel = page pixel + 20; bars at 14 to 17 of 32.
      {753, 699, 0, "hatch: a horizontal bar (engine row 719)"},
      {763, 689, 0, "hatch: a vertical bar (engine column 783)"},
      {753, 689, 255, "hatch: between the bars (engine 773, 709)"},
      {920, 699, 255, "right of the hatched rectangle"},
  };
  for (const Probe& p : probes) EXPECT_EQ(pixel(p.x, p.y), p.value) << p.what << " at " << p.x << "," << p.y;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::remove(file, ec);
}

}  // namespace
