// TIFF files (written by ImageMagick and tiffcp, and by hand for what those
// tools do not write) and the image's own turn from a JPEG's "Exif" segment.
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
using test::WriteFile;
using test::WritePpm;

fs::path TiffWorkDir() { return test::WorkDir("imgtiff"); }

using test::CompareAe;
using test::Shell;
// Quotes a path for the shell, so spaces are harmless; the path itself must not contain a single
// quote.
std::string Q(const fs::path& p) { return "'" + p.string() + "'"; }

// A code of -1 means that the stage was not reached, so checking read == 0 also covers opening and
// setting up.
struct Decoded {
  int32_t open = -1, setup = -1, read = -1;
  int32_t w = 0, h = 0, imageW = 0, imageH = 0;
  Bytes rgb;
};
// Runs the stages in order and stops at the first failing code. imageW and imageH are taken before
// the setup, so they do not depend on the extra turn in degrees, while w and h are the size
// delivered after it.
Decoded Decode(const Bytes& file, int32_t turn = 0) {
  Decoded r;
  test::Session s(file);
  r.open = s.Open();
  if (r.open) return r;
  r.imageW = ImgImageWidth(&s.dec);
  r.imageH = ImgImageHeight(&s.dec);
  r.setup = s.Setup(turn);
  if (r.setup) return r;
  r.rgb = s.ReadAll(&r.read);
  r.w = s.dec.outWidth, r.h = s.dec.outLines;
  return r;
}

// ---------------------------------------------------------------------------
// A hand-made TIFF writer: one directory, chunky RGB, given strips.
struct TiffOpts {
  bool big = false;
  int samples = 3;
  int rowsPerStrip = -1;  // -1: no RowsPerStrip entry
  int stripsWritten = -1;  // entries in the strip tables (-1: as the strips need)
  // Added to the stored strip offsets only. The pixel data stay where they are, so a shift makes
  // the last strip end that many bytes behind the file.
  uint32_t stripOffsetShift = 0;
  // A horizontal value other than 0 adds the subsampling entry, tag 530.
  int ycbcrH = 0, ycbcrV = 0;
  uint32_t dirCount = 0;  // 0: the true entry count
  uint32_t firstDir = 8;  // 8: the directory behind the header
};

