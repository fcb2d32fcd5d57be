// Band commands that carry image data or name cached images: Image, ScaledImage,
// Bitmap, PutImage and ClearImage in their band code form, the builders that
// append them, and the records of cached images that the page's resource
// section sends once for the whole job.
#pragma once

#include <cstdint>

#include "engine/core/band_commands.h"
#include "engine/core/band_table.h"
#include "engine/core/engine.h"
#include "engine/core/heap.h"
#include "engine/stream/code_writer.h"

namespace zvstream {

// Image format codes (high nibble of the format-and-method byte).
constexpr uint8_t kFormatOneBit = 0x00;
// Data bytes of one row of width pixels in the format; 0 for a format the
// engine never makes.
uint32_t FormatRowBytes(uint8_t format, uint32_t width);

// Coded image data: a buffer whose first 32-bit value (machine order) is the
// buffer's total length including those four bytes.
uint32_t CodedLength(const uint8_t* coded);

// A command with a band code form of its own; the commands below derive from
// it so that the band encoder can tell them from the core's host-side image
// commands, which share their type ids.
class CStreamCommand : public immd::CBandCommand {
 public:
  virtual uint32_t StreamBytes() const = 0;
  virtual ImmdStatus Encode(CodeWriter& w) const = 0;
};

// Image (130): rows placed 1:1. The data stays with the caller, who hands it
// to the band's deferred-free list before the command is made.
class CImageCommand : public CStreamCommand {
 public:
  int Id() const override { return 130; }
  int Size() const override { return static_cast<int>(StreamBytes()); }
  uint32_t StreamBytes() const override;
  ImmdStatus Encode(CodeWriter& w) const override;
  uint8_t row = 0;
  uint16_t x = 0;
  uint8_t formatMethod = 0;  // format code | method
  uint8_t rows = 0;
  uint16_t width = 0;
  const uint8_t* data = nullptr;
};

// ScaledImage (146): the printer scales source rows by 16.16 steps.
class CScaledImageCommand : public CStreamCommand {
 public:
  int Id() const override { return 146; }
  int Size() const override { return static_cast<int>(StreamBytes()); }
  uint32_t StreamBytes() const override;
  ImmdStatus Encode(CodeWriter& w) const override;
  uint8_t row = 0;
  uint16_t x = 0;
  uint16_t outWidth = 0;
  uint8_t formatMethod = 0;
  uint8_t outRows = 0;
  uint16_t stepX = 0, stepY = 0;  // low 16 bits of the 16.16 steps
  uint8_t sourceRows = 0;
  uint16_t sourceWidth = 0;
  uint8_t pixelBytes = 4;  // raw data: 4 bytes a pixel on 32-bit bands, 1 on 8-bit ones
  const uint8_t* data = nullptr;
};

// Bitmap (131): one-bit rows painted in the image colours.
class CBitmapCommand : public CStreamCommand {
 public:
  int Id() const override { return 131; }
  int Size() const override { return static_cast<int>(StreamBytes()); }
  uint32_t StreamBytes() const override;
  ImmdStatus Encode(CodeWriter& w) const override;
  uint8_t row = 0;
  uint16_t x = 0;
  uint8_t rows = 0;
  uint16_t width = 0;
  bool coded = false;
  const uint8_t* data = nullptr;
};

// PutImage (193): a part of a cached image sent in the resource section.
class CPutImageCommand : public CStreamCommand {
 public:
  int Id() const override { return 193; }
  int Size() const override { return 12; }
  uint32_t StreamBytes() const override { return 12; }
  ImmdStatus Encode(CodeWriter& w) const override;
  uint8_t row = 0;
  uint16_t x = 0;
  uint8_t width = 0, rows = 0;
  uint8_t firstImageRow = 0;
  uint16_t firstImageColumn = 0;
  uint16_t entryId = 0;
};

// ClearImage (194): the printer forgets a cached image.
class CClearImageCommand : public CStreamCommand {
 public:
  int Id() const override { return 194; }
  int Size() const override { return 4; }
  uint32_t StreamBytes() const override { return 4; }
  ImmdStatus Encode(CodeWriter& w) const override;
  uint16_t entryId = 0;
};

// Builders: append the command and count its bytes; 0xFF01 when memory fails
// (nothing added), 0xFF02 for a format or size the stream cannot carry.
ImmdStatus AppendImageCommand(immd::Heap& h, immd::BandCommandList* l, uint8_t row, uint16_t x, uint16_t width,
                              uint8_t rows, uint8_t format, uint8_t method, const uint8_t* data, uint8_t blend);
ImmdStatus AppendScaledImageCommand(immd::Heap& h, immd::BandCommandList* l, uint8_t row, uint16_t x,
                                    uint16_t outWidth, uint8_t outRows, uint16_t sourceWidth, uint8_t sourceRows,
                                    uint8_t format, uint8_t method, int32_t stepX, int32_t stepY,
                                    const uint8_t* data, uint8_t blend, int32_t space);
ImmdStatus AppendBitmapCommand(immd::Heap& h, immd::BandCommandList* l, uint8_t row, uint16_t x, uint16_t width,
                               uint8_t rows, bool coded, const uint8_t* data);
ImmdStatus AppendPutImageCommand(immd::Heap& h, immd::BandCommandList* l, uint8_t row, uint16_t x, uint8_t width,
                                 uint8_t rows, uint8_t firstImageRow, uint16_t firstImageColumn, uint16_t entryId);
ImmdStatus AddClearImage(immd::Heap& h, immd::BandCommandList* l, uint16_t entryId);

// A cached image as the resource section sends it: once for the whole job.
struct ImageCacheRecord {
  ImageCacheRecord* next = nullptr;
  uint16_t id = 0;
  uint8_t width = 0, height = 0;  // 1 to 248
  uint8_t method = 0;             // 0 raw rows of (width + 7) / 8 bytes, 3 coded
  uint8_t* bits = nullptr;        // the engine heap's; raw rows or a coded buffer
  uint32_t encodedLength = 0;     // bytes of data on the stream (coded: with the length word)
  uint8_t skip = 0;               // sent already (or blank: never sent)
  uint8_t cleared = 0;            // the printer was told to drop it
  uint8_t* streamBits = nullptr;  // raw rows, kept for drawing it as a mask
  float xOffset = 0, yOffset = 0; // origin minus top-left corner, device pixels
};

// The stream side of the image cache: records in slot order and those retired
// during the page (freed at page end).
struct ImageCacheRecords {
  ImageCacheRecord* slots = nullptr;
  ImageCacheRecord* retired = nullptr;
  ImageCacheRecord** table = nullptr;  // the record of each slot (none: empty)
  uint16_t tableSize = 0;
};

// Codes a cached image's raw bits for the resource section. Returns a coded
// buffer of the heap or none, meaning "keep the raw bits". By default the
// bit-run code (method 3); tests may install another.
using CompressImageDataFn = uint8_t* (*)(immd::Heap& h, const uint8_t* bits, uint32_t width, uint32_t height);
extern CompressImageDataFn cachedImageCoder;
uint8_t* CodeCachedImageBits(immd::Heap& h, const uint8_t* bits, uint32_t width, uint32_t height);

// Bytes of the records still to send; raw bits that code smaller are
// replaced by their code on the way.
uint32_t ImageCacheResourceBytes(immd::Heap& h, ImageCacheRecords& c);
// Writes them; marks each as sent only once the whole section has gone out
// (the caller calls MarkImageCacheSent).
ImmdStatus WriteImageCacheResources(CodeWriter& w, const ImageCacheRecords& c);
void MarkImageCacheSent(ImageCacheRecords& c);
// Page end: retired records go; their bits are handed to the final band's
// deferred-free list (when there is one and the page kind keeps them), else
// freed at once.
ImmdStatus ReleaseImageCacheRecords(immd::Heap& h, ImageCacheRecords& c, immd::CBandRecord* finalBand,
                                    int32_t pageKind);
void FreeImageCacheRecords(immd::Heap& h, ImageCacheRecords& c);

// State of a band before a PutImage of a cached image, then the PutImage: the
// band's source phase becomes the first image column x 65,536 (no command),
// the drawing state and the image colours are brought up to date, and in
// alpha mode 1 the image blend descriptor; then the command.
ImmdStatus SyncCachedImageState(immd::Heap& h, immd::CBandRecord* r, uint8_t row, uint16_t x, uint16_t entryId,
                                uint8_t firstImageRow, uint16_t firstImageColumn, uint8_t width, uint8_t rows,
                                ImmdPaintContext* pc);

// A rectangle in 1/16 pixel, edges as given (right and bottom exclusive).
struct SixteenthBox {
  int32_t left, top, right, bottom;
};
// The band loop of a cached image's placement: the visible box of the image
// whose origin is (originX, originY), all in 1/16 pixel (taken as whole
// pixels), becomes one PutImage per band it crosses.
ImmdStatus PutCachedImageBands(ImmdEngine* e, int32_t originX, int32_t originY, const SixteenthBox& box,
                               const ImageCacheRecord& entry);

}  // namespace zvstream
