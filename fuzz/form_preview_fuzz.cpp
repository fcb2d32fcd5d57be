// Arbitrary bytes as the JPEG preview a printer serves for a stored form:
// the marker walk, and the whole drawing path (decoding, the turn picked
// from the first byte, the fit into a small window).  Invariants: the walk
// gives sizes of 16 bits or leaves them; drawing answers 0 or 1.
#include <cstdint>
#include <cstdlib>

#include "platform/gdi/gdi.h"
#include "platform/window/window.h"
#include "ui/formdlg/formimage.h"

namespace {
struct Holder : UIProc::IFormImageHolder {
  const UIProc::FormImage* CurrentFormImage() const override { return &image; }
  UIProc::FormImage image;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  LONG w = -1, h = -1;
  if (UIProc::GetJpegSize(data, DWORD(size), &w, &h) != 1) std::abort();
  if ((w != -1 && (w < 0 || w > 0xFFFF)) || (h != -1 && (h < 0 || h > 0xFFFF))) std::abort();
  static HWND window = zv::CreateTestWindow(nullptr, 24, 16, RGB(0, 0, 0));
  Holder holder;
  holder.image.jpeg.assign(data, data + size);
  static const DWORD kModes[] = {0, 0x8000, 0x10000, 0x20000, 0x40000, 7};
  holder.image.rotation = size ? kModes[data[0] % 6] : 0;
  const int drawn = UIProc::DrawFormJpeg(window, &holder);
  if (drawn != 0 && drawn != 1) std::abort();
  return 0;
}
