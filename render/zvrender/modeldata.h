// What zvrender knows of the installed model besides the DEVMODE: the module
// files named by the driver INI (its own nine-code table over the common
// library's), resources of the resource module, the FONTSKL, PRTMEMORY and
// PPI5MM tables (CFGXBIN file, else built from the model XML), the barcode
// font list from the model's cached function tables, and the settings store.
// Every reader returns null or 0 on failure and leaves nothing allocated.
#pragma once

#include "platform/base/types.h"
#include "render/zvrender/pdev.h"

namespace zvrender {

// The codes zvrender knows.
constexpr SHORT kCodeResourceModule = 1;
constexpr SHORT kCodeUserIFModule = 2;
constexpr SHORT kCodePane5Module = 24;
constexpr SHORT kCodeUMDModule = 43;
constexpr SHORT kCodeModelName = 88;
constexpr SHORT kCodeSmallQKAPIModule = 89;
constexpr SHORT kCodeUIResourceModule = 200;
constexpr SHORT kCodeTintModule = 201;
constexpr SHORT kCodeDeviceID = 206;

// The key's value (260 characters); false for a code zvrender does not know
// or a key that is missing or reads "Error". An empty value is found.
bool GetModuleKeyValue(SHORT code, const char* iniPath, char value[260]);
// The INI's folder joined with the key's value; false as above, and for a
// value that leaves the INI's folder (absolute, a drive or "..") or a path of
// 260 characters or more. For the codes that name module files.
bool GetModulePathFromIni(SHORT code, const char* iniPath, char path[260]);
// The same with the INI path of the printer's driver (GetPrinterDriverA 2).
bool GetModulePath(HANDLE printer, SHORT code, char path[260]);
// The printer driver's INI path (pDataFile), false when it cannot be read.
bool GetDriverIniPath(HANDLE printer, char path[260]);

// A zeroed GlobalAlloc copy of the resource (integer id and type), or null;
// *size gets its size.
HGLOBAL CopyResourceData(HMODULE module, WORD id, WORD type, DWORD* size);

// Tables (GlobalAlloc blocks the caller frees), or null. The model name is
// the device block's. Sizes are checked: a table whose counts do not fit its
// size is refused.
HGLOBAL GetFontSkeletonTable(const char* model, const char* iniPath, DWORD* size);
HGLOBAL GetPrinterMemoryTable(const char* model, const char* iniPath, DWORD* size);
HGLOBAL GetPPI5MMData(const char* model, const char* subFolder, const char* iniPath, DWORD* size);
// The printer-memory table (uint32 n, n memory sizes, n values) gives the
// value of the first entry whose size equals `key`, when that value is at
// least 1 and below the table's last size. False when no entry has the key,
// the value is out of that range, or the table is shorter than its count.
bool LookUpPrinterMemory(const BYTE* table, DWORD size, DWORD key, DWORD* value);
// The printer memory of the job head: the device property's value; with
// RenderFlags 0x40000 and a device-block word +54 other than 99, replaced by
// what the model's printer-memory table gives for that word.
DWORD JobHeadPrinterMemory(const RenderPDEV* p);
// The PPI5MM table built from the model XML of the driver INI (the fall-back
// of GetPPI5MMData): every child of function 200 has its 42-byte record at
// its position; children not named "E" stay zero and are not counted.
HGLOBAL BuildPPI5MMFromXml(const char* iniPath, DWORD* size);

// The barcode font list of the model named by the device name, from the
// model's cached function tables (FuncInfo2, AttrInfo2, StrInfo); null when
// one of them is missing or damaged.
BarcodeFontList* BuildBarcodeFontList(const WCHAR* deviceName);
void FreeBarcodeFontList(BarcodeFontList* list);

// The settings store, zvrender's narrow form: with create, missing keys of
// the path are made and a damaged store file is set aside and started afresh
// (never emptied in place). Win32 codes.
DWORD OpenSettingsKey(const char* keyPath, bool create, HKEY* key);

}  // namespace zvrender
