// Model data of an installed printer model: the CFGX XML document set
// (general data and localized strings), the twelve CFGXBIN tables built from
// it, and the driver modules' read side of those tables.
//
// The tables live in the model's CFGXBIN folder under the common
// application-data folder ("\ZAVRO\<model>\CFGXBIN[\<sub-folder>]"). Their
// byte layouts are shared with other modules and fixed (little-endian):
//
//   0 FONTSKL        u16 count,                 69-byte records
//   1 PAPERDEST      u16 count, u16 default id, 22-byte records
//   2 PAPERSOURCE    u16 count, u16 default id, 22-byte records
//   3 PAPERKIND      u16 count,                 32-byte records
//   4 PAPERKINDTBL   u16 count,                  8-byte records
//   5 PRTMEMORY      u32 count, count i32 products, count i32 "ah" values
//   6 PPI4MM         u32 count,                 42-byte records (margins adjusted)
//   7 PPI5MM         u32 count,                 42-byte records
//   8 PAPERORI       u16 count, u16 9,           8-byte records
//   9 CMDLEVEL       u16 count,                  2-byte records
//  10 SYSTEMHEAPSIZE one i32
//  11 FREEPAPERSIZE  one 8-byte record
//
// The folder is shared, so readers never trust a count: CfgxCheckTableImage
// tells whether an image's size is exactly what its header promises, and every
// lookup here refuses an image that fails it.
//
// Blocks returned here come from GlobalAlloc (GPTR); the caller frees them
// with GlobalFree. No state is shared between calls; any thread.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/xml/xml.h"

// The holder of one model's CFGX documents.
struct CfgxDocuments {
  BOOL comInitialised = FALSE;   // this holder's CoInitialize succeeded
  WCHAR iniPath[260] = {};       // the driver INI
  WCHAR stringPath[260] = {};    // full path of the StringData file
  std::u16string modelName;      // folder name under "\ZAVRO\"
  std::u16string subFolder;      // optional level under CFGXBIN
  zv::xml::Document generalDoc;  // CFGX_GD
  zv::xml::Element generalRoot;
  zv::xml::Document stringDoc;   // StringData, loaded on first use
  zv::xml::Element stringRoot;
  std::vector<DWORD> languages;  // "a" of every language element, in order
  DWORD languageCount = 0;
  BOOL stringDataLoaded = FALSE;
  DWORD chosenLanguage = 0;      // 0 until the first lookup chooses one
  DWORD defaultLanguage = 1033;  // or the language marked "A" = "l"
};

enum CfgxTableIndex : int {
  kCfgxFontSkl = 0,
  kCfgxPaperDest = 1,
  kCfgxPaperSource = 2,
  kCfgxPaperKind = 3,
  kCfgxPaperKindTbl = 4,
  kCfgxPrtMemory = 5,
  kCfgxPpi4mm = 6,
  kCfgxPpi5mm = 7,
  kCfgxPaperOri = 8,
  kCfgxCmdLevel = 9,
  kCfgxSystemHeapSize = 10,
  kCfgxFreePaperSize = 11,
  kCfgxTableCount = 12,
};

// File name of a table ("FONTSKL.bin" ...), or null for an index outside 0..11.
const char* CfgxTableFileName(int index);
// 1 when the image's size is exactly header plus count times record size for
// the table (for SYSTEMHEAPSIZE 4, FREEPAPERSIZE 8), else 0.
int CfgxCheckTableImage(int index, const BYTE* image, SIZE_T size);

// The user's default language (GetUserDefaultLangID of the host): the value of
// $ZV_USER_LANGID (decimal or "0x" hexadecimal) when set, else 0x409.
LANGID CfgxUserLangId();

// ---- Documents and strings ----------------------------------------------

// Reads CFGX_GD and StringData of the driver INI (default "None" = missing),
// loads the general-data document and keeps the paths and names. 1, or 0 with
// nothing kept.
int LoadCfgxDocuments(CfgxDocuments* docs, LPCWSTR iniPath, LPCWSTR modelName, LPCWSTR subFolder);
// The driver modules' form: initialises COM first (the holder's COM flag is set
// when CoInitialize succeeds, also when COM was already initialised), keeps no
// model name or sub-folder.
int LoadCfgxDocuments(CfgxDocuments* docs, LPCWSTR iniPath);
void ReleaseCfgxDocuments(CfgxDocuments* docs);
// Drive and folder of the reference path, a backslash when needed, the file
// name; 1, or 0 (out empty) when it does not fit 260 characters.
int MakeSiblingPath(LPCWSTR referencePath, LPCWSTR fileName, WCHAR out[260]);
int CfgxLoadStringData(CfgxDocuments* docs);
// Text of a string id in the chosen language (capacity 32 characters); its
// length, 0 when there is none or it does not fit.
int CfgxGetLocalizedString(CfgxDocuments* docs, DWORD stringId, WCHAR out[32]);
// The same lookup with a caller-given capacity (in characters, terminator
// included).
int CfgxGetLocalizedStringN(CfgxDocuments* docs, DWORD stringId, WCHAR* out, int capacity);
// One named attribute of an element: type 0 as 32-bit, 1 as 16-bit, 2 as 8-bit
// number, 3 as text into a buffer of *capacity characters (the written length
// comes back through *capacity). 1 when the attribute exists, else 0 (output
// untouched).
int CfgxGetNodeAttribute(CfgxDocuments* docs, const zv::xml::NamedNodeMap& attributes, LPCWSTR name, int type,
                         void* out, DWORD* capacity);

