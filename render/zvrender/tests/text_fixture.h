// Synthetic fonts and strings for the text tests: glyph images and outlines
// made by functions, face descriptions built field by field, and device-font
// table entries holding them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/memory.h"
#include "platform/gdi/font.h"
#include "render/zvrender/pdev.h"

namespace zvtest {

// A face description with the fields text output reads.
inline IFIMETRICS BaseIfi(BYTE charSet = 0, bool variable = true) {
  IFIMETRICS m{};
  m.jWinCharSet = charSet;
  m.jWinPitchAndFamily = variable ? VARIABLE_PITCH : FIXED_PITCH;
  m.fwdUnitsPerEm = 1000;
  m.fwdLowestPPEm = 8;
  m.fwdWinAscender = 800;
  m.fwdWinDescender = 200;
  m.fwdAveCharWidth = 500;
  m.fwdMaxCharInc = 1000;
  m.chFirstChar = 32;
  m.chLastChar = 126;
  m.chDefaultChar = 46;
  m.ptlAspect = {300, 300};
  return m;
}

// A font whose glyph hg is a w x h image (all ink) with its top-left corner
// at (0, -h) from the glyph position, and an outline of its box.
struct TestFont {
  TestFont(LONG w, LONG h, ULONG uniq, FLONG type = TRUETYPE_FONTTYPE, const std::u16string& family = u"Test Sans",
           IFIMETRICS ifi = BaseIfi(), float scale = 0.012f)
      : source(std::make_shared<zv::ddi::FunctionGlyphSource>()) {
    source->image = [w, h](HGLYPH, zv::ddi::GlyphImage* g) {
      g->width = w;
      g->height = h;
      g->origin = {0, -h};
      g->rows.assign(size_t((w + 7) / 8) * size_t(h), 0xFF);
      g->advance = w * 16;
      return true;
    };
    source->outline = [w, h](HGLYPH, zv::ddi::Path* p) {
      p->MoveTo({0, -h * 16});
      p->LineTo({w * 16, -h * 16});
      p->LineTo({w * 16, 0});
      p->LineTo({0, 0});
      p->Close();
      return true;
    };
    font = std::make_unique<zv::ddi::Font>(source, zv::ddi::BuildIfiMetrics(ifi, family),
                                           XFORML{scale, 0, 0, scale, 0, 0});
    font->iUniq = uniq;
    font->flFontType = type;
  }
  std::shared_ptr<zv::ddi::FunctionGlyphSource> source;
  std::unique_ptr<zv::ddi::Font> font;
};

// Glyphs at x = x0, x0 + step, ... on the baseline y, with handles from hg0
// (or the characters of text as handles).
inline std::vector<GLYPHPOS> Row(size_t n, LONG x0, LONG y, LONG step, HGLYPH hg0 = 0x41) {
  std::vector<GLYPHPOS> g(n);
  for (size_t i = 0; i < n; ++i) g[i] = GLYPHPOS{HGLYPH(hg0 + i), nullptr, POINTL{LONG(x0 + step * LONG(i)), y}};
  return g;
}

// Puts a device font in the PDEV's table: its description is kept as the
// table keeps resource 519.
inline void AddDeviceFont(zvrender::RenderPDEV* p, WORD fontId, const std::u16string& face, bool vertical,
                          const IFIMETRICS& ifi, const FONTSIM* sim = nullptr, DWORD height = 4200) {
  auto bytes = zv::ddi::BuildIfiMetrics(ifi, face, sim);
  zvrender::DeviceFontEntry& e = p->fonts.entries[p->fonts.count];
  e = zvrender::DeviceFontEntry{};
  e.index = p->fonts.count + 1;
  e.fontId = fontId;
  e.vertical = vertical ? 1 : 0;
  e.height = height;
  e.widthTable = GlobalAlloc(GPTR, bytes.size());
  std::memcpy(static_cast<void*>(e.widthTable), bytes.data(), bytes.size());
  e.widthTableSize = DWORD(bytes.size());
  for (size_t i = 0; i < face.size() && i < 31; ++i) e.faceName[i] = face[i];
  p->fonts.count = p->fonts.countCopy = p->fonts.count + 1;
}

}  // namespace zvtest
