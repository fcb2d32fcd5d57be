// Page geometry, GDIINFO, DEVINFO and the paper source.
#include "render/zvrender/geometry.h"

#include <algorithm>
#include <cstring>

#include "platform/base/memory.h"
#include "platform/base/strings.h"
#include "render/zvrender/devmode.h"
#include "render/zvrender/modeldata.h"

namespace zvrender {

namespace {

// The device margins of paper 527 in portrait (1/600 inch) by the device's
// resolution.
WORD Paper527DeviceMargin(DWORD resolution) {
  if (resolution == 300) return 40;
  if (resolution == 1200) return 160;
  return 80;
}

// The horizontal margin of the layout factor for output paper 527 in portrait,
// in pixels: 40 at 300 dpi, 80 at 600 and 160 at 1200 dpi are all 80/600 inch,
// and so it is at every other resolution.
DWORD Paper527LayoutMargin(DWORD resolution) { return 80 * resolution / 600; }

// Margins are kept in 1/600 inch: 100 gives 50 pixels at 300 dpi and 200 at 1200 dpi. Fractions
// are dropped.
DWORD MarginPixels(const BYTE* block, size_t at, DWORD resolution) { return Word(block, at) * resolution / 600; }

// Converts tenths of a millimetre, 254 to the inch, by way of rounded 1/10000 inches: 2100 at 600
// dpi gives 82677, then 4960 pixels. The sign is set aside first, so negative lengths round like
// positive ones.
LONG ToPixels(int64_t d, DWORD resolution) {
  int64_t a = d < 0 ? -d : d;
  int64_t v = int64_t(resolution) * ((a * 10000 + 127) / 254) / 10000;
  return LONG(d < 0 ? -v : v);
}

}  // namespace

BYTE CharSetOfCodePage(UINT cp) {
  switch (cp) {
    case 932: return 128;
    case 936: return 134;
    case 950: return 136;
    case 949: return 129;
    default: return 0;
  }
}

// The devmode has two user-size entries, codes at 76 and 124, each with an enable bit. An entry
// counts only while the printer's own table does not name its code, which the matching bit of
// printerPapers tells.
bool IsUserDefinedPaper(const BYTE* dm, DWORD code, DWORD printerPapers) {
  if (code == PW(dm, 76) && (dm[kPublicSize + 78] & 1) && !(printerPapers & 1)) return true;
  return code == PW(dm, 124) && (dm[kPublicSize + 126] & 1) && !(printerPapers & 2);
}

// Packs two sizes into one DWORD, each scaled from 1/600 inch and cut to 16 bits, so a side must
// stay below 65536 pixels. Callers take the high word as the width in portrait and as the height
// in landscape.
DWORD ScaledPrintableSize(const BYTE* dm, bool documentPaper, DWORD resolution) {
  DWORD low = PW(dm, documentPaper ? 82 : 130) * resolution / 600;
  DWORD high = PW(dm, documentPaper ? 80 : 128) * resolution / 600;
  return (low & 0xFFFF) | ((high & 0xFFFF) << 16);
}

// Returns the percentage at which the layout fits, the smaller of the two axes. Kinds 1 and 2 set
// half of b, less margins, against a, and a against b; kind 3 halves both sides. With kind 1,
// portrait, a 4800, b 6800, c 100 and no extra margin, x is 330000 / 4800 = 68 and y is 480000 /
// 6800 = 70, so the answer is 68.
LONG FitScaleFactor(LONG a, LONG b, LONG c, LONG d, LONG e, LONG f, LONG kind, bool g) {
  LONG l = g ? (f == 300 ? 40 : f == 600 ? 80 : f == 1200 ? 160 : 0) : 0;
  if (kind <= 0 || kind > 3) return 100;
  const bool portrait = e == 1;
  // A zero divisor yields the largest value, so std::min picks the other axis; if both are zero
  // the result falls back to 100 below.
  auto div = [](int64_t n, int64_t q) -> int64_t { return q == 0 ? INT32_MAX : n / q; };
  int64_t x, y;
  if (kind == 1 || kind == 2) {
    if (portrait) {
      x = div(int64_t(b - 2 * c) * 50, a);
      y = div(int64_t(a - l) * 100, b);
    } else {
      x = div(int64_t(b - 2 * c) * 50, a - l);
      y = div(int64_t(a) * 100, b);
    }
  } else {
    x = portrait ? div(int64_t(a - 2 * (c - l)) * 50, a) : div(int64_t(a - 2 * c) * 50, a);
    y = div(int64_t(b - 2 * d) * 50, b);
  }
  int64_t r = std::min(x, y);
  // A zero extent leaves nothing to fit: no scaling.
  if (r == INT32_MAX) return 100;
  return LONG(r);
}

// Fills the page geometry, modes and scale from the devmode and the model's blocks. It can also
// change dm and block on the way. Scales are in tenths of a percent, 1000 being full size. It
// returns 0 when a paper leaves nothing to print on; pdev is then only partly filled and its
// devmode copy not yet made.
int SetupPDEVFromDevmode(RenderPDEV* pdev, BYTE* block, const BYTE* property, BYTE* dm, PaperTableReader reader) {
  PageGeometry& g = pdev->page;
  const DEVMODEW* pub = Public(dm);
  // 1. Code page, modes.
  pdev->codePage = GetACP();
  pdev->charSet = CharSetOfCodePage(pdev->codePage);
  // The mode comes before the flags because ComputeRenderFlags takes it as input.
  pdev->renderMode = ComputeRenderMode(dm);
  pdev->renderFlags = ComputeRenderFlags(dm, block, property, pdev->renderMode);
  // Stands after the mode and flags have been taken from dm and before step 8 copies dm into the
  // PDEV.
  if (property[889] & 0x4) ClearPD(dm, 2096, 1u << 11);
  // Which user-size entries name a paper the printer knows by its code.
  pdev->printerPaperEntries = PrinterPaperEntries(pdev, dm, reader);
  const DWORD printerPapers = pdev->printerPaperEntries;
  // 2. Ids, paper, copies, resolution.
  pdev->idCount = 0;
  for (int i = 0; i < 5; ++i) {
    WORD id = Word(property, 7 + 2 * i);
    // Zero ids are skipped and the rest moved together, so the first idCount entries are the valid
    // ones.
    if (id) pdev->ids[pdev->idCount++] = id;
  }
  g.orientation = LONG(SHORT(pub->dmOrientation));
  g.paperCode = WORD(pub->dmPaperSize);
  g.copies = WORD(pub->dmCopies);
  g.scalePercent = WORD(pub->dmScale);
  g.printerMemory = Dword(property, 31);
  g.baseX = g.baseY = 600;
  const DWORD res = PW(dm, 12);
  g.resolutionX = g.resolutionY = res;
  g.paperWidth = PW(dm, 84);
  g.paperLength = PW(dm, 88);
  const bool portrait = g.orientation == 1;
  // 3. Document paper.
  if (IsUserDefinedPaper(dm, g.paperCode, printerPapers)) {
    // Paper sizes are stored for portrait, in tenths of a millimetre; landscape swaps the sides.
    DWORD w = portrait ? g.paperWidth : g.paperLength, h = portrait ? g.paperLength : g.paperWidth;
    // Adding 127, half of 254, rounds to the nearest pixel: 2100 at 600 dpi is 4960.6 and becomes
    // 4961.
    g.physicalWidth = (w * res + 127) / 254;
    g.physicalHeight = (h * res + 127) / 254;
    g.leftMargin = MarginPixels(block, portrait ? 42 : 44, res);
    g.topMargin = MarginPixels(block, portrait ? 44 : 42, res);
    // The sizes are unsigned, so this test must precede the subtractions, which would otherwise
    // wrap to huge values.
    if (g.physicalWidth <= 2 * g.leftMargin || g.physicalHeight <= 2 * g.topMargin) return 0;
    g.printableWidth = g.physicalWidth - 2 * g.leftMargin;
    g.printableHeight = g.physicalHeight - 2 * g.topMargin;
  } else {
    const bool paper527 = g.paperCode == 527;
    if (paper527 && portrait) {
      // The margin is written into the caller's block itself, because the margin lines below and
      // the layout step read it from there.
      WORD m = Paper527DeviceMargin(Word(block, 38));
      SetWord(block, 42, m);
      SetWord(block, 46, m);
    }
    DWORD high, low;
    if (paper527 && !portrait) {
      high = PW(dm, 172) * res / 600;
      low = PW(dm, 174) * res / 600;
    } else {
      DWORD s = ScaledPrintableSize(dm, true, res);
      high = s >> 16;
      low = s & 0xFFFF;
    }
    g.printableWidth = portrait ? high : low;
    g.printableHeight = portrait ? low : high;
    if (g.printableWidth == 0 || g.printableHeight == 0) return 0;
    g.leftMargin = MarginPixels(block, portrait ? 42 : 44, res);
    g.topMargin = MarginPixels(block, portrait ? 44 : 42, res);
    // Here the printable area is given and the physical size is built around it, the reverse of
    // the user-defined case above.
    g.physicalWidth = g.printableWidth + 2 * g.leftMargin;
    g.physicalHeight = g.printableHeight + 2 * g.topMargin;
  }
  // 4. Output paper.
  const DWORD flags = pdev->renderFlags;
  // Without scaling, the output paper is the document paper.
  g.outputPaperCode = (flags & kFlagScaleToOutputPaper) ? PW(dm, 40) : g.paperCode;
  LONG sx = 1000, sy = 1000;
  // 5. Scaling to the output paper.
  if (flags & kFlagScaleToOutputPaper) {
    if (flags & kFlagStoredScale) {
      // The stored factors are whole percents; times 10 they match the scale where 1000 is full
      // size.
      sx = LONG(PW(dm, 36)) * 10;
      sy = LONG(PW(dm, 38)) * 10;
    } else {
      // Takes 5 mm off both edges of a side, or 3.4 mm for the width of paper 527 in portrait,
      // before comparing. From 2970 x 4200 to 2100 x 2970 the ratios are 2000 / 2870 = 696 and
      // 2870 / 4100 = 700.
      LONG outW = LONG(PW(dm, 132)) - ((g.outputPaperCode == 527 && portrait) ? 68 : 100);
      LONG outL = LONG(PW(dm, 136)) - 100;
      LONG docW = LONG(g.paperWidth) - ((pub->dmPaperSize == 527 && portrait) ? 68 : 100);
      LONG docL = LONG(g.paperLength) - 100;
      // A paper no larger than its unprintable border cannot be scaled.
      if (docW <= 0 || docL <= 0) return 0;
      LONG rx = LONG(int64_t(outW) * 1000 / docW), ry = LONG(int64_t(outL) * 1000 / docL);
      // The ratios belong to the paper's sides; in landscape the page's x axis runs along the
      // paper's length.
      sx = portrait ? rx : ry;
      sy = portrait ? ry : rx;
    }
    if (IsUserDefinedPaper(dm, g.outputPaperCode, printerPapers)) {
      DWORD w = portrait ? PW(dm, 132) : PW(dm, 136), h = portrait ? PW(dm, 136) : PW(dm, 132);
      // The output paper gets the margins already worked out for the document paper. Signed
      // numbers let the next test catch a paper smaller than its margins.
      LONG ow = LONG((w * res + 127) / 254) - 2 * LONG(g.leftMargin);
      LONG oh = LONG((h * res + 127) / 254) - 2 * LONG(g.topMargin);
      if (ow <= 0 || oh <= 0) return 0;
      g.outputPrintableWidth = DWORD(ow);
      g.outputPrintableHeight = DWORD(oh);
    } else {
      DWORD high, low;
      if (g.outputPaperCode == 527 && !portrait) {
        high = PW(dm, 172) * res / 600;
        low = PW(dm, 174) * res / 600;
      } else {
        DWORD s = ScaledPrintableSize(dm, false, res);
        high = s >> 16;
        low = s & 0xFFFF;
      }
      g.outputPrintableWidth = portrait ? high : low;
      g.outputPrintableHeight = portrait ? low : high;
      if (g.outputPrintableWidth == 0 || g.outputPrintableHeight == 0) return 0;
    }
    // One factor for both axes keeps the proportions, and the smaller one fits both ways. Stored
    // factors are levelled here too.
    sx = sy = std::min(sx, sy);
  }
  // 6. Page layout.
  if (flags & kFlagPageLayout) {
    // The layout rectangle is four 32-bit values, left, top, right and bottom, in tenths of a
    // millimetre. They are copied out because the address need not be aligned.
    const BYTE* r = dm + kPublicSize + 140;
    LONG x0, y0, x1, y1;
    std::memcpy(&x0, r, 4);
    std::memcpy(&y0, r + 4, 4);
    std::memcpy(&x1, r + 8, 4);
    std::memcpy(&y1, r + 12, 4);
    LONG w = ToPixels(int64_t(x1) - x0, g.resolutionX), h = ToPixels(int64_t(y1) - y0, g.resolutionX);
    LONG factor = 1000;
    // With kJobForArranger set the factor stays 1000, so the layout does not shrink the page here.
    if (!(PD(dm, 2128) & kJobForArranger)) {
      const bool out527 = g.outputPaperCode == 527;
      LONG c, d;
      if (portrait) {
        c = out527 ? LONG(Paper527LayoutMargin(g.resolutionX)) : LONG(Word(block, 44) * g.resolutionX / 600);
        d = LONG(Word(block, 42) * g.resolutionY / 600);
      } else {
        c = LONG(Word(block, 44) * g.resolutionX / 600);
        d = LONG(Word(block, 42) * g.resolutionY / 600);
      }
      // FitScaleFactor returns whole percents, so the result is multiplied by 10 to match sx and
      // sy.
      factor = FitScaleFactor(w, h, c, d, g.orientation, LONG(g.resolutionX), LONG(SHORT(PW(dm, 42))), out527) * 10;
    }
    // Multiplies the layout factor into the paper scale: 680 on top of 696 gives 473, which the
    // next step cuts to 470.
    sy = LONG(int64_t(factor) * sy / 1000);
    sx = LONG(int64_t(factor) * sx / 1000);
  }
  // 7. Multiples of 10, equal.
  sx -= sx % 10;
  // Rounds down to a whole percent, so the page does not grow past the size that was found to fit.
  sy -= sy % 10;
  sx = sy = std::min(sx, sy);
  g.scaleX = DWORD(sx);
  g.scaleY = DWORD(sy);
  // 8. The devmode copy.
  std::memcpy(pdev->devmode, dm, kDevmodeSize);
  // 9. Mode bit 18.
  if (SelfContainedPages(dm, block, flags)) pdev->renderMode |= kModeSelfContainedPages;
  // 10. Maximum copies.
  g.maximumCopies = PW(dm, 20) == 303 ? 0 : Word(block, 50);
  return 1;
}

// Describes the scaled page to GDI and also replaces the PDEV's printable size with the scaled
// one. The millimetre sizes may be taken from the unscaled values, so call it after
// SetupPDEVFromDevmode and not twice on the same setup. The resolution and dmScale are divisors
// and must not be 0.
void FillGdiInfo(RenderPDEV* pdev, ULONG size, GDIINFO* out) {
  PageGeometry& g = pdev->page;
  const BYTE* dm = pdev->devmode;
  const int64_t sx = g.scaleX, sy = g.scaleY, rx = g.resolutionX, ry = g.resolutionY;
  const int64_t scale = WORD(Public(dm)->dmScale);
  GDIINFO gi{};
  gi.ulVersion = GDI_DRIVER_VERSION;
  gi.ulTechnology = DT_RASPRINTER;
  int64_t hs, vs;
  if (PD(dm, 2124) & 0x4) {
    const bool portrait = g.orientation == 1;
    // Whole millimetres of paper less two rounded margins: a paper width of 2100 with a margin of
    // 100 pixels at 600 dpi gives 210 - 2 * 4 = 202.
    hs = int64_t(portrait ? g.paperWidth : g.paperLength) / 10 - ((int64_t(g.leftMargin) * 254 / rx + 5) / 10) * 2;
    vs = int64_t(portrait ? g.paperLength : g.paperWidth) / 10 - ((int64_t(g.topMargin) * 254 / ry + 5) / 10) * 2;
  } else {
    hs = int64_t(g.printableWidth) * 254 / (rx * 10);
    vs = int64_t(g.printableHeight) * 254 / (ry * 10);
  }
  // The document's own dmScale shrinks the reported size and raises the reported dots per inch
  // below by the same ratio. At 200 percent, 202 mm becomes 101 and 600 dpi becomes 1200, while
  // the pixel counts stay.
  gi.ulHorzSize = ULONG((hs * 100 + scale / 2) / scale);
  gi.ulVertSize = ULONG((vs * 100 + scale / 2) / scale);
  gi.ulHorzRes = ULONG((int64_t(g.physicalWidth) - 2 * int64_t(g.leftMargin)) * sx / 100 / 10);
  gi.ulVertRes = ULONG(sy * (int64_t(g.physicalHeight) - 2 * int64_t(g.topMargin)) / 100 / 10);
  // Keeps the PDEV in step with the resolution GDI is told. This must stay below the millimetre
  // sizes, which read the old values.
  g.printableWidth = gi.ulHorzRes;
  g.printableHeight = gi.ulVertRes;
  gi.ulLogPixelsX = ULONG((rx * sx / 100 / 10 * scale + 50) / 100);
  gi.ulLogPixelsY = ULONG((sy * ry / 100 / 10 * scale + 50) / 100);
  gi.flRaster = 0;
  gi.flTextCaps = TC_OP_CHARACTER | TC_CP_STROKE | TC_CR_ANY | TC_SA_DOUBLE | TC_SA_INTEGER | TC_SA_CONTIN |
                  TC_EA_DOUBLE | TC_UA_ABLE | TC_SO_ABLE;
  gi.ulAspectX = ULONG(rx * sx / 100 / 100);
  gi.ulAspectY = ULONG(sy * ry / 100 / 100);
  // 1414 / 1000 stands for the square root of 2, the diagonal of the two aspects: at 600 dpi and
  // full scale 60 and 60 give 84.
  gi.ulAspectXY = ULONG(rx * sx / 100 * 1414 / 100000);
  gi.xStyleStep = gi.yStyleStep = 1;
  // Held at 1 or more, since a low resolution and scale would otherwise divide down to 0.
  gi.denStyleStep = LONG(std::max<int64_t>(1, rx * sx / 100 / 500));
  gi.ptlPhysOffset = {LONG(int64_t(g.leftMargin) * sx / 100 / 10), LONG(sy * g.topMargin / 100 / 10)};
  gi.szlPhysSize = {LONG(int64_t(g.physicalWidth) * sx / 100 / 10), LONG(int64_t(g.physicalHeight) * sy / 100 / 10)};
  // Copies no more than the caller's structure holds, so a shorter GDIINFO gets the leading
  // fields.
  if (out) std::memcpy(out, &gi, std::min<size_t>(size, sizeof gi));
}

void FillDevInfo(DEVINFO* out, ULONG size, const RenderPDEV* pdev) {
  DEVINFO di{};
  di.flGraphicsCaps = GCAPS_BEZIERS | GCAPS_GEOMETRICWIDE | GCAPS_ALTERNATEFILL | GCAPS_WINDINGFILL | GCAPS_HALFTONE |
                      GCAPS_COLOR_DITHER | GCAPS_OPAQUERECT | GCAPS_MONO_DITHER;
  if (PD(pdev->devmode, 2096) & 0x2) di.flGraphicsCaps |= GCAPS_DONTJOURNAL;
  // Gives 80 pixels at 600 dpi, which is 9.6 points.
  LONG height = LONG(pdev->page.resolutionX * 96 / 720);
  di.lfDefaultFont.lfHeight = di.lfAnsiVarFont.lfHeight = di.lfAnsiFixFont.lfHeight = height;
  // The character set belongs to the code page recorded at setup, so it is used only while the
  // system still runs on that page.
  di.lfDefaultFont.lfCharSet = GetACP() == pdev->codePage ? pdev->charSet : 0;
  di.lfDefaultFont.lfPitchAndFamily = 0x12;
  di.lfAnsiVarFont.lfPitchAndFamily = 0x12;
  di.lfAnsiFixFont.lfPitchAndFamily = 0x31;
  di.cFonts = 0;
  di.cxDither = di.cyDither = 8;
  if (out) std::memcpy(out, &di, std::min<size_t>(size, sizeof di));
}

// The caller owns the returned memory and must free it with GlobalFree. Without a model name in
// the INI the table is looked up with an empty one.
HGLOBAL ReadModelPaperTable(RenderPDEV* pdev, DWORD* size) {
  char model[260] = {};
  if (!GetModuleKeyValue(kCodeModelName, pdev->iniPath, model)) model[0] = 0;
  return GetPPI5MMData(model, nullptr, pdev->iniPath, size);
}

// A record counts only if its name is not "-1". Code 256, the user-defined size, is refused even
// when the table lists it.
bool IsPrinterPaper(const BYTE* table, DWORD size, DWORD paper) {
  if (!table || size < 4 || paper == 256) return false;
  const DWORD count = Dword(table, 0);
  for (DWORD i = 0; i < count; ++i) {
    const size_t at = 4 + size_t(i) * kPaperRecordSize;
    // The record count comes from the table itself, so the walk also stops where a record would
    // run past the real size.
    if (at + kPaperRecordSize > size) break;
    if (Word(table, at) == paper) {
      const BYTE* name = table + at + 24;
      return !(name[0] == '-' && name[1] == '1' && name[2] == 0);
    }
  }
  return false;
}

// Bit 1 answers for the code at 76 and bit 2 for the one at 124, the same bits IsUserDefinedPaper
// tests. Without a reader or a table the result is 0, and an enabled entry then counts as
// user-defined.
DWORD PrinterPaperEntries(RenderPDEV* pdev, const BYTE* dm, PaperTableReader reader) {
  DWORD size = 0;
  HGLOBAL table = reader ? reader(pdev, &size) : nullptr;
  if (!table) return 0;
  const BYTE* t = static_cast<const BYTE*>(GlobalLock(table));
  DWORD bits = 0;
  if (IsPrinterPaper(t, size, PW(dm, 76))) bits |= 1;
  if (IsPrinterPaper(t, size, PW(dm, 124))) bits |= 2;
  GlobalUnlock(table);
  GlobalFree(table);
  return bits;
}

// Returns 0 when the paper is not listed, which MapPaperSource treats as matching no tray.
WORD PaperTextId(const BYTE* table, DWORD size, DWORD paper) {
  if (!table || size < 4) return 0;
  const DWORD count = Dword(table, 0);
  for (DWORD i = 0; i < count; ++i) {
    const size_t at = 4 + size_t(i) * kPaperRecordSize;
    if (at + kPaperRecordSize > size) break;
    if (Word(table, at) == paper) return Word(table, at + 4);
  }
  return 0;
}

// Chooses the tray and writes the final paper codes into both the page record and the PDEV's
// devmode copy. It relies on the output paper and printerPaperEntries left by
// SetupPDEVFromDevmode, so it must run after it.
int MapPaperSource(RenderPDEV* pdev, const BYTE* block, const BYTE* property, PaperTableReader reader) {
  PageGeometry& g = pdev->page;
  BYTE* dm = pdev->devmode;
  DEVMODEW* pub = Public(dm);
  DWORD source = WORD(pub->dmDefaultSource);
  const DWORD printerPapers = pdev->printerPaperEntries;
  // Worked out before the code is replaced by 256 below, since the test compares the original
  // code.
  const bool outputUser = IsUserDefinedPaper(dm, g.outputPaperCode, printerPapers);
  // The tray search runs only when the model's bit is set; sources 263 and 266 are passed through
  // as asked.
  if ((block[60] & 0x8) && source != 263 && source != 266) {
    // The text id naming the output paper, as a tray's entry names the paper
    // loaded in it: for a user-defined paper the model's user size, else the
    // model's own for the paper.
    DWORD tableSize = 0;
    HGLOBAL table = reader ? reader(pdev, &tableSize) : nullptr;
    if (table) {
      const BYTE* t = static_cast<const BYTE*>(GlobalLock(table));
      const WORD wanted = PaperTextId(t, tableSize, outputUser ? 256 : g.outputPaperCode);
      GlobalUnlock(table);
      GlobalFree(table);
      static_assert(kSourceTable + kSourceEntries * kSourceEntrySize <= kDevicePropertySize);
      // A tray entry starts with its source id, 0 for an unused entry, followed by the text id of
      // the paper loaded in it.
      auto id = [&](size_t i) { return Word(property, kSourceTable + kSourceEntrySize * i); };
      auto paper = [&](size_t i) { return Word(property, kSourceTable + kSourceEntrySize * i + 2); };
      auto holds = [&](size_t i) { return wanted != 0 && paper(i) == wanted; };
      bool kept = false;
      for (size_t i = 0; i < kSourceEntries && !kept; ++i)
        if (id(i) != 0 && id(i) == source && holds(i)) kept = true;
      // The requested tray is kept if it holds the wanted paper. Otherwise the first tray holding
      // that paper is taken, then the first with any paper. If none qualifies, the requested
      // source stays.
      if (!kept) {
        bool found = false;
        for (size_t i = 0; i < kSourceEntries && !found; ++i)
          if (id(i) != 0 && holds(i)) source = id(i), found = true;
        for (size_t i = 0; i < kSourceEntries && !found; ++i)
          if (id(i) != 0 && paper(i) != 0) source = id(i), found = true;
      }
    }
  }
  g.paperSource = source;
  // From here on user-defined papers carry the common code 256 in place of their entry's own code.
  if (IsUserDefinedPaper(dm, g.paperCode, printerPapers)) g.paperCode = 256;
  if (outputUser) g.outputPaperCode = 256;
  // Taken from bit 1 of the output entry's flag byte; a user-defined output paper is not rotated.
  g.rotation = outputUser ? 0 : (dm[kPublicSize + 126] >> 1) & 1;
  // Written back so that later readers of the devmode copy see the same source and papers as the
  // page record.
  pub->dmDefaultSource = SHORT(source);
  pub->dmPaperSize = SHORT(g.paperCode);
  SetPW(dm, 40, WORD(g.outputPaperCode));
  return 1;
}

}  // namespace zvrender