// ---- Table builders (each a new GlobalAlloc block with the file image) ----

HGLOBAL CfgxReadFontSklTable(CfgxDocuments* docs);
HGLOBAL CfgxReadPaperSourceTable(CfgxDocuments* docs);
HGLOBAL CfgxReadPaperDestTable(CfgxDocuments* docs);
HGLOBAL CfgxReadPaperKindTable(CfgxDocuments* docs);
HGLOBAL CfgxReadPaperKindTblTable(CfgxDocuments* docs);
HGLOBAL CfgxReadPrtMemoryTable(CfgxDocuments* docs);
HGLOBAL CfgxReadPaperSizeTable(CfgxDocuments* docs, BOOL fourMm);
HGLOBAL CfgxReadPaperOriTable(CfgxDocuments* docs);
HGLOBAL CfgxReadCmdLevelTable(CfgxDocuments* docs);
// The SYSTEMHEAPSIZE image (4 bytes), or none when i/a/p has no "a".
HGLOBAL CfgxReadSystemHeapSize(CfgxDocuments* docs);
// 1 when the height part (function 305) was read. minimum/maximum: width in
// the low word, height in the high word.
int CfgxReadFreePaperSize(CfgxDocuments* docs, DWORD* minimum, DWORD* maximum);

// Builds and writes all twelve tables; always 1. A table whose builder gives
// nothing has its old file removed, so no stale table stays behind.
int CfgxWriteBinTables(CfgxDocuments* docs);
// Writes one table file (replaced atomically); 1 on success, 0 otherwise.
int CfgxWriteBinTable(CfgxDocuments* docs, const void* bytes, int index, DWORD length);
// Removes one table file of the holder's model folder (missing is fine); 1/0.
int CfgxRemoveBinTable(CfgxDocuments* docs, int index);
// The installation's one call: loads the documents named by the driver INI
// and writes the twelve tables into the model's CFGXBIN folder (or its
// sub-folder), which must exist. 1 when the documents loaded, else 0 (no
// table written or removed).
int BuildCfgxTables(LPCWSTR iniPath, LPCWSTR modelName, LPCWSTR subFolder);
// A GlobalAlloc ANSI copy (system code page), or none for empty text.
LPSTR CfgxWideToAnsi(const std::u16string& text);

// ---- Read side of the driver modules (ANSI) -------------------------------

// The file image of one table, or none. Images whose size does not fit their
// header are refused.
HGLOBAL ReadCfgxBinTable(int index, LPCSTR modelName, LPCSTR subFolder);
// printerName[260] in: the printer name; out: the printer's key name when the
// settings store holds CONFIG_EXTFILE_PATH for it (1), else "" (0).
int GetModelDataSubfolder(LPCSTR modelName, char printerName[260]);
// Cuts at the first comma, then backslashes become commas.
void MakePrinterKeyName(std::u16string& name);
HGLOBAL GetCmdLevelTable(LPCSTR modelName, LPCSTR subFolder, LPCSTR iniPath);
HGLOBAL GetPaperOriTable(LPCSTR modelName, LPCSTR subFolder, LPCSTR iniPath);
// record: the job's JobSettingsRecord (at least 5,562 bytes: it reads offsets
// 38, 56, 380, 658, 680 and 5302); *cache: the PAPERORI block kept by the
// caller (freed by the caller with GlobalFree when the job ends).
int TestPaperOriFlag(const BYTE* record, HGLOBAL* cache);
// Field of the PPI4MM/PPI5MM record of a paper id (see the selector table in
// the implementation). image/size: the table image and its size in bytes.
ULONG_PTR FindPaperSizeRecord(const BYTE* image, SIZE_T size, WORD paperId, int selector, DWORD resolution);
HGLOBAL CfgxBuildPaperSizeTable(CfgxDocuments* docs);
// out: 1,024 characters. Length of the text, 0 when none.
int GetCfgxModelString(LPCSTR iniPath, DWORD stringId, WCHAR out[1024]);
int AnsiToWString(LPCSTR text, std::u16string* out);
