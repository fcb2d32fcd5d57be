// Page records rewritten for a turn, a scale and an offset: the point and
// rectangle transforms and the rule of every record kind.
#pragma once

#include <cstddef>
#include <cstdint>

#include "arrange/engine/record_file.h"

namespace zv::arr {

struct PageTransform {
  double angle = 0;       // degrees; the quarter and half turns are exact
  int32_t originX = 0;    // centre of rotation
  int32_t originY = 0;
  double scale = 1;
  double dx = 0;
  double dy = 0;
  uint16_t resolution = 600;
  bool write = true;      // false: records are consumed, nothing is written
};

struct SpoolPoint {
  int64_t x = 0;
  int64_t y = 0;
};

// The point turned about the origin (no scale, no offset), at the width of
// the record (16 or 32 bits: results are held in that range).
SpoolPoint RotatePoint(SpoolPoint p, double angle, int32_t ox, int32_t oy, bool wide);
// Turn, then x * scale + dx and y * scale + dy, truncated toward zero.
SpoolPoint TransformPoint(SpoolPoint p, const PageTransform& t, bool wide);
// The rectangle (left, top, right, bottom) turned, ordered for the quarter
// turns, scaled and moved; an edge pair closer than one pixel after the
// scale grows by one on its right or bottom edge.
void TransformRect(int64_t r[4], const PageTransform& t, bool wide);

// Rewrites the record of `kind` and `length` at the source's position to the
// destination; the source ends after the record. false when the record
// breaks a count rule (the page is abandoned), when an image part cannot be
// turned (an angle other than the quarter and half turns, a type above 7, a
// coded part that does not decode) or a bitmap would be too large.
bool TransformPageRecords(uint8_t kind, SpoolRecordFile& src, size_t length, SpoolRecordFile& dst,
                          const PageTransform& t);

}  // namespace zv::arr