// Lays the file out as header, directory at offset 8, bits list, strip offsets, strip byte counts
// and pixels. The options falsify single fields while the rest stays consistent, so a refusal can
// be traced to the one field changed.
Bytes HandTiff(const test::Picture& p, const TiffOpts& o) {
  Bytes b;
  auto u16 = [&](uint32_t v) {
    if (o.big) b.push_back(uint8_t(v >> 8)), b.push_back(uint8_t(v));
    else b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8));
  };
  auto u32 = [&](uint32_t v) {
    if (o.big) test::Be32(b, v);
    else test::Le32(b, v);
  };
  // An absent or zero RowsPerStrip means one strip for the whole picture. Zero is still written as
  // an entry below, absent is not.
  const int rps = o.rowsPerStrip > 0 ? o.rowsPerStrip : p.h;
  // Rounded up: 29 lines in strips of 4 need 8 strips, the last holding a single line.
  const int strips = (p.h + rps - 1) / rps;
  const int listed = o.stripsWritten >= 0 ? o.stripsWritten : strips;
  b = o.big ? Bytes{'M', 'M', 0, 42} : Bytes{'I', 'I', 42, 0};
  u32(o.firstDir);
  struct E {
    uint16_t tag, type;
    uint32_t count, value;
  };
  // Entries are added in ascending tag order, as TIFF demands; a new one has to go in at its
  // place.
  std::vector<E> es;
  const uint32_t lineBytes = uint32_t(p.w * o.samples);
  es.push_back({256, 3, 1, uint32_t(p.w)});
  es.push_back({257, 4, 1, uint32_t(p.h)});
  es.push_back({258, 3, uint32_t(o.samples), 0});  // offset filled below
  es.push_back({259, 3, 1, 1});
  es.push_back({262, 3, 1, 2});
  es.push_back({273, 4, uint32_t(listed), 0});
  es.push_back({277, 3, 1, uint32_t(o.samples)});
  if (o.rowsPerStrip >= 0) es.push_back({278, 4, 1, uint32_t(o.rowsPerStrip)});
  es.push_back({279, 4, uint32_t(listed), 0});
  if (o.ycbcrH) es.push_back({530, 3, 2, 0});
  // Header, entry count, 12 bytes per entry and the offset of the next directory. The default
  // options give 8 entries, so 8 + 2 + 96 + 4 = 110, and with three samples and one strip the
  // pixels start at 124.
  const uint32_t dirEnd = 8 + 2 + uint32_t(es.size()) * 12 + 4;
  const uint32_t bitsAt = dirEnd, offsAt = bitsAt + uint32_t(o.samples) * 2, countsAt = offsAt + uint32_t(listed) * 4;
  const uint32_t dataAt = countsAt + uint32_t(listed) * 4;
  u16(o.dirCount ? o.dirCount : uint32_t(es.size()));
  for (const E& e : es) {
    u16(e.tag), u16(e.type), u32(e.count);
    // A value of up to four bytes stands in the entry itself, a longer one is replaced by its
    // offset. Three 16-bit depths need six bytes, so an offset is stored; a single strip's offset
    // and count stand inline. Short values are written first and padded after, which keeps them
    // readable in both byte orders.
    if (e.tag == 258) u32(bitsAt);
    else if (e.tag == 273) listed == 1 ? u32(dataAt + o.stripOffsetShift) : u32(offsAt);
    else if (e.tag == 279) listed == 1 ? u32(lineBytes * uint32_t(p.h)) : u32(countsAt);
    else if (e.tag == 530) u16(uint32_t(o.ycbcrH)), u16(uint32_t(o.ycbcrV));
    else if (e.type == 3) u16(e.value), u16(0);
    else u32(e.value);
  }
  u32(0);
  for (int i = 0; i < o.samples; ++i) u16(8);
  for (int s = 0; s < listed; ++s) u32(dataAt + o.stripOffsetShift + uint32_t(s * rps) * lineBytes);
  // The last strip may be shorter: 29 lines in strips of 4 leave 29 - 28 = 1 line.
  for (int s = 0; s < listed; ++s) u32(uint32_t(std::min(rps, p.h - s * rps)) * lineBytes);
  if (listed <= 1) b.resize(dataAt);  // no lists: the data follow the bits
  b.resize(dataAt);
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) {
      b.insert(b.end(), p.at(x, y), p.at(x, y) + 3);
      // Extra samples get a value of their own, so a reader that steps by three bytes, or delivers
      // the extra ones, does not match the picture.
      for (int k = 3; k < o.samples; ++k) b.push_back(uint8_t(0xEE));
    }
  return b;
}

