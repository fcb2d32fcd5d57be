// The stamp bitmap export (the call the players make for every job with a
// tint block) against cairo drawing the same rows of text: the same font
// file (DejaVu Sans, added to the graphics interface as a private font so
// that both draw from it), the same lines at the same positions and angle,
// antialiasing off, into an image of the same format (one bit: cairo's A1;
// eight bits: A8). The positions are the ones the export's stamp image
// draws, recorded once through its line hook. Cases: a repeated watermark
// over an A4 page at 600 dpi in one and eight bits, a placed text stamp at
// 45 degrees on that page, a 4,096-pixel security tile. Prints each side's
// median time and the median and range of alternated rounds' ratios (cairo
// / ours: above 1, ours is faster). With --dump DIR it first writes each
// case's result (header, colour table and rows as the export returns them)
// to DIR/stampN.dib, so that two builds' results can be compared byte for
// byte. With --only N it runs case N alone (0-3, in the order above), for
// a profile of one case.
//
//   zvbench_stamps [--dump DIR] [--only N] [rounds]
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/common/timing.h"
#include "common/stamp_record.h"
#include "platform/base/strings.h"
#include "platform/gdi/measure.h"
#include "platform/gdi/text.h"
#include "ui/stamp/stampexport.h"
#include "ui/stamp/stampfont.h"
#include "ui/stamp/stampimage.h"

