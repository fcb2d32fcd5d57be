// Per-page state of the page and band sequence: the not-drawn mark, the page
// flags for the band sink, the reverse side, the rotation, the band window
// and the orientation of the job start that a settings change may return to.
#pragma once

#include <cstdint>

namespace zvout {

struct PageState {
  bool notDrawn = false;      // zvoutf: the caller marked the page as not rendered
  uint32_t pageFlags = 0;     // plane depth in the low bits, 0x8000 colour page
  bool colourPage = false;
  uint32_t reverseSide = 0;
  uint16_t rotationCode = 1;
  uint32_t pageRows = 0;
  int32_t bandWindow[4] = {};  // zvoutm: left, top, right, bottom
  uint32_t bandState = 0;      // zvoutm: 1 first band next, 2 more bands, 3 done
  uint16_t pageBand[9] = {};   // zvoutf: the page band record for ordinal 2100
  // zvoutf in preview: the page image the preview band callback assembles (a
  // GlobalAlloc block, rows at the preview stride), or null; the page end
  // writes it and frees it.
  void* previewImage = nullptr;
  // Orientation switching inside a duplex job.
  bool startSaved = false;
  uint16_t startOrientation = 0;
  uint16_t startBit4 = 0;
  bool switched = false;
};

}  // namespace zvout
