// Fuzzes the barcode engine of text output: glyph batches in a barcode font
// (any glyph handles, positions, sizes, escapements and symbology types) are
// recognised and drawn into a records-mode PDEV, twice, so that the second
// batch may join the first. Never a crash, a hang or a write past a buffer;
// a refused batch goes back to ordinary glyph output.
//   byte 0: the symbology type (300 + b % 28)
//   byte 1: the escapement (0-3: 0, 900, 1800, 2700; others b x 10 tenths)
//   bytes 2-3: the em height in pixels (1-4,096), byte 4: flags (bit 0: a
//   second batch at the expected position; bit 1: huge em; bit 2: dpi 72)
//   then glyphs as (handle, x step, y step) byte triples, at most 320.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/output_stream.h"
#include "platform/base/memory.h"
#include "platform/gdi/font.h"
#include "render/zvrender/barcode.h"
#include "render/zvrender/devmode.h"
#include "render/zvrender/recorder.h"
#include "render/zvrender/text.h"

namespace {

using namespace zvrender;

BOOL Collect(HANDLE user, LPVOID, DWORD size, LPDWORD written) {
  *static_cast<size_t*>(user) += size;
  *written = size;
  return TRUE;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const unsigned type = 300 + data[0] % 28;
  const int escapement = data[1] < 4 ? data[1] * 900 : data[1] * 10;
  LONG em = 1 + ((data[2] << 8 | data[3]) % 4096);
  const uint8_t flags = data[4];
  if (flags & 2) em = 3000000;
  const size_t n = std::min<size_t>((size - 5) / 3, 320);
  if (n == 0) return 0;

  auto* p = static_cast<RenderPDEV*>(GlobalAlloc(GPTR, sizeof(RenderPDEV)));
  p->renderMode = RenderModeRecords | kModeColour;
  p->renderFlags = kFlagGlyphCache;
  p->page.resolutionX = p->page.resolutionY = (flags & 4) ? 72 : 600;
  SetPW(p->devmode, 0, WORD(kPrivateSize));
  size_t written = 0;
  OutputStreamOptions o{};
  o.callback = &Collect;
  if (OutputStreamCreate(&o, &p->stream) != kOutputStreamOk) {
    GlobalFree(p);
    return 0;
  }
  p->stream->callbackUser = &written;
  EnableVectorPDEV(p, 0, nullptr, 0, nullptr);
  StartTextDoc(p);

  // The model's list: the fuzz family as the chosen type, and an entry
  // without a name.
  BarcodeFontList list{};
  WORD ids[2] = {0, WORD(type)};
  WCHAR name[] = u"ZAVRO Fuzz";
  WCHAR* names[2] = {nullptr, name};
  list.count = 2;
  list.itemIds = ids;
  list.faceNames = names;
  p->barcodeFonts = &list;

  auto source = std::make_shared<zv::ddi::FunctionGlyphSource>();
  source->image = [](HGLYPH hg, zv::ddi::GlyphImage* g) {
    g->width = LONG(1 + hg % 9);
    g->height = LONG(2 + hg % 5);
    g->origin = {0, -g->height};
    g->rows.assign(size_t((g->width + 7) / 8) * size_t(g->height), 0xA5);
    g->advance = g->width * 16;
    return hg != 0xFFFF;  // one handle has no image
  };
  IFIMETRICS ifi{};
  ifi.fwdUnitsPerEm = 1000;
  ifi.fwdWinAscender = 800;
  ifi.fwdWinDescender = 200;
  const double a = escapement * 3.14159265358979 / 1800.0, s = em / 1000.0;
  const float c = float(s * std::cos(a)), sn = float(s * std::sin(a));
  zv::ddi::Font font(source, zv::ddi::BuildIfiMetrics(ifi, u"ZAVRO Fuzz"), XFORML{c, -sn, sn, c, 0, 0});
  font.iUniq = 9;
  font.flFontType = TRUETYPE_FONTTYPE;

  std::vector<GLYPHPOS> gp(n);
  int64_t x = 2000, y = 2000;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* t = data + 5 + 3 * i;
    gp[i].hg = t[0] == 0xFF ? 0xFFFF : t[0];
    gp[i].ptl = POINTL{LONG(x), LONG(y)};
    x += int8_t(t[1]) * 4;
    y += int8_t(t[2]) * 4;
  }
  BRUSHOBJ fore{};
  fore.iSolidColor = 0x000000;
  zv::ddi::Clip clip = zv::ddi::Clip::Rect(RECTL{0, 0, 5000, 7000}, 3);
  OfferBarcodeBatch(p, p->text->barcode, ULONG(n), gp.data(), &font, &fore, &clip);
  if (flags & 1) {
    // A second batch: its first glyph where the engine expects the next one.
    std::vector<GLYPHPOS> more(gp.begin(), gp.begin() + std::min<size_t>(n, 3));
    more[0].ptl = p->text->barcode->memNext;
    OfferBarcodeBatch(p, p->text->barcode, ULONG(more.size()), more.data(), &font, &fore, &clip);
  }
  p->barcodeFonts = nullptr;
  FreeTextState(p);
  DisableVectorPDEV(p);
  OutputStreamClose(p->stream);
  GlobalFree(p);
  return 0;
}
