// Icons: group directories, icon images and drawing them.
#include "platform/gdi/icon.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gdi/internal.h"
#include "platform/gdi/surfclip.h"
#include "platform/module/resource.h"

namespace {

using zv::gdi::Fail;
using zv::gdi::Surface;

// Built byte by byte, so neither alignment nor the host's byte order matters. The top byte is cast
// to unsigned first because, as an int, a value of 0x80 or more would be shifted into the sign
// bit.
uint32_t ReadLe32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t ReadLe16(const BYTE* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

constexpr int kSystemIconSize = 32;

// A copy of the surface at w x h, taking the nearest pixel.
std::shared_ptr<Surface> Resized(const Surface& s, int w, int h) {
  auto out = std::make_shared<Surface>();
  out->width = w;
  out->height = h;
  out->bpp = s.bpp;
  out->px.resize(static_cast<size_t>(w) * h);
  // The source index is rounded down, so it stays below the source size: going from 32 to 16
  // pixels, x = 5 reads column 10 and x = 15 reads column 30. The products are taken in 64 bits so
  // that they cannot overflow an int.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      out->px[static_cast<size_t>(y) * w + x] =
          s.px[static_cast<size_t>(static_cast<int64_t>(y) * s.height / h) * s.width +
               static_cast<size_t>(static_cast<int64_t>(x) * s.width / w)];
  return out;
}

// Gives null for a live handle of another kind too, so a bitmap cannot pass for an icon. The
// pointer belongs to the handle table; callers hold Lock() while they use it.
zv::gdi::Object* FindIcon(HICON h) {
  zv::gdi::Object* o = zv::gdi::FindObject(h);
  return o && o->kind == zv::gdi::Object::Icon ? o : nullptr;
}

// Two lookups: the group directory yields an image id, and that id names the RT_ICON resource to
// decode. With ownSize both steps get 0 x 0, so the deepest image is chosen whatever its size and
// is then left unscaled.
HICON LoadFromModule(HINSTANCE module, LPCWSTR name, int cx, int cy, bool ownSize) {
  HRSRC g = FindResourceW(module, name, RT_GROUP_ICON);
  if (!g) return nullptr;
  HGLOBAL gh = LoadResource(module, g);
  const void* dir = gh ? LockResource(gh) : nullptr;
  if (!dir) return nullptr;
  const int id = zv::ChooseIconImage(dir, SizeofResource(module, g), ownSize ? 0 : cx, ownSize ? 0 : cy);
  if (id < 0) return Fail(ERROR_INVALID_DATA), nullptr;
  HRSRC r = FindResourceW(module, MAKEINTRESOURCEW(id), RT_ICON);
  if (!r) return nullptr;
  HGLOBAL rh = LoadResource(module, r);
  const void* p = rh ? LockResource(rh) : nullptr;
  if (!p) return nullptr;
  return zv::IconFromImage(p, SizeofResource(module, r), ownSize ? 0 : cx, ownSize ? 0 : cy);
}

}  // namespace

int zv::ChooseIconImage(const void* group, size_t size, int cx, int cy) {
  const BYTE* b = static_cast<const BYTE*>(group);
  if (!b || size < 6 || ReadLe16(b) != 0 || ReadLe16(b + 2) != 1) return -1;
  const size_t count = ReadLe16(b + 4);
  // Six header bytes and 14 for each entry must be present before an entry is read; three images
  // need 48 bytes.
  if (count == 0 || size < 6 + 14 * count) return -1;
  int best = -1;
  int64_t bestDiff = 0;
  int bestDepth = 0;
  for (size_t i = 0; i < count; ++i) {
    const BYTE* e = b + 6 + 14 * i;
    // A side of 256 does not fit in the byte and is stored as 0.
    const int w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
    const int depth = ReadLe16(e + 6);
    const int64_t diff = (cx > 0 && cy > 0) ? std::abs(w - cx) + std::abs(h - cy) : 0;
    // For a wanted 32 x 32, entries of 16 x 16 at 32 bits, 32 x 32 at 8 bits and 32 x 32 at 32
    // bits differ by 32, 0 and 0; the third wins on depth. On a full tie the earlier entry stays.
    // Without a wanted size the differences are all 0 and depth alone decides.
    if (best < 0 || diff < bestDiff || (diff == bestDiff && depth > bestDepth)) {
      best = ReadLe16(e + 12);
      bestDiff = diff;
      bestDepth = depth;
    }
  }
  return best > 0 ? best : -1;
}

// Checks the whole layout before reading pixels, then builds the colour and mask surfaces. It
// takes Lock() itself, and that mutex is not recursive, so a caller must not hold it.
HICON zv::IconFromImage(const void* data, size_t size, int cx, int cy) {
  const BYTE* b = static_cast<const BYTE*>(data);
  if (!b || size < 40 || cx < 0 || cy < 0) return Fail(ERROR_INVALID_DATA), nullptr;
  const uint32_t hdr = ReadLe32(b);
  const int64_t width = static_cast<int32_t>(ReadLe32(b + 4));
  const int64_t height2 = static_cast<int32_t>(ReadLe32(b + 8));
  const uint16_t bpp = ReadLe16(b + 14);
  const uint32_t compression = ReadLe32(b + 16);
  const uint32_t clrUsed = ReadLe32(b + 32);
  // The stored height counts colour rows and mask rows together, so it must be even; a negative,
  // top-down height is refused.
  if (hdr < 40 || hdr > size || compression != 0 || width <= 0 || height2 <= 0 || height2 % 2)
    return Fail(ERROR_INVALID_DATA), nullptr;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return Fail(ERROR_INVALID_DATA), nullptr;
  const int64_t height = height2 / 2;
  if (width > 4096 || height > 4096) return Fail(ERROR_INVALID_DATA), nullptr;
  // Up to 8 bits per pixel, a count of 0 means the full palette, 16 entries at 4 bits. At 24 and
  // 32 bits a palette is optional, but its entries still have to be skipped to reach the pixels.
  const uint64_t colors = bpp <= 8 ? (clrUsed ? clrUsed : (1u << bpp)) : clrUsed;
  if (bpp <= 8 && colors > (1u << bpp)) return Fail(ERROR_INVALID_DATA), nullptr;
  // Rows are padded to four bytes. A 16 x 16 image at 4 bits with a 40-byte header has its colour
  // rows at 104, 8 bytes each, and its mask at 232, 4 bytes each, and so needs 296 bytes.
  const uint64_t xorStride = ((static_cast<uint64_t>(width) * bpp + 31) / 32) * 4;
  const uint64_t andStride = ((static_cast<uint64_t>(width) + 31) / 32) * 4;
  const uint64_t bitsAt = hdr + colors * 4;
  const uint64_t andAt = bitsAt + xorStride * static_cast<uint64_t>(height);
  // The order matters: size - andAt is unsigned and would wrap if andAt had not been checked
  // first.
  if (bitsAt > size || andAt > size || andStride * static_cast<uint64_t>(height) > size - andAt)
    return Fail(ERROR_INVALID_DATA), nullptr;
  // The colour part through the DIB reader, with the single height.
  std::vector<BYTE> dib(b, b + andAt);
  // Two bytes are enough because the height is at most 4096.
  dib[8] = static_cast<BYTE>(height);
  dib[9] = static_cast<BYTE>(height >> 8);
  dib[10] = dib[11] = 0;
  HBITMAP colour = zv::BitmapFromDib(dib.data(), dib.size());
  if (!colour) return nullptr;
  std::lock_guard<std::mutex> g(zv::gdi::Lock());
  auto image = std::make_shared<Surface>();
  image->width = static_cast<int>(width);
  image->height = static_cast<int>(height);
  image->bpp = 32;
  {
    zv::gdi::Object* o = zv::gdi::FindObject(colour);
    const Surface& s = *o->surface;
    image->px.resize(s.px.size());
    // One-bit pixels are held as 0 or 1 and are widened to black or white here, so that iconColor
    // always holds colours.
    for (size_t i = 0; i < s.px.size(); ++i)
      image->px[i] = s.bpp == 1 ? (s.px[i] ? RGB(255, 255, 255) : RGB(0, 0, 0)) : s.px[i];
  }
  auto mask = std::make_shared<Surface>();
  mask->width = image->width;
  mask->height = image->height;
  mask->bpp = 1;
  mask->px.resize(image->px.size());
  for (int64_t r = 0; r < height; ++r) {
    // Mask rows are stored bottom up, so r = 0 reads the last one. The leftmost pixel is the high
    // bit: x = 10 is bit 5 of byte 1.
    const BYTE* row = b + andAt + andStride * static_cast<uint64_t>(height - 1 - r);
    for (int64_t x = 0; x < width; ++x)
      mask->px[static_cast<size_t>(r * width + x)] = (row[x / 8] >> (7 - x % 8)) & 1u;
  }
  // The handle: a table entry made as a bitmap, then turned into an icon.
  zv::gdi::Object* o = zv::gdi::FindObject(colour);
  const int w = cx ? cx : image->width, h = cy ? cy : image->height;
  o->kind = zv::gdi::Object::Icon;
  o->surface = nullptr;
  // Both surfaces end up with the same size, which lets drawing use one index for the two.
  o->iconColor = (w == image->width && h == image->height) ? image : Resized(*image, w, h);
  o->iconMask = (w == mask->width && h == mask->height) ? mask : Resized(*mask, w, h);
  return reinterpret_cast<HICON>(colour);
}

HICON LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName) {
  if (hInstance == nullptr) {
    // Only an integer name is turned into an id; a string name gives an empty image and so the
    // error below.
    const std::vector<BYTE> image =
        IS_INTRESOURCE(lpIconName) ? zv::SystemIconImage(static_cast<int>(reinterpret_cast<uintptr_t>(lpIconName)))
                                   : std::vector<BYTE>();
    if (image.empty()) return Fail(ERROR_RESOURCE_NAME_NOT_FOUND), nullptr;
    return zv::IconFromImage(image.data(), image.size(), 0, 0);
  }
  return LoadFromModule(hInstance, lpIconName, kSystemIconSize, kSystemIconSize, false);
}

