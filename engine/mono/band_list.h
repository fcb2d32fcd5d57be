// One band's command list of the monochrome engine: the add operations that
// append commands with their byte, budget and work accounting, the merging of
// rectangles, the segment limit, and the list's serialisation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/heap.h"
#include "engine/mono/band_commands.h"

namespace zvmono {

constexpr int32_t kSegmentLimit = 204796;
constexpr uint32_t kOptionShortBandRects = 0x10;
constexpr uint32_t kOptionWeightSetA = 0x800;

struct CostWeights {
  uint8_t w[7];
};
CostWeights costWeights(uint32_t optionFlags);

class CBandListV {
 public:
  // Null when the list or its first segment cannot be made.
  // env: the output context's registries, geometry and limits; without it
  // the list never falls back to raster.
  static CBandListV* create(immd::Heap& heap, uint16_t bandIndex, int32_t bandHeight, uint32_t optionFlags,
                            CRasterEnv* env = nullptr);
  virtual ~CBandListV();

  uint16_t addRopCommand(uint8_t convertedRop);
  uint16_t addOpacityCommand(uint8_t selector, uint16_t value);
  uint16_t addReleaseImageCommand(uint16_t imageId);
  // op: 0xA2, 0xA4, 0xA5 (one plane) or 0xA6, 0xA7 (two planes).
  uint16_t addTileSelect(uint8_t op, uint16_t patternId, uint16_t phase);
  // Buffers carry the 4-byte pending header; on success they pass to the
  // command, on failure they stay with the caller.
  uint16_t addSpansCommand(uint16_t count, uint8_t* buffer);
  uint16_t addColumnRunsCommand(uint16_t count, uint8_t* buffer);
  uint16_t addRectsCommand(uint16_t count, uint8_t* buffer);
  uint16_t addRowRunsCommand(uint8_t firstRow, uint16_t count, RowRunEntry* runs);
  uint16_t addRectangleCommand(int32_t x0, int32_t x1, int32_t firstRow, int32_t lastRow);
  // owns: the list frees data (heap memory) once sent; else the caller keeps
  // it alive until the page is sent.
  uint16_t addBitmapCommand(int32_t x0, int32_t x1, int32_t firstRow, int32_t lastRow, uint8_t* data,
                            int32_t rowBytes, uint16_t sourceX, bool owns);
  // Takes the data (heap memory) over in every case.
  uint16_t addImageCommand(int32_t x0, int32_t x1, int32_t firstRow, int32_t lastRow, uint8_t* data,
                           int32_t rowBytes);
  // Takes both planes (heap memory) over in every case.
  uint16_t addTwoPlaneImageCommand(int32_t x0, int32_t x1, int32_t firstRow, int32_t lastRow, uint8_t* first,
                                   uint8_t* second, int32_t rowBytes);
  uint16_t addCachedImageCommand(int32_t x0, int32_t x1, int32_t firstRow, int32_t lastRow, uint16_t imageId,
                                 uint8_t sourceRow, uint16_t sourceX);
  // 0xA8 or 0xA9, counted as a state command. Never fails: without memory
  // for the command the mark is written behind the list's commands.
  uint16_t addEndMark(uint8_t op);
  uint16_t addBufferHolder(uint8_t* buffer);
  uint16_t checkSegmentLimit();

  // Executes the list into a new band raster. All or nothing: the commands
  // keep their buffers while they run and are dropped only once the raster
  // is complete; on failure the raster goes and the list stays as it was.
  uint16_t renderBandFallback();
  // The budget and work check of every add operation (and of the page end):
  // renders the list when its totals are over the band's limits.
  uint16_t checkLimits();
  bool fallenBack() const { return fallen_; }
  bool painted() const { return painted_; }
  BandRaster* raster(int plane) const { return raster_[plane]; }
  // The second raster, made as a copy of the first when missing.
  BandRaster* secondRaster();
  // Whether the last run-buffer add operation took its buffer over.
  bool tookBuffer() const { return took_; }

  // Closes the open segment and writes every command; the whole list is sent
  // even after a host failure, and the first failure is returned.
  uint16_t serialise(CPacketWriter& writer, void (*markReleased)(void*, uint16_t) = nullptr,
                     void* markCtx = nullptr);

  // Work area for the plane coder (the band bitmap), may be null.
  void setWorkArea(uint8_t* area, int32_t bytes) {
    workArea_ = area;
    workBytes_ = bytes;
  }

  uint16_t bandIndex() const { return bandIndex_; }
  int32_t byteTotal() const { return byteTotal_; }
  int32_t budgetBytes() const { return budgetBytes_; }
  int32_t workTotal() const { return workTotal_; }
  int32_t segmentStart() const { return segmentStart_; }
  size_t commandCount() const { return count_; }
  CBandCommandV* command(size_t i) const;

 private:
  CBandListV(immd::Heap& heap, uint16_t bandIndex, int32_t bandHeight, uint32_t optionFlags, CRasterEnv* env);
  ExecTarget target();
  // Runs a command made on the stack against the raster(s).
  uint16_t paint(CBandCommandV& c);
  void destroyCommands();
  void freeRaster(BandRaster*& r);
  bool append(CBandCommandV* c);
  uint16_t addSegment();
  // Appends c (deleted on failure) and counts it.
  uint16_t appendCounted(CBandCommandV* c, int64_t work, int32_t budgetExtra = -1);
  // Counts an appended command and applies the segment limit.
  uint16_t counted(CBandCommandV* c, int64_t work, int32_t budgetExtra = -1);
  // A command over the `count` entries of a pending buffer: the list takes
  // the buffer (or, fallen back, paints the command and frees it); its work
  // is weight x the sum of entryWork over the entries.
  template <class Command, class Entry, class EntryWork>
  uint16_t addEntriesCommand(uint16_t count, uint8_t* buffer, int64_t weight, EntryWork entryWork);
  void destroy(CBandCommandV* c);
  // The plane code of rows x rowBytes bytes as a coded buffer, or null.
  uint8_t* codePlaneBuffer(const uint8_t* data, int32_t rows, int32_t rowBytes);

  struct Block {
    Block* next;
    CBandCommandV* items[1000];
  };
  immd::Heap& heap_;
  Block* first_ = nullptr;
  Block* last_ = nullptr;
  size_t count_ = 0;
  uint16_t bandIndex_;
  int32_t bandHeight_;
  uint32_t options_;
  CostWeights weights_;
  int32_t byteTotal_ = 0;
  int32_t segmentStart_ = 0;
  CSegmentCommand* openSegment_ = nullptr;
  CBandCommandV* mergeCandidate_ = nullptr;
  int32_t workTotal_ = 0;
  int32_t budgetBytes_ = 0;
  uint8_t trailer_[2] = {};
  int trailerCount_ = 0;
  uint8_t* workArea_ = nullptr;
  int32_t workBytes_ = 0;
  CRasterEnv* env_ = nullptr;
  BandRaster* raster_[2] = {nullptr, nullptr};
  bool fallen_ = false;
  bool painted_ = false;
  bool took_ = false;
};

}  // namespace zvmono
