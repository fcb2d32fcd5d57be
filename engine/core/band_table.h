// Band table, band records, command lists and the engine's resource tables
// (patterns, palettes, image cache).
#pragma once

#include <cstdint>

#include "engine/core/band_surface.h"
#include "engine/core/heap.h"
#include "engine/core/immd_api.h"

struct ImmdPaintContext;

namespace immd {

class CBandCommand;
struct CBandRecord;

// ---------------------------------------------------------------- command list
struct CommandBlock {
  CommandBlock* next;
  uint16_t count;
  CBandCommand* commands[1000];
};

class CRectangleCommand;
class CCodeSeparatorCommand;

// A chunk of a command list's arena: the commands that the core's builders
// make live here and are released with the list as a whole.
struct CommandArenaChunk {
  CommandArenaChunk* next;
  size_t size;  // bytes after the header
};

struct BandCommandList {
  CommandBlock* first;
  CommandBlock* last;
  uint16_t bandNumber;
  uint32_t byteTotal;
  CCodeSeparatorCommand* separator;
  CRectangleCommand* lastRectangle;
  int16_t hasDrawing;
  bool hasBandEnd;
  // The arena: chunks newest first, and the free room of the newest.
  CommandArenaChunk* arena;
  unsigned char* arenaNext;
  unsigned char* arenaEnd;

  template <class F>
  void ForEach(F&& f) const {
    for (CommandBlock* b = first; b; b = b->next)
      for (uint16_t i = 0; i < b->count; ++i) f(b->commands[i]);
  }
  uint32_t Count() const {
    uint32_t n = 0;
    for (CommandBlock* b = first; b; b = b->next) n += b->count;
    return n;
  }
  CBandCommand* At(uint32_t index) const;
};

// Makes the list of a band (block chain, CodeSeparator for page kinds 0, 1, 8
// and 9, PageSpace in space 1). nullptr when memory fails.
BandCommandList* CreateCommandList(Heap& heap, int32_t pageKind, int32_t space, uint16_t bandIndex);
void DeleteCommandList(Heap& heap, BandCommandList* list);
ImmdStatus AppendBandCommand(Heap& heap, BandCommandList* list, CBandCommand* command);

// ------------------------------------------------------------ deferred release
struct DeferredBlock {
  DeferredBlock* next;
  uint16_t capacity;
  uint16_t count;
  void* pairs[2 * 16];
};

// Pending run buffers of a band record (run batching).
struct HorizontalRunBuffer {
  int8_t shortFlag;
  int16_t count;
  LsetRun runs[64];
};
struct VerticalRunBuffer {
  int16_t count;
  VsetRun runs[128];
};
struct RectangleBuffer {
  int16_t count;
  RectsetEntry rects[64];
};

// ------------------------------------------------------------------ band record
struct CBandRecord {
  BandCommandList* list;
  int32_t rop;
  DeferredBlock* deferred;
  HorizontalRunBuffer* hruns;
  VerticalRunBuffer* vruns;
  RectangleBuffer* rects;
  int16_t patternBackground;
  int16_t imageBackground;
  int32_t topRow;
  uint32_t imageColor0, imageColor1;
  uint32_t patternColor0, patternColor1;
  int32_t patternId;
  int32_t paletteId;
  int16_t monoFlag;
  int32_t scalePhaseX, scalePhaseY;
  int32_t bitPhase;
  uint8_t alphaMode;
  uint8_t constAlpha;
  BlendDesc fillRange;
  BlendDesc imageRange;
  uint32_t imageAlphaColor0, imageAlphaColor1;
  uint32_t patternAlphaColor0, patternAlphaColor1;

  void Init(int32_t top);
  ImmdStatus CreateList(Heap& heap, uint16_t bandIndex, ImmdPaintContext* pc);
  ImmdStatus EmitFillState(Heap& heap, ImmdPaintContext* pc);
  ImmdStatus EmitPatternState(Heap& heap, ImmdPaintContext* pc);
  ImmdStatus EmitImageColors(Heap& heap, ImmdPaintContext* pc);
  ImmdStatus EmitImageState(Heap& heap, ImmdPaintContext* pc);
  void UpdateMonoFlag(ImmdPaintContext* pc);
  void FreeList(Heap& heap);
};

ImmdStatus AddDeferredFree(Heap& heap, CBandRecord* record, void* buffer, void* second);
void FreeBandBuffers(Heap& heap, CBandRecord* record);

// ------------------------------------------------------------------- band table
class CBandTable {
 public:
  CBandTable(Heap& heap) : heap_(heap) {}
  virtual ~CBandTable();
  ImmdStatus CreateRecords(int32_t count);
  CBandRecord* GetRecord(int32_t index) { return &records[index]; }
  void DeleteRecords();

