// Band commands: the objects of a band's command list, with the id and encoded
// size that the command-stream encoders share, and their execution on a
// 32-bit, an 8-bit and a black-and-white band.
#pragma once

#include <cstdint>

#include "engine/core/band_surface.h"
#include "engine/core/band_table.h"
#include "engine/core/heap.h"

namespace immd {

// Execute results besides statuses.
constexpr uint16_t kExecContinue = 0;
constexpr uint16_t kExecStop = 0xFFFF;

class CBandCommand {
 public:
  virtual ~CBandCommand() = default;
  virtual int Id() const { return 0; }
  virtual int Size() const { return 0; }
  virtual uint16_t Exec32(BandSurface&) { return 0; }
  virtual uint16_t Exec8(BandSurface&) { return 0; }
  virtual uint16_t ExecMono(BandSurface&) { return 0; }
  virtual bool IsDrawing() const { return false; }
  // Set when the command lives in its list's arena (released with the list,
  // never freed alone).
  bool inArena = false;
};

class CLogicalFuncCommand : public CBandCommand {
 public:
  explicit CLogicalFuncCommand(uint8_t code) : code(code) {}
  int Id() const override { return 160; }
  int Size() const override { return 4; }
  uint16_t Exec32(BandSurface& s) override;
  uint16_t Exec8(BandSurface& s) override;
  uint16_t ExecMono(BandSurface& s) override { return Exec8(s); }
  uint8_t code;
};

class CPutPatternCommand : public CBandCommand {
 public:
  CPutPatternCommand(uint16_t phase, uint16_t id) : phase(phase), id(id) {}
  int Id() const override { return 163; }
  int Size() const override { return phase > 255 ? 8 : 4; }
  uint16_t Exec32(BandSurface& s) override { return Apply(s, 0); }
  uint16_t Exec8(BandSurface& s) override { return Apply(s, 1); }
  uint16_t ExecMono(BandSurface& s) override { return Apply(s, 2); }
  uint16_t phase, id;

 private:
  uint16_t Apply(BandSurface& s, int form);
};

class CBackgroundCommand : public CBandCommand {
 public:
  CBackgroundCommand(int16_t selector, int16_t flag) : selector(selector), flag(flag) {}
  int Id() const override { return 165; }
  int Size() const override { return 4; }
  uint16_t Exec32(BandSurface& s) override;
  uint16_t Exec8(BandSurface& s) override { return Exec32(s); }
  uint16_t ExecMono(BandSurface& s) override { return Exec32(s); }
  int16_t selector;  // -1 pattern, 0 image
  int16_t flag;      // 0 or -1
};

// PatternColor (168, 169; alpha forms 185, 186) and ImageColor (166, 167;
// alpha forms 183, 184).
class CColorCommand : public CBandCommand {
 public:
  CColorCommand(uint8_t id, uint32_t color) : id(id), color(color) {}
  int Id() const override { return id; }
  int Size() const override { return id >= 183 ? 8 : 4; }
  uint16_t Exec32(BandSurface& s) override;
  uint16_t Exec8(BandSurface& s) override;
  uint16_t ExecMono(BandSurface& s) override;
  uint8_t id;
  uint32_t color;
};

class CPutIndexColorCommand : public CBandCommand {
 public:
  explicit CPutIndexColorCommand(uint16_t paletteId) : paletteId(paletteId) {}
  int Id() const override { return 171; }
  int Size() const override { return 4; }
  uint16_t Exec32(BandSurface& s) override;
  uint16_t Exec8(BandSurface& s) override { return Exec32(s); }
  uint16_t paletteId;
};

// Lset (141 short runs, 132 long runs).
class CLsetCommand : public CBandCommand {
 public:
  CLsetCommand(bool shortRuns, uint32_t count, HorizontalRunBuffer* buffer)
      : shortRuns(shortRuns), count(count), buffer(buffer) {}
  ~CLsetCommand() override;
  int Id() const override { return shortRuns ? 141 : 132; }
  int Size() const override { return ((count * (shortRuns ? 4 : 6) + 3) / 4) * 4 + 4; }
  uint16_t Exec32(BandSurface& s) override;
  uint16_t Exec8(BandSurface& s) override;
  uint16_t ExecMono(BandSurface& s) override;
  bool IsDrawing() const override { return true; }
  bool shortRuns;
  uint32_t count;
  HorizontalRunBuffer* buffer;
  Heap* heap = nullptr;
};

class CVsetCommand : public CBandCommand {
 public:
  CVsetCommand(uint32_t count, VerticalRunBuffer* buffer) : count(count), buffer(buffer) {}
  ~CVsetCommand() override;
  int Id() const override { return 139; }
  int Size() const override { return ((count * 4 + 3) / 4) * 4 + 4; }
  uint16_t Exec32(BandSurface& s) override;
  uint16_t Exec8(BandSurface& s) override;
  uint16_t ExecMono(BandSurface& s) override;
  bool IsDrawing() const override { return true; }
  uint32_t count;
  VerticalRunBuffer* buffer;
  Heap* heap = nullptr;
};

// CMPLset (148 four-byte entries, 157 three-byte entries; the count is stored
// negative for 157).
class CCMPLsetCommand : public CBandCommand {
 public:
  CCMPLsetCommand(uint8_t firstRow, int32_t count, CmplsetEntry* entries)
      : firstRow(firstRow), count(count), entries(entries) {}
  ~CCMPLsetCommand() override;
  int Id() const override { return count < 0 ? 157 : 148; }
  int Size() const override {
    int32_t n = count < 0 ? -count * 3 : count * 4;
    return ((n + 3) / 4) * 4 + 4;
  }
  uint32_t Entries() const { return static_cast<uint32_t>(count < 0 ? -count : count); }
  uint16_t Exec32(BandSurface& s) override;
  uint16_t Exec8(BandSurface& s) override;
  uint16_t ExecMono(BandSurface& s) override;
  bool IsDrawing() const override { return true; }
  uint8_t firstRow;
  int32_t count;
  CmplsetEntry* entries;
  Heap* heap = nullptr;
};

// Rectangle (149 short form over the whole band height, 133 long form).
class CRectangleCommand : public CBandCommand {
 public:
  CRectangleCommand() = default;
  CRectangleCommand(bool shortForm, uint8_t row, uint16_t x, uint16_t width, uint16_t rows)
      : shortForm(shortForm), row(row), x(x), width(width), rows(rows) {}
  int Id() const override { return shortForm ? 149 : 133; }
  int Size() const override { return shortForm ? 4 : 8; }
  uint16_t Exec32(BandSurface& s) override;
  uint16_t Exec8(BandSurface& s) override;
  uint16_t ExecMono(BandSurface& s) override;
  bool IsDrawing() const override { return true; }
  // True when running the rectangle on the band (form 0: 32-bit, 1: 8-bit)
  // writes every pixel of its width whatever was there before: a plain,
  // non-white copy over all its rows and columns.
  bool CoversBand(const BandSurface& s, int form) const;
  bool shortForm = false;
  uint8_t row = 0;
  uint16_t x = 0;
  uint16_t width = 0;
  uint16_t rows = 0;  // encoded as a byte; a band of 256 rows is written as 0

