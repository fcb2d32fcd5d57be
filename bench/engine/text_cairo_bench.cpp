// Running text on a 600-dpi A4 page: real glyph outlines (FreeType outlines
// of DejaVu Sans, Liberation Serif and a CJK face) at 6, 10 and 24 pt laid
// out as lines of text, filled by the engine (paths, scan conversion, band
// lists, the band renderer's kernels, through the IMMD calls) and by cairo
// with CAIRO_ANTIALIAS_NONE at the same coordinates and flatness. Each size
// is drawn twice: one fill per glyph, and one fill per line of text.
// Prints each side's median time and the ratio cairo / ours (above 1: we are
// faster), after comparing the painted pixel counts untimed.
//   zvbench_text_cairo [rounds] [part of a scene's name]
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/common/timing.h"
#include "bench/engine/engine_page.h"
#include "bench/engine/fill_scenes.h"
#include "engine/core/immd.h"

namespace {
using zvbench::fills::kBand;
using zvbench::fills::kHeight;
using zvbench::fills::kWidth;

constexpr int kDpi = 600;
constexpr int kMargin = 300;

// A piece of a path: a start point, a run of lines, a run of cubic curves
// (three points each) or the end of a contour. Points in device pixels.
struct Piece {
  enum Kind { kMove, kLines, kCurves, kClose } kind;
  std::vector<int32_t> pts;
};
using Path = std::vector<Piece>;

// ----------------------------------------------------------------- outlines

// A glyph's outline in 26.6 units relative to its origin, decomposed by
// FreeType (conic segments raised to cubics).
struct Glyph {
  struct Op {
    int kind;  // 0 move, 1 line, 2 cubic, 3 close
    FT_Vector p[3];
  };
  std::vector<Op> ops;
  FT_Pos advance = 0;
};

struct Decomposer {
  Glyph* g;
  FT_Vector last{};
  bool open = false;
};

int MoveFn(const FT_Vector* to, void* user) {
  auto* d = static_cast<Decomposer*>(user);
  if (d->open) d->g->ops.push_back({3, {}});
  d->g->ops.push_back({0, {*to}});
  d->last = *to;
  d->open = true;
  return 0;
}
int LineFn(const FT_Vector* to, void* user) {
  auto* d = static_cast<Decomposer*>(user);
  d->g->ops.push_back({1, {*to}});
  d->last = *to;
  return 0;
}
int ConicFn(const FT_Vector* c, const FT_Vector* to, void* user) {
  auto* d = static_cast<Decomposer*>(user);
  const FT_Vector p0 = d->last;
  const FT_Vector c1{p0.x + 2 * (c->x - p0.x) / 3, p0.y + 2 * (c->y - p0.y) / 3};
  const FT_Vector c2{to->x + 2 * (c->x - to->x) / 3, to->y + 2 * (c->y - to->y) / 3};
  d->g->ops.push_back({2, {c1, c2, *to}});
  d->last = *to;
  return 0;
}
int CubicFn(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* d = static_cast<Decomposer*>(user);
  d->g->ops.push_back({2, {*c1, *c2, *to}});
  d->last = *to;
  return 0;
}

struct Face {
  const char* name;
  FT_Face face = nullptr;
  bool cjk = false;
};

const char* FindFont(const std::vector<const char*>& candidates) {
  for (const char* p : candidates)
    if (FILE* f = std::fopen(p, "rb")) {
      std::fclose(f);
      return p;
    }
  return nullptr;
}

bool LoadGlyph(FT_Face face, FT_UInt index, Glyph* out) {
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING)) return false;
  if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  FT_Outline_Funcs funcs{MoveFn, LineFn, ConicFn, CubicFn, 0, 0};
  Decomposer d{out};
  if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &d)) return false;
  if (d.open) out->ops.push_back({3, {}});
  out->advance = face->glyph->advance.x;
  return true;
}

// ------------------------------------------------------------------- layout

const char kText[] =
    "The quick brown fox jumps over the lazy dog while the printer driver sends its bands one by one. "
    "Pages of running text are mostly small type: letters, digits 0123456789, commas, full stops and "
    "hyphens, set in lines from margin to margin. Every glyph is an outline of lines and curves that the "
    "engine fills without antialiasing, band after band, (with brackets) and \"quotes\" as well!";

