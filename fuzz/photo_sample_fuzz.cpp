// Fuzzes the photo-correction sample: arbitrary bytes as the bitmap
// resource 2310 through the sample reader, and a picture it takes through
// the renderer (over the textures of the built UI resource module) into a
// device bitmap drawn as the sample control draws it.  Invariants: nothing
// is read outside the resource (an exact-size copy) or the pixel buffer, and
// every graphics object made is released.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gdi/dibits.h"
#include "platform/gdi/gdi.h"
#include "platform/window/window.h"
#include "platform/module/module.h"
#include "ui/controls/photosample.h"
#include "ui/jpeg/samplepicture.h"

namespace {
HMODULE Textures() {
  static HMODULE m = LoadLibraryExA(ZV_BMP_MODULE, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  return m;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> resource(data, data + size);
  zvphoto::SamplePicture picture;
  if (!zvphoto::ReadSamplePicture(resource.data(), resource.size(), &picture)) return 0;
  if (picture.pixels.size() != size_t(picture.image.stride) * size_t(picture.image.height)) __builtin_trap();
  // Large pictures are read, not corrected: the renderer's cost is its own
  // target's concern.
  if (int64_t(picture.image.width) * picture.image.height > 64 * 64) return 0;
  UIProc::QtvSampleSettings settings;
  settings.mode = size % 7 - 1;
  settings.scene = int32_t(size / 7 % 5) - 1;
  uint8_t palette[1024] = {};
  if (!UIProc::CorrectSample(&picture, settings, Textures(), palette)) return 0;
  HDC screen = GetDC(nullptr);
  BITMAPINFO info{};
  std::memcpy(&info.bmiHeader, picture.header, sizeof info.bmiHeader);
  HBITMAP bitmap = CreateDIBitmap(screen, &info.bmiHeader, CBM_INIT, picture.pixels.data(), &info, DIB_RGB_COLORS);
  if (bitmap != nullptr) {
    HDC memory = CreateCompatibleDC(screen);
    HDC target = CreateCompatibleDC(screen);
    HBITMAP surface = CreateCompatibleBitmap(screen, 80, 80);
    HGDIOBJ oldSurface = SelectObject(target, surface);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(target, 40 - picture.image.width / 2, 40 - picture.image.height / 2, picture.image.width,
           picture.image.height, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    SelectObject(target, oldSurface);
    DeleteObject(surface);
    DeleteDC(target);
    DeleteDC(memory);
    DeleteObject(bitmap);
  }
  ReleaseDC(nullptr, screen);
  return 0;
}
