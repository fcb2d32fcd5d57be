// The colour page end to end: a stream of the sample printer's colour job
// (glyph bitmaps, a black blit, flat fills and an RGB image) replayed with
// zvhost into zvoutf on the installed sample printer, which converts with the
// sample's own colour table (zvres type 525 id 99). The printer data's planes,
// decoded by the tests' plane decoder, must equal Little CMS's conversion of
// the preview page's pixels through the same table as a device link (within
// 1, the bound of the conversion tests) and carry the attribute bit exactly
// where the glyphs are. The planes are written as a CMYK TIFF that tiffinfo
// and ImageMagick read back, and as a PNG to look at.
#include <cairo.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "output/tests/host_run.h"
#include "output/tests/plane_decoder.h"
#include "output/tests/player_fixture.h"
#include "output/tests/replay_page.h"
#include "output/tests/substituted_samples.h"
#include "platform/module/module.h"
#include "platform/module/resource.h"
#include "output/player/tint_block.h"
#include "render/spoolstream/records.h"
#include "render/spoolstream/writer.h"

// Last: Little CMS and libtiff define TRUE and FALSE as macros.
#include "output/tests/lcms_link.h"
#include <tiffio.h>

namespace {

using namespace player_test;
namespace ss = zv::spoolstream;
namespace fs = std::filesystem;

// The colour page: the glyph, its cached copy and the black blit of the
// monochrome fixture page, then fills on the table's grid and off it, and a
// 256 x 64 RGB image whose pixels run through red, green and blue.
std::vector<uint8_t> ColourPage(bool tint = false) {
  std::vector<uint8_t> record = SampleRecord(9, /*colour=*/2);
  if (tint) {
    jsr::Editor e(std::span<uint8_t>(record.data(), jsr::kSize));
    // The tint block layer: stamp mode 2 with an option; the stamp record
    // (at 1724) asks for pattern 1 and the default stamp size (2,048 square).
    e.U16(jsr::kStampMode, 2);
    e.U16(jsr::kStampOption, 1);
    zv::le::put16(record.data(), zvout::kTintStampRecord + 846, 1);
    zv::le::put16(record.data(), zvout::kTintStampRecord + 740, 0);
  }
  ss::MemorySink sink;
  ss::SpoolStreamWriter w(&sink);
  w.Settings(ss::RecJobSettings, record);
  w.PageStart();
  const std::vector<uint8_t> rows(2 * 16, 0xFF);
  w.MonoBitmap(3, {100, 100}, 16, 16, rows);
  w.MonoBitmapRef(3, {200, 130});
  w.Image(0x0000, {1000, 150, 1400, 300});
  const struct {
    uint32_t colour;  // 0x00BBGGRR
    ss::Rect r;
  } fills[] = {{0x0000FF, {300, 150, 500, 300}},   // red
               {0xBFBF00, {550, 150, 750, 300}},   // (0, 191, 191)
               {0x646464, {800, 150, 950, 300}},   // grey 100, off the grid
               {0x2080C8, {1450, 150, 1600, 300}}};  // (200, 128, 32)
  for (const auto& f : fills) {
    w.SolidBrush(f.colour);
    w.Rectangles(std::span<const ss::Rect>(&f.r, 1), ss::kDrawFill);
  }
  std::vector<uint8_t> px(256 * 64 * 3);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 256; ++x) {
      uint8_t* p = &px[(size_t(y) * 256 + x) * 3];
      p[0] = uint8_t(x);
      p[1] = uint8_t(y * 4);
      p[2] = uint8_t(255 - x);
    }
  ss::ImagePartSpec rgb;
  rgb.format = ss::kImage24Rgb;
  rgb.width = 256;
  rgb.height = 64;
  rgb.stride = 256 * 3;
  rgb.data = px;
  const ss::Rect src{0, 0, 256, 64};
  w.Image(0xCCCC, {300, 400, 556, 464}, &src, &rgb);
  w.PageEnd();
  w.Flush();
  return sink.bytes;
}