TEST(TiffStrips, HandMadeLayoutsDecodeAndTurn) {
  // 29 lines do not divide by 4, 5 or 7, so those cases end in a short strip. Unequal sides make a
  // missing swap of width and height visible.
  const test::Picture pic = test::Pattern(37, 29, 5);
  struct Case {
    const char* name;
    TiffOpts o;
  } cases[] = {
      {"one strip, no RowsPerStrip", {}},
      {"RowsPerStrip 0", {.rowsPerStrip = 0}},
      {"RowsPerStrip beyond the height", {.rowsPerStrip = 1000}},
      {"strips of 4 lines", {.rowsPerStrip = 4}},
      {"big-endian strips of 7", {.big = true, .rowsPerStrip = 7}},
      {"four samples", {.samples = 4, .rowsPerStrip = 5}},
      {"five samples big-endian", {.big = true, .samples = 5, .rowsPerStrip = 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = HandTiff(pic, c.o);
    // The state counts quarter turns, and Decode takes degrees. States 1 and 3 deliver 29 x 37.
    for (int state : {0, 1, 2, 3}) {
      SCOPED_TRACE(state);
      const Decoded d = Decode(file, state * 90);
      ASSERT_EQ(d.open, 0);
      ASSERT_EQ(d.setup, 0);
      ASSERT_EQ(d.read, 0);
      const test::Picture want = test::Turned(pic, state);
      EXPECT_EQ(d.w, want.w);
      EXPECT_EQ(d.h, want.h);
      EXPECT_TRUE(d.rgb == want.rgb);
    }
  }
}

TEST(TiffStrips, BadTablesAndDirectoriesAreRefused) {
  // The picture has 576 data bytes. With strips of 5 lines and a shift of 40 only the last strip
  // runs over: it starts at 480 + 40 and needs 96 bytes, ending at 616.
  const test::Picture pic = test::Pattern(16, 12, 1);
  struct Case {
    const char* name;
    TiffOpts o;
    int32_t code;
  } cases[] = {
      {"strip tables shorter than the lines", {.rowsPerStrip = 4, .stripsWritten = 2}, IMG_E_UNSUPPORTED},
      {"no strips", {.rowsPerStrip = 4, .stripsWritten = 0}, IMG_E_UNSUPPORTED},
      {"strip past the data", {.stripOffsetShift = 100}, IMG_E_DATA_END},
      {"strips past the data", {.rowsPerStrip = 5, .stripOffsetShift = 40}, IMG_E_DATA_END},
      {"YCbCr subsampling (2, 2)", {.ycbcrH = 2, .ycbcrV = 2}, IMG_E_UNSUPPORTED},
      {"entry count beyond the data", {.dirCount = 60000}, IMG_E_DATA_END},
      {"directory beyond the data", {.firstDir = 0x7FFFFFF0}, IMG_E_DATA_END},
      {"directory inside the window, past the data", {.firstDir = 60000}, IMG_E_DATA_END},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The code is expected from opening already, so the tables are checked before any line is
    // read.
    EXPECT_EQ(Decode(HandTiff(pic, c.o)).open, c.code);
  }
  // Truncated anywhere: a code, never a picture with missing lines.
  const Bytes whole = HandTiff(pic, {.rowsPerStrip = 3});
  // Starts at 4 bytes, just enough for the signature. The whole file has 736 bytes and the last
  // cut leaves 732, so even four missing bytes at the end must be noticed on opening.
  for (size_t n = 4; n < whole.size(); n += 7) {
    const Decoded d = Decode(Bytes(whole.begin(), whole.begin() + long(n)));
    EXPECT_NE(d.open, 0) << n;
  }
}

// ---------------------------------------------------------------------------
// Files written by public tools, against ImageMagick's reading of them.
TEST(TiffTools, PublicWritersDecodeToImageMagicksPixels) {
  if (!Have("convert") || !Have("compare") || !Have("tiffcp")) GTEST_SKIP() << "ImageMagick or tiffcp missing";
  const fs::path dir = TiffWorkDir();
  // 149 lines in strips of 3 leave a last strip of two lines.
  const test::Picture big = test::Pattern(227, 149, 9);
  const fs::path src = dir / "src.ppm", plain = dir / "plain.tif";
  WritePpm(src, big.w, big.h, big.rgb);
  // The uncompressed file is the input of the tiffcp cases, so it has to exist before the loop.
  ASSERT_EQ(Shell("convert " + Q(src) + " -compress none -type truecolor " + Q(plain)), 0);
  struct Case {
    const char* name;
    std::string make;  // OUT is the file to decode
    int32_t code;
  } cases[] = {
      {"rose", "convert rose: -compress none -type truecolor OUT", 0},
      {"strips", "tiffcp -c none -r 3 PLAIN OUT", 0},
      {"big-endian", "tiffcp -B -c none -r 3 PLAIN OUT", 0},
      {"alpha", "convert SRC -alpha on -compress none OUT", 0},
      {"lzw", "tiffcp -c lzw PLAIN OUT", IMG_E_UNSUPPORTED},
      {"16 bits", "convert SRC -depth 16 -compress none OUT", IMG_E_UNSUPPORTED},
      {"grey", "convert SRC -type grayscale -compress none OUT", IMG_E_UNSUPPORTED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = dir / (std::string(c.name) + ".tif");
    std::string cmd = c.make;
    // Only the first occurrence of each placeholder is replaced, and later searches also see the
    // paths already put in. The paths must therefore not contain PLAIN or SRC in capitals.
    for (auto [k, v] : {std::pair<std::string, fs::path>{"OUT", out}, {"PLAIN", plain}, {"SRC", src}})
      if (auto at = cmd.find(k); at != std::string::npos) cmd.replace(at, k.size(), Q(v));
    ASSERT_EQ(Shell(cmd + " 2>/dev/null"), 0) << cmd;
    const Bytes file = ReadFile(out);
    // Refused files end here, since there are no pixels to compare.
    if (c.code) {
      EXPECT_EQ(Decode(file).open, c.code);
      continue;
    }
    // The decoder turns anticlockwise and ImageMagick's -rotate clockwise, so 90 is compared with
    // -90 and 270 with 90.
    const struct {
      int turn;
      const char* rotate;
    } turns[] = {{0, ""}, {90, "-rotate -90"}, {180, "-rotate 180"}, {270, "-rotate 90"}};
    for (const auto& t : turns) {
      SCOPED_TRACE(t.turn);
      const Decoded d = Decode(file, t.turn);
      ASSERT_EQ(d.open, 0);
      ASSERT_EQ(d.read, 0);
      const fs::path ours = dir / (std::string(c.name) + std::to_string(t.turn) + ".ours.ppm");
      const fs::path ref = dir / (std::string(c.name) + std::to_string(t.turn) + ".im.ppm");
      WritePpm(ours, d.w, d.h, d.rgb);
      // ImageMagick reads the same TIFF for the reference. Dropping alpha leaves plain RGB at 8
      // bits, which is what the decoder delivers for the four-sample file too.
      ASSERT_EQ(Shell("convert " + Q(out) + " " + t.rotate + " -alpha off -depth 8 ppm:" + Q(ref)), 0);
      EXPECT_EQ(CompareAe(ours, ref), "0");
    }
  }
}

// ---------------------------------------------------------------------------
// The image's own turn from the private orientation record of an "Exif" block.

// The TIFF structure of an Exif block: the first directory holds the record's
// offset `recordAt` (the record itself is appended when it lies right behind).
Bytes ExifTiff(bool big, uint8_t code, uint32_t recordAt = 26, bool withRecord = true) {
  // The header takes 8 bytes and the directory 2 + 12 + 4, so 26 is the first free offset and the
  // default for the record. With withRecord set, recordAt must be at least 26, or the resize would
  // cut the directory.
  Bytes b = big ? Bytes{'M', 'M', 0, 42} : Bytes{'I', 'I', 42, 0};
  auto u16 = [&](Bytes& o, uint32_t v) {
    if (big) o.push_back(uint8_t(v >> 8)), o.push_back(uint8_t(v));
    else o.push_back(uint8_t(v)), o.push_back(uint8_t(v >> 8));
  };
  auto u32 = [&](Bytes& o, uint32_t v) { big ? test::Be32(o, v) : test::Le32(o, v); };
  u32(b, 8);
  u16(b, 1);
  u16(b, 50693), u16(b, 4), u32(b, 1), u32(b, recordAt);
  u32(b, 0);
  if (withRecord) {
    b.resize(recordAt, 0);
    // Eight zero bytes precede the record's entry count. The count is thus at recordAt + 8, its
    // entry's tag at recordAt + 10 and the code at recordAt + 18.
    b.resize(recordAt + 8, 0);
    u16(b, 1);
    // The code is a single byte at the front of the value field, so it is stored alike in both
    // byte orders.
    u16(b, 4), u16(b, 1), u32(b, 1), b.push_back(code), b.push_back(0), b.push_back(0), b.push_back(0);
  }
  return b;
}

// A JPEG with an APP1 "Exif" segment holding `tiff` inserted behind SOI.
Bytes WithExif(const Bytes& jpeg, const Bytes& tiff, const Bytes& after = {}) {
  // The segment length counts its own two bytes and the six of "Exif" with two zeros, but not the
  // marker, hence tiff.size() + 8. It has to fit 16 bits, so tiff may have 65,527 bytes at most.
  // Whatever is passed as `after` follows as it is and must consist of complete segments.
  Bytes seg = {0xFF, 0xE1};
  const size_t len = tiff.size() + 8;
  seg.push_back(uint8_t(len >> 8)), seg.push_back(uint8_t(len));
  for (char ch : std::string("Exif")) seg.push_back(uint8_t(ch));
  seg.push_back(0), seg.push_back(0);
  seg.insert(seg.end(), tiff.begin(), tiff.end());
  seg.insert(seg.end(), after.begin(), after.end());
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), seg.begin(), seg.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// Prepares one 40 x 30 JPEG and its upright decoding for each test. Turned pictures are compared
// with that decoding, not with ImageMagick's reading of the JPEG, so rounding differences between
// two JPEG decoders play no part. A skip or fatal failure in SetUp keeps the test body from
// running.
class ExifTurn : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Have("convert") || !Have("compare")) GTEST_SKIP() << "ImageMagick missing";
    dir = TiffWorkDir();
    const test::Picture pic = test::Pattern(40, 30, 2);
    const fs::path src = dir / "exif_src.ppm", jpg = dir / "exif_src.jpg";
    WritePpm(src, pic.w, pic.h, pic.rgb);
    // -strip removes metadata, so the segment that WithExif inserts is the only Exif block.
    ASSERT_EQ(Shell("convert " + Q(src) + " -strip -quality 90 " + Q(jpg)), 0);
    jpeg = ReadFile(jpg);
    upright = Decode(jpeg);
    ASSERT_EQ(upright.read, 0);
    ASSERT_EQ(upright.w, 40);
    WritePpm(dir / "exif_upright.ppm", upright.w, upright.h, upright.rgb);
  }
  // Our upright output turned by ImageMagick equals the delivered picture.
  void ExpectTurned(const Decoded& d, const char* rotate, const std::string& name) {
    const fs::path ours = dir / (name + ".ours.ppm"), ref = dir / (name + ".im.ppm");
    WritePpm(ours, d.w, d.h, d.rgb);
    // A failed ASSERT leaves this helper only; the calling test goes on.
    ASSERT_EQ(Shell("convert " + Q(dir / "exif_upright.ppm") + " " + rotate + " ppm:" + Q(ref)), 0);
    EXPECT_EQ(CompareAe(ours, ref), "0");
  }
  fs::path dir;
  Bytes jpeg;
  Decoded upright;
};

