// The commands of a monochrome band list: one object per command, each with
// a one-byte opcode, its size on the wire and its serialisation into the
// packet writer (big-endian operands, always a multiple of 4 bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/core/heap.h"
#include "engine/mono/packet_writer.h"
#include "engine/mono/raster_paint.h"

namespace zvmono {

class CBandListV;

// What executing a list into its raster needs from the output context: the
// page's pattern and image registries, the released-image marks, the
// geometry of the band raster and the band limits.
struct TileLookup {
  const uint8_t* bits;
  const uint8_t* bits2;
  uint16_t width, height;  // width in bits
};
struct ImageLookup {
  uint8_t width, height;
  uint32_t coding;  // 3: bit-run rows behind a 4-byte length, 0: raw rows
  const uint8_t* data;
  uint32_t size;
};
class CRasterEnv {
 public:
  virtual bool findPattern(uint16_t id, bool twoPlane, TileLookup* out) const = 0;
  // Resident registry first, then the page's; nonEmpty: only entries of a
  // non-zero size.
  virtual bool findImage(uint16_t id, bool nonEmpty, ImageLookup* out) const = 0;
  virtual void markReleasePending(uint16_t id) = 0;
  virtual void countFallback() = 0;
  virtual int32_t bandBudgetBytes() const = 0;
  virtual int32_t workLimitUnits() const = 0;
  virtual int32_t rasterRowBytes() const = 0;
  virtual int32_t rasterLastX() const = 0;

