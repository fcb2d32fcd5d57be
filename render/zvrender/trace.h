// zvrender's trace: one line per hook entry in the shared trace log, and on
// demand dumps of the objects a drawing hook receives. Switched by the
// settings-store text value "TraceMode" under "SOFTWARE\ZAVRO\PRINTER\":
// 0x1 tracing on, 0x8 no lifecycle lines, 0x10 drawing hooks write their entry
// line, 0x20 drawing hooks also dump their objects. The lifecycle hooks of a
// PDEV use its lifecycle copy, read when the PDEV is enabled and again at
// every StartDoc (a switch set between two jobs is seen by the second); the
// hooks without a PDEV read the value at every call. The drawing hooks use
// the PDEV's copy read when the PDEV was enabled. Tracing never changes a hook's result, and every
// failure (store, folder, file) silently drops the line.
//
// The dumps never write what is printed: a string is dumped as its length,
// glyph and pattern bits not at all.
#pragma once

#include <string>

#include "platform/gdi/ddi.h"
#include "platform/gdi/ddi_blit.h"
#include "platform/gdi/ddi_objects.h"
#include "platform/gdi/font.h"
#include "render/zvrender/pdev.h"

namespace zvrender {

constexpr DWORD kTraceOn = 0x1;
constexpr DWORD kTraceNoLifecycle = 0x8;
constexpr DWORD kTraceDrawing = 0x10;
constexpr DWORD kTraceDumps = 0x20;

// A TraceMode text as a number: C strtol with base 0 (decimal, 0x hexadecimal,
// leading-0 octal); null, empty or not numeric gives 0, a value beyond 32 bits
// keeps its low 32 bits.
DWORD ParseTraceMode(const char* text);
// "TraceMode" from the settings store (opened for reading, never created);
// 0 when absent or unreadable.
DWORD GetTraceMode();

// Appends the trace line of message (cut to 255 characters) and then text
// (either may be null) to the trace log.
void WriteTrace(const char* message, const char* text);
// The lifecycle line: written when the store's TraceMode has 0x1 and not 0x8.
void TraceOut(const char* message);
// printf-style form of TraceOut.
void TraceOutF(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The lifecycle line of a hook of a PDEV, written when mode (a TraceMode
// value) has 0x1 and not 0x8.
void TraceModeOutF(DWORD mode, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The lifecycle line of a hook of PDEV p by its lifecycle copy; by the store
// (TraceOutF) when p is null.
void TracePdevOutF(const RenderPDEV* p, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Whether a drawing hook of this PDEV writes its entry line (0x1 and 0x10 in
// the PDEV's copy) and its dumps (0x20 as well).
bool TraceDrawing(const RenderPDEV* p);
bool TraceDumps(const RenderPDEV* p);
// The drawing hook's entry line (printf-style), when TraceDrawing.
void TraceDrawingF(const RenderPDEV* p, const char* format, ...) __attribute__((format(printf, 2, 3)));

// ---- Object writers: each appends one text block to out -------------------
// Field lines are the field name padded to 13 characters, "=", the value in
// hexadecimal, CR LF.
void DumpSurface(std::string& out, const char* label, const SURFOBJ* so);
void DumpClip(std::string& out, const CLIPOBJ* co);
void DumpXlate(std::string& out, const XLATEOBJ* xo);
void DumpBrush(std::string& out, const char* label, const BRUSHOBJ* bo);
void DumpColorAdjustment(std::string& out, const COLORADJUSTMENT* ca);
void DumpFont(std::string& out, const FONTOBJ* fo);
void DumpGlyphData(std::string& out, const GLYPHDATA* gd);
void DumpString(std::string& out, const STROBJ* so);
void DumpPath(std::string& out, const PATHOBJ* po);
void DumpLineAttrs(std::string& out, const LINEATTRS* la);
void DumpRect(std::string& out, const char* label, const RECTL* r);
void DumpPoint(std::string& out, const char* label, const POINTL* pt);
// "NAME:%x" lines (DHPDEV, ROP4, Mode, RGB, HGLYPH, XFORMOBJ, MIX, Options, PVData, ...).
void DumpValue(std::string& out, const char* name, unsigned long long value);

// ---- The dumps of the drawing hooks (objects in the hook's order; a
// missing object is skipped). Each returns the text that the hook appends to
// the log.
std::string DumpBitBlt(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* co, XLATEOBJ* xo, RECTL* dstRect,
                       POINTL* srcPoint, POINTL* maskPoint, BRUSHOBJ* bo, POINTL* brushOrg, ROP4 rop4);
std::string DumpCopyBits(SURFOBJ* dst, SURFOBJ* src, CLIPOBJ* co, XLATEOBJ* xo, RECTL* dstRect, POINTL* srcPoint);
std::string DumpStretchBlt(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* co, XLATEOBJ* xo, COLORADJUSTMENT* ca,
                           POINTL* brushOrg, RECTL* dstRect, RECTL* srcRect, POINTL* maskPoint, ULONG mode);
std::string DumpStretchBltROP(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* co, XLATEOBJ* xo,
                              COLORADJUSTMENT* ca, POINTL* brushOrg, RECTL* dstRect, RECTL* srcRect,
                              POINTL* maskPoint, ULONG mode, BRUSHOBJ* bo, ROP4 rop4);
std::string DumpDitherColor(DHPDEV dhpdev, ULONG mode, ULONG rgb);
std::string DumpRealizeBrush(BRUSHOBJ* bo, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask, XLATEOBJ* xo,
                             ULONG hatch);
std::string DumpGetGlyphMode(DHPDEV dhpdev, FONTOBJ* fo);
std::string DumpStrokePath(SURFOBJ* so, PATHOBJ* po, CLIPOBJ* co, XFORMOBJ* xfo, BRUSHOBJ* bo, POINTL* brushOrg,
                           LINEATTRS* la, MIX mix);
std::string DumpFillPath(SURFOBJ* so, PATHOBJ* po, CLIPOBJ* co, BRUSHOBJ* bo, POINTL* brushOrg, MIX mix,
                         FLONG options);
std::string DumpStrokeAndFillPath(SURFOBJ* so, PATHOBJ* po, CLIPOBJ* co, XFORMOBJ* xfo, BRUSHOBJ* stroke,
                                  LINEATTRS* la, BRUSHOBJ* fill, POINTL* brushOrg, MIX mix, FLONG options);
std::string DumpLineTo(SURFOBJ* so, CLIPOBJ* co, BRUSHOBJ* bo, LONG x1, LONG y1, LONG x2, LONG y2, RECTL* bounds,
                       MIX mix);
std::string DumpQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ* fo, ULONG mode, HGLYPH* phg, PVOID widths,
                                   ULONG cGlyphs);
std::string DumpTextOut(SURFOBJ* so, STROBJ* str, FONTOBJ* fo, CLIPOBJ* co, RECTL* extra, RECTL* opaque,
                        BRUSHOBJ* fore, BRUSHOBJ* opaqueBrush, POINTL* brushOrg, MIX mix);

}  // namespace zvrender
