// The barcode engine: recognition of barcode text and the drawing of symbols.
#include "render/zvrender/barcode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/gdi/ddi_objects.h"
#include "render/spoolstream/writer.h"
#include "render/zvrender/barcode_glyphs.h"
#include "render/zvrender/barcode_symbology.h"
#include "render/zvrender/devtext.h"
#include "render/zvrender/recorder.h"
#include "render/zvrender/stream_sink.h"
#include "render/zvrender/text.h"

namespace zvrender {

namespace bc = zvrender::barcode;
namespace ss = zv::spoolstream;

namespace {

constexpr MIX kBackgroundMix = 0xF0F0;

// round(a / b) for b > 0, halves upwards.
int64_t RoundDiv(int64_t a, int64_t b) {
  if (b <= 0) return 0;
  const int64_t q = a / b, r = a % b;
  if (r == 0) return q;
  if (a >= 0) return 2 * r >= b ? q + 1 : q;
  return -2 * r > b ? q - 1 : q;  // e.g. -1.5 -> -1
}

int64_t Clamp32(int64_t v) { return std::clamp<int64_t>(v, INT32_MIN, INT32_MAX); }

// The writing direction d and the direction n towards the bottom of the
// glyphs, in device pixels, for an escapement.
struct Frame {
  int dx, dy, nx, ny;
};
Frame FrameOf(int escapement) {
  switch (escapement) {
    case 900:
      return {0, -1, 1, 0};
    case 1800:
      return {-1, 0, 0, -1};
    case 2700:
      return {0, 1, -1, 0};
    default:
      return {1, 0, 0, 1};
  }
}

bool IsWeightedType(const bc::TypeInfo& t) {
  return t.kind == bc::Kind::Code128 || t.kind == bc::Kind::Gs1 || t.kind == bc::Kind::Postal;
}
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
// Units of a character in the joining and expected-position arithmetic: the
// characters of the wider advance count two (postal: letters; Code 128 and
// GS1-128: all but digits), so the units follow the typed advances.
int Units(const bc::TypeInfo& t, uint8_t c) {
  if (!IsWeightedType(t)) return 1;
  const bool wide = t.kind == bc::Kind::Postal ? (c >= 'A' && c <= 'Z') : !IsDigit(c);
  return wide ? 2 : 1;
}

// Advance of a typed character in pixels.
int64_t AdvanceOf(const bc::TypeInfo& t, uint8_t c, int64_t em) {
  const bool other = t.kind == bc::Kind::Postal ? (c >= 'A' && c <= 'Z') : !IsDigit(c);
  return RoundDiv(int64_t(other ? t.advOther : t.advDigit) * em, 1024);
}

uint8_t CharOf(const BarcodeScratch* s, HGLYPH hg) {
  bc::InputTable table;
  for (size_t i = 0; i < table.size(); ++i) table[i] = s->input[i];
  return bc::CharOfGlyph(table, hg);
}

bool SameFamily(const WCHAR* name, const std::u16string& family) {
  if (!name) return false;
  size_t n = 0;
  while (name[n] && n <= family.size()) ++n;
  return n == family.size() && std::u16string(name, n) == family;
}

// A solid brush object for the background.
struct SolidBrush : BRUSHOBJ {
  explicit SolidBrush(ULONG colour) {
    std::memset(static_cast<BRUSHOBJ*>(this), 0, sizeof(BRUSHOBJ));
    iSolidColor = colour;
  }
};

struct GlyphImage {
  const GLYPHBITS* bits = nullptr;
};

bool GetBits(FONTOBJ* pfo, HGLYPH hg, GlyphImage* out) {
  GLYPHDATA* gd = nullptr;
  if (FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID*>(&gd)) != 1 || !gd || !gd->gdf.pgb)
    return false;
  out->bits = gd->gdf.pgb;
  return true;
}

// Drawing of one run in the run's frame: u along the writing direction from
// the run's first typed position, v across towards the bottom of the glyphs
// from the top of the typed glyphs.
class Painter {
 public:
  Painter(BarcodeWork* w, FONTOBJ* pfo, int escapement, POINTL origin, int64_t top)
      : w_(w), pfo_(pfo), f_(FrameOf(escapement)), origin_(origin), top_(top) {}

