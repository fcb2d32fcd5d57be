#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>

#include "platform/gdi/ddi.h"
#include "platform/gdi/dcstate.h"
#include "platform/gdi/dibview.h"
#include "platform/gdi/guiresources.h"
#include "platform/gdi/docevent_internal.h"
#include "platform/gdi/internal.h"
#include "platform/gdi/printblt.h"
#include "platform/gdi/repeat.h"
#include "platform/gdi/ropblt.h"
#include "platform/gdi/surfclip.h"

namespace zv::gdi {

namespace {

struct Table {
  std::mutex m;
  uintptr_t next = 0x10000;
  std::unordered_map<uintptr_t, std::unique_ptr<Object>> objects;
  std::unordered_map<uintptr_t, std::unique_ptr<Dc>> dcs;
  HGDIOBJ stockBitmap = nullptr;
  HGDIOBJ stockBrush[5] = {};
};

Table& T() {
  static Table* t = new Table;  // never destroyed: DCs may be deleted at exit
  return *t;
}

uintptr_t Key(const void* h) { return reinterpret_cast<uintptr_t>(h); }

}  // namespace

HGDIOBJ AddObject(std::unique_ptr<Object> o) {
  Table& t = T();
  uintptr_t k = t.next;
  t.next += 4;
  t.objects.emplace(k, std::move(o));
  return reinterpret_cast<HGDIOBJ>(k);
}

namespace {

std::shared_ptr<Surface> MakeSurface(int w, int h, int bpp) {
  if (w <= 0 || h <= 0) return Fail(ERROR_INVALID_PARAMETER), nullptr;
  if (static_cast<uint64_t>(w) * static_cast<uint64_t>(h) > kMaxSurfacePixels)
    return Fail(ERROR_NOT_ENOUGH_MEMORY), nullptr;
  try {
    auto s = std::make_shared<Surface>();
    s->width = w;
    s->height = h;
    s->bpp = bpp;
    s->px = PixelWords(static_cast<size_t>(w) * static_cast<size_t>(h));  // zeros, not yet written
    return s;
  } catch (const std::bad_alloc&) {
    Fail(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

HGDIOBJ StockBitmap() {
  Table& t = T();
  if (!t.stockBitmap) {
    auto o = std::make_unique<Object>();
    o->kind = Object::Bitmap;
    o->stock = true;
    o->surface = MakeSurface(1, 1, 1);
    t.stockBitmap = AddObject(std::move(o));
  }
  return t.stockBitmap;
}

HGDIOBJ StockBrush(int i) {
  static constexpr COLORREF kColors[5] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
                                          RGB(64, 64, 64), RGB(0, 0, 0)};
  Table& t = T();
  if (!t.stockBrush[i]) {
    auto o = std::make_unique<Object>();
    o->kind = Object::Brush;
    o->stock = true;
    o->color = kColors[i];
    t.stockBrush[i] = AddObject(std::move(o));
  }
  return t.stockBrush[i];
}

HBITMAP AddBitmap(std::shared_ptr<Surface> s) {
  auto o = std::make_unique<Object>();
  o->kind = Object::Bitmap;
  o->surface = std::move(s);
  return static_cast<HBITMAP>(AddObject(std::move(o)));
}

}  // namespace

// The nearer of black (0) and white (1).
uint32_t NearestMono(COLORREF c) {
  return (GetRValue(c) + GetGValue(c) + GetBValue(c)) >= 383 ? 1u : 0u;
}
COLORREF MonoColor(uint32_t bit) { return bit ? RGB(255, 255, 255) : RGB(0, 0, 0); }

// A brush handle or a system colour index + 1.
bool BrushColor(HGDIOBJ h, COLORREF* color) {
  uintptr_t v = Key(h);
  if (v >= 1 && v <= 31) {
    *color = GetSysColor(static_cast<int>(v - 1));
    return true;
  }
  Object* o = FindObject(h);
  if (!o || o->kind != Object::Brush) return false;
  *color = o->color;
  return true;
}

// The drawing surface of a DC; a failure sets the last error.
Surface* SurfaceOf(HDC hdc, Dc** out) {
  Dc* d = FindDc(hdc);
  if (!d) return Fail(ERROR_INVALID_HANDLE), nullptr;
  if (out) *out = d;
  if (!d->surface) return Fail(ERROR_NOT_SUPPORTED), nullptr;
  return d->surface.get();
}

Surface* DrawSurface(HDC hdc, Dc** out) {
  Surface* s = SurfaceOf(hdc, out);
  if (s) SyncIn(*s);
  return s;
}

namespace {

}  // namespace

std::mutex& Lock() { return T().m; }

Object* FindObject(HGDIOBJ h) {
  auto it = T().objects.find(Key(h));
  return it == T().objects.end() ? nullptr : it->second.get();
}

Dc* FindDc(HDC h) {
  auto it = T().dcs.find(Key(h));
  return it == T().dcs.end() ? nullptr : it->second.get();
}

HDC AddDc(std::unique_ptr<Dc> dc) {
  Table& t = T();
  if (!dc->brush) dc->brush = StockBrush(WHITE_BRUSH);
  uintptr_t k = t.next;
  t.next += 4;
  t.dcs.emplace(k, std::move(dc));
  return reinterpret_cast<HDC>(k);
}

void RemoveDc(HDC h) { T().dcs.erase(Key(h)); }

void ForEachSurface(void (*f)(Surface&)) {
  for (auto& [k, o] : T().objects)
    if (o->surface) f(*o->surface);
  for (auto& [k, d] : T().dcs)
    if (d->surface) f(*d->surface);
}

void RemoveObject(HGDIOBJ h) { T().objects.erase(Key(h)); }

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

HBITMAP NewBitmap(int w, int h, int bpp) {
  auto s = MakeSurface(w, h, bpp);
  return s ? AddBitmap(std::move(s)) : nullptr;
}

void FillWords(uint32_t* at, size_t n, uint32_t v) {
  const size_t head = std::min<size_t>(n, 16);
  for (size_t i = 0; i < head; ++i) at[i] = v;
  RepeatStart(reinterpret_cast<uint8_t*>(at), head * sizeof *at, n * sizeof *at);
}

}  // namespace zv::gdi

using namespace zv::gdi;

HDC CreateCompatibleDC(HDC hdc) {
  std::lock_guard<std::mutex> g(Lock());
  if (hdc && !FindDc(hdc)) return Fail(ERROR_INVALID_HANDLE), nullptr;
  auto d = std::make_unique<Dc>();
  d->kind = Dc::Memory;
  d->bitmap = StockBitmap();
  d->surface = FindObject(d->bitmap)->surface;
  return AddDc(std::move(d));
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
  std::lock_guard<std::mutex> g(Lock());
  Dc* d = FindDc(hdc);
  if (!d) return Fail(ERROR_INVALID_HANDLE), nullptr;
  if (cx < 0 || cy < 0) return Fail(ERROR_INVALID_PARAMETER), nullptr;
  if (cx == 0 || cy == 0) return static_cast<HBITMAP>(StockBitmap());
  int bpp = (d->kind == Dc::Memory && d->surface) ? d->surface->bpp : 32;
  return NewBitmap(cx, cy, bpp);
}

HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits) {
  if (nPlanes != 1 || (nBitCount != 1 && nBitCount != 32)) return Fail(ERROR_INVALID_PARAMETER), nullptr;
  std::lock_guard<std::mutex> g(Lock());
  if (nWidth == 0 || nHeight == 0) return static_cast<HBITMAP>(StockBitmap());
  auto s = zv::gdi::MakeSurface(nWidth, nHeight, static_cast<int>(nBitCount));
  if (!s) return nullptr;
  if (lpBits) {
    const BYTE* b = static_cast<const BYTE*>(lpBits);
    if (nBitCount == 1) {
      size_t stride = ((static_cast<size_t>(nWidth) + 15) / 16) * 2;
      for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x) s->at(x, y) = (b[y * stride + x / 8] >> (7 - x % 8)) & 1u;
    } else {
      for (size_t i = 0; i < s->px.size(); ++i) s->px[i] = RGB(b[i * 4 + 2], b[i * 4 + 1], b[i * 4]);
    }
  }
  return zv::gdi::AddBitmap(std::move(s));
}