 private:
  RectangleOperand Operand(const BandSurface& s) const;
};

class CRectsetCommand : public CBandCommand {
 public:
  CRectsetCommand(uint32_t count, RectangleBuffer* buffer) : count(count), buffer(buffer) {}
  ~CRectsetCommand() override;
  int Id() const override { return 142; }
  int Size() const override { return ((count * 6 + 3) / 4) * 4 + 4; }
  uint16_t Exec32(BandSurface& s) override;
  uint16_t Exec8(BandSurface& s) override;
  uint16_t ExecMono(BandSurface& s) override;
  bool IsDrawing() const override { return true; }
  uint32_t count;
  RectangleBuffer* buffer;
  Heap* heap = nullptr;
};

// Placement of a ScaledImage: the image origin and the first painted pixel
// on the page, the source column and row of that pixel, and the device
// pixels and rows the command paints.
struct ScaledPlacement {
  int32_t originX, originY;
  int32_t firstX, firstY;
  int32_t firstSourceColumn, firstSourceRow;
  int32_t deviceWidth, deviceRows;
};

// Image (130): rows of an image placed 1:1. The data belongs to the page's
// buffers awaiting release, not to the command.
class CImageCommand : public CBandCommand {
 public:
  int Id() const override { return 130; }
  int Size() const override { return 8; }
  uint16_t Exec32(BandSurface& s) override;
  uint16_t Exec8(BandSurface& s) override;
  bool IsDrawing() const override { return true; }
  ImagePaintArgs Args() const;
  uint8_t row = 0;
  uint16_t x = 0;
  uint16_t width = 0;
  uint8_t rows = 0;
  uint16_t sourceColumns = 0;
  uint8_t sourceRows = 0;
  uint16_t sourceRowBytes = 0;
  uint8_t format = 0;
  const uint8_t* data = nullptr;
};

// ScaledImage (146): an image enlarged or reduced by 16.16 scales.
class CScaledImageCommand : public CBandCommand {
 public:
  int Id() const override { return 146; }
  int Size() const override { return 16; }
  uint16_t Exec32(BandSurface& s) override;
  uint16_t Exec8(BandSurface& s) override;
  bool IsDrawing() const override { return true; }
  ImagePaintArgs Args() const;
  uint8_t row = 0;
  uint16_t x = 0;
  ScaledPlacement place{};
  uint8_t format = 0;
  int32_t scaleX = 0x10000, scaleY = 0x10000;
  const uint8_t* data = nullptr;
  int32_t sourceWidth = 0, sourceHeight = 0, sourceRowBytes = 0;
  uint8_t sourceFormat = 0;