// The planes of one printed page (ids 0 attribute, 1 yellow, 2 magenta,
// 3 cyan, 4 black), each rowBytes x rows, from the port's DataOut4 records.
struct Page {
  uint32_t rowBytes = 0, rows = 0;
  std::vector<uint8_t> plane[5];
  std::string error;
};

Page DecodePort(const std::string& port) {
  Page page;
  auto u32 = [&](size_t at) {
    return uint32_t(uint8_t(port[at])) | uint32_t(uint8_t(port[at + 1])) << 8 |
           uint32_t(uint8_t(port[at + 2])) << 16 | uint32_t(uint8_t(port[at + 3])) << 24;
  };
  for (size_t at = 0; at + 8 <= port.size();) {
    const std::string tag = port.substr(at, 4);
    const uint32_t n = u32(at + 4);
    if (at + 8 + n > port.size()) {
      page.error = "record " + tag + " runs past the port data";
      return page;
    }
    const size_t body = at + 8;
    if (tag == "ZOPG") page.rowBytes = uint32_t(uint8_t(port[body + 8])) | uint32_t(uint8_t(port[body + 9])) << 8;
    if (tag == "ZOBD" && page.rowBytes) {
      const uint32_t band = u32(body), id = u32(body + 4), compressed = u32(body + 8), size = u32(body + 12);
      if (id > 4) {
        page.error = "plane id " + std::to_string(id);
        return page;
      }
      const size_t bandBytes = size_t(page.rowBytes) * 64;
      page.rows = std::max(page.rows, (band + 1) * 64);
      for (auto& p : page.plane) p.resize(size_t(page.rows) * page.rowBytes, 0);
      uint8_t* dst = page.plane[id].data() + size_t(band) * bandBytes;
      const auto* buf = reinterpret_cast<const uint8_t*>(port.data() + body + 16);
      if (size == 0) {
        // An ink plane without ink.
      } else if (compressed) {
        zvtest::DecodedPlane d = zvtest::DecodePlane(buf, buf + 128, size - 128, page.rowBytes, 64, uint32_t(bandBytes));
        if (!d.error.empty()) {
          page.error = "band " + std::to_string(band) + " plane " + std::to_string(id) + ": " + d.error;
          return page;
        }
        std::memcpy(dst, d.values.data(), bandBytes);
      } else if (id == 0) {
        // Packed attribute rows: one bit a pixel, first pixel in bit 7, each
        // row padded to a multiple of 8 bytes.
        const size_t packed = page.rowBytes / 8, stride = (packed + 7) & ~size_t(7);
        if (size - 128 < stride * 63 + packed) {
          page.error = "short attribute plane";
          return page;
        }
        for (size_t y = 0; y < 64; ++y)
          for (size_t x = 0; x < page.rowBytes; ++x)
            dst[y * page.rowBytes + x] = (buf[128 + y * stride + x / 8] >> (7 - x % 8)) & 1;
      } else {
        if (size - 128 < bandBytes) {
          page.error = "short raw plane";
          return page;
        }
        std::memcpy(dst, buf + 128, bandBytes);
      }
    }
    at = body + n;
  }
  return page;
}

// The LUT of the sample's colour table that the fills' object uses, read
// straight from the resource module.
std::vector<uint8_t> SampleLut() {
  HMODULE m = LoadLibraryExA((Modules() / "zvres.so").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!m) return {};
  std::vector<uint8_t> lut;
  HRSRC info = FindResourceA(m, MAKEINTRESOURCEA(99), MAKEINTRESOURCEA(525));
  const auto* t = info ? static_cast<const uint8_t*>(LockResource(LoadResource(m, info))) : nullptr;
  const size_t size = info ? SizeofResource(m, info) : 0;
  auto u32 = [&](size_t at) { return at + 4 <= size ? zv::le::get32(t, at) : 0u; };
  if (t && size > 131072) {
    const size_t T = 80, D = T + u32(T + 16);
    const size_t variants = D + 8 <= size ? t[D + 4] : 0;
    const size_t block = T + u32(T + u32(D + 8) + 4 * (0 * variants + 5));  // mode 0, variant 5
    if (block + zvout::kLutBlockSize <= size && t[block + 1] == 17) lut.assign(t + block, t + block + zvout::kLutBlockSize);
  }
  FreeLibrary(m);
  return lut;
}

