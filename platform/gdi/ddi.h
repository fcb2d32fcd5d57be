// The printer-driver side of the graphics interface: what a printer's
// graphics module exports and what the interface offers it in return.
//
// A printer DC whose driver file (DRIVER_INFO_2.pDriverPath) is a graphics
// module (it exports DrvEnableDriver) is driven through the module:
//   CreateDCW   DrvQueryDriverInfo (user mode), DrvEnableDriver (once per
//               module and process), DrvEnablePDEV, DrvCompletePDEV,
//               DrvEnableSurface
//   StartDocW   the spooler job, then DrvStartDoc with its id
//   StartPage   DrvStartPage          EndPage  DrvSendPage
//   EndDoc      DrvEndDoc before the job ends; AbortDoc DrvEndDoc(ED_ABORTDOC)
//   DeleteDC    DrvDisableSurface, DrvDisablePDEV, and DrvDisableDriver with
//               FreeLibrary when the module's last DC goes
//   GetDeviceCaps answers from the GDIINFO the module filled.
// A printer whose driver file is not a graphics module keeps a plain spooler
// job per document.
//
// The services (Eng*) keep surfaces and palettes in a table of their own,
// under their own lock: a hook may call them while a DC call is running.
// Handles are checked; a null, foreign or deleted handle fails with
// ERROR_INVALID_HANDLE.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/types.h"
#include "platform/gdi/gdi.h"

using DHPDEV = struct ZvDriverPdev*;   // the module's own device record
using DHSURF = struct ZvDriverSurf*;   // the module's own surface record
using HDEV = struct ZvDdiDevice*;      // the interface's device of a printer DC
using HSURF = struct ZvDdiSurface*;    // a surface of the interface
using HPALETTE = struct ZvDdiPalette*;
using FLONG = ULONG;
using PFN = LONG_PTR (*)();

// A module that is not a user-mode graphics module of this interface.
constexpr DWORD ERROR_BAD_DRIVER_LEVEL = 119;

// ---- Driver entry ---------------------------------------------------------------
constexpr ULONG DDI_DRIVER_VERSION_NT5 = 0x00020000;
constexpr ULONG DRVQUERY_USERMODE = 1;

struct DRVFN {
  ULONG iFunc;
  PFN pfn;
};
struct DRVENABLEDATA {
  ULONG iDriverVersion;
  ULONG c;
  DRVFN* pdrvfn;
};

// Hook indices (DRVFN::iFunc).
constexpr ULONG INDEX_DrvEnablePDEV = 0;
constexpr ULONG INDEX_DrvCompletePDEV = 1;
constexpr ULONG INDEX_DrvDisablePDEV = 2;
constexpr ULONG INDEX_DrvEnableSurface = 3;
constexpr ULONG INDEX_DrvDisableSurface = 4;
constexpr ULONG INDEX_DrvResetPDEV = 7;
constexpr ULONG INDEX_DrvRealizeBrush = 12;
constexpr ULONG INDEX_DrvDitherColor = 13;
constexpr ULONG INDEX_DrvStrokePath = 14;
constexpr ULONG INDEX_DrvFillPath = 15;
constexpr ULONG INDEX_DrvStrokeAndFillPath = 16;
constexpr ULONG INDEX_DrvBitBlt = 18;
constexpr ULONG INDEX_DrvCopyBits = 19;
constexpr ULONG INDEX_DrvStretchBlt = 20;
constexpr ULONG INDEX_DrvTextOut = 23;
constexpr ULONG INDEX_DrvEscape = 24;
constexpr ULONG INDEX_DrvLineTo = 31;
constexpr ULONG INDEX_DrvSendPage = 32;
constexpr ULONG INDEX_DrvStartPage = 33;
constexpr ULONG INDEX_DrvEndDoc = 34;
constexpr ULONG INDEX_DrvStartDoc = 35;
constexpr ULONG INDEX_DrvGetGlyphMode = 37;
constexpr ULONG INDEX_DrvQueryAdvanceWidths = 53;
constexpr ULONG INDEX_DrvStartBanding = 57;
constexpr ULONG INDEX_DrvNextBand = 58;
constexpr ULONG INDEX_DrvStretchBltROP = 69;
constexpr ULONG INDEX_LAST = 100;  // hooks are indexed below this

