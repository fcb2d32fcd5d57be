// Figures from the current position; the miter limit.
#include "platform/gdi/figures.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "platform/gdi/ddi_objects.h"
#include "platform/gdi/internal.h"

namespace zv::gdi {
namespace {

// A logical point in 28.4 device units, as the drawing calls map it.
POINTFIX Fix(const Dc* d, double x, double y) {
  const float* m = d->xform;
  double dx = x, dy = y;
  // Only GM_ADVANCED applies the transform; in other modes the logical coordinates are used as
  // device units unchanged.
  if (d->graphicsMode == GM_ADVANCED) {
    dx = x * m[0] + y * m[2] + m[4];
    dy = x * m[1] + y * m[3] + m[5];
  }
  // Sixteen steps to the pixel, rounded to nearest: 2.53 becomes 40.48, stored as 40. The clamp
  // comes before rounding so that a huge coordinate saturates near the 32-bit limits instead of
  // overflowing FIX.
  auto fix = [](double v) { return FIX(std::lround(std::clamp(v * 16.0, -2147483000.0, 2147483000.0))); };
  return POINTFIX{fix(dx), fix(dy)};
}

// Inside a path bracket: the points added to the path (true, *done set).
// Outside: false, with the current position in *from.
bool AddToPath(HDC hdc, const POINT* pts, DWORD count, bool bezier, BOOL* done, POINT* from) {
  std::lock_guard<std::mutex> g(Lock());
  Dc* d = FindDc(hdc);
  if (!d) {
    *done = Fail(ERROR_INVALID_HANDLE);
    return true;
  }
  *from = d->pos;
  if (!d->pathOpen) return false;
  if (!d->path) d->path = std::make_shared<zv::ddi::Path>();
  // An empty path has no start point yet, so the figure begins at the current position; later
  // calls carry on from the path's last point.
  if (d->path->Empty()) d->path->MoveTo(Fix(d, d->pos.x, d->pos.y));
  if (bezier) {
    for (DWORD i = 0; i + 2 < count; i += 3)
      d->path->BezierTo(Fix(d, pts[i].x, pts[i].y), Fix(d, pts[i + 1].x, pts[i + 1].y),
                        Fix(d, pts[i + 2].x, pts[i + 2].y));
  } else {
    for (DWORD i = 0; i < count; ++i) d->path->LineTo(Fix(d, pts[i].x, pts[i].y));
  }
  // Kept in logical units, unlike the path's points. Needs count >= 1, which the public callers
  // check.
  d->pos = pts[count - 1];
  *done = TRUE;
  return true;
}

// Takes the lock itself, so it must not be called with the lock held. A handle that no longer
// resolves is ignored.
void MoveTo(HDC hdc, POINT p) {
  std::lock_guard<std::mutex> g(Lock());
  if (Dc* d = FindDc(hdc)) d->pos = p;
}

// AddToPath has released the lock by the time draw runs, so draw may take it. The current position
// advances only once draw succeeds.
template <class Draw>
BOOL Continue(HDC hdc, const POINT* pts, DWORD count, bool bezier, Draw draw) {
  BOOL done = FALSE;
  POINT from{};
  if (AddToPath(hdc, pts, count, bezier, &done, &from)) return done;
  // Outside a path: the same figure drawn whole from the current position.
  std::vector<POINT> all{from};
  all.insert(all.end(), pts, pts + count);
  if (!draw(all)) return FALSE;
  MoveTo(hdc, pts[count - 1]);
  return TRUE;
}

}  // namespace
}  // namespace zv::gdi

using namespace zv::gdi;

BOOL PolylineTo(HDC hdc, const POINT* pts, DWORD count) {
  if (!pts || count < 1 || count > (1u << 24)) return Fail(ERROR_INVALID_PARAMETER);
  return Continue(hdc, pts, count, false,
                  [&](const std::vector<POINT>& all) { return Polyline(hdc, all.data(), int(all.size())); });
}

BOOL PolyBezierTo(HDC hdc, const POINT* pts, DWORD count) {
  // With the current position put in front, 3n points become the 3n + 1 of a joined Bezier chain:
  // 6 given make 7, two curves.
  if (!pts || count < 3 || count % 3 != 0 || count > (1u << 24)) return Fail(ERROR_INVALID_PARAMETER);
  return Continue(hdc, pts, count, true,
                  [&](const std::vector<POINT>& all) { return PolyBezier(hdc, all.data(), DWORD(all.size())); });
}

BOOL SetMiterLimit(HDC hdc, FLOAT limit, FLOAT* old) {
  std::lock_guard<std::mutex> g(Lock());
  Dc* d = FindDc(hdc);
  if (!d) return Fail(ERROR_INVALID_HANDLE);
  // Written as a negated comparison so that NaN is rejected too.
  if (!(limit >= 1) || !std::isfinite(limit)) return Fail(ERROR_INVALID_PARAMETER);
  if (old) *old = d->miterLimit;
  d->miterLimit = limit;
  return TRUE;
}

BOOL GetMiterLimit(HDC hdc, FLOAT* limit) {
  std::lock_guard<std::mutex> g(Lock());
  Dc* d = FindDc(hdc);
  if (!d) return Fail(ERROR_INVALID_HANDLE);
  if (!limit) return Fail(ERROR_INVALID_PARAMETER);
  *limit = d->miterLimit;
  return TRUE;
}
