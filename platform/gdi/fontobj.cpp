// Font and string objects of the driver interface and the services over them.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/gdi/font.h"

namespace zv::ddi {

// The cast is only valid when p is the FONTOBJ base of a Font, so the mark is tested before the
// pointer is given out. Callers treat a failed test like a null pointer.
Font* FontOf(FONTOBJ* p) {
  if (!p) return nullptr;
  Font* f = static_cast<Font*>(p);
  return LiveMark::Alive(&f->mark, 6) ? f : nullptr;
}
Str* StrOf(STROBJ* p) {
  if (!p) return nullptr;
  Str* s = static_cast<Str*>(p);
  return LiveMark::Alive(&s->mark, 7) ? s : nullptr;
}

// Lays out one block: the fixed structure, four copies of the family name, padding, then the
// optional FONTSIM. Places are stored as byte offsets from the block's start, so they survive the
// vector's reallocations.
std::vector<BYTE> BuildIfiMetrics(const IFIMETRICS& base, const std::u16string& family, const FONTSIM* sim) {
  std::vector<BYTE> b(sizeof(IFIMETRICS));
  std::memcpy(b.data(), &base, sizeof base);
  auto set = [&](size_t offset, PTRDIFF v) { std::memcpy(b.data() + offset, &v, sizeof v); };
  auto put = [&](size_t field) {
    // The zero-filled resize supplies the terminator: a family of 5 characters takes 12 bytes, the
    // last 2 staying zero.
    const size_t at = b.size();
    b.resize(at + 2 * (family.size() + 1), 0);
    std::memcpy(b.data() + at, family.data(), 2 * family.size());
    set(field, PTRDIFF(at));
  };
  put(offsetof(IFIMETRICS, dpwszFamilyName));
  put(offsetof(IFIMETRICS, dpwszStyleName));
  put(offsetof(IFIMETRICS, dpwszFaceName));
  put(offsetof(IFIMETRICS, dpwszUniqueName));
  // Names can end on any even offset, so the block is rounded up to a multiple of 4 (230 becomes
  // 232). IfiFontSim refuses a FONTSIM whose offset is misaligned.
  b.resize((b.size() + 3) & ~size_t{3}, 0);
  if (sim) {
    const size_t at = b.size();
    b.resize(at + sizeof(FONTSIM));
    std::memcpy(b.data() + at, sim, sizeof *sim);
    set(offsetof(IFIMETRICS, dpFontSim), PTRDIFF(at));
  } else {
    set(offsetof(IFIMETRICS, dpFontSim), 0);
  }
  // The total is known only after the last append; it replaces the size copied from base in the
  // first field.
  const ULONG size = ULONG(b.size());
  std::memcpy(b.data(), &size, sizeof size);
  return b;
}

std::u16string IfiFamilyName(const IFIMETRICS* ifi, size_t size) {
  if (!ifi || size < sizeof(IFIMETRICS)) return {};
  const PTRDIFF at = ifi->dpwszFamilyName;
  // An offset inside the fixed structure or past the block counts as no name.
  if (at < PTRDIFF(sizeof(IFIMETRICS)) || size_t(at) >= size) return {};
  const BYTE* base = reinterpret_cast<const BYTE*>(ifi);
  std::u16string out;
  for (size_t i = size_t(at); i + 2 <= size; i += 2) {
    char16_t c;
    // Copied bytewise because the offset may be odd.
    std::memcpy(&c, base + i, 2);
    if (c == 0) return out;
    out.push_back(c);
  }
  return {};  // not terminated inside the block
}

const FONTSIM* IfiFontSim(const IFIMETRICS* ifi, size_t size) {
  if (!ifi || size < sizeof(IFIMETRICS) || ifi->dpFontSim <= 0) return nullptr;
  const size_t at = size_t(ifi->dpFontSim);
  // Testing at > size first keeps size - at from wrapping round. The result points into the
  // caller's block and lives no longer than it.
  if (at % alignof(FONTSIM) != 0 || at > size || size - at < sizeof(FONTSIM)) return nullptr;
  return reinterpret_cast<const FONTSIM*>(reinterpret_cast<const BYTE*>(ifi) + at);
}

Font::Font(std::shared_ptr<GlyphSource> src, std::vector<BYTE> ifi, XFORML notionalToDevice)
    : FONTOBJ{}, xform(notionalToDevice), source(std::move(src)), ifi_(std::move(ifi)) {}

// Answers from what is kept, else asks the source once and keeps the result. Each Kept is held by
// its own unique_ptr, so pointers already given out stay good while the containers grow. Failures
// are not kept, so the next call asks the source again.
GLYPHDATA* Font::Glyph(HGLYPH hg, ULONG mode) {
  const bool direct = mode == FO_GLYPHBITS && hg < kDirect;
  if (direct && hg < images_.size() && images_[hg]) return &images_[hg]->data;
  auto key = std::make_pair(hg, mode);
  auto it = kept_.find(key);
  if (it != kept_.end()) return &it->second->data;
  if (!source) return nullptr;
  auto k = std::make_unique<Kept>();
  k->data.hg = hg;
  if (mode == FO_GLYPHBITS) {
    GlyphImage img;
    if (!source->Image(hg, &img) || img.width < 0 || img.height < 0) return nullptr;
    // Rows are byte-aligned: an image 10 wide and 3 high has a stride of 2 and needs 6 bytes. A
    // source giving fewer is refused, since the copy below reads them all.
    const size_t stride = (size_t(img.width) + 7) / 8;
    const size_t s = stride * size_t(img.height);
    if (img.rows.size() < s) return nullptr;
    k->bits.assign(offsetof(GLYPHBITS, aj) + std::max<size_t>(s, 1), 0);
    auto* gb = reinterpret_cast<GLYPHBITS*>(k->bits.data());
    gb->ptlOrigin = img.origin;
    gb->sizlBitmap = SIZEL{img.width, img.height};
    std::memcpy(gb->aj, img.rows.data(), s);
    k->data.gdf.pgb = gb;
    k->data.fxD = img.advance;
    // Right and bottom are exclusive: origin (1, -7) with size 10 by 3 gives (1, -7, 11, -4).
    k->data.rclInk = RECTL{img.origin.x, img.origin.y, img.origin.x + img.width, img.origin.y + img.height};
  } else if (mode == FO_PATHOBJ) {
    k->path = std::make_unique<Path>();
    if (!source->Outline(hg, k->path.get())) return nullptr;
    k->data.gdf.ppo = k->path.get();
  } else {
    return nullptr;
  }
  Kept* kept = k.get();
  kept_.emplace(key, std::move(k));
  // Low handles also get a borrowed pointer in a flat table, which spares the map lookup; gaps
  // stay null and kept_ remains the owner.
  if (direct) {
    if (hg >= images_.size()) images_.resize(size_t(hg) + 1, nullptr);
    images_[hg] = kept;
  }
  return &kept->data;
}

const std::vector<GlyphRun>* Font::Runs(HGLYPH hg) {
  if (!Glyph(hg, FO_GLYPHBITS)) return nullptr;
  // The map lookup cannot miss here, because Glyph has just succeeded for this handle and mode.
  Kept* k = hg < kDirect && hg < images_.size() && images_[hg] ? images_[hg]
                                                               : kept_.find(std::make_pair(hg, ULONG(FO_GLYPHBITS)))->second.get();
  // A flag rather than an emptiness test, as a blank image has no runs and would be scanned each
  // time.
  if (!k->runsFound) {
    AddGlyphRuns(k->data.gdf.pgb, &k->runs);
    k->runsFound = true;
  }
  return &k->runs;
}

void AddGlyphRuns(const GLYPHBITS* gb, std::vector<GlyphRun>* out) {
  const LONG cx = gb->sizlBitmap.cx, stride = (cx + 7) / 8;
  for (LONG y = 0; y < gb->sizlBitmap.cy; ++y)
    ForEachRowRun(gb->aj + size_t(y) * size_t(stride), cx, 0, cx,
                  [&](LONG x, LONG end) { out->push_back(GlyphRun{y, x, end}); });
}

// The public pointers refer to this object's own glyphs and text, so neither may be reallocated
// afterwards. With a batch size set, pgp stays null and the glyphs are reached through
// STROBJ_bEnum.
Str::Str(std::vector<GLYPHPOS> g, std::u16string t, ULONG b) : STROBJ{}, glyphs(std::move(g)), text(std::move(t)), batch(b) {
  cGlyphs = ULONG(glyphs.size());
  pgp = batch == 0 && !glyphs.empty() ? glyphs.data() : nullptr;
  pwszOrg = text.empty() ? nullptr : text.data();
}

const GLYPHBITS* ImageOf(Font* font, const GLYPHPOS& g) {
  if (g.pgdf && g.pgdf->pgb) return g.pgdf->pgb;
  const GLYPHDATA* gd = font ? font->Glyph(g.hg, FO_GLYPHBITS) : nullptr;
  return gd ? gd->gdf.pgb : nullptr;
}

// Only the first completed call builds the index; later calls get it back with their arguments
// ignored, so they must describe the same glyphs and shift.
const GlyphIndex& GlyphIndex::Made(Font* f, const GLYPHPOS* glyphs, size_t n, POINTL shift) {
  std::call_once(once_, [&] {
    font = f;
    count = n;
    // The runs of the images the glyphs carry themselves, by image.
    std::unordered_map<const GLYPHBITS*, const std::vector<GlyphRun>*> own;
    for (size_t i = 0; i < n; ++i) {
      const GLYPHBITS* gb = ImageOf(f, glyphs[i]);
      if (!gb || gb->sizlBitmap.cx <= 0 || gb->sizlBitmap.cy <= 0) continue;  // draws nothing
      // Widened before subtracting, so extreme coordinates cannot overflow: position 100, shift 20
      // and origin -2 give 78.
      const int64_t left = int64_t(glyphs[i].ptl.x) - shift.x + gb->ptlOrigin.x;
      const int64_t top = int64_t(glyphs[i].ptl.y) - shift.y + gb->ptlOrigin.y;
      const std::vector<GlyphRun>* runs = nullptr;
      if (glyphs[i].pgdf && glyphs[i].pgdf->pgb) {
        // Glyphs sharing one carried image share its runs. The map holds pointers to elements of
        // ownRuns_, so that container must not move them as it grows.
        auto [at, fresh] = own.try_emplace(gb, nullptr);
        if (fresh) {
          AddGlyphRuns(gb, &ownRuns_.emplace_back());
          at->second = &ownRuns_.back();
        }
        runs = at->second;
      } else {
        runs = f->Runs(glyphs[i].hg);  // the font's image, which ImageOf gave
      }
      if (!runs) continue;
      entries.push_back(Entry{left, top, left + gb->sizlBitmap.cx, top + gb->sizlBitmap.cy, gb, runs->data(),
                              runs->size()});
      // With entries sorted by left edge, an entry covering x must start after x - widest, which
      // bounds a search to the left.
      widest = std::max<int64_t>(widest, gb->sizlBitmap.cx);
      const Entry& e = entries.back();
      // The first entry sets the bounds outright, so the initial values never count. The local top
      // hides the member, hence this->.
      this->top = entries.size() == 1 ? e.top : std::min(this->top, e.top);
      bottom = entries.size() == 1 ? e.bottom : std::max(bottom, e.bottom);
    }
    // Stable, so glyphs with equal left edges keep their string order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.left < b.left; });
  });
  return *this;
}

}  // namespace zv::ddi

