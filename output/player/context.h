// DsplContext: the per-job context of a player. Its head (24 entry points and
// five words) is what the caller uses; the rest is the player's own state.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/immd_api.h"
#include "output/band/band_state.h"
#include "output/player/draw_state.h"
#include "output/player/colour_convert.h"
#include "output/player/mono_job.h"
#include "output/player/page_size.h"
#include "output/player/page_state.h"
#include "platform/base/types.h"

namespace zvout {

enum class Player { F, W, M };

using DsplEntry = int32_t (*)(uint8_t* record);
// Slot 5, the band step: the record, the band's window, the band count. The
// table holds it as a DsplEntry; callers convert it back to this type.
using DsplNextBand = int32_t (*)(uint8_t* record, int32_t* window, int32_t count);

struct DsplHead {
  DsplEntry entries[24];
  uint32_t words[5];  // 500, 0x500000, 0, 248, 248
};

struct PlaneDescriptor {
  uint16_t id;
  uint8_t* plane;
};

constexpr unsigned kMaxImmdEntries = 67;
constexpr uint16_t kBandHeight = 64;
constexpr uint32_t kImageCacheCount = 500;

struct DsplContext {
  DsplHead head{};
  Player player = Player::F;
  bool preview = false;
  size_t slot = 0;
  // Page geometry.
  PageSize page;
  uint32_t border = 0;
  int16_t resX6 = 0, resY6 = 0;
  uint16_t resX = 0, resY = 0;
  int16_t unitW = 0, unitH = 0;
  uint16_t orientation = 0, bit4of658 = 0, binding = 0, bindingSide = 0;
  uint16_t bandHeight = kBandHeight;
  uint16_t bandDivisor = 1;
  // Band planes (zvoutf).
  uint16_t compression = 0, planeOrder = 0;
  uint32_t rowBytes = 0, planeSize = 0;
  uint8_t* planes = nullptr;
  uint8_t* plane[5] = {};
  uint8_t* work = nullptr;
  uint8_t* work2 = nullptr;
  uint32_t workParts[2] = {};
  PlaneDescriptor descriptors[5] = {};
  BandOutputState band;
  // Colour conversion (zvoutf): the objects (freed with FreeColorTables), the
  // order word and the three colour-attribute words.
  ColorConversionRecord conversion;
  uint16_t colourWords[3] = {};
  // Modules.
  HMODULE engineModule = nullptr;
  HMODULE outputModule = nullptr;
  void* handlerBuffers[2] = {};
  // IMMD entry table by list position.
  void* immd[kMaxImmdEntries] = {};
  const uint32_t* ordinals = nullptr;
  unsigned ordinalCount = 0;
  uint16_t pageKind = 0;
  uint32_t cacheCount = kImageCacheCount;
  ImmdEngine* engine = nullptr;
  uint32_t pageState = 0;
  uint32_t pageCounter = 0;
  int32_t engineW = 0, engineH = 0;
  uint32_t optionFlags = 0;
  // Output module (zvoutf, zvoutm) by ordinal.
  void* om2210 = nullptr, *om14 = nullptr, *om11 = nullptr, *om13 = nullptr, *om2002 = nullptr,
       *om2200 = nullptr, *om2100 = nullptr, *om2110 = nullptr, *om100 = nullptr, *om101 = nullptr,
       *om2220 = nullptr, *om10 = nullptr, *om12 = nullptr;
  void* outputJob = nullptr;
  // zvoutw.
  MonoJob* job = nullptr;
  uint32_t tableSelection = 0;
  uint32_t values5406[3] = {};
  ImmdMonoInitInfo monoInit{};
  ImmdMonoScreen monoScreen{};
  void* tintBitmap = nullptr;
  uint32_t tintSizes[3] = {};
  uint32_t tintMade = 0;
  // The engine state ApplyTintBlock leaves behind: fill pattern kind 3 (flag
  // 1), colours 0 and 1, the logical function. The record handlers' state
  // cache takes these over.
  struct {
    uint8_t patternKind = 0, patternFlag = 0;
    uint8_t colour[2] = {};
    uint16_t logicalFunc = 0;
    bool valid = false;
  } tintState;
  bool tintLayer = false;
  // Common.
  uint32_t flags = 0;
  uint32_t outputFlag = 0;
  uint32_t traceMode = 0;
  char subfolder[260] = {};
  std::vector<uint8_t> paperOri;
  // Page and band sequence, and the record handlers' drawing state.
  PageState pageSeq;
  DrawState draw;
};

// The IMMD entry of an ordinal, or null when the engine lacks it (or the
// player's list does not hold it).
void* ImmdEntry(const DsplContext* ctx, uint32_t ordinal);
template <class PFN>
PFN Immd(const DsplContext* ctx, uint32_t ordinal) {
  return reinterpret_cast<PFN>(ImmdEntry(ctx, ordinal));
}

// The ordinal list of a player (67, 66 or 65 entries).
const uint32_t* ImmdOrdinalList(Player player, unsigned* count);
// Binds the engine's exports in list order (empty entries for missing ones).
void BindImmdEntries(DsplContext* ctx);

}  // namespace zvout
