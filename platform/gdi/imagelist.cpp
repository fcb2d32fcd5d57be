// Image lists: images and masks kept as surfaces in the handle table.
#include "platform/gdi/imagelist.h"

#include <mutex>

#include "platform/gdi/internal.h"
#include "platform/gdi/surfclip.h"

using zv::gdi::Fail;
using zv::gdi::Object;

namespace {

constexpr int kMostSide = 4096;

zv::gdi::ImageListData* FindList(HIMAGELIST h) {
  Object* o = zv::gdi::FindObject(reinterpret_cast<HGDIOBJ>(h));
  return o && o->kind == Object::ImageList ? o->images.get() : nullptr;
}

// The list to change: a duplicate shares its images with the list it was
// made from until one of them changes, which then takes a copy of its own.
zv::gdi::ImageListData* FindListToChange(HIMAGELIST h) {
  Object* o = zv::gdi::FindObject(reinterpret_cast<HGDIOBJ>(h));
  if (!o || o->kind != Object::ImageList) return nullptr;
  if (o->images.use_count() > 1) o->images = std::make_shared<zv::gdi::ImageListData>(*o->images);
  return o->images.get();
}

// The part of a surface from column x0 as a cx x cy surface.
zv::gdi::Surface Cut(const zv::gdi::Surface& s, int x0, int cx, int cy) {
  zv::gdi::Surface out;
  out.width = cx;
  out.height = cy;
  out.bpp = s.bpp;
  out.px.resize(static_cast<size_t>(cx) * cy);
  for (int y = 0; y < cy; ++y)
    for (int x = 0; x < cx; ++x) out.px[static_cast<size_t>(y) * cx + x] = s.px[static_cast<size_t>(y) * s.width + x0 + x];
  return out;
}

}  // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int) {
  if (cx < 1 || cy < 1 || cx > kMostSide || cy > kMostSide) return Fail(ERROR_INVALID_PARAMETER), nullptr;
  auto o = std::make_unique<Object>();
  o->kind = Object::ImageList;
  o->images = std::make_shared<zv::gdi::ImageListData>();
  o->images->cx = cx;
  o->images->cy = cy;
  o->images->masked = (flags & ILC_MASK) != 0;
  std::lock_guard<std::mutex> g(zv::gdi::Lock());
  return reinterpret_cast<HIMAGELIST>(zv::gdi::AddObject(std::move(o)));
}

namespace {

// Appends the images of a bitmap (the caller holds the lock and has the
// list and the image's surface): with the mask's surface, or else, in a
// masked list with a colour key, a mask of the pixels of that colour, which
// turn black in the image. -1 for a bitmap that does not fit.
int AppendImages(zv::gdi::ImageListData* list, const zv::gdi::Surface& s, const zv::gdi::Surface* m,
                 const COLORREF* key) {
  if (s.height != list->cy || s.width < list->cx) return Fail(ERROR_INVALID_PARAMETER), -1;
  if (m && (m->width != s.width || m->height != s.height)) return Fail(ERROR_INVALID_PARAMETER), -1;
  const int first = static_cast<int>(list->colour.size());
  for (int x0 = 0; x0 + list->cx <= s.width; x0 += list->cx) {
    zv::gdi::Surface c = Cut(s, x0, list->cx, list->cy);
    if (c.bpp == 1) {  // a monochrome image: 0 black, 1 white
      for (uint32_t& p : c.px) p = p ? RGB(255, 255, 255) : RGB(0, 0, 0);
      c.bpp = 32;
    }
    if (m) {
      zv::gdi::Surface mm = Cut(*m, x0, list->cx, list->cy);
      if (mm.bpp != 1)  // a colour mask: white is transparent
        for (uint32_t& p : mm.px) p = (p & 0x00FFFFFFu) == 0x00FFFFFFu ? 1u : 0u;
      mm.bpp = 1;
      list->mask.push_back(std::move(mm));
    } else if (key && list->masked) {
      zv::gdi::Surface mm = c;
      mm.bpp = 1;
      for (size_t n = 0; n < c.px.size(); ++n) {
        mm.px[n] = (c.px[n] & 0x00FFFFFFu) == (*key & 0x00FFFFFFu) ? 1u : 0u;
        if (mm.px[n]) c.px[n] = RGB(0, 0, 0);
      }
      list->mask.push_back(std::move(mm));
    }
    list->colour.push_back(std::move(c));
  }
  return first;
}

// A bitmap's surface with its rows read in (a DIB section's rows are what
// the images take), or null for a handle that is not a bitmap.
zv::gdi::Surface* BitmapSurface(HBITMAP h) {
  Object* o = zv::gdi::FindObject(h);
  if (!o || o->kind != Object::Bitmap || !o->surface) return nullptr;
  zv::gdi::SyncIn(*o->surface);
  return o->surface.get();
}

}  // namespace

int ImageList_Add(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask) {
  std::lock_guard<std::mutex> g(zv::gdi::Lock());
  zv::gdi::ImageListData* list = FindListToChange(himl);
  zv::gdi::Surface* image = list ? BitmapSurface(hbmImage) : nullptr;
  if (!image) return Fail(ERROR_INVALID_HANDLE), -1;
  zv::gdi::WriteBack back(image);
  const zv::gdi::Surface* m = nullptr;
  if (list->masked) {
    zv::gdi::Surface* mask = BitmapSurface(hbmMask);
    if (!mask) return Fail(ERROR_INVALID_HANDLE), -1;
    back.b = mask;
    m = mask;
  }
  return AppendImages(list, *image, m, nullptr);
}