// Handles one glyph a call, whatever cGlyph says; the GLYPHDATA returned still belongs to the
// font.
ULONG FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg, PVOID* ppvGlyph) {
  if (!ppvGlyph) return 0;
  *ppvGlyph = nullptr;
  zv::ddi::Font* f = zv::ddi::FontOf(pfo);
  if (!f || cGlyph < 1 || !phg) return 0;
  GLYPHDATA* d = f->Glyph(*phg, iMode);
  if (!d) return 0;
  *ppvGlyph = d;
  return 1;
}

IFIMETRICS* FONTOBJ_pifi(FONTOBJ* pfo) {
  zv::ddi::Font* f = zv::ddi::FontOf(pfo);
  return f ? f->Ifi() : nullptr;
}

XFORMOBJ* FONTOBJ_pxoGetXform(FONTOBJ* pfo) {
  zv::ddi::Font* f = zv::ddi::FontOf(pfo);
  return f ? &f->xform : nullptr;
}

void STROBJ_vEnumStart(STROBJ* pstro) {
  if (auto* s = zv::ddi::StrOf(pstro)) s->cursor = 0;
}

// TRUE means more glyphs remain, so the last batch comes with FALSE and the caller must use *pc
// before stopping. Ten glyphs in batches of 4 give 4 TRUE, 4 TRUE, 2 FALSE; a further call gives 0
// and FALSE until STROBJ_vEnumStart rewinds.
BOOL STROBJ_bEnum(STROBJ* pstro, ULONG* pc, GLYPHPOS** ppgpos) {
  if (pc) *pc = 0;
  if (ppgpos) *ppgpos = nullptr;
  zv::ddi::Str* s = zv::ddi::StrOf(pstro);
  if (!s || !pc || !ppgpos) return FALSE;
  const size_t n = s->glyphs.size();
  if (s->cursor >= n) return FALSE;
  const size_t take = s->batch == 0 ? n - s->cursor : std::min<size_t>(s->batch, n - s->cursor);
  *ppgpos = s->glyphs.data() + s->cursor;
  *pc = ULONG(take);
  s->cursor += take;
  return s->cursor < n ? TRUE : FALSE;
}
