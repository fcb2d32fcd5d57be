// BMP files written by independent tools (netpbm's ppmtobmp, ImageMagick's
// BMP3: and BMP: writers) decode to the pixels that bmptopnm and ImageMagick
// read from them, and through the extra turns to ImageMagick's rotations.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "ui/jpeg/tests/imgtest.h"
#include "ui/jpeg/tests/toolfiles.h"

namespace zvimg {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Have;
using test::ReadFile;
using test::WritePpm;

// The pictures, reports and references of a run share this one folder. Their names are built from
// the case name and the turn, so a later run overwrites them, and no test here deletes them.
fs::path WorkDir() { return test::WorkDir("imgtools"); }

// A binary PPM (maxval 255) as a picture.
test::Picture ReadPpm(const fs::path& p) {
  Bytes b = ReadFile(p);
  test::Picture pic;
  // Starts behind the two magic bytes, which are not checked.
  size_t i = 2;
  int fields[3] = {};
  for (int n = 0; n < 3; ++n) {
    // Skips white space and # comments before a number. A comment is skipped up to its newline,
    // which the next pass takes as white space.
    while (i < b.size() && (isspace(b[i]) || b[i] == '#')) {
      if (b[i] == '#')
        while (i < b.size() && b[i] != '\n') ++i;
      else
        ++i;
    }
    while (i < b.size() && isdigit(b[i])) fields[n] = fields[n] * 10 + (b[i++] - '0');
  }
  // Exactly one white-space byte parts the maxval from the pixels. Skipping more would swallow
  // pixel bytes whose value happens to be 10 or 32.
  ++i;
  pic.w = fields[0], pic.h = fields[1];
  // A file too short for its header's size leaves rgb empty, so a comparison with decoded pixels
  // fails instead of reading past the end.
  if (b.size() >= i + size_t(pic.w) * pic.h * 3) pic.rgb.assign(b.begin() + long(i), b.begin() + long(i) + long(pic.w) * pic.h * 3);
  return pic;
}

using test::CompareAe;
using test::Shell;

// A picture with at most 2^bits colours (bits 24: many).
test::Picture Source(int w, int h, int bits) {
  test::Picture p = test::Pattern(w, h, 3);
  if (bits >= 24) return p;
  const int colours = 1 << bits;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // For x = 10, y = 4 the sum is 3 + 10 + 5 = 18, which is index 2 with 16 colours and 18 with
      // 256.
      const int i = (x / 3 + y / 2 * 5 + (x * y) % 7) % colours;
      uint8_t* q = &p.rgb[(size_t(y) * w + x) * 3];
      // Index 2 gives (194, 58, 173). As 97 is odd, i * 97 mod 256 differs for each i below 256,
      // so no two indices share a colour.
      q[0] = uint8_t(i * 97 % 256), q[1] = uint8_t(i * 29 % 256), q[2] = uint8_t(255 - i * 41 % 256);
    }
  return p;
}