  // The device rectangle of a local box.
  RECTL Box(int64_t u0, int64_t v0, int64_t u1, int64_t v1) const {
    const int64_t ax = origin_.x + u0 * f_.dx + (top_ + v0) * f_.nx, ay = origin_.y + u0 * f_.dy + (top_ + v0) * f_.ny;
    const int64_t bx = origin_.x + u1 * f_.dx + (top_ + v1) * f_.nx, by = origin_.y + u1 * f_.dy + (top_ + v1) * f_.ny;
    return RECTL{LONG(Clamp32(std::min(ax, bx))), LONG(Clamp32(std::min(ay, by))), LONG(Clamp32(std::max(ax, bx))),
                 LONG(Clamp32(std::max(ay, by)))};
  }

  // A glyph image whose ink starts at (u, v) of the frame.
  bool Glyph(HGLYPH hg, int64_t u, int64_t v) {
    GlyphImage img;
    if (!GetBits(pfo_, hg, &img)) return false;
    const GLYPHBITS* gb = img.bits;
    const int64_t cx = std::max<LONG>(0, gb->sizlBitmap.cx), cy = std::max<LONG>(0, gb->sizlBitmap.cy);
    if (cx == 0 || cy == 0) return true;  // a blank glyph
    const bool along = f_.dx != 0;
    const int64_t lu = along ? cx : cy, lv = along ? cy : cx;
    const RECTL r = Box(u, v, u + lu, v + lv);
    const int64_t lim = 50 * int64_t(w_->pdev->page.resolutionX);
    if (r.left < -lim || r.top < -lim || int64_t(r.left) + cx > lim || int64_t(r.top) + cy > lim) return true;
    SolidBrush bar(w_->barColour);
    return WriteGlyphBitmap(w_->pdev, POINTL{r.left, r.top}, &bar, pfo_, hg, gb);
  }

