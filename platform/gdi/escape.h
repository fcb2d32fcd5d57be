// Escapes on device contexts: ExtEscape and Escape hand the call to the
// printer's graphics module (its DrvEscape hook) for a printer DC driven by
// one; other DCs answer 0 (escape not implemented).
#pragma once

#include "platform/base/types.h"
#include "platform/gdi/ddi.h"

using PFN_DrvEscape = ULONG (*)(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);

// The module gets a copy of the input block (its writes there stay with the
// copy) and the caller's output block.
// The module's answer as a signed value (negative answers stay negative);
// 0 for a DC whose printer has no graphics module, a memory or window DC, or
// negative sizes; -1 (SP_ERROR) with ERROR_INVALID_HANDLE for a bad handle.
int ExtEscape(HDC hdc, int nEscape, int cbInput, LPCSTR lpszInData, int cbOutput, LPSTR lpszOutData);
// The old form has no output size: the escapes whose answer has a fixed size
// (GETPHYSPAGESIZE and GETPRINTINGOFFSET 8 bytes, SETCOPYCOUNT 4) pass that
// size with a given output, every other escape passes 0.
int Escape(HDC hdc, int nEscape, int cbInput, LPCSTR lpvInData, LPVOID lpvOutData);
