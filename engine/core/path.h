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
inline FPoint SegmentEnd(const ImmdPathSegment& s) {
  switch (s.kind) {
    case 0: return {s.f[0], s.f[1]};
    case 1: return {s.f[4], s.f[5]};
    case 3: return {static_cast<float>(s.i[0]), static_cast<float>(s.i[1])};
    case 4: return {static_cast<float>(s.i[4]), static_cast<float>(s.i[5])};
    default: return {0, 0};  // kind 2 ends relative to its start; see the converters
  }
}
ImmdPathNodeRec* PathHead(ImmdEngine* e);
bool PathEmpty(ImmdEngine* e);

// Arc pieces: chords for a circular arc segment, or -1 to flatten it as a cubic.
int32_t arcSegmentCount(int32_t radius, int32_t sweep, int32_t flatness);

}  // namespace immd
