// Device state: resets, paper, unit, orientation, page start, mode, colour
// or grey output, the tint block, the pattern store and the page end.
#include <algorithm>
#include <cstring>

#include "ui/analyser/analyser.h"
#include "ui/analyser/codecs.h"
#include "ui/analyser/dispatch.h"

namespace zv::analyser {

namespace {

// One paper code and its size. HandlePaper scales the size when the unit is 300 or 1200 dpi.
struct Paper {
  int32_t code, width, height;  // dots at 600 dpi
};
// HandlePaper scans the whole table without stopping, so the last match would win: keep the codes
// unique.
constexpr Paper kPapers[] = {
    {13, 6776, 9680}, {14, 4720, 6776}, {15, 3256, 4720}, {16, 2240, 3256}, {24, 5832, 8360},
    {25, 4060, 5832}, {30, 4860, 6360}, {32, 4860, 6360}, {31, 3060, 4860}, {33, 4110, 6060},
    {34, 4860, 7560}, {35, 4560, 6060}, {36, 6360, 9960}, {37, 4720, 7556}, {38, 2122, 3256},
    {39, 3256, 4484}, {43, 2594, 5310}, {60, 2594, 5310}, {44, 1886, 4602}, {52, 5430, 7602},
    {53, 4862, 6304}, {64, 2240, 5310}, {66, 2074, 4248}, {72, 7532, 11170}, {75, 7508, 10460},
    {76, 4484, 6752}, {77, 7110, 10560}, {80, 2084, 4260}, {81, 2234, 5460}, {90, 2358, 4956},
    {91, 3586, 5168}, {92, 2452, 3586}, {99, 3916, 5665},
};

// Text of the item from `from`, at most `n` characters.
std::string Part(const std::string& item, size_t from, size_t n = std::string::npos) {
  // A start at or past the end gives an empty string, where substr alone would throw for a start
  // past the end. Short items therefore need no length check in the handlers.
  return from < item.size() ? item.substr(from, n) : std::string();
}

// Page sizes and offsets come from the data, so sums are made in 64 bits and held at the 32-bit
// limits instead of wrapping.
int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

// Puts the device back to its starting values. It reads monoLanguage, so the language must be set
// before the call. Stored palettes, fonts, bit images and patterns stay, as ReleasePageResources
// is what drops them.
void CPrintDataAnalyzer::ResetDeviceState() {
  paperWidth = paperHeight = rasterWidth = rasterHeight = 0;
  currentPaletteId = 0;
  colourRaster = monoLanguage ? 0 : 1;
  tintBlock.reset();
  lastDepthPage = 0;
  dpi = 600;
  margin = 20;
  pageOffset = 100;
  // Makes the next SetPageExtent swap the sides, and makes the first StartPage work out the extent
  // anew.
  paperRotated = 1;
  orientation = 0;
  orientationChanged = 0;
  commandPending = 0;
  std::memset(mnemonic, 0, sizeof mnemonic);
  tintKind = 0;
  interpreting = 1;
  lastStartedPage = 0;
  drawingMode = coordinateMode = fillRule = 0;
  clipRect = {};
  clipMode = 1;
  image = ImageSettings{};
  patternForeground = {};
  patternBackground = {};
  for (auto& c : objectForeground) c = {};
  for (auto& c : objectBackground) c = {0xFF, 0xFF, 0xFF};
  ResetGraphicsSettings();
  // Selecting the default pattern looks up id 0 and fails when it is missing, so both stores get
  // an empty record there. One that is already stored is kept.
  for (auto* table : {&patterns, &patterns2})
    if (!table->count(0)) (*table)[0] = PatternRecord{};
}

// Slots not named below stay 0. In standard raster codes 0xF0 copies the pattern, 0xCC copies the
// source, and 0xA8 is the destination AND (pattern OR source).
void CPrintDataAnalyzer::ResetGraphicsSettings() {
  bitImageCompression = 0;
  bitImageAdvance = 0;
  logicalFunctions = {};
  if (monoLanguage) {
    for (int i = 1; i <= 4; ++i) logicalFunctions[i] = 0xA8;
  } else {
    logicalFunctions[1] = logicalFunctions[2] = 0xF0;
    logicalFunctions[3] = logicalFunctions[5] = 0xCC;
  }
}

void CPrintDataAnalyzer::ReleasePageResources() {
  lineTypes.clear();
  // The raster holds a bare pointer to its palette, so it goes back to the grey table before the
  // palettes are cleared.
  if (pageRaster) pageRaster->palette = greyPalette.data();
  palettes.clear();
  bitImages.clear();
  patterns.clear();
  patterns2.clear();
  ReleaseFonts();
  // The tint layer was given the address of pattern 255's bytes, so it has to go together with the
  // patterns.
  tintBlock.reset();
}

// Keeps the paper size as given and derives the raster size from it, with the sides swapped while
// paperRotated is set. It reads pageOffset and margin, so both must be up to date.
void CPrintDataAnalyzer::SetPageExtent(int32_t width, int32_t height) {
  paperWidth = width;
  paperHeight = height;
  // With offset 100 and margin 20 this is 140. Paper of 6776 x 9680 with paperRotated set then
  // gives a raster 9821 wide and 6917 high.
  const int64_t grow = int64_t{pageOffset} + 2 * int64_t{margin};
  rasterWidth = Clamp32(int64_t{paperRotated ? height : width} + 1 + grow);
  rasterHeight = Clamp32(int64_t{paperRotated ? width : height} + 1 + grow);
}

// Prepares the raster and the engine for the current page number. Once that has worked, further
// calls for the same page do nothing, so an explicit page start and EmitResolutionCommand can both
// ask for it.
void CPrintDataAnalyzer::StartPage(int32_t offsetX, int32_t offsetY) {
  if (pageNumber == lastStartedPage) return;
  bool newExtent = paperRotated != 0;
  paperRotated = 0;
  int32_t width = paperWidth, height = paperHeight;
  if (orientationChanged) {
    // SetPageExtent stores the swapped sides as the paper size, so the turn lasts for later pages
    // and the flag can be cleared.
    std::swap(width, height);
    newExtent = true;
  }
  orientationChanged = 0;
  interpreting = 1;
  pageOffset = offsetX;
  const int32_t correction = orientation == 3 ? -1 : 0;
  // Under orientation 3 the stored origin is one less than the offset, so repeating offset 120
  // compares 120 with 119 and renews the extent. That keeps the -1 on the raster size below from
  // adding up page after page.
  if (!pageRaster || offsetX != pageRaster->pageOriginX || offsetY != pageRaster->pageOriginY) {
    // The margin is what is left of 0.2 inch after the offset: at 600 dpi, offset 100 leaves 20
    // and offset 120 leaves 0.
    margin = Clamp32(static_cast<int64_t>(dpi * 0.2) - offsetX);
    newExtent = true;
  }
  // Has to follow the new pageOffset and margin, and to come before the correction, which adjusts
  // the sizes set here.
  if (newExtent) SetPageExtent(width, height);
  if (!pageRaster) {
    pageRaster = std::make_unique<PageRaster>();
    pageRaster->palette = greyPalette.data();
  }
  pageRaster->quiet = quiet;
  pageRaster->formFile = formFile;
  pageRaster->pageOriginX = Clamp32(int64_t{offsetX} + correction);
  pageRaster->pageOriginY = Clamp32(int64_t{offsetY} + correction);
  rasterWidth = Clamp32(int64_t{rasterWidth} + correction);
  rasterHeight = Clamp32(int64_t{rasterHeight} + correction);
  // Sizes come from the data: a page beyond the limits is a failed
  // allocation, which stops the run.
  if (CreatePageRaster(*pageRaster, rasterWidth, rasterHeight, 0, pageByteBudget) != 0) {
    engine.Release();
    stopRequested = 1;
    return;
  }
  pageRaster->ResetPaintState();
  // Set only after the raster exists, so that after a failed allocation CanDraw stays false for
  // this page.
  lastStartedPage = pageNumber;
  InitRasterEngine();
}

// ------------------------------------------------------------ engine set-up

void CPrintDataAnalyzer::InitRasterEngine() {
  if (!pageRaster || pageRaster->pixels.empty()) {
    engine.Release();
    return;
  }
  // The drawable window is the paper plus one dot each way, the same extra dot that SetPageExtent
  // adds.
  const int64_t width = int64_t{paperWidth} + 1, height = int64_t{paperHeight} + 1;
  // Records that cannot be had end the run; a page without a drawable
  // window (no paper size yet) just draws nothing.
  if (engine.Init(pageRaster.get(), Clamp32(width), Clamp32(height), rasterWidth, dpi) == 0xFF01) stopRequested = 1;
}

// EndPage raises pageNumber and clears lastStartedPage, so drawing stays off between pages until
// StartPage succeeds again.
bool CPrintDataAnalyzer::CanDraw() const {
  return lastStartedPage != 0 && lastStartedPage == pageNumber && engine.Ready();
}

// Forced skips the mnemonic test, for EmitResolutionCommand, which runs while another command's
// mnemonic is current. The result is also 1 when the page had already been started.
int CPrintDataAnalyzer::StartPageCommand(const std::string& token, bool forced) {
  if (!forced && std::string_view(mnemonic) != "Eol") return 0;
  ParseParams(token, 'l');
  StartPage(Param(0), Param(1));
  return pageRaster && !pageRaster->pixels.empty() && lastStartedPage == pageNumber ? 1 : 0;
}

void CPrintDataAnalyzer::EmitResolutionCommand() {
  if (!interpreting || pageNumber == lastStartedPage) return;
  int32_t offset;
  switch (dpi) {
    case 300: offset = 60; break;
    case 600: offset = 120; break;
    case 1200: offset = 240; break;
    default: return;
  }
  if (pageRaster && pageRaster->pageOriginX == offset) return;
  const std::string token = "<GS>" + std::to_string(offset) + ";" + std::to_string(offset) + "loE";
  StartPageCommand(token, true);
}

// Brings pattern data into the layouts SelectPattern can tile. Ignored patterns (id 0 in the
// colour language, or a zero side) return 1 and leave the store alone. Bad data returns 0.
int CPrintDataAnalyzer::StorePattern(int32_t id, int32_t width, int32_t height, int32_t bitsPerPixel,
                                     const uint8_t* data, bool compressed, size_t size) {
  if ((id == 0 && !monoLanguage) || width == 0 || height == 0) return 1;
  // The old pattern goes before the new one is checked, so after a failed store the id is absent.
  patterns.erase(id);
  if (width < 0 || height < 0 || width >= kMaxRasterSide || height >= kMaxRasterSide) return 0;
  PatternRecord r;
  r.width = width;
  r.height = height;
  // Pixels of 24 bits are widened to 32, the one direct colour depth that SelectPattern tiles.
  r.bitsPerPixel = bitsPerPixel == 24 ? 32 : bitsPerPixel;
  r.unitsPerLine = bitsPerPixel == 1 ? width / 32 : width;
  Bytes converted;
  if (compressed) {
    // Compressed patterns are one-bit data of type 5.
    if (bitsPerPixel != 1) return 0;
    Bytes packed;
    if (!DecodeCompType5(data, size, width, height, 1, packed)) return 0;
    const size_t in = (static_cast<size_t>(width) + 7) / 8, out = static_cast<size_t>(r.RowBytes());
    converted.assign(out * static_cast<size_t>(height), 0);
    // The decoder packs its rows without padding. At width 40 the 5 packed bytes go to the start
    // of the stored row, and its padding stays 0.
    for (int32_t y = 0; y < height; ++y) std::memcpy(&converted[y * out], &packed[y * in], in);
  } else if (bitsPerPixel == 4) {
    // Two pixels a byte, the high four bits first; rows of (width + 1) / 2.
    const uint64_t need = static_cast<uint64_t>(r.RowBytes()) * static_cast<uint64_t>(height);
    // The length is checked before the copy, and bytes beyond the needed size are ignored.
    if (size < need) return 0;
    converted.assign(data, data + need);
  } else {
    int format;
    switch (bitsPerPixel) {
      case 1: format = 1; break;
      case 8: format = 8; break;
      case 24: format = 25; break;
      case 32: format = 33; break;
      default: return 0;
    }
    size_t made = 0;
    if (!ConvertPixels(width, height, format, data, size, &made, converted, bitsPerPixel == 1)) return 0;
    if (bitsPerPixel == 1) {
      // One-bit rows padded to 4 bytes.
      const size_t in = ((static_cast<size_t>(width) + 7) / 8 + 3) / 4 * 4;
      const size_t out = static_cast<size_t>(r.RowBytes());
      // Later readers step through the data by RowBytes, so a different row length would shear the
      // pattern. Width 40 gives 5 bytes, padded to 8.
      if (in != out) return 0;
    }
  }
  r.data = std::move(converted);
  if (monoLanguage && id == 255 && r.bitsPerPixel == 1 && pageRaster && !pageRaster->pixels.empty()) {
    // The full-page pattern: aligned to the page origin, then repeated
    // over the raster.
    const int64_t fullWidth = 32 * ((int64_t{pageRaster->rowWords} + 31) / 32);
    const int64_t fullHeight = pageRaster->rows;
    // The remainder of a negative number is negative in C++, so the width is added and the
    // remainder taken again. Offset 120 and width 50 give -20, then 30, and x = 120 reads column
    // (120 + 30) % 50 = 0: a repeat starts at the offset.
    const int64_t shiftX = ((-int64_t{pageOffset}) % width + width) % width;
    const int64_t shiftY = ((-int64_t{pageOffset}) % height + height) % height;
    const size_t rowOut = static_cast<size_t>(fullWidth / 8);
    const uint64_t bytes = rowOut * static_cast<uint64_t>(fullHeight);
    // The budget is tested before the allocation, since the raster and not the pattern decides
    // this size.
    if (bytes > pageByteBudget) return 0;
    Bytes full;
    try {
      full.assign(static_cast<size_t>(bytes), 0);
    } catch (const std::bad_alloc&) {
      return 0;
    }
    const size_t rowIn = static_cast<size_t>(r.RowBytes());
    const auto bitAt = [&](int64_t x, int64_t y) {
      const uint8_t* row = r.data.data() + static_cast<size_t>(y) * rowIn;
      return (row[x >> 3] >> (7 - (x & 7))) & 1;
    };
    for (int64_t y = 0; y < fullHeight; ++y) {
      const int64_t sy = (y + shiftY) % height;
      uint8_t* out = full.data() + static_cast<size_t>(y) * rowOut;
      for (int64_t x = 0; x < fullWidth; ++x)
        if (bitAt((x + shiftX) % width, sy)) out[x >> 3] = static_cast<uint8_t>(out[x >> 3] | (0x80 >> (x & 7)));
    }
    // The record now describes the whole page, and this is the bitmap SetTintBlock looks up under
    // id 255.
    r.data = std::move(full);
    r.width = static_cast<int32_t>(fullWidth);
    r.height = static_cast<int32_t>(fullHeight);
    r.unitsPerLine = r.width / 32;
  }
  patterns[id] = std::move(r);
  return 1;
}

// Builds the tint layer that EndPage lays over the finished page. Pattern 255, the colours, the
// orientation and the paper size are read here, so later changes to those settings need another
// call.
void CPrintDataAnalyzer::SetTintBlock(int32_t kind, int32_t mode) {
  tintKind = kind;
  // Kind 0 turns the tint off through tintKind, which EndPage tests. An existing layer is left in
  // place.
  if (kind == 0) return;
  tintSetup.kind = static_cast<int16_t>(mode == 0 ? 1 : mode == 1 ? 2 : 0);
  // Colours in blue, green, red order from the red, green, blue bytes.
  for (int i = 0; i < 3; ++i) {
    tintSetup.colour1[i] = patternBackground[2 - i];
    tintSetup.colour2[i] = patternForeground[2 - i];
  }
  static constexpr float kRotated[4][4] = {{0, 1, -1, 0}, {1, 0, 0, 1}, {0, -1, 1, 0}, {-1, 0, 0, -1}};
  static constexpr float kUpright[4][4] = {{1, 0, 0, 1}, {0, -1, 1, 0}, {1, 0, 0, 1}, {0, -1, 1, 0}};
  for (int i = 0; i < 4; ++i)
    tintMatrix[i] = orientation >= 0 && orientation <= 3 ? (paperRotated ? kRotated : kUpright)[orientation][i] : 0;
  tintWidth = Clamp32(int64_t{paperWidth} + 2 * int64_t{margin});
  tintHeight = Clamp32(int64_t{paperHeight} + 2 * int64_t{margin});
  if (!pageRaster) {
    tintKind = 0;
    return;
  }
  // Dropped before the lookup, so that a missing or unsuitable pattern leaves no old layer behind.
  tintBlock.reset();
  // The layer's bitmap is the full-page pattern 255 of the pattern store;
  // without it there is no tint block.
  const auto it = patterns.find(255);
  if (it == patterns.end() || it->second.bitsPerPixel != 1 || it->second.data.empty()) return;
  const PatternRecord& p = it->second;
  auto layer = std::make_unique<BandLayer>();
  immd::CBandLayerEx& l = layer->layer;
  const auto word = [](const uint8_t (&c)[4]) {
    // Blue ends in the low byte and red in bits 16 to 23, the order of the colour words from Word
    // in the paint state, with an attribute byte on top.
    return uint32_t{c[0]} | uint32_t{c[1]} << 8 | uint32_t{c[2]} << 16 | uint32_t{kRasterAttributes[1]} << 24;
  };
  // Colour 1 (a 1 bit) is the foreground, colour 2 (a 0 bit) the background.
  l.color1 = word(tintSetup.colour2);
  l.color0 = word(tintSetup.colour1);
  l.value1 = 0;
  l.value0 = 255;
  l.type = tintSetup.kind;
  l.level = 15;
  l.level3 = 5;
  std::memcpy(l.attributes, kRasterAttributes, 3);
  l.width = tintWidth;
  l.height = tintHeight;
  layer->source = LayerBitmap{p.data.data(), p.width, p.height, p.RowBytes(), 1};
  // Bands have 64 rows, rounded up: a height of 6917 gives 109. EndPage counts them the same way.
  layer->Prepare(static_cast<int32_t>((int64_t{tintHeight} + 63) / 64), tintHeight, tintMatrix);
  tintBlock = std::move(layer);
}

// Finishes the page in a fixed order: tint, half turn, storing, then clearing the state of the
// page. The tint comes before the turn so that it turns with the page.
void CPrintDataAnalyzer::EndPage(bool /*force*/) {
  PageRaster* r = pageRaster.get();
  const bool haveRaster = r && !r->pixels.empty();
  if (haveRaster && tintBlock && tintKind != 0) {
    const int64_t bands = (int64_t{tintHeight} + 63) / 64;
    // The tint height comes from the paper and may exceed the raster, so the loop also stops at
    // the raster's last row.
    for (int64_t i = 0; i < bands && i * kBandRows < r->rows; ++i) {
      r->bandIndex = static_cast<uint32_t>(i);
      // The last band may be short, and this keeps the layer from writing past the pixels.
      const int32_t available = static_cast<int32_t>(std::min<int64_t>(kBandRows, r->rows - i * kBandRows));
      uint8_t* band = r->pixels.data() + static_cast<size_t>(i) * kBandRows * static_cast<size_t>(r->rowBytes);
      immd::BandBox box{};
      if (colourRaster || interpreting)
        tintBlock->CompositePage32(rasterWidth, r->rowWords, reinterpret_cast<uint32_t*>(band),
                                   static_cast<int32_t>(i), available, &box);
      else
        tintBlock->CompositePage8(rasterWidth, r->rowBytes, band, static_cast<int32_t>(i), available, &box);
    }
    // Kind 2 lasts for a single page. Other kinds keep their layer for the pages that follow.
    if (tintKind == 2) tintBlock.reset();
  }
  if (interpreting && haveRaster && lastStartedPage != 0) {
    if (orientation == 2 || orientation == 3) {
      uint32_t* p = reinterpret_cast<uint32_t*>(r->pixels.data());
      // Reversing the whole run of pixels swaps rows and columns at once: the last pixel becomes
      // the first, which is a turn of 180 degrees.
      std::reverse(p, p + r->pixels.size() / 4);
    }
    if (colourRaster)
      StorePageImage();
    else
      StoreMonoPageImage();
  }
  // Counts the page even when nothing was stored, so StartPage sees a new number next time.
  ++pageNumber;
  lastStartedPage = 0;
  orientationChanged = 0;
  ReleaseFonts();
  fontSettings = {};
  // Cleared with ReleaseFonts, so that no pointer to a released font is kept.
  currentFont = nullptr;
  doubleByteText = halfWidthOff = fixedAdvanceOff = 0;
}

// ---------------------------------------------------------------- handlers

int HandlePaper(CPrintDataAnalyzer& a, Cursor&, const std::string& item, const CommandRow&) {
  a.ParseParams(item, 'p');
  // The code stands right after a prefix of four characters. Code -1 means a free size:
  // "-1;4000;6000" after the prefix gives width 4000 and height 6000, taken as dots without
  // scaling.
  const int32_t code = ParamValue(Part(item, 4, 2));
  int32_t width, height;
  if (code == -1) {
    const size_t semi = item.find(';', 7);
    if (semi == std::string::npos) return 1;
    const size_t end = item.find("psE", semi + 1);
    width = ParamValue(Part(item, 7, semi - 7));
    height = ParamValue(Part(item, semi + 1, end == std::string::npos ? std::string::npos : end - semi - 1));
    a.paperRotated = 0;
  } else {
    const Paper* paper = nullptr;
    for (const Paper& p : kPapers)
      if (p.code == code) paper = &p;
    // An unknown code counts as handled and keeps the present paper.
    if (!paper) return 1;
    width = paper->width;
    height = paper->height;
    // Scaled by the resolution in force now, so the unit command has to come before the paper.
    // Halving drops a remainder: 5665 becomes 2832.
    if (a.dpi == 300) {
      width /= 2;
      height /= 2;
    } else if (a.dpi == 1200) {
      width *= 2;
      height *= 2;
    }
  }
  a.SetPageExtent(width, height);
  return 1;
}

int HandleUnit(CPrintDataAnalyzer& a, Cursor&, const std::string& item, const CommandRow&) {
  a.ParseParams(item, 'm');
  const size_t dot = item.find('.');
  if (dot == std::string::npos) return 1;
  const int32_t v = ParamValue(Part(item, dot + 1, 2));
  // The two digits after the point are in units of 1/7200 inch: 12 gives 600 dpi and 24 gives 300.
  // Zero or less keeps the resolution, which also avoids dividing by zero.
  if (v > 0) a.dpi = 7200 / v;
  return 1;
}

int HandleOrientation(CPrintDataAnalyzer& a, Cursor&, const std::string& item, const CommandRow&) {
  a.ParseParams(item, 'p');
  const int32_t v = ParamValue(Part(item, 4, 1));
  const bool wasUpright = a.orientation == 0 || a.orientation == 2;
  const bool wasTurned = a.orientation == 1 || a.orientation == 3;
  // Only a change between upright (0, 2) and turned (1, 3) swaps the paper sides. A step from 0 to
  // 2 leaves them, and the pixels are reversed at the page end instead.
  if ((wasUpright && (v == 1 || v == 3)) || (wasTurned && (v == 0 || v == 2))) a.orientationChanged = 1;
  a.orientation = v;
  return 1;
}

int HandlePageStart(CPrintDataAnalyzer& a, Cursor&, const std::string& item, const CommandRow&) {
  // The result is dropped, as a raster that cannot be made already stops the run through
  // stopRequested.
  a.StartPageCommand(item, false);
  return 1;
}

int HandleMode(CPrintDataAnalyzer& a, Cursor&, const std::string& item, const CommandRow&) {
  a.ParseParams(item, 'm');
  // Switches interpreting off, on 2 in mono and on a nonzero value in colour. StartPage switches
  // it on again, and EndPage stores no page while it is off.
  if (a.monoLanguage ? a.params[0] == 2 : a.params[0] != 0) a.interpreting = 0;
  return 1;
}

int HandleDepth(CPrintDataAnalyzer& a, Cursor&, const std::string& item, const CommandRow&) {
  // Comes before ParseParams because starting a page parses a token of its own and would overwrite
  // this command's parameters.
  a.EmitResolutionCommand();
  a.ParseParams(item, 'p');
  // The first such command of a page decides; later ones on the same page are ignored. Values
  // other than 1 and 2 keep the present choice.
  if (a.lastDepthPage == a.pageNumber) return 1;
  a.lastDepthPage = a.pageNumber;
  if (a.params[0] == 2) a.colourRaster = 1;
  if (a.params[0] == 1) a.colourRaster = 0;
  return 1;
}

int HandleTint(CPrintDataAnalyzer& a, Cursor&, const std::string& item, const CommandRow&) {
  a.ParseParams(item, 'a');
  a.SetTintBlock(a.params[0], a.params[1]);
  return 1;
}

int HandleColourAdjust(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow&) {
  // Read and dropped: colour adjustment does not change pages here.
  a.ParseParams(item, 'c');
  // The block still has to be read, so that the cursor moves past its data to the next command.
  a.ReadBlock(cur, a.params[0]);
  return 1;
}

int HandleInputGamma(CPrintDataAnalyzer& a, Cursor&, const std::string& item, const CommandRow&) {
  // The parameters are parsed and not used, and the command counts as handled.
  a.ParseParams(item, 'c');
  return 1;
}

}  // namespace zv::analyser
