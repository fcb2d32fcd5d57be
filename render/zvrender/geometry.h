// Page geometry and device capabilities: the accepted DEVMODE, its device
// block and the printer's device properties turned into the page geometry of
// the RenderPDEV and the GDIINFO and DEVINFO handed to the graphics interface.
// Integer arithmetic in device pixels throughout.
#pragma once

#include "render/zvrender/pdev.h"

namespace zvrender {

// Reads the model's paper table into a GlobalAlloc block the caller frees, or
// gives null.
using PaperTableReader = HGLOBAL (*)(RenderPDEV* pdev, DWORD* size);
// The default: the table of the model the driver INI names.
HGLOBAL ReadModelPaperTable(RenderPDEV* pdev, DWORD* size);

// A paper code is a user size when it is the code of one of the devmode's
// two user-size entries (+76 with flag +78, +124 with flag +126; the first
// tested first) whose flag has bit 0, unless that entry's code is a paper the
// printer knows by its code (`printerPapers` bit 0 resp. 1, see
// PrinterPaperEntries): the settings also set bit 0 for a listed paper with
// an imageable area of its own, which stays that paper.
bool IsUserDefinedPaper(const BYTE* dm, DWORD code, DWORD printerPapers = 0);

// Two 16-bit pixel counts: low half private word +82 (document paper) or +130
// (output paper) x resolution / 600, high half +80 or +128.
DWORD ScaledPrintableSize(const BYTE* dm, bool documentPaper, DWORD resolution);

// The layout factor in percent (see the design page for the zero-divisor rule).
LONG FitScaleFactor(LONG a, LONG b, LONG c, LONG d, LONG orientation, LONG resolution, LONG kind, bool paper527);

// Fills the PDEV's code page, modes, page geometry and devmode copy from the
// fixed-up DEVMODE copy dm (which it may change). block: the device block
// (the paper-527 margins are written into it). 0 when a paper size is 0.
// The model's paper table (through reader) tells which user-size entries name
// a paper the printer knows.
int SetupPDEVFromDevmode(RenderPDEV* pdev, BYTE* block, const BYTE* property, BYTE* dm,
                         PaperTableReader reader = &ReadModelPaperTable);

void FillGdiInfo(RenderPDEV* pdev, ULONG size, GDIINFO* out);
void FillDevInfo(DEVINFO* out, ULONG size, const RenderPDEV* pdev);

// The paper-source table of the device properties, as the device-property
// converter of the settings writes it: six 8-byte entries {item id of the
// paper source, text id of the paper loaded in it, feed text id, media text
// id}; an entry with item id 0 is empty.
constexpr size_t kSourceTable = 901;
constexpr size_t kSourceEntries = 6;
constexpr size_t kSourceEntrySize = 8;
// The model's paper table (uint32 count, then 42-byte records with the paper
// code at 0 and the text id of its name at 4).
constexpr size_t kPaperRecordSize = 42;

// Whether the model's paper table lists a paper code, other than the user
// size 256, with a printer paper name ("M") other than "-1": the printer
// knows that paper by its code. Records are read only within the size.
bool IsPrinterPaper(const BYTE* table, DWORD size, DWORD paper);
// The bits of RenderPDEV::printerPaperEntries for a devmode, from the paper
// table the reader gives (0 without one).
DWORD PrinterPaperEntries(RenderPDEV* pdev, const BYTE* dm, PaperTableReader reader);
// The text id the paper table gives a paper code: the first record of the
// code within the table's size; 0 when none.
WORD PaperTextId(const BYTE* table, DWORD size, DWORD paper);

// Maps the DEVMODE's paper source to a tray holding the output paper, when
// device block byte +60 has bit 3 and the source is neither 263 nor 266: the
// source stays when its entry holds the paper, else the first entry holding
// it, else the first entry with a known paper, else the source stays. A tray
// holds the paper when its entry's loaded-paper text id is the one the model
// gives the output paper (for a user-defined paper, the one of its user size
// 256). Without
// a paper table the source stays. Then the paper codes and the rotation flag
// of the PDEV and its devmode copy are settled. Always 1.
int MapPaperSource(RenderPDEV* pdev, const BYTE* block, const BYTE* property,
                   PaperTableReader reader = &ReadModelPaperTable);

}  // namespace zvrender