// Common ideographs of the CJK block in a fixed, repeatable order.
std::vector<uint32_t> CjkText() {
  std::vector<uint32_t> v;
  for (uint32_t i = 0; i < 400; ++i) {
    v.push_back(0x4E00 + (i * 211) % 0x2000);
    if (i % 23 == 22) v.push_back(0x3002);  // ideographic full stop
  }
  return v;
}

// Lays out the whole page at the size given: paragraphs of eight lines, the
// faces taken in turn. perLine: one path per line of text, else one per glyph.
std::vector<Path> LayOut(std::vector<Face>& faces, double points, bool perLine, size_t* glyphCount) {
  const double ppem = points * kDpi / 72.0;
  const FT_F26Dot6 size = static_cast<FT_F26Dot6>(std::lround(ppem * 64));
  const double lineHeight = ppem * 1.25;
  std::vector<uint32_t> latin;
  for (const char* c = kText; *c; ++c) latin.push_back(static_cast<unsigned char>(*c));
  const std::vector<uint32_t> cjk = CjkText();
  std::vector<Path> paths;
  *glyphCount = 0;
  size_t faceIndex = 0, at = 0;
  int lineInParagraph = 0;
  for (double baseline = kMargin + ppem; baseline < kHeight - kMargin; baseline += lineHeight) {
    Face& f = faces[faceIndex];
    FT_Set_Char_Size(f.face, size, size, 72, 72);
    const std::vector<uint32_t>& text = f.cjk ? cjk : latin;
    FT_Pos penX = kMargin * 64;
    const FT_Pos right = (kWidth - kMargin) * 64;
    const FT_Pos baseY = static_cast<FT_Pos>(std::lround(baseline * 64));
    Path line;
    size_t failed = 0;
    for (;;) {
      const uint32_t ch = text[at % text.size()];
      Glyph g;
      const FT_UInt index = FT_Get_Char_Index(f.face, ch);
      if (!LoadGlyph(f.face, index, &g)) {
        ++at;
        if (++failed > text.size()) break;  // a face without any of the text's glyphs
        continue;
      }
      if (penX + g.advance > right) break;
      ++at;
      if (!g.ops.empty()) {
        Path own;
        Path& path = perLine ? line : own;
        auto pt = [&](const FT_Vector& v, std::vector<int32_t>& out) {
          // Device pixels, rounded; y grows downwards on the page.
          out.push_back(static_cast<int32_t>((penX + v.x + 32) >> 6));
          out.push_back(static_cast<int32_t>((baseY - v.y + 32) >> 6));
        };
        for (const Glyph::Op& op : g.ops) {
          switch (op.kind) {
            case 0:
              path.push_back({Piece::kMove, {}});
              pt(op.p[0], path.back().pts);
              break;
            case 1:
              if (path.back().kind != Piece::kLines) path.push_back({Piece::kLines, {}});
              pt(op.p[0], path.back().pts);
              break;
            case 2:
              if (path.back().kind != Piece::kCurves) path.push_back({Piece::kCurves, {}});
              for (int i = 0; i < 3; ++i) pt(op.p[i], path.back().pts);
              break;
            default: path.push_back({Piece::kClose, {}}); break;
          }
        }
        if (!perLine) paths.push_back(std::move(own));
        ++*glyphCount;
      }
      penX += g.advance;
    }
    if (perLine && !line.empty()) paths.push_back(std::move(line));
    if (++lineInParagraph == 8) {
      lineInParagraph = 0;
      faceIndex = (faceIndex + 1) % faces.size();
      at = 0;
    }
  }
  return paths;
}

// ------------------------------------------------------------------- engine

void RunEngine(ImmdEngine* e, const std::vector<Path>& paths) {
  immd::IMMDNewPage(9, e);
  const int32_t m[6] = {1, 0, 0, 1, 0, 0};
  immd::IMMDSetMatrix(m, e);
  immd::IMMDSetLogicalFunc(0xF0, e);
  const uint32_t black = 0x000000;
  immd::IMMDSetColor(&black, 0, e);
  for (const Path& p : paths) {
    for (const Piece& s : p) {
      switch (s.kind) {
        case Piece::kMove: immd::IMMDMoveTo(s.pts[0], s.pts[1], e); break;
        case Piece::kLines: immd::IMMDLinesTo(s.pts.data(), static_cast<uint32_t>(s.pts.size() / 2), e); break;
        case Piece::kCurves:
          immd::IMMDGroupBezier3To(s.pts.data(), static_cast<uint32_t>(s.pts.size() / 2), e);
          break;
        case Piece::kClose: immd::IMMDClosePath(e); break;
      }
    }
    immd::IMMDFill(1, e);  // non-zero winding, as glyph outlines need
  }
  immd::IMMDClosePage(e);
}

