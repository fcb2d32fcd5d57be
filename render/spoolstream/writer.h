// Builds SpoolStream records and hands them to a sink. The writer keeps the
// write boundaries the spooler hook relies on: a settings record goes out as
// three writes of its head fields and one of the 7,420 bytes, then a flush, so
// that it arrives whole at the start of one delivery; a pass-through record is
// written after a flush, its 16-byte head flushed by itself, then the raw
// bytes and a flush. The writer decides the 16-/32-bit form of every record
// from its coordinates; it is not change-driven (that is the recorder's part).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "render/spoolstream/records.h"

namespace zv::spoolstream {

// Where records go. Write appends bytes; Flush ends a delivery.
class SpoolSink {
 public:
  virtual ~SpoolSink() = default;
  virtual bool Write(const void* bytes, size_t length) = 0;
  virtual bool Flush() = 0;
};

// Collects the stream in memory and remembers where each flush ended a
// delivery and where each write began (tests check the boundaries).
class MemorySink : public SpoolSink {
 public:
  bool Write(const void* bytes, size_t length) override;
  bool Flush() override;
  std::vector<uint8_t> bytes;
  std::vector<size_t> flushes;  // stream offsets at which a flush happened
  std::vector<size_t> writes;   // stream offsets at which each write began
};

// An image part to be written (uncompressed rows or compressed data; the
// writer pads the part to a multiple of 4).
struct ImagePartSpec {
  uint16_t format = 0;
  uint16_t compression = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;
  std::span<const uint8_t> palette;
  std::span<const uint8_t> data;
};

struct PenSpec {
  uint16_t penFlags = 0;  // kPenDashes is set by the writer when dashes are given
  int16_t mitreLimit = 0;
  int16_t width = 1;
  uint32_t color = 0;
  std::vector<int32_t> dashes;  // an odd count is written twice
};

struct TextSpec {
  int16_t fontSelector = 0;
  Rect background;
  int32_t cellWidth = 0;
  int32_t cellHeight = 0;
  uint8_t fontFlags = 0;
  uint16_t escapement = 0;
  std::vector<Rect> bars;
  std::optional<Rect> opaque;
  uint32_t opaqueColor = 0;
  Point glyphOffset;
  struct Glyph {
    uint16_t code = 0;
    Point pos;
  };
  std::vector<Glyph> glyphs;
};

class SpoolStreamWriter {
 public:
  explicit SpoolStreamWriter(SpoolSink* sink) : sink_(sink) {}

  // Every call returns false once the sink has failed (and from then on).
  bool ok() const { return ok_; }

  // 0x11 or 0x12 with the 7,420-byte record and optional extra data.
  bool Settings(uint8_t kind, std::span<const uint8_t> record, std::span<const uint8_t> extra = {});
  bool PageStart();
  bool PageEnd(uint8_t flags = 0);
  bool PassThrough(std::span<const uint8_t> raw);

  bool PathBegin(const Rect& bounds, bool clip = false);  // bounds all zero: none
  // One 0x32 inside a path; `wide` follows the path's bounds.
  bool PathPoints(uint8_t flags, uint16_t itemType, std::span<const Point> points, bool wide);
  bool PathDraw(uint8_t flags);
  // The standalone forms: a two-point line and rectangles, with draw flags.
  bool Line(Point a, Point b, uint8_t drawFlags);
  bool Rectangles(std::span<const Rect> rects, uint8_t drawFlags);

  bool ClipRect(const Rect& r);
  bool ClipToPath();  // 0x51 with flags 0 after a clip path
  bool ClipReset();

  bool Pen(const PenSpec& pen);
  bool SolidBrush(uint32_t color);
  bool HatchBrush(uint8_t style, uint32_t color1, uint32_t color0);
  bool PatternBrush(const ImagePartSpec& tile);
  bool TextColor(uint32_t color);
  bool Mix(uint16_t mix);

  // A kept or unkept 1-bit bitmap (rows of (w + 7) / 8 bytes), or a reference
  // to the bitmap kept under `id`.
  bool MonoBitmap(uint16_t id, Point pos, int32_t width, int32_t height, std::span<const uint8_t> rows);
  // `wide` asks for the 32-bit form whatever the position (the kept bitmap's
  // size took it).
  bool MonoBitmapRef(uint16_t id, Point pos, bool wide = false);

  bool Image(uint16_t rop4, const Rect& dest, const Rect* source = nullptr, const ImagePartSpec* part = nullptr);
  bool Text(const TextSpec& text);

  // Raw bytes (tests that need a damaged or foreign record).
  bool Raw(std::span<const uint8_t> bytes);
  bool Flush();

 private:
  bool Put(const std::vector<uint8_t>& b);
  SpoolSink* sink_;
  bool ok_ = true;
};

// The bytes of one record (no sink), for tests and for callers that build a
// record before writing it.
std::vector<uint8_t> PenRecord(const PenSpec& pen);
std::vector<uint8_t> ImagePartBytes(const ImagePartSpec& part);

}  // namespace zv::spoolstream
