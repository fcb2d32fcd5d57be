// The OLE picture loader: the HIMETRIC size of each format from the
// resolution its file states (values worked out by hand: pixels x 100,000 /
// pixels per metre, 96 dots per inch when none is stated), rendering upright
// and turned over by the sign of the source height, and the files it
// refuses. PNG, JPEG and GIF files are made by ImageMagick.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/com/olepicture.h"
#include "platform/gdi/dibits.h"
#include "platform/gdi/printblt.h"
#include "platform/gdi/tests/bmp_file.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<BYTE>;

// A 24-bit bitmap file, bottom-up: the top half of its rows black, the rest
// white, at `perMetre` pixels per metre.
Bytes Bmp24(int w, int h, int perMetre) {
  // Rows are padded to a multiple of four bytes: 3 pixels take 9 bytes and a stride of 12, 2
  // pixels take 6 and a stride of 8.
  const size_t stride = (size_t(w) * 3 + 3) / 4 * 4;
  Bytes b = zv::test::BmpFile(w, h, 24, 54, perMetre);
  for (int y = 0; y < h; ++y) {
    // Row 0 of the file is the picture's bottom row, so y is turned round. With h = 2, y = 0 gives
    // 1 < 1, white, and y = 1 gives 0 < 1, black.
    const bool top = h - 1 - y < h / 2;
    for (size_t x = 0; x < size_t(w) * 3; ++x) b[54 + size_t(y) * stride + x] = top ? 0 : 255;
  }
  return b;
}

// An 8-bit file stating `stated` colour entries and holding them, 4 x 2.
Bytes Bmp8(uint32_t stated) { return zv::test::BmpFile(4, 2, 8, 54 + size_t(stated) * 4, 0, stated); }

using zv::test::BmpCore4;

// Gives each test an empty folder under zv::Root(), and turns its files into the Windows paths
// that the loader takes.
class OlePicture : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = zv::Root() / "olepicture-test";
    // An earlier run that was cut off may have left its files; creating the pipe or the link again
    // would then fail.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::u16string Write(const std::string& name, const Bytes& b) {
    EXPECT_TRUE(zv::ReplaceFileAtomic(dir_ / name, std::span<const uint8_t>(b)));
    return zv::ToWindowsPath(dir_ / name);
  }
  // A file ImageMagick makes from its arguments, or empty without it.
  std::u16string Convert(const std::string& name, const std::string& args) {
    // An empty path tells the caller to pass over the row, so the tests also run on a machine
    // without ImageMagick.
    if (std::system("command -v convert >/dev/null 2>&1") != 0) return u"";
    const fs::path p = dir_ / name;
    EXPECT_EQ(0, std::system(("convert " + args + " '" + p.string() + "'").c_str()));
    return zv::ToWindowsPath(p);
  }
  // The path is taken by value because the loader wants a pointer to non-const characters, which
  // data() of a local copy gives.
  HRESULT Load(std::u16string path, zv::ComPtr<IPicture>* out) {
    return OleLoadPicturePath(path.data(), nullptr, 0, 0, IID_IPicture, out->ReleaseAndGetVoidAddress());
  }
  fs::path dir_;
};

TEST_F(OlePicture, HimetricSizesFromTheStatedResolution) {
  // Sizes not worked out beside their rows: 106 x 53 is 4 x 2 pixels at 96 dots per inch (4 x 2540
  // / 96 = 105.8), and 50 per centimetre is 5,000 per metre, so 60 x 100,000 / 5,000 = 1200.
  struct Row {
    const char* what;
    std::u16string path;
    LONG width, height;
  } rows[] = {
      // 96 dots per inch: 60 x 2540 / 96 = 1587.5, rounded.
      {"bitmap, none stated", Write("a.bmp", Bmp24(60, 30, 0)), 1588, 794},
      // 7,559 per metre: 60 x 100,000 / 7,559 = 793.76.
      {"bitmap, 192 dpi", Write("b.bmp", Bmp24(60, 30, 7559)), 794, 397},
      {"core header", Write("c.bmp", BmpCore4()), 106, 53},
      // 100 per centimetre: 6 mm by 3 mm.
      {"PNG pHYs", Convert("a.png", "-size 60x30 xc:black -units PixelsPerCentimeter -density 100"), 600, 300},
      // 300 per inch is 11,811 per metre: 60 x 100,000 / 11,811 = 508.0.
      {"JPEG per inch", Convert("a.jpg", "-size 60x30 xc:gray -units PixelsPerInch -density 300"), 508, 254},
      {"JPEG per centimetre", Convert("b.jpg", "-size 60x30 xc:gray -units PixelsPerCentimeter -density 50"), 1200,
       600},
      {"GIF", Convert("a.gif", "-size 60x30 xc:black"), 1588, 794},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    if (r.path.empty()) continue;  // no ImageMagick
    zv::ComPtr<IPicture> picture;
    ASSERT_EQ(S_OK, Load(r.path, &picture));
    OLE_XSIZE_HIMETRIC w = 0;
    OLE_YSIZE_HIMETRIC h = 0;
    EXPECT_EQ(S_OK, picture->get_Width(&w));
    EXPECT_EQ(S_OK, picture->get_Height(&h));
    EXPECT_EQ(r.width, w);
    EXPECT_EQ(r.height, h);
    SHORT type = 0;
    EXPECT_EQ(S_OK, picture->get_Type(&type));
    EXPECT_EQ(PICTYPE_BITMAP, type);
  }
}

