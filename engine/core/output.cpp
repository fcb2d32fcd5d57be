// Band output: surface sizing, the band loops, band runs, what BandEnd sends,
// attribute run tags, alpha arithmetic and the alpha-blending calls.
#include <cstring>
#include <typeinfo>

#include "engine/core/band_commands.h"
#include "engine/core/immd.h"
#include "engine/core/internal.h"
#include "engine/core/layer.h"
#include "engine/core/output.h"
#include "engine/core/rop.h"
#include "engine/core/span_paint.h"

namespace immd {

// ------------------------------------------------------------- surface sizing

void FreeBandSurface(Heap& heap, BandSurface& s) {
  // pixels and paintMain own the room. paint is an alias of paintMain or of a black-and-white
  // run's own state, so it is nulled without a Free. SizeBandSurface tests the first two to decide
  // whether the room can be used again.
  heap.Free(s.pixels);
  heap.Free(s.paintMain);
  s.pixels = nullptr;
  s.paintMain = nullptr;
  s.paint = nullptr;
}

// Fits the surface to the page's bands. With size and space unchanged the room is reused, old
// pixels and all, since clearing belongs to the run of each band; otherwise the old room goes back
// before the new is asked for, so a failure leaves no surface.
ImmdStatus SizeBandSurface(ImmdEngine* e, int32_t width, int32_t rows, int32_t space, int32_t pageKind) {
  BandSurface& s = e->bands->surface;
  Heap& h = e->heap;
  const int32_t w = FullWidthKind(pageKind) ? width + 1 : width;
  // Rows are padded to 8 bytes. A width of 5 gives (20 + 7) & ~7 = 24 bytes, 6 words, in 32-bit
  // form and (5 + 7) & ~7 = 8 bytes, 2 words, in 8-bit form.
  const int64_t rowBytes = ((space == 1 ? static_cast<int64_t>(w) : 4 * static_cast<int64_t>(w)) + 7) & ~int64_t{7};
  const bool keep = s.pixels && s.paintMain && s.space == space && s.width == w && s.rows == rows;
  if (!keep) {
    FreeBandSurface(h, s);
    const uint64_t bytes = static_cast<uint64_t>(rowBytes) * static_cast<uint64_t>(rows);
    if (bytes > SIZE_MAX / 2) return IMMD_NO_MEMORY;
    s.pixels = static_cast<uint32_t*>(h.Alloc(static_cast<size_t>(bytes)));
    s.paintMain = static_cast<BandPaintState*>(h.Alloc(sizeof(BandPaintState)));
    if (!s.pixels || !s.paintMain) {
      FreeBandSurface(h, s);
      return IMMD_NO_MEMORY;
    }
  }
  s.paint = s.paintMain;
  s.width = w;
  s.rows = rows;
  s.space = space;
  s.rowWords = static_cast<int32_t>(rowBytes / 4);
  s.pageKind = pageKind;
  s.attributes[0] = e->bands->attributes[0];
  s.attributes[1] = e->bands->attributes[1];
  s.attributes[2] = e->bands->attributes[2];
  BandPaintState& p = *s.paintMain;
  if (space == 0) {
    p.imageAttributeWord = static_cast<uint32_t>(s.attributes[0]) << 24;
    p.fillAttributeWord = static_cast<uint32_t>(s.attributes[1]) << 24;
    p.bitmapAttributeWord = static_cast<uint32_t>(s.attributes[2]) << 24;
    p.whiteWord = (static_cast<uint32_t>(s.attributes[1]) << 24) | 0xFFFFFF;
  }
  // The reset functions leave quantization alone, so the value set here outlasts them; RunBand
  // copies it by hand into the separate state of a black-and-white run.
  p.quantization = e->bands->quantization;
  e->bands->bitmapWidth = w;
  return IMMD_OK;
}

// ------------------------------------------------------------------ reset

namespace {

void CommonReset(BandSurface& s, BandPaintState& p) {
  p.tileBits = nullptr;
  p.tileWidth = p.tileHeight = p.tileRowUnits = 0;
  p.tileKind = 0;
  p.tileRowOrigin = 0;
  p.imageOpaque = 1;
  p.tileOpaque = 1;
  p.scaleX = p.scaleY = 0x10000;
  p.phaseX = p.phaseY = 0;
  p.bitPhase = 0;
  p.palette = nullptr;
  p.paletteCount = 0;
  // The box starts inside out: for 100 by 50 pixels the columns run from 99 to 0 and the rows from
  // 49 to 0. The x0 <= x1 and y0 <= y1 tests in BandEnd take that for an empty box.
  p.paintedBox = {s.width - 1, 0, s.rows - 1, 0};
  p.imageBox = p.paintedBox;
  p.alphaMode = 0;
  p.constAlpha = 255;
  p.fillAlphaTable = DefaultBlendDesc();
  p.imageAlphaTable = DefaultBlendDesc();
  p.ropCode = 0xA8;
  p.rop2Code = 0xA8;
}

}  // namespace

// Sets the state alone; pixels, painted and content stay as they are. It has to run before a
// 32-bit clear, because the clear reads whiteWord from this state.
void ResetPaintState32(BandSurface& s, BandPaintState& p) {
  CommonReset(s, p);
  p.tileUnit = 4;
  p.smoothing = 0x400000;
  p.imageAttributeWord = static_cast<uint32_t>(s.attributes[0]) << 24;
  p.fillAttributeWord = static_cast<uint32_t>(s.attributes[1]) << 24;
  p.bitmapAttributeWord = static_cast<uint32_t>(s.attributes[2]) << 24;
  p.whiteWord = (static_cast<uint32_t>(s.attributes[1]) << 24) | 0xFFFFFF;
  p.rop = ropTable32[0xA8];
  p.rop2 = ropTable32[0xA8];
  p.imageColor = 0x000000;
  p.imageBackColor = 0xFFFFFF;
  p.patternColor = 0x000000;
  p.patternBackColor = 0xFFFFFF;
  p.imageAlphaColor = 0x00000000;
  p.imageAlphaBackColor = 0x00FFFFFF;
  p.patternAlphaColor = 0x00000000;
  p.patternAlphaBackColor = 0x00FFFFFF;
}

void ResetPaintState8(BandSurface& s, BandPaintState& p) {
  CommonReset(s, p);
  p.tileUnit = 1;
  p.smoothing = 64;
  p.rop8 = ropTable8[0xA8];
  p.rop8b = ropTable8[0xA8];
  p.imageGrey = 0;
  p.imageBackGrey = 255;
  p.patternGrey = 0;
  p.patternBackGrey = 255;
  p.imageAlphaGrey = 0;
  p.imageAlphaBackGrey = 255;
  p.patternAlphaGrey = 0;
  p.patternAlphaBackGrey = 255;
  p.imageAlphaGreyA = p.imageAlphaBackGreyA = p.patternAlphaGreyA = p.patternAlphaBackGreyA = 0;
}

namespace {

void ClearPixels32(BandSurface& s) {
  // The rows are contiguous: one word fill of all of them (stores only).
  const uint32_t w = s.paint->whiteWord;
  if (s.rows <= 0 || s.rowWords <= 0) return;
  paint::FillWords(s.pixels, w, s.rows * s.rowWords);
}

void ClearPixels8(BandSurface& s) {
  std::memset(s.pixels, 255, static_cast<size_t>(s.rows) * static_cast<size_t>(s.rowWords) * 4);
}

// Only what lies right of the band's width in every row (the part that a
// rectangle over the whole width leaves alone).
void ClearPadding32(BandSurface& s) {
  const uint32_t w = s.paint->whiteWord;
  const size_t row = static_cast<size_t>(s.rowWords);
  const size_t from = s.width < 0 ? 0 : static_cast<size_t>(s.width);
  if (from >= row) return;
  for (int32_t y = 0; y < s.rows; ++y) {
    uint32_t* r = s.pixels + static_cast<size_t>(y) * row;
    for (size_t i = from; i < row; ++i) r[i] = w;
  }
}

void ClearPadding8(BandSurface& s) {
  const size_t stride = static_cast<size_t>(s.rowWords) * 4;
  const size_t from = s.width < 0 ? 0 : static_cast<size_t>(s.width);
  if (from >= stride) return;
  auto* bytes = reinterpret_cast<uint8_t*>(s.pixels);
  for (int32_t y = 0; y < s.rows; ++y) std::memset(bytes + static_cast<size_t>(y) * stride + from, 255, stride - from);
}

}  // namespace

void ResetBand32(BandSurface& s) {
  ResetPaintState32(s, *s.paint);
  s.painted = 0;
  s.content = 0;
  ClearPixels32(s);
}

void ResetBand8(BandSurface& s) {
  ResetPaintState8(s, *s.paint);
  s.painted = 0;
  s.content = 0;
  ClearPixels8(s);
}

// ---------------------------------------------------------------- band runs

namespace {

// Commands that only set the paint state (they neither paint nor read the
// band's pixels).
bool SetsStateOnly(const CBandCommand* c) {
  // typeid compares the exact dynamic type, so a class derived from one of these is not matched. A
  // state command left off the list merely brings the clearing forward; a command that touches
  // pixels must stay off it, or it would meet the previous band's pixels.
  const std::type_info& t = typeid(*c);
  return t == typeid(CCodeSeparatorCommand) || t == typeid(CPageSpaceCommand) || t == typeid(CLogicalFuncCommand) ||
         t == typeid(CColorCommand) || t == typeid(CPutPatternCommand) || t == typeid(CBackgroundCommand) ||
         t == typeid(CClearPatternCommand) || t == typeid(CPutIndexColorCommand) || t == typeid(CBitPhaseCommand) ||
         t == typeid(CScalePhaseCommand) || t == typeid(CAlphaBlendCommand) ||
         t == typeid(CConstAlphaBlendCommand) || t == typeid(CAlphaBlendTableCommand);
}

// Runs a list on a band (form 0: 32-bit, 1: 8-bit, 2: black-and-white).
// With clear set, the band's pixels are made white before the first command
// that paints or reads them (the state commands before it run first): when
// that command is a rectangle that writes every pixel of the band whatever
// was there, only the row padding right of the band's width is made white.
// A run that ends before such a command still leaves a white band.
uint16_t RunCommands(BandCommandList* list, BandSurface& s, int form, bool clear) {
  uint16_t result = 0;
  bool stop = false;
  list->ForEach([&](CBandCommand* c) {
    // The callback returns nothing and so cannot end the walk itself; after a stop the commands
    // that follow are passed over here.
    if (stop) return;
    if (clear && !SetsStateOnly(c)) {
      clear = false;
      const auto* rect = typeid(*c) == typeid(CRectangleCommand) ? static_cast<const CRectangleCommand*>(c) : nullptr;
      const bool covers = form != 2 && rect && rect->CoversBand(s, form);
      if (form == 0) {
        covers ? ClearPadding32(s) : ClearPixels32(s);
      } else {
        covers ? ClearPadding8(s) : ClearPixels8(s);
      }
    }
    const uint16_t r = form == 0 ? c->Exec32(s) : (form == 1 ? c->Exec8(s) : c->ExecMono(s));
    if (r == 0) return;
    stop = true;
    // kExecStop ends the list without being an error and is reported as 0; other nonzero values go
    // back to RunRange as the band's failure.
    result = r == kExecStop ? 0 : r;
  });
  if (clear) form == 0 ? ClearPixels32(s) : ClearPixels8(s);
  return result;
}

// The paint state and flags of a band about to run; its pixels are cleared
// by the run (RunCommands).
void StartBand32(BandSurface& s) {
  ResetPaintState32(s, *s.paint);
  s.painted = 0;
  s.content = 0;
}
void StartBand8(BandSurface& s) {
  ResetPaintState8(s, *s.paint);
  s.painted = 0;
  s.content = 0;
}

uint16_t RunBand(ImmdEngine* e, uint16_t outNumber, CBandRecord* record, const ImmdPaintContext& pc) {
  if (pc.pageKind == 0 || pc.pageKind == 1) return 0;
  BandCommandList* list = record->list;
  BuildTermination(e->heap, list);  // the run goes on without it when memory fails
  list->bandNumber = outNumber;
  BandSurface& s = e->bands->surface;
  s.bandNumber = outNumber;
  // With the layer option a band without drawing still counts as drawn on, because BandEnd may
  // composite the layer over its pixels, which must then be white rather than left from another
  // band.
  const bool draws = list->hasDrawing || (e->optionFlags & IMMD_OPT_BAND_LAYER);
  if (pc.space == 1) {
    s.paint = s.paintMain;
    if (draws) {
      StartBand8(s);
    } else {
      // Nothing is drawn: the band must not be sent with another band's pixels.
      s.painted = 0;
      s.content = 0;
    }
    return RunCommands(list, s, 1, draws);
  }
  if ((e->optionFlags & IMMD_OPT_MONO_BANDS) && record->monoFlag) {
    BandPaintState* mono = static_cast<BandPaintState*>(e->heap.Alloc(sizeof(BandPaintState)));
    if (!mono) return IMMD_NO_MEMORY;
    mono->quantization = e->bands->quantization;
    s.paint = mono;
    // Width 100 gives (100 + 7) / 8 = 13, times 2 = 26 words a row, against 100 in 32-bit form, so
    // the run fits in the same pixels. The clears and BandEnd use this smaller value.
    s.rowWords = ((s.width + 7) / 8) * 2;
    if (draws) {
      StartBand8(s);
    } else {
      s.painted = 0;
      s.content = 0;
    }
    const uint16_t st = RunCommands(list, s, 2, draws);
    // Back to the 32-bit row length, by the same rounding as SizeBandSurface (width 5 gives 6
    // words). s.paint then leaves the temporary state before that is freed, so it is not left
    // pointing at freed memory.
    s.rowWords = (s.width + 1) & ~1;
    s.paint = s.paintMain;
    e->heap.Free(mono);
    return st;
  }
  s.paint = s.paintMain;
  if (draws) {
    StartBand32(s);
  } else {
    s.painted = 0;
    s.content = 0;
  }
  return RunCommands(list, s, 0, draws);
}

void FreeRange(ImmdEngine* e, int32_t first, int32_t last) {
  for (int32_t i = first; i <= last; ++i) {
    CBandRecord* r = e->bands->GetRecord(i);
    r->FreeList(e->heap);
    FreeBandBuffers(e->heap, r);
  }
}

// Runs the bands first to last, clamped to the page, then frees the lists and buffers of the whole
// range, including those of bands that an early end left unrun. Calling it again after a failure
// therefore cannot send them.
ImmdStatus RunRange(ImmdEngine* e, int32_t first, int32_t last) {
  ImmdPaintContext& pc = e->page->ctx;
  const int32_t count = pc.bandCount;
  if (last > count - 1) last = count - 1;
  if (first < 0) first = 0;
  if (first > last) return IMMD_OK;
  ImmdStatus result = IMMD_OK;
  bool retried = false;
  const bool reverse = pc.reverse != 0;
  for (int32_t k = 0; k <= last - first; ++k) {
    // In reverse order the last band goes first and out counts from the page's other end: of 10
    // bands, a range of 2 to 4 runs as 4, 3, 2 and is numbered 5, 6, 7. The host sees rising
    // numbers either way.
    const int32_t index = reverse ? last - k : first + k;
    CBandRecord* r = e->bands->GetRecord(index);
    if (!r->list) continue;
    if (!r->list->hasBandEnd) {
      if (BuildBandEnd(e->heap, r->list) == IMMD_OK) r->list->hasBandEnd = true;
    }
    const uint16_t out = static_cast<uint16_t>(reverse ? count - 1 - index : index);
    const uint16_t st = RunBand(e, out, r, pc);
    if (st == 0) continue;
    if (result == IMMD_OK) result = st;
    // After a host failure the bands not yet run still go out once; any other
    // failure, or a second host failure, ends the loop.
    if (st == IMMD_HOST_FAILED && !retried) {
      retried = true;
      continue;
    }
    break;
  }
  FreeRange(e, first, last);
  return result;
}

}  // namespace

ImmdStatus RunBandWindow(ImmdEngine* e) {
  const ImmdPaintContext& pc = e->page->ctx;
  return RunRange(e, pc.touchedFirst, pc.touchedLast);
}

// With the layer option, bands that nothing was drawn on need a list too, since it is the list's
// BandEnd that composites the layer and sends the band. Otherwise the touched range is enough.
ImmdStatus RunPageEndBands(ImmdEngine* e) {
  ImmdPaintContext& pc = e->page->ctx;
  if (e->optionFlags & IMMD_OPT_BAND_LAYER) {
    for (int32_t i = 0; i < pc.bandCount; ++i) {
      CBandRecord* r = e->bands->GetRecord(i);
      if (!r->list) {
        if (ImmdStatus st = r->CreateList(e->heap, static_cast<uint16_t>(i), &pc)) {
          FreeRange(e, 0, pc.bandCount - 1);
          return st;
        }
      }
    }
    return RunRange(e, 0, pc.bandCount - 1);
  }
  return RunRange(e, pc.touchedFirst, pc.touchedLast);
}

// --------------------------------------------------------------- BandEnd

int32_t tagAttributeRuns(int32_t rowWords, int32_t rows, uint32_t* bits, int32_t y0, int32_t y1, int32_t x0,
                         int32_t x1) {
  // The tags go into the pixels themselves, so this belongs after all painting. Rows outside the
  // box and rows found white get 0x20 in their first word; the other rows are cut into runs that
  // together cover the whole row. A box without rows leaves the band untagged.
  if (y1 < y0) return 0;
  auto isWhite = [](uint32_t p) { return (p & 0xFFFFFF) == 0xFFFFFF; };
  auto tag = [&](uint32_t* row, int32_t start, int32_t n) {
    if (n <= 0) return;
    // A run of 3 puts 0x06 in the top byte of its first word. From 4 on, the top byte gets 0x10
    // and the length replaces the run's second word: a run of 5 leaves 0x10 in the first and 5 in
    // the second.
    if (n <= 3) {
      row[start] |= static_cast<uint32_t>(n * 2) << 24;
    } else {
      row[start] |= 0x10u << 24;
      if (start + 1 < rowWords) row[start + 1] = static_cast<uint32_t>(n);
    }
  };
  for (int32_t y = 0; y < rows; ++y)
    if (y < y0 || y > y1) bits[static_cast<size_t>(y) * rowWords] |= 0x20u << 24;
  int32_t found = 0;
  for (int32_t y = y0; y <= y1 && y < rows; ++y) {
    uint32_t* row = bits + static_cast<size_t>(y) * rowWords;
    int32_t start = 0;
    // Columns left of the box are taken as white without being read and are counted in from the
    // start: with x0 = 3 and the first other colour at column 5, the white run is tagged at column
    // 0 with length 5.
    int32_t len = x0;
    uint32_t pix = row[0];
    bool allWhite = true;
    // Walk the box; pixels are compared before any tag overwrites them.
    for (int32_t x = x0; x <= x1; ++x) {
      const uint32_t p = row[x];
      if (allWhite) {
        if (isWhite(p)) {
          ++len;
          continue;
        }
        allWhite = false;
        found = -1;
        // The white columns so far form a run of their own when there are any.
        if (len > 0) tag(row, start, len);
        start = x;
        len = 1;
        pix = p;
        continue;
      }
      // Whole words are compared here, so equal colours with different attribute bytes fall into
      // separate runs; the white test above looks at the colour alone.
      if (p == pix) {
        ++len;
      } else {
        tag(row, start, len);
        start = x;
        len = 1;
        pix = p;
      }
    }
    // For 10 words a row and x1 = 6 this is 3, columns 7 to 9. They are taken as white: a last run
    // that is white absorbs them, another last run leaves them as a run of their own.
    const int32_t rest = rowWords - 1 - x1;
    if (allWhite) {
      row[0] |= 0x20u << 24;
      continue;
    }
    if (rest > 0 && isWhite(pix)) {
      tag(row, start, len + rest);
    } else {
      tag(row, start, len);
      if (rest > 0) tag(row, x1 + 1, rest);
    }
  }
  return found;
}

namespace {

uint16_t CallHost(BandSurface& s, uint16_t kind, uint32_t length, int32_t* box) {
  if (!s.callback) return 0;
  const int32_t r = s.callback(kind, s.bandNumber, s.pixels, length, s.userData, box);
  return r == IMMD_HOST_FAILURE ? IMMD_HOST_FAILED : 0;
}

}  // namespace

namespace {
// Lays the layer over the band before BandEnd decides whether to send it. When the layer reports
// that it painted, painted must be set and the box widened, or a band without drawing of its own
// would be dropped.
void ApplyLayer(BandSurface& s, bool eightBit) {
  if (!(s.optionFlags & IMMD_OPT_BAND_LAYER) || !s.layer) return;
  BandBox box{};
  const int done = eightBit ? s.layer->Composite8(s.width, s.rows, s.rowWords, reinterpret_cast<uint8_t*>(s.pixels),
                                                  s.bandNumber, &box)
                            : s.layer->Composite32(s.width, s.rows, s.rowWords, s.pixels, s.bandNumber, &box);
  if (!done) return;
  paint::Widen(s.paint->paintedBox, box.x0, box.x1, box.y0, box.y1);
  s.content |= kContentGraphics;
  s.painted = 1;
}
}  // namespace

namespace {

// Whether the band holds a word w with (w & mask) != mask. The painted and
// image boxes (in words) are looked at first, where the paint is; the rest of
// the band only when they are all white, so the answer never depends on the
// boxes.
bool AnyNotWhite(const BandSurface& s, const BandBox& painted, const BandBox& image, int32_t unit, uint32_t mask) {
  const size_t row = static_cast<size_t>(s.rowWords);
  const uint32_t* px = s.pixels;
  BandBox b = painted;
  paint::Widen(b, image.x0, image.x1, image.y0, image.y1);
  if (b.x0 < 0) b.x0 = 0;
  if (b.y0 < 0) b.y0 = 0;
  b.x0 /= unit;
  // 8-bit bands pass unit 4, so pixel columns 5 to 10 become words 1 to 2. A negative x1 is kept
  // negative by hand, because -1 / 4 truncates to 0 and would turn an empty box into word 0.
  b.x1 = b.x1 < 0 ? -1 : b.x1 / unit;
  if (b.x1 > s.rowWords - 1) b.x1 = s.rowWords - 1;
  if (b.y1 > s.rows - 1) b.y1 = s.rows - 1;
  if (b.x0 <= b.x1 && b.y0 <= b.y1) {
    for (int32_t y = b.y0; y <= b.y1; ++y) {
      const uint32_t* r = px + static_cast<size_t>(y) * row;
      uint32_t all = mask;
      for (int32_t x = b.x0; x <= b.x1; ++x) all &= r[x];
      if ((all & mask) != mask) return true;
    }
  }
  const size_t n = static_cast<size_t>(s.rows) * row;
  for (size_t i = 0; i < n; ++i)
    if ((px[i] & mask) != mask) return true;
  return false;
}

}  // namespace

// The layer comes first because it can turn an unpainted band into one worth sending. Bands still
// unpainted, or white throughout, are dropped without a call to the host.
uint16_t CBandEndCommand::Exec32(BandSurface& s) {
  BandPaintState& p = *s.paint;
  ApplyLayer(s, false);
  if (!s.painted) return 0;
  bool send = false;
  if (s.optionFlags & IMMD_OPT_RUN_TAGS) {
    paint::Widen(p.paintedBox, p.imageBox.x0, p.imageBox.x1, p.imageBox.y0, p.imageBox.y1);
    if (p.paintedBox.x0 <= p.paintedBox.x1 && p.paintedBox.y0 <= p.paintedBox.y1)
      send = tagAttributeRuns(s.rowWords, s.rows, s.pixels, p.paintedBox.y0, p.paintedBox.y1, p.paintedBox.x0,
                              p.paintedBox.x1) == -1;
  } else {
    send = AnyNotWhite(s, p.paintedBox, p.imageBox, 1, 0xFFFFFF);
  }
  if (!send) return 0;
  uint16_t kind = IMMD_BAND_32;
  if (s.optionFlags & IMMD_OPT_KIND_BY_CONTENT) {
    // content is a set of bits compared as a whole: a band with a single kind of content gets that
    // kind, a mixture stays IMMD_BAND_32.
    if (s.content == kContentImage) kind = IMMD_BAND_IMAGES;
    else if (s.content == kContentGraphics) kind = IMMD_BAND_GRAPHICS;
    else if (s.content == kContentBitmap) kind = IMMD_BAND_BITMAPS;
  }
  int32_t box[4];
  if (FullWidthKind(s.pageKind)) {
    box[0] = 0;
    box[1] = 0;
    box[2] = s.rowWords - 1;
    box[3] = s.rows - 1;
  } else {
    // This replaces a kind picked by content. The box goes out as x0, y0, x1, y1, not in the x0,
    // x1, y0, y1 order that Widen takes.
    kind = IMMD_BAND_BOXED;
    box[0] = p.paintedBox.x0;
    box[1] = p.paintedBox.y0;
    box[2] = p.paintedBox.x1;
    box[3] = p.paintedBox.y1;
  }
  return CallHost(s, kind, static_cast<uint32_t>(s.rows) * static_cast<uint32_t>(s.rowWords) * 4, box);
}

uint16_t CBandEndCommand::Exec8(BandSurface& s) {
  ApplyLayer(s, true);
  if (!s.painted) return 0;
  // A word holds four pixels, so all 32 bits must be set for white. The box sent below counts
  // padding as pixels: width 5 has 2 words a row and a last column of 7.
  const bool send = AnyNotWhite(s, s.paint->paintedBox, s.paint->imageBox, 4, 0xFFFFFFFFu);
  if (!send) return 0;
  int32_t box[4] = {0, 0, s.rowWords * 4 - 1, s.rows - 1};
  return CallHost(s, IMMD_BAND_32, static_cast<uint32_t>(s.rows) * static_cast<uint32_t>(s.rowWords) * 4, box);
}

uint16_t CBandEndCommand::ExecMono(BandSurface& s) {
  if (!s.painted) return 0;
  int32_t box[4] = {0, 0, s.rowWords - 1, s.rows - 1};
  return CallHost(s, IMMD_BAND_MONO, static_cast<uint32_t>(s.rows) * static_cast<uint32_t>(s.rowWords) * 4, box);
}

// ------------------------------------------------------------ alpha blending

uint8_t blendValue8(uint8_t* outAlpha, uint32_t s, uint32_t sa, uint32_t d, uint32_t da) {
  // A transparent side leaves the other unchanged, alpha included. Past these two tests both
  // alphas are nonzero, which the division by A relies on.
  if (sa == 0) {
    *outAlpha = static_cast<uint8_t>(da);
    return static_cast<uint8_t>(d);
  }
  if (da == 0) {
    *outAlpha = static_cast<uint8_t>(sa);
    return static_cast<uint8_t>(s);
  }
  const uint32_t t = 255 - sa;
  // Times 257 and then >> 16 stands in for a division by 255. With s = 200, sa = 128, d = 100 and
  // da = 255: 127 * 100 + 200 * 128 = 38300, times 257 = 9843100, plus 0x8000 and shifted gives
  // 150.
  const uint32_t L = (t * d + s * sa) * 257;
  uint32_t v;
  if (da == 255) {
    *outAlpha = 255;
    v = (L + 0x8000) >> 16;
  } else {
    // The combined alpha, rounded: da = 128 and sa = 128 give (4177792 + 8388480 + 32768) >> 16 =
    // 192. As sa is at least 1 here, so is A.
    const uint32_t A = (da * t * 257 + sa * 0xFFFF + 0x8000) >> 16;
    *outAlpha = static_cast<uint8_t>(A);
    v = ((L / A) * 255 + 0x8000) >> 16;
  }
  // A small A can push the quotient past 255 (s = d = 200 with both alphas 1 does), and the cast
  // alone would wrap.
  return static_cast<uint8_t>(v > 255 ? 255 : v);
}

uint32_t blendPixel32(uint8_t* outAlpha, uint32_t src, uint32_t sa, uint32_t dst, uint32_t da, uint32_t attribute) {
  uint32_t result;
  if (sa == 0) {
    *outAlpha = static_cast<uint8_t>(da);
    result = dst;
  } else if (da == 0) {
    *outAlpha = static_cast<uint8_t>(sa);
    result = src;
  } else {
    result = 0;
    for (int i = 0; i < 3; ++i) {
      const uint8_t v = blendValue8(outAlpha, (src >> (8 * i)) & 0xFF, sa, (dst >> (8 * i)) & 0xFF, da);
      result |= static_cast<uint32_t>(v) << (8 * i);
    }
  }
  return (result & 0xFFFFFF) | (attribute & 0xFF000000u);
}

ImmdStatus IMMDAlphaBlend(int16_t mode, ImmdEngine* e) {
  if (!e || !e->page) return IMMD_BAD_ARGUMENT;
  ImmdPaintContext& pc = e->page->ctx;
  pc.alphaMode = (e->optionFlags & IMMD_OPT_ALPHA) ? static_cast<uint8_t>(mode & 0xFF) : 0;
  e->bands->alphaMode = mode;
  // The first use of mode 1 switches the black-and-white form off for the records of a 32-bit
  // page, because RunBand takes that form only while monoFlag is set. alphaUsed keeps the walk
  // from being repeated.
  if (mode == 1 && !e->alphaUsed) {
    e->alphaUsed = 1;
    if (pc.space == 0)
      for (int32_t i = 0; i < e->bands->recordCount; ++i) e->bands->GetRecord(i)->monoFlag = 0;
  }
  return IMMD_OK;
}

ImmdStatus IMMDSetConstAlphaBlend(uint16_t alpha, ImmdEngine* e) {
  if (!e || !e->page || alpha >= 256) return IMMD_BAD_ARGUMENT;
  Top(e)->constAlpha = static_cast<uint8_t>(alpha);
  e->page->ctx.constAlpha = static_cast<uint8_t>(alpha);
  return IMMD_OK;
}

ImmdStatus IMMDSetAlphaBlendTable(const ImmdBlendRange* ranges, uint8_t value, int16_t which, ImmdEngine* e) {
  if (!e) return IMMD_BAD_ARGUMENT;
  // Without a page there is no state to set.
  if (!e->page) return IMMD_OK;
  ImmdPaintContext& pc = e->page->ctx;
  ImmdGState& g = *Top(e);
  BlendDesc& d = which ? pc.imageRange : pc.fillRange;
  if (ranges) {
    d = BlendDescFrom(*ranges, value);
    (which ? g.imageRangeValue : g.fillRangeValue) = value;
    (which ? pc.imageRangeValue : pc.fillRangeValue) = value;
  } else {
    // Without ranges the value alone returns to 255; the other fields of d stay as last set.
    d.value = 255;
    (which ? g.imageRangeValue : g.fillRangeValue) = 255;
    (which ? pc.imageRangeValue : pc.fillRangeValue) = 255;
  }
  return IMMD_OK;
}

}  // namespace immd
