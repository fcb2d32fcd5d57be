// Page previews of a SpoolStream.
#include "tools/zvhost/stream_png.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "render/spoolstream/job_settings.h"
#include "render/spoolstream/reader.h"

namespace zvhost {

namespace {

namespace ss = zv::spoolstream;
namespace jsr = zv::spoolstream::jsr;

constexpr int kMaxSide = 20000;

struct Kept {
  int width = 0, height = 0;
  std::vector<uint8_t> rows;
};

class Page {
 public:
  Page(int w, int h) : s_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h)), cr_(cairo_create(s_)) {
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgb(cr_, 1, 1, 1);
    cairo_paint(cr_);
  }
  ~Page() {
    cairo_destroy(cr_);
    cairo_surface_destroy(s_);
  }
  bool ok() const { return cairo_surface_status(s_) == CAIRO_STATUS_SUCCESS; }
  // A record-order colour (0x00BBGGRR).
  void Source(uint32_t c) {
    cairo_set_source_rgb(cr_, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0);
  }
  void Glyph(const Kept& k, ss::Point at, uint32_t colour) {
    cairo_surface_flush(s_);
    uint8_t* data = cairo_image_surface_get_data(s_);
    const int stride = cairo_image_surface_get_stride(s_), w = cairo_image_surface_get_width(s_),
              h = cairo_image_surface_get_height(s_);
    const size_t rowBytes = (size_t(k.width) + 7) / 8;
    const uint32_t px = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
    for (int y = 0; y < k.height; ++y) {
      const int64_t dy = int64_t(at.y) + y;
      if (dy < 0 || dy >= h) continue;
      for (int x = 0; x < k.width; ++x) {
        const int64_t dx = int64_t(at.x) + x;
        if (dx < 0 || dx >= w) continue;
        if (k.rows[size_t(y) * rowBytes + size_t(x) / 8] & (0x80 >> (x & 7)))
          reinterpret_cast<uint32_t*>(data + dy * stride)[dx] = px;
      }
    }
    cairo_surface_mark_dirty(s_);
  }
  void Rect(const ss::Rect& r, uint32_t colour) {
    Source(colour);
    cairo_rectangle(cr_, r.left, r.top, double(r.right) - r.left, double(r.bottom) - r.top);
    cairo_fill(cr_);
  }
  cairo_t* cr() { return cr_; }
  bool Write(const std::filesystem::path& file) {
    return cairo_surface_write_to_png(s_, file.c_str()) == CAIRO_STATUS_SUCCESS;
  }

 private:
  cairo_surface_t* s_;
  cairo_t* cr_;
};

}  // namespace

StreamPages CountStreamPages(std::span<const uint8_t> stream) {
  ss::SpoolStreamReader reader(stream);
  ss::SpoolRecord rec;
  StreamPages out;
  for (;;) {
    const auto step = reader.Next(&rec);
    if (step == ss::SpoolStreamReader::Step::End || step == ss::SpoolStreamReader::Step::Truncated) break;
    if (step != ss::SpoolStreamReader::Step::Record) continue;
    if (rec.kind == ss::RecPageStart) {
      ++out.started;
      out.openAtEnd = true;
    } else if (rec.kind == ss::RecPageEnd) {
      out.openAtEnd = false;
    }
  }
  return out;
}

std::string PreviewPageCountError(int pages, int maxPages) {
  if (pages <= maxPages) return {};
  return "the stream has " + std::to_string(pages) + " pages; a preview is made for at most " +
         std::to_string(maxPages) + " pages";
}

