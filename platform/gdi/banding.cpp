// The banding loop of printer DCs: the journal of a page's drawing calls and
// its playing band by band.
#include "platform/gdi/banding.h"

#include <algorithm>

#include "platform/base/proc_cast.h"
#include "platform/gdi/ddi_internal.h"
#include "platform/gdi/raster.h"

namespace zv::gdi {

using zv::ddi::Clip;
using zv::ddi::Path;

Clip BandClip(const Clip& clip, const Band& band) {
  if (!band.active) return clip;
  const RECTL whole = band.ToBand(band.page);
  if (clip.iDComplexity == DC_TRIVIAL) return Clip::Rect(whole, 0);
  std::vector<RECTL> cut;
  for (const RECTL& r : clip.rects) {
    const RECTL b = band.ToBand(r);
    const RECTL k{std::max(b.left, whole.left), std::max(b.top, whole.top), std::min(b.right, whole.right),
                  std::min(b.bottom, whole.bottom)};
    if (k.left < k.right && k.top < k.bottom) cut.push_back(k);
  }
  // The cut clip is another region than the call's: uniqueness 0, so a
  // module caches nothing by it; the polygon outline no longer fits it.
  if (cut.empty()) return Clip::Rect(RECTL{0, 0, 0, 0}, 0);
  return cut.size() == 1 ? Clip::Rect(cut[0], 0) : Clip::Region(std::move(cut), 0);
}

void SetBandClip(Clip& out, const Clip& clip, const Band& band) {
  if (!band.active || clip.iDComplexity != DC_TRIVIAL) {
    out = BandClip(clip, band);
    return;
  }
  // Clip::Rect(whole, 0), field by field.
  const RECTL whole = band.ToBand(band.page);
  out.iUniq = 0;
  out.rclBounds = whole;
  out.iDComplexity = DC_RECT;
  out.iFComplexity = FC_RECT;
  out.iMode = TC_RECTANGLES;
  out.fjOptions = 0;
  out.rects.assign(1, whole);
  out.outline.reset();
  out.cursor = 0;
  out.direction = CD_ANY;
  out.order.clear();
}

Path BandPath(const Path& path, const Band& band) {
  if (!band.active) return path;
  const FIX dx = FIX(band.origin.x) * 16, dy = FIX(band.origin.y) * 16;
  auto move = [&](POINTFIX p) { return POINTFIX{p.x - dx, p.y - dy}; };
  Path out;
  if (path.SubPaths().empty() && !path.Empty()) {
    // A path made of pieces as they stand: the pieces moved.
    Path copy = path;
    for (const Path::Piece& piece : copy.Pieces()) {
      std::vector<POINTFIX> pts;
      for (POINTFIX p : piece.points) pts.push_back(move(p));
      out.AddPiece(piece.flags, std::move(pts));
    }
    return out;
  }
  for (const Path::SubPath& s : path.SubPaths()) {
    if (s.points.empty()) continue;
    out.MoveTo(move(s.points[0]));
    for (size_t i = 1; i < s.points.size();) {
      if (s.bezier[i - 1] && i + 2 < s.points.size()) {
        out.BezierTo(move(s.points[i]), move(s.points[i + 1]), move(s.points[i + 2]));
        i += 3;
      } else {
        out.LineTo(move(s.points[i]));
        ++i;
      }
    }
    if (s.closed) out.Close();
  }
  return out;
}

Path& BandPathCopy::For(const Path& path, const Band& band) {
  const FIX dx = FIX(band.origin.x) * 16, dy = FIX(band.origin.y) * 16;
  if (band.active && moved_ && moved_->TakeMovedPoints(path, dx, dy)) {
    // What a module may have written into the object's own fields goes.
    moved_->fl = fl_;
    moved_->cCurves = curves_;
    return *moved_;
  }
  moved_.emplace(BandPath(path, band));
  fl_ = moved_->fl;
  curves_ = moved_->cCurves;
  return *moved_;
}

bool Journal::Play(const Band& band) const {
  for (const JournalCall& call : calls_)
    if (!call(band)) return false;
  return true;
}

bool DriverBanding(const DriverDc& d) {
  FLONG hooks = 0;
  bool banding = false;
  // A module without the two banding hooks cannot be asked for bands: its
  // surface is drawn on directly, as any other.
  return d.module && zv::SurfaceState(d.surface, &hooks, &banding) && banding &&
         DriverHook(d, INDEX_DrvStartBanding, 0) && DriverHook(d, INDEX_DrvNextBand, 0);
}

BOOL DriverDraw(DriverDc& d, JournalCall call) {
  if (!DriverBanding(d)) return call(Band{});
  d.journal.Add(std::move(call));
  return TRUE;
}

void DriverDropJournal(DriverDc& d) { d.journal.Clear(); }

BOOL DriverPlayBands(DriverDc& d) {
  // The journal leaves the DC before the first band: whatever happens, the
  // next page starts empty.
  Journal journal = std::move(d.journal);
  d.journal.Clear();
  auto start = zv::ProcCast<PFN_DrvStartBanding>(DriverHook(d, INDEX_DrvStartBanding, 0));
  auto next = zv::ProcCast<PFN_DrvNextBand>(DriverHook(d, INDEX_DrvNextBand, 0));
  SURFOBJ* so = DriverSurfaceObject(d);
  if (!start || !next || !so) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  Band band;
  band.active = true;
  if (!start(so, &band.origin)) return FALSE;
  // A module that never says done would keep the page forever: no page has
  // more bands than it has pixel rows and columns.
  const int64_t limit = int64_t(1) << 20;
  // A band whose drawing failed still goes on to the next, so that the
  // module finishes its page; the page then fails with that call's error.
  DWORD failed = 0;
  // The page's strokes are rasterised once for all its bands.
  RasterPageScope strokes;
  for (int64_t n = 0; n < limit; ++n) {
    const SIZEL size = so->sizlBitmap;
    band.page = RECTL{band.origin.x, band.origin.y, band.origin.x + size.cx, band.origin.y + size.cy};
    if (!journal.Play(band) && !failed) failed = GetLastError() ? GetLastError() : ERROR_INVALID_PARAMETER;
    if (!next(so, &band.origin)) return FALSE;
    if (band.origin.x == -1 && band.origin.y == -1) return failed ? (SetLastError(failed), FALSE) : TRUE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

}  // namespace zv::gdi
