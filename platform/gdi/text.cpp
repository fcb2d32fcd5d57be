// Logical fonts and text output on printer DCs driven by a graphics module.
#include "platform/gdi/text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/base/proc_cast.h"
#include "platform/gdi/banding.h"
#include "platform/gdi/ddi_internal.h"
#include "platform/gdi/font.h"
#include "platform/gdi/fontface.h"
#include "platform/gdi/internal.h"
#include "platform/gdi/textpath.h"

namespace zv::gdi {
namespace {

ULONG gBatch = 0;

ULONG DeviceColour(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

LOGFONTW DefaultFont(int dpi) {
  LOGFONTW lf{};
  lf.lfHeight = -(dpi * 12 / 72);
  lf.lfWeight = FW_NORMAL;
  const char16_t name[] = u"DejaVu Sans";
  std::memcpy(lf.lfFaceName, name, sizeof name);
  return lf;
}

// Everything one text call hands to the module but its clip, positions and
// text.
struct TextFields {
  Dc* d = nullptr;
  DriverDc* drv = nullptr;
  SURFOBJ* so = nullptr;
  std::shared_ptr<RealizedFont> font;
  FLONG accel = 0;
  ULONG charInc = 0;
  RECTL background{};
  std::vector<RECTL> extra;  // ends with an all-zero rectangle when not empty
  bool opaque = false;
  RECTL opaqueRect{};
  POINTL brushOrg{0, 0};
  // The glyphs by their images' left edges, made in the first band and
  // shared by the others; the positions are the index's moved by shift.
  std::shared_ptr<zv::ddi::GlyphIndex> index;
  POINTL shift{0, 0};
};

// ... and its clip.
struct TextParts : TextFields {
  zv::ddi::Clip clip;
};

// Everything one text call hands to the module.
struct TextCall : TextParts {
  std::vector<GLYPHPOS> glyphs;
  std::u16string text;
};

// The call's parts as the band sees them, into the parts a call keeps from
// band to band (`band` active): every field taken from the page again, so
// that nothing a module wrote into the last band's parts reaches this one,
// rectangles moved by the band origin, and the clip cut to the band, set in
// place (SetBandClip), not a new clip object and its mark for every band.
void SetPartsForBand(const TextParts& page, const Band& band, TextParts* c) {
  static_cast<TextFields&>(*c) = page;  // the page's clip is not copied only to be cut
  SetBandClip(c->clip, page.clip, band);
  c->brushOrg = band.BrushOrigin();
  c->shift = band.ToBand(page.shift);
  c->background = band.ToBand(c->background);
  c->opaqueRect = band.ToBand(c->opaqueRect);
  // The list of extra rectangles ends with an all-zero one, which stays.
  for (size_t i = 0; i + 1 < c->extra.size(); ++i) c->extra[i] = band.ToBand(c->extra[i]);
}

// The same as a new set of parts; the zero band gives the page's.
TextParts PartsForBand(const TextParts& page, const Band& band) {
  if (!band.active) return page;
  TextParts c;
  SetPartsForBand(page, band, &c);
  return c;
}

// The positions moved by the band origin, into `out` (whose block is used
// again).
void PositionsForBand(const std::vector<GLYPHPOS>& page, const Band& band, std::vector<GLYPHPOS>* out) {
  out->assign(page.begin(), page.end());
  if (band.active)
    for (GLYPHPOS& g : *out) g.ptl = band.ToBand(g.ptl);
}

// The call as the band sees it: positions and rectangles moved by the band
// origin, the clip cut to the band.
TextCall ForBand(const TextCall& page, const Band& band) {
  TextCall c;
  static_cast<TextParts&>(c) = PartsForBand(page, band);
  PositionsForBand(page.glyphs, band, &c.glyphs);
  c.text = page.text;
  return c;
}

// The printer DC of a text call, in a page.
Dc* TextDc(HDC hdc) {
  Dc* d = FindDc(hdc);
  if (!d) return Fail(ERROR_INVALID_HANDLE), nullptr;
  if (d->kind != Dc::Printer || !d->print || !d->print->driver) return Fail(ERROR_NOT_SUPPORTED), nullptr;
  return d;
}

// Lays the string out: glyph handles, positions, the accelerators, the
// background and extra rectangles. False (with the error) when the DC has no
// usable font.
bool Layout(TextCall& c, int x, int y, UINT options, LPCWSTR str, UINT count, const INT* dx) {
  const int dpi = int(c.drv->gdiInfo.ulLogPixelsY ? c.drv->gdiInfo.ulLogPixelsY : 300);
  LOGFONTW lf = DefaultFont(dpi);
  if (c.d->font)
    if (const Object* o = FindObject(c.d->font); o && o->kind == Object::Font && o->logFont) lf = *o->logFont;
  // The world transform applies to text as to every drawing: the reference
  // point goes through it, the font is realised under its linear part.
  const bool advanced = c.d->graphicsMode == GM_ADVANCED;
  const float* w = c.d->xform;
  c.font = RealizeFont(lf, dpi, advanced ? w : nullptr);
  if (!c.font) return Fail(ERROR_NOT_SUPPORTED), false;
  const RealizedFont& f = *c.font;
  const double* m = f.toDevice;
  // A vector of the font's own pixels (u along the baseline, v down) on the device.
  auto rot = [&](double u, double v) { return std::pair<double, double>{u * m[0] + v * m[1], u * m[2] + v * m[3]}; };
  double ox = x, oy = y;
  if (advanced) {
    ox = double(x) * w[0] + double(y) * w[2] + w[4];
    oy = double(x) * w[1] + double(y) * w[3] + w[5];
  }
  const UINT vAlign = c.d->textAlign & TA_BASELINE;
  const double drop = vAlign == TA_BASELINE ? 0 : vAlign == TA_BOTTOM ? -double(f.descentPixels) : double(f.ascentPixels);
  auto [ax, ay] = rot(0, drop);
  ox += ax;
  oy += ay;
  const bool indices = (options & ETO_GLYPH_INDEX) != 0;
  c.text.assign(str ? str : u"", str ? count : 0);
  int64_t pen = 0;  // 26.6 along the baseline
  std::vector<LONG> advances;
  for (UINT i = 0; i < c.text.size(); ++i) {
    const ULONG hg = indices ? ULONG(c.text[i]) : f.GlyphIndex(char32_t(c.text[i]));
    const auto [px, py] = rot(double(pen) / 64.0, 0);
    c.glyphs.push_back(GLYPHPOS{hg, nullptr, POINTL{LONG(std::lround(ox + px)), LONG(std::lround(oy + py))}});
    // lpDx is in logical units along the baseline.
    const LONG adv = dx ? LONG(std::clamp<double>(std::round(double(dx[i]) * 64 * f.ownPerLogical), -(1ll << 30), 1ll << 30))
                        : f.Advance(hg);
    advances.push_back(adv);
    pen += adv;
  }
  // The baseline along an axis of the device; upright: along +x with the
  // glyphs' height along +y; plain: upright in pixels of the device.
  auto tiny = [](double v, double of) { return std::fabs(v) <= 1e-9 * std::fabs(of); };
  if (tiny(m[2], m[0])) c.accel |= SO_HORIZONTAL;
  if (tiny(m[0], m[2])) c.accel |= SO_VERTICAL;
  const bool upright = m[0] > 0 && m[3] > 0 && tiny(m[1], m[3]) && tiny(m[2], m[0]);
  const bool plain = upright && tiny(m[0] - 1, 1) && tiny(m[3] - 1, 1);
  if (!dx) c.accel |= SO_FLAG_DEFAULT_PLACEMENT;
  if (indices) c.accel |= SO_GLYPHINDEX_TEXTOUT;
  // Equal whole-pixel advances of a fixed-pitch face along +x.
  if (!dx && plain && f.fixedPitch && !advances.empty() && advances[0] > 0 && advances[0] % 64 == 0 &&
      std::all_of(advances.begin(), advances.end(), [&](LONG a) { return a == advances[0]; }))
    c.charInc = ULONG(advances[0] / 64);
  // The cell box of the whole string.
  const double len = double(pen) / 64.0;
  double minX = 1e18, minY = 1e18, maxX = -1e18, maxY = -1e18;
  for (auto [u, v] : {std::pair<double, double>{0, -double(f.ascentPixels)}, {len, -double(f.ascentPixels)},
                      {0, double(f.descentPixels)}, {len, double(f.descentPixels)}}) {
    auto [px, py] = rot(u, v);
    minX = std::min(minX, ox + px);
    maxX = std::max(maxX, ox + px);
    minY = std::min(minY, oy + py);
    maxY = std::max(maxY, oy + py);
  }
  auto clampL = [](double v) { return LONG(std::clamp(v, -2.0e9, 2.0e9)); };
  c.background = RECTL{clampL(std::floor(minX)), clampL(std::floor(minY)), clampL(std::ceil(maxX)),
                       clampL(std::ceil(maxY))};
  // Underline and strike-out of upright text.
  if (upright && (lf.lfUnderline || lf.lfStrikeOut) && len > 0) {
    const LONG x0 = LONG(std::lround(ox)), x1 = LONG(std::lround(ox + len * m[0])), base = LONG(std::lround(oy));
    auto down = [&](LONG v) { return LONG(std::lround(double(v) * m[3])); };
    if (lf.lfUnderline)
      c.extra.push_back(RECTL{x0, base + down(f.underlinePosition), x1,
                              base + down(f.underlinePosition + f.underlineThickness)});
    if (lf.lfStrikeOut)
      c.extra.push_back(RECTL{x0, base - down(f.strikeoutPosition), x1,
                              base - down(f.strikeoutPosition - f.strikeoutThickness)});
    c.extra.push_back(RECTL{0, 0, 0, 0});
  }
  return true;
}

void SetupClip(TextCall& c) {
  const Dc* d = c.d;
  if (!d->clip) return;
  std::vector<RECTL> rects(d->clip->rects.begin(), d->clip->rects.end());
  if (rects.empty()) {
    c.clip = zv::ddi::Clip::Rect(RECTL{0, 0, 0, 0}, d->clipUniq);
    return;
  }
  c.clip = rects.size() == 1 ? zv::ddi::Clip::Rect(rects[0], d->clipUniq)
                             : zv::ddi::Clip::Region(rects, d->clipUniq, d->clip->outline);
}

// The module declined: the glyphs' pixels (and the rectangles) as pattern
// blits of the text or background colour, cut to the clip.
BOOL DrawAsBlits(TextCall& c, zv::ddi::Brush& fore, zv::ddi::Brush& back) {
  auto blt = zv::ProcCast<PFN_DrvBitBlt>(DriverHook(*c.drv, INDEX_DrvBitBlt, HOOK_BITBLT));
  if (!blt) return Fail(ERROR_NOT_SUPPORTED);
  auto send = [&](std::vector<RECTL> rects, BRUSHOBJ* brush) -> BOOL {
    std::vector<RECTL> parts;
    if (c.clip.iDComplexity == DC_TRIVIAL) {
      parts = std::move(rects);
    } else {
      const std::vector<RECTL> clipRects =
          c.clip.iDComplexity == DC_RECT ? std::vector<RECTL>{c.clip.rclBounds} : c.clip.rects;
      for (const RECTL& s : rects)
        for (const RECTL& k : clipRects) {
          RECTL r{std::max(s.left, k.left), std::max(s.top, k.top), std::min(s.right, k.right),
                  std::min(s.bottom, k.bottom)};
          if (r.left < r.right && r.top < r.bottom) parts.push_back(r);
        }
    }
    POINTL org = c.brushOrg;
    for (RECTL r : parts) {
      zv::ddi::Clip none;
      if (!blt(c.so, nullptr, nullptr, &none, nullptr, &r, nullptr, nullptr, brush, &org, 0xF0F0)) return FALSE;
    }
    return TRUE;
  };
  if (c.opaque && !send({c.opaqueRect}, &back)) return FALSE;
  FONTOBJ* pfo = c.font->font.get();
  std::vector<RECTL> spans;
  for (const GLYPHPOS& g : c.glyphs) {
    HGLYPH hg = g.hg;
    GLYPHDATA* gd = nullptr;
    if (FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID*>(&gd)) != 1 || !gd) continue;
    const GLYPHBITS* gb = gd->gdf.pgb;
    const LONG stride = (gb->sizlBitmap.cx + 7) / 8;
    for (LONG yy = 0; yy < gb->sizlBitmap.cy; ++yy) {
      const BYTE* row = gb->aj + size_t(yy) * size_t(stride);
      for (LONG xx = 0; xx < gb->sizlBitmap.cx;) {
        if (!(row[xx / 8] & (0x80 >> (xx & 7)))) {
          ++xx;
          continue;
        }
        LONG end = xx;
        while (end < gb->sizlBitmap.cx && (row[end / 8] & (0x80 >> (end & 7)))) ++end;
        const LONG top = g.ptl.y + gb->ptlOrigin.y + yy, left = g.ptl.x + gb->ptlOrigin.x;
        spans.push_back(RECTL{left + xx, top, left + end, top + 1});
        xx = end;
      }
    }
  }
  for (const RECTL& r : c.extra)
    if (r.right > r.left && r.bottom > r.top) spans.push_back(r);
  return send(std::move(spans), &fore);
}

}  // namespace
}  // namespace zv::gdi

