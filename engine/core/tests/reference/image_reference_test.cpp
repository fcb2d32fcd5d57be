// Images placed by the engine and painted by the reference painter against
// ImageMagick's own turns, mirrors and samplings of the same picture.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/core/immd.h"
#include "engine/core/tests/reference/image_painter.h"
#include "engine/host/band_renderer.h"

// Each test makes a small random picture, writes it to a temporary file and lets the convert
// program turn, mirror and sample it. The same pixels go through the engine under the matching
// matrix, and the reference painter turns the recorded band commands into a page. Compare then
// holds every page pixel against convert's picture at the computed device box, and against the
// grey fill outside it. The painter reads the engine's band lists, so it has to run before
// IMMDEnd. Results are exact, without any tolerance.
extern char** environ;

using namespace immd;
using immd::reference::Painter;
using immd::reference::RefPage;

namespace {

namespace fs = std::filesystem;

// Searches PATH for args[0] and waits for it to end. Returns the exit status, or -1 when the
// program cannot be started, cannot be waited for or ends by a signal. Only standard output is
// discarded, so error messages still reach the test log. args must not be empty.
int RunTool(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // The pointers borrow the strings of args, which outlive the spawn call; the list must end in a
  // null pointer.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int rc = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Rows follow each other without padding, so pixel (x, y) is px[y * w + x].
struct Picture {
  int w = 0, h = 0;
  std::vector<uint32_t> px;  // 0xBBGGRR
};

// Reads a binary PPM with 8-bit samples. Returns false on another format or a truncated file; the
// size in out may already be set by then.
bool ReadPpm(const fs::path& p, Picture* out) {
  std::ifstream f(p, std::ios::binary);
  std::string magic;
  int maxval;
  f >> magic >> out->w >> out->h >> maxval;
  // Exactly one whitespace byte separates the header from the pixels. Skipping whitespace in
  // general would also swallow pixel bytes that happen to have such values.
  f.get();
  if (magic != "P6" || maxval != 255 || !f) return false;
  std::vector<uint8_t> rgb(static_cast<size_t>(out->w) * out->h * 3);
  f.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  out->px.resize(static_cast<size_t>(out->w) * out->h);
  // Red goes into the low byte: the bytes 12 34 56 (hex) become 0x563412. This is the value the
  // painter gets from a source pixel loaded as a little-endian word and masked to 24 bits.
  for (size_t i = 0; i < out->px.size(); ++i)
    out->px[i] = rgb[3 * i] | (rgb[3 * i + 1] << 8) | (static_cast<uint32_t>(rgb[3 * i + 2]) << 16);
  return static_cast<bool>(f);
}

class ImageMagickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time out of each other's
    // files.
    dir_ = fs::temp_directory_path() / ("zv_image_ref_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    if (RunTool({"convert", "-version"}) != 0) GTEST_SKIP() << "ImageMagick convert is not available";
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The expected picture: convert SRC <ops> ppm:OUT.
  Picture Expected(const fs::path& src, const std::vector<std::string>& ops) {
    std::vector<std::string> args{"convert", src.string()};
    args.insert(args.end(), ops.begin(), ops.end());
    // Every call overwrites this one file, which is why the picture is read into memory before
    // returning.
    const fs::path out = dir_ / "expected.ppm";
    // Eight bits per sample give the maximum value 255, the only one ReadPpm accepts.
    args.push_back("-depth");
    args.push_back("8");
    args.push_back("ppm:" + out.string());
    Picture p;
    EXPECT_EQ(RunTool(args), 0);
    EXPECT_TRUE(ReadPpm(out, &p));
    return p;
  }
  fs::path dir_;
};

// The matrix takes the image point (x, y) to (a*x + c*y, b*x + d*y) with y running down the page,
// and ops gives convert the same turn. With 0, 1, -1, 0 the columns advance downwards and the rows
// to the left, which is a clockwise quarter turn.
struct Orientation {
  int32_t a, b, c, d;
  std::vector<std::string> ops;
};
const Orientation kOrientations[] = {
    {1, 0, 0, 1, {}},
    {-1, 0, 0, -1, {"-rotate", "180"}},
    {0, 1, -1, 0, {"-rotate", "90"}},
    {0, -1, 1, 0, {"-rotate", "270"}},
    {0, -1, -1, 0, {"-transverse"}},
    {1, 0, 0, -1, {"-flip"}},
    {0, 1, 1, 0, {"-transpose"}},
    {-1, 0, 0, 1, {"-flop"}},
};

// Width and height differ, so swapped axes show up. The largest picture, 21 by 15, fits on the
// page in every direction from the origin at 80, 80.
constexpr int32_t kW = 7, kH = 5, kPage = 160;

// The engine places the image with the matrix (translation 80, 80), the
// reference painter paints its commands; the device box starts at `at`.
RefPage Place(const ImmdImageRecord& src, const Orientation& o, int32_t w, int32_t h, int32_t* atX, int32_t* atY,
              const int32_t* clip = nullptr) {
  ImmdInitInfo info{};
  // The geometry takes the last pixel index, not the size, followed by the band height. With
  // 32-row bands a tripled picture on its side covers rows 80 to 100 and so crosses the band
  // boundary at 96.
  ImmdPageGeometry geom{kPage - 1, kPage - 1, 32};
  ImmdEngine* e = CreateEngine(&info, &geom, &zvband::kBandKernels);
  EXPECT_EQ(IMMDNewPage(9, e), 0);
  // The first right-angle matrix of a page settles its pixel rule. Setting the identity first
  // keeps that rule the same for all orientations under test.
  const int32_t id[6] = {1, 0, 0, 1, 0, 0};
  EXPECT_EQ(IMMDSetMatrix(id, e), 0);
  const int32_t m[6] = {o.a, o.b, o.c, o.d, 80, 80};
  EXPECT_EQ(IMMDSetMatrix(m, e), 0);
  if (clip) {
    // The first four entries are x, y, width and height in user units, so the path must follow the
    // image matrix. Entries 4 to 7 are device bounds that only Compare uses.
    EXPECT_EQ(IMMDRectPath(clip[0], clip[1], clip[2], clip[3], e), 0);
    EXPECT_EQ(IMMDClip(0, 0, e), 0);
  }
  EXPECT_EQ(IMMDSetLogicalFunc(0xCC, e), 0);
  const uint32_t colours[2] = {0xFFFFFF, 0x000000};  // 0 bits white, 1 bits black
  EXPECT_EQ(IMMDSetImageTable(2, colours, 0, e), 0);
  ImmdImageRecord img = src;
  const size_t bytes = static_cast<size_t>(src.rowBytes) * src.height;
  // The engine is handed a heap block of its own, so the caller's pixels stay as they are for the
  // next placement.
  img.data = std::malloc(bytes);
  std::memcpy(img.data, src.data, bytes);
  EXPECT_EQ(IMMDPutImage(&img, 0, 0, w, h, e), 0);
  // This fill must equal the grey that Compare expects outside the picture.
  RefPage page(kPage, kPage, 0x808080);
  Painter(e, page).PaintAll();
  // Device box of the image: the matrix applied to its corners.
  const int32_t xs[2] = {80, 80 + o.a * w + o.c * h}, ys[2] = {80, 80 + o.b * w + o.d * h};
  *atX = std::min(xs[0], xs[1]);
  *atY = std::min(ys[0], ys[1]);
  IMMDEnd(e);
  return page;
}

// Every pixel of the page: the expected picture inside its box (cut to the
// clip), untouched grey outside.
void Compare(const RefPage& page, const Picture& want, int32_t atX, int32_t atY, const int32_t* clip,
             const std::string& what) {
  int errors = 0;
  for (int32_t y = 0; y < kPage; ++y)
    for (int32_t x = 0; x < kPage; ++x) {
      // The box is half open: a half turn of the 7 by 5 image starts at x 73 and covers 73 to 79.
      // An empty picture makes this false everywhere, so want.px is not indexed.
      const bool inside = x >= atX && x < atX + want.w && y >= atY && y < atY + want.h &&
                          (!clip || (x >= clip[4] && x < clip[5] && y >= clip[6] && y < clip[7]));
      const uint32_t expect = inside ? want.px[static_cast<size_t>(y - atY) * want.w + (x - atX)] : 0x808080;
      // All mismatches are counted, but only the first three are printed.
      if (page.px[static_cast<size_t>(y) * kPage + x] != expect && ++errors <= 3)
        ADD_FAILURE() << what << ": pixel " << x << "," << y << " is " << std::hex
                      << page.px[static_cast<size_t>(y) * kPage + x] << ", ImageMagick " << expect;
    }
  EXPECT_EQ(errors, 0) << what;
}

// Padding and the fourth byte of each pixel are random too, so a wrong row stride brings in wrong
// colours.
std::vector<uint8_t> Colours(std::mt19937& rng, int32_t rowBytes) {
  std::vector<uint8_t> px(static_cast<size_t>(rowBytes) * kH);
  for (auto& v : px) v = static_cast<uint8_t>(rng());
  return px;
}

// Writes the first three bytes of each four-byte pixel as red, green and blue, and drops the
// fourth byte and the row padding.
void WritePpm(const fs::path& p, const std::vector<uint8_t>& px, int32_t rowBytes) {
  std::ofstream f(p, std::ios::binary);
  f << "P6\n" << kW << " " << kH << "\n255\n";
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) f.write(reinterpret_cast<const char*>(&px[static_cast<size_t>(y) * rowBytes + 4 * x]), 3);
}

TEST_F(ImageMagickTest, ColourImagesUnderEveryOrientationAndScale) {
  std::mt19937 rng(5);
  const int32_t rowBytes = 4 * kW + 8;  // padded rows
  const std::vector<uint8_t> px = Colours(rng, rowBytes);
  const fs::path src = dir_ / "src.ppm";
  WritePpm(src, px, rowBytes);
  const ImmdImageRecord rec{const_cast<uint8_t*>(px.data()), kW, kH, rowBytes, 24};
  for (const Orientation& o : kOrientations)
    for (int k : {1, 2, 3}) {
      std::vector<std::string> ops;
      // Sampling comes before the turn, just as Place takes the size along the image's own axes: a
      // doubled quarter turn is 14 by 10 for Place and 10 by 14 on the page.
      if (k > 1) ops = {"-sample", std::to_string(100 * k) + "%"};
      ops.insert(ops.end(), o.ops.begin(), o.ops.end());
      const Picture want = Expected(src, ops);
      int32_t ax, ay;
      const RefPage page = Place(rec, o, kW * k, kH * k, &ax, &ay);
      Compare(page, want, ax, ay, nullptr,
              "matrix " + std::to_string(o.a) + "," + std::to_string(o.b) + "," + std::to_string(o.c) + "," +
                  std::to_string(o.d) + " x" + std::to_string(k));
    }
}

TEST_F(ImageMagickTest, ReducedAndClippedImages) {
  std::mt19937 rng(9);
  const int32_t rowBytes = 4 * kW;
  const std::vector<uint8_t> px = Colours(rng, rowBytes);
  const fs::path src = dir_ / "src.ppm";
  WritePpm(src, px, rowBytes);
  const ImmdImageRecord rec{const_cast<uint8_t*>(px.data()), kW, kH, rowBytes, 24};
  for (const Orientation& o : kOrientations) {
    // Reduced to 4 x 3: columns and rows sampled from the first one.
    std::vector<std::string> ops{"-define", "sample:offset=0", "-sample", "4x3!"};
    ops.insert(ops.end(), o.ops.begin(), o.ops.end());
    int32_t ax, ay;
    RefPage page = Place(rec, o, 4, 3, &ax, &ay);
    Compare(page, Expected(src, ops), ax, ay, nullptr, "reduced, matrix " + std::to_string(o.a) + std::to_string(o.b));
    // Enlarged by 2 and clipped to a user rectangle: the device rectangle
    // [clip[4], clip[5]) x [clip[6], clip[7]) of the picture remains.
    const int32_t user[4] = {3, 2, 6, 4};
    // Two opposite corners of the rectangle go through the matrix. For the clockwise quarter turn
    // they land on (78, 83) and (74, 89); a turn can swap their order, so min and max below give
    // [74, 78) by [83, 89).
    const int32_t dx0 = 80 + o.a * user[0] + o.c * user[1], dy0 = 80 + o.b * user[0] + o.d * user[1];
    const int32_t dx1 = 80 + o.a * (user[0] + user[2]) + o.c * (user[1] + user[3]);
    const int32_t dy1 = 80 + o.b * (user[0] + user[2]) + o.d * (user[1] + user[3]);
    const int32_t clip[8] = {user[0], user[1], user[2], user[3], std::min(dx0, dx1), std::max(dx0, dx1),
                             std::min(dy0, dy1), std::max(dy0, dy1)};
    std::vector<std::string> big{"-sample", "200%"};
    big.insert(big.end(), o.ops.begin(), o.ops.end());
    page = Place(rec, o, 2 * kW, 2 * kH, &ax, &ay, clip);
    Compare(page, Expected(src, big), ax, ay, clip, "clipped, matrix " + std::to_string(o.a) + std::to_string(o.b));
  }
}

// On a page with the mirror flag the first right-angle matrix is mirrored
// (and sets the page's pixel rule); images follow the mirrored matrix.
TEST_F(ImageMagickTest, ImagesOnMirroredPages) {
  std::mt19937 rng(21);
  const int32_t rowBytes = 4 * kW;
  const std::vector<uint8_t> px = Colours(rng, rowBytes);
  const fs::path src = dir_ / "src.ppm";
  WritePpm(src, px, rowBytes);
  const int32_t firsts[4][4] = {{1, 0, 0, 1}, {-1, 0, 0, -1}, {0, 1, -1, 0}, {0, -1, 1, 0}};
  for (const auto& f : firsts)
    for (int k : {1, 2}) {
      ImmdInitInfo info{};
      ImmdPageGeometry geom{kPage - 1, kPage - 1, 32};
      ImmdEngine* e = CreateEngine(&info, &geom, &zvband::kBandKernels);
      ASSERT_EQ(IMMDNewPage(9 | 0x8000, e), 0);
      // No identity goes first here, unlike in Place, because the mirroring applies to the page's
      // first matrix.
      const int32_t m[6] = {f[0], f[1], f[2], f[3], 80, 80};
      ASSERT_EQ(IMMDSetMatrix(m, e), 0);
      ASSERT_EQ(IMMDSetLogicalFunc(0xCC, e), 0);
      // The matrix is read back from the engine, since the mirrored one decides which convert
      // operations and which translation apply.
      const MatrixBlock& g = e->page->top->matrix;
      const Orientation* o = nullptr;
      for (const Orientation& c : kOrientations)
        if (c.a == g.a && c.b == g.b && c.c == g.c && c.d == g.d) o = &c;
      ASSERT_NE(o, nullptr);
      const int32_t code = e->page->ctx.orientation;
      ImmdImageRecord img{std::malloc(px.size()), kW, kH, rowBytes, 24};
      std::memcpy(img.data, px.data(), px.size());
      ASSERT_EQ(IMMDPutImage(&img, 0, 0, kW * k, kH * k, e), 0);
      RefPage page(kPage, kPage, 0x808080);
      Painter(e, page).PaintAll();
      const float xs[2] = {g.tx, g.tx + g.a * kW * k + g.c * kH * k};
      const float ys[2] = {g.ty, g.ty + g.b * kW * k + g.d * kH * k};
      // The first pixel by the page's pixel rule.
      const int32_t ax = static_cast<int32_t>(std::min(xs[0], xs[1])) + ((code != 0 && code != 3) ? 1 : 0);
      // Code 0 starts at the corner itself, code 1 moves only x by one pixel, code 3 only y, and
      // code 2 both.
      const int32_t ay = static_cast<int32_t>(std::min(ys[0], ys[1])) + ((code != 0 && code != 1) ? 1 : 0);
      std::vector<std::string> ops;
      if (k > 1) ops = {"-sample", std::to_string(100 * k) + "%"};
      ops.insert(ops.end(), o->ops.begin(), o->ops.end());
      Compare(page, Expected(src, ops), ax, ay, nullptr,
              "mirrored page, first matrix " + std::to_string(f[0]) + std::to_string(f[1]) + " x" + std::to_string(k));
      IMMDEnd(e);
    }
}

TEST_F(ImageMagickTest, OneBitImagesUnderEveryOrientation) {
  std::mt19937 rng(13);
  const int32_t rowBytes = 2;  // 7 pixels, one padding byte
  std::vector<uint8_t> bits(static_cast<size_t>(rowBytes) * kH);
  for (auto& v : bits) v = static_cast<uint8_t>(rng());
  const fs::path src = dir_ / "src.pbm";
  {
    // The block closes the stream, so the file is complete before convert reads it.
    std::ofstream f(src, std::ios::binary);
    f << "P4\n" << kW << " " << kH << "\n";
    // A PBM row of 7 pixels takes one byte, highest bit first with 1 as black. The record has the
    // same bit order, so the first byte of each row is copied as it is and the padding byte left
    // out.
    for (int32_t y = 0; y < kH; ++y) f.put(static_cast<char>(bits[static_cast<size_t>(y) * rowBytes]));
  }
  const ImmdImageRecord rec{bits.data(), kW, kH, rowBytes, 1};
  for (const Orientation& o : kOrientations)
    for (int k : {1, 3}) {
      std::vector<std::string> ops;
      if (k > 1) ops = {"-sample", std::to_string(100 * k) + "%"};
      ops.insert(ops.end(), o.ops.begin(), o.ops.end());
      int32_t ax, ay;
      const RefPage page = Place(rec, o, kW * k, kH * k, &ax, &ay);
      Compare(page, Expected(src, ops), ax, ay, nullptr, "one bit, matrix " + std::to_string(o.a) + std::to_string(o.b));
    }
}

}  // namespace
