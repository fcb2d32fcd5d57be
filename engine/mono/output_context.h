// What sits between the band lists and the host: the packet writer, the
// registries of downloadable cached images and pattern tiles with their
// pending byte totals, and the order in which a page's sections are sent.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/coders/band_raster.h"
#include "engine/core/heap.h"
#include "engine/mono/band_list.h"
#include "engine/mono/packet_writer.h"

namespace zvmono {

constexpr int32_t kImageDefined = 0;
constexpr int32_t kImageReleasedByCommand = 1;
constexpr int32_t kImageReleasePending = -1;

struct ImageEntry {
  uint8_t width, height;  // pixels, at most 248
  uint16_t id;
  uint32_t coding;        // 3: bit-run rows behind a 4-byte total length, 0: raw rows
  int32_t state;
  uint8_t* data;          // coded buffer (coding 3) or heap rows (coding 0)
  uint32_t size;          // coded total length or raw bytes
};

// Nodes of 100 entries, new nodes at the end of the chain.
class ImageRegistry {
 public:
  explicit ImageRegistry(immd::Heap& heap) : heap_(heap) {}
  ~ImageRegistry() { clear(); }
  ImageEntry* allocEntry();
  template <class F>
  void forEach(F&& f) {
    for (Node* n = first_; n; n = n->next)
      for (uint16_t i = 0; i < n->used; ++i) f(n->entries[i]);
  }
  ImageEntry* find(uint16_t id, bool definedOnly);
  const ImageEntry* findSized(uint16_t id, bool nonEmpty) const;
  size_t size() const;
  void clear();  // frees the entries' data
  // Keeps the defined entries of this registry and then of other, in order,
  // moving them without allocating; frees the rest. other ends empty.
  void keepDefined(ImageRegistry& other);
  static void freeData(immd::Heap& heap, ImageEntry& e);

 private:
  struct Node {
    Node* next;
    uint16_t used;
    ImageEntry entries[100];
  };
  immd::Heap& heap_;
  Node* first_ = nullptr;
  Node* last_ = nullptr;
};

struct PatternEntry {
  uint16_t width, height, id;
  uint8_t* bits;   // the resource cache's
  uint8_t* bits2;
};

// Nodes of 50 entries, new nodes in front: walked from the newest node to
// the oldest, entries of a node in the order they were added.
class PatternRegistry {
 public:
  explicit PatternRegistry(immd::Heap& heap) : heap_(heap) {}
  ~PatternRegistry() { clear(); }
  PatternEntry* allocEntry();
  template <class F>
  void forEach(F&& f) const {
    for (Node* n = first_; n; n = n->next)
      for (uint16_t i = 0; i < n->used; ++i) f(n->entries[i]);
  }
  const PatternEntry* find(uint16_t id) const;
  bool empty() const { return first_ == nullptr; }
  void clear();

 private:
  struct Node {
    Node* next;
    uint16_t used;
    PatternEntry entries[50];
  };
  immd::Heap& heap_;
  Node* first_ = nullptr;
};

// Per-band byte budget: the smaller of the printer memory shared over the
// bands and half a band's raster, in single precision, truncated.
int32_t bandBudget(uint32_t printerMemoryMB, int32_t bandCount, int32_t bandHeight, int32_t rowBytes);

class COutputContext final : public CRasterEnv {
 public:
  COutputContext(immd::Heap& heap, ImmdHostCallback callback, void* user, uint32_t printerMemoryMB,
                 int32_t workLimit, uint32_t optionFlags);
  ~COutputContext();

  // The page's geometry; sets the band budget. The band bitmap is allocated
  // (band height x row bytes + 24): 0xFF01 when it cannot be had.
  uint16_t beginPage(int32_t lastX, int32_t rowBytes, int32_t bandHeight, int32_t bandCount);

  uint16_t addPatternResource(uint16_t width, uint16_t height, uint8_t* bits, uint16_t id);
  uint16_t addTwoPlanePatternResource(uint16_t width, uint16_t height, uint8_t* bits, uint8_t* bits2, uint16_t id);
  // Takes data (heap rows of (width + 7) / 8 bytes) over, also on failure.
  uint16_t addImageResource(uint16_t id, uint8_t width, uint8_t height, uint8_t* data);
  void markImageResource(uint16_t id, bool sent);
  // The same, unless a definition of id is already waiting in this page.
  uint16_t addPatternResourceOnce(uint16_t width, uint16_t height, uint8_t* bits, uint16_t id);
  uint16_t addTwoPlanePatternResourceOnce(uint16_t width, uint16_t height, uint8_t* bits, uint8_t* bits2, uint16_t id);
  // Forgets every pattern definition waiting to be sent (both planes).
  void dropPatternResources();

