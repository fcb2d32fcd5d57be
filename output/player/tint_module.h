// The interface between a player and the tint module (driver INI key
// TintModule, a module outside the package) and zvui's stamp bitmap exports:
// the records that pass and the callbacks the tint module calls back.
#pragma once

#include <cstdint>

namespace zvout {

// init_TintBlock's parameter record (40 bytes).
struct TintBlockParams {
  uint32_t stampWidth;
  uint32_t stampHeight;
  uint32_t blockSize;
  uint32_t blockCount;
  uint8_t notInverted;     // 1 when the stamp's flag bit 3 is clear
  uint8_t colourSelection; // 3 monochrome; else 1 blue, 0 red, 3 neither
  uint8_t stampByte756;
  uint8_t zero19[4];
  uint8_t pageSized;       // 1 when the stamp is sized by the page
  uint8_t zero24[16];
};
static_assert(sizeof(TintBlockParams) == 40);

// The callbacks. Each returns non-zero (or null) when the tint module asks
// for something outside the stamp, the pattern or the output, or when the
// output cannot be allocated; the build then fails.
using TintGetStampRowFn = const uint8_t* (*)(uint32_t row, void* context);
using TintGetPatternBlockFn = const uint8_t* (*)(uint32_t index, void* context);
using TintAllocOutputFn = int32_t (*)(uint32_t width, uint32_t height, uint32_t unused, void* context);
using TintWriteOutputFn = int32_t (*)(const void* data, uint32_t length, uint32_t unused1, uint32_t unused2,
                                      void* context);
using TintEndFn = int32_t (*)();

struct TintCallbacks {
  TintGetStampRowFn getStampRow;
  TintGetPatternBlockFn getPatternBlock;
  TintAllocOutputFn allocOutput;
  TintWriteOutputFn writeOutput;
  TintEndFn end;
  void* context;
};

// The tint module's exports (by name); 0 is success.
using PFN_InitTintBlock = int32_t (*)(const TintBlockParams*, const TintCallbacks*);
using PFN_StartTintBlock = int32_t (*)();
using PFN_FreeTintBlock = int32_t (*)();

// The stamp bitmap request (40 bytes): width, height (negative: the top row
// first), bits per pixel, the rest zero (zvui may write the stamp's place
// into it).
struct StampBitmapRequest {
  int32_t width;
  int32_t height;
  uint16_t bitCount;
  uint8_t zero[30];
};
static_assert(sizeof(StampBitmapRequest) == 40);

constexpr uint32_t kStampRecordSize = 904;
constexpr uint32_t kStampFieldValuesSize = 1636;

// zvui's exports (by name), defined with these types: CreateStampBitmap(&info,
// &bits, stamp record, 904, field values, 1636, request, 40) -> 1 with both
// set; DeleteStampBitmap(&info, &bits) -> 1.
using PFN_CreateStampBitmap = int32_t (*)(void** info, void** bits, const uint8_t* stamp, uint32_t stampSize,
                                          const uint8_t* values, uint32_t valuesSize, StampBitmapRequest* request,
                                          uint32_t requestSize);
using PFN_DeleteStampBitmap = int32_t (*)(void** info, void** bits);

}  // namespace zvout
