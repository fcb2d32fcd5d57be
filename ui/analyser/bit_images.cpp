// The bit-image store ("F{bd", "I{bd", the glyph bit image), the image
// headers ("Ircs", "Irs") and the compression tables ("I{tcb").
#include <cstring>

#include "ui/analyser/analyser.h"
#include "ui/analyser/codecs.h"
#include "ui/analyser/dispatch.h"
#include "ui/analyser/page_raster.h"

namespace zv::analyser {

namespace {

// Sides a bit image may have: those of a page raster.
bool UsableSides(int32_t width, int32_t height) {
  return width > 0 && height > 0 && width < kMaxRasterSide && height < kMaxRasterSide;
}

}  // namespace

int CPrintDataAnalyzer::StoreGlyphBitmap(int32_t id, int32_t width, int32_t height, const uint8_t* data,
                                         size_t size) {
  bitImages.erase(id);
  if (width == 0 || height == 0) return 1;
  if (!UsableSides(width, height)) return 1;
  BitImage r;
  r.width = width;
  r.height = height;
  r.rowLength = (width + 31) / 32 * 4;
  // The glyph's rows as given, zeros where the data ends early.
  r.data.assign(static_cast<size_t>(r.rowLength) * static_cast<size_t>(height), 0);
  if (data) std::memcpy(r.data.data(), data, std::min(size, r.data.size()));
  bitImages.emplace(id, std::move(r));
  return 1;
}

int HandleBitImageStore(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow&) {
  a.ParseParams(item, 'd');
  const int32_t size = a.Param(0), id = a.Param(1), width = a.Param(2), height = a.Param(3);
  // Numbers from the data never reach the glyph bit image.
  if (id != CPrintDataAnalyzer::kGlyphBitImage) a.bitImages.erase(id);
  if (width == 0 || height == 0) return 1;
  std::unique_ptr<uint8_t[]> block = a.ReadBlock(cur, size);
  if (a.recordingMacro) return 1;
  if (!block || id == CPrintDataAnalyzer::kGlyphBitImage || !UsableSides(width, height)) return 0;
  BitImage r;
  r.width = width;
  r.height = height;
  r.rowLength = (width + 7) / 8;
  const size_t need = static_cast<size_t>(r.rowLength) * static_cast<size_t>(height);
  if (a.bitImageCompression == 3) {
    r.data.assign(need, 0);
    if (DecodeRepeatBytes(block.get(), static_cast<size_t>(size), r.data.data(), need) == 0) return 0;
  } else {
    // The block must hold the rows.
    if (static_cast<size_t>(size) < need) return 0;
    r.data.assign(block.get(), block.get() + need);
  }
  a.bitImages.emplace(id, std::move(r));
  return 1;
}

int HandleImageHeader(CPrintDataAnalyzer& a, Cursor&, const std::string& item, const CommandRow&) {
  const std::string_view m(a.mnemonic);
  a.ParseParams(item, 's');
  ImageSettings& s = a.image;
  if (m == "Irs") {
    s.compression = a.Param(0);
    s.sourceWidth = a.Param(1);
    s.sourceHeight = a.Param(2);
    s.width = a.Param(3);
    s.height = a.Param(4);
    s.depth = 1;
    return 1;
  }
  if (a.Param(0) == 1) {
    // The monochrome form.
    s.compression = a.Param(4);
    s.sourceWidth = a.Param(5);
    s.sourceHeight = a.Param(6);
    s.width = a.Param(7);
    s.height = a.Param(8);
    s.depth = 8;
    return 1;
  }
  const int32_t arrangement = a.Param(1);
  s.compression = a.Param(3);
  s.sourceWidth = a.Param(4);
  s.sourceHeight = a.Param(5);
  s.width = a.Param(6);
  s.height = a.Param(7);
  const int32_t hundreds = arrangement / 100, units = arrangement % 10;
  if (hundreds == 1) {
    s.depth = units == 1 || units == 2 ? 24 : 32;
    if (units == 1 || units == 3) s.bgrOrder = 1;
  } else if (hundreds == 2 && units >= 1 && units <= 6) {
    s.depth = 1 << (units - 1);
  }
  a.currentPaletteId = a.Param(2);
  const Bytes* palette = a.FindPalette(a.currentPaletteId);
  if (palette && a.pageRaster) a.pageRaster->palette = palette->data();
  return 1;
}

int HandleImageTable(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow&) {
  // The decoders carry their own tables: the block is read and dropped.
  a.ParseParams(item, 'b');
  a.ReadBlock(cur, a.Param(0));
  return 1;
}

}  // namespace zv::analyser
