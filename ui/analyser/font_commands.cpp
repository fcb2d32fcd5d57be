// "Fcm" registers and selects fonts made from the font settings; "Pm" and
// "Pc" keep positions under a number and bring them back.
#include <new>

#include "ui/analyser/dispatch.h"
#include "ui/analyser/printer_font.h"

namespace zv::analyser {

namespace {
constexpr uint8_t VARIABLE_PITCH = 2;
}

// Mode 0 registers the current font settings under a number and selects the result; mode 1 selects
// a registered number again. The record in `a.fonts` owns the font handle and `currentFont` only
// borrows it, so a handle is deleted only together with its record.
int HandleFontSelect(CPrintDataAnalyzer& a, Cursor&, const std::string& item, const CommandRow&) {
  a.ParseParams(item, 'm');
  if (a.paramCount < 2) return 0;  // mode and font number are both needed
  const int32_t mode = a.params[0], number = a.params[1];
  if (mode == 0) {
    if (auto it = a.fonts.find(number); it != a.fonts.end()) {
      // The current font may be this record's: it goes with it.
      if (a.currentFont == it->second.font) a.currentFont = nullptr;
      if (it->second.font) ::DeleteObject(it->second.font);
      a.fonts.erase(it);
    }
    const auto& s = a.fontSettings;
    FontRecord r;
    r.settings = s;
    LOGFONTW lf;
    // The last flag also holds when the two settings add up to 90, as 60 and 30 do; the sum is
    // taken in 64 bits so that it cannot wrap.
    r.font = CreatePrinterFont(lf, s[3], s[5], s[6], 0, 0, s[4] > 0, s[7] > 0 || s[9] == 1,
                               s[8] == 90 || static_cast<int64_t>(s[8]) + s[7] == 90);
    // The low two bits hold the pitch and the rest the family, hence the mask: 0x12 gives 2, so
    // the flag is 1.
    r.fixedAdvanceOff = (lf.lfPitchAndFamily & 3) == VARIABLE_PITCH ? 1 : 0;
    r.doubleByteText = lf.lfCharSet == SHIFTJIS_CHARSET ? 1 : 0;
    r.halfWidthOff = r.doubleByteText && s[6] == s[5] ? 1 : 0;
    try {
      a.fonts[number] = r;
    } catch (const std::bad_alloc&) {
      // No record took the handle, so it is freed here; an earlier font of this number is already
      // gone.
      if (r.font) ::DeleteObject(r.font);
      return 0;
    }
    a.currentFont = r.font;
    a.fixedAdvanceOff = r.fixedAdvanceOff;
    a.doubleByteText = r.doubleByteText;
    a.halfWidthOff = r.halfWidthOff;
    return 1;
  }
  if (mode == 1) {
    auto it = a.fonts.find(number);
    if (it == a.fonts.end()) return 0;
    // The settings come back too, so a later mode 0 starts from this font's values.
    a.fontSettings = it->second.settings;
    a.currentFont = it->second.font;
    a.fixedAdvanceOff = it->second.fixedAdvanceOff;
    a.doubleByteText = it->second.doubleByteText;
    a.halfWidthOff = it->second.halfWidthOff;
    return 1;
  }
  return 0;
}

int HandlePositionMemory(CPrintDataAnalyzer& a, Cursor&, const std::string& item, const CommandRow&) {
  a.ParseParams(item, 'm');
  if (a.paramCount < 1) return 0;
  a.positions[a.params[0]] = {a.currentX, a.currentY};
  return 1;
}

int HandlePositionRecall(CPrintDataAnalyzer& a, Cursor&, const std::string& item, const CommandRow&) {
  a.ParseParams(item, 'c');
  if (a.paramCount < 2) return 0;
  auto it = a.positions.find(a.params[0]);
  if (it == a.positions.end()) return 0;
  // With (100, 200) kept and the position at (5, 6), selector 1 gives (100, 6) and selector 2
  // gives (5, 200).
  switch (a.params[1]) {
    case 0:
      a.currentX = it->second.x;
      a.currentY = it->second.y;
      return 1;
    case 1: a.currentX = it->second.x; return 1;
    case 2: a.currentY = it->second.y; return 1;
    default: return 0;
  }
}

}  // namespace zv::analyser