using namespace zv::gdi;

HFONT CreateFontIndirectW(const LOGFONTW* lf) {
  if (!lf) return Fail(ERROR_INVALID_PARAMETER), nullptr;
  std::lock_guard<std::mutex> g(Lock());
  auto o = std::make_unique<Object>();
  o->kind = Object::Font;
  o->logFont = std::make_shared<LOGFONTW>(*lf);
  return static_cast<HFONT>(AddObject(std::move(o)));
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCWSTR face) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = BYTE(italic);
  lf.lfUnderline = BYTE(underline);
  lf.lfStrikeOut = BYTE(strikeOut);
  lf.lfCharSet = BYTE(charSet);
  lf.lfOutPrecision = BYTE(outPrecision);
  lf.lfClipPrecision = BYTE(clipPrecision);
  lf.lfQuality = BYTE(quality);
  lf.lfPitchAndFamily = BYTE(pitchAndFamily);
  for (int i = 0; face && face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
  return CreateFontIndirectW(&lf);
}

int EnumFontFamiliesExW(HDC, LOGFONTW* font, FONTENUMPROCW callback, LPARAM data, DWORD) {
  if (font == nullptr || callback == nullptr) return Fail(ERROR_INVALID_PARAMETER), 0;
  const std::u16string wanted(font->lfFaceName);
  int answer = 1;
  for (const FontFamily& family : ListFontFamilies()) {
    if (!wanted.empty() && family.name != wanted) continue;
    LOGFONTW lf = *font;
    std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), u'\0');
    family.name.copy(lf.lfFaceName, LF_FACESIZE - 1);
    answer = callback(&lf, nullptr, family.scalable ? TRUETYPE_FONTTYPE : RASTER_FONTTYPE, data);
    if (answer == 0) break;
  }
  return answer;
}

