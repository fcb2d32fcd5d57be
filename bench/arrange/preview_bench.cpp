// Page previews and the layout view's paint, each against public libraries
// doing the same work, in one run:
//  - a preview of a page of fills, rectangles, bitmaps and glyphs: the
//    record transform to a tenth, the job-control stand-in replaying it into
//    zvoutf and zvrastk, the fit into 216 pixels and the bitmap file,
//    against cairo drawing the same page at a tenth of its size (no
//    antialiasing) and pixman reducing it to 216 pixels with a separable box
//    convolution;
//  - the fit alone against Leptonica's pixScaleAreaMap;
//  - a full paint of three rows of four-up sheets (front and back cells, 24
//    thumbnails read from their preview files) against cairo painting the
//    same preview files, scaled with CAIRO_FILTER_GOOD, into an image
//    surface of the same size.
// Both sides of each comparison run in alternated rounds (bench/common/
// timing.h: with ZV_BENCH_CPU_TIME set, the thread's processor time); prints
// each side's median time and the median and range of the rounds' ratios
// ours / peer (below 1: ours is faster).
//
// With --dump DIR it writes what each side of ours made (the page's preview
// file, the fitted bitmap, the painted rows' pixels) into DIR first, so that
// two builds' results can be compared byte for byte.
//
//   zvbench_arrange_preview [--dump DIR] [FOLDER]   (scratch; default ./arrange-bench-preview)
#include <cairo.h>
#include <pixman.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "arrange/engine/combined_job.h"
#include "bench/common/timing.h"
#include "arrange/engine/context.h"
#include "arrange/engine/page_data.h"
#include "arrange/engine/page_preview.h"
#include "arrange/engine/preview_dib.h"
#include "arrange/engine/sheet_marks.h"
#include "arrange/engine/thumb_layout.h"
#include "arrange/engine/work_files.h"
#include "platform/base/endian.h"
#include "platform/gdi/dibits.h"
#include "platform/gdi/gdi.h"
#include "render/spoolstream/job_settings.h"
#include "render/spoolstream/page_head.h"
#include "render/spoolstream/writer.h"
// After the package's headers: Leptonica defines TRUE and FALSE as macros.
#include <leptonica/allheaders.h>

namespace {

namespace fs = std::filesystem;
namespace ss = zv::spoolstream;
namespace le = zv::le;

constexpr int kPageW = 4720, kPageH = 6776;  // the sample's A4 sheet at 600 dpi

// Ours and the peer in alternated rounds: the line printed for them.
template <class A, class B>
void Compare(const char* what, const char* peer, int rounds, A&& ours, B&& theirs) {
  const zvbench::RoundRatios r = zvbench::AlternateRatios(ours, theirs, rounds);
  std::printf("%s: %.3f ms; %s %.3f ms; ratio %.2f (%.2f-%.2f)\n", what, r.ours, peer, r.theirs, 1 / r.median,
              1 / r.high, 1 / r.low);
}

std::vector<uint8_t> ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void WriteAll(const fs::path& p, const std::vector<uint8_t>& b) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

struct Page {
  std::vector<uint8_t> file;
  cairo_surface_t* recording = nullptr;
};

// The same drawing into the stream and onto a cairo recording surface.
Page MakePage() {
  ss::MemorySink sink;
  ss::SpoolStreamWriter w(&sink);
  Page page;
  page.recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR, nullptr);
  cairo_t* cr = cairo_create(page.recording);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  std::mt19937 rng(7);
  auto coord = [&](int max) { return static_cast<int32_t>(rng() % uint32_t(max)); };
  std::vector<uint8_t> glyph(4 * 40, 0x5A);
  cairo_surface_t* glyphSurface = cairo_image_surface_create_for_data(glyph.data(), CAIRO_FORMAT_A1, 32, 40, 4);
  std::vector<uint8_t> band(256 * 4 * 64, 0x7F);
  cairo_surface_t* bandSurface = cairo_image_surface_create_for_data(band.data(), CAIRO_FORMAT_RGB24, 256, 64, 1024);
  w.PageStart();
  for (int i = 0; i < 6000; ++i) {
    const int x = coord(kPageW - 320), y = coord(kPageH - 320);
    if (i % 3 == 0) {
      const uint32_t c = rng() & 0xFFFFFF;
      w.SolidBrush(c);
      w.TextColor(c);
      cairo_set_source_rgb(cr, (c & 255) / 255.0, ((c >> 8) & 255) / 255.0, (c >> 16) / 255.0);
    }
    if (i % 60 == 5) {
      const ss::Rect source{0, 0, 256, 64};
      ss::ImagePartSpec part{.format = ss::kImage32Bit, .width = 256, .height = 64, .stride = 1024, .palette = {}, .data = band};
      w.Image(0xCCCC, {x, y, x + 256, y + 64}, &source, &part);
      cairo_save(cr);
      cairo_set_source_surface(cr, bandSurface, x, y);
      cairo_paint(cr);
      cairo_restore(cr);
    } else if (i % 2) {
      w.MonoBitmap(0, {x, y}, 32, 40, glyph);
      cairo_mask_surface(cr, glyphSurface, x, y);
    } else {
      const ss::Rect r{x, y, x + 20 + coord(300), y + 20 + coord(300)};
      w.Rectangles(std::span<const ss::Rect>(&r, 1), ss::kDrawFill);
      cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
      cairo_fill(cr);
    }
  }
  w.PageEnd(0);
  w.Flush();
  cairo_destroy(cr);
  cairo_surface_destroy(glyphSurface);
  cairo_surface_destroy(bandSurface);
  page.file.assign(ss::pagehead::kSize, 0);
  std::memcpy(page.file.data(), ss::pagehead::kSignature, ss::pagehead::kSignatureSize);
  page.file.insert(page.file.end(), sink.bytes.begin(), sink.bytes.end());
  return page;
}