HANDLE LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad) {
  if ((fuLoad & LR_LOADFROMFILE) || (type != IMAGE_ICON && type != IMAGE_BITMAP))
    return Fail(ERROR_NOT_SUPPORTED), nullptr;
  if (cx < 0 || cy < 0) return Fail(ERROR_INVALID_PARAMETER), nullptr;
  if (type == IMAGE_BITMAP) {
    HBITMAP bm = LoadBitmapW(hInst, name);
    if (!bm || (!cx && !cy)) return bm;
    BITMAP info{};
    GetObjectW(bm, sizeof info, &info);
    // A side given as 0 is not compared, so one matching side is enough.
    if ((!cx || cx == info.bmWidth) && (!cy || cy == info.bmHeight)) return bm;
    // The bitmap is already in the handle table and the caller never sees its handle, so it is
    // freed here.
    DeleteObject(bm);
    return Fail(ERROR_NOT_SUPPORTED), nullptr;
  }
  if (!cx && !cy && !(fuLoad & LR_DEFAULTSIZE)) return LoadFromModule(hInst, name, 0, 0, true);
  // A single 0 falls back to the system size for that side: 48 and 0 give 48 x 32.
  return LoadFromModule(hInst, name, cx ? cx : kSystemIconSize, cy ? cy : kSystemIconSize, false);
}

