// The drawing objects handed to graphics modules and the services that read
// them. Every service checks the object's mark before following it.
#include "platform/gdi/ddi_objects.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/memory.h"

namespace zv::ddi {

namespace {

// The registry of live marks: 64 shards chosen by the mark's address, each an
// open-addressed table of (mark, kind) under a sequence lock. Registering
// and removing take the shard's mutex and make its sequence odd while they
// change the table; a check takes no lock: it reads the sequence, probes,
// and probes again when the sequence moved. The slots are atomics, and a
// table a shard outgrew is kept (readers may still be probing it), so a
// check never reads freed or torn memory. No allocation per object.
struct MarkSlot {
  std::atomic<const LiveMark*> mark{nullptr};
  std::atomic<int> kind{0};
};
struct MarkTable {
  explicit MarkTable(size_t size) : mask(size - 1), slots(new MarkSlot[size]) {}
  size_t mask;
  std::unique_ptr<MarkSlot[]> slots;
};
struct MarkShard {
  std::mutex lock;
  std::atomic<uint32_t> sequence{0};
  std::atomic<MarkTable*> table{nullptr};
  size_t count = 0;
  std::vector<std::unique_ptr<MarkTable>> tables;  // the current one last
};
constexpr int kMarkShardBits = 6;

uint64_t MarkHash(const LiveMark* m) { return (uint64_t(reinterpret_cast<uintptr_t>(m)) >> 2) * 0x9E3779B97F4A7C15ull; }
MarkShard& MarkShardOf(uint64_t h) {
  static auto* shards = new MarkShard[size_t(1) << kMarkShardBits];
  return shards[h >> (64 - kMarkShardBits)];
}
size_t MarkHome(uint64_t h, const MarkTable& t) { return size_t(h) & t.mask; }

// A change of the shard's table, inside its sequence's odd stretch.
class MarkWriting {
 public:
  explicit MarkWriting(MarkShard& s) : s_(s), g_(s.lock) {
    s_.sequence.store(s_.sequence.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
  }
  ~MarkWriting() { s_.sequence.store(s_.sequence.load(std::memory_order_relaxed) + 1, std::memory_order_release); }
  MarkWriting(const MarkWriting&) = delete;
  MarkWriting& operator=(const MarkWriting&) = delete;

 private:
  MarkShard& s_;
  std::lock_guard<std::mutex> g_;
};

// Puts m into its slot, found in one probe: the one it has, else the empty
// one it goes into; true when it was not there.
bool PutMarkSlot(MarkTable& t, const LiveMark* m, int kind, uint64_t h) {
  for (size_t i = MarkHome(h, t);; i = (i + 1) & t.mask) {
    const LiveMark* at = t.slots[i].mark.load(std::memory_order_relaxed);
    if (at == nullptr || at == m) {
      t.slots[i].kind.store(kind, std::memory_order_relaxed);
      t.slots[i].mark.store(m, std::memory_order_relaxed);
      return at == nullptr;
    }
  }
}

void RegisterMark(const LiveMark* m, int kind) {
  const uint64_t h = MarkHash(m);
  MarkShard& s = MarkShardOf(h);
  MarkWriting w(s);
  MarkTable* t = s.table.load(std::memory_order_relaxed);
  if (!t || 2 * (s.count + 1) > t->mask + 1) {
    // At most half full: a new table twice the size, the old one kept.
    auto bigger = std::make_unique<MarkTable>(t ? 2 * (t->mask + 1) : 64);
    if (t)
      for (size_t i = 0; i <= t->mask; ++i)
        if (const LiveMark* at = t->slots[i].mark.load(std::memory_order_relaxed))
          PutMarkSlot(*bigger, at, t->slots[i].kind.load(std::memory_order_relaxed), MarkHash(at));
    t = bigger.get();
    s.tables.push_back(std::move(bigger));
    s.table.store(t, std::memory_order_release);
  }
  if (PutMarkSlot(*t, m, kind, h)) ++s.count;
}

void UnregisterMark(const LiveMark* m) {
  const uint64_t h = MarkHash(m);
  MarkShard& s = MarkShardOf(h);
  MarkWriting w(s);
  MarkTable* t = s.table.load(std::memory_order_relaxed);
  if (!t) return;
  size_t i = MarkHome(h, *t);
  for (;; i = (i + 1) & t->mask) {
    const LiveMark* at = t->slots[i].mark.load(std::memory_order_relaxed);
    if (at == nullptr) return;
    if (at == m) break;
  }
  --s.count;
  // Backward shift: the entries after the hole that may move into it do, so
  // a probe still meets no empty slot before its entry.
  for (size_t j = (i + 1) & t->mask;; j = (j + 1) & t->mask) {
    const LiveMark* at = t->slots[j].mark.load(std::memory_order_relaxed);
    if (at == nullptr) break;
    const size_t k = MarkHome(MarkHash(at), *t);
    // The entry at j may fill the hole at i when its home is not in (i, j].
    const bool stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
    if (stays) continue;
    t->slots[i].kind.store(t->slots[j].kind.load(std::memory_order_relaxed), std::memory_order_relaxed);
    t->slots[i].mark.store(at, std::memory_order_relaxed);
    i = j;
  }
  t->slots[i].mark.store(nullptr, std::memory_order_relaxed);
  t->slots[i].kind.store(0, std::memory_order_relaxed);
}

// The kind registered for m, 0 when it is not live.
int MarkKind(const LiveMark* m) {
  const uint64_t h = MarkHash(m);
  MarkShard& s = MarkShardOf(h);
  for (;;) {
    const uint32_t before = s.sequence.load(std::memory_order_acquire);
    if (before & 1) {
      std::this_thread::yield();
      continue;
    }
    int kind = 0;
    if (const MarkTable* t = s.table.load(std::memory_order_acquire)) {
      for (size_t i = MarkHome(h, *t), probes = 0; probes <= t->mask; i = (i + 1) & t->mask, ++probes) {
        const LiveMark* at = t->slots[i].mark.load(std::memory_order_relaxed);
        if (at == m) {
          kind = t->slots[i].kind.load(std::memory_order_relaxed);
          break;
        }
        if (at == nullptr) break;
      }
    }
    std::atomic_thread_fence(std::memory_order_acquire);
    if (s.sequence.load(std::memory_order_relaxed) == before) return kind;
  }
}

// The object behind a pointer the module handed back, when it is a live
// object of the kind; its mark is looked up before anything is read.
template <class T, class Base>
T* As(Base* p, int kind) {
  if (!p) return nullptr;
  T* x = static_cast<T*>(p);
  return LiveMark::Alive(&x->mark, kind) ? x : nullptr;
}
Path* AsPath(PATHOBJ* p) { return As<Path>(p, 1); }
Clip* AsClip(CLIPOBJ* p) { return As<Clip>(p, 2); }
Brush* AsBrush(BRUSHOBJ* p) { return As<Brush>(p, 3); }
Xlate* AsXlate(XLATEOBJ* p) { return As<Xlate>(p, 4); }
Xform* AsXform(XFORMOBJ* p) { return As<Xform>(p, 5); }

}  // namespace

Path* LivePath(PATHOBJ* ppo) { return AsPath(ppo); }

LiveMark::LiveMark(int kind) : kind_(kind) { RegisterMark(this, kind_); }
LiveMark::LiveMark(const LiveMark& other) : kind_(other.kind_) { RegisterMark(this, kind_); }
LiveMark::~LiveMark() { UnregisterMark(this); }
bool LiveMark::Alive(const LiveMark* m, int kind) { return kind != 0 && MarkKind(m) == kind; }

Path::Path() {
  fl = 0;
  cCurves = 0;
}

void Path::MoveTo(POINTFIX p) {
  built_ = false;
  subs_.push_back(SubPath{{p}, {}, false});
}

void Path::LineTo(POINTFIX p) {
  built_ = false;
  if (subs_.empty() || subs_.back().closed) MoveTo(subs_.empty() ? p : subs_.back().points.front());
  subs_.back().points.push_back(p);
  subs_.back().bezier.push_back(false);
  ++cCurves;
}

void Path::BezierTo(POINTFIX c1, POINTFIX c2, POINTFIX e) {
  built_ = false;
  if (subs_.empty() || subs_.back().closed) MoveTo(subs_.empty() ? c1 : subs_.back().points.front());
  for (POINTFIX p : {c1, c2, e}) {
    subs_.back().points.push_back(p);
    subs_.back().bezier.push_back(true);
  }
  fl |= PO_BEZIERS;
  ++cCurves;
}

void Path::Close() {
  built_ = false;
  if (!subs_.empty()) subs_.back().closed = true;
}

void Path::AddPiece(FLONG flags, std::vector<POINTFIX> points) {
  built_ = false;
  explicit_.push_back(Piece{flags, std::move(points)});
}

bool Path::Empty() const { return subs_.empty() && explicit_.empty(); }

RECTFX Path::Bounds() const {
  bool any = false;
  RECTFX r{0, 0, 0, 0};
  auto add = [&](POINTFIX p) {
    if (!any) {
      r = {p.x, p.y, p.x, p.y};
      any = true;
      return;
    }
    r.xLeft = std::min(r.xLeft, p.x);
    r.yTop = std::min(r.yTop, p.y);
    r.xRight = std::max(r.xRight, p.x);
    r.yBottom = std::max(r.yBottom, p.y);
  };
  for (auto& s : subs_)
    for (auto p : s.points) add(p);
  for (auto& pc : explicit_)
    for (auto p : pc.points) add(p);
  return r;
}

bool Path::TakeMovedPoints(const Path& from, FIX dx, FIX dy) {
  if (subs_.size() != from.subs_.size() || explicit_.size() != from.explicit_.size()) return false;
  for (size_t k = 0; k < subs_.size(); ++k)
    if (subs_[k].points.size() != from.subs_[k].points.size()) return false;
  for (size_t k = 0; k < explicit_.size(); ++k)
    if (explicit_[k].points.size() != from.explicit_[k].points.size()) return false;
  auto move = [&](const std::vector<POINTFIX>& src, std::vector<POINTFIX>& dst) {
    for (size_t i = 0; i < src.size(); ++i) dst[i] = POINTFIX{src[i].x - dx, src[i].y - dy};
  };
  for (size_t k = 0; k < subs_.size(); ++k) move(from.subs_[k].points, subs_[k].points);
  for (size_t k = 0; k < explicit_.size(); ++k) move(from.explicit_[k].points, explicit_[k].points);
  built_ = false;
  cursor = 0;
  return true;
}

bool Path::ReadsAsItself() {
  if (built_ || !explicit_.empty()) return false;
  size_t points = 0;
  for (const SubPath& s : subs_) points += s.points.size();
  // A reading gives up past 2^24 pieces, and no path has more pieces than
  // points.
  if (points >= (size_t(1) << 24)) return false;
  // Past every piece: PATHOBJ_bEnum then answers as at the end.
  cursor = SIZE_MAX;
  return true;
}

// Sub-paths are cut into runs of lines and runs of Beziers; a run longer
// than `split_` points goes out in several pieces, each repeating no point.
// The pieces are written over the ones made before, in their memory.
void Path::Build() {
  size_t n = 0;
  // The next piece, emptied, with its flags.
  auto next = [&](FLONG flags) -> size_t {
    if (n == pieces_.size()) pieces_.push_back(Piece{0, {}});
    pieces_[n].flags = flags;
    pieces_[n].points.clear();
    return n++;
  };
  for (auto& s : subs_) {
    if (s.points.empty()) continue;
    // The first piece starts with the sub-path's first point.
    bool curBez = s.bezier.empty() ? false : bool(s.bezier[0]);
    const size_t first = next(curBez ? PD_BEZIERS : 0);
    size_t cur = first;
    pieces_[cur].points.push_back(s.points[0]);
    for (size_t i = 1; i < s.points.size(); ++i) {
      bool bz = s.bezier[i - 1];
      bool full = split_ && pieces_[cur].points.size() >= split_ && !bz && !curBez;
      if (bz != curBez || full) {
        cur = next(bz ? PD_BEZIERS : 0);
        curBez = bz;
      }
      pieces_[cur].points.push_back(s.points[i]);
    }
    pieces_[first].flags |= PD_BEGINSUBPATH | PD_RESETSTYLE;
    pieces_[cur].flags |= PD_ENDSUBPATH | (s.closed ? PD_CLOSEFIGURE : 0);
  }
  for (auto& p : explicit_) {
    const size_t k = next(p.flags);
    pieces_[k].points.assign(p.points.begin(), p.points.end());
  }
  pieces_.resize(n);
  built_ = true;
}

const std::vector<Path::Piece>& Path::Pieces() {
  if (!built_) Build();
  return pieces_;
}

Clip::Clip() {
  iUniq = 0;
  rclBounds = {0, 0, 0, 0};
  iDComplexity = DC_TRIVIAL;
  iFComplexity = 0;
  iMode = TC_RECTANGLES;
  fjOptions = 0;
}

Clip Clip::Rect(const RECTL& r, ULONG uniq) {
  Clip c;
  c.iUniq = uniq;
  c.rclBounds = r;
  c.iDComplexity = DC_RECT;
  c.iFComplexity = FC_RECT;
  c.rects = {r};
  return c;
}

Clip Clip::Region(std::vector<RECTL> bands, ULONG uniq, std::shared_ptr<Path> outline) {
  Clip c;
  c.iUniq = uniq;
  c.rects = std::move(bands);
  c.outline = std::move(outline);
  if (c.rects.size() == 1) {
    c.iDComplexity = DC_RECT;
    c.iFComplexity = FC_RECT;
  } else {
    c.iDComplexity = DC_COMPLEX;
    c.iFComplexity = FC_COMPLEX;
  }
  if (!c.rects.empty()) {
    c.rclBounds = c.rects[0];
    for (auto& r : c.rects) {
      c.rclBounds.left = std::min(c.rclBounds.left, r.left);
      c.rclBounds.top = std::min(c.rclBounds.top, r.top);
      c.rclBounds.right = std::max(c.rclBounds.right, r.right);
      c.rclBounds.bottom = std::max(c.rclBounds.bottom, r.bottom);
    }
  }
  return c;
}

Brush::Brush(ULONG solid) {
  iSolidColor = solid;
  pvRbrush = nullptr;
  flColorType = 0;
}

Brush::~Brush() { std::free(memory); }

BrushTile HatchTile(int style, ULONG hatchColour, ULONG backColour) {
  // One byte a row, the leftmost pixel in the high bit.
  static constexpr BYTE kRows[6][8] = {
      {0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00},  // horizontal
      {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},  // vertical
      {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // forward diagonal, top left to bottom right
      {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // backward diagonal
      {0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08, 0x08},  // cross
      {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // diagonal cross
  };
  BrushTile t;
  t.cx = t.cy = 8;
  const int s = style >= 0 && style < 6 ? style : 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) t.colours.push_back((kRows[s][y] & (0x80 >> x)) ? hatchColour : backColour);
  return t;
}

const BrushTile* TileOf(BRUSHOBJ* pbo) {
  Brush* b = AsBrush(pbo);
  return b && b->tile && b->tile->cx > 0 && b->tile->cy > 0 &&
                 b->tile->colours.size() == size_t(b->tile->cx) * size_t(b->tile->cy)
             ? b->tile.get()
             : nullptr;
}

Xlate::Xlate() {
  iUniq = 0;
  flXlate = XO_TRIVIAL;
  iSrcType = 0;
  iDstType = PAL_BGR;
  cEntries = 0;
  pulXlate = nullptr;
}

std::unique_ptr<Xlate> Xlate::Table(std::vector<ULONG> t, USHORT srcType) {
  auto x = std::make_unique<Xlate>();
  x->table = std::move(t);
  x->flXlate = XO_TABLE;
  x->iSrcType = srcType;
  x->cEntries = ULONG(x->table.size());
  x->pulXlate = x->table.data();
  return x;
}

std::unique_ptr<Xlate> Xlate::BitFields(ULONG red, ULONG green, ULONG blue) {
  auto x = std::make_unique<Xlate>();
  x->flXlate = 0;
  x->iSrcType = PAL_BITFIELDS;
  x->masks[0] = red;
  x->masks[1] = green;
  x->masks[2] = blue;
  return x;
}

std::unique_ptr<Xlate> Xlate::Rgb(USHORT srcType) {
  auto x = std::make_unique<Xlate>();
  x->flXlate = 0;
  x->iSrcType = srcType;
  return x;
}

namespace {

// The bands of BandRects as they are made, top to bottom: a band's spans
// merged, and a band equal to the one above it and touching it grows that
// band.
class BandList {
 public:
  // spans: the band's (left, right) pairs, in any order (reordered).
  void Add(std::vector<std::pair<LONG, LONG>>& spans, LONG y0, LONG y1) {
    std::sort(spans.begin(), spans.end());
    merged_.clear();
    for (auto s : spans) {
      if (!merged_.empty() && s.first <= merged_.back().second)
        merged_.back().second = std::max(merged_.back().second, s.second);
      else
        merged_.push_back(s);
    }
    if (!merged_.empty() && merged_ == prev_ && out_.size() - prevStart_ == prev_.size() && out_.back().bottom == y0) {
      for (size_t k = prevStart_; k < out_.size(); ++k) out_[k].bottom = y1;
      return;
    }
    prevStart_ = out_.size();
    for (auto s : merged_) out_.push_back(RECTL{s.first, y0, s.second, y1});
    prev_.swap(merged_);
  }
  std::vector<RECTL> Take() { return std::move(out_); }

 private:
  std::vector<RECTL> out_;
  std::vector<std::pair<LONG, LONG>> prev_, merged_;
  size_t prevStart_ = 0;
};

}  // namespace

std::vector<RECTL> BandRects(const std::vector<RECTL>& in) {
  // The band edges (every top and bottom, sorted, each once) and the
  // rectangles by their tops (copies, in their order among equal tops, read
  // in sequence by the sweep below). Where the
  // edges span few rows for the number of rectangles (glyph runs, rasterised
  // paths: a rectangle a row), both come from counting over the rows;
  // otherwise from sorting. The two give the same edges and order.
  std::vector<LONG> ys;
  std::vector<RECTL> byTop;
  byTop.reserve(in.size());
  int64_t lo = INT64_MAX, hi = INT64_MIN;
  bool oneRow = true;  // every rectangle one row high
  for (auto& r : in)
    if (r.left < r.right && r.top < r.bottom) {
      byTop.push_back(r);
      lo = std::min<int64_t>(lo, r.top);
      hi = std::max<int64_t>(hi, r.bottom);
      oneRow = oneRow && int64_t(r.bottom) - r.top == 1;
    }
  const bool counted = !byTop.empty() && hi - lo <= 4 * int64_t(byTop.size()) + 4096;
  if (counted) {
    const size_t rows = size_t(hi - lo + 1);
    std::vector<uint32_t> tops(rows + 1, 0);  // rectangles by top row, then where each row's start
    std::vector<uint8_t> edge(oneRow ? 0 : rows, 0);
    for (const RECTL& r : byTop) {
      ++tops[size_t(r.top - lo) + 1];
      if (!oneRow) {
        edge[size_t(r.top - lo)] = 1;
        edge[size_t(r.bottom - lo)] = 1;
      }
    }
    for (size_t i = 0; i < rows; ++i) {
      if (!oneRow && edge[i]) ys.push_back(LONG(lo + int64_t(i)));
      tops[i + 1] += tops[i];
    }
    std::vector<RECTL> sorted(byTop.size());
    for (const RECTL& r : byTop) sorted[tops[size_t(r.top - lo)]++] = r;
    byTop.swap(sorted);
  } else {
    std::stable_sort(byTop.begin(), byTop.end(), [](const RECTL& a, const RECTL& b) { return a.top < b.top; });
  }
  BandList bands;
  std::vector<std::pair<LONG, LONG>> spans;
  if (oneRow) {
    // Rectangles of one row each: a row's rectangles are its band, and no
    // band between the rows holds any.
    for (size_t i = 0; i < byTop.size();) {
      const LONG y = byTop[i].top;
      spans.clear();
      for (; i < byTop.size() && byTop[i].top == y; ++i) spans.push_back({byTop[i].left, byTop[i].right});
      bands.Add(spans, y, y + 1);
    }
    return bands.Take();
  }
  if (!counted) {
    for (const RECTL& r : byTop) {
      ys.push_back(r.top);
      ys.push_back(r.bottom);
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  }
  // A sweep down the rows: the rectangles by their tops, and those that
  // cover the row band (every top and bottom is a band edge, so a rectangle
  // covers a band once its top is at or above it until its bottom is
  // reached). Looking at every rectangle for every band instead made a
  // rasterised page-sized path (a rectangle a row) quadratic in its height.
  std::vector<RECTL> active;
  size_t next = 0;
  for (size_t i = 0; i + 1 < ys.size(); ++i) {
    LONG y0 = ys[i], y1 = ys[i + 1];
    while (next < byTop.size() && byTop[next].top <= y0) active.push_back(byTop[next++]);
    active.erase(std::remove_if(active.begin(), active.end(), [y0](const RECTL& r) { return r.bottom <= y0; }),
                 active.end());
    spans.clear();
    for (const RECTL& r : active) spans.push_back({r.left, r.right});
    bands.Add(spans, y0, y1);
  }
  return bands.Take();
}

}  // namespace zv::ddi

using namespace zv::ddi;

void PATHOBJ_vEnumStart(PATHOBJ* ppo) {
  if (Path* p = AsPath(ppo)) p->cursor = 0;
}

BOOL PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd) {
  Path* p = AsPath(ppo);
  if (!p || !ppd) return FALSE;
  auto& pieces = p->Pieces();
  if (p->cursor >= pieces.size()) {
    ppd->flags = 0;
    ppd->count = 0;
    ppd->pptfx = nullptr;
    return FALSE;
  }
  auto& pc = const_cast<Path::Piece&>(pieces[p->cursor++]);
  ppd->flags = pc.flags;
  ppd->count = ULONG(pc.points.size());
  ppd->pptfx = pc.points.data();
  return p->cursor < pieces.size();
}

void PATHOBJ_vGetBounds(PATHOBJ* ppo, RECTFX* r) {
  Path* p = AsPath(ppo);
  if (!r) return;
  *r = p ? p->Bounds() : RECTFX{0, 0, 0, 0};
}

void EngDeletePath(PATHOBJ* ppo) {
  Path* p = AsPath(ppo);
  if (p && p->fromClip) delete p;
}

ULONG CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL /*bAll*/, ULONG iType, ULONG iDirection, ULONG cLimit) {
  Clip* c = AsClip(pco);
  if (!c || iType != CT_RECTANGLES) return 0;
  c->cursor = 0;
  c->direction = iDirection;
  c->order = c->rects;
  if (c->iDComplexity == DC_TRIVIAL) c->order.clear();
  // Bands are kept top-down, left to right; other directions reverse them.
  const bool up = iDirection == CD_RIGHTUP || iDirection == CD_LEFTUP;
  const bool left = iDirection == CD_LEFTDOWN || iDirection == CD_LEFTUP;
  std::stable_sort(c->order.begin(), c->order.end(), [&](const RECTL& a, const RECTL& b) {
    if (a.top != b.top) return up ? a.top > b.top : a.top < b.top;
    return left ? a.left > b.left : a.left < b.left;
  });
  ULONG n = ULONG(c->order.size());
  return cLimit && n > cLimit ? 0xFFFFFFFF : n;
}

BOOL CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pv) {
  Clip* c = AsClip(pco);
  if (!c || !pv || cj < sizeof(ULONG)) return FALSE;
  auto* e = reinterpret_cast<ENUMRECTS*>(pv);
  size_t room = std::min<size_t>((cj - sizeof(ULONG)) / sizeof(RECTL), 37);
  size_t n = std::min(room, c->order.size() - std::min(c->cursor, c->order.size()));
  e->c = ULONG(n);
  auto* out = reinterpret_cast<RECTL*>(reinterpret_cast<BYTE*>(pv) + offsetof(ENUMRECTS, arcl));
  for (size_t i = 0; i < n; ++i) out[i] = c->order[c->cursor + i];
  c->cursor += n;
  return c->cursor < c->order.size();
}

PATHOBJ* CLIPOBJ_ppoGetPath(CLIPOBJ* pco) {
  Clip* c = AsClip(pco);
  if (!c) return nullptr;
  auto* p = new Path();
  if (c->outline) {
    *p = *c->outline;
    p->cursor = 0;
  } else {
    for (auto& r : c->rects) {
      p->MoveTo({r.left * 16, r.top * 16});
      p->LineTo({r.right * 16, r.top * 16});
      p->LineTo({r.right * 16, r.bottom * 16});
      p->LineTo({r.left * 16, r.bottom * 16});
      p->Close();
    }
  }
  p->fromClip = true;
  return p;
}

PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo) {
  Brush* b = AsBrush(pbo);
  if (!b) return nullptr;
  if (!b->pvRbrush && b->realize) {
    if (!b->realize(b)) return nullptr;
  }
  return b->pvRbrush;
}

PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj) {
  Brush* b = AsBrush(pbo);
  if (!b || cj == 0 || cj > (1u << 26)) return nullptr;
  std::free(b->memory);
  b->memory = std::calloc(1, cj);
  b->pvRbrush = b->memory;
  return b->memory;
}

ULONG BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* pbo) {
  Brush* b = AsBrush(pbo);
  return b ? b->iSolidColor : 0xFFFFFFFF;
}

ULONG XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor) {
  Xlate* x = AsXlate(pxlo);
  if (!x || (x->flXlate & XO_TRIVIAL)) return iColor;
  if (x->flXlate & XO_TABLE) return iColor < x->table.size() ? x->table[iColor] : 0;
  return iColor;
}

ULONG* XLATEOBJ_piVector(XLATEOBJ* pxlo) {
  Xlate* x = AsXlate(pxlo);
  return x && (x->flXlate & XO_TABLE) ? x->table.data() : nullptr;
}

ULONG XLATEOBJ_cGetPalette(XLATEOBJ* pxlo, ULONG iPal, ULONG cPal, ULONG* pPal) {
  Xlate* x = AsXlate(pxlo);
  if (!x || iPal != XO_SRCPALETTE || !pPal) return 0;
  if (x->iSrcType == PAL_BITFIELDS) {
    ULONG n = std::min<ULONG>(cPal, 3);
    std::memcpy(pPal, x->masks, n * sizeof(ULONG));
    return n;
  }
  ULONG n = std::min<ULONG>(cPal, ULONG(x->table.size()));
  std::memcpy(pPal, x->table.data(), n * sizeof(ULONG));
  return n;
}

