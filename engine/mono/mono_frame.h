// zvrastv's engine frame: the engine core for paths, matrices, clipping and
// the graphics-state stack, with this engine's page lifecycle, init record,
// grey colours and raster-operation codes around it. The module's entry
// layer (rastv.cpp) forwards to these.
#pragma once

#include <cstdint>

#include "engine/core/engine.h"
#include "engine/core/immd.h"
#include "engine/mono/band_list.h"
#include "engine/mono/band_record.h"
#include "engine/mono/grey_table.h"
#include "engine/mono/image_cache.h"
#include "engine/mono/mono_paint.h"
#include "engine/mono/output_context.h"
#include "engine/mono/resource_cache.h"

namespace zvmono {

struct MonoState {
  COutputContext* output = nullptr;
  CResourceCache* cache = nullptr;    // one plane
  CResourceCache2* cache2 = nullptr;  // plane mode 1
  uint16_t matrixWidth = 0, matrixHeight = 0;
  uint8_t* matrixCells = nullptr;
  uint8_t* greyTable = nullptr;     // the current state's table (256 bytes) or null
  uint8_t* initialTable = nullptr;  // the init record's table, or null
  GreyTableLevel* greyLevels = nullptr;  // tables set by state levels, newest first
  int32_t planeMode = 0;
  uint32_t printerMemory = 0;  // megabytes
  int32_t workLimit = 0;
  int32_t rowAlignment = 0;
  uint16_t shortValue = 0;
  bool clearAll = false;
  float tintX = 0, tintY = 0;  // device point of the last tint block
  CBandListV** lists = nullptr;  // per band of the open page
  int32_t listCount = 0;
  CBandRecordV** records = nullptr;  // per band, made on first use
  MonoPaint paint;
  CacheSlots cacheSlots;  // the image cache's slot table
  // Caller's mask rows that band commands of the open page point into.
  void** kept = nullptr;
  int32_t keptCount = 0, keptCapacity = 0;
  bool maskInPlace = false;  // the mask being painted may be referenced in place
  // The next indexed image's greys (16 or 256), and the image being drawn.
  uint8_t* imageTable = nullptr;
  int32_t imageTableSize = 0;
  void* imageJob = nullptr;
};

// IMMDInit; failAfter: allocation budget for tests (negative: none).
// *refusal (when given) says why a record was refused (InitRefusal).
ImmdEngine* MonoInit(const ImmdMonoInitInfo* info, const ImmdPageGeometry* geometry, int64_t failAfter = -1,
                     int32_t* refusal = nullptr);
ImmdStatus MonoEnd(ImmdEngine* e);
ImmdStatus MonoNewPage(uint16_t kind, ImmdEngine* e);
ImmdStatus MonoClosePage(ImmdEngine* e);
ImmdStatus MonoDisposePage(ImmdEngine* e);
ImmdStatus MonoGetPageInfo(ImmdPageInfo* info, ImmdEngine* e);
ImmdStatus MonoPopGState(ImmdEngine* e);
ImmdStatus MonoSetColor(const uint32_t* rgb, int16_t which, ImmdEngine* e);
ImmdStatus MonoSetLogicalFunc(uint16_t rop, ImmdEngine* e);
ImmdStatus MonoSetLogicalFunc2(uint16_t rop, ImmdEngine* e);
ImmdStatus MonoSetTranslation(int32_t dx, int32_t dy, ImmdEngine* e);
// Fills and strokes: the core's, painting through this engine's hooks.
ImmdStatus MonoFill(uint16_t rule, ImmdEngine* e);
// One device pixel at the mapped point, painted like a fill when inside
// the clip.
ImmdStatus MonoDotPaint(int32_t x, int32_t y, ImmdEngine* e);
ImmdStatus MonoStroke(ImmdEngine* e);

MonoState* MonoStateOf(ImmdEngine* e);

// The graphics state's own fields of this engine, kept in the core's state
// so that push and pop carry them: foreground grey in color1, background
// grey in color2, the converted raster operations in rop and rop2.
inline uint8_t ForegroundGrey(const immd::ImmdGState& g) { return static_cast<uint8_t>(g.color1); }
inline uint8_t BackgroundGrey(const immd::ImmdGState& g) { return static_cast<uint8_t>(g.color2); }

}  // namespace zvmono
