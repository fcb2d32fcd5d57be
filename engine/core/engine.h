// The engine, its page, paint context and graphics state.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/band_surface.h"
#include "engine/core/band_table.h"
#include "engine/core/heap.h"
#include "engine/core/immd_api.h"

namespace immd {

// ---------------------------------------------------------------------- matrix
struct FPoint {
  float x, y;
};
struct MatrixBlock;
using PointTransform = FPoint (*)(const MatrixBlock&, float x, float y);

struct MatrixBlock {
  float a, b, c, d, tx, ty;
  float inv[6];  // a', b', c', d', tx', ty'
  int32_t cls;
  float det;
  float metric[3];  // b^2 + d^2, a*b + c*d, a^2 + c^2
  int16_t sign;
  int16_t unitOrtho;
  float scale;
  int16_t mirror;
  PointTransform point;
  PointTransform vector;
};

int32_t ClassifyMatrix(float a, float b, float c, float d);
// Recomputes class-dependent parts (class, inverse, metric terms, transforms)
// from a..ty, det.
void DeriveMatrix(MatrixBlock& m);
void ComputeInverse(MatrixBlock& m);

// ------------------------------------------------------------------------ clip
struct SpanRegion;

// A clip: the pixels that may be painted, as spans per row. A NULL region is
// the empty clip (nothing is painted).
struct ClipRecord {
  SpanRegion* region;
  int16_t buffer;  // clip-cache buffer holding the region; -1 for the band window
  int32_t box[4];  // min x, max x, min y, max y in 1/16 pixel
  float fbox[4];
  int16_t rectFlag;
  int16_t repeat;
};

struct ImmdClipCache {
  struct Buffer {
    int32_t state;  // 0 free, 1 being built, 2 current clip, 3 saved clip
    SpanRegion* region;
  };
  int32_t count = 15;
  Buffer buffers[15]{};
  // Regions taken out of their buffers; graphics states and stack entries may
  // still refer to them until the band window moves or the page ends.
  std::vector<SpanRegion*> retired;
};

// The band window: the rows of the page that may still be painted.
struct BandWindow {
  int32_t top, bottom;  // page rows, inclusive; empty when top > bottom
  ClipRecord clip;
  SpanRegion* region;
};

// --------------------------------------------------------------- graphics state
struct ImmdGState {
  ImmdGState* next;
  int16_t depth;
  int32_t pageWidth, pageHeight;
  MatrixBlock matrix;
  int16_t sealed;
  ClipRecord clip;
  float halfWidth;
  uint32_t dashCount;
  float* dash;
  uint32_t dashStart;
  int16_t dashStartOn;
  float dashRemaining;
  int16_t dashOwnerDepth;
  int16_t dashFixedValid;
  int32_t lineCap;
  int32_t lineJoin;
  float miterLimit;
  float flatness;
  float miterLength;
  int16_t patternMode;
  ImmdImageRecord tile;
  uint32_t color1;  // first colour
  uint32_t color2;  // second colour
  int32_t tileColorClass;
  int16_t background;
  uint32_t imageColor1Bits;
  uint32_t imageColor0Bits;
  uint32_t rop;
  uint32_t rop2;
  float scale;
  uint8_t constAlpha;
  uint8_t fillRangeValue;
  uint8_t imageRangeValue;
  int32_t halfWidthFixed;
  int32_t* dashFixed;
  int32_t dashRemainingFixed;
  int32_t miterLimitFixed;
  int32_t flatnessFixed;
  int32_t miterLengthFixed;
  int16_t intTranslation;
  int16_t orient1, orient2;
  int32_t intTx, intTy;
  float curX, curY;  // the current point (device)
};

// ------------------------------------------------------------------------ path
struct ImmdPathNodeRec;
using ImmdPathNode = ImmdPathNodeRec;
struct ImmdNodePool {
  struct Block {
    Block* next;
    uint64_t used;
    alignas(8) uint8_t payload[548];
  };
  Block* first;
  Block* current;
  int32_t allocations;
  // Blocks given back by releases, taken again before new ones (at most
  // kMaxSpare; freed with the pool).
  Block* spare;
  int32_t spareCount;
  static constexpr int32_t kMaxSpare = 64;
};
void* PoolAlloc(Heap& heap, ImmdNodePool& pool, uint32_t n);
void PoolRelease(Heap& heap, ImmdNodePool& pool);  // keeps the first block
void PoolDestroy(Heap& heap, ImmdNodePool* pool);

struct ImmdPath {
  ImmdPathNode* head;
  ImmdPathNode* tail;
  float box[4];  // min x, max x, min y, max y
  ImmdNodePool* pool;
};

// --------------------------------------------------------------- paint context
struct SpanSinks;
struct PaintHooks;
struct FillWork;
class OutlineEdgeStore;
class FillRegionStore;
struct StrokeWork;

}  // namespace immd