// The sample model's settings file: signature, record head, settings record.
std::vector<uint8_t> SettingsFile(const std::string& ini) {
  std::vector<uint8_t> b(ss::pagehead::kSignature, ss::pagehead::kSignature + ss::pagehead::kSignatureSize);
  std::vector<uint8_t> r(4 + ss::jsr::kSize, 0);
  r[0] = ss::RecJobSettings;
  uint8_t* j = r.data() + 4;
  le::put32(j, 4, kPageW);
  le::put32(j, 8, kPageH);
  le::put32(j, 12, kPageW);
  le::put32(j, 16, kPageH);
  le::put16(j, 36, 1);
  le::put16(j, 38, 9);
  std::memcpy(j + 56, ini.data(), std::min<size_t>(ini.size(), 259));
  le::put16(j, 640, 6780);
  le::put16(j, 652, 600);
  le::put16(j, 654, 600);
  le::put16(j, 5298, 99);
  std::memcpy(j + 5302, "ZV-P4500", 8);
  b.insert(b.end(), r.begin(), r.end());
  return b;
}

// cairo at a tenth of the page, then pixman's box reduction to 216 high.
void PeerPreview(cairo_surface_t* recording) {
  const int w = kPageW / 10, h = kPageH / 10;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_scale(cr, 0.1, 0.1);
  cairo_set_source_surface(cr, recording, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  const int th = 216, tw = w * th / h;
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h,
                                                 reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s)),
                                                 cairo_image_surface_get_stride(s));
  std::vector<uint32_t> out(size_t(tw) * th);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, tw, th, out.data(), tw * 4);
  const double sx = double(w) / tw, sy = double(h) / th;
  pixman_transform_t t;
  pixman_transform_init_scale(&t, pixman_double_to_fixed(sx), pixman_double_to_fixed(sy));
  pixman_image_set_transform(src, &t);
  int n = 0;
  pixman_fixed_t* params = pixman_filter_create_separable_convolution(
      &n, pixman_double_to_fixed(sx), pixman_double_to_fixed(sy), PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX,
      PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 1, 1);
  pixman_image_set_filter(src, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, n);
  free(params);
  pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, tw, th);
  pixman_image_unref(src);
  pixman_image_unref(dst);
  cairo_surface_destroy(s);
}

