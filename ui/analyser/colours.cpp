// Patterns, colours and logical functions: the pattern commands, the
// pattern and object colours, pattern selection, "Efw", and what the
// drawing operations write into the page raster's paint state.
#include <cstring>
#include <numeric>
#include <memory>

#include "engine/core/immd.h"
#include "engine/core/rop.h"
#include "ui/analyser/analyser.h"
#include "ui/analyser/dispatch.h"

namespace zv::analyser {

namespace {

// Packs the red byte highest: {0x12, 0x34, 0x56} gives 0x123456 and leaves the top byte 0.
uint32_t Word(const std::array<uint8_t, 3>& rgb) {
  return uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | uint32_t{rgb[2]};
}

// In the standard ternary raster codes each half of the byte covers one value of the pattern bit.
// Within a half, the source has no effect when the low two bits equal the high two, which leaves
// 0, 5, A and F. So 0xF0 passes and 0xCC (copy the source) does not.
bool SourceFree(uint8_t code) {
  const auto ok = [](uint8_t h) { return h == 0x0 || h == 0x5 || h == 0xA || h == 0xF; };
  return ok(code >> 4) && ok(code & 0xF);
}

std::array<uint8_t, 3> Rgb(int32_t r, int32_t g, int32_t b) {
  return {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
}

// Picks the state that matches the raster's depth. The result is null until a page raster exists,
// so callers test it before writing.
immd::BandPaintState* PaintState(CPrintDataAnalyzer& a) {
  if (!a.pageRaster) return nullptr;
  return a.pageRaster->depth ? &a.pageRaster->paint8 : &a.pageRaster->paint32;
}

}  // namespace

// Turns a kind of drawing into an index of logicalFunctions. The colour and mono languages share
// the array but not the layout: an image reads slot 3 in mono and slot 5 in colour.
int LogicalFunctionSlot(DrawKind kind, bool mono) {
  switch (kind) {
    case DrawKind::FigureFill: return mono ? 1 : 2;
    case DrawKind::FigureOutline: return 2;
    case DrawKind::RegisteredBitImage: return mono ? 3 : 1;
    case DrawKind::DirectBitImage: return mono ? 4 : 1;
    case DrawKind::Image: return mono ? 3 : 5;
  }
  return 2;
}

// Also serves as the range check for HandleLogicalFunction, which indexes with the slot
// afterwards: a slot outside 1 to 5 yields false. In colour, slot 2 takes 0x5A but not 0xCC, while
// slot 1 takes nothing but 0xF0.
bool AcceptsLogicalFunction(int32_t slot, uint8_t code, bool mono) {
  const bool free = SourceFree(code);
  switch (slot) {
    case 1: return mono ? (free || code == 0xA8) : code == 0xF0;
    case 2: return mono ? (free || code == 0xA8) : free;
    case 3: {
      if (mono) return true;
      static constexpr uint8_t kMore[] = {0xA8, 0xAB, 0xB8, 0xC0, 0xCC, 0xE2, 0xEA, 0xEC, 0xEF, 0xFB, 0xFC, 0xFE};
      if (free) return true;
      for (uint8_t c : kMore)
        if (c == code) return true;
      return false;
    }
    case 4:
      return mono && (code == 0x00 || code == 0x88 || code == 0xA8 || code == 0xB8 || code == 0xCC || code == 0xFF);
    case 5: return !mono;
    default: return false;
  }
}

// Writes the code and its entries from both tables together, so the three fields stay in step
// whichever painter reads them. Without a raster, or with a slot outside 0 to 5, the paint state
// keeps its earlier function.
void CPrintDataAnalyzer::SelectLogicalFunction(int32_t slot) {
  immd::BandPaintState* ps = PaintState(*this);
  if (!ps || slot < 0 || slot > 5) return;
  const uint8_t code = logicalFunctions[static_cast<size_t>(slot)];
  ps->ropCode = code;
  ps->rop = immd::ropTable32[code];
  ps->rop8 = immd::ropTable8[code];
}

// False means that the id is not stored. With no raster the answer is still true, because the
// command handlers use it to tell whether the pattern exists. The paint state receives a bare
// pointer, either into the stored pattern or into paletteTile, which the next converted selection
// refills.
bool CPrintDataAnalyzer::SelectPattern(int32_t id) {
  immd::BandPaintState* ps = PaintState(*this);
  const auto it = patterns.find(id);
  if (it == patterns.end()) return false;
  if (!ps) return true;
  const PatternRecord& p = it->second;
  ps->tileRowOrigin = 0;
  const bool indexed = p.bitsPerPixel == 8 || p.bitsPerPixel == 4;
  const Bytes* palette = indexed ? FindPalette(currentPaletteId) : nullptr;
  // Palette is null for depths other than 4 and 8, so an unknown depth ends here as well as an
  // indexed pattern whose palette is missing.
  if (p.data.empty() || p.width <= 0 || p.height <= 0 || (p.bitsPerPixel != 1 && p.bitsPerPixel != 32 && !palette) ||
      pageRaster->depth) {
    // The default pattern (and a pattern the raster's painters cannot
    // tile): plain paint.
    ps->tileKind = 0;
    ps->tileBits = nullptr;
    return true;
  }
  if (indexed) {
    // Indexed patterns are tiled as colour tiles through the current
    // palette; an index beyond its table is black.
    const size_t w = static_cast<size_t>(p.width), h = static_cast<size_t>(p.height);
    // Palette entries take 4 bytes, so the entry count is a quarter of the table's size.
    const size_t row = static_cast<size_t>(p.RowBytes()), entries = palette->size() / 4;
    paletteTile.assign(w * h * 4, 0);
    for (size_t y = 0; y < h; ++y)
      for (size_t x = 0; x < w; ++x) {
        const uint8_t b = p.data[y * row + (p.bitsPerPixel == 8 ? x : x / 2)];
        // With 4 bits the left pixel is in the high half: byte 0x3A gives index 3 at even x and 10
        // at odd x.
        const size_t i = p.bitsPerPixel == 8 ? b : (x % 2 ? b & 0x0F : b >> 4);
        // Three bytes are copied and the fourth stays 0 from the assign above, which is also what
        // leaves pixels with an index out of range black.
        if (i < entries) std::memcpy(&paletteTile[(y * w + x) * 4], &(*palette)[i * 4], 3);
      }
    ps->tileBits = paletteTile.data();
    ps->tileWidth = p.width;
    ps->tileHeight = p.height;
    ps->tileKind = 24;
    // Row units are whole pixels for kind 24, but 32-bit words for the one-bit kind 1.
    ps->tileRowUnits = p.width;
    return true;
  }
  if (p.bitsPerPixel == 1 && p.width % 32 != 0) {
    // The painters repeat a one-bit tile every row of 32-bit units: a
    // narrower pattern is repeated across a row of lcm(width, 32) bits.
    const size_t w = static_cast<size_t>(p.width), h = static_cast<size_t>(p.height);
    // A width of 24 gives lcm 96: rows of 12 bytes, or 3 units, holding the pattern four times.
    // Rounding up to 32 instead would leave a gap of 8 bits at each repeat.
    const size_t wide = std::lcm(w, size_t{32}), row = static_cast<size_t>(p.RowBytes());
    paletteTile.assign(wide / 8 * h, 0);
    for (size_t y = 0; y < h; ++y)
      for (size_t x = 0; x < wide; ++x) {
        const size_t c = x % w;
        // Bits run from the high end of each byte on both sides. With width 24, x = 30 reads
        // column 6 (byte 0, shift 1) and sets 0x02 in byte 3 of the row.
        if ((p.data[y * row + c / 8] >> (7 - c % 8)) & 1) paletteTile[y * (wide / 8) + x / 8] |= 0x80 >> (x % 8);
      }
    ps->tileBits = paletteTile.data();
    ps->tileWidth = static_cast<int32_t>(wide);
    ps->tileHeight = p.height;
    ps->tileKind = 1;
    ps->tileRowUnits = static_cast<int32_t>(wide / 32);
    ps->tileOpaque = 1;
    return true;
  }
  // What is left needs no conversion: 32-bit pixels, or one-bit rows whose width is a multiple of
  // 32, such as the full-page pattern that StorePattern builds.
  ps->tileBits = p.data.data();
  ps->tileWidth = p.width;
  ps->tileHeight = p.height;
  if (p.bitsPerPixel == 1) {
    ps->tileKind = 1;
    ps->tileRowUnits = (p.width + 31) / 32;
    ps->tileOpaque = 1;
  } else {
    ps->tileKind = 24;
    ps->tileRowUnits = p.width;
  }
  return true;
}

// Loads the stored colours of one object kind into the paint state, as colour words and as grey
// levels, so that a raster of either depth finds its form. Kind 2 first goes back to pattern 0. A
// kind outside 0 to 5 changes nothing.
void CPrintDataAnalyzer::ApplyObjectColours(int32_t kind) {
  if (kind < 0 || kind > 5) return;
  if (kind == 2) SelectPattern(0);
  immd::BandPaintState* ps = PaintState(*this);
  if (!ps) return;
  const auto& fg = objectForeground[static_cast<size_t>(kind)];
  const auto& bg = objectBackground[static_cast<size_t>(kind)];
  ps->patternColor = Word(fg);
  ps->patternBackColor = Word(bg);
  // The weights add up to 100, so white stays 255. The division truncates: pure red gives 7650 /
  // 100 = 76.
  ps->patternGrey = static_cast<uint8_t>((fg[0] * 30 + fg[1] * 59 + fg[2] * 11) / 100);
  ps->patternBackGrey = static_cast<uint8_t>((bg[0] * 30 + bg[1] * 59 + bg[2] * 11) / 100);
}

// Images take the colours of object kind 1. They go into fields of their own, so the pattern
// colours set by ApplyObjectColours survive.
void CPrintDataAnalyzer::ApplyImageColours() {
  SelectPattern(0);
  immd::BandPaintState* ps = PaintState(*this);
  if (!ps) return;
  ps->imageColor = Word(objectForeground[1]);
  ps->imageBackColor = Word(objectBackground[1]);
}

// ---------------------------------------------------------------- commands

int HandlePatternStore(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow&) {
  const std::string_view m(a.mnemonic);
  a.ParseParams(item, m.back());
  const int32_t size = a.Param(0), id = a.Param(1);
  // The block is read before the macro test, so that recording also takes the binary data from the
  // cursor. While recording, even a missing block counts as success.
  std::unique_ptr<uint8_t[]> block = a.ReadBlock(cur, size);
  if (a.recordingMacro) return 1;
  if (!block) return 0;
  // A negative size must become 0 here, since the cast would otherwise turn it into a huge length.
  const size_t bytes = static_cast<size_t>(size < 0 ? 0 : size);
  if (m == "E{ps") {
    const bool mono = a.monoLanguage != 0;
    // The mono form has one parameter fewer before the width, so the width, height and compression
    // type each sit one place earlier.
    const int32_t w = a.Param(mono ? 2 : 3), h = a.Param(mono ? 3 : 4), comp = a.Param(mono ? 4 : 5);
    const int ok = a.StorePattern(id, w, h, 1, block.get(), comp == 5, bytes);
    // In mono, storing also selects the pattern. A failed store still reports 0, because the
    // selection's own result is dropped.
    if (mono && a.interpreting) a.SelectPattern(id);
    return ok;
  }
  const int32_t arrangement = a.Param(5);
  int32_t bpp;
  switch (arrangement) {
    case 1:
    case 2: bpp = 24; break;
    case 3:
    case 4: bpp = 32; break;
    case 10: bpp = 1; break;
    case 12: bpp = 4; break;
    default: bpp = 8; break;
  }
  // Arrangements above 9 name a palette, which becomes the current one. It is not kept with the
  // pattern: SelectPattern looks colours up in whatever palette is current when it runs.
  if (arrangement > 9) a.currentPaletteId = a.Param(6);
  return a.StorePattern(id, a.Param(3), a.Param(4), bpp, block.get(), false, bytes);
}

// "Epf" and "Epb" set just the pattern colours, which reach an object kind later through "Epc".
// "Ecc" and "Ecb" write the object slots at once.
int HandleColour(CPrintDataAnalyzer& a, Cursor&, const std::string& item, const CommandRow&) {
  const std::string_view m(a.mnemonic);
  a.ParseParams(item, m.back());
  if (m == "Epf" || m == "Epb") {
    const auto c = Rgb(a.Param(3), a.Param(4), a.Param(5));
    // "Epf" with a first parameter other than 1 sets the background, as "Epb" does.
    if (m == "Epf" && a.Param(0) == 1)
      a.patternForeground = c;
    else
      a.patternBackground = c;
    return 1;
  }
  // "Ecc" and "Ecb": monochrome current colours by object kind.
  const bool fore = m == "Ecc";
  // One parameter gives all three channels, so the result is a grey. Rgb keeps the low 8 bits, so
  // 256 would become 0.
  const auto g = Rgb(a.Param(2), a.Param(2), a.Param(2));
  auto& pattern = fore ? a.patternForeground : a.patternBackground;
  auto& slots = fore ? a.objectForeground : a.objectBackground;
  pattern = g;
  // A nonzero second parameter sets kinds 1, 2 and 5 together, and zero sets kind 3 alone.
  if (a.Param(1) != 0) {
    slots[1] = slots[2] = slots[5] = pattern;
  } else {
    slots[3] = pattern;
  }
  return 1;
}

// Gives an object kind its pattern and colours. The colours rest in the object arrays until
// ApplyObjectColours or ApplyImageColours copies them to the raster.
int HandlePatternSelect(CPrintDataAnalyzer& a, Cursor&, const std::string& item, const CommandRow&) {
  const std::string_view m(a.mnemonic);
  a.ParseParams(item, m.back());
  const int32_t k = a.Param(0);
  if (m == "Epc") {
    if (k < 1 || k > 5) return 0;
    const int32_t patternKind = a.Param(2);
    // Kind 1 is plain colour: the current pattern colours go to object k and the default pattern
    // replaces any tile.
    if (patternKind == 1) {
      a.objectForeground[static_cast<size_t>(k)] = a.patternForeground;
      a.objectBackground[static_cast<size_t>(k)] = a.patternBackground;
      a.SelectPattern(0);
      return 1;
    }
    const int32_t id = a.Param(3);
    // An id that is not stored ends the command before any colour changes. It also makes
    // patterns[id] below a plain lookup that cannot insert an empty record.
    if (!a.SelectPattern(id)) return 0;
    // A two-level pattern of the colour kind takes its colours from entries
    // 0 (its 0 bits) and 1 of the current palette, when that holds them.
    const Bytes* palette = a.FindPalette(a.currentPaletteId);
    if (patternKind == 3 && a.patterns[id].bitsPerPixel == 1 && palette && palette->size() >= 8) {
      const Bytes& e = *palette;
      // Entries are stored blue first, so the indexes run backwards to give red, green, blue.
      // Entry 1 starts at byte 4, hence the test for 8 bytes.
      a.patternBackground = {e[2], e[1], e[0]};
      a.patternForeground = {e[6], e[5], e[4]};
      a.objectForeground[static_cast<size_t>(k)] = a.patternForeground;
      a.objectBackground[static_cast<size_t>(k)] = a.patternBackground;
    }
    return 1;
  }
  // "Eps", monochrome language.
  if (k < 0 || k > 1) return 0;
  // A second parameter of 1 selects a stored pattern and leaves the colours alone. Other values
  // restore black on white with the default pattern.
  if (a.Param(1) == 1) return a.SelectPattern(a.Param(2)) ? 1 : 0;
  a.patternForeground = {};
  a.patternBackground = {0xFF, 0xFF, 0xFF};
  a.objectForeground[static_cast<size_t>(k)] = a.patternForeground;
  a.objectBackground[static_cast<size_t>(k)] = a.patternBackground;
  a.SelectPattern(0);
  return 1;
}

// Just records the code for the slot, and SelectLogicalFunction later puts it into the paint
// state. A refused code leaves the slot's earlier one in force.
int HandleLogicalFunction(CPrintDataAnalyzer& a, Cursor&, const std::string& item, const CommandRow&) {
  a.ParseParams(item, 'w');
  const int32_t slot = a.Param(0);
  const uint8_t code = static_cast<uint8_t>(a.Param(1) & 0xFF);
  if (!AcceptsLogicalFunction(slot, code, a.monoLanguage != 0)) return 0;
  a.logicalFunctions[static_cast<size_t>(slot)] = code;
  return 1;
}

// ---------------------------------------------------------- line attributes

int HandleLineType(CPrintDataAnalyzer& a, Cursor&, const std::string& item, const CommandRow&) {
  a.ParseParams(item, 'd');
  if (a.paramCount < 1) return 0;
  const int32_t number = a.Param(0);
  // Erasing comes first, so a number on its own deletes the line type. Parameters 3, 10, 5 store
  // the lengths 10 and 5 as type 3.
  a.lineTypes.erase(number);
  if (a.paramCount == 1) return 1;
  // The end comes from paramCount, not from the size of params, so that just the values of this
  // command are copied.
  a.lineTypes[number] = std::vector<int32_t>(a.params.begin() + 1, a.params.begin() + a.paramCount);
  return 1;
}

// The first three commands set modes of the analyser and work without a page. The test for the
// engine stands after them and guards the branches below, which pass the engine on.
int HandleLineAttribute(CPrintDataAnalyzer& a, Cursor&, const std::string& item, const CommandRow&) {
  const std::string_view m(a.mnemonic);
  a.ParseParams(item, m.back());
  ImmdEngine* e = a.engine.Ready() ? a.engine.engine() : nullptr;
  if (m == "Gmd") {
    a.drawingMode = a.Param(0);
  } else if (m == "Gras") {
    a.coordinateMode = a.Param(0);
  } else if (m == "Gri") {
    a.fillRule = a.Param(0);
  } else if (!e) {
    // Stroke attributes belong to the page's graphics state: before a page
    // is started there is none.
    return 0;
  } else if (m == "Gwl") {
    immd::IMMDSetLineWidth(a.Param(0), e);
    const int32_t cap = a.Param(1), join = a.Param(2);
    if (cap >= 0 && cap <= 2) immd::IMMDSetLineCap(static_cast<uint16_t>(cap), e);
    // Joins are numbered from 1 in the command and from 0 in the engine, so 1 to 4 become 0 to 3.
    // A cap or join out of range keeps the current setting.
    if (join >= 1 && join <= 4) immd::IMMDSetLineJoin(static_cast<uint16_t>(join - 1), e);
  } else if (m == "Gml") {
    if (a.Param(0) == 0)
      immd::IMMDSetMiterLimit(10, e);
    else if (a.Param(1) > 0)
      immd::IMMDSetMiterLimit(a.Param(1), e);
  } else if (m == "Gpl") {
    const uint32_t offset = static_cast<uint32_t>(a.Param(2));
    // A nonzero first parameter names a line type that HandleLineType must have stored. Two zeros
    // mean a solid line, passed as an empty dash list.
    if (a.Param(0) != 0) {
      const auto it = a.lineTypes.find(a.Param(1));
      if (it == a.lineTypes.end()) return 0;
      immd::IMMDSetLineDash(it->second.data(), static_cast<uint32_t>(it->second.size()), offset, e);
    } else if (a.Param(1) == 0) {
      immd::IMMDSetLineDash(nullptr, 0, offset, e);
    } else {
      return 0;
    }
  }
  return 1;
}

}  // namespace zv::analyser
