// The font of a control that the driver UI library describes in a dynamic
// text list: face name, point size and width (decimal numbers). An empty
// face is "MS Shell Dlg 2", a size of 0 or none is 8, a width of 0 or less
// is 20.
#pragma once

#include <string>
#include <vector>

#include "arrange/engine/drv_ui_dll.h"

namespace zv::arr {

struct ControlFont {
  std::u16string face;
  int points = 8;
  int width = 20;
};

ControlFont ControlFontFromList(const std::vector<std::u16string>& list);
ControlFont GetControlFont(const CDrvUIDll& ui, UINT listId);
// The font's cell height for a device of dpiY pixels an inch:
// -(points x dpiY / 72), to the nearest integer (held within +-32767).
int ControlFontHeight(int points, int dpiY);
// The face as a font takes it: at most 31 characters.
std::u16string ControlFontFace(const ControlFont& font);

}  // namespace zv::arr
