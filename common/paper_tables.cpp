// The players' paper-table readers (see paper_tables.h).
#include "common/paper_tables.h"

#include <cstring>
#include <string>

#include "common/cfgx.h"
#include "platform/base/endian.h"
#include "platform/base/memory.h"
#include "platform/base/strings.h"

namespace {

// Gets a model's paper tables as global memory blocks for the caller to free. The shared helper
// asks ReadCfgxBinTable first and, when that gives null, loads the XML documents and lets the
// build function make the block. The documents are released on either outcome, so a built block
// must not point into them. GetFreePaperSize takes the same two steps itself because it returns
// two numbers and keeps no block.
template <class Build>
HGLOBAL TableOrXml(int index, LPCSTR modelName, LPCSTR subFolder, LPCSTR iniPath, Build build) {
  if (!modelName || !*modelName || !iniPath || !*iniPath) return nullptr;
  if (HGLOBAL block = ReadCfgxBinTable(index, modelName, subFolder)) return block;
  std::u16string ini = zv::MbToU16(iniPath);
  CfgxDocuments docs;
  docs.defaultLanguage = 1033;
  HGLOBAL block = nullptr;
  if (LoadCfgxDocuments(&docs, ini.c_str())) block = build(&docs);
  ReleaseCfgxDocuments(&docs);
  return block;
}

}  // namespace

HGLOBAL GetPaperOriTable(LPCSTR modelName, LPCSTR subFolder, LPCSTR iniPath, WORD substitute) {
  HGLOBAL block = TableOrXml(kCfgxPaperOri, modelName, subFolder, iniPath,
                             [](CfgxDocuments* d) { return CfgxReadPaperOriTable(d); });
  // A shorter block cannot hold both 16-bit header words, and the write at offset 2 below would
  // run past its end.
  if (block && GlobalSize(block) < 4) {
    GlobalFree(block);
    return nullptr;
  }
  if (block && substitute != 0 && substitute != 9) zv::le::put16(static_cast<BYTE*>(block), 2, substitute);
  return block;
}

HGLOBAL GetPaperSizeTable(LPCSTR modelName, LPCSTR subFolder, LPCSTR iniPath, BOOL fourMm) {
  return TableOrXml(fourMm ? kCfgxPpi4mm : kCfgxPpi5mm, modelName, subFolder, iniPath,
                    [fourMm](CfgxDocuments* d) { return CfgxReadPaperSizeTable(d, fourMm); });
}

HGLOBAL GetPPI5MMData(LPCSTR modelName, LPCSTR subFolder, LPCSTR iniPath) {
  return GetPaperSizeTable(modelName, subFolder, iniPath, FALSE);
}

int GetFreePaperSize(LPCSTR modelName, LPCSTR subFolder, LPCSTR iniPath, DWORD* first, DWORD* second) {
  if (!modelName || !*modelName || !iniPath || !*iniPath || !first || !second) return 0;
  if (HGLOBAL block = ReadCfgxBinTable(kCfgxFreePaperSize, modelName, subFolder)) {
    const BYTE* b = static_cast<const BYTE*>(block);
    *first = zv::le::get32(b, 0);
    *second = zv::le::get32(b, 4);
    GlobalFree(block);
    return 1;
  }
  std::u16string ini = zv::MbToU16(iniPath);
  CfgxDocuments docs;
  docs.defaultLanguage = 1033;
  int ok = 0;
  DWORD lo = 0, hi = 0;
  // The values go through locals so that the caller's outputs stay unchanged when loading or
  // reading fails.
  if (LoadCfgxDocuments(&docs, ini.c_str()) && CfgxReadFreePaperSize(&docs, &lo, &hi)) {
    *first = lo;
    *second = hi;
    ok = 1;
  }
  ReleaseCfgxDocuments(&docs);
  return ok;
}

HGLOBAL GetPaperKindTable(LPCSTR modelName, LPCSTR subFolder, LPCSTR iniPath) {
  return TableOrXml(kCfgxPaperKind, modelName, subFolder, iniPath,
                    [](CfgxDocuments* d) { return CfgxReadPaperKindTable(d); });
}

int IsNonStandardPaper(const BYTE* table, SIZE_T size, WORD paperCode) {
  if (!table) return 0;
  // Decided before the lookup, so a record for such a code in the table makes no difference.
  if (paperCode >= 1000 || paperCode == 256) return 1;
  ULONG_PTR name = FindPaperSizeRecord(table, size, paperCode, 4, 0);
  if (!name) return 1;
  const char* text = reinterpret_cast<const char*>(name);
  // The length must be exactly 2, so a name such as "-10" counts as a listed size.
  return strnlen(text, 10) == 2 && std::memcmp(text, "-1", 2) == 0 ? 1 : 0;
}
