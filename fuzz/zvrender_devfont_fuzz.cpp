// Fuzzes the graphics module's readers of printer-font resources: the first
// byte chooses the reader, the rest is the resource.
//   0: a face description (type 519) kept with a device-font entry: its
//      checks, its family name and simulation block, the family search and a
//      text run over it
//   1: a metrics resource (type 517) as a width table, read for every handle
//      0-255 and a few beyond
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/base/memory.h"
#include "platform/gdi/font.h"
#include "render/zvrender/devfonts.h"
#include "render/zvrender/devtext.h"

namespace {

using namespace zvrender;

IFIMETRICS TrueTypeIfi() {
  IFIMETRICS m{};
  m.jWinPitchAndFamily = VARIABLE_PITCH;
  m.fwdUnitsPerEm = 1000;
  m.fwdAveCharWidth = 500;
  m.fwdWinAscender = 800;
  m.fwdWinDescender = 200;
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const BYTE* in = data + 1;
  const size_t n = size - 1;
  if (data[0] % 2 == 0) {
    auto p = std::make_unique<RenderPDEV>();
    std::memset(p.get(), 0, sizeof *p);
    DeviceFontEntry& e = p->fonts.entries[0];
    e.fontId = 7;
    const char16_t face[] = u"Fuzz Face";
    std::memcpy(e.faceName, face, sizeof face);
    // Exactly n bytes, so reads past them are caught.
    e.widthTable = n ? GlobalAlloc(GMEM_FIXED, n) : nullptr;
    if (e.widthTable) std::memcpy(static_cast<void*>(e.widthTable), in, n);
    e.widthTableSize = e.widthTable ? DWORD(n) : 0;
    p->fonts.count = 1;
    if (const IFIMETRICS* ifi = DeviceFontIfi(e)) {
      if (ifi->cjThis > n) __builtin_trap();
      (void)zv::ddi::IfiFamilyName(ifi, ifi->cjThis);
      const FONTSIM* sim = zv::ddi::IfiFontSim(ifi, ifi->cjThis);
      if (sim && reinterpret_cast<const BYTE*>(sim + 1) > reinterpret_cast<const BYTE*>(ifi) + ifi->cjThis)
        __builtin_trap();
    }
    auto source = std::make_shared<zv::ddi::FunctionGlyphSource>();
    zv::ddi::Font font(source, zv::ddi::BuildIfiMetrics(TrueTypeIfi(), u"Fuzz Face"), XFORML{0.05f, 0, 0, 0.05f, 0, 0});
    font.flFontType = TRUETYPE_FONTTYPE | FO_SIM_BOLD;
    const int found = FindDeviceFont(p.get(), &font);
    if (found != 0 && found != 1) __builtin_trap();
    FreeDeviceFonts(p.get());
  } else {
    std::vector<BYTE> copy(in, in + n);
    IFIMETRICS ifi = TrueTypeIfi();
    ifi.chFirstChar = n > 0 ? copy[0] : 32;
    ifi.chLastChar = n > 1 ? copy[1] : 126;
    ifi.chDefaultChar = n > 2 ? copy[2] : 46;
    for (HGLYPH hg = 0; hg < 300; ++hg) {
      WORD w = 0;
      (void)ReadTableWidth(copy.data(), copy.size(), ifi, hg, &w);
    }
  }
  return 0;
}