class ColourReplay : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* src = std::getenv("ZV_SOURCE_DIR");
    const char* root = std::getenv("ZV_ROOT");
    const fs::path samples =
        SamplesWithSubstitutedA4(fs::path(src ? src : ".") / "samples", fs::path(root ? root : ".") / "samples-a4");
    ASSERT_FALSE(samples.empty());
    ASSERT_EQ(RunHost({"install", "--samples", samples.string()}), 0);
  }
};

TEST_F(ColourReplay, PlanesEqualLittleCmsOfThePreviewAndReadBackAsCmykTiff) {
  const auto stream = ColourPage();
  const fs::path file = Host("C:\\colour.stream"), dir = Host("C:\\colourpage");
  WriteFile(file, Bytes(stream.begin(), stream.end()));
  std::error_code ec;
  fs::remove_all(dir, ec);
  ASSERT_EQ(RunHost({"replay", "ZV-P4500", file.string(), "--preview", dir.string()}), 0);
  fs::remove(Host("C:\\ZVOutput\\ZV-P4500.prn"), ec);
  ASSERT_EQ(RunHost({"replay", "ZV-P4500", file.string()}), 0) << "a colour job on the sample printer prints";
  const Page page = DecodePort(ReadText(Host("C:\\ZVOutput\\ZV-P4500.prn")));
  ASSERT_EQ(page.error, "");
  ASSERT_GT(page.rowBytes, 0u);

  // The preview page as ImageMagick reads it.
  const std::string png = (dir / "page001.png").string();
  const std::string size = Shell("identify -format '%w %h' " + png + " 2>&1");
  int W = 0, H = 0;
  ASSERT_EQ(std::sscanf(size.c_str(), "%d %d", &W, &H), 2) << size;
  const std::string rgb = Shell("convert " + png + " -depth 8 rgb:- 2>/dev/null");
  ASSERT_EQ(rgb.size(), size_t(W) * H * 3);
  // The printed page is the substituted paper's, which the print path feeds
  // turned by a quarter (the preview keeps the record's paper upright):
  // preview pixel (x, y) is printed at (X0 - y, x). X0 comes from the black
  // blit (preview rows 170 to 319 of column 1100): the last inked column of
  // printed row 1100 is preview row 170.
  const bool turned = int(page.rowBytes) != W;
  int X0 = 0;
  if (turned) {
    ASSERT_GT(page.rows, 1101u);
    for (int x = int(page.rowBytes) - 1; x >= 0 && !X0; --x)
      if (page.plane[4][size_t(1100) * page.rowBytes + x] == 255) X0 = x + 170;
    ASSERT_GT(X0, 500);
  }
  auto printed = [&](int x, int y) {
    return turned ? size_t(x) * page.rowBytes + size_t(X0 - y) : size_t(y) * page.rowBytes + size_t(x);
  };
  // The part of the preview both pages hold (everything drawn lies in it).
  const int CW = turned ? std::min(W, int(page.rows)) : std::min(W, int(page.rowBytes));
  const int CH = turned ? std::min(H, X0 + 1) : std::min(H, int(page.rows));
  ASSERT_GE(CW, 1620);
  ASSERT_GE(CH, 500);

  // Little CMS: the sample's LUT as a device link, on every preview pixel.
  const std::vector<uint8_t> lut = SampleLut();
  ASSERT_EQ(lut.size(), zvout::kLutBlockSize);
  zvout::ColorConversionObject object{};
  std::memcpy(object.lut, lut.data(), lut.size());
  cmsHTRANSFORM link = colour_test::LinkTransform(object, cmsFLAGS_NOOPTIMIZE);
  ASSERT_NE(link, nullptr);
  std::vector<uint8_t> rgba(size_t(CW) * 4), cmyk(size_t(CW) * 4);
  int worst = 0;
  size_t inked = 0, attributes = 0, mismatches = 0;
  for (int y = 0; y < CH; ++y) {
    for (int x = 0; x < CW; ++x) {
      std::memcpy(&rgba[size_t(x) * 4], &rgb[(size_t(y) * W + x) * 3], 3);
      rgba[size_t(x) * 4 + 3] = 0;
    }
    cmsDoTransform(link, rgba.data(), cmyk.data(), cmsUInt32Number(CW));
    for (int x = 0; x < CW; ++x) {
      const size_t at = printed(x, y);
      const uint8_t ours[4] = {page.plane[3][at], page.plane[2][at], page.plane[1][at], page.plane[4][at]};
      const bool white = std::memcmp(&rgba[size_t(x) * 4], "\xFF\xFF\xFF", 3) == 0;
      for (int k = 0; k < 4; ++k) {
        // White is no ink by rule; elsewhere the table's value.
        const int want = white ? 0 : cmyk[size_t(x) * 4 + k];
        const int d = std::abs(int(ours[k]) - want);
        worst = std::max(worst, d);
        if (d > 1 && ++mismatches <= 5)
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") ink " << k << ": ours " << int(ours[k]) << ", lcms "
                        << want;
        inked += ours[k] != 0;
      }
      // Fills, images and glyph bitmaps draw with the classes of objects 1
      // and 0 (0x40, 0x00), whose attribute bit is clear.
      attributes += page.plane[0][at];
      if (page.plane[0][at] != 0 && ++mismatches <= 5)
        ADD_FAILURE() << "attribute at (" << x << ", " << y << "): " << int(page.plane[0][at]);
    }
  }
  cmsDeleteTransform(link);
  EXPECT_LE(worst, 1);
  EXPECT_EQ(attributes, 0u);
  EXPECT_GT(inked, size_t(200 * 150 + 256 * 64)) << "the page has ink";

  // The four ink planes as a CMYK TIFF (deflate), read back by tiffinfo and
  // ImageMagick, and a PNG of their colours to look at.
  const std::string tiff = (dir / "page001-cmyk.tif").string();
  {
    TIFF* t = TIFFOpen(tiff.c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(CW));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(CH));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
    TIFFSetField(t, TIFFTAG_INKSET, INKSET_CMYK);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 64);
    std::vector<uint8_t> row(size_t(CW) * 4);
    for (int y = 0; y < CH; ++y) {
      for (int x = 0; x < CW; ++x)
        for (int k = 0; k < 4; ++k) row[size_t(x) * 4 + k] = page.plane[k == 3 ? 4 : 3 - k][printed(x, y)];
      ASSERT_EQ(TIFFWriteScanline(t, row.data(), uint32_t(y), 0), 1);
    }
    TIFFClose(t);
  }
  const std::string info = Shell("tiffinfo " + tiff + " 2>&1");
  EXPECT_NE(info.find("Image Width: " + std::to_string(CW) + " Image Length: " + std::to_string(CH)), std::string::npos)
      << info;
  EXPECT_NE(info.find("Photometric Interpretation: separated"), std::string::npos) << info;
  EXPECT_NE(info.find("Samples/Pixel: 4"), std::string::npos) << info;
  EXPECT_EQ(Shell("identify -format '%[colorspace] %w %h' " + tiff + " 2>&1"),
            "CMYK " + std::to_string(CW) + " " + std::to_string(CH));
  // ImageMagick's reading of the red fill's middle: C 0, M 255, Y 255, K 0.
  EXPECT_EQ(Shell("convert " + tiff + " -crop 1x1+420+245 -depth 8 cmyk:- 2>/dev/null"),
            std::string("\x00\xFF\xFF\x00", 4));
  {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, CW, CH);
    uint8_t* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < CH; ++y)
      for (int x = 0; x < CW; ++x) {
        const size_t at = printed(x, y);
        const int k = 255 - page.plane[4][at];
        const uint32_t r = uint32_t((255 - page.plane[3][at]) * k / 255), g = uint32_t((255 - page.plane[2][at]) * k / 255),
                       b = uint32_t((255 - page.plane[1][at]) * k / 255);
        reinterpret_cast<uint32_t*>(data + size_t(y) * stride)[x] = (r << 16) | (g << 8) | b;
      }
    cairo_surface_mark_dirty(s);
    EXPECT_EQ(cairo_surface_write_to_png(s, (dir / "page001-inks.png").c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(s);
  }
  EXPECT_EQ(Shell("identify -format '%m %w %h' " + (dir / "page001-inks.png").string() + " 2>&1"),
            "PNG " + std::to_string(CW) + " " + std::to_string(CH));
  if (!HasFailure()) {  // kept to look at when the case failed
    fs::remove_all(dir, ec);
    fs::remove(file, ec);
  }
}

