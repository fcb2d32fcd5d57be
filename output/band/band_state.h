// The band output's per-page state in the player's context: the plane depth,
// page flags and reverse side that the page start sets, the record the output
// module got at page start, and the page image of preview mode.
#pragma once

#include <cstdint>

namespace zvout {

constexpr uint16_t kPageColour = 0x8000;  // page flags: 32-bit bands

struct BandOutputState {
  uint32_t planeDepth = 8;   // 5 or 8, per page; 5 after an abort
  uint16_t pageFlags = 0;    // bit 15 colour page, low bits the plane depth
  uint32_t reverseSide = 0;  // 1: bands are rotated by 180 degrees
  uint8_t pageBandRecord[18] = {};
  // Preview mode: the page image and where the next band goes.
  uint8_t* previewImage = nullptr;
  uint64_t previewSize = 0;
  uint64_t previewOffset = 0;
  uint32_t previewStride = 0;
  uint16_t previewLastBand = 0;
};

}  // namespace zvout