TEST_F(ExifTurn, PrivateRecordTurnsLittleEndianOnly) {
  const struct {
    uint8_t code;
    const char* rotate;
    int w, h;
  } cases[] = {{1, "-rotate -90", 30, 40}, {2, "-rotate 180", 40, 30}, {3, "-rotate 90", 30, 40},
               {0, "", 40, 30}, {4, "", 40, 30}, {9, "", 40, 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.code));
    const Decoded d = Decode(WithExif(jpeg, ExifTiff(false, c.code)));
    ASSERT_EQ(d.read, 0);
    EXPECT_EQ(d.w, c.w);
    EXPECT_EQ(d.h, c.h);
    // The image's own turn already shows in the size reported before the setup.
    EXPECT_EQ(d.imageW, c.w);
    EXPECT_EQ(d.imageH, c.h);
    ExpectTurned(d, c.rotate, "le" + std::to_string(c.code));
    // The same record in a big-endian block turns nothing.
    const Decoded be = Decode(WithExif(jpeg, ExifTiff(true, c.code)));
    ASSERT_EQ(be.read, 0);
    // Only the byte order differs from the block above, so a turn here would mean that big-endian
    // records are followed.
    EXPECT_TRUE(be.rgb == upright.rgb);
  }
  // Code 1 of the stored 40 x 30: line 0 is stored column 39 read from the top.
  const Decoded d = Decode(WithExif(jpeg, ExifTiff(false, 1)));
  for (int y = 0; y < 30; ++y)
    EXPECT_EQ(0, std::memcmp(&d.rgb[size_t(y) * 3], &upright.rgb[(size_t(y) * 40 + 39) * 3], 3)) << y;
  // The extra turn adds to the image's own: code 1 and 270 degrees deliver upright.
  EXPECT_TRUE(Decode(WithExif(jpeg, ExifTiff(false, 1)), 270).rgb == upright.rgb);
}