int ImageList_AddMasked(HIMAGELIST himl, HBITMAP hbmImage, COLORREF crMask) {
  std::lock_guard<std::mutex> g(zv::gdi::Lock());
  zv::gdi::ImageListData* list = FindListToChange(himl);
  zv::gdi::Surface* image = list ? BitmapSurface(hbmImage) : nullptr;
  if (!image) return Fail(ERROR_INVALID_HANDLE), -1;
  zv::gdi::WriteBack back(image);
  const zv::gdi::Surface& s = *image;
  // CLR_DEFAULT: the colour of the bitmap's top left pixel.
  COLORREF key = crMask;
  if (crMask == CLR_DEFAULT && !s.px.empty()) key = s.bpp == 1 ? (s.px[0] ? RGB(255, 255, 255) : 0) : s.px[0];
  return AppendImages(list, s, nullptr, &key);
}

int ImageList_GetImageCount(HIMAGELIST himl) {
  std::lock_guard<std::mutex> g(zv::gdi::Lock());
  zv::gdi::ImageListData* list = FindList(himl);
  return list ? static_cast<int>(list->colour.size()) : (Fail(ERROR_INVALID_HANDLE), 0);
}

BOOL ImageList_Draw(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, UINT fStyle) {
  std::lock_guard<std::mutex> g(zv::gdi::Lock());
  zv::gdi::ImageListData* list = FindList(himl);
  zv::gdi::Dc* d = zv::gdi::FindDc(hdcDst);
  if (!list || !d) return Fail(ERROR_INVALID_HANDLE);
  if (i < 0 || static_cast<size_t>(i) >= list->colour.size()) return Fail(ERROR_INVALID_PARAMETER);
  if (!d->surface) return Fail(ERROR_NOT_SUPPORTED);
  const zv::gdi::Surface& c = list->colour[static_cast<size_t>(i)];
  const zv::gdi::Surface* m = list->masked ? &list->mask[static_cast<size_t>(i)] : nullptr;
  const bool keep = (fStyle & ILD_TRANSPARENT) != 0 || list->bk == CLR_NONE;
  zv::gdi::Surface& s = *d->surface;
  // A DIB section's rows are read in first and written back at the end.
  zv::gdi::SyncIn(s);
  zv::gdi::WriteBack back(&s);
  // Logical coordinates less the window origin, as every drawing call.
  const int64_t x0 = static_cast<int64_t>(x) - d->windowOrg.x, y0 = static_cast<int64_t>(y) - d->windowOrg.y;
  for (int row = 0; row < c.height; ++row) {
    const int64_t dy = y0 + row;
    if (dy < 0 || dy >= s.height) continue;
    for (int col = 0; col < c.width; ++col) {
      const int64_t dx = x0 + col;
      if (dx < 0 || dx >= s.width || !zv::gdi::InsideClip(*d, s, LONG(dx), LONG(dy))) continue;
      const size_t si = static_cast<size_t>(row) * c.width + col;
      COLORREF v = c.px[si] & 0x00FFFFFFu;
      if (m && m->px[si]) {
        if (keep) continue;
        v = list->bk & 0x00FFFFFFu;
      }
      uint32_t& px = s.at(static_cast<int>(dx), static_cast<int>(dy));
      px = s.bpp == 1 ? ((GetRValue(v) + GetGValue(v) + GetBValue(v)) >= 383 ? 1u : 0u) : v;
    }
  }
  return TRUE;
}

BOOL ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy) {
  std::lock_guard<std::mutex> g(zv::gdi::Lock());
  zv::gdi::ImageListData* list = FindList(himl);
  if (!list) return Fail(ERROR_INVALID_HANDLE);
  if (!cx || !cy) return Fail(ERROR_INVALID_PARAMETER);
  *cx = list->cx;
  *cy = list->cy;
  return TRUE;
}

COLORREF ImageList_SetBkColor(HIMAGELIST himl, COLORREF clrBk) {
  std::lock_guard<std::mutex> g(zv::gdi::Lock());
  zv::gdi::ImageListData* list = FindList(himl);
  if (!list) return Fail(ERROR_INVALID_HANDLE), CLR_NONE;
  const COLORREF old = list->bk;
  if (old != clrBk) FindListToChange(himl)->bk = clrBk;  // the same colour again changes nothing
  return old;
}

COLORREF ImageList_GetBkColor(HIMAGELIST himl) {
  std::lock_guard<std::mutex> g(zv::gdi::Lock());
  zv::gdi::ImageListData* list = FindList(himl);
  return list ? list->bk : (Fail(ERROR_INVALID_HANDLE), CLR_NONE);
}

HIMAGELIST ImageList_Duplicate(HIMAGELIST himl) {
  std::lock_guard<std::mutex> g(zv::gdi::Lock());
  if (!FindList(himl)) return Fail(ERROR_INVALID_HANDLE), nullptr;
  auto o = std::make_unique<Object>();
  o->kind = Object::ImageList;
  // The images are shared until either list changes (FindListToChange).
  o->images = zv::gdi::FindObject(reinterpret_cast<HGDIOBJ>(himl))->images;
  return reinterpret_cast<HIMAGELIST>(zv::gdi::AddObject(std::move(o)));
}

BOOL ImageList_Destroy(HIMAGELIST himl) {
  std::lock_guard<std::mutex> g(zv::gdi::Lock());
  if (!FindList(himl)) return Fail(ERROR_INVALID_HANDLE);
  zv::gdi::RemoveObject(reinterpret_cast<HGDIOBJ>(himl));
  return TRUE;
}