 private:
  BarcodeWork* w_;
  FONTOBJ* pfo_;
  Frame f_;
  POINTL origin_;
  int64_t top_;
};

// The top of the typed glyphs across the writing direction, relative to the
// glyph position (from the reference glyph's image).
int64_t TypedTop(const GLYPHBITS* ref, const Frame& f) {
  if (!ref) return 0;
  const int64_t x0 = ref->ptlOrigin.x, y0 = ref->ptlOrigin.y;
  const int64_t x1 = x0 + ref->sizlBitmap.cx, y1 = y0 + ref->sizlBitmap.cy;
  if (f.nx > 0) return x0;
  if (f.nx < 0) return -x1;
  if (f.ny > 0) return y0;
  return -y1;
}

struct Layout {
  int64_t E, W, M, H, T, QL, HS, S;
  int passes;
};

bool LayoutOf(const bc::TypeInfo& t, const std::vector<int64_t>& widths, int64_t E, int64_t W, Layout* out) {
  Layout L{};
  L.E = E;
  L.W = W;
  const bc::Ratio mpw = bc::ModulesPerWidth(t.kind);
  L.M = RoundDiv(W * mpw.den, mpw.num);
  const bc::Ratio hr = bc::BarHeightRatio(t.type);
  L.H = RoundDiv(E * hr.num, hr.den);
  if (widths.empty() || L.M <= 0 || L.H <= 0 || W <= 0) return false;
  const int64_t g1 = widths[0], g2 = widths.size() > 1 ? widths[1] : widths[0];
  for (int64_t x : widths) L.S += x;
  switch (t.type) {
    case 300: case 301: case 320: L.QL = g2; L.HS = g2; break;
    case 302: case 303: case 318: case 319: case 321: L.QL = 0; L.HS = 0; break;
    case 304: case 306: L.QL = RoundDiv(g1 * 40, 58); L.HS = 0; break;
    case 305: case 307: L.QL = RoundDiv(g1 * 40, 58); L.HS = L.QL + g1; break;
    case 308: L.QL = RoundDiv(g1 * 10, 11); L.HS = 0; break;
    case 309: case 310: case 311: case 312: L.QL = RoundDiv(g2 * 5, 8); L.HS = L.QL + g1; break;
    case 317: L.QL = RoundDiv(E * 557, 1000); L.HS = 0; break;
    case 326: L.QL = RoundDiv(g1 * 10, 11); L.HS = L.QL; break;
    case 327: L.QL = g1; L.HS = L.QL; break;
    default: L.QL = RoundDiv(g2 * 10, 11); L.HS = L.QL; break;  // NW-7
  }
  const bool onePass = t.type == 300 || t.type == 301 || t.type == 303 || t.type == 320 || t.type == 317;
  L.T = L.H;
  L.passes = 1;
  if (!onePass) {
    const int64_t T = RoundDiv(3 * (2 * L.QL + L.S), 20);
    const int64_t passes = T / L.H + 1;
    if (passes > 1) {
      L.T = T;
      L.passes = int(std::min<int64_t>(passes, 1 << 20));
    }
  }
  *out = L;
  return true;
}

// The offset of the HRI glyph k (0-based) below the top of the last pass.
int64_t HriOffset(const bc::TypeInfo& t, const Layout& L, size_t k, size_t count, uint16_t glyph) {
  const int64_t H = L.H, D = L.E - L.H, E = L.E;
  switch (t.type) {
    case 300: case 301: case 303: case 320: return H - 3 * RoundDiv(D, 10);
    case 302: case 321: return H + RoundDiv(D, 50);
    case 318: case 319: return (k == 0 || k + 1 == count) ? H + RoundDiv(D, 5) : H + RoundDiv(D, 50);
    case 326: return H + RoundDiv(E * 87, 1024);
    case 327: {
      const size_t n = k + 1;
      if (n <= 33) return n == 11 ? H + RoundDiv(E * 117, 1024) : H + RoundDiv(E * 64, 1024);
      return (n == 40 || n == 42 || n == 49) ? H + RoundDiv(E * 288, 1024) : H + RoundDiv(E * 235, 1024);
    }
    default:
      break;
  }
  if (t.kind == bc::Kind::Code39 || t.kind == bc::Kind::Nw7) {
    const bool code39 = t.kind == bc::Kind::Code39;
    if (glyph == (code39 ? 98 : 49)) return H + 3 * RoundDiv(D, 10);  // "-"
    if (glyph == (code39 ? 99 : 50)) return H + 4 * RoundDiv(D, 10);  // "."
  }
  return H + 2 * RoundDiv(D, 10);
}

struct Entry {
  HGLYPH hg;
  POINTL pos;
};

void Forget(BarcodeWork* w) { w->memCount = 0; }

// Keeps the run that ends the batch for joining with the next batch; a run
// longer than the memory is not kept (the next batch starts a new symbol).
void Remember(BarcodeWork* w, const bc::TypeInfo& t, const BarcodeScratch* s, const std::vector<Entry>& e,
              size_t first, size_t len) {
  if (len == 0 || len > kBarcodeJoinMemory) {
    Forget(w);
    return;
  }
  for (size_t i = 0; i < len; ++i) w->mem[i] = e[first + i].hg;
  w->memCount = uint32_t(len);
  w->memType = t.type;
  w->memFirst = e[first].pos;
  const Entry& last = e[first + len - 1];
  const Frame f = FrameOf(s->escapement);
  int64_t nx, ny;
  if (len == 1) {
    const int64_t adv = AdvanceOf(t, CharOf(s, last.hg), s->em);
    nx = last.pos.x + adv * f.dx;
    ny = last.pos.y + adv * f.dy;
  } else {
    const Entry& prev = e[first + len - 2];
    const int up = Units(t, CharOf(s, prev.hg)), ul = Units(t, CharOf(s, last.hg));
    nx = last.pos.x + (int64_t(last.pos.x) - prev.pos.x) * ul / up;
    ny = last.pos.y + (int64_t(last.pos.y) - prev.pos.y) * ul / up;
  }
  w->memNext = POINTL{LONG(Clamp32(nx)), LONG(Clamp32(ny))};
}

// Draws one valid run; false at a failure.
bool DrawSymbol(BarcodeWork* w, const bc::TypeInfo& t, BarcodeScratch* s, FONTOBJ* pfo, const bc::Symbol& sym,
                POINTL origin, const GLYPHBITS* ref, bool loneSpace) {
  const bc::FontDesign& d = bc::DesignOf(t.kind);
  std::vector<int64_t> widths;
  for (uint16_t g : sym.bars) {
    const bc::BarGlyph* b = bc::FindBar(d, g);
    widths.push_back(b ? bc::GlyphWidth(long(s->charWidth), b->num, b->den) : s->charWidth);
  }
  Layout L;
  if (!LayoutOf(t, widths, s->em, s->charWidth, &L)) return false;
  if (loneSpace) return true;  // nothing drawn; the run is still remembered
  const Frame f = FrameOf(s->escapement);
  Painter paint(w, pfo, s->escapement, origin, TypedTop(ref, f));
  RenderPDEV* p = w->pdev;
  // HRI positions: EAN and UPC digits stand under their bar glyphs, the
  // others follow one another from HS.
  const bool parallel = t.kind == bc::Kind::Ean8 || t.kind == bc::Kind::Ean13 || t.kind == bc::Kind::UpcA ||
                        t.kind == bc::Kind::UpcE;
  std::vector<int64_t> hriU, hriW;
  {
    int64_t u = parallel ? L.QL : L.HS;
    for (size_t k = 0; k < sym.hri.size(); ++k) {
      const bc::HriGlyph* h = bc::FindHri(d, sym.hri[k]);
      int64_t width = h ? bc::GlyphWidth(long(s->charWidth), h->num, h->den) : s->charWidth;
      if (parallel && k < widths.size()) width = widths[k];
      hriU.push_back(u + (h ? RoundDiv(width * h->centring, 1000) : 0));
      hriW.push_back(width);
      u += width;
    }
  }
  // Clip and background.
  const int64_t across = t.type == 327 ? L.E : L.E + L.T - L.H;
  const int64_t clipAcross = t.type == 327 ? L.E : (L.E - L.H) * 4 / 3 + L.T;
  int64_t end = L.QL + L.S + 1;
  if (t.type == 326 && !hriU.empty()) end = std::max(end, hriU.back() + hriW.back() + 1);
  {
    RECTL clip = paint.Box(-1, -1, end, clipAcross + 1);
    zv::ddi::Clip one = zv::ddi::Clip::Rect(clip, 0);
    if (!WriteClipRecord(p, &one)) return false;
    RECTL back = paint.Box(-1, -1, end, across + 1);
    SolidBrush white(w->backColour);
    if (!WriteMixRecord(p, kBackgroundMix) || !WriteBrushRecord(p, &white)) return false;
    StreamSink sink(p->stream);
    ss::SpoolStreamWriter wr(&sink);
    const ss::Rect rect[1] = {{back.left, back.top, back.right, back.bottom}};
    if (!wr.Rectangles(rect, ss::kDrawFill)) return false;
  }
  // Bars, pass by pass.
  const bool gs1 = t.kind == bc::Kind::Gs1;
  const int64_t passTop = gs1 ? 0 : (L.E - L.H) / 3;
  for (int k = 0; k < L.passes; ++k) {
    const int64_t v = passTop + ((L.passes > 1 && k == L.passes - 1) ? L.T - L.H : int64_t(k) * L.H);
    int64_t u = L.QL;
    for (size_t i = 0; i < sym.bars.size(); ++i) {
      const bc::BarGlyph* b = bc::FindBar(d, sym.bars[i]);
      const int64_t lb = b ? int64_t(bc::LeftBearing(d, *b) * double(L.M) + 0.5) : 0;
      if (!paint.Glyph(sym.bars[i], u + lb, v)) return false;
      u += widths[i];
    }
  }
  // The human-readable line below the top of the last pass.
  const int64_t lastPass = passTop + (L.passes > 1 ? L.T - L.H : 0);
  for (size_t k = 0; k < sym.hri.size(); ++k) {
    int64_t u = hriU[k];
    if (t.type == 327 && k >= 33) u -= hriU[33] - hriU[0];  // the second line
    if (!paint.Glyph(sym.hri[k], u, lastPass + HriOffset(t, L, k, sym.hri.size(), sym.hri[k]))) return false;
  }
  return true;
}

// Glyphs at their positions plus the reference glyph's image origin.
BOOL DrawGlyphsAt(BarcodeWork* work, ULONG count, const GLYPHPOS* entries, FONTOBJ* pfo, HGLYPH refGlyph) {
  GlyphImage ref;
  if (!GetBits(pfo, refGlyph, &ref)) return FALSE;
  const int64_t lim = 50 * int64_t(work->pdev->page.resolutionX);
  SolidBrush bar(work->barColour);
  for (ULONG i = 0; i < count; ++i) {
    GlyphImage img;
    if (!GetBits(pfo, entries[i].hg, &img)) return FALSE;
    const int64_t x = int64_t(entries[i].ptl.x) + ref.bits->ptlOrigin.x;
    const int64_t y = int64_t(entries[i].ptl.y) + ref.bits->ptlOrigin.y;
    if (x < -lim || y < -lim || x + img.bits->sizlBitmap.cx > lim || y + img.bits->sizlBitmap.cy > lim) continue;
    if (!WriteGlyphBitmap(work->pdev, POINTL{LONG(x), LONG(y)}, &bar, pfo, entries[i].hg, img.bits)) return FALSE;
  }
  return TRUE;
}

}  // namespace

