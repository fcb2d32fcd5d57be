// zvrender's device record (RenderPDEV), its page geometry and its table of
// printer-resident fonts. One record per PDEV, made by DrvEnablePDEV and
// handed back to every hook; nothing else is kept between calls.
#pragma once

#include "common/output_stream.h"
#include "platform/base/types.h"
#include "platform/gdi/ddi.h"
#include "render/zvrender/devmode.h"
#include "spool/zvspool.h"

namespace zvrender {

constexpr DWORD RenderModeBanding = 1;
constexpr DWORD RenderModeRecords = 3;
constexpr DWORD kModeColour = 0x10000;
constexpr DWORD kModeDeviceFonts = 0x20000;
constexpr DWORD kModeSelfContainedPages = 0x40000;

// RenderFlags bits.
constexpr DWORD kFlagScaleToOutputPaper = 0x40;
constexpr DWORD kFlagPageLayout = 0x1000;
constexpr DWORD kFlagStoredScale = 0x2000;
constexpr DWORD kFlagNoDeviceBlockBit3 = 0x4000;
constexpr DWORD kFlagDeviceFontsSelected = 0x20000;  // one bit: also read by text output
constexpr DWORD kFlagPrinterMemoryTable = 0x40000;   // the job head's memory comes from the model's table
constexpr DWORD kFlagDocumentStarted = 0x20000000;
constexpr DWORD kFlagReset = 0x80000000;

constexpr int kMaxDeviceFonts = 100;
constexpr int kSpoolSlots = 64;

struct PageGeometry {
  LONG orientation;
  DWORD paperSource;
  DWORD paperCode;
  DWORD physicalWidth, physicalHeight;
  DWORD paperWidth, paperLength;  // 0.1 mm
  DWORD leftMargin, topMargin;
  DWORD printableWidth, printableHeight;
  DWORD outputPaperCode;
  DWORD rotation;
  DWORD scaleX, scaleY;  // 1/1000
  DWORD baseX, baseY;
  DWORD resolutionX, resolutionY;
  DWORD copies;
  DWORD maximumCopies;
  DWORD scalePercent;
  DWORD printerMemory;
  DWORD documentStartValue;
  DWORD zero[3];
  DWORD outputPrintableWidth, outputPrintableHeight;
};

struct RecorderState;

struct DeviceFontEntry {
  DWORD index;  // 1-based
  WORD reserved;
  WORD fontId;
  WORD metricsWord;
  DWORD vertical;
  DWORD height;
  WORD resourceId;
  HGLOBAL widthTable;  // copy of resource 519 (the font's IFIMETRICS); null when the module has none
  DWORD widthTableSize;
  WORD byteCount;
  BYTE bytes[100];
  WCHAR faceName[32];
};

struct DeviceFontTable {
  DWORD count;
  DWORD countCopy;
  DWORD zero;
  DeviceFontEntry entries[kMaxDeviceFonts];
};

struct BarcodeFontList {
  WORD count;
  WORD* itemIds;
  WCHAR** faceNames;
};

// The spooler hook module's entry points, by slot (ZvEnable fills them).
using SpoolFn = ZV_SPOOL_ENTRY;

struct RenderPDEV {
  HDEV enableDevice;
  HDEV device;
  char iniPath[260];
  char printerName[260];
  HPALETTE palette;
  DWORD codePage;
  BYTE charSet;
  OutputStream* stream;
  HANDLE printer;
  DWORD renderMode;
  DWORD renderFlags;
  HMODULE resourceModule;
  HMODULE spoolModule;
  SpoolFn spoolEntries[kSpoolSlots];
  HANDLE spoolJob;
  BYTE devmode[kDevmodeSize];
  PageGeometry page;
  DWORD idCount;
  DWORD ids[5];
  DeviceFontTable fonts;
  char documentName[64];
  DWORD traceMode;
  // TraceMode for this PDEV's lifecycle and page lines: read at enable and
  // again at every StartDoc, so a switch set between two jobs is seen by the
  // second (the store is not opened once a band).
  DWORD lifecycleTraceMode;
  BarcodeFontList* barcodeFonts;
  HSURF surface;
  // Mode extension: the band or recorder state of the drawing modes.
  HSURF bandSurface;
  struct RecorderState* recorder;
  // Text output's state (glyph store), records mode.
  struct TextState* text;
  struct BandState* band;  // the banding mode's state
  // Bits 0 and 1: the paper code of the devmode's first resp. second
  // user-size entry is a paper the printer knows by its code (the model
  // lists it with a printer paper name), so the entry's bit 0 marks its own
  // imageable area, not a user size.
  DWORD printerPaperEntries;
};

// Code page -> character set.
BYTE CharSetOfCodePage(UINT cp);

// The PDEV a surface of the module belongs to; null for no surface.
inline RenderPDEV* PdevOf(SURFOBJ* pso) { return pso ? reinterpret_cast<RenderPDEV*>(pso->dhpdev) : nullptr; }
// The render mode without its option bits (RenderModeBanding, RenderModeRecords).
inline DWORD Mode(const RenderPDEV* p) { return p->renderMode & 0xFFFF; }
inline bool Colour(const RenderPDEV* p) { return (p->renderMode & kModeColour) != 0; }
inline bool ForArranger(const RenderPDEV* p) { return (PD(p->devmode, 2128) & kJobForArranger) != 0; }

// A drawing call's refusal: the error set, FALSE returned.
inline BOOL Refuse(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace zvrender