// The pixels of a 4 x 4 32-bit target, top row first, 1 for black.
std::string Rows(HDC dc, HBITMAP target) {
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = 4;
  // A negative height asks for the top row first; a positive one would return the rows bottom-up
  // and turn each expected string over.
  bmi.bmiHeader.biHeight = -4;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  std::vector<uint32_t> px(16);
  EXPECT_EQ(4, GetDIBits(dc, target, 0, 4, px.data(), &bmi, DIB_RGB_COLORS));
  std::string s;
  for (int y = 0; y < 4; ++y) {
    // The top byte of a 32-bit pixel carries no colour here, so it is masked off before the test
    // for black.
    for (int x = 0; x < 4; ++x) s += (px[size_t(y) * 4 + size_t(x)] & 0xFFFFFF) == 0 ? '1' : '0';
    s += y < 3 ? "/" : "";
  }
  return s;
}

// Uses a 2 x 2 picture, black row over white row, drawn at twice its size, so each source row
// fills two target rows. Its height is 2 x 2540 / 96 = 52.9, taken as 53.
TEST_F(OlePicture, RenderTakesTheRowOrderFromTheSourceHeight) {
  zv::ComPtr<IPicture> picture;
  ASSERT_EQ(S_OK, Load(Write("half.bmp", Bmp24(2, 2, 0)), &picture));
  OLE_XSIZE_HIMETRIC w = 0;
  OLE_YSIZE_HIMETRIC h = 0;
  picture->get_Width(&w);
  picture->get_Height(&h);
  HDC screen = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP target = CreateCompatibleBitmap(screen, 4, 4);
  HGDIOBJ old = SelectObject(dc, target);
  // The fields stand in another order than Render's arguments, where cxSrc comes before cySrc. In
  // the last row the source starts at the top edge, 53, and runs down by 53 / 2 = 26, which stays
  // within the black row.
  struct Row {
    const char* what;
    LONG ySrc, cySrc, cxSrc;
    const char* rows;
  } rows[] = {
      {"upright", h, -h, w, "1111/1111/0000/0000"},
      {"turned over", 0, h, w, "0000/0000/1111/1111"},
      {"top half only", h, -h / 2, w, "1111/1111/1111/1111"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Clears what the previous row drew, so that a Render that draws nothing cannot pass on old
    // pixels.
    PatBlt(dc, 0, 0, 4, 4, WHITENESS);
    EXPECT_EQ(S_OK, picture->Render(dc, 0, 0, 4, 4, 0, r.ySrc, r.cxSrc, r.cySrc, nullptr));
    EXPECT_EQ(r.rows, Rows(dc, target));
  }
  EXPECT_EQ(E_INVALIDARG, picture->Render(nullptr, 0, 0, 4, 4, 0, h, w, -h, nullptr));
  EXPECT_EQ(E_INVALIDARG, picture->Render(dc, 0, 0, 4, 4, 0, h, w, 0, nullptr));
  // Starts at twice the height, above the picture's top edge, so the source lies outside.
  EXPECT_EQ(E_INVALIDARG, picture->Render(dc, 0, 0, 4, 4, 0, 2 * h, w, -h, nullptr));
  // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);
  DeleteDC(screen);
}

TEST_F(OlePicture, FilesThatAreRefused) {
  const fs::path fifo = dir_ / "pipe.bmp";
  // Nobody ever writes to this pipe: a plain blocking open for reading would hang the test instead
  // of failing it.
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  // A good picture behind the link, so that the refusal can come only from the link itself.
  Write("real.bmp", Bmp24(2, 2, 0));
  fs::create_symlink(dir_ / "real.bmp", dir_ / "link.bmp");
  fs::create_directories(dir_ / "folder.bmp");
  {
    std::ofstream big(dir_ / "big.bmp", std::ios::binary);
  }
  // One byte above the bound; the file is extended without writing 16 MiB of data.
  fs::resize_file(dir_ / "big.bmp", kMaxOlePictureFileBytes + 1);
  Bytes huge = Bmp24(2, 2, 0);
  // Width and height lie at offsets 18 and 22 of the file. 20,000 x 20,000 is 400,000,000 pixels,
  // above the bound of 67,108,864, though the file itself stays tiny.
  zv::le::put32(huge.data(), 18, 20000);
  zv::le::put32(huge.data(), 22, 20000);
  Bytes cut = Bmp24(8, 8, 0);
  // The whole file would be 54 + 8 x 24 = 246 bytes; 80 leaves one row and two bytes of the next.
  cut.resize(80);
  const Bytes metafile = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  struct Row {
    const char* what;
    std::u16string path;
    HRESULT hr;
  } rows[] = {
      {"missing", zv::ToWindowsPath(dir_ / "missing.bmp"), CTL_E_FILENOTFOUND},
      {"a pipe, refused at once", zv::ToWindowsPath(fifo), CTL_E_PATHFILEACCESSERROR},
      {"a link", zv::ToWindowsPath(dir_ / "link.bmp"), CTL_E_PATHFILEACCESSERROR},
      {"a folder", zv::ToWindowsPath(dir_ / "folder.bmp"), CTL_E_PATHFILEACCESSERROR},
      {"above 16 MiB", zv::ToWindowsPath(dir_ / "big.bmp"), CTL_E_PATHFILEACCESSERROR},
      {"stating 20000 x 20000", Write("huge.bmp", huge), CTL_E_INVALIDPICTURE},
      {"a metafile", Write("m.wmf", metafile), CTL_E_INVALIDPICTURE},
      {"rows cut short", Write("cut.bmp", cut), CTL_E_INVALIDPICTURE},
      // More colours stated than 8 bits have: the first 256 are kept.
      {"300 entries stated", Write("300.bmp", Bmp8(300)), S_OK},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    zv::ComPtr<IPicture> picture;
    EXPECT_EQ(r.hr, Load(r.path, &picture));
    // A refused file must leave the pointer empty, not just return an error.
    EXPECT_EQ(r.hr == S_OK, bool(picture));
  }
  zv::ComPtr<IStream> wrong;
  std::u16string real = zv::ToWindowsPath(dir_ / "real.bmp");
  EXPECT_EQ(E_NOINTERFACE, OleLoadPicturePath(real.data(), nullptr, 0, 0, IID_IStream, wrong.ReleaseAndGetVoidAddress()));
  EXPECT_EQ(E_POINTER, OleLoadPicturePath(nullptr, nullptr, 0, 0, IID_IPicture, wrong.ReleaseAndGetVoidAddress()));
}

TEST_F(OlePicture, PicturesFromAStream) {
  const Bytes file = Bmp24(3, 2, 0);
  // From CreateStreamOnHGlobal on, the stream owns this block (its TRUE argument), so the test
  // does not free it.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, file.size());
  std::memcpy(GlobalLock(block), file.data(), file.size());
  GlobalUnlock(block);
  zv::ComPtr<IStream> stream;
  ASSERT_EQ(S_OK, CreateStreamOnHGlobal(block, TRUE, stream.ReleaseAndGetAddressOf()));
  zv::ComPtr<IPicture> picture;
  EXPECT_EQ(S_OK, OleLoadPicture(stream.Get(), 0, FALSE, IID_IPicture, picture.ReleaseAndGetVoidAddress()));
  OLE_XSIZE_HIMETRIC w = 0;
  picture->get_Width(&w);
  EXPECT_EQ(79, w);  // 3 x 2540 / 96 = 79.4
  // More bytes asked than the stream holds.
  LARGE_INTEGER start{};
  // The first load moved the position. Rewound, the stream again offers the whole file, so the
  // failure comes from the one byte too many and not from starting at the end.
  stream->Seek(start, STREAM_SEEK_SET, nullptr);
  EXPECT_EQ(CTL_E_INVALIDPICTURE,
            OleLoadPicture(stream.Get(), LONG(file.size() + 1), FALSE, IID_IPicture, picture.ReleaseAndGetVoidAddress()));
}

}  // namespace