// ---- Device capabilities ----------------------------------------------------------
struct CIECHROMA {
  LONG x;
  LONG y;
  LONG Y;
};
struct COLORINFO {
  CIECHROMA Red, Green, Blue, Cyan, Magenta, Yellow, AlignmentWhite;
  LONG RedGamma, GreenGamma, BlueGamma;
  LONG MagentaInCyanDye, YellowInCyanDye, CyanInMagentaDye, YellowInMagentaDye, CyanInYellowDye,
      MagentaInYellowDye;
};

// What the module tells of its device (a 320-byte block).
struct GDIINFO {
  ULONG ulVersion;
  ULONG ulTechnology;
  ULONG ulHorzSize;  // millimetres
  ULONG ulVertSize;
  ULONG ulHorzRes;   // pixels
  ULONG ulVertRes;
  ULONG cBitsPixel;
  ULONG cPlanes;
  ULONG ulNumColors;
  ULONG flRaster;
  ULONG ulLogPixelsX;
  ULONG ulLogPixelsY;
  ULONG flTextCaps;
  ULONG ulDACRed;
  ULONG ulDACGreen;
  ULONG ulDACBlue;
  ULONG ulAspectX;
  ULONG ulAspectY;
  ULONG ulAspectXY;
  LONG xStyleStep;
  LONG yStyleStep;
  LONG denStyleStep;
  POINTL ptlPhysOffset;
  SIZEL szlPhysSize;
  ULONG ulNumPalReg;
  COLORINFO ciDevice;
  ULONG ulDevicePelsDPI;
  ULONG ulPrimaryOrder;
  ULONG ulHTPatternSize;
  ULONG ulHTOutputFormat;
  ULONG flHTFlags;
  ULONG ulVRefresh;
  ULONG reserved[17];
};
static_assert(sizeof(GDIINFO) == 320);
// GDIINFO.ulHTOutputFormat: 1 bit per pixel, black and white.
constexpr ULONG HT_FORMAT_1BPP = 0;

constexpr ULONG GDI_DRIVER_VERSION = 0x500;
constexpr ULONG DT_PLOTTER = 0;
constexpr ULONG DT_RASDISPLAY = 1;
constexpr ULONG DT_RASPRINTER = 2;

constexpr FLONG TC_OP_CHARACTER = 0x0001;
constexpr FLONG TC_OP_STROKE = 0x0002;
constexpr FLONG TC_CP_STROKE = 0x0004;
constexpr FLONG TC_CR_90 = 0x0008;
constexpr FLONG TC_CR_ANY = 0x0010;
constexpr FLONG TC_SF_X_YINDEP = 0x0020;
constexpr FLONG TC_SA_DOUBLE = 0x0040;
constexpr FLONG TC_SA_INTEGER = 0x0080;
constexpr FLONG TC_SA_CONTIN = 0x0100;
constexpr FLONG TC_EA_DOUBLE = 0x0200;
constexpr FLONG TC_IA_ABLE = 0x0400;
constexpr FLONG TC_UA_ABLE = 0x0800;
constexpr FLONG TC_SO_ABLE = 0x1000;
constexpr FLONG TC_RA_ABLE = 0x2000;

constexpr int LF_FACESIZE = 32;
struct LOGFONTW {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  WCHAR lfFaceName[LF_FACESIZE];
};
static_assert(sizeof(LOGFONTW) == 92);

// What the module tells of its drawing (a 312-byte block).
struct DEVINFO {
  FLONG flGraphicsCaps;
  LOGFONTW lfDefaultFont;
  LOGFONTW lfAnsiVarFont;
  LOGFONTW lfAnsiFixFont;
  ULONG cFonts;
  ULONG iDitherFormat;
  USHORT cxDither;
  USHORT cyDither;
  HPALETTE hpalDefault;
  FLONG flGraphicsCaps2;
  ULONG reserved;
};
static_assert(sizeof(void*) != 8 || sizeof(DEVINFO) == 312);