struct ImmdPaintContext {
  immd::CBandTable* bands;
  ImmdEngine* engine;
  int32_t pageKind;
  int32_t outputMode;
  void* roundPens;
  uint32_t imageColor0, imageColor1, firstColor, secondColor;
  int16_t patternMode;
  uint16_t patternId;
  int32_t tileHeight;
  int32_t colorClass;
  uint32_t rop, requestedRop;
  int16_t imageBackground;
  const uint8_t* imageData;
  int32_t imageWords[2];
  uint8_t imageFormat;
  uint32_t imageRop, imageRop2;
  int32_t paletteId;
  // Scan converter state (paths, fills, clips).
  void* scan;
  const immd::SpanSinks* sinks;
  int32_t pageWidth, pageHeight, bandHeight, bandCount;
  int16_t resolution;
  int16_t touchedFirst, touchedLast;
  int16_t lastFinished, firstOfStep;
  uint32_t optionFlags;
  int16_t hrunFirst, hrunLast, vrunFirst, vrunLast, rectFirst, rectLast;
  // The bands that may have a rectangle open to merging (one was built since
  // the last reset of the merge state).
  int16_t mergeFirst, mergeLast;
  int32_t matrixClass;
  int32_t orientation;
  int32_t space;
  int16_t reverse;
  int32_t compression;
  int32_t createLists;
  uint8_t alphaMode;
  uint8_t constAlpha;
  uint8_t fillRangeValue;
  uint8_t imageRangeValue;
  immd::BlendDesc fillRange;
  immd::BlendDesc imageRange;
  // The image, mask or cached image being placed: its device-oriented
  // record, the device pixel of its first source pixel, its transform (a, b,
  // c, d in 16.16, tx and ty in 1/16 pixel), the callbacks' mode (0 image
  // 1:1, 1 image scaled, 2 mask) and the command format code.
  ImmdImageRecord image;
  int32_t imageOriginX, imageOriginY;
  int32_t imageTransform[6];
  int16_t imageMode;
  uint8_t imageCode;
  uint16_t maskOwn;
};

namespace immd {

struct ClipStack {
  ClipRecord entries[10];
  int16_t count;
  int16_t capacity;
  ImmdClipCache* cache;
};

struct ImmdPage {
  ImmdGState* top;
  ImmdPaintContext ctx;
  ImmdPath* path;
  ClipStack* clips;
};

}  // namespace immd

struct ImmdEngine {
  immd::Heap heap;
  immd::CBandTable* bands;
  int32_t pageWidth;
  int32_t pageHeight;
  int32_t bandHeight;
  int32_t bandCount;
  immd::ImmdPage* page;
  int16_t resolution;
  uint32_t optionFlags;
  int32_t outputMode;
  immd::BandWindow* window;
  int16_t alphaUsed;
  immd::ImmdImageCache* imageCache;
  immd::CPatternTable* patterns;
  immd::ImmdImageTable* imageTable;
  const immd::BandKernels* kernels;
  // State of an engine module that sends its own output (owned by it).
  void* output = nullptr;
  // The largest pattern tile the engine can describe (0: no limit); a screen
  // whose tile comes out larger is refused where it is made.
  int32_t maxTileWidth = 0;
  int32_t maxTileHeight = 0;
  // Fills and strokes of an engine with its own band output (null: the
  // core's run batching).
  const immd::PaintHooks* paintHooks = nullptr;
  // The fills' edge and span buffers, kept from one fill to the next.
  immd::FillWork* fillWork = nullptr;
  // The edges of curved outlines met on the page, kept by their shape.
  immd::OutlineEdgeStore* outlineEdges = nullptr;
  // The regions of curved fills met on the page, kept by their path's shape.
  immd::FillRegionStore* fillRegions = nullptr;
  // The strokes' working lists, kept from one stroke to the next.
  immd::StrokeWork* strokeWork = nullptr;
};