TEST_F(ExifTurn, RecordBeyondTheFirst64KBIsReadWhereItLies) {
  // An APP1 segment of the largest length, the record in the segment behind it
  // at structure offset 65,541.
  Bytes tiff = ExifTiff(false, 3, 65541, false);
  // With the 8 bytes WithExif adds, the length field reaches its maximum of 65,535.
  tiff.resize(65535 - 8, 0);
  Bytes app9 = {0xFF, 0xE9, 0, 0};
  Bytes rec(10, 0);
  test::Le32(rec, 0);  // 8 unexamined bytes end inside these ten
  rec.resize(10);
  // The same layout ExifTiff writes, in little-endian: eight bytes, the count, then one entry of
  // tag 4 with code 3.
  Bytes record(8, 0);
  test::Le16(record, 1);
  test::Le16(record, 4), test::Le16(record, 1), test::Le32(record, 1);
  record.push_back(3), record.push_back(0), record.push_back(0), record.push_back(0);
  // Structure offset 0 is file offset 12; the APP9 data start at 65,543, so
  // offset 65,541 is the APP9 data's byte 10.
  Bytes body(10, 0);
  body.insert(body.end(), record.begin(), record.end());
  // The length is big-endian and includes itself: 32 data bytes give 34.
  app9[2] = uint8_t((body.size() + 2) >> 8), app9[3] = uint8_t(body.size() + 2);
  app9.insert(app9.end(), body.begin(), body.end());
  const Decoded d = Decode(WithExif(jpeg, tiff, app9));
  ASSERT_EQ(d.read, 0);
  // The stored width is 40, so 30 shows that the distant record was found and applied.
  EXPECT_EQ(d.w, 30);
  ExpectTurned(d, "-rotate 90", "far");
}