ULONG XFORMOBJ_iGetXform(XFORMOBJ* pxo, XFORML* out) {
  Xform* x = AsXform(pxo);
  if (!x) return GX_IDENTITY;
  if (out) *out = x->m;
  const XFORML& m = x->m;
  if (m.eM12 != 0 || m.eM21 != 0) return GX_GENERAL;
  if (m.eM11 != 1 || m.eM22 != 1) return GX_SCALE;
  if (m.eDx != 0 || m.eDy != 0) return GX_OFFSET;
  return GX_IDENTITY;
}

BOOL XFORMOBJ_bApplyXform(XFORMOBJ* pxo, ULONG iMode, ULONG cPoints, PVOID pvIn, PVOID pvOut) {
  Xform* x = AsXform(pxo);
  if (!x || !pvIn || !pvOut) return FALSE;
  if (iMode != XF_LTOL && iMode != XF_LTOFX) return FALSE;
  const XFORML& m = x->m;
  auto* in = static_cast<const POINTL*>(pvIn);
  auto* out = static_cast<POINTL*>(pvOut);
  const double scale = iMode == XF_LTOFX ? 16.0 : 1.0;
  for (ULONG i = 0; i < cPoints; ++i) {
    double px = in[i].x, py = in[i].y;
    double nx = (px * m.eM11 + py * m.eM21 + m.eDx) * scale;
    double ny = (px * m.eM12 + py * m.eM22 + m.eDy) * scale;
    if (std::fabs(nx) > 2147483647.0 || std::fabs(ny) > 2147483647.0) return FALSE;
    out[i].x = LONG(std::lround(nx));
    out[i].y = LONG(std::lround(ny));
  }
  return TRUE;
}