// With the tint block layer on, the preview shows the block: the stamp test
// module (as the UI module) draws its stamp black where x < 1,024 and
// y < 512 of its 2,048 square, and the tint module stand-in sets the bits of
// the pattern there. The pattern file (of pattern 1: pattern 0 has no
// blocks and fills solid) is every byte 0xAA, so every other column of the
// block is set: the block lies at the page's origin (engine pixel 20, 20),
// so engine columns 20, 22, ... are dark where nothing else is drawn, and
// nothing outside the block is.
TEST_F(ColourReplay, PreviewShowsTheTintBlock) {
  const fs::path driver = Host("C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZAVRO ZV-P4500 VKX");
  const fs::path ini = driver / "ZVP4500.INI";
  const std::string original = ReadText(ini);
  std::string edited = original;
  const size_t at = edited.find("UserIFModule=zvui.dll");
  ASSERT_NE(at, std::string::npos);
  edited.replace(at, 21, "UserIFModule=zvstampt.DLL");
  WriteFile(ini, Bytes(edited.begin(), edited.end()));
  std::error_code ec;
  fs::remove(driver / "zvstampt.so", ec);
  fs::create_symlink(Modules() / "zvstampt.so", driver / "zvstampt.so", ec);
  WriteFile(driver / "ZVTIN001.PTN", Bytes(512 * 512, 0xAA));

  const auto stream = ColourPage(true);
  const fs::path file = Host("C:\\tint.stream"), dir = Host("C:\\tintpage");
  WriteFile(file, Bytes(stream.begin(), stream.end()));
  fs::remove_all(dir, ec);
  const int rc = RunHost({"replay", "ZV-P4500", file.string(), "--preview", dir.string()});
  WriteFile(ini, Bytes(original.begin(), original.end()));
  ASSERT_EQ(rc, 0);
  const std::string png = (dir / "page001.png").string();
  // Engine pixels 0..1,600 x 0..1,200 as ImageMagick reads them.
  constexpr int CW = 1600, CH = 1200;
  const std::string grey = Shell("convert " + png + " -crop " + std::to_string(CW) + "x" + std::to_string(CH) +
                                 "+0+0 -depth 8 gray:- 2>/dev/null");
  ASSERT_EQ(grey.size(), size_t(CW) * CH);
  auto px = [&](int x, int y) { return int(uint8_t(grey[size_t(y) * CW + x])); };
  // Blank areas of the page: inside the block (engine 600..1000 x 30..110)
  // and outside it (right of it: 1100..1500 x 30..110; below it: 600..1000 x
  // 600..1000).
  size_t wrong = 0;
  for (int y = 30; y < 110; ++y)
    for (int x = 600; x < 1000; ++x)
      if (px(x, y) != (x % 2 == 0 ? 0 : 255) && ++wrong <= 5)
        ADD_FAILURE() << "inside the block at (" << x << ", " << y << "): " << px(x, y);
  for (int y = 30; y < 110; ++y)
    for (int x = 1100; x < 1500; ++x)
      if (px(x, y) != 255 && ++wrong <= 5) ADD_FAILURE() << "right of the block at (" << x << ", " << y << ")";
  for (int y = 600; y < 1000; ++y)
    for (int x = 600; x < 1000; ++x)
      if (px(x, y) != 255 && ++wrong <= 5) ADD_FAILURE() << "below the block at (" << x << ", " << y << ")";
  EXPECT_EQ(wrong, 0u);
  if (!HasFailure()) {
    fs::remove_all(dir, ec);
    fs::remove(file, ec);
  }
}

}  // namespace
