// The players' readers of the model's paper tables: each returns a fresh
// GlobalAlloc block (or fills its outputs) from the CFGXBIN file of the
// table, falling back to the model's CFGX XML named by the driver INI when
// the file is absent. Nothing is cached; any thread.
#pragma once

#include "platform/base/types.h"

// PAPERORI (u16 count, u16 substitute paper code, 8-byte records). A
// substitute code other than 0 and 9 replaces the table's own.
HGLOBAL GetPaperOriTable(LPCSTR modelName, LPCSTR subFolder, LPCSTR iniPath, WORD substitute);
// PPI4MM when fourMm is non-zero, else PPI5MM.
HGLOBAL GetPaperSizeTable(LPCSTR modelName, LPCSTR subFolder, LPCSTR iniPath, BOOL fourMm);
// The PPI5MM table of a model.
HGLOBAL GetPPI5MMData(LPCSTR modelName, LPCSTR subFolder, LPCSTR iniPath);
// FREEPAPERSIZE: its two 32-bit values; 1, or 0 with the outputs untouched.
int GetFreePaperSize(LPCSTR modelName, LPCSTR subFolder, LPCSTR iniPath, DWORD* first, DWORD* second);
// PAPERKIND (u16 count, 32-byte records).
HGLOBAL GetPaperKindTable(LPCSTR modelName, LPCSTR subFolder, LPCSTR iniPath);
// 1 when the paper has no listed size: a null table gives 0; codes of 1000
// and above and 256 give 1; else 1 when the PPI table has no record for the
// code or its page-language name is "-1".
int IsNonStandardPaper(const BYTE* table, SIZE_T size, WORD paperCode);
