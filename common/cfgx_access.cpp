// The driver modules' read side of the model tables: reading a table file,
// the per-printer sub-folder, the paper lookups and the model strings.
#include <cstring>

#include "common/audf.h"
#include "common/cfgx.h"
#include "common/cfgx_internal.h"
#include "common/module_table.h"
#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/base/memory.h"
#include "platform/base/strings.h"

namespace {

// Answers paper, command-level and string questions for driver modules out of a model's prebuilt
// table files. The two table getters try the file first and rebuild the image from the XML
// documents when it is missing or refused. The paper-orientation test chains the steps: job
// record, printer key name as sub-folder, table block, record scan, with the block kept by the
// caller between calls. Table images are checked against their header count before a record is
// read, so the scans can trust the count.
constexpr size_t kMaxTableFile = 16u << 20;  // far above any real table

// Stops at size bytes when the field holds no terminator, so a full field cannot run on into its
// neighbour in the record.
std::string BoundedText(const BYTE* base, size_t size) {
  const char* s = reinterpret_cast<const char*>(base);
  return std::string(s, strnlen(s, size));
}

}  // namespace

HGLOBAL ReadCfgxBinTable(int index, LPCSTR modelName, LPCSTR subFolder) {
  const char* file = CfgxTableFileName(index);
  if (!file || !cfgx::SafeName(modelName)) return nullptr;
  // An empty sub-folder is allowed and selects the tables directly under CFGXBIN; a non-empty one
  // must be a single folder level.
  if (subFolder && *subFolder && !cfgx::SafeName(subFolder)) return nullptr;
  char path[260] = {};
  if (!SHGetSpecialFolderPathA(nullptr, path, CSIDL_COMMON_APPDATA, TRUE)) return nullptr;
  bool fits = zv::StrCat(path, 260, "\\ZAVRO\\") && zv::StrCat(path, 260, modelName) &&
              zv::StrCat(path, 260, "\\CFGXBIN");
  if (fits && subFolder && *subFolder) fits = zv::StrCat(path, 260, "\\") && zv::StrCat(path, 260, subFolder);
  fits = fits && zv::StrCat(path, 260, "\\") && zv::StrCat(path, 260, file);
  if (!fits) return nullptr;
  std::filesystem::path host = zv::MapPath(std::string_view(path));
  if (host.empty()) return nullptr;
  auto bytes = zv::ReadWholeFile(host, kMaxTableFile);
  if (!bytes || bytes->empty()) return nullptr;
  const BYTE* data = reinterpret_cast<const BYTE*>(bytes->data());
  if (!CfgxCheckTableImage(index, data, bytes->size())) return nullptr;  // damaged or short file
  HGLOBAL block = GlobalAlloc(GPTR, bytes->size());
  if (!block) return nullptr;
  std::memcpy(block, data, bytes->size());
  return block;
}

// The result is used as one registry key level and one folder name, so a backslash must not
// survive in it. The cut has to come first, or the commas made from backslashes would be taken for
// the end of the name: "\\host\Laser,2" becomes ",,host,Laser".
void MakePrinterKeyName(std::u16string& name) {
  size_t comma = name.find(u',');
  if (comma != std::u16string::npos) name.resize(comma);
  for (WCHAR& c : name)
    if (c == u'\\') c = u',';
}

int GetModelDataSubfolder(LPCSTR modelName, char printerName[260]) {
  if (!printerName) return 0;
  std::u16string key = zv::MbToU16(std::string_view(printerName, strnlen(printerName, 260)));
  // The buffer is both input and output. Its text is already copied into key, so clearing it here
  // makes the early returns below report "".
  printerName[0] = 0;
  if (!modelName || !*modelName) return 0;
  MakePrinterKeyName(key);
  std::string keyName = zv::U16ToMb(key);
  if (keyName.empty()) return 0;
  std::string keyPath = std::string("SOFTWARE\\ZAVRO\\PRINTER\\") + modelName + "\\" + keyName;
  HKEY hk = nullptr;
  if (ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, keyPath.c_str(), KEY_READ, &hk) != ERROR_SUCCESS) return 0;
  BYTE value[260];
  DWORD size = sizeof(value);
  DWORD type = 0;
  // The value's content is not used; a successful query is what marks the printer as having its
  // own sub-folder.
  DWORD rc = ZVAUDFQueryValueEx(hk, "CONFIG_EXTFILE_PATH", nullptr, &type, value, &size);
  ZVAUDFCloseKey(hk);
  if (rc != ERROR_SUCCESS) return 0;
  zv::StrCopy(printerName, 260, keyName);
  return 1;
}

static HGLOBAL TableOrXml(int index, LPCSTR modelName, LPCSTR subFolder, LPCSTR iniPath,
                          HGLOBAL (*build)(CfgxDocuments*)) {
  if (!modelName || !*modelName || !iniPath || !*iniPath) return nullptr;
  // Both the model and the INI path are required even when the file alone would do. The XML path
  // below initialises COM through the two-argument load, so the release must follow whether or not
  // loading worked.
  if (HGLOBAL block = ReadCfgxBinTable(index, modelName, subFolder)) return block;
  std::u16string ini = zv::MbToU16(iniPath);
  CfgxDocuments docs;
  HGLOBAL block = nullptr;
  if (LoadCfgxDocuments(&docs, ini.c_str())) block = build(&docs);
  ReleaseCfgxDocuments(&docs);
  return block;
}

