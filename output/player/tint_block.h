// The tint block: a one-bit bitmap that the tint module (driver INI key
// TintModule) makes from the job's stamp bitmap (zvui's CreateStampBitmap) and
// a pattern file beside the tint module, laid over the pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/base/types.h"

namespace zvout {

struct TintBlockRequest {
  uint16_t bitCount = 8;   // bits per pixel asked of the stamp bitmap
  int32_t pageWidth = 0;   // printable width and height in dots
  int32_t pageHeight = 0;
  uint32_t monochrome = 0; // 1 when the job is not a colour job
  uint32_t globalOutput = 0; // 1: zvoutf (the output goes to the engine), 0: zvoutw (kept by the player)
};

struct TintBlockResult {
  uint32_t width = 0, height = 0, bytes = 0;
};

// Pattern numbers the pattern table knows (0 without blocks, 1 to 6 with
// 512 blocks of 512 bytes).
constexpr int kTintPatternCount = 7;
constexpr uint32_t kTintBlockSize = 512;
constexpr uint32_t kTintBlockCount = 512;

// The pattern file of `pattern` beside the tint module the INI names: the
// module's file name must be twelve characters (eight, a dot, three); its
// sixth character becomes '0', its eighth the pattern digit and its extension
// "PTN". False (empty `out`) when the INI names no tint module, the name does
// not have that form or the pattern is outside 0..6.
bool BuildTintPatternPath(char out[260], int pattern, const char* iniPath);

// Builds the tint block. stamp is the job's 904-byte stamp record; userName
// and computerName go into the stamp's field values. Returns the one-bit
// output (rows of (width + 7) / 8 bytes, zero-initialised, from the C heap:
// zvoutf hands it to the engine, which releases layers with free), or null on
// any failure (nothing is kept then).
uint8_t* CreateTintBlockBitmap(const TintBlockRequest& request, const uint8_t* stamp, const char* iniPath,
                               TintBlockResult* result, std::u16string_view userName,
                               std::u16string_view computerName);

// Frees an output of CreateTintBlockBitmap.
void FreeTintBlockBitmap(void* bits);

// The job record's stamp record handed to the tint block builder.
constexpr size_t kTintStampRecord = 1724;
// Caller's tail: 1 asks zvoutw to rebuild the tint block at the next page.
constexpr size_t kTailTintRebuild = 7504;

// zvoutw's page overlay: mode 0 at page start (pattern copy, ROP 0xF0), 1 at
// page end (pattern AND destination, ROP 0xA0). Builds the block when the
// caller's word at 7504 is 1 (and clears it), else reuses the kept one, and
// fills the whole page with it. 1 on success, 0 on the first failing step.
int32_t ApplyTintBlock(uint8_t* record, int32_t mode);

// zvoutf's band layer: builds the block once and hands it to the engine
// (IMMDSetBandLayerEx). 1 when the engine accepted it.
int32_t SetTintBlockLayer(uint8_t* record);

}  // namespace zvout
