// The record handlers' drawing state (pen, brush, text colour, mix, path
// brackets, scan groups, clip) and the engine-state cache that keeps the
// values last sent, so that a record does not resend what the engine has.
// Colours are kept in the form the engine is sent: three colour bytes in the
// low 24 bits (zvoutf, zvoutm) or one grey byte (zvoutw).
#pragma once

#include <cstdint>

namespace zvout {

constexpr unsigned kInlineDashes = 16;

struct EngineCache {
  int64_t fore = -1, back = -1;  // colours, -1 unknown
  int32_t width = -1;
  int32_t dashKind = -1;
  int32_t cap = -1, join = -1, miter = -1;
  int32_t screenKind = -1, hatch = -1, screenOpaque = -1;
  int32_t rop = -1;
};

struct DrawState {
  // Pen.
  int16_t penStyle = 0;
  int16_t penMiterLimit = 10;
  int16_t penWidth = 1;
  uint32_t penColor = 0;
  uint32_t penBackColor = 0xFFFFFF;
  uint32_t penDashCount = 0;
  int32_t penDashes[kInlineDashes] = {};
  // Brush (the pattern copy is the context's second handler buffer).
  uint8_t brushKind = 0;
  uint8_t brushHatch = 0;
  uint32_t brushColor = 0;
  uint32_t brushBackColor = 0xFFFFFF;
  uint32_t brushPatternSize = 0;
  // Text colour and mix.
  uint32_t textColor = 0;
  uint16_t mix = 0x0D0D;
  uint16_t foreRop = 0xF0;
  uint16_t backRop = 0xF0;
  // Path state.
  uint32_t openBrackets = 0;
  uint32_t segmentCount = 0;
  int32_t lastPoint[2] = {-1, -1};
  int16_t lastSubKind = 0;
  uint16_t scanFlags = 0;
  int32_t arcBuffer[10] = {};
  // Clip.
  uint16_t clipDepth = 0;
  int16_t clipKind = -1;  // -1 unknown, 1 rectangle, 2 path, 3 reset
  int32_t clipRect[4] = {};
  // Page matrix (a, b, c, d, e, f and two cleared words) and the applied
  // translation.
  int32_t matrix[8] = {};
  int32_t translation[2] = {};
  EngineCache cache;
};

// b - a in 32-bit wrap-around arithmetic: the sides of rectangles whose
// corners are arbitrary record values.
inline int32_t Side(int32_t a, int32_t b) { return int32_t(uint32_t(b) - uint32_t(a)); }

// Kinds of the clip cache.
constexpr int16_t kClipUnknown = -1;
constexpr int16_t kClipRect = 1;
constexpr int16_t kClipPath = 2;
constexpr int16_t kClipReset = 3;

}  // namespace zvout
