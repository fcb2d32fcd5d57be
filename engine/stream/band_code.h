// Band code: the stream form of every band command, the encoding of a band's
// list in sections, the page's resource section and the page header.
#pragma once

#include <cstdint>

#include "engine/core/band_commands.h"
#include "engine/core/engine.h"
#include "engine/stream/code_writer.h"
#include "engine/stream/image_commands.h"

namespace zvstream {

// A band list is cut into sections of at most this many bytes (plus the
// command that crossed the limit).
constexpr uint32_t kSegmentLimit = 204796;

// ClearIndexColor (172): forgets the image palette; closes every page.
class CClearIndexColorCommand : public immd::CBandCommand {
 public:
  int Id() const override { return 172; }
  int Size() const override { return 4; }
};
ImmdStatus BuildClearIndexColor(immd::Heap& h, immd::BandCommandList* l);

// Bytes the command puts on the stream (0 for CodeSeparator and Termination).
uint32_t StreamSize(const immd::CBandCommand* c);
// Name written to the trace for each encoded command.
const char* CommandName(const immd::CBandCommand* c);
// Writes the command's words. 0xFFFF ends the band (Termination); 0xFF08 for
// commands band code has no form for.
ImmdStatus EncodeCommand(CodeWriter& w, const immd::CBandCommand* c);

// What the in-place mask kernel needs to hand the caller's rows to a band:
// the band output last among those the image covers. Set by the placement
// before the fill; handed is set once the rows went to that band's list.
struct KernelHandOver {
  int32_t lastBand = 0;
  bool handed = false;
};

// Per engine: the writer, whether this page's resources went out, the
// cached images and the hand-over state of the image being placed.
struct StreamState {
  CodeWriter writer;
  uint16_t resourcesSent = 0;
  uint16_t patternsSent = 0;  // pattern-table entries this page's resources carried
  ImageCacheRecords cache;
  KernelHandOver handOver;
  // The page's palette copy on 8-bit bands (IMMDSetImageTable type 16 or 256
  // in space 1): its entries, used by the next image placed and freed once
  // that image has been placed (at page end at the latest).
  uint32_t* paletteCopy = nullptr;
  uint16_t paletteCount = 0;
  // The edge-list mode of the two edge lists, set by the drawing calls from
  // the current path: 1 for a simple path, 2 for a general one.
  int16_t edgeMode[2] = {1, 1};
};

// Bytes of the resource section's three parts (0: the section is not sent).
uint32_t ResourceBytes(StreamState& s, ImmdEngine* e);
// Sends the resource section under band number n when it has content; marks
// the page's resources as sent either way. Once sent, sends only the patterns
// stored since, in a section of their own. Returns the first host failure.
ImmdStatus SendResources(StreamState& s, ImmdEngine* e, uint16_t n);
// The page-header section (option 0x2): 8C 00, last x, with its checksum.
ImmdStatus SendPageHeader(StreamState& s, ImmdEngine* e, uint16_t n);
// Appends Termination, sends the resources if not yet sent, then the band's
// sections. 0 or the first failure.
ImmdStatus EncodeBand(StreamState& s, ImmdEngine* e, uint16_t n, immd::CBandRecord* r, int32_t pageKind);

}  // namespace zvstream