 private:
  uint16_t Run(BandSurface& s, bool eightBit);
};

// Bitmap (131): one-bit rows painted in the current image colours.
class CBitmapCommand : public CBandCommand {
 public:
  int Id() const override { return 131; }
  int Size() const override { return 8; }
  uint16_t Exec32(BandSurface& s) override;
  uint16_t Exec8(BandSurface& s) override;
  uint16_t ExecMono(BandSurface& s) override;
  bool IsDrawing() const override { return true; }
  ImagePaintArgs Args() const;
  uint8_t row = 0;
  uint16_t x = 0;
  uint16_t width = 0;
  uint8_t rows = 0;
  uint16_t sourceColumns = 0;
  uint8_t sourceRows = 0;
  uint16_t sourceRowBytes = 0;
  const uint8_t* data = nullptr;
};

class CAlphaBlendTableCommand : public CBandCommand {
 public:
  CAlphaBlendTableCommand(bool image, const BlendDesc& d) : image(image), desc(d) {}
  int Id() const override { return image ? 190 : 189; }
  int Size() const override { return 8; }
  uint16_t Exec32(BandSurface& s) override;
  uint16_t Exec8(BandSurface& s) override;
  uint16_t ExecMono(BandSurface&) override { return 0xFF02; }
  bool image;
  BlendDesc desc;
};

class CBitPhaseCommand : public CBandCommand {
 public:
  explicit CBitPhaseCommand(uint16_t phase) : phase(phase) {}
  int Id() const override { return 180; }
  int Size() const override { return 4; }
  uint16_t Exec32(BandSurface& s) override;
  uint16_t Exec8(BandSurface& s) override { return Exec32(s); }
  uint16_t ExecMono(BandSurface& s) override { return Exec32(s); }
  uint16_t phase;
};

class CScalePhaseCommand : public CBandCommand {
 public:
  CScalePhaseCommand(int32_t px, int32_t py) : px(px), py(py) {}
  int Id() const override { return 181; }
  int Size() const override { return 12; }
  uint16_t Exec32(BandSurface& s) override;
  uint16_t Exec8(BandSurface& s) override { return Exec32(s); }
  uint16_t ExecMono(BandSurface& s) override { return Exec32(s); }
  int32_t px, py;
};

class CClearPatternCommand : public CBandCommand {
 public:
  int Id() const override { return 164; }
  int Size() const override { return 4; }
};

class CBandEndCommand : public CBandCommand {
 public:
  int Id() const override { return 135; }
  int Size() const override { return 4; }
  uint16_t Exec32(BandSurface& s) override;
  uint16_t Exec8(BandSurface& s) override;
  uint16_t ExecMono(BandSurface& s) override;
};

class CCodeSeparatorCommand : public CBandCommand {
 public:
  int Id() const override { return 208; }
};

class CAlphaBlendCommand : public CBandCommand {
 public:
  explicit CAlphaBlendCommand(int16_t mode) : mode(mode) {}
  int Id() const override { return 187; }
  int Size() const override { return 4; }
  uint16_t Exec32(BandSurface& s) override;
  uint16_t Exec8(BandSurface& s) override { return Exec32(s); }
  uint16_t ExecMono(BandSurface&) override { return 0xFF02; }
  int16_t mode;
};

class CConstAlphaBlendCommand : public CBandCommand {
 public:
  explicit CConstAlphaBlendCommand(uint8_t alpha) : alpha(alpha) {}
  int Id() const override { return 188; }
  int Size() const override { return 4; }
  uint16_t Exec32(BandSurface& s) override;
  uint16_t Exec8(BandSurface& s) override { return Exec32(s); }
  uint16_t ExecMono(BandSurface&) override { return 0xFF02; }
  uint8_t alpha;
};

class CTerminationCommand : public CBandCommand {
 public:
  int Id() const override { return 255; }
  uint16_t Exec32(BandSurface&) override { return kExecStop; }
  uint16_t Exec8(BandSurface&) override { return kExecStop; }
  uint16_t ExecMono(BandSurface&) override { return kExecStop; }
};

class CPageSpaceCommand : public CBandCommand {
 public:
  int Id() const override { return 174; }
  int Size() const override { return 4; }
  uint16_t Exec32(BandSurface&) override { return 0xFF02; }
};

// Builders: make the command, append it, add its size to the byte total.
// 0xFF01 (and the list unchanged) when memory fails.
ImmdStatus BuildLogicalFunc(Heap& h, BandCommandList* l, uint8_t code);
ImmdStatus BuildPutPattern(Heap& h, BandCommandList* l, uint16_t id, uint16_t phase);
ImmdStatus BuildBackground(Heap& h, BandCommandList* l, int pattern, int16_t flag);
ImmdStatus BuildPatternColor(Heap& h, BandCommandList* l, uint32_t color, int which, int alpha);
ImmdStatus BuildImageColor(Heap& h, BandCommandList* l, uint32_t color, int which, int alpha);
ImmdStatus BuildPutIndexColor(Heap& h, CBandRecord* record, int32_t paletteId);
ImmdStatus BuildConstAlphaBlend(Heap& h, BandCommandList* l, uint8_t alpha);
ImmdStatus BuildAlphaBlend(Heap& h, BandCommandList* l, int16_t mode);
ImmdStatus BuildAlphaBlendTable(Heap& h, BandCommandList* l, int which, const BlendDesc& d);
ImmdStatus BuildBitPhase(Heap& h, BandCommandList* l, uint16_t phase);
ImmdStatus BuildScalePhase(Heap& h, BandCommandList* l, int32_t px, int32_t py);
ImmdStatus BuildClearPattern(Heap& h, BandCommandList* l);
// The command takes over the buffer (also when the append fails? no: on
// failure the buffer stays with the caller).
ImmdStatus BuildLset(Heap& h, BandCommandList* l, HorizontalRunBuffer* buffer);
ImmdStatus BuildVset(Heap& h, BandCommandList* l, VerticalRunBuffer* buffer);
ImmdStatus BuildCMPLset(Heap& h, BandCommandList* l, uint8_t firstRow, int32_t count, CmplsetEntry* entries);
ImmdStatus BuildRectset(Heap& h, BandCommandList* l, RectangleBuffer* buffer);
ImmdStatus BuildRectangle(Heap& h, BandCommandList* l, uint8_t row, uint16_t x, uint16_t width, uint16_t rows,
                          int32_t bandHeight, uint32_t optionFlags);
ImmdStatus BuildBandEnd(Heap& h, BandCommandList* l);
ImmdStatus BuildTermination(Heap& h, BandCommandList* l);

// Source of an Image or Bitmap command: columns and rows read from the data
// (the first of them at the data pointer) and the row length in bytes.
struct ImageSource {
  const uint8_t* data;
  uint16_t columns;
  uint8_t rows;
  uint16_t rowBytes;
};
// Source image of a ScaledImage command.
struct ScaledSource {
  const uint8_t* data;
  int32_t width, height, rowBytes;
  uint8_t format;
};
ImmdStatus BuildImage(Heap& h, BandCommandList* l, uint8_t row, uint16_t x, uint16_t width, uint8_t rows,
                      const ImageSource& src, uint8_t format);
ImmdStatus BuildScaledImage(Heap& h, BandCommandList* l, uint8_t row, uint16_t x, const ScaledPlacement& place,
                            int32_t scaleX, int32_t scaleY, const ScaledSource& src, uint8_t format);
ImmdStatus BuildBitmap(Heap& h, BandCommandList* l, uint8_t row, uint16_t x, uint16_t width, uint8_t rows,
                       const ImageSource& src);

// Image appenders of a band record, used by image placement: each brings the
// band's state up to date (only what differs) and appends the command; the
// first failing status is returned. The band must have its list.
ImmdStatus AppendBitmap(Heap& h, CBandRecord* r, uint16_t bitPhase, uint8_t row, uint16_t x, uint16_t width,
                        uint8_t rows, const ImageSource& src, ImmdPaintContext* pc);
ImmdStatus AppendOneBitImage(Heap& h, CBandRecord* r, uint16_t bitPhase, uint8_t row, uint16_t x, uint16_t width,
                             uint8_t rows, const ImageSource& src, ImmdPaintContext* pc);
ImmdStatus AppendOneBitScaledImage(Heap& h, CBandRecord* r, int32_t phaseX, int32_t phaseY, uint16_t bitPhase,
                                   const ScaledSource& src, uint8_t row, uint16_t x, const ScaledPlacement& place,
                                   int32_t scaleX, int32_t scaleY, ImmdPaintContext* pc);
// State before an Image or ScaledImage of the caller's own format.
ImmdStatus AppendImageState(Heap& h, CBandRecord* r, ImmdPaintContext* pc);
ImmdStatus AppendScaledImageState(Heap& h, CBandRecord* r, int32_t phaseX, int32_t phaseY, ImmdPaintContext* pc);

// -1 when the new rectangle merged into (or is covered by) the last one, else 0.
int MergeRectangle(CRectangleCommand* last, uint8_t row, uint16_t x, uint16_t width, uint16_t rows,
                   int32_t bandHeight);

}  // namespace immd