// The layout view's list: three rows of two cells.
class Rows : public zv::arr::ISheetList {
 public:
  Rows() {
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateBitmap(420, 450, 1, 32, nullptr);
    old_ = SelectObject(dc_, bitmap_);
  }
  ~Rows() override {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  bool GetCellRect(int row, int column, RECT* out) const override {
    *out = {column == 2 ? 0 : 210, 150 * row, column == 2 ? 210 : 420, 150 * row + 150};
    return true;
  }
  bool GetHeaderRect(RECT*) const override { return false; }
  HDC GetDC() override { return dc_; }
  // The painted pixels, row by row.
  std::vector<uint8_t> Pixels() const {
    std::vector<uint8_t> out;
    for (int y = 0; y < 450; ++y)
      for (int x = 0; x < 420; ++x) {
        const COLORREF c = GetPixel(dc_, x, y);
        out.insert(out.end(), {GetRValue(c), GetGValue(c), GetBValue(c)});
      }
    return out;
  }
  void ReleaseDC(HDC) override {}

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
};

class NoneSelected : public zv::arr::ITreeSelection {
 public:
  bool IsSelected(uint64_t) const override { return false; }
};

// cairo: the 24 previews read from their files and painted scaled into
// their page rectangles of a 420 x 450 surface, on the cells' background
// and the sheets' white.
void PeerPaint(const std::vector<fs::path>& files, const std::vector<RECT>& rects, const std::vector<RECT>& sheets) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 420, 450);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 187 / 255.0, 187 / 255.0, 179 / 255.0);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  for (const RECT& r : sheets) cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
  cairo_fill(cr);
  for (size_t i = 0; i < files.size(); ++i) {
    const std::vector<uint8_t> b = ReadAll(files[i]);
    const int w = le::geti32(b.data(), 18), h = le::geti32(b.data(), 22), bpp = le::get16(b.data(), 28);
    const uint32_t off = le::get32(b.data(), 10);
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    uint8_t* d = cairo_image_surface_get_data(img);
    const int ds = cairo_image_surface_get_stride(img), ss_ = (w * bpp / 8 + 3) / 4 * 4;
    for (int y = 0; y < h; ++y) {
      const uint8_t* row = b.data() + off + size_t(ss_) * size_t(h - 1 - y);
      auto* px = reinterpret_cast<uint32_t*>(d + size_t(ds) * size_t(y));
      for (int x = 0; x < w; ++x) {
        const uint8_t* e = bpp == 8 ? b.data() + 54 + 4 * size_t(row[x]) : row + 3 * x;
        px[x] = uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
      }
    }
    cairo_surface_mark_dirty(img);
    const RECT& r = rects[i];
    cairo_save(cr);
    cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    cairo_clip(cr);
    cairo_translate(cr, r.left, r.top);
    cairo_scale(cr, double(r.right - r.left) / w, double(r.bottom - r.top) / h);
    cairo_set_source_surface(cr, img, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(img);
  }
  cairo_destroy(cr);
  cairo_surface_flush(s);
  cairo_surface_destroy(s);
}

}  // namespace