namespace {

using namespace Stamp;

const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char16_t* kFace = u"DejaVu Sans";
constexpr int kA4Width = 4960, kA4Height = 7016;  // 600 dots per inch

COwnedStamp Record(int recordClass, int layout, const std::u16string& text, int size, int angle) {
  COwnedStamp r;
  r.SetValue(CStampDataValue(801), 1);
  r.SetValue(CStampDataValue(text), 5);
  r.SetValue(CStampDataValue(3), 9);
  r.SetValue(CStampDataValue(layout), 10);
  r.SetValue(CStampDataValue::Pair(0, 0), 13);
  r.SetValue(CStampDataValue(size), 17);
  r.SetValue(CStampDataValue(100), 18);
  r.SetValue(CStampDataValue(angle), 20);
  r.SetValue(CStampDataValue(kFace), 21);
  r.SetValue(CStampDataValue(0), 22);
  r.SetValue(CStampDataValue(20), 28);
  r.SetValue(CStampDataValue(1), 33);
  r.SetValue(CStampDataValue(recordClass), 37);
  r.SetValue(CStampDataValue(3), 43);  // a tile of 4,096 pixels
  return r;
}

// One line as the stamp image draws it: its top-left reference point.
struct Line {
  int x, y;
  std::string utf8;
};

// The stamp image with its line hook recording what it draws.
class Recorder : public CStampImage {
 public:
  using CStampImage::CStampImage;
  std::vector<Line> lines;
  int height = 0, ascent = 0;
  BOOL DrawPatternLine(HDC dc, int x, int y, const std::u16string& line, int index) override {
    if (lines.empty()) {
      TEXTMETRICW tm{};
      GetTextMetricsW(dc, &tm);
      height = tm.tmHeight;
      ascent = tm.tmAscent;
    }
    lines.push_back({x, y, zv::ToUtf8(line)});
    return CStampImage::DrawPatternLine(dc, x, y, line, index);
  }
};

struct Case {
  const char* name;
  COwnedStamp record;
  int width, height, bits;
};

// What cairo draws for a case: the lines, their cell height and ascent and
// the escapement (tenths of a degree, counter-clockwise).
struct Rows {
  std::vector<Line> lines;
  int height = 0, ascent = 0;
  int escapement = 0;
};

Rows RowsOf(Case& c, HDC display) {
  Rows rows;
  Recorder image(c.record.data(), StampRecord::kSize, nullptr, kPrintMode, c.bits);
  image.SetImageSize(c.width, c.height);
  image.SetPageSize(c.width, c.height);
  LOGFONTW lf{};
  image.BuildPatternLogFont(&lf);
  rows.escapement = lf.lfEscapement;
  if (IsPatternLayout(image)) {
    HBITMAP result = nullptr;
    image.CreateBitmap(&result, display, 0);
    rows.lines = image.lines;
    rows.height = image.height;
    rows.ascent = image.ascent;
    return rows;
  }
  // A stamp placed once: its text quad from the placement (the first corner
  // the start of the text, the first side its baseline's direction, the
  // last its height).
  POINT q[4];
  RECT box{};
  image.GetPlacement(q, &box, display);
  const double h = std::hypot(double(q[3].x - q[0].x), double(q[3].y - q[0].y));
  rows.height = int(h + 0.5);
  rows.ascent = int(h * 0.76 + 0.5);  // DejaVu Sans: ascent 0.928 of 1.164 em
  rows.escapement = StampEscapement(TextAngle(image));
  rows.lines.push_back({int(q[0].x), int(q[0].y), zv::ToUtf8(image.ExpandedText())});
  return rows;
}

// The export as a player calls it: page width and negated height (top row
// first), the bit count; the result freed again, written to `dump` first
// when one is named.
bool Export(const Case& c, const std::vector<BYTE>& values, const char* dump = nullptr) {
  BYTE request[StampExport::kRequestSize] = {};
  const int32_t negated = -c.height;
  std::memcpy(request + StampExport::kRequestPageWidth, &c.width, 4);
  std::memcpy(request + StampExport::kRequestPageHeight, &negated, 4);
  const uint16_t bits = uint16_t(c.bits);
  std::memcpy(request + StampExport::kRequestBitCount, &bits, 2);
  void* info = nullptr;
  void* pixels = nullptr;
  StampExport::CDrawStampPage page;
  const int ok = page.Draw(&info, &pixels, c.record.data(), StampRecord::kSize, values.data(), values.size(), request,
                           sizeof request);
  if (ok == 1 && dump) {
    const auto* h = static_cast<const BITMAPINFOHEADER*>(info);
    const size_t table = h->biBitCount <= 8 ? (h->biClrUsed ? h->biClrUsed : 1u << h->biBitCount) * 4 : 0;
    const size_t rows = (size_t(h->biWidth) * h->biBitCount + 31) / 32 * 4 * size_t(std::labs(h->biHeight));
    if (FILE* f = std::fopen(dump, "wb")) {
      std::fwrite(info, 1, h->biSize + table, f);
      std::fwrite(pixels, 1, rows, f);
      std::fclose(f);
    }
  }
  StampExport::FreeDib(&info, &pixels);
  return ok == 1;
}

// cairo's drawing of the rows into a cleared image of the format.
void Cairo(const Case& c, const Rows& rows, cairo_font_face_t* face) {
  cairo_surface_t* s = cairo_image_surface_create(c.bits == 1 ? CAIRO_FORMAT_A1 : CAIRO_FORMAT_A8, c.width, c.height);
  cairo_t* cr = cairo_create(s);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_font_face(cr, face);
  cairo_font_options_t* opt = cairo_font_options_create();
  cairo_font_options_set_antialias(opt, CAIRO_ANTIALIAS_NONE);
  cairo_set_font_options(cr, opt);
  cairo_font_options_destroy(opt);
  // The font size whose cell is the lines' cell height.
  cairo_set_font_size(cr, 100);
  cairo_font_extents_t fe{};
  cairo_font_extents(cr, &fe);
  cairo_set_font_size(cr, 100.0 * rows.height / (fe.height > 0 ? fe.height : 1));
  const double e = rows.escapement * M_PI / 1800.0;
  for (const Line& l : rows.lines) {
    cairo_save(cr);
    cairo_translate(cr, l.x, l.y);
    cairo_rotate(cr, -e);
    cairo_move_to(cr, 0, rows.ascent);
    cairo_show_text(cr, l.utf8.c_str());
    cairo_restore(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(s);
  cairo_surface_destroy(s);
}

}  // namespace

int main(int argc, char** argv) {
  const char* dumpDir = nullptr;
  int only = -1;
  while (argc > 2 && (std::strcmp(argv[1], "--dump") == 0 || std::strcmp(argv[1], "--only") == 0)) {
    if (argv[1][2] == 'd') dumpDir = argv[2];
    else only = std::atoi(argv[2]);
    argc -= 2;
    argv += 2;
  }
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  if (!zv::AddPrivateFontFile(kFontFile)) {
    std::fprintf(stderr, "no font %s (fonts-dejavu-core)\n", kFontFile);
    return 1;
  }
  FT_Library lib;
  FT_Face ft;
  if (FT_Init_FreeType(&lib) || FT_New_Face(lib, kFontFile, 0, &ft)) return 1;
  cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(ft, 0);
  HDC display = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  // The job's field values: the user and computer names.
  std::vector<BYTE> values(StampExport::kFieldValuesSize);
  const std::u16string user = u"user", host = u"host";
  std::memcpy(values.data() + StampExport::kValueUser, user.data(), 2 * user.size());
  std::memcpy(values.data() + StampExport::kValueComputer, host.data(), 2 * host.size());

  const std::u16string repeated = u"CONFIDENTIAL 'user'\r\nDO NOT COPY";
  Case cases[] = {
      {"repeated text, A4 600 dpi, 1 bit", Record(kWatermark, 2, repeated, 3, 0), kA4Width, kA4Height, 1},
      {"repeated text, A4 600 dpi, 8 bits", Record(kWatermark, 2, repeated, 3, 0), kA4Width, kA4Height, 8},
      {"placed text at 450, A4 600 dpi, 8 bits", Record(kWatermark, 1, u"CONFIDENTIAL", 60, 450), kA4Width, kA4Height,
       8},
      {"security tile 4096, 8 bits", Record(kSecurityText, 3, u"'user' 'pc'\r\nZV-P4500", 0, 300), 4096, 4096, 8},
  };
  std::printf("stamp bitmaps: the export against cairo (FreeType, %s, no antialiasing), %d rounds\n", kFontFile,
              rounds);
  for (Case& c : cases) {
    if (only >= 0 && only != &c - cases) continue;
    const Rows rows = RowsOf(c, display);
    const std::string dump = dumpDir ? std::string(dumpDir) + "/stamp" + std::to_string(&c - cases) + ".dib" : "";
    if (!Export(c, values, dumpDir ? dump.c_str() : nullptr) || rows.lines.empty()) {
      std::fprintf(stderr, "%s: the export draws nothing\n", c.name);
      return 1;
    }
    const zvbench::RoundRatios r =
        zvbench::AlternateRatios([&] { Export(c, values); }, [&] { Cairo(c, rows, face); }, rounds);
    std::printf("%-42s %4zu lines  ours %8.2f ms  cairo %8.2f ms  ratio %.2f (%.2f-%.2f)\n", c.name, rows.lines.size(),
                r.ours, r.theirs, r.median, r.low, r.high);
  }
  DeleteDC(display);
  cairo_font_face_destroy(face);
  FT_Done_Face(ft);
  FT_Done_FreeType(lib);
  return 0;
}