 protected:
  ~CRasterEnv() = default;
};

// Executing a command: the list's raster(s), made by the list.
struct ExecTarget {
  immd::Heap* heap;
  CRasterEnv* env;
  CBandListV* list;
  BandRaster* raster[2];  // the second is null until a two-plane command needs it
  int32_t bandHeight;
  bool painted;
  // The second raster, made from the first when missing; null without memory.
  BandRaster* second();
  int rasterCount() const { return raster[1] ? 2 : 1; }
};

constexpr uint16_t kStatusEndOfList = 0xFFFF;

// What serialising needs besides the writer.
struct SerialiseTarget {
  CPacketWriter* writer;
  immd::Heap* heap;
  uint16_t bandId;
  // Marks an image as released by a sent command (may be null).
  void (*markReleased)(void* ctx, uint16_t imageId);
  void* markCtx;
};

class CBandCommandV {
 public:
  virtual ~CBandCommandV() = default;
  virtual int opcode() const = 0;
  virtual int32_t size() const = 0;
  virtual uint16_t serialise(SerialiseTarget& t) = 0;
  // Rectangle commands: 0 when the rectangle was absorbed, 0xFFFF when not.
  virtual uint16_t merge(int32_t, int32_t, int32_t, int32_t, int32_t) { return 0xFFFF; }
  // Frees buffers the command owns (called before deletion).
  virtual void release(immd::Heap&) {}
  // Paints the command into the raster(s) or changes their state. Buffers
  // stay with the command (freed by release): a fallback that fails keeps
  // the list whole. 0xFFFF ends the list.
  virtual uint16_t execute(ExecTarget&) { return 0; }
};

constexpr int32_t roundUp4(int64_t n) { return static_cast<int32_t>((n + 3) / 4 * 4); }

// Opcodes.
enum : uint8_t {
  kOpSetRop = 0xA0,
  kOpBackgroundTile = 0xA2,
  kOpOpacity = 0xA3,
  kOpFillTile = 0xA4,
  kOpImageTile = 0xA5,
  kOpFillTile2 = 0xA6,
  kOpImageTile2 = 0xA7,
  kOpEndMarkA = 0xA8,
  kOpEndMarkB = 0xA9,
  kOpReleaseImage = 0xAA,
  kOpPlaceBitmap = 0xC0,
  kOpPlaceImagePlane = 0xC1,
  kOpPlaceImagePlanes2 = 0xC3,
  kOpSpans = 0xC5,
  kOpRect = 0xC6,
  kOpPlaceCachedImage = 0xC7,
  kOpColumnRuns = 0xC8,
  kOpRowRuns = 0xC9,
  kOpRects = 0xCC,
  kOpBandRect = 0xCD,
};

// Pending-buffer entries (native order, behind a 4-byte header whose bytes
// 2..3 hold the count).
struct SpanEntry {
  uint16_t x0, x1;
  uint8_t row, spare;
};
struct RectEntry {
  uint16_t x0, x1;
  uint8_t first, last;
};
struct ColumnRunEntry {
  uint8_t first, length;
  uint16_t x;
};
struct RowRunEntry {
  uint16_t x0, x1;
};
constexpr size_t kPendingHeader = 4;

class CSetRopCommand : public CBandCommandV {
 public:
  explicit CSetRopCommand(uint8_t converted) : code(converted) {}
  int opcode() const override { return kOpSetRop; }
  int32_t size() const override { return 4; }
  uint16_t serialise(SerialiseTarget& t) override;
  uint16_t execute(ExecTarget& t) override;
  uint8_t code;
};

class CTileSelectCommand : public CBandCommandV {
 public:
  CTileSelectCommand(uint8_t op, uint16_t phase, uint16_t id) : op(op), phase(phase), id(id) {}
  bool isShort() const;
  int opcode() const override { return isShort() ? op : op + 0x10; }
  int32_t size() const override { return isShort() ? 4 : 8; }
  uint16_t serialise(SerialiseTarget& t) override;
  uint16_t execute(ExecTarget& t) override;
  uint8_t op;
  uint16_t phase;
  uint16_t id;
};

class CSetOpacityCommand : public CBandCommandV {
 public:
  CSetOpacityCommand(uint8_t selector, uint16_t value) : selector(selector), value(value ? 0xFFFF : 0) {}
  int opcode() const override { return kOpOpacity; }
  int32_t size() const override { return 4; }
  uint16_t serialise(SerialiseTarget& t) override;
  uint16_t execute(ExecTarget& t) override;
  uint8_t selector;
  uint16_t value;
};

class CEndMarkCommand : public CBandCommandV {
 public:
  explicit CEndMarkCommand(uint8_t op) : op(op) {}
  int opcode() const override { return op; }
  int32_t size() const override { return 4; }
  uint16_t serialise(SerialiseTarget& t) override;
  uint8_t op;
};

class CReleaseImageCommand : public CBandCommandV {
 public:
  explicit CReleaseImageCommand(uint16_t id) : id(id) {}
  int opcode() const override { return kOpReleaseImage; }
  int32_t size() const override { return 4; }
  uint16_t serialise(SerialiseTarget& t) override;
  uint16_t execute(ExecTarget& t) override;
  uint16_t id;
};

// data: raw rows (coding 0) or a coded buffer (coding 3) whose first four
// bytes hold its total length, least significant first. Not owned: a buffer
// holder of the list or the caller keeps it.
class CPlaceBitmapCommand : public CBandCommandV {
 public:
  int opcode() const override { return kOpPlaceBitmap; }
  int32_t size() const override;
  uint16_t serialise(SerialiseTarget& t) override;
  uint16_t execute(ExecTarget& t) override;
  uint32_t dataLength() const;
  uint8_t firstRow = 0, lastRow = 0, coding = 0;
  uint16_t x0 = 0, x1 = 0, rowBytes = 0, sourceX = 0;
  const uint8_t* data = nullptr;
  // Set only when no buffer holder could take the data over.
  uint8_t* owned = nullptr;
  void release(immd::Heap& h) override;
};

// coding 8: data is a buffer whose first four bytes hold its total length
// (least significant first), the plane code after it.
class CPlaceImagePlaneCommand : public CBandCommandV {
 public:
  int opcode() const override { return kOpPlaceImagePlane; }
  int32_t size() const override;
  uint16_t serialise(SerialiseTarget& t) override;
  uint16_t execute(ExecTarget& t) override;
  uint32_t dataLength() const;
  uint8_t firstRow = 0, lastRow = 0, coding = 0;
  uint16_t x0 = 0, x1 = 0, rowBytes = 0;
  const uint8_t* data = nullptr;
  uint8_t* owned = nullptr;
  void release(immd::Heap& h) override;
};

// Two planes; each coded plane (codings 0x80 first, 0x08 second) is a
// buffer whose first four bytes hold its total length (least significant
// first).
class CPlaceImagePlanes2Command : public CBandCommandV {
 public:
  int opcode() const override { return kOpPlaceImagePlanes2; }
  int32_t size() const override;
  uint16_t serialise(SerialiseTarget& t) override;
  uint16_t execute(ExecTarget& t) override;
  void release(immd::Heap& h) override;
  uint32_t planeLength(int plane) const;
  uint8_t firstRow = 0, lastRow = 0, codings = 0;
  uint16_t x0 = 0, x1 = 0, rowBytes = 0;
  const uint8_t* planes[2] = {};
  uint8_t* owned[2] = {};
};

// A command that owns its pending buffer: the header, then count entries.
class CPendingEntriesCommand : public CBandCommandV {
 public:
  CPendingEntriesCommand(uint8_t* buffer, uint16_t count) : buffer(buffer), count(count) {}
  void release(immd::Heap& h) override { h.Free(buffer); buffer = nullptr; }
  // Entry i (the buffer does not align its entries).
  template <class Entry>
  Entry entry(uint32_t i) const {
    Entry e;
    std::memcpy(&e, buffer + kPendingHeader + i * sizeof(Entry), sizeof e);
    return e;
  }
  uint8_t* buffer;
  uint16_t count;
};

class CSpansCommand : public CPendingEntriesCommand {
 public:
  using CPendingEntriesCommand::CPendingEntriesCommand;
  int opcode() const override { return kOpSpans; }
  int32_t size() const override { return roundUp4(4 + 6 * count); }
  uint16_t serialise(SerialiseTarget& t) override;
  uint16_t execute(ExecTarget& t) override;
};

class CRectsCommand : public CPendingEntriesCommand {
 public:
  using CPendingEntriesCommand::CPendingEntriesCommand;
  int opcode() const override { return kOpRects; }
  int32_t size() const override { return roundUp4(4 + 6 * count); }
  uint16_t serialise(SerialiseTarget& t) override;
  uint16_t execute(ExecTarget& t) override;
};

class CColumnRunsCommand : public CPendingEntriesCommand {
 public:
  using CPendingEntriesCommand::CPendingEntriesCommand;
  int opcode() const override { return kOpColumnRuns; }
  int32_t size() const override { return 4 + 4 * count; }
  uint16_t serialise(SerialiseTarget& t) override;
  uint16_t execute(ExecTarget& t) override;
};

// array: count {x0, x1} entries with no header, rows first..first + count - 1.
class CRowRunsCommand : public CBandCommandV {
 public:
  CRowRunsCommand(uint8_t first, uint16_t count, RowRunEntry* array) : first(first), count(count), array(array) {}
  int opcode() const override { return kOpRowRuns; }
  int32_t size() const override { return 4 + 4 * count; }
  uint16_t serialise(SerialiseTarget& t) override;
  uint16_t execute(ExecTarget& t) override;
  void release(immd::Heap& h) override { h.Free(array); array = nullptr; }
  uint8_t first;
  uint16_t count;
  RowRunEntry* array;
};

class CRectCommand : public CBandCommandV {
 public:
  CRectCommand(uint16_t x0, uint16_t x1, uint8_t first, uint8_t last) : x0(x0), x1(x1), first(first), last(last) {}
  int opcode() const override { return kOpRect; }
  int32_t size() const override { return 8; }
  uint16_t serialise(SerialiseTarget& t) override;
  uint16_t execute(ExecTarget& t) override;
  uint16_t merge(int32_t nx0, int32_t nx1, int32_t nf, int32_t nl, int32_t bandHeight) override;
  uint16_t x0, x1;
  uint8_t first, last;
};

class CBandRectCommand : public CBandCommandV {
 public:
  CBandRectCommand(uint8_t width, uint16_t x0) : width(width), x0(x0) {}
  int opcode() const override { return kOpBandRect; }
  int32_t size() const override { return 4; }
  uint16_t serialise(SerialiseTarget& t) override;
  uint16_t execute(ExecTarget& t) override;
  uint16_t merge(int32_t nx0, int32_t nx1, int32_t nf, int32_t nl, int32_t bandHeight) override;
  uint8_t width;
  uint16_t x0;
};

class CPlaceCachedImageCommand : public CBandCommandV {
 public:
  int opcode() const override { return kOpPlaceCachedImage; }
  int32_t size() const override { return 12; }
  uint16_t serialise(SerialiseTarget& t) override;
  uint16_t execute(ExecTarget& t) override;
  uint8_t firstRow = 0, lastRow = 0, sourceRow = 0;
  uint16_t x0 = 0, x1 = 0, sourceX = 0, imageId = 0;
};

// Opens a writer section of length bytes for the band being serialised.
class CSegmentCommand : public CBandCommandV {
 public:
  int opcode() const override { return 0; }
  int32_t size() const override { return 0; }
  uint16_t serialise(SerialiseTarget& t) override;
  int32_t length = 0;
};

// Owns a buffer an image command of the same list points into.
class CBufferHolderCommand : public CBandCommandV {
 public:
  CBufferHolderCommand(uint8_t* buffer, bool coded) : buffer(buffer), coded(coded) {}
  int opcode() const override { return 0; }
  int32_t size() const override { return 0; }
  uint16_t serialise(SerialiseTarget& t) override;
  void release(immd::Heap& h) override;
  uint8_t* buffer;
  bool coded;  // a coded buffer of the coders (freed by them)
};

// Paints rows first..last, columns x0..x1 of a downloaded image from its
// source row and column (the cached-image placement in raster form).
uint16_t paintCachedImage(ExecTarget& t, const ImageLookup& img, uint8_t firstRow, uint8_t lastRow, uint16_t x0,
                          uint16_t x1, uint8_t sourceRow, uint16_t sourceX);

}  // namespace zvmono