size_t BarcodeScratchSize(size_t glyphs) {
  if (glyphs > (SIZE_MAX - kBarcodeScratchHead) / 4) return 0;
  return kBarcodeScratchHead + 4 * glyphs;
}

int ConvertBarcodeText(const BarcodeFontList* list, ULONG xdpi, ULONG count, const GLYPHPOS* glyphs, FONTOBJ* pfo,
                       XFORMOBJ* pxo, BarcodeWork* work, BarcodeScratch* s) {
  if (!work || !s || !glyphs || count == 0 || !pfo) return 0;
  // 1.
  work->join = false;
  const IFIMETRICS* ifi = FONTOBJ_pifi(pfo);
  if (!ifi) return 0;
  const std::u16string family = zv::ddi::IfiFamilyName(ifi, ifi->cjThis);
  if (family.size() < 5 || family.compare(0, 5, u"ZAVRO") != 0) return 0;
  // 2. The em height in pixels.
  POINTL in{0, ifi->fwdUnitsPerEm}, v{};
  if (!XFORMOBJ_bApplyXform(pxo, XF_LTOFX, 1, &in, &v)) return 0;
  const int64_t em = (int64_t(IntHypot(v.x, v.y)) + 15) >> 4;
  // 3.
  if (!list || !list->itemIds || !list->faceNames) return 0;
  const bc::TypeInfo* t = nullptr;
  for (WORD i = 0; i < list->count && !t; ++i)
    if (SameFamily(list->faceNames[i], family)) t = bc::FindType(list->itemIds[i]);
  if (!t) return 0;
  // 4. The size in tenths of a point.
  if (xdpi == 0) return 0;
  const int64_t tenths = RoundDiv(em * 720, xdpi);
  if (tenths < t->minSize || (t->maxSize && tenths > t->maxSize)) return 0;
  // 5.
  const int esc = EscapementTenths(pxo);
  if (esc % 900 != 0) return 0;
  const Frame f = FrameOf(esc);
  s->type = t->type;
  s->escapement = esc;
  s->em = em;
  s->charWidth = RoundDiv(int64_t(t->width) * em, 1024);
  s->glyphCount = count;
  // 6. Joining with the previous batch's last run.
  if (work->memCount > 0 && work->memType == t->type) {
    const int64_t tol = count == 1 ? 5 : 2;
    if (std::llabs(int64_t(work->memNext.x) - glyphs[0].ptl.x) <= tol &&
        std::llabs(int64_t(work->memNext.y) - glyphs[0].ptl.y) <= tol)
      work->join = true;
  }
  // 7.
  const bc::InputTable table = bc::BuildInputTable(*t);
  for (size_t i = 0; i < table.size(); ++i) s->input[i] = uint8_t(table[i]);
  // 8.
  const uint8_t c0 = bc::CharOfGlyph(table, glyphs[0].hg);
  s->loneSpace = count == 1 && bc::IsSpace(*t, c0) ? 1 : 0;
  // 9. Runs: one entry per run, 0 for a disallowed glyph; never more
  // entries than glyphs.
  uint32_t* runs = BarcodeRuns(s);
  uint32_t n = 0, open = 0;
  bool any = false;
  for (ULONG i = 0; i < count; ++i) {
    const uint8_t c = bc::CharOfGlyph(table, glyphs[i].hg);
    if (!bc::Allowed(*t, c)) {
      if (open) runs[n++] = open, any = true;
      open = 0;
      runs[n++] = 0;
      continue;
    }
    if (open == 0) {  // the first glyph, or the first after a disallowed one
      open = 1;
      continue;
    }
    const uint8_t pc = bc::CharOfGlyph(table, glyphs[i - 1].hg);
    const int64_t adv = AdvanceOf(*t, pc, em);
    const int64_t ex = glyphs[i - 1].ptl.x + adv * f.dx, ey = glyphs[i - 1].ptl.y + adv * f.dy;
    if (bc::IsSpace(*t, c) || (std::llabs(ex - glyphs[i].ptl.x) <= 2 && std::llabs(ey - glyphs[i].ptl.y) <= 2)) {
      ++open;
    } else {
      runs[n++] = open, any = true;
      open = 1;
    }
  }
  // The open run is stored, also one that began on the last glyph: every
  // glyph of the batch belongs to an entry and so is drawn.
  if (open) runs[n++] = open, any = true;
  s->runCount = n;
  // A first glyph that is not allowed joins nothing.
  if (n > 0 && runs[0] == 0) work->join = false;
  return any ? 1 : 0;
}

