// Page previews of a SpoolStream, drawn by the graphics interface's own
// drawing services (EngFillPath, EngStrokePath, EngBitBlt, EngStretchBltROP:
// the ones the banding renderer draws its bands with) on a 24-bit bitmap.
#include "tools/zvhost/stream_png.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/gdi/ddi_blit.h"
#include "platform/gdi/ddi_engpath.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/raster.h"
#include "render/spoolstream/image_decode.h"
#include "render/spoolstream/job_settings.h"
#include "render/spoolstream/reader.h"
#include "tools/zvhost/rgb_png.h"

namespace zvhost {

namespace {

namespace ss = zv::spoolstream;
namespace jsr = zv::spoolstream::jsr;

constexpr int kMaxSide = 20000;
// Coordinates are kept inside this many pixels either way, so that their
// 28.4 forms fit.
constexpr int32_t kMaxCoordinate = 1 << 26;

struct Kept {
  int width = 0, height = 0;
  std::vector<uint8_t> rows;  // (width + 7) / 8 bytes a row
};

// A record-order colour (0x00BBGGRR) as a device colour of the 24-bit
// surfaces (red in bits 16-23).
ULONG Device(uint32_t c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

POINTFIX Fix(ss::Point p) {
  auto f = [](int32_t v) { return FIX(std::clamp(v, -kMaxCoordinate, kMaxCoordinate) * 16); };
  return {f(p.x), f(p.y)};
}

std::string Hex(size_t v) {
  char b[32];
  std::snprintf(b, sizeof b, "0x%zx", v);
  return b;
}

// A bitmap surface of the interface, top row first.
class Surface {
 public:
  Surface(LONG w, LONG h, ULONG format) {
    bmp_ = EngCreateBitmap(SIZEL{w, h}, 0, format, BMF_TOPDOWN, nullptr);
    so_ = bmp_ ? EngLockSurface(reinterpret_cast<HSURF>(bmp_)) : nullptr;
  }
  ~Surface() {
    if (so_) EngUnlockSurface(so_);
    if (bmp_) EngDeleteSurface(reinterpret_cast<HSURF>(bmp_));
  }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  SURFOBJ* get() const { return so_; }
  uint8_t* Row(LONG y) const { return static_cast<uint8_t*>(so_->pvScan0) + ptrdiff_t(y) * so_->lDelta; }

 private:
  HBITMAP bmp_ = nullptr;
  SURFOBJ* so_ = nullptr;
};

// A 1-bit surface of rows of (w + 7) / 8 bytes (1 selects a mask's
// foreground).
std::unique_ptr<Surface> MonoSurface(int w, int h, const uint8_t* rows, size_t rowBytes) {
  auto s = std::make_unique<Surface>(w, h, BMF_1BPP);
  if (!s->get()) return nullptr;
  for (int y = 0; y < h; ++y) std::copy_n(rows + size_t(y) * rowBytes, (size_t(w) + 7) / 8, s->Row(y));
  return s;
}

// The page and the drawing state the records set, as a player keeps it:
// every page starts with the stream's defaults.
class Page {
 public:
  Page(int w, int h) : surface_(w, h, BMF_24BPP), width_(w), height_(h) {
    if (SURFOBJ* so = surface_.get()) {
      RECTL all{0, 0, w, h};
      EngEraseSurface(so, &all, 0xFFFFFF);
    }
    pen_.mitreLimit = ss::kDefaultMitreLimit;
    pen_.width = ss::kDefaultPenWidth;
  }
  bool ok() const { return surface_.get() != nullptr; }

  bool Write(const std::filesystem::path& file, std::string* error) const {
    return WriteRgbPngFile(file.string(), width_, height_, surface_.Row(0), surface_.get()->lDelta, true, error);
  }

  // Draws (or takes into the state) one record; false with *error when the
  // interface cannot draw it.
  bool Record(const ss::SpoolRecord& rec, std::string* error) {
    error_ = error;
    if (auto* c = std::get_if<ss::TextColorBody>(&rec.body)) {
      textColour_ = c->color;
    } else if (auto* m = std::get_if<ss::MixBody>(&rec.body)) {
      mix_ = m->mix;
    } else if (auto* p = std::get_if<ss::PenBody>(&rec.body)) {
      pen_ = *p;
    } else if (auto* b = std::get_if<ss::BrushBody>(&rec.body)) {
      return SetBrush(*b);
    } else if (auto* cr = std::get_if<ss::ClipRectBody>(&rec.body)) {
      return SetClip(*cr);
    } else if (rec.kind == ss::RecClipReset) {
      clip_.reset();
      clipPath_.reset();
    } else if (auto* pb = std::get_if<ss::PathBeginBody>(&rec.body)) {
      path_ = std::make_unique<zv::ddi::Path>();
      pathIsClip_ = pb->clip;
      clipPath_.reset();
    } else if (auto* pp = std::get_if<ss::PathPointsBody>(&rec.body)) {
      return Points(rec, *pp);
    } else if (auto* pd = std::get_if<ss::PathDrawBody>(&rec.body)) {
      return PathDraw(*pd);
    } else if (auto* im = std::get_if<ss::ImageBody>(&rec.body)) {
      return Image(*im);
    }
    return true;
  }

  // A 1-bit bitmap at `at` in the text colour, under the clip.
  bool Glyph(const Kept& k, ss::Point at, std::string* error) {
    error_ = error;
    auto mask = MonoSurface(k.width, k.height, k.rows.data(), (size_t(k.width) + 7) / 8);
    if (!mask) return Failed("no memory for a glyph");
    zv::ddi::Brush colour(Device(textColour_));
    const ss::Point a{std::clamp(at.x, -kMaxCoordinate, kMaxCoordinate),
                      std::clamp(at.y, -kMaxCoordinate, kMaxCoordinate)};
    RECTL dest{a.x, a.y, a.x + k.width, a.y + k.height};
    POINTL from{0, 0}, org{0, 0};
    // The text colour where the glyph's bit is set, the page elsewhere.
    return EngBitBlt(surface_.get(), nullptr, mask->get(), Clip(), nullptr, &dest, nullptr, &from, &colour, &org,
                     0xAAF0) ||
           Failed("the glyph was not drawn");
  }

 private:
  bool Failed(const std::string& why) {
    *error_ = why;
    return false;
  }

  CLIPOBJ* Clip() { return clip_ ? static_cast<CLIPOBJ*>(clip_.get()) : &noClip_; }

  bool SetBrush(const ss::BrushBody& b) {
    if (b.brushKind == ss::kBrushSolid) {
      brush_ = std::make_unique<zv::ddi::Brush>(Device(b.color1));
      return true;
    }
    auto tile = std::make_shared<zv::ddi::BrushTile>();
    if (b.brushKind == ss::kBrushHatch) {
      *tile = zv::ddi::HatchTile(b.style, Device(b.color1), Device(b.color0));
    } else {
      ss::DecodedImage img;
      std::string why;
      if (!ss::DecodeImagePart(b.pattern, &img, &why)) return Failed("brush pattern not decoded: " + why);
      if (img.width <= 0 || img.height <= 0 || int64_t(img.width) * img.height > (1 << 20))
        return Failed("a brush pattern of " + std::to_string(img.width) + " x " + std::to_string(img.height) +
                      " pixels");
      tile->cx = img.width;
      tile->cy = img.height;
      for (int32_t y = 0; y < img.height; ++y)
        for (int32_t x = 0; x < img.width; ++x) tile->colours.push_back(ss::DecodedPixel(img, x, y));
    }
    brush_ = std::make_unique<zv::ddi::Brush>();
    brush_->tile = std::move(tile);
    return true;
  }

  // A rectangle replaces the clip; without one the clip path just ended
  // becomes the clip, its region made as the interface makes a path's.
  bool SetClip(const ss::ClipRectBody& c) {
    if (c.hasRect) {
      RECTL r{std::min(c.rect.left, c.rect.right), std::min(c.rect.top, c.rect.bottom),
              std::max(c.rect.left, c.rect.right), std::max(c.rect.top, c.rect.bottom)};
      clip_ = std::make_unique<zv::ddi::Clip>(zv::ddi::Clip::Rect(r, 0));
      return true;
    }
    if (!clipPath_) return true;  // nothing to clip to: the clip stays
    std::vector<RECT> rects;
    const RECTL page{0, 0, width_, height_};
    if (!zv::gdi::RasterizePath(*clipPath_, clipWinding_, nullptr, &rects, &page))
      return Failed("the clip path could not be made a region");
    clip_ = std::make_unique<zv::ddi::Clip>(zv::ddi::Clip::Region(std::move(rects), 0));
    clipPath_.reset();
    return true;
  }

  static void AddPoints(zv::ddi::Path* path, const ss::PathPointsBody& pp, uint8_t flags) {
    uint32_t i = 0;
    if (flags & ss::kPointsBeginSubpath) {
      path->MoveTo(Fix(pp.PointAt(0)));
      i = 1;
    }
    if (pp.itemType == ss::kItemBezier) {
      for (; i + 2 < pp.count; i += 3) path->BezierTo(Fix(pp.PointAt(i)), Fix(pp.PointAt(i + 1)), Fix(pp.PointAt(i + 2)));
    } else {
      for (; i < pp.count; ++i) path->LineTo(Fix(pp.PointAt(i)));
    }
    if (flags & ss::kPointsCloseFigure) path->Close();
  }

  bool Points(const ss::SpoolRecord& rec, const ss::PathPointsBody& pp) {
    const bool pointList =
        pp.itemType == ss::kItemBezier || pp.itemType == ss::kItemPolyline || pp.itemType == ss::kItemRectangles;
    if (!pointList || pp.count == 0) return true;  // scan groups and sub-lists are other producers' forms
    if (path_) {
      if (pp.itemType != ss::kItemRectangles) AddPoints(path_.get(), pp, rec.flags);
      return true;
    }
    // The forms drawn by themselves: rectangles (pairs of corners) filled
    // and stroked, a line stroked, with the draw flags of the record.
    if (pp.itemType == ss::kItemRectangles) {
      for (uint32_t i = 0; i + 1 < pp.count; i += 2) {
        const ss::Point a = pp.PointAt(i), b = pp.PointAt(i + 1);
        zv::ddi::Path r;
        r.MoveTo(Fix(a));
        r.LineTo(Fix({b.x, a.y}));
        r.LineTo(Fix(b));
        r.LineTo(Fix({a.x, b.y}));
        r.Close();
        if (!Draw(&r, rec.flags, false)) return false;
      }
      return true;
    }
    if (pp.itemType != ss::kItemPolyline) return true;
    zv::ddi::Path line;
    line.MoveTo(Fix(pp.PointAt(0)));
    for (uint32_t i = 1; i < pp.count; ++i) line.LineTo(Fix(pp.PointAt(i)));
    return Draw(&line, rec.flags & (ss::kDrawStroke | ss::kDrawStrokeWithBrush), false);
  }

  bool PathDraw(const ss::PathDrawBody& pd) {
    if (!path_) return true;
    std::unique_ptr<zv::ddi::Path> path = std::move(path_);
    const bool winding = (pd.flags & ss::kFillRuleMask) == 2;
    if (pathIsClip_) {
      clipPath_ = std::move(path);
      clipWinding_ = winding;
      return true;
    }
    return Draw(path.get(), pd.flags, winding);
  }

  // The fill with the brush, then the stroke with the pen (or the brush).
  bool Draw(zv::ddi::Path* path, uint8_t flags, bool winding) {
    POINTL org{0, 0};
    if ((flags & ss::kDrawFill) && !EngFillPath(surface_.get(), path, Clip(), Brush(), &org, mix_,
                                                 winding ? FP_WINDINGMODE : FP_ALTERNATEMODE))
      return Failed("the fill was not drawn");
    if (!(flags & (ss::kDrawStroke | ss::kDrawStrokeWithBrush))) return true;
    zv::ddi::Brush colour(Device(pen_.color));
    LINEATTRS la{};
    std::vector<FLOAT_LONG> style;
    Lineattrs(&la, &style);
    zv::ddi::Xform identity;
    BRUSHOBJ* with = (flags & ss::kDrawStroke) ? static_cast<BRUSHOBJ*>(&colour) : Brush();
    return EngStrokePath(surface_.get(), path, Clip(), &identity, with, &org, &la, mix_) ||
           Failed("the stroke was not drawn");
  }

  // The pen record as the line attributes a module is handed: geometric
  // widths and dashes in device pixels (the identity transform), a
  // cosmetic pen of one pixel. A mitre limit of 1 (the record keeps whole
  // numbers) bevels every join, as it would at 1.0 exactly.
  void Lineattrs(LINEATTRS* la, std::vector<FLOAT_LONG>* style) const {
    const uint16_t f = pen_.penFlags;
    const bool geometric = f & ss::kPenGeometric;
    la->fl = geometric ? LA_GEOMETRIC : 0;
    la->iJoin = (f & ss::kPenBevelJoin) ? JOIN_BEVEL : (f & ss::kPenMitreJoin) ? JOIN_MITER : JOIN_ROUND;
    la->iEndCap = (f & ss::kPenFlatCap) ? ENDCAP_BUTT : (f & ss::kPenSquareCap) ? ENDCAP_SQUARE : ENDCAP_ROUND;
    la->eMiterLimit = pen_.mitreLimit == 1 ? 1.0001f : float(pen_.mitreLimit);
    if (geometric)
      la->elWidth.e = float(std::max<int16_t>(pen_.width, 1));
    else
      la->elWidth.l = 1;
    const uint16_t dash = f & ss::kPenDashMask;
    if (!geometric && (dash & ss::kPenAlternate)) {
      la->fl |= LA_ALTERNATE;
    } else if (dash == ss::kPenDashes) {
      for (int32_t d : pen_.dashes) {
        FLOAT_LONG v;
        if (geometric)
          v.e = float(d);
        else
          v.l = d;
        style->push_back(v);
      }
      if (f & ss::kPenStartGap) la->fl |= LA_STARTGAP;
    }
    la->cstyle = ULONG(style->size());
    la->pstyle = style->empty() ? nullptr : style->data();
  }

  BRUSHOBJ* Brush() { return brush_ ? static_cast<BRUSHOBJ*>(brush_.get()) : &black_; }

  // A blit: with the image part as the source (stretched to the
  // destination when the sizes differ, a 1-bit mask part choosing between
  // the two halves of the ROP4), else the brush and the page alone.
  bool Image(const ss::ImageBody& b) {
    RECTL dest{b.dest.left, b.dest.top, b.dest.right, b.dest.bottom};
    for (LONG* v : {&dest.left, &dest.top, &dest.right, &dest.bottom})
      *v = std::clamp<LONG>(*v, -kMaxCoordinate, kMaxCoordinate);
    POINTL org{0, 0};
    if (!b.hasSource || b.sourcePart.partLength == 0) {
      return EngBitBlt(surface_.get(), nullptr, nullptr, Clip(), nullptr, &dest, nullptr, nullptr, Brush(), &org,
                       b.rop4) ||
             Failed("the blit was not drawn");
    }
    ss::DecodedImage img;
    std::string why;
    if (!ss::DecodeImagePart(b.sourcePart, &img, &why)) return Failed("image not decoded: " + why);
    Surface src(img.width, img.height, BMF_24BPP);
    if (!src.get()) return Failed("no memory for a picture of " + std::to_string(img.width) + " x " +
                                  std::to_string(img.height) + " pixels");
    for (int32_t y = 0; y < img.height; ++y) {
      uint8_t* row = src.Row(y);
      for (int32_t x = 0; x < img.width; ++x) {
        const uint32_t c = ss::DecodedPixel(img, x, y);  // blue, green, red in memory
        row[3 * x] = uint8_t(c), row[3 * x + 1] = uint8_t(c >> 8), row[3 * x + 2] = uint8_t(c >> 16);
      }
    }
    std::unique_ptr<Surface> mask;
    POINTL maskAt{b.maskOrigin.x, b.maskOrigin.y};
    if (b.hasMask && b.maskPart.partLength != 0) {
      ss::DecodedImage m;
      if (!ss::DecodeImagePart(b.maskPart, &m, &why)) return Failed("mask not decoded: " + why);
      if (m.bitsPerPixel != 1) return Failed("a mask of " + std::to_string(m.bitsPerPixel) + " bits a pixel");
      mask = MonoSurface(m.width, m.height, m.rows.data(), m.stride);
      if (!mask) return Failed("no memory for a mask");
    }
    RECTL from{b.source.left, b.source.top, b.source.right, b.source.bottom};
    if (!b.hasSource || from.right <= from.left || from.bottom <= from.top) from = {0, 0, img.width, img.height};
    zv::ddi::Xlate same;
    SURFOBJ* m = mask ? mask->get() : nullptr;
    BOOL done;
    if (from.right - from.left == dest.right - dest.left && from.bottom - from.top == dest.bottom - dest.top) {
      POINTL at{from.left, from.top};
      done = EngBitBlt(surface_.get(), src.get(), m, Clip(), &same, &dest, &at, m ? &maskAt : nullptr, Brush(), &org,
                       b.rop4);
    } else {
      done = EngStretchBltROP(surface_.get(), src.get(), m, Clip(), &same, nullptr, &org, &dest, &from,
                              m ? &maskAt : nullptr, COLORONCOLOR, Brush(), b.rop4);
    }
    return done || Failed("the image was not drawn");
  }

  Surface surface_;
  LONG width_, height_;
  std::string* error_ = nullptr;
  zv::ddi::Clip noClip_;
  std::unique_ptr<zv::ddi::Clip> clip_;
  std::unique_ptr<zv::ddi::Path> path_, clipPath_;
  bool pathIsClip_ = false, clipWinding_ = false;
  ss::PenBody pen_;
  std::unique_ptr<zv::ddi::Brush> brush_;
  zv::ddi::Brush black_{0};
  uint32_t textColour_ = 0;
  MIX mix_ = ss::kDefaultMix;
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
// pixels): a header asking for more (a page of 20,000 x 20,000 costs 1.2 GB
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
  bool selfContained = false;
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
      if (selfContained) kept.assign(2002, Kept{});
      continue;
    }
    if (!page) continue;
    if (rec.kind == ss::RecPageEnd) {
      const auto file = dir / ("page-" + std::to_string(++pages) + ".png");
      if (!dir.empty() && !page->Write(file, error)) return -1;
      page.reset();
      continue;
    }
    std::string why;
    bool drawn = true;
    if (auto* m = std::get_if<ss::MonoBitmapBody>(&rec.body)) {
      if (m->bodyLength < 0) {
        const int id = m->ReferencedId();
        if (id >= 1 && id <= 2001 && kept[size_t(id)].width > 0)
          drawn = page->Glyph(kept[size_t(id)], m->pos, &why);
      } else {
        Kept k;
        k.width = m->width;
        k.height = m->height;
        const size_t need = ((size_t(std::max(0, k.width)) + 7) / 8) * size_t(std::max(0, k.height));
        if (k.width <= 0 || k.height <= 0 || k.width > kMaxSide || k.height > kMaxSide || m->rows.size() < need)
          continue;
        k.rows.assign(m->rows.begin(), m->rows.begin() + ptrdiff_t(need));
        drawn = page->Glyph(k, m->pos, &why);
        if (m->objectId >= 1 && m->objectId <= 2001) kept[m->objectId] = std::move(k);
      }
    } else {
      drawn = page->Record(rec, &why);
    }
    if (!drawn) {
      const char* name = ss::KindName(rec.kind);
      *error = "page " + std::to_string(pages + 1) + ": the record at " + Hex(rec.offset) + " (" +
               (name ? name : Hex(rec.kind)) + ") cannot be drawn: " + why;
      return -1;
    }
  }
  return pages;
}

}  // namespace zvhost