int SetBkMode(HDC hdc, int mode) {
  std::lock_guard<std::mutex> g(Lock());
  Dc* d = FindDc(hdc);
  if (!d) return Fail(ERROR_INVALID_HANDLE), 0;
  if (mode != TRANSPARENT && mode != OPAQUE) return Fail(ERROR_INVALID_PARAMETER), 0;
  const int old = d->bkMode;
  d->bkMode = mode;
  return old;
}

int GetBkMode(HDC hdc) {
  std::lock_guard<std::mutex> g(Lock());
  Dc* d = FindDc(hdc);
  return d ? d->bkMode : (Fail(ERROR_INVALID_HANDLE), 0);
}

UINT SetTextAlign(HDC hdc, UINT align) {
  std::lock_guard<std::mutex> g(Lock());
  Dc* d = FindDc(hdc);
  if (!d) return Fail(ERROR_INVALID_HANDLE), GDI_ERROR;
  const UINT old = d->textAlign;
  d->textAlign = align;
  return old;
}

BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprc, LPCWSTR str, UINT count, const INT* lpDx) {
  if (IsSurfaceDc(hdc)) return SurfaceTextOut(hdc, x, y, options, lprc, str, count, lpDx);
  std::lock_guard<std::mutex> g(Lock());
  TextCall c;
  c.d = TextDc(hdc);
  if (!c.d) return FALSE;
  c.drv = c.d->print->driver.get();
  if (!c.d->print->inPage) return Fail(ERROR_INVALID_PARAMETER);
  c.so = DriverSurfaceObject(*c.drv);
  if (!c.so) return Fail(ERROR_INVALID_HANDLE);
  if (!str && count) return Fail(ERROR_INVALID_PARAMETER);
  if (count > 0x100000) return Fail(ERROR_INVALID_PARAMETER);
  if (!Layout(c, x, y, options, str, count, lpDx)) return FALSE;
  // Inside a path bracket the glyphs' outlines join the path.
  if (c.d->pathOpen) return AddGlyphOutlines(c.d, *c.font->font, c.glyphs) ? TRUE : FALSE;
  if ((options & ETO_OPAQUE) && lprc) {
    c.opaque = true;
    c.opaqueRect = RECTL{lprc->left, lprc->top, lprc->right, lprc->bottom};
  } else if (c.d->bkMode == OPAQUE && !c.glyphs.empty()) {
    c.opaque = true;
    c.opaqueRect = c.background;
  }
  if (c.glyphs.empty() && !c.opaque) return TRUE;
  SetupClip(c);
  const ULONG foreColor = DeviceColour(c.d->text), backColor = DeviceColour(c.d->bk);
  c.d = nullptr;  // the call may be drawn after the DC's state has changed
  c.index = std::make_shared<zv::ddi::GlyphIndex>();
  auto page = std::make_shared<const TextCall>(std::move(c));
  // The text and background brushes, made once for the call and handed to
  // every band (solid: nothing of them is realised).
  auto brushes = std::make_shared<std::pair<zv::ddi::Brush, zv::ddi::Brush>>(foreColor, backColor);
  // The band's parts of the call, kept from band to band.
  auto kept = std::make_shared<TextParts>();
  return DriverDraw(*page->drv, [page, brushes, kept](const Band& band) -> BOOL {
    zv::ddi::Brush& fore = brushes->first;
    zv::ddi::Brush& back = brushes->second;
    if (!page->glyphs.empty()) {
      auto hook = zv::ProcCast<PFN_DrvTextOut>(DriverHook(*page->drv, INDEX_DrvTextOut, HOOK_TEXTOUT));
      if (hook) {
        std::optional<TextParts> own;
        if (band.active)
          SetPartsForBand(*page, band, kept.get());
        else
          own.emplace(PartsForBand(*page, band));
        TextParts& c = own ? *own : *kept;
        // The string takes the band's positions and text, made in blocks the
        // thread keeps from band to band (a page's text call is drawn in
        // every band) and takes back after the call.
        static thread_local std::vector<GLYPHPOS> keptGlyphs;
        static thread_local std::u16string keptText;
        std::vector<GLYPHPOS> glyphs = std::exchange(keptGlyphs, {});
        std::u16string text = std::exchange(keptText, {});
        PositionsForBand(page->glyphs, band, &glyphs);
        text.assign(page->text);
        zv::ddi::Str s(std::move(glyphs), std::move(text), gBatch);
        if (band.active) s.index = c.index;
        s.shift = c.shift;
        s.flAccel = c.accel;
        s.ulCharInc = c.charInc;
        s.rclBkGround = c.background;
        POINTL org = c.brushOrg;
        const BOOL drawn = hook(c.so, &s, c.font->font.get(), &c.clip, c.extra.empty() ? nullptr : c.extra.data(),
                                c.opaque ? &c.opaqueRect : nullptr, &fore, &back, &org, 0x0D0D);
        // Kept up to a long line's worth (a string of a million glyphs
        // does not hold its blocks for the thread's life).
        constexpr size_t kKeep = 4096;
        if (s.glyphs.capacity() <= kKeep) keptGlyphs = std::move(s.glyphs);
        if (s.text.capacity() <= kKeep) keptText = std::move(s.text);
        if (drawn) return TRUE;
        // declined: drawn as blits from the band's call as it was
      }
    }
    TextCall c = ForBand(*page, band);
    return DrawAsBlits(c, fore, back);
  });
}

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR str, int count) {
  if (count < 0) return Fail(ERROR_INVALID_PARAMETER);
  return ExtTextOutW(hdc, x, y, 0, nullptr, str, UINT(count), nullptr);
}

namespace zv {

bool LayoutText(HDC hdc, int x, int y, UINT options, LPCWSTR str, UINT count, const INT* lpDx, TextLayout* out) {
  std::lock_guard<std::mutex> g(Lock());
  TextCall c;
  c.d = TextDc(hdc);
  if (!c.d || !out) return false;
  c.drv = c.d->print->driver.get();
  if (!Layout(c, x, y, options, str, count, lpDx)) return false;
  out->positions.clear();
  out->glyphs.clear();
  for (const GLYPHPOS& gp : c.glyphs) {
    out->positions.push_back(POINT{gp.ptl.x, gp.ptl.y});
    out->glyphs.push_back(UINT(gp.hg));
  }
  out->fontFile = c.font->file;
  out->emPixels = c.font->emPixels;
  out->simulations = c.font->font->flFontType & (FO_SIM_BOLD | FO_SIM_ITALIC);
  return true;
}

void SetTextBatchSize(ULONG batch) { gBatch = batch; }

bool AddPrivateFontFile(const char* path) { return path && zv::gdi::AddPrivateFontFile(path); }

}  // namespace zv