TEST(BmpTools, IndependentWritersReadersAndRotations) {
  if (!Have("ppmtobmp") || !Have("bmptopnm") || !Have("convert") || !Have("compare"))
    GTEST_SKIP() << "netpbm or ImageMagick missing";
  const fs::path dir = WorkDir();
  struct Case {
    const char* name;
    // Sets the colour count of the source. The value 32 also marks the alpha case, for which
    // Source returns the same picture as for 24.
    int bits;
    std::string make;  // %s in, then out
  } cases[] = {
      {"ppm1", 1, "ppmtobmp -bpp 1 IN > OUT 2>/dev/null"},
      {"ppm4", 4, "ppmtobmp -bpp 4 IN > OUT 2>/dev/null"},
      {"ppm8", 8, "ppmtobmp -bpp 8 IN > OUT 2>/dev/null"},
      {"ppm24", 24, "ppmtobmp -bpp 24 IN > OUT 2>/dev/null"},
      {"os2_8", 8, "ppmtobmp -os2 -bpp 8 IN > OUT 2>/dev/null"},
      {"os2_24", 24, "ppmtobmp -os2 -bpp 24 IN > OUT 2>/dev/null"},
      {"im_bmp3", 24, "convert IN BMP3:OUT"},
      {"im_bmp3_pal", 8, "convert IN -type Palette -compress none BMP3:OUT"},
      {"im_bmp", 24, "convert IN BMP:OUT"},
      {"im_bmp_pal", 4, "convert IN -type Palette -compress none BMP:OUT"},
      {"im_bmp_alpha", 32, "convert IN -alpha set -channel A -evaluate set 100% +channel -type TrueColorAlpha BMP:OUT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The odd width makes palette and 24-bit rows end in padding: 681 bytes grow to 684 at 24
    // bits, 227 to 228 at 8 bits, 29 to 32 at 1 bit.
    const test::Picture src = Source(227, 149, c.bits);
    const fs::path in = dir / (std::string(c.name) + ".ppm"), bmp = dir / (std::string(c.name) + ".bmp");
    WritePpm(in, src.w, src.h, src.rgb);
    std::string cmd = c.make;
    // The first IN, then the first OUT, is replaced by a quoted path. The work folder's path must
    // therefore hold neither a capital OUT nor a single quote.
    cmd.replace(cmd.find("IN"), 2, "'" + in.string() + "'");
    cmd.replace(cmd.find("OUT"), 3, "'" + bmp.string() + "'");
    ASSERT_EQ(Shell(cmd), 0) << cmd;
    const Bytes file = ReadFile(bmp);
    ASSERT_GT(file.size(), 54u);

    // netpbm's reader (not for the alpha file, which bmptopnm does not take).
    if (c.bits != 32) {
      const fs::path ref = dir / (std::string(c.name) + ".ref.ppm");
      ASSERT_EQ(Shell("bmptopnm '" + bmp.string() + "' > '" + ref.string() + "' 2>/dev/null"), 0);
      test::Session s(file);
      ASSERT_EQ(s.Open(), 0);
      ASSERT_EQ(s.Setup(), 0);
      int32_t code;
      Bytes out = s.ReadAll(&code);
      ASSERT_EQ(code, 0);
      const test::Picture r = ReadPpm(ref);
      EXPECT_EQ(r.w, 227);
      EXPECT_EQ(r.h, 149);
      EXPECT_TRUE(out == r.rgb) << "differs from bmptopnm";
    }
    // ImageMagick's reader, and its rotations for the extra turns.
    const struct {
      // ImageMagick rotates clockwise for positive angles, so turn 90 is a quarter turn
      // counterclockwise and 270 a quarter turn clockwise.
      int turn;
      const char* rotate;
    } turns[] = {{0, ""}, {90, "-rotate -90"}, {180, "-rotate 180"}, {270, "-rotate 90"}};
    for (const auto& t : turns) {
      SCOPED_TRACE(t.turn);
      test::Session s(file);
      ASSERT_EQ(s.Open(), 0);
      ASSERT_EQ(s.Setup(t.turn), 0);
      int32_t code;
      Bytes out = s.ReadAll(&code);
      ASSERT_EQ(code, 0);
      const fs::path ours = dir / (std::string(c.name) + "." + std::to_string(t.turn) + ".ours.ppm");
      const fs::path ref = dir / (std::string(c.name) + "." + std::to_string(t.turn) + ".im.ppm");
      WritePpm(ours, s.dec.outWidth, s.dec.outLines, out);
      ASSERT_EQ(Shell("convert '" + bmp.string() + "' " + t.rotate + " -depth 8 -alpha off ppm:'" + ref.string() + "'"), 0);
      // The status of compare is not looked at: a missing report reads as an empty string, which
      // is not "0" and fails too.
      EXPECT_EQ(CompareAe(ours, ref), "0");
    }
  }
  // ImageMagick's run-length palette files are refused.
  const test::Picture src = Source(31, 17, 8);
  const fs::path in = dir / "rle.ppm", bmp = dir / "rle.bmp";
  WritePpm(in, src.w, src.h, src.rgb);
  ASSERT_EQ(Shell("convert '" + in.string() + "' -type Palette -compress RLE BMP3:'" + bmp.string() + "'"), 0);
  test::Session s(ReadFile(bmp));
  // The refusal must come from Open itself, before Setup or any reading of lines.
  EXPECT_EQ(s.Open(), IMG_E_UNSUPPORTED);
}

}  // namespace
}  // namespace zvimg
