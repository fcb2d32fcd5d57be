// The path drawing services (EngFillPath, EngStrokePath,
// EngStrokeAndFillPath).
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/gdi/ddi_blit.h"
#include "platform/gdi/ddi_engpath.h"
#include "platform/gdi/raster.h"

namespace {

BOOL FailPath(DWORD e) {
  SetLastError(e);
  return FALSE;
}

// The path as the module sees it, read back through its pieces.
bool ReadPath(PATHOBJ* ppo, zv::ddi::Path* out) {
  if (!ppo) return false;
  PATHOBJ_vEnumStart(ppo);
  PATHDATA pd{};
  BOOL more;
  bool open = false;
  size_t guard = 0;
  do {
    more = PATHOBJ_bEnum(ppo, &pd);
    if (++guard > (size_t(1) << 24)) return false;
    if (!pd.count || !pd.pptfx) continue;
    size_t i = 0;
    if ((pd.flags & PD_BEGINSUBPATH) || !open) {
      out->MoveTo(pd.pptfx[0]);
      open = true;
      i = 1;
    }
    if (pd.flags & PD_BEZIERS) {
      for (; i + 3 <= pd.count; i += 3) out->BezierTo(pd.pptfx[i], pd.pptfx[i + 1], pd.pptfx[i + 2]);
    } else {
      for (; i < pd.count; ++i) out->LineTo(pd.pptfx[i]);
    }
    if (pd.flags & PD_CLOSEFIGURE) out->Close();
    if (pd.flags & (PD_ENDSUBPATH | PD_CLOSEFIGURE)) open = false;
  } while (more);
  return true;
}

// The pixels the raster may cover: the surface, cut to the clip's bounds.
RECTL Limit(SURFOBJ* pso, CLIPOBJ* pco) {
  RECTL r{0, 0, pso->sizlBitmap.cx, pso->sizlBitmap.cy};
  if (pco && pco->iDComplexity != DC_TRIVIAL) {
    r.left = std::max(r.left, pco->rclBounds.left);
    r.top = std::max(r.top, pco->rclBounds.top);
    r.right = std::min(r.right, pco->rclBounds.right);
    r.bottom = std::min(r.bottom, pco->rclBounds.bottom);
  }
  return r;
}

// The spans of a path call, kept on the thread from call to call (a page's
// bands make thousands of them): cleared, and freed only when they grew past
// 2^16 rectangles (1 MB). A call made while they are in use (a module's blit
// drawing a path of its own) has its own.
struct KeptSpans {
  std::vector<RECT> spans;
  bool busy = false;
};
thread_local KeptSpans tKept;

class SpansInUse {
 public:
  SpansInUse() : kept_(tKept.busy ? own_ : tKept) { kept_.busy = true; }
  ~SpansInUse() {
    if (kept_.spans.capacity() > (size_t(1) << 16))
      std::vector<RECT>().swap(kept_.spans);
    else
      kept_.spans.clear();
    kept_.busy = false;
  }
  SpansInUse(const SpansInUse&) = delete;
  SpansInUse& operator=(const SpansInUse&) = delete;
  std::vector<RECT>& spans() { return kept_.spans; }

 private:
  KeptSpans own_;
  KeptSpans& kept_;
};

BOOL Paint(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* org, MIX mix, bool winding,
           const zv::gdi::StrokeStyle* stroke) {
  if (!pso || !ppo || !pbo) return FailPath(ERROR_INVALID_PARAMETER);
  // The interface's own path object (a band's copy of a kept call's path)
  // is read as it stands where reading it through its pieces would give
  // its own sub-paths back; any other is read into a path of its own.
  std::optional<zv::ddi::Path> read;
  zv::ddi::Path* live = zv::ddi::LivePath(ppo);
  const zv::ddi::Path* path = live;
  if (!live || !live->ReadsAsItself()) {
    path = &read.emplace();
    if (!ReadPath(ppo, &*read)) return FailPath(ERROR_INVALID_PARAMETER);
  }
  const RECTL limit = Limit(pso, pco);
  if (limit.left >= limit.right || limit.top >= limit.bottom || path->Empty()) return TRUE;
  SpansInUse use;
  if (!zv::gdi::RasterizePath(*path, winding, stroke, &use.spans(), &limit)) return FailPath(ERROR_NOT_SUPPORTED);
  return zv::gdi::EngPaintRects(pso, pco, use.spans(), pbo, org, zv::gdi::Rop3OfMix(mix));
}

bool PenOf(XFORMOBJ* pxo, LINEATTRS* pla, zv::gdi::StrokeStyle* pen) {
  if (!pla) {
    pen->width = 1;
    return true;
  }
  pen->cap = int(pla->iEndCap);
  pen->join = int(pla->iJoin);
  pen->miterLimit = pla->eMiterLimit > 1 ? pla->eMiterLimit : 10;
  if (pla->fl & LA_GEOMETRIC) {
    XFORML m{1, 0, 0, 1, 0, 0};
    if (pxo) XFORMOBJ_iGetXform(pxo, &m);
    const double scale = std::hypot(double(m.eM11), double(m.eM12));
    pen->width = double(pla->elWidth.e) * scale;
    if (!std::isfinite(pen->width) || pen->width < 0 || pen->width > 1e6) return false;
    for (ULONG i = 0; pla->pstyle && i < pla->cstyle; ++i) pen->dashes.push_back(double(pla->pstyle[i].e) * scale);
  } else {
    pen->width = 1;
    if (pla->fl & LA_ALTERNATE) {
      pen->dashes = {1, 1};
    } else {
      for (ULONG i = 0; pla->pstyle && i < pla->cstyle; ++i) pen->dashes.push_back(double(pla->pstyle[i].l));
    }
  }
  // Dashes cairo cannot draw (none positive, or a negative one) draw solid.
  double sum = 0;
  for (double d : pen->dashes) {
    if (!std::isfinite(d) || d < 0) return false;
    sum += d;
  }
  if (sum <= 0) pen->dashes.clear();
  return true;
}

}  // namespace

BOOL EngFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* brushOrg, MIX mix, FLONG flOptions) {
  return Paint(pso, ppo, pco, pbo, brushOrg, mix, (flOptions & FP_WINDINGMODE) != 0, nullptr);
}

BOOL EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* brushOrg,
                   LINEATTRS* pla, MIX mix) {
  zv::gdi::StrokeStyle pen;
  if (!PenOf(pxo, pla, &pen)) return FailPath(ERROR_INVALID_PARAMETER);
  return Paint(pso, ppo, pco, pbo, brushOrg, mix, false, &pen);
}

BOOL EngStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                          LINEATTRS* pla, BRUSHOBJ* pboFill, POINTL* brushOrg, MIX mixFill, FLONG flOptions) {
  if (pboFill && !EngFillPath(pso, ppo, pco, pboFill, brushOrg, mixFill, flOptions)) return FALSE;
  if (pboStroke && !EngStrokePath(pso, ppo, pco, pxo, pboStroke, brushOrg, pla, mixFill)) return FALSE;
  return TRUE;
}