HBRUSH CreateSolidBrush(COLORREF color) {
  std::lock_guard<std::mutex> g(Lock());
  auto o = std::make_unique<Object>();
  o->kind = Object::Brush;
  o->color = color & 0x00FFFFFFu;
  return static_cast<HBRUSH>(zv::gdi::AddObject(std::move(o)));
}

namespace {

// DEFAULT_GUI_FONT, the font of a DC without one: 8 points of the dialog face
// at 96 dots per inch (the caller holds the lock).
HGDIOBJ GuiFont() {
  static HGDIOBJ gui = [] {
    auto o = std::make_unique<Object>();
    o->kind = Object::Font;
    o->stock = true;
    o->logFont = std::make_shared<LOGFONTW>();
    o->logFont->lfHeight = -11;
    o->logFont->lfWeight = 400;
    std::memcpy(o->logFont->lfFaceName, u"MS Shell Dlg", 13 * 2);
    return zv::gdi::AddObject(std::move(o));
  }();
  return gui;
}

}  // namespace

HGDIOBJ GetStockObject(int i) {
  std::lock_guard<std::mutex> g(Lock());
  if (HGDIOBJ h = zv::gdi::StockDrawObject(i)) return h;
  if (i == 17) return GuiFont();
  if (i < WHITE_BRUSH || i > BLACK_BRUSH) return nullptr;
  return zv::gdi::StockBrush(i);
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
  std::lock_guard<std::mutex> g(Lock());
  Dc* d = FindDc(hdc);
  Object* o = FindObject(h);
  if (!d || !o || (o->kind == Object::Icon || o->kind == Object::ImageList)) return Fail(ERROR_INVALID_HANDLE), nullptr;
  if (o->kind == Object::Brush) {
    HGDIOBJ old = d->brush;
    d->brush = h;
    return old;
  }
  if (o->kind == Object::Pen) {
    HGDIOBJ old = d->pen ? d->pen : zv::gdi::StockDrawObject(7);
    d->pen = h;
    return old;
  }
  if (o->kind == Object::Font) {
    // A window or memory DC without a font of its own answers the one it
    // draws with (a printer DC's default font is the device's).
    HGDIOBJ old = d->font || d->kind == Dc::Printer ? d->font : GuiFont();
    d->font = h;
    return old;
  }
  if (d->kind != Dc::Memory) return Fail(ERROR_INVALID_PARAMETER), nullptr;
  if (!o->stock && o->selectedIn && o->selectedIn != hdc) return Fail(ERROR_INVALID_PARAMETER), nullptr;
  HGDIOBJ old = d->bitmap;
  if (d->surface) zv::gdi::SyncOut(*d->surface);
  if (Object* prev = FindObject(old)) prev->selectedIn = nullptr;
  if (!o->stock) o->selectedIn = hdc;
  d->bitmap = h;
  d->surface = o->surface;
  return old;
}