TEST_F(ExifTurn, BrokenBlocksGiveACodeAndSelfReferenceEnds) {
  // A record whose entry count runs past the data, a directory past the data.
  Bytes tiff = ExifTiff(false, 1);
  // Sets the record's entry count to 65,535 where a single entry exists.
  tiff[26 + 8] = 0xFF, tiff[26 + 9] = 0xFF;
  tiff[26 + 10] = 5;  // not the entry that ends the walk
  EXPECT_NE(Decode(WithExif(jpeg, tiff)).open, 0);
  Bytes far = ExifTiff(false, 1);
  // Changes the first directory's offset, stored low byte first, to 0x7FFFFFF0.
  far[4] = 0xF0, far[5] = 0xFF, far[6] = 0xFF, far[7] = 0x7F;
  EXPECT_NE(Decode(WithExif(jpeg, far)).open, 0);
  // The record pointing at the directory itself is walked once and turns nothing.
  const Decoded self = Decode(WithExif(jpeg, ExifTiff(false, 1, 0, false)));
  // Offset 0 plus the record's eight leading bytes is 8, where the directory begins. Its entry
  // 50693 is thus met a second time, and following it again and again would never end.
  EXPECT_EQ(self.open, 0);
  EXPECT_TRUE(self.rgb == upright.rgb);
}

TEST_F(ExifTurn, StandardOrientationTagTurnsNothing) {
  if (!Have("exiftool")) GTEST_SKIP() << "exiftool missing";
  const fs::path f = dir / "orient6.jpg";
  // exiftool edits the file in place, so it works on a copy and the fixture's JPEG stays as it
  // was.
  WriteFile(f, jpeg);
  ASSERT_EQ(Shell("exiftool -q -overwrite_original -Orientation=6 -n " + Q(f)), 0);
  const Decoded d = Decode(ReadFile(f));
  ASSERT_EQ(d.read, 0);
  // Orientation 6 stands for a quarter turn, so honouring it would give a width of 30.
  EXPECT_EQ(d.w, 40);
  EXPECT_TRUE(d.rgb == upright.rgb);
}

}  // namespace
}  // namespace zvimg