  // Two-plane mode: raster bands go out as E0 sections.
  void setTwoPlanes(bool on) { twoPlanes_ = on; }
  // A new band list of the page, able to fall back to raster.
  CBandListV* createList(uint16_t bandIndex);

  // Sends one band: its due definitions, then its list (which may be null)
  // or its raster section. listsFollow: a band at or after this one still
  // goes out as a list, so pattern definitions due now are sent even when
  // this band is a raster.
  uint16_t emitBand(CBandListV* list, uint16_t bandIndex, bool listsFollow = true);
  // The raster section of a fallen-back band (D0, D1, or E0 with two
  // rasters), built in the band bitmap and handed over in one call.
  uint16_t sendRasterBand(const BandRaster& first, const BandRaster* second, uint16_t bandId);
  // Sends a page from band lists indexed by band (null: untouched), between
  // the first and last touched bands, with the clear-all section when
  // *clearAll is set (then cleared). The lists are deleted. Every section is
  // sent even after a host failure; the first failure is returned.
  uint16_t emitPage(CBandListV** lists, int32_t bandCount, bool* clearAll);
  // Deletes the lists without sending anything.
  void discardPage(CBandListV** lists, int32_t bandCount);
  // Ends the page: releases what was released, keeps the rest resident.
  void resetPage();

  CPacketWriter& writer() { return writer_; }
  int32_t budget() const { return budget_; }
  int32_t workLimit() const { return workLimit_; }
  uint32_t optionFlags() const { return options_; }
  int32_t bandHeight() const { return bandHeight_; }
  uint32_t pendingImageBytes() const { return pendingImage_; }
  uint32_t pendingPatternBytes() const { return pendingPattern_; }
  uint32_t pendingTwoPlanePatternBytes() const { return pendingPattern2_; }
  ImageRegistry& pageImages() { return pageImages_; }
  ImageRegistry& residentImages() { return residentImages_; }
  const PatternRegistry& patterns() const { return patterns_; }
  uint8_t* bandBitmap() const { return bandBitmap_; }
  int32_t fallbackCount() const { return fallbacks_; }

  // CRasterEnv
  bool findPattern(uint16_t id, bool twoPlane, TileLookup* out) const override;
  bool findImage(uint16_t id, bool nonEmpty, ImageLookup* out) const override;
  void markReleasePending(uint16_t id) override { markImageResource(id, false); }
  void countFallback() override { ++fallbacks_; }
  int32_t bandBudgetBytes() const override { return budget_; }
  int32_t workLimitUnits() const override { return workLimit_; }
  int32_t rasterRowBytes() const override { return rowBytes_; }
  int32_t rasterLastX() const override { return lastX_; }
  int32_t bandBitmapBytes() const { return bandBitmapBytes_; }

 private:
  uint16_t sendImageDefinitions(uint16_t id);
  uint16_t sendPatternDefinitions(uint16_t id);
  uint16_t finishPage(uint16_t id);
  static void markSent(void* self, uint16_t id);

  immd::Heap& heap_;
  CPacketWriter writer_;
  uint8_t* bandBitmap_ = nullptr;
  int32_t bandBitmapBytes_ = 0;
  int32_t lastX_ = -1, rowBytes_ = -1, bandHeight_ = -1, bandCount_ = -1;
  uint32_t printerMemory_;
  int32_t budget_ = 0;
  int32_t workLimit_;
  uint32_t options_;
  ImageRegistry pageImages_;
  ImageRegistry residentImages_;
  PatternRegistry patterns_;
  PatternRegistry patterns2_;
  uint32_t pendingImage_ = 0;
  uint32_t pendingPattern_ = 0;
  uint32_t pendingPattern2_ = 0;
  bool twoPlanes_ = false;
  int32_t fallbacks_ = 0;
  zvstream::BandRasterTable coderTable_;
};

}  // namespace zvmono
