/*
 * Turns a text list of the driver UI library into a font description, field by field with a
 * default for each, and converts its size and face into what Windows font creation takes.
 */
#include "arrange/app/control_font.h"

#include <algorithm>
#include <cmath>

namespace zv::arr {

ControlFont ControlFontFromList(const std::vector<std::u16string>& list) {
  ControlFont f;
  if (!list.empty()) f.face = list[0];
  if (f.face.empty()) f.face = u"MS Shell Dlg 2";
  const int points = list.size() > 1 ? DynamicNumber(list[1]) : 0;
  f.points = points ? points : 8;
  const int width = list.size() > 2 ? DynamicNumber(list[2]) : 0;
  f.width = width > 0 ? width : 20;
  return f;
}

ControlFont GetControlFont(const CDrvUIDll& ui, UINT listId) {
  std::vector<std::u16string> list;
  ui.GetDynamicTextList(listId, &list);
  return ControlFontFromList(list);
}

int ControlFontHeight(int points, int dpiY) {
  // Sizes from outside are held to what a font can be.
  const double h = std::clamp(static_cast<double>(points) * dpiY / 72.0, -32767.0, 32767.0);
  // 9 points at 96 dpi are 9 x 96 / 72 = 12, returned as -12.
  return -static_cast<int>(std::lround(h));
}

// Leaves room for the terminating null in the 32-character face field of LOGFONTW.
std::u16string ControlFontFace(const ControlFont& font) { return font.face.substr(0, 31); }

}  // namespace zv::arr
