// Fuzzes the graphics module's readers of model tables and font resources:
// the first byte chooses the reader, the rest is its input.
//   0: a font metrics resource (type 517)
//   1: a FONTSKL table, built into a device-font table over the fixture fonts
//   2: a device-property block and a model paper table for the paper source
//      (with the rest of the page)
//   3: the layout factor from eight signed 16-bit values
//   4: a printer-memory table (PRTMEMORY) and a key looked up in it
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/base/memory.h"
#include "platform/base/strings.h"
#include "platform/module/module.h"
#include "render/zvrender/devfonts.h"
#include "render/zvrender/geometry.h"
#include "render/zvrender/modeldata.h"

namespace {

using namespace zvrender;

HMODULE Fonts() {
  static HMODULE h = LoadLibraryExA(ZV_FUZZ_FONTS, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  return h;
}

// The paper table of case 2, handed to the paper-source mapping as the
// model's (an exact-size copy, so reads past it are caught).
std::vector<BYTE> g_table;
HGLOBAL TableFromInput(RenderPDEV*, DWORD* size) {
  *size = DWORD(g_table.size());
  HGLOBAL h = GlobalAlloc(GMEM_FIXED, g_table.size());
  if (h && !g_table.empty()) std::memcpy(GlobalLock(h), g_table.data(), g_table.size()), GlobalUnlock(h);
  return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const BYTE* in = data + 1;
  const size_t n = size - 1;
  switch (data[0] % 5) {
    case 0: {
      std::vector<BYTE> copy(in, in + n);  // exactly n bytes, so reads past them are caught
      FontMetrics m;
      if (ReadFontMetrics(copy.data(), DWORD(copy.size()), &m) && m.byteCount > 100) __builtin_trap();
      break;
    }
    case 1: {
      auto p = std::make_unique<RenderPDEV>();
      std::memset(p.get(), 0, sizeof *p);
      p->resourceModule = Fonts();
      p->codePage = GetACP();
      p->charSet = 128;
      std::vector<BYTE> copy(in, in + n);
      int count = BuildDeviceFontTable(p.get(), copy.data(), DWORD(copy.size()));
      if (count < 0 || count > kMaxDeviceFonts || DWORD(count) != p->fonts.count) __builtin_trap();
      FreeDeviceFonts(p.get());
      break;
    }
    case 2: {
      // The 953-byte device properties, a 16-bit length and that many bytes
      // of the model's paper table, then the DEVMODE.
      auto p = std::make_unique<RenderPDEV>();
      std::memset(p.get(), 0, sizeof *p);
      std::vector<BYTE> prop(kDevicePropertySize, 0);
      std::memcpy(prop.data(), in, std::min(n, prop.size()));
      size_t at = prop.size();
      WORD length = 0;
      if (n >= at + 2) std::memcpy(&length, in + at, 2), at += 2;
      g_table.assign(in + std::min(at, n), in + std::min(at + length, n));
      at = std::min(at + length, n);
      std::vector<BYTE> block(kDeviceBlockSize, 0);
      block[60] = 0x8;
      std::memcpy(p->devmode, in + at, std::min(n - at, kDevmodeSize));
      p->page.outputPaperCode = Word(prop.data(), 0);
      const WORD before = WORD(Public(p->devmode)->dmDefaultSource);
      // Which user-size entries name a paper the table lists for the printer.
      p->printerPaperEntries = PrinterPaperEntries(p.get(), p->devmode, &TableFromInput);
      if (p->printerPaperEntries > 3) __builtin_trap();
      MapPaperSource(p.get(), block.data(), prop.data(), &TableFromInput);
      // The source is the DEVMODE's or the item id of one of the six entries.
      const DWORD after = p->page.paperSource;
      bool named = after == before;
      for (size_t i = 0; i < kSourceEntries; ++i)
        named = named || (after != 0 && after == Word(prop.data(), kSourceTable + kSourceEntrySize * i));
      if (!named) __builtin_trap();
      break;
    }
    case 4: {
      // The key is the first four bytes; the table the rest, exactly its size.
      DWORD key = 0;
      std::memcpy(&key, in, std::min<size_t>(n, 4));
      std::vector<BYTE> table(n > 4 ? in + 4 : in, in + n);
      DWORD value = 0;
      if (LookUpPrinterMemory(table.data(), DWORD(table.size()), key, &value)) {
        const DWORD count = Dword(table.data(), 0);
        const DWORD lastKey = Dword(table.data(), 4 + 4 * size_t(count - 1));
        if (value < 1 || value >= lastKey) __builtin_trap();
      }
      break;
    }
    default: {
      int16_t v[8] = {};
      std::memcpy(v, in, std::min(n, sizeof v));
      volatile LONG r = FitScaleFactor(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7] & 1);
      (void)r;
      break;
    }
  }
  return 0;
}
