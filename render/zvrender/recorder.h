// The drawing recorder of the records mode: every path, line and brush call of
// a page becomes SpoolStream records written through the PDEV's output stream.
// Attribute and clip records are written only when they change (or, for jobs
// of the job arranger, again on every page).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/gdi/ddi.h"
#include "platform/gdi/ddi_objects.h"
#include "render/spoolstream/writer.h"
#include "render/zvrender/pdev.h"

namespace zvrender {

// RecorderFlags bits.
constexpr DWORD kRecClipPath = 0x2;
constexpr DWORD kRecNoText = 0x4;
constexpr DWORD kRecHalftoning = 0x8;
constexpr DWORD kRecDetecting = 0x20;
constexpr DWORD kRecColourFound = 0x40;
constexpr DWORD kRecBlackWhite = 0x100;
constexpr DWORD kRecMonoCompression = 0x200;
constexpr DWORD kRecDetectWanted = 0x800;
constexpr DWORD kRecBreakClips = 0x1000;
constexpr DWORD kRecSmallMonoTiles = 0x2000;
constexpr DWORD kRecUsedSource = 0x4000;

struct SavedPiece {
  ULONG flags;
  std::vector<POINTFIX> points;
};

struct RecorderState {
  DWORD flags = 0;
  ULONG lastClipId = 0xFFFFFFFF;
  // The saved clip path.
  RECTFX savedBounds{};
  std::vector<SavedPiece> savedClip;
  LONG lastClip[4] = {-1, -1, -1, -1};
  // Brush captured while a pattern is halftoned.
  BRUSHOBJ* capturedBrush = nullptr;
  ULONG capturedHatch = 0;
  // Last attributes sent, and whether the reader knows them on this page.
  std::vector<uint8_t> lastPen;
  std::vector<uint8_t> lastBrush;
  DWORD lastTextColor = 0;
  WORD lastMix = 0x0D0D;
  int sentText = 0, sentBrush = 0, sentPen = 0, sentMix = 0;
  bool pageOpen = false;
};

// A realised brush: the whole 0x62 record, behind its length.
struct RealizedBrush {
  uint32_t length;
  uint8_t record[1];
};

// Colour of a device colour (blue in the low byte) in record order
// (0x00BBGGRR), as grey in a monochrome job.
DWORD ToRecordColour(const RenderPDEV* p, ULONG deviceColour);
// The grey g x 0x010101 of a record-order colour, g = (38 R + 76 G + 14 B) >> 7.
DWORD ToGrey(DWORD recordColour);
// The smallest r >= max(|a|, |b|) with r x r >= a x a + b x b.
LONG IntHypot(LONG a, LONG b);

// The path's form.
enum class PathKind { General, Line, Rectangle };
struct PathShape {
  PathKind kind = PathKind::General;
  zv::spoolstream::Point a, b;  // line ends, or the rectangle's minimum and maximum corners (pixels)
};
PathShape ClassifyPath(PATHOBJ* ppo);

// Set-up of the records mode with the PDEV (flags from the DEVMODE copy,
// GDIINFO/DEVINFO of the mode) and its teardown.
BOOL EnableVectorPDEV(RenderPDEV* p, ULONG cjCaps, GDIINFO* gi, ULONG cjDevInfo, DEVINFO* di);
void DisableVectorPDEV(RenderPDEV* p);
BOOL StartVectorDoc(RenderPDEV* p);
BOOL StartVectorPage(RenderPDEV* p);
BOOL EndVectorPage(RenderPDEV* p);

// Realises a pattern brush that has no realisation yet and runs the colour
// detection on it.
void PrepareBrush(RenderPDEV* p, BRUSHOBJ* pbo);
// Calls `draw` once per rectangle of a complex clip when clips are broken into
// rectangles, else once with the clip itself.
BOOL ForEachClipRect(RenderPDEV* p, CLIPOBJ* pco, const std::function<BOOL(CLIPOBJ*)>& draw);

// The record writers (true while the stream takes the records).
bool WriteClipRecord(RenderPDEV* p, CLIPOBJ* pco);
bool WritePenRecord(RenderPDEV* p, LINEATTRS* pla, XFORMOBJ* pxo, BRUSHOBJ* stroke);
bool WriteBrushRecord(RenderPDEV* p, BRUSHOBJ* pbo);
bool WriteMixRecord(RenderPDEV* p, MIX mix);
// Colour detection of the page on a solid or realised brush.
void DetectColour(RenderPDEV* p, BRUSHOBJ* pbo);

// The hooks (the entry layer tables them).
BOOL StrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* org, LINEATTRS* pla,
                MIX mix);
BOOL FillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* org, MIX mix, FLONG options);
BOOL StrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* stroke, LINEATTRS* pla,
                       BRUSHOBJ* fill, POINTL* org, MIX mix, FLONG options);
BOOL LineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2, RECTL* bounds, MIX mix);
BOOL RealizeBrush(BRUSHOBJ* pbo, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask, XLATEOBJ* pxlo, ULONG hatch);
// While a pattern is halftoned (kRecHalftoning): the interface's 1-bit tile,
// handed back through DrvCopyBits, becomes the captured brush's realisation.
BOOL RealizeHalftonedPattern(RenderPDEV* p, SURFOBJ* tile, XLATEOBJ* pxlo);
// Blits: the pattern-only form (no source, no mask) is recorded as an image
// head painted with the brush; blits with a source or a mask go to the image
// recording (blit.h).
BOOL BitBlt(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* dstRect, POINTL* srcPoint,
            POINTL* maskPoint, BRUSHOBJ* pbo, POINTL* brushOrg, ROP4 rop4);
ULONG DitherColor(DHPDEV dhpdev, ULONG mode, ULONG rgb, ULONG* pul);

}  // namespace zvrender
