// Paths: subpaths of straight and curved segments in device coordinates.
#pragma once

#include <cstdint>

#include "engine/core/engine.h"

namespace immd {

struct ImmdPathSegment {
  ImmdPathSegment* next;
  int32_t kind;  // 0 line, 1 cubic, 2 arc piece in power form, 3 integer line, 4 integer cubic
  union {
    float f[6];    // kinds 0 (end), 1 (c1, c2, end), 2 (A, B, C)
    int32_t i[6];  // kinds 3 (end), 4 (c1, c2, end)
  };
  int32_t radius;  // kind 2: 16.16 pixels
  int32_t sweep;   // kind 2: 16.16 degrees
};

struct ImmdPathNodeRec {
  ImmdPathNodeRec* next;
  ImmdPathSegment* first;
  ImmdPathSegment* last;
  uint16_t closed;
  float sx, sy;
  float box[4];  // min x, max x, min y, max y
};

// The end point of a segment in float device pixels.
FPoint SegmentEnd(const ImmdPathSegment& s);
ImmdPathNodeRec* PathHead(ImmdEngine* e);
bool PathEmpty(ImmdEngine* e);

// Arc pieces: chords for a circular arc segment, or -1 to flatten it as a cubic.
int32_t arcSegmentCount(int32_t radius, int32_t sweep, int32_t flatness);

}  // namespace immd