BOOL DeleteObject(HGDIOBJ ho) {
  std::lock_guard<std::mutex> g(Lock());
  Object* o = FindObject(ho);
  if (!o || (o->kind == Object::Icon || o->kind == Object::ImageList)) return Fail(ERROR_INVALID_HANDLE);  // icons go with DestroyIcon
  if (o->stock) return TRUE;
  if (o->selectedIn) return Fail(ERROR_INVALID_PARAMETER);
  if (o->kind == Object::Brush)
    for (auto& [k, d] : zv::gdi::T().dcs)
      if (d->brush == ho) return Fail(ERROR_INVALID_PARAMETER);
  zv::gdi::T().objects.erase(zv::gdi::Key(ho));
  return TRUE;
}

int GetObjectW(HANDLE h, int c, LPVOID pv) {
  std::lock_guard<std::mutex> g(Lock());
  Object* o = FindObject(h);
  if (!o || (o->kind == Object::Icon || o->kind == Object::ImageList)) return Fail(ERROR_INVALID_HANDLE), 0;
  if (o->kind == Object::Bitmap) {
    if (!pv) return static_cast<int>(sizeof(BITMAP));
    if (c <= 0) return Fail(ERROR_INVALID_PARAMETER), 0;
    const Surface& s = *o->surface;
    BITMAP bm{};
    bm.bmWidth = s.width;
    bm.bmHeight = s.height;
    bm.bmWidthBytes = s.bpp == 1 ? ((s.width + 15) / 16) * 2 : s.width * 4;
    bm.bmPlanes = 1;
    bm.bmBitsPixel = static_cast<WORD>(s.bpp);
    if (s.dib) {  // a DIB section: its rows
      bm.bmWidthBytes = static_cast<LONG>(s.dib->view.stride);
      bm.bmBitsPixel = static_cast<WORD>(s.dib->view.bpp);
      bm.bmBits = s.dib->view.bits;
    }
    int n = std::min<int>(c, sizeof bm);
    std::memcpy(pv, &bm, static_cast<size_t>(n));
    return n;
  }
  if (o->kind == Object::Font) {
    // A font gives its logical font, as it was created.
    if (!pv) return static_cast<int>(sizeof(LOGFONTW));
    if (c <= 0 || !o->logFont) return Fail(ERROR_INVALID_PARAMETER), 0;
    const int n = std::min<int>(c, sizeof(LOGFONTW));
    std::memcpy(pv, o->logFont.get(), static_cast<size_t>(n));
    return n;
  }
  if (!pv) return static_cast<int>(sizeof(LOGBRUSH));
  if (c <= 0) return Fail(ERROR_INVALID_PARAMETER), 0;
  LOGBRUSH lb{BS_SOLID, o->color, 0};
  int n = std::min<int>(c, sizeof lb);
  std::memcpy(pv, &lb, static_cast<size_t>(n));
  return n;
}