int main(int argc, char** argv) {
  const char* dump = nullptr;
  if (argc > 2 && std::strcmp(argv[1], "--dump") == 0) {
    dump = argv[2];
    argc -= 2;
    argv += 2;
  }
  const fs::path dir = fs::absolute(argc > 1 ? argv[1] : "arrange-bench-preview");
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  // The sample printer's driver INI and model files, the modules beside them.
  for (const auto& e : fs::directory_iterator(ZV_BENCH_SAMPLE_MODEL)) fs::copy_file(e.path(), dir / e.path().filename());
  fs::copy_file(ZV_BENCH_SAMPLE_INI, dir / "ZVP4500.INI");
  for (const char* m : {"zvjcmod", "zvoutf", "zvrastk", "zvres"})
    fs::create_symlink(fs::path(ZV_BENCH_MODULES) / (std::string(m) + ".so"), dir / (std::string(m) + ".so"));
  zv::arr::ArrangerContext app;
  app.driverDataFile = (dir / "ZVP4500.INI").string();
  const zv::arr::WorkFolder folder(dir.string());
  if (!folder.Create()) return 1;
  const fs::path cmb = dir / "CMB_FOLDER";

  Page page = MakePage();
  WriteAll(cmb / "S.tmp", SettingsFile(app.driverDataFile));
  WriteAll(cmb / "P.tmp", page.file);
  std::printf("page file: %zu bytes\n", page.file.size());
  zv::arr::JobSettings js;
  js.resolution = 600;
  zv::arr::CPageData pd(js, zv::arr::JobFileNames{u"S.tmp", u"P.tmp", u""});
  if (zv::arr::MakePageBitmapFiles(folder, app, &pd) != 0) {
    std::fprintf(stderr, "the preview failed\n");
    return 1;
  }
  constexpr int kRounds = 7;
  Compare("preview: transform + stand-in + zvoutf + zvrastk + fit + file", "cairo 1/10 + pixman box", kRounds,
          [&] { zv::arr::MakePageBitmapFiles(folder, app, &pd); }, [&] { PeerPreview(page.recording); });

  // The fit alone: the rendered tenth (a 24-bit bitmap of the page's tenth
  // with its border) against Leptonica's area map to the same size.
  const int rw = kPageW / 10 + 40, rh = kPageH / 10 + 40;
  std::vector<uint8_t> packed(40 + zv::arr::PackedStride(rw, 24) * size_t(rh));
  le::put32(packed.data(), 0, 40);
  le::put32(packed.data(), 4, uint32_t(rw));
  le::put32(packed.data(), 8, uint32_t(rh));
  le::put16(packed.data(), 12, 1);
  le::put16(packed.data(), 14, 24);
  std::mt19937 rng(3);
  for (size_t i = 40; i < packed.size(); ++i) packed[i] = uint8_t(rng());
  if (dump) {
    fs::create_directories(dump);
    fs::copy_file(cmb / "P.bmp", fs::path(dump) / "preview.bmp", fs::copy_options::overwrite_existing);
    zv::arr::COrleskPreviewDIB d(0.1, 600);
    d.SetPacked(packed);
    if (d.FitPreview()) WriteAll(fs::path(dump) / "fit.dib", d.Packed());
  }
  PIX* pix = pixCreate(rw, rh, 32);
  for (int y = 0; y < rh; ++y)
    for (int x = 0; x < rw; ++x) pixSetPixel(pix, x, y, rng());
  const double tw = 216.0 * (rw - 36) / (rh - 36);
  Compare("fit", "Leptonica pixScaleAreaMap", kRounds * 3,
          [&] {
            zv::arr::COrleskPreviewDIB d(0.1, 600);
            d.SetPacked(packed);
            d.FitPreview();
          },
          [&] {
            PIX* out = pixScaleAreaMap(pix, float(tw / rw), float(216.0 / rh));
            pixDestroy(&out);
          });
  pixDestroy(&pix);

  // Three rows of four-up duplex sheets: 24 pages, each with the preview.
  zv::arr::CCombinedJob combined;
  std::vector<fs::path> files;
  for (int i = 0; i < 24; ++i) {
    zv::arr::JobSettings s;
    s.pagesPerSheet = 4;
    s.paperSize = 9;
    s.orientation = 1;
    s.duplex = 1;
    s.layoutOrder = 0;
    s.resolution = 600;
    const std::string name = "T" + std::to_string(i) + ".bmp";
    fs::copy_file(cmb / "P.bmp", cmb / name, fs::copy_options::overwrite_existing);
    files.push_back(cmb / name);
    combined.InsertNode(zv::arr::kPageNode,
                        new zv::arr::CPageData(s, zv::arr::JobFileNames{u"S.tmp", u"P.tmp", std::u16string(name.begin(), name.end())}),
                        0, true);
  }
  zv::arr::RecomputeSheetMarks(&combined);
  const zv::arr::LayoutBrushes brushes;
  const zv::arr::LayoutView view{&combined, &folder, nullptr, &brushes};
  Rows rows;
  NoneSelected tree;
  std::vector<RECT> rects, sheets;
  for (zv::arr::CPageData* p = combined.GetFirstPage(); p; p = combined.GetNextPage(p)) {
    const int row = p->GetSheetNumber(), column = (p->GetPageFlags() & zv::arr::kPageLinked) ? 3 : 2;
    const POINT at{column == 2 ? 0 : 210, 150 * row};
    RECT r{};
    zv::arr::GetPageThumbRect(&at, &r, *p, combined, int(p->GetSheetPosition()) + 1);
    rects.push_back(r);
    zv::arr::GetSheetRect(&at, &r, p->GetSettings());
    sheets.push_back(r);
  }
  if (dump) {
    for (int row = 0; row < 3; ++row)
      for (int column : {2, 3}) zv::arr::DrawSheetCell(view, rows, row, column, tree, true);
    WriteAll(fs::path(dump) / "paint.rgb", rows.Pixels());
  }
  Compare("paint of 3 rows of four-up sheets (24 thumbnails)", "cairo CAIRO_FILTER_GOOD", kRounds * 3,
          [&] {
            for (int row = 0; row < 3; ++row)
              for (int column : {2, 3}) zv::arr::DrawSheetCell(view, rows, row, column, tree, true);
          },
          [&] { PeerPaint(files, rects, sheets); });
  cairo_surface_destroy(page.recording);
  fs::remove_all(dir, ec);
  return 0;
}
