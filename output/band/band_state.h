// The band output's own state in the player's context: where the preview
// sink puts the next band of the page image. The page's flags, plane depth,
// reverse side, page band record and the page image itself are the page
// sequence's (PageState).
#pragma once

#include <cstdint>

namespace zvout {

constexpr uint32_t kPageColour = 0x8000;  // page flags: 32-bit bands

struct BandOutputState {
  uint64_t previewSize = 0;
  uint64_t previewOffset = 0;
  uint32_t previewStride = 0;
  uint16_t previewLastBand = 0;
};

}  // namespace zvout