constexpr FLONG GCAPS_BEZIERS = 0x00000001;
constexpr FLONG GCAPS_GEOMETRICWIDE = 0x00000002;
constexpr FLONG GCAPS_ALTERNATEFILL = 0x00000004;
constexpr FLONG GCAPS_WINDINGFILL = 0x00000008;
constexpr FLONG GCAPS_HALFTONE = 0x00000010;
constexpr FLONG GCAPS_COLOR_DITHER = 0x00000020;
constexpr FLONG GCAPS_OPAQUERECT = 0x00000100;
constexpr FLONG GCAPS_MONO_DITHER = 0x00000400;
constexpr FLONG GCAPS_DONTJOURNAL = 0x00002000;
constexpr FLONG GCAPS_FORCEDITHER = 0x00400000;

constexpr ULONG HS_DDI_MAX = 6;  // the pattern array given to DrvEnablePDEV

// ---- Surfaces -------------------------------------------------------------------
constexpr ULONG BMF_1BPP = 1;
constexpr ULONG BMF_4BPP = 2;
constexpr ULONG BMF_8BPP = 3;
constexpr ULONG BMF_16BPP = 4;
constexpr ULONG BMF_24BPP = 5;
constexpr ULONG BMF_32BPP = 6;
constexpr ULONG BMF_4RLE = 7;
constexpr ULONG BMF_8RLE = 8;
constexpr FLONG BMF_TOPDOWN = 0x0001;
constexpr FLONG BMF_NOZEROINIT = 0x0002;

namespace zv {
// Bits per pixel of an uncompressed bitmap format; 0 for the run-length
// formats and unknown ones.
constexpr int BitmapFormatBits(ULONG format) {
  switch (format) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
    default: return 0;
  }
}
}  // namespace zv

constexpr USHORT STYPE_BITMAP = 0;
constexpr USHORT STYPE_DEVICE = 1;
constexpr USHORT STYPE_DEVBITMAP = 3;

// Which drawing calls on a device surface reach the module's hooks.
constexpr FLONG HOOK_BITBLT = 0x00000001;
constexpr FLONG HOOK_STRETCHBLT = 0x00000002;
constexpr FLONG HOOK_PLGBLT = 0x00000004;
constexpr FLONG HOOK_TEXTOUT = 0x00000008;
constexpr FLONG HOOK_PAINT = 0x00000010;
constexpr FLONG HOOK_STROKEPATH = 0x00000020;
constexpr FLONG HOOK_FILLPATH = 0x00000040;
constexpr FLONG HOOK_STROKEANDFILLPATH = 0x00000080;
constexpr FLONG HOOK_LINETO = 0x00000100;
constexpr FLONG HOOK_COPYBITS = 0x00000400;
constexpr FLONG HOOK_STRETCHBLTROP = 0x00002000;

struct SURFOBJ {
  DHSURF dhsurf;
  HSURF hsurf;
  DHPDEV dhpdev;
  HDEV hdev;
  SIZEL sizlBitmap;
  ULONG cjBits;
  PVOID pvBits;
  PVOID pvScan0;
  LONG lDelta;
  ULONG iUniq;
  ULONG iBitmapFormat;
  USHORT iType;
  USHORT fjBitmap;
};

// ---- Palettes ---------------------------------------------------------------------
constexpr ULONG PAL_INDEXED = 0x1;
constexpr ULONG PAL_BITFIELDS = 0x2;
constexpr ULONG PAL_RGB = 0x4;
constexpr ULONG PAL_BGR = 0x8;

// ---- Documents ----------------------------------------------------------------------
constexpr FLONG ED_ABORTDOC = 0x1;

// ---- The module's hooks, as the interface calls them ---------------------------------
using PFN_DrvEnableDriver = BOOL (*)(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded);
using PFN_DrvQueryDriverInfo = BOOL (*)(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, LPDWORD pcbNeeded);
using PFN_DrvDisableDriver = void (*)();
using PFN_DrvEnablePDEV = DHPDEV (*)(DEVMODEW* pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF* phsurfPatterns,
                                     ULONG cjCaps, ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev,
                                     LPWSTR pwszDeviceName, HANDLE hDriver);
using PFN_DrvCompletePDEV = void (*)(DHPDEV dhpdev, HDEV hdev);
using PFN_DrvDisablePDEV = void (*)(DHPDEV dhpdev);
using PFN_DrvEnableSurface = HSURF (*)(DHPDEV dhpdev);
using PFN_DrvDisableSurface = void (*)(DHPDEV dhpdev);
using PFN_DrvResetPDEV = BOOL (*)(DHPDEV dhpdevOld, DHPDEV dhpdevNew);