  int32_t bitmapWidth = 0;
  int32_t pageHeight = 0;
  int32_t bandHeight = 0;
  int32_t bandCount = 0;
  uint32_t optionFlags = 0;
  CBandRecord* records = nullptr;
  int32_t recordCount = 0;
  BandSurface surface{};
  int32_t alphaMode = 0;
  uint8_t attributes[3] = {3, 1, 2};
  int32_t quantization = 0;
  // Engines whose receiver keeps its alpha settings from one list of a band
  // to the next keep them in the band record when a new list is made.
  bool keepAlphaState = false;
  // Engines whose printer keeps colours in separate registers per alpha mode
  // send a band's four colours again, in the new form, when its alpha mode
  // changes.
  bool resendColorsOnAlphaMode = false;

 private:
  Heap& heap_;
};

// ---------------------------------------------------------------- pattern table
struct PatternEntry {
  uint16_t id;
  int32_t encodedSize;
  uint8_t* data;
  int32_t width, height, rowBytes;
  uint8_t format;
};

constexpr uint16_t kPatternMarkMask = 0xC000;

// One table for space 0 (formats 1, 24, 124) and one for space 1 (formats 1,
// 254, 8; 24 is stored as 8).
class CPatternTable {
 public:
  CPatternTable(Heap& heap, int32_t space) : heap_(heap), space_(space) {}
  virtual ~CPatternTable();
  // The tile's bits are taken over: freed when an equal entry exists (the
  // record then points at the entry's bits) or when storing fails.
  uint16_t FindOrAdd(ImmdImageRecord* tile);
  PatternEntry* GetEntry(uint16_t id) const;
  uint16_t IdOfData(const void* data) const;
  ImmdStatus Clear(CBandRecord* record);
  uint32_t TotalBytes();
  uint16_t Add(ImmdImageRecord* tile);
  uint16_t Count() const { return count_; }
  int32_t Space() const { return space_; }

 private:
  struct Node {
    Node* next;
    uint16_t used;
    PatternEntry* entries[50];
  };
  bool Equal(const PatternEntry& e, const ImmdImageRecord& t) const;
  void FreeEntry(PatternEntry* e);

  Heap& heap_;
  int32_t space_;
  uint16_t count_ = 0;
  Node* first_ = nullptr;
  Node* last_ = nullptr;
};

// ------------------------------------------------------------------ image table
struct ImmdImageTable {
  struct Entry {
    int16_t id;
    uint16_t count;
    uint32_t* values;
  };
  struct Node {
    Node* next;
    uint16_t used;
    Entry entries[25];
  };
  int16_t nextId = 0;
  Node* first = nullptr;
  Node* last = nullptr;
};
uint16_t FindImageTable(const ImmdImageTable& t, const uint32_t* values, uint16_t count);
// Returns the new id, or 0xFF02 when the table is full, 0xFF01 when memory fails.
uint16_t AddImageTableEntry(Heap& heap, ImmdImageTable& t, const uint32_t* values, uint16_t count);
const ImmdImageTable::Entry* FindImageTableEntry(const ImmdImageTable& t, int32_t id);
void DeleteImageTable(Heap& heap, ImmdImageTable& t);

// ------------------------------------------------------------------ image cache
struct CachedImage {
  CachedImage* next;
  uint16_t serial;
  int16_t width, height;
  uint8_t* data;
  uint8_t* second;
  float originX, originY;
  int32_t shared;
};

struct ImmdImageCache {
  uint16_t slotCount = 32;
  uint16_t storedCount = 0;
  CachedImage** slots = nullptr;
  CachedImage* retiredFirst = nullptr;
  CachedImage* retiredLast = nullptr;
  struct PageBuffer {
    PageBuffer* next;
    void* buffer;
  };
  PageBuffer* pageBuffers = nullptr;
};

// Stores an already made cached image in a slot (width and height and slot
// checked first); the image is freed when the arguments are refused.
ImmdStatus StoreCachedImage(Heap& heap, ImmdImageCache& cache, CachedImage* image, int32_t width,
                            int32_t height, uint16_t slot);
void FreeCachedImage(Heap& heap, CachedImage* image, bool keepBuffers);
void ReleaseRetiredImages(Heap& heap, ImmdImageCache& cache);
// Frees the retired images at a band step. On pages of kind 2 to 9 band lists
// of bands not yet run may still point at them: they stay retired until the
// page ends (ReleaseRetiredImages).
void RetireImagesAtBandStep(Heap& heap, ImmdImageCache& cache, int32_t pageKind);
ImmdStatus QueuePageBuffer(Heap& heap, ImmdImageCache& cache, void* buffer);
void FreePageBuffers(Heap& heap, ImmdImageCache& cache);
void DeleteImageCache(Heap& heap, ImmdImageCache& cache);

}  // namespace immd
