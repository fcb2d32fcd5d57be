// Surfaces as PNG files, for people to look at.
#include <png.h>

#include <cstdio>

#include "platform/base/files.h"
#include "platform/gdi/internal.h"

namespace {

// Packs the pixels into RGB triples for libpng's simplified writer. Both callers pass a copy of
// the surface, so it runs without the interface's lock.
BOOL Write(const zv::gdi::Surface& s, const std::filesystem::path& file) {
  // Widened before multiplying: 30,000 x 30,000 x 3 is 2.7 billion bytes, more than an int holds.
  std::vector<BYTE> rgb(static_cast<size_t>(s.width) * s.height * 3);
  for (size_t i = 0; i < s.px.size(); ++i) {
    // A 1-bit surface keeps zero or nonzero per pixel; otherwise the value is a COLORREF with red
    // lowest, so 0x0000FF gives the bytes 255, 0, 0.
    COLORREF c = s.bpp == 1 ? (s.px[i] ? RGB(255, 255, 255) : RGB(0, 0, 0)) : s.px[i];
    rgb[i * 3] = GetRValue(c);
    rgb[i * 3 + 1] = GetGValue(c);
    rgb[i * 3 + 2] = GetBValue(c);
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(s.width);
  image.height = static_cast<png_uint_32>(s.height);
  image.format = PNG_FORMAT_RGB;
  image.flags = PNG_IMAGE_FLAG_FAST;  // quick to write rather than smallest
  // A row stride of 0 means rows of width * 3 bytes without padding, as packed above.
  if (!png_image_write_to_file(&image, file.c_str(), 0, rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return zv::gdi::Fail(ERROR_WRITE_FAULT);
  }
  return TRUE;
}

}  // namespace

BOOL zv::WriteBitmapPng(HBITMAP bitmap, const std::filesystem::path& file) {
  std::shared_ptr<zv::gdi::Surface> s;
  {
    std::lock_guard<std::mutex> g(zv::gdi::Lock());
    zv::gdi::Object* o = zv::gdi::FindObject(bitmap);
    if (!o || o->kind != zv::gdi::Object::Bitmap) return zv::gdi::Fail(ERROR_INVALID_HANDLE);
    zv::gdi::SyncIn(*o->surface);
    // Copied under the lock, so that encoding and disk writing can follow after its release.
    s = std::make_shared<zv::gdi::Surface>(*o->surface);
    zv::gdi::SyncOut(*o->surface);
  }
  return Write(*s, file);
}

BOOL zv::WriteDcPng(HDC hdc, const std::filesystem::path& file) {
  std::shared_ptr<zv::gdi::Surface> s;
  {
    std::lock_guard<std::mutex> g(zv::gdi::Lock());
    zv::gdi::Dc* d = zv::gdi::FindDc(hdc);
    if (!d) return zv::gdi::Fail(ERROR_INVALID_HANDLE);
    // Without a surface there are no pixels to write, though the handle is valid.
    if (!d->surface) return zv::gdi::Fail(ERROR_NOT_SUPPORTED);
    zv::gdi::SyncIn(*d->surface);
    s = std::make_shared<zv::gdi::Surface>(*d->surface);
    zv::gdi::SyncOut(*d->surface);
  }
  return Write(*s, file);
}