// A preview is made for pages up to A3 with its bleed at 600 dpi (90 million
// pixels): a header asking for more (a page of 20,000 x 20,000 costs 1.6 GB
// and many seconds) is refused, not drawn.
int WriteStreamPngs(std::span<const uint8_t> stream, const std::filesystem::path& dir, std::string* error,
                    const PreviewLimits& limits) {
  const int64_t maxPagePixels = limits.maxPagePixels;
  if (std::string tooMany = PreviewPageCountError(CountStreamPages(stream).started, limits.maxPages);
      !tooMany.empty()) {
    *error = std::move(tooMany);
    return -1;
  }
  std::error_code ec;
  if (!dir.empty()) std::filesystem::create_directories(dir, ec);
  int width = limits.defaultWidth, height = limits.defaultHeight;
  std::vector<Kept> kept(2002);  // ids 1 to 2,001
  std::unique_ptr<Page> page;
  uint32_t textColour = 0, brushColour = 0;
  bool inPath = false, selfContained = false;
  int pages = 0;
  ss::SpoolStreamReader reader(stream);
  ss::SpoolRecord rec;
  for (;;) {
    const auto step = reader.Next(&rec);
    if (step == ss::SpoolStreamReader::Step::End || step == ss::SpoolStreamReader::Step::Truncated) {
      // A page that never ends is no page: said, never dropped in silence.
      if (page || step == ss::SpoolStreamReader::Step::Truncated) {
        *error = "the stream ends inside " + (page ? "page " + std::to_string(pages + 1) : std::string("a record")) +
                 " (cut short?); " + std::to_string(pages) + " page(s) written";
        return -1;
      }
      break;
    }
    if (step != ss::SpoolStreamReader::Step::Record) continue;
    if (auto* s = std::get_if<ss::SettingsBody>(&rec.body)) {
      jsr::View v(s->record);
      // A new document or settings section starts an empty glyph store.
      selfContained = v.U16(jsr::kSelfContained) == 1;
      kept.assign(2002, Kept{});
      const int w = int(v.U32(jsr::kPrintableWidth)), h = int(v.U32(jsr::kPrintableHeight));
      if (w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide) {
        width = w;
        height = h;
      }
      continue;
    }
    if (rec.kind == ss::RecPageStart) {
      if (int64_t(width) * height > maxPagePixels) {
        *error = "page " + std::to_string(pages + 1) + ": its printable area of " + std::to_string(width) + " x " +
                 std::to_string(height) + " pixels is larger than a preview is made for (at most " +
                 std::to_string(maxPagePixels / 1000000) + " million pixels)";
        return -1;
      }
      page = std::make_unique<Page>(width, height);
      if (!page->ok()) {
        *error = "cannot make a page bitmap";
        return -1;
      }
      textColour = brushColour = 0;
      inPath = false;
      if (selfContained) kept.assign(2002, Kept{});
      continue;
    }
    if (!page) continue;
    if (rec.kind == ss::RecPageEnd) {
      const auto file = dir / ("page-" + std::to_string(++pages) + ".png");
      if (!dir.empty() && !page->Write(file)) {
        *error = "cannot write " + file.string();
        return -1;
      }
      page.reset();
      continue;
    }
    if (auto* c = std::get_if<ss::TextColorBody>(&rec.body)) {
      textColour = c->color;
    } else if (auto* b = std::get_if<ss::BrushBody>(&rec.body)) {
      brushColour = b->brushKind == ss::kBrushSolid ? b->color1 : 0x808080;
    } else if (auto* m = std::get_if<ss::MonoBitmapBody>(&rec.body)) {
      if (m->bodyLength < 0) {
        const int id = m->ReferencedId();
        if (id >= 1 && id <= 2001 && kept[size_t(id)].width > 0) page->Glyph(kept[size_t(id)], m->pos, textColour);
        continue;
      }
      Kept k;
      k.width = m->width;
      k.height = m->height;
      const size_t need = ((size_t(std::max(0, k.width)) + 7) / 8) * size_t(std::max(0, k.height));
      if (k.width <= 0 || k.height <= 0 || m->rows.size() < need) continue;
      k.rows.assign(m->rows.begin(), m->rows.begin() + ptrdiff_t(need));
      page->Glyph(k, m->pos, textColour);
      if (m->objectId >= 1 && m->objectId <= 2001) kept[m->objectId] = std::move(k);
    } else if (auto* pb = std::get_if<ss::PathBeginBody>(&rec.body)) {
      inPath = !pb->clip;
      cairo_new_path(page->cr());
    } else if (auto* pp = std::get_if<ss::PathPointsBody>(&rec.body)) {
      if (pp->itemType == ss::kItemRectangles && !inPath) {
        if (rec.flags & ss::kDrawFill)
          for (uint32_t i = 0; i + 1 < pp->count; i += 2) {
            const ss::Point a = pp->PointAt(i), b = pp->PointAt(i + 1);
            page->Rect({a.x, a.y, b.x, b.y}, brushColour);
          }
        continue;
      }
      if (!inPath || pp->count == 0) continue;
      cairo_t* cr = page->cr();
      uint32_t i = 0;
      if (rec.flags & ss::kPointsBeginSubpath) {
        const ss::Point a = pp->PointAt(0);
        cairo_move_to(cr, a.x, a.y);
        i = 1;
      }
      if (pp->itemType == ss::kItemBezier) {
        for (; i + 2 < pp->count; i += 3) {
          const ss::Point a = pp->PointAt(i), b = pp->PointAt(i + 1), c = pp->PointAt(i + 2);
          cairo_curve_to(cr, a.x, a.y, b.x, b.y, c.x, c.y);
        }
      } else {
        for (; i < pp->count; ++i) {
          const ss::Point a = pp->PointAt(i);
          cairo_line_to(cr, a.x, a.y);
        }
      }
      if (rec.flags & ss::kPointsCloseFigure) cairo_close_path(cr);
    } else if (auto* pd = std::get_if<ss::PathDrawBody>(&rec.body)) {
      if (inPath && (pd->flags & ss::kDrawFill)) {
        cairo_t* cr = page->cr();
        cairo_set_fill_rule(cr, (pd->flags & ss::kFillRuleMask) == 2 ? CAIRO_FILL_RULE_WINDING
                                                                      : CAIRO_FILL_RULE_EVEN_ODD);
        page->Source(brushColour);
        cairo_fill(cr);
      }
      cairo_new_path(page->cr());
      inPath = false;
    }
  }
  return pages;
}

}  // namespace zvhost