BOOL GetIconInfo(HICON hIcon, ICONINFO* info) {
  if (!info) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> g(zv::gdi::Lock());
  zv::gdi::Object* o = FindIcon(hIcon);
  if (!o) return Fail(ERROR_INVALID_HANDLE);
  const Surface& c = *o->iconColor;
  HBITMAP colour = zv::gdi::NewBitmap(c.width, c.height, 32);
  HBITMAP mask = colour ? zv::gdi::NewBitmap(c.width, c.height, 1) : nullptr;
  if (!mask) return FALSE;
  // Looked up again because two entries have been added to the table since. The pixels are then
  // copied, so drawing on the new bitmaps leaves the icon as it was.
  o = FindIcon(hIcon);
  zv::gdi::FindObject(colour)->surface->px = o->iconColor->px;
  zv::gdi::FindObject(mask)->surface->px = o->iconMask->px;
  info->fIcon = TRUE;
  info->xHotspot = static_cast<DWORD>(c.width / 2);
  info->yHotspot = static_cast<DWORD>(c.height / 2);
  info->hbmMask = mask;
  info->hbmColor = colour;
  return TRUE;
}

BOOL DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth, UINT, HBRUSH, UINT diFlags) {
  std::lock_guard<std::mutex> g(zv::gdi::Lock());
  zv::gdi::Object* o = FindIcon(hIcon);
  zv::gdi::Dc* d = zv::gdi::FindDc(hdc);
  if (!o || !d) return Fail(ERROR_INVALID_HANDLE);
  if (!d->surface) return Fail(ERROR_NOT_SUPPORTED);
  if (cxWidth < 0 || cyWidth < 0 || !(diFlags & DI_NORMAL)) return Fail(ERROR_INVALID_PARAMETER);
  const Surface& c = *o->iconColor;
  const Surface& m = *o->iconMask;
  const int w = cxWidth ? cxWidth : (diFlags & DI_DEFAULTSIZE) ? kSystemIconSize : c.width;
  const int h = cyWidth ? cyWidth : (diFlags & DI_DEFAULTSIZE) ? kSystemIconSize : c.height;
  Surface& s = *d->surface;
  // A DIB section's rows are read in first and written back at the end.
  zv::gdi::SyncIn(s);
  // Declared after the lock guard, so it is destroyed first, while the lock is still held.
  zv::gdi::WriteBack back(&s);
  for (int y = 0; y < h; ++y) {
    // In 64 bits, since a position near the int limit plus y would overflow; rows and columns off
    // the surface are skipped.
    const int64_t dy = static_cast<int64_t>(yTop) + y;
    if (dy < 0 || dy >= s.height) continue;
    const int sy = static_cast<int>(static_cast<int64_t>(y) * c.height / h);
    for (int x = 0; x < w; ++x) {
      const int64_t dx = static_cast<int64_t>(xLeft) + x;
      if (dx < 0 || dx >= s.width || !zv::gdi::InsideClip(*d, s, LONG(dx), LONG(dy))) continue;
      const size_t si = static_cast<size_t>(sy) * c.width + static_cast<size_t>(static_cast<int64_t>(x) * c.width / w);
      uint32_t& px = s.at(static_cast<int>(dx), static_cast<int>(dy));
      if (s.bpp == 1) {
        // A monochrome target takes white from half brightness up, 383 of 765: yellow (510)
        // becomes 1, pure red (255) becomes 0.
        const uint32_t colourBit = (GetRValue(c.px[si]) + GetGValue(c.px[si]) + GetBValue(c.px[si])) >= 383 ? 1u : 0u;
        uint32_t v = px;
        if (diFlags & DI_MASK) v &= m.px[si];
        if (diFlags & DI_IMAGE) v = (diFlags & DI_MASK) ? (v ^ colourBit) : colourBit;
        px = v & 1u;
      } else {
        uint32_t v = px;
        // Mask 0 clears the pixel, so the XOR leaves the icon's colour. Mask 1 keeps it, so black
        // in the icon is transparent and white inverts what is there. The mask alone leaves a
        // black silhouette.
        if (diFlags & DI_MASK) v &= m.px[si] ? 0x00FFFFFFu : 0u;
        if (diFlags & DI_IMAGE) v = (diFlags & DI_MASK) ? (v ^ c.px[si]) : c.px[si];
        px = v & 0x00FFFFFFu;
      }
    }
  }
  return TRUE;
}

BOOL DestroyIcon(HICON hIcon) {
  std::lock_guard<std::mutex> g(zv::gdi::Lock());
  // The kind is checked first so that a handle of another sort is not removed from the table.
  if (!FindIcon(hIcon)) return Fail(ERROR_INVALID_HANDLE);
  zv::gdi::RemoveObject(hIcon);
  return TRUE;
}