BOOL DeleteDC(HDC hdc) {
  std::lock_guard<std::mutex> g(Lock());
  Dc* d = FindDc(hdc);
  if (!d) return Fail(ERROR_INVALID_HANDLE);
  if (Object* o = FindObject(d->bitmap); o && o->selectedIn == hdc) o->selectedIn = nullptr;
  if (d->surface) zv::gdi::SyncOut(*d->surface);
  if (d->print) {
    if (d->print->events) d->print->events->Send(d->print->printer, hdc, DOCUMENTEVENT_DELETEDC, 0, nullptr, 0, nullptr);
    zv::gdi::ClosePrinterDc(*d->print);
  }
  RemoveDc(hdc);
  return TRUE;
}

namespace {
// A DC's background or text colour: set (to its 24 colour bits) or read;
// CLR_INVALID for a bad handle.
COLORREF SetDcColour(HDC hdc, COLORREF Dc::*field, COLORREF color) {
  std::lock_guard<std::mutex> g(Lock());
  Dc* d = FindDc(hdc);
  if (!d) return Fail(ERROR_INVALID_HANDLE), CLR_INVALID;
  COLORREF old = d->*field;
  d->*field = color & 0x00FFFFFFu;
  return old;
}
COLORREF GetDcColour(HDC hdc, COLORREF Dc::*field) {
  std::lock_guard<std::mutex> g(Lock());
  Dc* d = FindDc(hdc);
  return d ? d->*field : (Fail(ERROR_INVALID_HANDLE), CLR_INVALID);
}
}  // namespace

int SetStretchBltMode(HDC hdc, int mode) {
  std::lock_guard<std::mutex> g(Lock());
  Dc* d = FindDc(hdc);
  if (!d) return Fail(ERROR_INVALID_HANDLE), 0;
  if (mode < BLACKONWHITE || mode > HALFTONE) return Fail(ERROR_INVALID_PARAMETER), 0;
  const int old = d->stretchMode;
  d->stretchMode = mode;
  return old;
}

int GetStretchBltMode(HDC hdc) {
  std::lock_guard<std::mutex> g(Lock());
  Dc* d = FindDc(hdc);
  return d ? d->stretchMode : (Fail(ERROR_INVALID_HANDLE), 0);
}

COLORREF SetBkColor(HDC hdc, COLORREF color) { return SetDcColour(hdc, &Dc::bk, color); }
COLORREF GetBkColor(HDC hdc) { return GetDcColour(hdc, &Dc::bk); }
COLORREF SetTextColor(HDC hdc, COLORREF color) { return SetDcColour(hdc, &Dc::text, color); }
COLORREF GetTextColor(HDC hdc) { return GetDcColour(hdc, &Dc::text); }

