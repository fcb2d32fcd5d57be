// Band table, band records with their state emitters, deferred release, and
// the pattern, palette and image-cache tables.
#include "engine/core/band_table.h"

#include <cstring>

#include "engine/core/band_commands.h"
#include "engine/core/engine.h"

namespace immd {

// Gives the range that excludes nothing: low 0 and high 255 on the three channels, with value 255.
// Init stores it in both ranges of a band record, so a context that asks for this same range
// causes no table command.
BlendDesc DefaultBlendDesc() {
  BlendDesc d{};
  for (int i = 0; i < 3; ++i) {
    d.low[i] = 0;
    d.high[i] = 255;
  }
  d.value = 255;
  return d;
}

// Each range word packs both limits, the low one in its low byte and the high one in the next
// byte. A word of 0xC040 gives low 0x40 and high 0xC0.
BlendDesc BlendDescFrom(const ImmdBlendRange& r, uint8_t value) {
  BlendDesc d{};
  for (int i = 0; i < 3; ++i) {
    d.low[i] = static_cast<uint8_t>(r.range[i] & 0xFF);
    d.high[i] = static_cast<uint8_t>(r.range[i] >> 8);
  }
  d.value = value;
  return d;
}

// A null on either side counts as different, even when both are null. Comparing raw bytes works
// because the struct holds only uint8_t members and so has no padding.
bool SameBlendDesc(const BlendDesc* a, const BlendDesc* b) {
  if (!a || !b) return false;
  return std::memcmp(a, b, sizeof(BlendDesc)) == 0;
}

// ------------------------------------------------------------------ band record

void CBandRecord::Init(int32_t top) {
  // This also nulls the list, the deferred blocks and the three run buffers without freeing them,
  // so a caller must have freed or saved those pointers first, as CreateList does.
  std::memset(this, 0, sizeof *this);
  // The values from here on must match the paint state a band run starts with. The emitters send
  // only what differs from the record, so a wrong default would suppress a command the band needs.
  rop = 168;
  patternBackground = 1;
  imageBackground = 1;
  topRow = top;
  imageColor0 = 0x000000;
  imageColor1 = 0xFFFFFF;
  patternColor0 = 0x000000;
  patternColor1 = 0xFFFFFF;
  patternId = 0;
  paletteId = -1;
  // The flag starts set, and the methods here only clear it: EmitFillState on a change of alpha
  // mode, UpdateMonoFlag on coloured patterns.
  monoFlag = 1;
  alphaMode = 0;
  constAlpha = 255;
  fillRange = DefaultBlendDesc();
  imageRange = DefaultBlendDesc();
  imageAlphaColor0 = 0x00000000;
  imageAlphaColor1 = 0x00FFFFFF;
  patternAlphaColor0 = 0x00000000;
  patternAlphaColor1 = 0x00FFFFFF;
}

// Makes the band's list on first use and resets the recorded state to match it. The list is
// created before any field changes, so running out of memory leaves the record as it was.
ImmdStatus CBandRecord::CreateList(Heap& heap, uint16_t bandIndex, ImmdPaintContext* pc) {
  if (list) return IMMD_OK;
  BandCommandList* made = CreateCommandList(heap, pc->pageKind, pc->space, bandIndex);
  if (!made) return IMMD_NO_MEMORY;
  // Every run of a list starts from the default paint state, so a new list
  // (after the band's earlier list ran) starts from the default state too:
  // the state fields go back to their first values. The band's buffers and
  // its black-and-white flag (cleared for the whole page by some calls) stay.
  DeferredBlock* keepDeferred = deferred;
  HorizontalRunBuffer* keepH = hruns;
  VerticalRunBuffer* keepV = vruns;
  RectangleBuffer* keepR = rects;
  const int16_t keepMono = monoFlag;
  // Init wipes the whole record, so the alpha fields are read back from this copy. Passing topRow
  // to Init by value keeps the band's position through the wipe.
  const CBandRecord before = *this;
  Init(topRow);
  // With keepAlphaState the new list continues with the alpha mode, ranges and alpha-form colours
  // of the earlier one. The raster operation, the pattern and the plain colours still go back to
  // their defaults.
  if (pc->bands && pc->bands->keepAlphaState) {
    alphaMode = before.alphaMode;
    constAlpha = before.constAlpha;
    fillRange = before.fillRange;
    imageRange = before.imageRange;
    imageAlphaColor0 = before.imageAlphaColor0;
    imageAlphaColor1 = before.imageAlphaColor1;
    patternAlphaColor0 = before.patternAlphaColor0;
    patternAlphaColor1 = before.patternAlphaColor1;
  }
  deferred = keepDeferred;
  hruns = keepH;
  vruns = keepV;
  rects = keepR;
  monoFlag = keepMono;
  list = made;
  const int16_t b = static_cast<int16_t>(bandIndex);
  // Widens the span of touched bands to include this one. It happens only when a list is made,
  // since a band that already has one was counted then.
  if (b < pc->touchedFirst) pc->touchedFirst = b;
  if (b > pc->touchedLast) pc->touchedLast = b;
  return IMMD_OK;
}

namespace {
// Byte 3 is masked off, so 0xFF102030 and 0x00102030 count as the same colour.
inline bool SameRgb(uint32_t a, uint32_t b) { return (a & 0xFFFFFF) == (b & 0xFFFFFF); }
inline bool BlackOrWhite(uint32_t c) { return (c & 0xFFFFFF) == 0 || (c & 0xFFFFFF) == 0xFFFFFF; }
}  // namespace

// Steps 3 and 4 of the fill state: pattern id with its row phase, the
// pattern background flag and the pattern colours. With wholeWords the colours
// are compared as whole 32-bit words against the alpha-form colours in force.
static ImmdStatus EmitPatternSteps(CBandRecord& r, Heap& heap, ImmdPaintContext* pc, bool wholeWords) {
  ImmdStatus st;
  // In each step below the record is updated only after its command was built. If a build fails,
  // the record still describes what the list really contains.
  if (pc->patternId != r.patternId) {
    uint16_t phase = 0;
    if (pc->patternId != 0 && pc->tileHeight > 0) {
      // The phase is the tile row that falls on the band's first row, which keeps the pattern
      // continuous from band to band. With topRow 256 and a tile 24 rows high it is 256 % 24 = 16.
      phase = static_cast<uint16_t>(r.topRow % pc->tileHeight);
      if (!(pc->optionFlags & IMMD_OPT_COMPACT_FORMS)) phase &= 0xFF;
    }
    if ((st = BuildPutPattern(heap, r.list, pc->patternId, phase))) return st;
    r.patternId = pc->patternId;
  }
  const int alphaForm = pc->alphaMode != 0;
  // Add puts mark bits on tiles that are not one bit deep. For these the background is forced
  // opaque and the function returns before the colours, leaving the recorded colours as last sent
  // for the next one-bit pattern to be compared with.
  if (pc->patternId & kPatternMarkMask) {
    if (r.patternBackground == 0) {
      if ((st = BuildBackground(heap, r.list, 1, -1))) return st;
      r.patternBackground = 1;
    }
    return IMMD_OK;
  }
  if (pc->patternMode != r.patternBackground) {
    // The first argument picks the target, 1 for the pattern and 0 for the image as in
    // EmitImageState. The last one is -1 for opaque and 0 for transparent.
    if ((st = BuildBackground(heap, r.list, 1, pc->patternMode ? -1 : 0))) return st;
    r.patternBackground = pc->patternMode;
  }
  if (wholeWords) {
    // Alpha-form colours carry their alpha in byte 3: a colour that differs
    // from the one in force only in its alpha is sent again, whatever the
    // pattern background.
    if (pc->firstColor != r.patternAlphaColor0) {
      if ((st = BuildPatternColor(heap, r.list, pc->firstColor, 0, alphaForm))) return st;
      r.patternAlphaColor0 = pc->firstColor;
    }
    // The second colour is sent only while the background is opaque. Otherwise the record keeps
    // the old value, so the difference is still noticed once the background turns opaque.
    if (r.patternBackground == 1 && pc->secondColor != r.patternAlphaColor1) {
      if ((st = BuildPatternColor(heap, r.list, pc->secondColor, 1, alphaForm))) return st;
      r.patternAlphaColor1 = pc->secondColor;
    }
  } else if (r.patternBackground == 1) {
    // In the plain form a change in byte 3 alone sends nothing, because only the low 24 bits are
    // compared.
    if (!SameRgb(pc->firstColor, r.patternColor0)) {
      if ((st = BuildPatternColor(heap, r.list, pc->firstColor, 0, alphaForm))) return st;
      r.patternColor0 = pc->firstColor;
    }
    if (!SameRgb(pc->secondColor, r.patternColor1)) {
      if ((st = BuildPatternColor(heap, r.list, pc->secondColor, 1, alphaForm))) return st;
      r.patternColor1 = pc->secondColor;
    }
  } else if (!SameRgb(pc->firstColor, r.patternColor0)) {
    // With a transparent background only the first colour is brought up to date. A pending change
    // of the second one waits in the comparison above until the background is opaque again.
    if ((st = BuildPatternColor(heap, r.list, pc->firstColor, 0, alphaForm))) return st;
    r.patternColor0 = pc->firstColor;
  }
  return IMMD_OK;
}

// Runs just the pattern steps and compares colours as plain RGB whatever the alpha mode. Alpha
// mode, raster operation and alpha ranges are left to EmitFillState.
ImmdStatus CBandRecord::EmitPatternState(Heap& heap, ImmdPaintContext* pc) {
  return EmitPatternSteps(*this, heap, pc, false);
}

// Brings the list in line with the context by sending only differences, in the order alpha mode,
// raster operation, pattern, then the mode 1 extras. The alpha mode goes first because the pattern
// colours after it are sent in the form that belongs to that mode.
ImmdStatus CBandRecord::EmitFillState(Heap& heap, ImmdPaintContext* pc) {
  ImmdStatus st;
  if (alphaMode != pc->alphaMode) {
    if ((st = BuildAlphaBlend(heap, list, pc->alphaMode))) return st;
    alphaMode = pc->alphaMode;
    // Alpha commands cannot run on a black-and-white band.
    monoFlag = 0;
    if (pc->bands && pc->bands->resendColorsOnAlphaMode) {
      // The colours sent again are the recorded ones, not those of the context, and only mode 1
      // takes them from the alpha-form fields. Any new context colour is picked up afterwards by
      // the usual comparison.
      const int four = alphaMode == 1 ? 1 : 0;
      if ((st = BuildImageColor(heap, list, four ? imageAlphaColor0 : imageColor0, 0, four))) return st;
      if ((st = BuildImageColor(heap, list, four ? imageAlphaColor1 : imageColor1, 1, four))) return st;
      if ((st = BuildPatternColor(heap, list, four ? patternAlphaColor0 : patternColor0, 0, four))) return st;
      if ((st = BuildPatternColor(heap, list, four ? patternAlphaColor1 : patternColor1, 1, four))) return st;
    }
  }
  if (static_cast<uint32_t>(rop) != pc->rop) {
    if ((st = BuildLogicalFunc(heap, list, static_cast<uint8_t>(pc->rop)))) return st;
    rop = static_cast<int32_t>(pc->rop);
  }
  if ((st = EmitPatternSteps(*this, heap, pc, pc->alphaMode != 0))) return st;
  if (pc->alphaMode == 1) {
    // Constant alpha and fill range are compared only in mode 1. Changes made in another mode stay
    // unsent and unrecorded, so the first fill in mode 1 still finds them.
    if (constAlpha != pc->constAlpha) {
      if ((st = BuildConstAlphaBlend(heap, list, pc->constAlpha))) return st;
      constAlpha = pc->constAlpha;
    }
    if (!SameBlendDesc(&fillRange, &pc->fillRange)) {
      if ((st = BuildAlphaBlendTable(heap, list, 0, pc->fillRange))) return st;
      fillRange = pc->fillRange;
    }
  }
  return IMMD_OK;
}

// Sends an image colour only when it differs from the recorded one: whole words against the
// alpha-form fields when an alpha mode is on, else RGB against the plain fields. Keeping two sets
// means that sending one form does not disturb what is known of the other.
ImmdStatus CBandRecord::EmitImageColors(Heap& heap, ImmdPaintContext* pc) {
  ImmdStatus st;
  if (pc->alphaMode != 0) {
    if (pc->imageColor0 != imageAlphaColor0) {
      if ((st = BuildImageColor(heap, list, pc->imageColor0, 0, 1))) return st;
      imageAlphaColor0 = pc->imageColor0;
    }
    if (pc->imageColor1 != imageAlphaColor1) {
      if ((st = BuildImageColor(heap, list, pc->imageColor1, 1, 1))) return st;
      imageAlphaColor1 = pc->imageColor1;
    }
    return IMMD_OK;
  }
  if (!SameRgb(pc->imageColor0, imageColor0)) {
    if ((st = BuildImageColor(heap, list, pc->imageColor0, 0, 0))) return st;
    imageColor0 = pc->imageColor0;
  }
  if (!SameRgb(pc->imageColor1, imageColor1)) {
    if ((st = BuildImageColor(heap, list, pc->imageColor1, 1, 0))) return st;
    imageColor1 = pc->imageColor1;
  }
  return IMMD_OK;
}

// Sends the background flag only on a change but both image colours every time, unlike
// EmitImageColors. The record is still updated, so a later EmitImageColors with the same colours
// adds nothing.
ImmdStatus CBandRecord::EmitImageState(Heap& heap, ImmdPaintContext* pc) {
  ImmdStatus st;
  if (pc->imageBackground != imageBackground) {
    if ((st = BuildBackground(heap, list, 0, pc->imageBackground ? -1 : 0))) return st;
    imageBackground = pc->imageBackground;
  }
  const int alphaForm = pc->alphaMode != 0;
  if ((st = BuildImageColor(heap, list, pc->imageColor0, 0, alphaForm))) return st;
  if ((st = BuildImageColor(heap, list, pc->imageColor1, 1, alphaForm))) return st;
  if (alphaForm) {
    imageAlphaColor0 = pc->imageColor0;
    imageAlphaColor1 = pc->imageColor1;
  } else {
    imageColor0 = pc->imageColor0;
    imageColor1 = pc->imageColor1;
  }
  return IMMD_OK;
}

// Judges the colours stored in the record, which are those last sent, so it has to run after the
// pattern state was emitted. Colour 0x808080 clears the flag, while 0xFF000000 passes as black.
// Nothing here sets the flag again.
void CBandRecord::UpdateMonoFlag(ImmdPaintContext* pc) {
  if (pc->patternId & kPatternMarkMask) {
    monoFlag = 0;
    return;
  }
  if (!(BlackOrWhite(patternColor0) && BlackOrWhite(patternColor1))) monoFlag = 0;
}

void CBandRecord::FreeList(Heap& heap) {
  if (!list) return;
  DeleteCommandList(heap, list);
  // The null pointer is what lets CreateList make a new list for this band later.
  list = nullptr;
}

// Queues a pair of buffers to be freed by FreeBandBuffers, for memory that must outlive the
// current call. On IMMD_NO_MEMORY nothing was queued and both buffers still belong to the caller.
ImmdStatus AddDeferredFree(Heap& heap, CBandRecord* record, void* buffer, void* second) {
  DeferredBlock* b = record->deferred;
  if (!b || b->count >= b->capacity) {
    // Neither count nor, in the pattern table, a new node's used and next are set after Alloc. The
    // code counts on Alloc returning zeroed memory.
    DeferredBlock* nb = static_cast<DeferredBlock*>(heap.Alloc(sizeof(DeferredBlock)));
    uint16_t capacity = 16;
    if (!nb) {
      // When a full block does not fit, a shorter one is tried. A pair takes two pointers, so
      // dropping 16 pointers from the end costs 8 pairs and leaves room for 8 of the 16.
      nb = static_cast<DeferredBlock*>(heap.Alloc(sizeof(DeferredBlock) - sizeof(void*) * 16));
      capacity = 8;
    }
    if (!nb) return IMMD_NO_MEMORY;
    nb->capacity = capacity;
    // New blocks go to the front, so the head is the only block that can have room and the older
    // ones need no search.
    nb->next = b;
    record->deferred = b = nb;
  }
  b->pairs[2 * b->count] = buffer;
  b->pairs[2 * b->count + 1] = second;
  ++b->count;
  return IMMD_OK;
}

void FreeBandBuffers(Heap& heap, CBandRecord* record) {
  DeferredBlock* b = record->deferred;
  while (b) {
    DeferredBlock* next = b->next;
    // Each count stands for two pointers. The second may be null, as CPatternTable::Clear queues
    // it, and is passed to Free all the same.
    for (uint16_t i = 0; i < 2 * b->count; ++i) heap.Free(b->pairs[i]);
    heap.Free(b);
    b = next;
  }
  record->deferred = nullptr;
  heap.Free(record->hruns);
  heap.Free(record->vruns);
  heap.Free(record->rects);
  record->hruns = nullptr;
  record->vruns = nullptr;
  record->rects = nullptr;
}

// ------------------------------------------------------------------- band table

CBandTable::~CBandTable() { DeleteRecords(); }

// Each record's list and buffers go before the array, because the array holds the only pointers to
// them used here.
void CBandTable::DeleteRecords() {
  if (!records) return;
  for (int32_t i = 0; i < recordCount; ++i) {
    records[i].FreeList(heap_);
    FreeBandBuffers(heap_, &records[i]);
  }
  heap_.Free(records);
  records = nullptr;
  recordCount = 0;
}

ImmdStatus CBandTable::CreateRecords(int32_t count) {
  DeleteRecords();
  records = heap_.NewArray<CBandRecord>(static_cast<size_t>(count));
  if (!records) return IMMD_NO_MEMORY;
  // bandHeight must be set before this call, since each record takes its top row from it. With a
  // height of 256, record 2 starts at row 512.
  for (int32_t i = 0; i < count; ++i) records[i].Init(i * bandHeight);
  // The count is set last. If the allocation fails it stays at the 0 left by DeleteRecords and
  // matches the null array.
  recordCount = count;
  return IMMD_OK;
}

// ---------------------------------------------------------------- pattern table

CPatternTable::~CPatternTable() {
  Node* n = first_;
  while (n) {
    Node* next = n->next;
    for (uint16_t i = 0; i < n->used; ++i) FreeEntry(n->entries[i]);
    heap_.Free(n);
    n = next;
  }
}

void CPatternTable::FreeEntry(PatternEntry* e) {
  if (!e) return;
  heap_.Free(e->data);
  heap_.Free(e);
}

namespace {

// A tile whose rows hold the pixels that its width says: positive sizes, bits
// present, and a row length that covers one row in its format. Any other
// record would make the comparisons and the painters read past its bits.
bool UsableTile(const ImmdImageRecord& t) {
  if (!t.data || t.width <= 0 || t.height <= 0 || t.rowBytes <= 0) return false;
  int64_t need;
  switch (t.format) {
    // One-bit rows round up to whole bytes, so a width of 17 needs (17 + 7) / 8 = 3. The sums are
    // done in 64 bits so that a huge width cannot overflow and pass the test.
    case 1: need = (static_cast<int64_t>(t.width) + 7) / 8; break;
    case 8: need = t.width; break;
    case 254: need = 2 * static_cast<int64_t>(t.width); break;
    case 24:
    case 124: need = 4 * static_cast<int64_t>(t.width); break;
    default: return false;
  }
  return t.rowBytes >= need;
}

}  // namespace

// Compares a stored tile with a candidate by the pixels that count in the band's space. Entries
// whose bits Clear has handed over have null data and match nothing.
bool CPatternTable::Equal(const PatternEntry& e, const ImmdImageRecord& t) const {
  if (!e.data || !t.data) return false;
  if (e.width != t.width || e.height != t.height) return false;
  const uint8_t* a = e.data;
  const uint8_t* b = static_cast<const uint8_t*>(t.data);
  auto bytesEqual = [&]() {
    if (e.format != t.format || e.rowBytes != t.rowBytes) return false;
    // Whole rows are compared, padding included. Two tiles that differ only in padding bits are
    // therefore stored as separate patterns.
    return std::memcmp(a, b, static_cast<size_t>(e.height) * e.rowBytes) == 0;
  };
  if (space_ == 0) {
    if (e.format != t.format) return false;
    if (e.format == 1) return bytesEqual();
    // Format 24 ignores byte 3 of each pixel, while format 124 compares it too.
    const uint32_t mask = e.format == 24 ? 0xFFFFFFu : 0xFFFFFFFFu;
    for (int32_t y = 0; y < e.height; ++y) {
      const uint8_t* ra = a + static_cast<size_t>(y) * e.rowBytes;
      const uint8_t* rb = b + static_cast<size_t>(y) * t.rowBytes;
      for (int32_t x = 0; x < e.width; ++x) {
        uint32_t pa, pb;
        std::memcpy(&pa, ra + 4 * x, 4);
        std::memcpy(&pb, rb + 4 * x, 4);
        if ((pa & mask) != (pb & mask)) return false;
      }
    }
    return true;
  }
  if (e.format == 1 || e.format == 254) return bytesEqual();
  if (e.format != 8 || (t.format != 8 && t.format != 24)) return false;
  for (int32_t y = 0; y < e.height; ++y) {
    const uint8_t* ra = a + static_cast<size_t>(y) * e.rowBytes;
    const uint8_t* rb = b + static_cast<size_t>(y) * t.rowBytes;
    for (int32_t x = 0; x < e.width; ++x) {
      // A format 24 tile is matched through byte 0 of each pixel, the same byte that Add keeps
      // when it reduces such a tile to format 8. Without this a colour tile would not find its own
      // stored copy.
      const uint8_t vb = t.format == 24 ? rb[4 * x] : rb[x];
      if (ra[x] != vb) return false;
    }
  }
  return true;
}

// Takes ownership of the tile's bits on every path. Afterwards tile->data points to bits owned by
// the table, or is null when the result is 0, so the caller must not free it.
uint16_t CPatternTable::FindOrAdd(ImmdImageRecord* tile) {
  if (!UsableTile(*tile)) {
    heap_.Free(tile->data);
    tile->data = nullptr;
    return 0;
  }
  for (Node* n = first_; n; n = n->next) {
    for (uint16_t i = 0; i < n->used; ++i) {
      PatternEntry* e = n->entries[i];
      if (e->data && Equal(*e, *tile)) {
        heap_.Free(tile->data);
        tile->data = e->data;
        // In an 8-bit band the match may be a format 8 entry for a format 24 tile. The record then
        // has to take the entry's row length and format, or it would describe four bytes per pixel
        // over one-byte data.
        if (space_ == 1) {
          tile->width = e->width;
          tile->height = e->height;
          tile->rowBytes = e->rowBytes;
          tile->format = e->format;
        }
        return e->id;
      }
    }
  }
  const uint16_t id = Add(tile);
  if (id == 0) {
    heap_.Free(tile->data);
    tile->data = nullptr;
  }
  return id;
}

// Appends the tile and returns its id, or 0 on failure, in which case the tile's data is still the
// caller's. The limit keeps the index at 0x3FFE or below, clear of the two mark bits.
uint16_t CPatternTable::Add(ImmdImageRecord* tile) {
  if (count_ >= 0x3FFF || !UsableTile(*tile)) return 0;
  // The mark records the kind of tile in the top two bits of the id. Index 5 becomes 0xC005 for
  // format 24 in a 32-bit band, and 0x4005 for format 8 or 24 in an 8-bit band.
  uint16_t mark;
  if (space_ == 0) {
    switch (tile->format) {
      case 1: mark = 0; break;
      case 24: mark = 0xC000; break;
      case 124: mark = 0x8000; break;
      default: return 0;
    }
  } else {
    switch (tile->format) {
      case 1: mark = 0; break;
      case 254: mark = 0x8000; break;
      case 8:
      case 24: mark = 0x4000; break;
      default: return 0;
    }
  }
  if (!first_) {
    Node* n = static_cast<Node*>(heap_.Alloc(sizeof(Node)));
    // Slot 0 is filled with an entry without bits, because id 0 means no pattern. The first real
    // tile thus gets index 1.
    PatternEntry* empty = static_cast<PatternEntry*>(heap_.Alloc(sizeof(PatternEntry)));
    if (!n || !empty) {
      heap_.Free(n);
      heap_.Free(empty);
      return 0;
    }
    n->entries[0] = empty;
    n->used = 1;
    first_ = last_ = n;
    count_ = 1;
  }
  Node* target = last_;
  Node* fresh = nullptr;
  // The new node is linked only after the last allocation that can fail. Until then a failure just
  // frees it and the chain stays as it was.
  if (target->used >= 50) {
    fresh = static_cast<Node*>(heap_.Alloc(sizeof(Node)));
    if (!fresh) return 0;
    target = fresh;
  }
  PatternEntry* e = static_cast<PatternEntry*>(heap_.Alloc(sizeof(PatternEntry)));
  if (!e) {
    heap_.Free(fresh);
    return 0;
  }
  if (space_ == 1 && tile->format == 24) {
    // The grey copy is packed at one byte per pixel, so its row length becomes the width. The old
    // bits are freed only once the copy is complete.
    uint8_t* bytes = static_cast<uint8_t*>(
        heap_.Alloc(static_cast<size_t>(tile->width) * static_cast<size_t>(tile->height)));
    if (!bytes) {
      heap_.Free(e);
      heap_.Free(fresh);
      return 0;
    }
    const uint8_t* src = static_cast<const uint8_t*>(tile->data);
    for (int32_t y = 0; y < tile->height; ++y)
      for (int32_t x = 0; x < tile->width; ++x)
        bytes[static_cast<size_t>(y) * tile->width + x] = src[static_cast<size_t>(y) * tile->rowBytes + 4 * x];
    heap_.Free(tile->data);
    tile->data = bytes;
    tile->rowBytes = tile->width;
    tile->format = 8;
  }
  if (fresh) {
    last_->next = fresh;
    last_ = fresh;
  }
  // count_ is both the number of entries and the next free index, so it is read here before it is
  // raised.
  const uint16_t id = static_cast<uint16_t>(count_ | mark);
  e->id = id;
  e->data = static_cast<uint8_t*>(tile->data);
  e->width = tile->width;
  e->height = tile->height;
  e->rowBytes = tile->rowBytes;
  e->format = tile->format;
  target->entries[target->used++] = e;
  ++count_;
  return id;
}

// Drops the mark bits and finds the entry by position, which works because a node is filled to 50
// before the next one is started. Index 120 is slot 20 of the third node.
PatternEntry* CPatternTable::GetEntry(uint16_t id) const {
  const uint16_t index = id & 0x3FFF;
  if (index >= count_) return nullptr;
  Node* n = first_;
  for (uint16_t i = 0; i < index / 50 && n; ++i) n = n->next;
  if (!n || index % 50 >= n->used) return nullptr;
  return n->entries[index % 50];
}

// Matches the address, not the contents, so it suits the pointer that FindOrAdd leaves in the tile
// record. The result 0xFFFF cannot be a real id, since the highest one is 0xC000 | 0x3FFE =
// 0xFFFE.
uint16_t CPatternTable::IdOfData(const void* data) const {
  for (Node* n = first_; n; n = n->next)
    for (uint16_t i = 0; i < n->used; ++i)
      if (n->entries[i]->data == data) return n->entries[i]->id;
  return 0xFFFF;
}

// Empties the table. Given a record, the bits move to its deferred blocks and live until
// FreeBandBuffers; without one they are freed at once. If queuing fails midway the table stays in
// place, and each bitmap still has exactly one owner.
ImmdStatus CPatternTable::Clear(CBandRecord* record) {
  if (count_ > 0 && record) {
    if (record->list) {
      if (ImmdStatus st = BuildClearPattern(heap_, record->list)) return st;
    }
    // Hand the bits over, last entry first; entries already handed over no
    // longer own their bits.
    for (int32_t index = count_ - 1; index >= 1; --index) {
      PatternEntry* e = GetEntry(static_cast<uint16_t>(index));
      if (!e || !e->data) continue;
      if (ImmdStatus st = AddDeferredFree(heap_, record, e->data, nullptr)) return st;
      e->data = nullptr;
    }
  }
  Node* n = first_;
  while (n) {
    Node* next = n->next;
    for (uint16_t i = 0; i < n->used; ++i) FreeEntry(n->entries[i]);
    heap_.Free(n);
    n = next;
  }
  first_ = last_ = nullptr;
  count_ = 0;
  return IMMD_OK;
}

// Besides the sum, this stores each entry's own size in encodedSize. Every entry adds 8 bytes, and
// byte formats round up to a multiple of 4: a 5 x 5 tile of format 8 takes 25, rounded to 28, plus
// 8 = 36.
uint32_t CPatternTable::TotalBytes() {
  uint32_t total = 0;
  for (Node* n = first_; n; n = n->next) {
    for (uint16_t i = 0; i < n->used; ++i) {
      PatternEntry* e = n->entries[i];
      const uint32_t px = static_cast<uint32_t>(e->width) * static_cast<uint32_t>(e->height);
      uint32_t bytes;
      switch (e->format) {
        case 1: bytes = px / 8; break;
        case 24:
        case 124: bytes = px * 4; break;
        case 8: bytes = (px + 3) & ~3u; break;
        case 254: bytes = (px * 2 + 3) & ~3u; break;
        default: bytes = 0; break;
      }
      e->encodedSize = static_cast<int32_t>(bytes + 8);
      total += bytes + 8;
    }
  }
  return total;
}

// ------------------------------------------------------------------ image table

uint16_t FindImageTable(const ImmdImageTable& t, const uint32_t* values, uint16_t count) {
  // An entry matches only with the same count and the same words in the same order. Ids stay below
  // 0x7FFF, so 0xFFFF is free to mean not found.
  for (const ImmdImageTable::Node* n = t.first; n; n = n->next)
    for (uint16_t i = 0; i < n->used; ++i) {
      const ImmdImageTable::Entry& e = n->entries[i];
      if (e.count == count && std::memcmp(e.values, values, 4u * count) == 0)
        return static_cast<uint16_t>(e.id);
    }
  return 0xFFFF;
}

// Appends without looking for an equal entry, so a caller that wants no duplicates asks
// FindImageTable first. The table keeps its own copy of the values.
uint16_t AddImageTableEntry(Heap& heap, ImmdImageTable& t, const uint32_t* values, uint16_t count) {
  if (t.nextId >= 0x7FFF) return IMMD_BAD_ARGUMENT;
  ImmdImageTable::Node* target = t.last;
  ImmdImageTable::Node* fresh = nullptr;
  if (!target || target->used >= 25) {
    fresh = static_cast<ImmdImageTable::Node*>(heap.Alloc(sizeof(ImmdImageTable::Node)));
    if (!fresh) return IMMD_NO_MEMORY;
    target = fresh;
  }
  uint32_t* copy = heap.NewArray<uint32_t>(count);
  if (!copy) {
    heap.Free(fresh);
    return IMMD_NO_MEMORY;
  }
  std::memcpy(copy, values, 4u * count);
  // Linked only now that the copy exists, so a failed allocation leaves no empty node in the
  // chain.
  if (fresh) {
    if (t.last) {
      t.last->next = fresh;
    } else {
      t.first = fresh;
    }
    t.last = fresh;
  }
  ImmdImageTable::Entry& e = target->entries[target->used++];
  e.id = t.nextId;
  e.count = count;
  e.values = copy;
  ++t.nextId;
  return static_cast<uint16_t>(e.id);
}

// Ids are handed out in order and each node takes 25, so the id alone gives the place: 60 is slot
// 10 of the third node.
const ImmdImageTable::Entry* FindImageTableEntry(const ImmdImageTable& t, int32_t id) {
  if (id < 0 || id >= t.nextId) return nullptr;
  const ImmdImageTable::Node* n = t.first;
  for (int32_t i = 0; i < id / 25 && n; ++i) n = n->next;
  if (!n || id % 25 >= n->used) return nullptr;
  return &n->entries[id % 25];
}

void DeleteImageTable(Heap& heap, ImmdImageTable& t) {
  ImmdImageTable::Node* n = t.first;
  while (n) {
    ImmdImageTable::Node* next = n->next;
    for (uint16_t i = 0; i < n->used; ++i) heap.Free(n->entries[i].values);
    heap.Free(n);
    n = next;
  }
  t.first = t.last = nullptr;
  // Ids start from 0 again, in step with the empty chain that FindImageTableEntry counts along.
  t.nextId = 0;
}

// ------------------------------------------------------------------ image cache

void FreeCachedImage(Heap& heap, CachedImage* image, bool keepBuffers) {
  if (!image) return;
  // With keepBuffers only the record itself is freed and its buffers are left to another owner.
  // The shared flag protects data alone; second is freed regardless.
  if (!keepBuffers) {
    if (!image->shared) heap.Free(image->data);
    heap.Free(image->second);
  }
  heap.Free(image);
}

// Takes ownership of the image: a bad size or slot frees it here. A null image is reported as
// IMMD_NO_MEMORY, so a caller can pass on the result of a failed allocation unchecked.
ImmdStatus StoreCachedImage(Heap& heap, ImmdImageCache& cache, CachedImage* image, int32_t width,
                            int32_t height, uint16_t slot) {
  if (width < 1 || width > 248 || height < 1 || height > 248 || slot >= cache.slotCount || !cache.slots) {
    FreeCachedImage(heap, image, false);
    return IMMD_BAD_ARGUMENT;
  }
  if (!image) return IMMD_NO_MEMORY;
  image->next = nullptr;
  image->serial = slot;
  if (CachedImage* old = cache.slots[slot]) {
    // The image being replaced is not freed but added to the end of the retired list, where it
    // stays usable until ReleaseRetiredImages runs.
    old->next = nullptr;
    if (cache.retiredLast) {
      cache.retiredLast->next = old;
    } else {
      cache.retiredFirst = old;
    }
    cache.retiredLast = old;
    // Each replacement adds slotCount, so serials tell apart successive images of a slot. With 256
    // slots, slot 5 gives 5, 261, 517 and so on; after 65285 the sum 65541 no longer fits 16 bits
    // and the serial returns to 5. The sum is 32 bits wide so that this can be seen.
    const uint32_t serial = static_cast<uint32_t>(old->serial) + cache.slotCount;
    image->serial = serial < 0x10000 ? static_cast<uint16_t>(serial) : slot;
  }
  cache.slots[slot] = image;
  ++cache.storedCount;
  return IMMD_OK;
}

void ReleaseRetiredImages(Heap& heap, ImmdImageCache& cache) {
  CachedImage* c = cache.retiredFirst;
  while (c) {
    CachedImage* next = c->next;
    FreeCachedImage(heap, c, false);
    c = next;
  }
  cache.retiredFirst = cache.retiredLast = nullptr;
}

// Below page kind 2 the retired images go at each call. For other kinds they wait for
// ReleaseRetiredImages or DeleteImageCache.
void RetireImagesAtBandStep(Heap& heap, ImmdImageCache& cache, int32_t pageKind) {
  if (pageKind >= 2) return;  // kept until the page ends
  ReleaseRetiredImages(heap, cache);
}

// On success the buffer belongs to the cache until FreePageBuffers. On IMMD_NO_MEMORY it remains
// the caller's to free.
ImmdStatus QueuePageBuffer(Heap& heap, ImmdImageCache& cache, void* buffer) {
  auto* node = static_cast<ImmdImageCache::PageBuffer*>(heap.Alloc(sizeof(ImmdImageCache::PageBuffer)));
  if (!node) return IMMD_NO_MEMORY;
  node->buffer = buffer;
  node->next = cache.pageBuffers;
  cache.pageBuffers = node;
  return IMMD_OK;
}

void FreePageBuffers(Heap& heap, ImmdImageCache& cache) {
  ImmdImageCache::PageBuffer* n = cache.pageBuffers;
  while (n) {
    ImmdImageCache::PageBuffer* next = n->next;
    heap.Free(n->buffer);
    heap.Free(n);
    n = next;
  }
  cache.pageBuffers = nullptr;
}

// Frees the retired images, the page buffers and then the slots. The slot pointer is nulled, so a
// second call does nothing more and StoreCachedImage rejects new images.
void DeleteImageCache(Heap& heap, ImmdImageCache& cache) {
  ReleaseRetiredImages(heap, cache);
  FreePageBuffers(heap, cache);
  if (cache.slots) {
    for (uint16_t i = 0; i < cache.slotCount; ++i) FreeCachedImage(heap, cache.slots[i], false);
    heap.Free(cache.slots);
    cache.slots = nullptr;
  }
}

}  // namespace immd