using PFN_DrvStartDoc = BOOL (*)(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId);
using PFN_DrvEndDoc = BOOL (*)(SURFOBJ* pso, FLONG fl);
using PFN_DrvStartPage = BOOL (*)(SURFOBJ* pso);
using PFN_DrvSendPage = BOOL (*)(SURFOBJ* pso);
using PFN_DrvStartBanding = BOOL (*)(SURFOBJ* pso, POINTL* origin);
using PFN_DrvNextBand = BOOL (*)(SURFOBJ* pso, POINTL* origin);

// ---- Services for the module ------------------------------------------------------------
// A surface the module draws on itself, of the size and format; no pixels.
HSURF EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat);
// A bitmap surface: 1, 4, 8, 16, 24 or 32 bits per pixel (BMF_*), rows of
// lWidth bytes (0: the smallest multiple of 4). Null pvBits: the interface
// allocates (zeroed unless BMF_NOZEROINIT); else the caller's bits are used
// and stay the caller's. Rows go top-down with BMF_TOPDOWN, else bottom-up
// (pvScan0 then points at the last row and lDelta is negative). A surface of
// more than 2^28 pixels or 2^31 bytes: NULL, ERROR_NOT_ENOUGH_MEMORY.
HBITMAP EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits);
// Binds the surface to the device: its SURFOBJ gets the device and the
// module's dhpdev, and flHooks decides which later drawing calls on it reach
// the module's hooks (the others stay with the interface's own services).
BOOL EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks);
// The device's pages are drawn band by band.
BOOL EngMarkBandingSurface(HSURF hsurf);
BOOL EngDeleteSurface(HSURF hsurf);
// The surface's SURFOBJ, valid until EngUnlockSurface; NULL for a bad handle.
SURFOBJ* EngLockSurface(HSURF hsurf);
void EngUnlockSurface(SURFOBJ* pso);
// Fills the rectangle (clipped to the bitmap) with the colour index; FALSE
// for a device surface, which has no pixels of the interface's.
BOOL EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor);
// PAL_INDEXED with cColors entries of pulColors (copied; null: zeros),
// PAL_BITFIELDS with the three masks, PAL_RGB or PAL_BGR.
HPALETTE EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed, FLONG flGreen, FLONG flBlue);
BOOL EngDeletePalette(HPALETTE hpal);

// ---- Device capabilities of a DC -------------------------------------------------------
constexpr int DRIVERVERSION = 0;
constexpr int TECHNOLOGY = 2;
constexpr int HORZSIZE = 4;
constexpr int VERTSIZE = 6;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int TEXTCAPS = 34;
constexpr int ASPECTX = 40;
constexpr int ASPECTY = 42;
constexpr int ASPECTXY = 44;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int PHYSICALWIDTH = 110;
constexpr int PHYSICALHEIGHT = 111;
constexpr int PHYSICALOFFSETX = 112;
constexpr int PHYSICALOFFSETY = 113;
// Printer DCs driven by a graphics module answer from its GDIINFO; other DCs
// from their surface (96 dots per inch, DT_RASDISPLAY). 0 for an unknown
// index or a bad handle (ERROR_INVALID_HANDLE).
int GetDeviceCaps(HDC hdc, int index);

namespace zv {
// The device record of a printer DC driven by a graphics module (for tests and
// the host tool): the module's dhpdev and the surface it enabled, or false.
bool PrinterDcDriver(HDC hdc, DHPDEV* dhpdev, HSURF* surface);
// The GDIINFO and DEVINFO the DC's graphics module gave (either may be null),
// or false for a DC without one.
bool PrinterDcInfo(HDC hdc, GDIINFO* gdiInfo, DEVINFO* devInfo);
// Number of graphics modules enabled in this process (for tests).
int EnabledGraphicsModules();
// The hook mask a surface was associated with and whether it is marked for
// banding (for tests); false for a bad handle.
bool SurfaceState(HSURF surface, FLONG* hooks, bool* banding);
// Number of live surfaces and palettes (for leak tests).
int LiveDdiObjects();
}  // namespace zv