HGLOBAL GetCmdLevelTable(LPCSTR modelName, LPCSTR subFolder, LPCSTR iniPath) {
  return TableOrXml(kCfgxCmdLevel, modelName, subFolder, iniPath, CfgxReadCmdLevelTable);
}

HGLOBAL GetPaperOriTable(LPCSTR modelName, LPCSTR subFolder, LPCSTR iniPath) {
  return TableOrXml(kCfgxPaperOri, modelName, subFolder, iniPath, CfgxReadPaperOriTable);
}

int TestPaperOriFlag(const BYTE* record, HGLOBAL* cache) {
  if (!record || !cache) return 0;
  // The block is fetched once and reused, so one cache must not be shared between jobs with
  // different models or printers. When the printer has no sub-folder of its own, printer comes
  // back as "" and the model's common tables are read.
  if (!*cache) {
    char printer[260];
    zv::StrCopy(printer, sizeof(printer), BoundedText(record + 380, 260));
    std::string model = BoundedText(record + 5302, 32);
    std::string ini = BoundedText(record + 56, 260);
    GetModelDataSubfolder(model.c_str(), printer);
    *cache = GetPaperOriTable(model.c_str(), printer, ini.c_str());
    if (!*cache) return 0;
  }
  const BYTE* table = static_cast<const BYTE*>(*cache);
  SIZE_T size = GlobalSize(*cache);
  if (!CfgxCheckTableImage(kCfgxPaperOri, table, size)) return 0;
  // Bit 0 of byte 658 decides which of the two paper ids in the record is looked up.
  WORD paper = (record[658] & 1) ? zv::le::get16(record, 680) : zv::le::get16(record, 38);
  WORD count = zv::le::get16(table);
  for (WORD k = 0; k < count; ++k) {
    const BYTE* r = table + 4 + 8 * k;
    if (zv::le::get16(r) == paper) return (r[4] & 2) ? 1 : 0;
  }
  return 0;
}

// Selectors: 0 width << 16 | height; 1 "j"; 2 printable size at the
// resolution; 3 address of "L"; 4 address of "M"; 5 address of the record;
// 6 the second id word; 7 "Y"; 8 "J".
ULONG_PTR FindPaperSizeRecord(const BYTE* image, SIZE_T size, WORD paperId, int selector, DWORD resolution) {
  // PPI4MM and PPI5MM have the same header and record size, so this one check fits both images.
  // Zero means a refused image, an unknown id or selector, but also a field that is zero.
  if (!image || !CfgxCheckTableImage(kCfgxPpi5mm, image, size)) return 0;
  DWORD count = zv::le::get32(image);
  for (DWORD k = 0; k < count; ++k) {
    const BYTE* r = image + 4 + 42 * static_cast<SIZE_T>(k);
    if (zv::le::get16(r) != paperId) continue;
    switch (selector) {
      case 0:
        // Width goes into the high word: 2100 by 2970 gives 0x08340B9A.
        return (static_cast<DWORD>(zv::le::get16(r, 6)) << 16) | zv::le::get16(r, 8);
      case 1:
        return zv::le::get16(r, 4);
      case 2: {
        // Stored sizes are scaled by resolution / 600 with the fraction dropped: 4800 at
        // resolution 300 gives 2400.
        DWORD w = zv::le::get16(r, 10) * resolution / 600;
        DWORD h = zv::le::get16(r, 12) * resolution / 600;
        return static_cast<DWORD>((w << 16) | h);
      }
      case 3:
        // Selectors 3 to 5 return addresses inside the caller's image, which must stay allocated
        // while they are used.
        return reinterpret_cast<ULONG_PTR>(r + 14);
      case 4:
        return reinterpret_cast<ULONG_PTR>(r + 24);
      case 5:
        return reinterpret_cast<ULONG_PTR>(r);
      case 6:
        return zv::le::get16(r, 2);
      case 7:
        return static_cast<DWORD>(zv::le::geti32(r, 34));
      case 8:
        return static_cast<DWORD>(zv::le::geti32(r, 38));
      default:
        return 0;
    }
  }
  return 0;
}

int GetCfgxModelString(LPCSTR iniPath, DWORD stringId, WCHAR out[1024]) {
  if (out) out[0] = 0;
  if (!iniPath || !*iniPath || !out) return 0;
  CfgxDocuments docs;
  docs.defaultLanguage = 1033;
  int n = 0;
  LPWSTR ini = AnsiToWideAlloc(iniPath);
  // The string document has to be loaded before the lookup, which otherwise finds nothing and
  // returns 0.
  if (ini && LoadCfgxDocuments(&docs, ini) && CfgxLoadStringData(&docs))
    n = CfgxGetLocalizedStringN(&docs, stringId, out, 1024);
  if (ini) GlobalFree(ini);
  ReleaseCfgxDocuments(&docs);
  return n;
}

int AnsiToWString(LPCSTR text, std::u16string* out) {
  if (!text || !out) return 0;
  *out = zv::MbToU16(text);
  return 1;
}