BOOL DrawGlyphList(BarcodeWork* work, ULONG count, const GLYPHPOS* entries, FONTOBJ* pfo) {
  if (!work || !entries || count == 0) return FALSE;
  return DrawGlyphsAt(work, count, entries, pfo, entries[0].hg);
}

BOOL DrawBarcodeRun(ULONG count, const GLYPHPOS* glyphs, FONTOBJ* pfo, BarcodeWork* work, BarcodeScratch* s) {
  if (!work || !s || !glyphs || count == 0) return FALSE;
  const bc::TypeInfo* t = bc::FindType(s->type);
  if (!t) return FALSE;
  const Frame f = FrameOf(s->escapement);
  // 1. The remembered glyphs first, spread between the remembered first
  // position and this batch's first position.
  std::vector<Entry> e;
  const size_t mem = work->join ? work->memCount : 0;
  try {
    e.reserve(mem + count);
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
  if (mem) {
    int64_t total = 0;
    for (size_t i = 0; i < mem; ++i) total += Units(*t, CharOf(s, work->mem[i]));
    const int64_t dx = int64_t(glyphs[0].ptl.x) - work->memFirst.x, dy = int64_t(glyphs[0].ptl.y) - work->memFirst.y;
    int64_t before = 0;
    for (size_t i = 0; i < mem; ++i) {
      POINTL pos = glyphs[0].ptl;
      if (f.dx != 0) pos.x = LONG(Clamp32(work->memFirst.x + RoundDiv(dx * before, total)));
      else pos.y = LONG(Clamp32(work->memFirst.y + RoundDiv(dy * before, total)));
      e.push_back({work->mem[i], pos});
      before += Units(*t, CharOf(s, work->mem[i]));
    }
  }
  for (ULONG i = 0; i < count; ++i) e.push_back({glyphs[i].hg, glyphs[i].ptl});
  // 2. The reference glyph.
  GlyphImage ref;
  if (!GetBits(pfo, e[0].hg, &ref)) return FALSE;
  // 3. The runs.
  const uint32_t* runs = BarcodeRuns(s);
  size_t at = 0;
  bool clipChanged = false;
  auto restoreClip = [&]() {
    if (clipChanged && work->callClip) WriteClipRecord(work->pdev, work->callClip);
    clipChanged = false;
  };
  auto plain = [&](size_t first, size_t len) {
    std::vector<GLYPHPOS> list;
    for (size_t i = 0; i < len; ++i) list.push_back(GLYPHPOS{e[first + i].hg, nullptr, e[first + i].pos});
    restoreClip();
    // Plain glyphs share the reference glyph's alignment.
    return DrawGlyphsAt(work, ULONG(list.size()), list.data(), pfo, e[0].hg);
  };
  for (uint32_t r = 0; r < s->runCount; ++r) {
    size_t len = runs[r];
    if (r == 0 && len > 0) len += mem;
    if (len == 0) {
      // A disallowed character: drawn as it is; the join memory is forgotten.
      if (at >= e.size()) break;
      if (!plain(at, 1)) return FALSE;
      Forget(work);
      at += 1;
      continue;
    }
    if (at + len > e.size()) len = e.size() - at;
    std::string text;
    for (size_t i = 0; i < len; ++i) text += char(CharOf(s, e[at + i].hg));
    const bc::Symbol sym = bc::Encode(*t, text);
    const bool loneSpace = s->loneSpace && len == 1;
    if (sym.valid) {
      if (sym.bars.empty()) return FALSE;
      if (!loneSpace) clipChanged = true;
      if (!DrawSymbol(work, *t, s, pfo, sym, e[at].pos, ref.bits, loneSpace)) {
        // A run too small to lay out goes out as plain glyphs.
        if (!loneSpace && !plain(at, len)) return FALSE;
      }
    } else if (!loneSpace) {
      if (!plain(at, len)) return FALSE;
    }
    if (at + len == e.size()) Remember(work, *t, s, e, at, len);
    at += len;
  }
  restoreClip();
  // 4.
  work->lastType = t->type;
  return TRUE;
}

bool OfferBarcodeBatch(RenderPDEV* p, BarcodeWork* work, ULONG count, const GLYPHPOS* glyphs, FONTOBJ* pfo,
                       BRUSHOBJ* fore, CLIPOBJ* pco) {
  if (!p || !work || !glyphs || count == 0) return false;
  work->pdev = p;
  work->backColour = 0xFFFFFF;
  work->barColour = fore ? fore->iSolidColor : 0;
  work->callClip = pco;
  const size_t size = BarcodeScratchSize(count);
  if (size == 0) return false;
  void* raw = std::calloc(1, size);
  if (!raw) return false;
  auto* s = static_cast<BarcodeScratch*>(raw);
  XFORMOBJ* pxo = FONTOBJ_pxoGetXform(pfo);
  const bool taken = ConvertBarcodeText(p->barcodeFonts, p->page.resolutionX, count, glyphs, pfo, pxo, work, s) != 0;
  if (taken) DrawBarcodeRun(count, glyphs, pfo, work, s);
  std::free(raw);
  work->callClip = nullptr;
  return taken;
}

}  // namespace zvrender