DWORD GetSysColor(int nIndex) {
  static constexpr COLORREF kScheme[31] = {
      RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219), RGB(240, 240, 240),
      RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),
      RGB(180, 180, 180), RGB(244, 247, 252), RGB(171, 171, 171), RGB(0, 120, 215),   RGB(255, 255, 255),
      RGB(240, 240, 240), RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(0, 0, 0),
      RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),       RGB(255, 255, 225),
      RGB(0, 0, 0),       RGB(0, 102, 204),   RGB(185, 209, 234), RGB(215, 228, 242), RGB(0, 120, 215),
      RGB(240, 240, 240)};
  return (nIndex >= 0 && nIndex < 31) ? kScheme[nIndex] : 0;
}

int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
  std::lock_guard<std::mutex> g(Lock());
  Dc* d = nullptr;
  Surface* s = zv::gdi::SurfaceOf(hDC, &d);
  if (!s) return 0;
  COLORREF c;
  if (!lprc) return Fail(ERROR_INVALID_PARAMETER), 0;
  if (!zv::gdi::BrushColor(hbr, &c)) return Fail(ERROR_INVALID_HANDLE), 0;
  const POINT o = d->windowOrg;
  const RECT r{zv::gdi::LessOrigin(lprc->left, o.x), zv::gdi::LessOrigin(lprc->top, o.y),
               zv::gdi::LessOrigin(lprc->right, o.x), zv::gdi::LessOrigin(lprc->bottom, o.y)};
  // A DIB section whose rows are up to date is filled in its rows.
  if (zv::gdi::DrawsInRows(*s)) {
    zv::gdi::ForEachClipPart(*d, *s, r, [&](const RECT& part) {
      zv::gdi::FillRowsRect(*s, part.left, part.top, part.right, part.bottom, c & 0x00FFFFFFu);
    });
    return 1;
  }
  const uint32_t v = s->bpp == 1 ? zv::gdi::NearestMono(c) : c;
  zv::gdi::ForEachClipPart(*d, *s, r, [&](const RECT& part) {
    if (part.left >= part.right || part.top >= part.bottom) return;
    const size_t w = size_t(part.right - part.left);
    uint32_t* first = &s->at(part.left, part.top);
    // Rows of the whole width follow one another: one run.
    if (w == size_t(s->width)) return zv::gdi::FillWords(first, w * size_t(part.bottom - part.top), v);
    zv::gdi::FillWords(first, w, v);
    for (LONG y = part.top + 1; y < part.bottom; ++y) std::memcpy(&s->at(part.left, y), first, w * sizeof *first);
  });
  return 1;
}

namespace {

// The DIB section of a DC's surface, its rows brought up to date (drawing
// still held on the surface is written out, as a flush would), for reading
// or writing one pixel there rather than copying the whole section in and
// out for it; null for any other surface.
zv::gdi::DibView* SectionRows(Surface* s) {
  if (!s || !s->dib) return nullptr;
  zv::gdi::SyncOut(*s);
  return &s->dib->view;
}

// The DC's surface for one pixel, with the pixel's place less the window
// origin; null (and the error set) without a surface to draw on.
Surface* PixelSurface(HDC hdc, int* x, int* y, Dc** dc = nullptr) {
  Dc* d = zv::gdi::FindDc(hdc);
  if (dc) *dc = d;
  if (!d) return Fail(ERROR_INVALID_HANDLE), nullptr;
  if (!d->surface) return Fail(ERROR_NOT_SUPPORTED), nullptr;
  *x = zv::gdi::LessOrigin(*x, d->windowOrg.x), *y = zv::gdi::LessOrigin(*y, d->windowOrg.y);
  return d->surface.get();
}

}  // namespace

COLORREF GetPixel(HDC hdc, int x, int y) {
  std::lock_guard<std::mutex> g(Lock());
  Surface* s = PixelSurface(hdc, &x, &y);
  if (!s || x < 0 || y < 0 || x >= s->width || y >= s->height) return CLR_INVALID;
  if (zv::gdi::DibView* v = SectionRows(s)) return v->Pixel(x, y);
  return s->bpp == 1 ? zv::gdi::MonoColor(s->at(x, y)) : s->at(x, y);
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  std::lock_guard<std::mutex> g(Lock());
  Dc* d = nullptr;
  Surface* s = PixelSurface(hdc, &x, &y, &d);
  // A pixel off the surface or outside the clip is not drawn.
  if (!s || !zv::gdi::InsideClip(*d, *s, x, y)) return CLR_INVALID;
  color &= 0x00FFFFFFu;
  if (zv::gdi::DibView* v = SectionRows(s)) {
    v->Put(x, y, color);
    return v->Pixel(x, y);
  }
  if (s->bpp == 1) {
    s->at(x, y) = zv::gdi::NearestMono(color);
    return zv::gdi::MonoColor(s->at(x, y));
  }
  s->at(x, y) = color;
  return color;
}

BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
  std::lock_guard<std::mutex> g(Lock());
  // A printer DC driven by a graphics module hands the blit to the module.
  if (Dc* pd = FindDc(hdc); pd && pd->kind == Dc::Printer && pd->print && pd->print->driver) {
    const BYTE r = BYTE(rop >> 16);
    return zv::gdi::PrinterBlt(pd, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, nullptr, 0, 0, ULONG(r | r << 8));
  }
  // The surfaces without their DIB sections' pixels: those are read (and
  // written back) below for the rectangles the blit touches only.
  Dc* dd = nullptr;
  Surface* ds = zv::gdi::SurfaceOf(hdc, &dd);
  if (!ds) return FALSE;
  const uint32_t code = (rop >> 16) & 0xFFu;
  const bool useS = (((code >> 2) ^ code) & 0x33u) != 0;
  const bool useP = (((code >> 4) ^ code) & 0x0Fu) != 0;
  Dc* sd = nullptr;
  Surface* ss = nullptr;
  if (useS) {
    ss = zv::gdi::SurfaceOf(hdcSrc, &sd);
    if (!ss) return FALSE;
  }
  COLORREF pc = 0;
  if (useP && !zv::gdi::BrushColor(dd->brush, &pc)) pc = RGB(255, 255, 255);
  // Clip to the destination and the source, in 64 bits against overflow;
  // logical coordinates less each DC's window origin.
  int64_t dx = int64_t{x} - dd->windowOrg.x, dy = int64_t{y} - dd->windowOrg.y, sx = x1, sy = y1, w = cx, h = cy;
  if (sd) sx -= sd->windowOrg.x, sy -= sd->windowOrg.y;
  if (w <= 0 || h <= 0) return TRUE;
  auto clipLow = [](int64_t& a, int64_t& other, int64_t& len) {
    if (a < 0) { other -= a; len += a; a = 0; }
  };
  clipLow(dx, sx, w);
  clipLow(dy, sy, h);
  w = std::min<int64_t>(w, ds->width - dx);
  h = std::min<int64_t>(h, ds->height - dy);
  if (useS) {
    clipLow(sx, dx, w);
    clipLow(sy, dy, h);
    w = std::min<int64_t>(w, ss->width - sx);
    h = std::min<int64_t>(h, ss->height - sy);
  }
  if (w <= 0 || h <= 0) return TRUE;
  // The parts of the rectangle inside the destination DC's clip: only those
  // are drawn (and read and written back).
  const LONG dl = LONG(dx), dt = LONG(dy), dr = LONG(dx + w), db = LONG(dy + h);
  const std::vector<RECT> parts = zv::gdi::ClipParts(*dd, *ds, RECT{dl, dt, dr, db});
  if (parts.empty()) return TRUE;
  // A DIB section whose bits are up to date is read and written back for the
  // blit's rectangles only (many small blits on a large section would
  // otherwise copy all of it twice each); one whose pixels are ahead of its
  // bits (drawn on by text) is written back whole, as every other call does.
  const bool destRect = ds->dib && !ds->pxAhead;
  // A raster operation that does not read the destination (a fill, a copy)
  // overwrites the whole rectangle: its old pixels need not be read.
  const bool useD = (((code >> 1) ^ code) & 0x55u) != 0;
  if (destRect && !useS && !useD) {
    // One colour (a clearing, a solid pattern) goes straight to the rows.
    uint32_t colour = 0;
    zv::gdi::RopRows one;
    one.dst = &colour;
    one.dstStride = 1;
    one.width = 1;
    one.rows = 1;
    one.pattern = ds->bpp == 1 ? zv::gdi::NearestMono(pc) : pc;
    one.mask = ds->bpp == 1 ? 1u : 0x00FFFFFFu;
    zv::gdi::RopBlt(static_cast<uint8_t>(code), one);
    for (const RECT& part : parts) zv::gdi::FillRowsRect(*ds, part.left, part.top, part.right, part.bottom, colour);
    return TRUE;
  }
  if (destRect && code == 0xCC && ss != ds) {
    // A copy between sections of one format and table copies their rows.
    bool copied = true;
    for (const RECT& part : parts) {
      copied = zv::gdi::CopyRowsRect(*ds, part.left, part.top, part.right - part.left, part.bottom - part.top, *ss,
                                     LONG(sx + (part.left - dl)), LONG(sy + (part.top - dt)));
      if (!copied) break;  // the first part tells for every part
    }
    if (copied) return TRUE;
  }
  if (destRect) {
    if (useD)
      for (const RECT& part : parts) zv::gdi::SyncInRect(*ds, part.left, part.top, part.right, part.bottom);
  } else {
    zv::gdi::SyncIn(*ds);
  }
  zv::gdi::WriteBack wb{destRect ? nullptr : ds};
  if (useS) {
    if (ss->dib && !ss->pxAhead) {
      zv::gdi::SyncInRect(*ss, LONG(sx), LONG(sy), LONG(sx + w), LONG(sy + h));
    } else {
      zv::gdi::SyncIn(*ss);
      if (ss != ds) wb.b = ss;
    }
  }
  const bool mono = ds->bpp == 1;
  const uint32_t mask = mono ? 1u : 0x00FFFFFFu;
  const uint32_t p = mono ? zv::gdi::NearestMono(pc) : pc;
  // Where source and destination share a format the source rows are read in
  // place; otherwise (or when a blit within one surface overlaps itself) the
  // source is first copied in the destination's format, so that the blit
  // reads what was there before.
  const bool overlap = useS && ss == ds && sx < dx + w && dx < sx + w && sy < dy + h && dy < sy + h;
  const bool direct = useS && ss->bpp == ds->bpp && !overlap;
  std::vector<uint32_t> src;
  if (useS && !direct) {
    src.resize(static_cast<size_t>(w * h));
    for (int64_t j = 0; j < h; ++j)
      for (int64_t i = 0; i < w; ++i) {
        uint32_t v = ss->at(static_cast<int>(sx + i), static_cast<int>(sy + j));
        if (ss->bpp == 1 && !mono) v = v ? dd->bk : dd->text;
        else if (ss->bpp != 1 && mono) v = (v == sd->bk) ? 1u : 0u;
        src[static_cast<size_t>(j * w + i)] = v;
      }
  }
  for (const RECT& part : parts) {
    // The part's place in the blit's rectangle, and so in the source.
    const int64_t i = part.left - dl, j = part.top - dt, pw = part.right - part.left, ph = part.bottom - part.top;
    // Rows that follow one another in both surfaces (the part spans each
    // surface's full width) run as one.
    const bool oneRun = pw == ds->width && (!useS || (direct ? pw == ss->width : pw == w));
    zv::gdi::RopRows rows;
    rows.dst = &ds->at(part.left, part.top);
    rows.dstStride = ds->width;
    if (useS) {
      rows.src = direct ? &ss->at(static_cast<int>(sx + i), static_cast<int>(sy + j))
                        : src.data() + static_cast<size_t>(j * w + i);
      rows.srcStride = direct ? ss->width : w;
    }
    rows.width = oneRun ? pw * ph : pw;
    rows.rows = oneRun ? 1 : ph;
    rows.pattern = p;
    rows.mask = mask;
    zv::gdi::RopBlt(static_cast<uint8_t>(code), rows);
    if (destRect) zv::gdi::SyncOutRect(*ds, part.left, part.top, part.right, part.bottom);
  }
  return TRUE;
}

HDC zv::CreateSurfaceDC(HBITMAP bitmap) {
  std::lock_guard<std::mutex> g(Lock());
  Object* o = FindObject(bitmap);
  if (!o || o->kind != Object::Bitmap) return Fail(ERROR_INVALID_HANDLE), nullptr;
  auto d = std::make_unique<Dc>();
  d->kind = Dc::Surface;
  d->surface = o->surface;
  return AddDc(std::move(d));
}

DWORD GetGuiResources(HANDLE, DWORD uiFlags) {
  if (uiFlags != GR_GDIOBJECTS) return 0;
  std::lock_guard g(zv::gdi::Lock());
  return DWORD(T().objects.size() + T().dcs.size());
}
