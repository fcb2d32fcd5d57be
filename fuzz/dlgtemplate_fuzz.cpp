// Dialog templates reach the window system from the UI library's builder,
// from the job arranger and from resource modules: arbitrary bytes go
// through the sized entry as a plain or an extended template (the first
// byte chooses; the extended layout is recognised by its own signature
// too). A dialog that is made is rendered with the fixed measurer and
// destroyed.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi/measure.h"
#include "platform/window/dialog.h"
#include "platform/window/render.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zv::SetTextMetricsKind(zv::TextMetricsKind::Fixed);
  if (size < 1) return 0;
  std::vector<uint8_t> bytes(data + 1, data + size);
  if ((data[0] & 1) && bytes.size() >= 4) {
    // As an extended template: its signature in front.
    bytes[0] = 1;
    bytes[1] = 0;
    bytes[2] = 0xFF;
    bytes[3] = 0xFF;
  }
  zv::DialogTemplate t;
  zv::ParseDialogTemplate(bytes.data(), bytes.size(), &t, nullptr);
  HWND dlg = zv::CreateDialogFromBytes(nullptr, bytes.data(), bytes.size(), nullptr, nullptr, 0);
  if (dlg) {
    zv::RenderWindow(dlg);
    DestroyWindow(dlg);
  }
  return 0;
}