// -------------------------------------------------------------------- cairo

void RunCairo(cairo_surface_t* surf, const std::vector<Path>& paths) {
  cairo_t* cr = zvbench::CairoPageStart(surf);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  for (const Path& p : paths) {
    for (const Piece& s : p) {
      switch (s.kind) {
        case Piece::kMove: cairo_move_to(cr, s.pts[0], s.pts[1]); break;
        case Piece::kLines:
          for (size_t i = 0; i < s.pts.size(); i += 2) cairo_line_to(cr, s.pts[i], s.pts[i + 1]);
          break;
        case Piece::kCurves:
          for (size_t i = 0; i < s.pts.size(); i += 6)
            cairo_curve_to(cr, s.pts[i], s.pts[i + 1], s.pts[i + 2], s.pts[i + 3], s.pts[i + 4], s.pts[i + 5]);
          break;
        case Piece::kClose: cairo_close_path(cr); break;
      }
    }
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(surf);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const char* only = argc > 2 ? argv[2] : nullptr;
  FT_Library ft;
  if (FT_Init_FreeType(&ft)) {
    std::fprintf(stderr, "text_cairo: no FreeType\n");
    return 1;
  }
  struct Wanted {
    const char* name;
    std::vector<const char*> paths;
    bool cjk;
  } wanted[] = {
      {"DejaVu Sans", {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}, false},
      {"Liberation Serif",
       {"/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
        "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf"},
       false},
      {"Droid Sans Fallback", {"/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"}, true},
  };
  std::vector<Face> faces;
  for (const Wanted& w : wanted) {
    const char* path = FindFont(w.paths);
    Face f{w.name, nullptr, w.cjk};
    if (!path || FT_New_Face(ft, path, 0, &f.face)) {
      std::fprintf(stderr, "text_cairo: font %s not found (install fonts-dejavu-core, fonts-liberation2, "
                   "fonts-droid-fallback)\n", w.name);
      return 1;
    }
    faces.push_back(f);
  }
  zvbench::CountedPage page;
  ImmdEngine* e = zvbench::CreatePageEngine("text_cairo", zvbench::CountedOutput, &page);
  if (!e) return 1;
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  int status = 0;
  for (double points : {6.0, 10.0, 24.0}) {
    for (bool perLine : {false, true}) {
      char name[96];
      std::snprintf(name, sizeof name, "text %2.0f pt, one fill per %s", points, perLine ? "line" : "glyph");
      if (only && !std::strstr(name, only)) continue;
      size_t glyphs = 0;
      const std::vector<Path> paths = LayOut(faces, points, perLine, &glyphs);
      page.count = true;
      page.painted = 0;
      page.hash = 0;
      RunEngine(e, paths);
      page.count = false;
      RunCairo(surf, paths);
      const uint64_t theirs = zvbench::CairoPainted(surf);
      const double apart = 100.0 * std::fabs(static_cast<double>(page.painted) - static_cast<double>(theirs)) /
                           static_cast<double>(theirs ? theirs : 1);
      std::printf("%-36s %zu glyphs, %zu fills; painted pixels: ours %llu, cairo %llu (%.2f%% apart); our page %016llx\n",
                  name, glyphs, paths.size(), static_cast<unsigned long long>(page.painted),
                  static_cast<unsigned long long>(theirs), apart, static_cast<unsigned long long>(page.hash));
      // The two sample the same outlines at the same flatness: beyond a few
      // per cent the engine is not drawing the text.
      if (apart > 5.0) {
        std::printf("%-36s painted pixels too far apart\n", name);
        status = 1;
      }
      const zvbench::RoundRatios r =
          zvbench::AlternateRatios([&] { RunEngine(e, paths); }, [&] { RunCairo(surf, paths); }, runs);
      std::printf("%-36s ours %8.2f ms, cairo %8.2f ms, ratio cairo/ours %.2f (%.2f-%.2f)\n", name, r.ours, r.theirs,
                  r.median, r.low, r.high);
    }
  }
  cairo_surface_destroy(surf);
  immd::IMMDEnd(e);
  for (Face& f : faces) FT_Done_Face(f.face);
  FT_Done_FreeType(ft);
  return page.check == 0 ? 1 : status;
}
