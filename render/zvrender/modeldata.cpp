// Model data of zvrender: module table, resources, tables, barcode fonts.
#include "render/zvrender/modeldata.h"

#include <cstring>
#include <string>
#include <vector>

#include "common/audf.h"
#include "common/cfgx.h"
#include "common/module_table.h"
#include "platform/base/files.h"
#include "platform/base/memory.h"
#include "platform/base/strings.h"
#include "platform/module/module.h"
#include "platform/module/resource.h"
#include "platform/spool/spool.h"
#include "platform/xml/xml.h"
#include "ui/core/cfxinfo.h"

namespace zvrender {

namespace {

// The device block's word that selects the printer-memory table's entry; 99
// leaves the device property's value.
constexpr size_t kDeviceBlockMemoryWord = 54;
// With this key JobHeadPrinterMemory returns the PDEV's value without reading a table.
constexpr WORD kDeviceBlockMemoryUnset = 99;

// Gate for the INI lookups below: a code outside this list is refused before the INI is touched.
bool Known(SHORT code) {
  for (SHORT c : {kCodeResourceModule, kCodeUserIFModule, kCodePane5Module, kCodeUMDModule, kCodeModelName,
                  kCodeSmallQKAPIModule, kCodeUIResourceModule, kCodeTintModule, kCodeDeviceID})
    if (c == code) return true;
  return false;
}

// Loads the XML documents of the driver INI into a holder, builds, releases.
template <class Build>
HGLOBAL FromXml(const char* iniPath, Build build) {
  // Gives null when the path is null, cannot be converted or its documents do not load. The
  // documents are released before the return, so what `build` gives must be a block of its own,
  // with no pointers into them.
  std::u16string ini;
  if (!iniPath || !AnsiToWString(iniPath, &ini)) return nullptr;
  CfgxDocuments docs;
  docs.defaultLanguage = 1033;
  if (!LoadCfgxDocuments(&docs, ini.c_str())) return nullptr;
  HGLOBAL h = build(&docs);
  ReleaseCfgxDocuments(&docs);
  return h;
}

// A CFGXBIN table, else the table built from the XML; its size checked.
template <class Build>
HGLOBAL ReadTable(int index, const char* model, const char* sub, const char* iniPath, DWORD* size, Build build) {
  // Without a model name the binary table is skipped and the XML used directly.
  HGLOBAL h = model && *model ? ReadCfgxBinTable(index, model, sub) : nullptr;
  if (!h) h = FromXml(iniPath, build);
  if (!h) return nullptr;
  SIZE_T n = GlobalSize(h);
  // Tables from either source pass the same check, so callers may rely on the layout of what they
  // get. They own the block and free it with GlobalFree.
  if (!CfgxCheckTableImage(index, static_cast<const BYTE*>(h), n)) {
    GlobalFree(h);
    return nullptr;
  }
  if (size) *size = DWORD(n);
  return h;
}

// The whole cache file of an info table of the model, or false.
bool ReadInfoCache(const std::u16string& model, const char16_t* tag, std::vector<BYTE>* out) {
  // The model becomes one folder name in the path below; separators, a colon or a dot name would
  // lead out of the ZAVRO folder.
  if (model.empty() || model == u"." || model == u".." || model.find_first_of(u"\\/:") != std::u16string::npos)
    return false;
  WCHAR base[260] = {};
  if (!SHGetSpecialFolderPathW(nullptr, base, CSIDL_COMMON_APPDATA, FALSE)) return false;
  std::u16string path = std::u16string(base) + u"\\ZAVRO\\" + model + u"\\CFGXBIN\\" + tag + u".bin";
  // At most 64 MB (64 << 20) is accepted, and an empty file counts as missing.
  auto bytes = zv::ReadWholeFile(zv::MapPath(std::u16string_view(path)), 64u << 20);
  if (!bytes || bytes->empty()) return false;
  out->assign(bytes->begin(), bytes->end());
  return true;
}

}  // namespace

bool GetModuleKeyValue(SHORT code, const char* iniPath, char value[260]) {
  if (!Known(code) || !iniPath || !value) return false;
  return ::GetModuleKeyValue(code, iniPath, value, 260) != 0;
}

bool GetModulePathFromIni(SHORT code, const char* iniPath, char path[260]) {
  // These two codes name plain values, not module files, so they have no path; GetModuleKeyValue
  // still accepts them.
  if (!Known(code) || code == kCodeModelName || code == kCodeDeviceID) return false;
  return ::GetModulePath(code, path, iniPath) != 0;
}

bool GetDriverIniPath(HANDLE printer, char path[260]) {
  DWORD need = 0;
  // Called only for the size, so its result is ignored: a failure shows as need being 0. Above 1
  // MB the answer is refused.
  GetPrinterDriverA(printer, nullptr, 2, nullptr, 0, &need);
  if (need == 0 || need > (1u << 20)) return false;
  std::vector<BYTE> buf(need + 16);
  if (!GetPrinterDriverA(printer, nullptr, 2, buf.data(), need, &need)) return false;
  auto* info = reinterpret_cast<DRIVER_INFO_2A*>(buf.data());
  // The driver's data file is the INI. With its terminator it must fit 260 characters, so 259 is
  // the longest path.
  if (!info->pDataFile || std::strlen(info->pDataFile) >= 260) return false;
  std::strcpy(path, info->pDataFile);
  return true;
}

bool GetModulePath(HANDLE printer, SHORT code, char path[260]) {
  char ini[260];
  return GetDriverIniPath(printer, ini) && GetModulePathFromIni(code, ini, path);
}

HGLOBAL CopyResourceData(HMODULE module, WORD id, WORD type, DWORD* size) {
  if (!module) return nullptr;
  HRSRC r = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(type));
  if (!r) return nullptr;
  // The :: picks the platform function; without it the name would find this namespace's own
  // function. *size is written only when the copy succeeded.
  HGLOBAL h = ::CopyResourceData(module, r);
  if (h && size) *size = SizeofResource(module, r);
  return h;
}

HGLOBAL GetFontSkeletonTable(const char* model, const char* iniPath, DWORD* size) {
  return ReadTable(kCfgxFontSkl, model, nullptr, iniPath, size, [](CfgxDocuments* d) { return CfgxReadFontSklTable(d); });
}

HGLOBAL GetPrinterMemoryTable(const char* model, const char* iniPath, DWORD* size) {
  return ReadTable(kCfgxPrtMemory, model, nullptr, iniPath, size,
                   [](CfgxDocuments* d) { return CfgxReadPrtMemoryTable(d); });
}

// The table is a count n, then n keys, then n values, 4 bytes each. For n = 3 that takes 28 bytes:
// keys at 4, 8 and 12, values at 16, 20 and 24. *value is written only when true is returned.
bool LookUpPrinterMemory(const BYTE* table, DWORD size, DWORD key, DWORD* value) {
  if (!table || size < 4) return false;
  // 64 bits keep the size test honest: with n = 0x20000000, 4 + 8 * n would wrap to 4 in 32 bits
  // and pass.
  const uint64_t n = Dword(table, 0);
  if (n == 0 || 4 + 8 * n > size) return false;
  const DWORD lastKey = Dword(table, size_t(4 + 4 * (n - 1)));
  for (uint64_t i = 0; i < n; ++i) {
    if (Dword(table, size_t(4 + 4 * i)) != key) continue;
    const DWORD v = Dword(table, size_t(4 + 4 * n + 4 * i));
    // A value must be at least 1 and below the last key: with keys 1, 2, 9 a value of 8 is taken
    // and 9 refused. The first matching key decides; a later duplicate is not looked at.
    if (v < 1 || v >= lastKey) return false;
    if (value) *value = v;
    return true;
  }
  return false;
}

// Starts from the PDEV's own value and returns it whenever the table is not wanted, cannot be read
// or has no usable entry.
DWORD JobHeadPrinterMemory(const RenderPDEV* p) {
  DWORD memory = p->page.printerMemory;
  const BYTE* block = p->devmode + kDeviceBlockOffset;
  const WORD key = Word(block, kDeviceBlockMemoryWord);
  if (!(p->renderFlags & kFlagPrinterMemoryTable) || key == kDeviceBlockMemoryUnset) return memory;
  char model[33] = {};
  // The 33rd byte stays zero and ends a name that fills all 32.
  std::memcpy(model, block + 6, 32);
  DWORD size = 0;
  HGLOBAL table = GetPrinterMemoryTable(model, p->iniPath, &size);
  if (!table) return memory;
  // The result can be ignored because a failed look-up leaves `memory` as it was.
  LookUpPrinterMemory(static_cast<const BYTE*>(table), size, key, &memory);
  GlobalFree(table);
  return memory;
}

HGLOBAL GetPPI5MMData(const char* model, const char* subFolder, const char* iniPath, DWORD* size) {
  // An empty subfolder is passed as null. Unlike ReadTable, a binary table that fails its check is
  // dropped and the XML is tried instead.
  HGLOBAL h = model && *model ? ReadCfgxBinTable(kCfgxPpi5mm, model, subFolder && *subFolder ? subFolder : nullptr)
                              : nullptr;
  if (h) {
    SIZE_T n = GlobalSize(h);
    if (CfgxCheckTableImage(kCfgxPpi5mm, static_cast<const BYTE*>(h), n)) {
      if (size) *size = DWORD(n);
      return h;
    }
    GlobalFree(h);
  }
  return BuildPPI5MMFromXml(iniPath, size);
}

HGLOBAL BuildPPI5MMFromXml(const char* iniPath, DWORD* size) {
  DWORD built = 0;
  HGLOBAL h = FromXml(iniPath, [&](CfgxDocuments* docs) -> HGLOBAL {
    if (!docs->generalDoc) return nullptr;
    std::u16string query = zv::FormatW(u"//%s/%s[@%s='%d']/*", u"g", u"F", u"a", 200);
    zv::xml::NodeList list;
    if (FAILED(docs->generalDoc.selectNodes(query, &list)) || !list) return nullptr;
    const LONG children = list.length();
    // Keeps the size arithmetic small: 100000 children give 4,200,046 bytes, which fits a DWORD.
    if (children < 0 || children > 100000) return nullptr;
    // count x 42 + 46 bytes: the records at the children's positions.
    BYTE* block = static_cast<BYTE*>(GlobalAlloc(GPTR, size_t(children) * 42 + 46));
    // Zeroed by GPTR. Three children give 172 bytes: the count at 0, records at 4, 46 and 88, and
    // 42 spare bytes from 130.
    if (!block) return nullptr;
    DWORD count = 0;
    for (LONG i = 0; i < children; ++i) {
      zv::xml::Node node = list.item(i);
      if (node.nodeName() != u"E") continue;
      zv::xml::NamedNodeMap a;
      if (node.get_attributes(&a) != S_OK || !a) continue;
      BYTE* r = block + 4 + size_t(i) * 42;
      auto u16 = [&](const WCHAR* n, size_t at) {
        // Starts at 0, so an attribute that is not there stores 0; u32 does the same.
        WORD v = 0;
        CfgxGetNodeAttribute(docs, a, n, 1, &v, nullptr);
        SetWord(r, at, v);
      };
      auto u32 = [&](const WCHAR* n, size_t at) {
        DWORD v = 0;
        CfgxGetNodeAttribute(docs, a, n, 0, &v, nullptr);
        SetDword(r, at, v);
      };
      auto text = [&](const WCHAR* n, size_t at) {
        WCHAR buf[260] = {};
        DWORD cap = 260;
        if (!CfgxGetNodeAttribute(docs, a, n, 3, buf, &cap)) return;
        std::string ansi = zv::U16ToMb(std::u16string(buf, cap));
        // Each text field is 10 bytes wide (14 to 23 and 24 to 33). At most 9 are copied, so the
        // zeroed last byte still terminates it and a longer text is cut.
        std::memcpy(r + at, ansi.data(), std::min<size_t>(ansi.size(), 9));
      };
      u16(u"a", 0);
      u16(u"a", 2);
      u16(u"j", 4);
      u16(u"c", 6);
      u16(u"D", 8);
      u16(u"I", 10);
      u16(u"F", 12);
      text(u"L", 14);
      text(u"M", 24);
      u32(u"Y", 34);
      u32(u"J", 38);
      ++count;
    }
    SetDword(block, 0, count);
    // Carries the size out of the lambda, which can return only the handle; the caller's *size is
    // set after FromXml returns.
    built = DWORD(children) * 42 + 46;
    return block;
  });
  if (h && size) *size = built;
  return h;
}

BarcodeFontList* BuildBarcodeFontList(const WCHAR* deviceName) {
  if (!deviceName) return nullptr;
  // Reads at most 32 characters, so a name that fills its field without a terminator is accepted.
  size_t len = 0;
  while (len < 32 && deviceName[len]) ++len;
  std::u16string model(deviceName, len);
  UICore::FunctionInfo2 functions;
  UICore::AttributeInfo2 attributes;
  UICore::StringInfo strings;
  UICore::ICFXClassInfo* tables[] = {&functions, &attributes, &strings};
  for (auto* t : tables) {
    std::vector<BYTE> image;
    // All three tables are needed; the first that is missing or does not load ends the call before
    // anything is allocated.
    if (!ReadInfoCache(model, t->GetTagName(), &image) || !t->LoadBinary(image.data(), image.size())) return nullptr;
  }
  auto items = functions.items.find(990);
  // The count is stored in a WORD, so the list is cut at 65535 items. No items gives an empty
  // list, not null.
  const size_t n = items == functions.items.end() ? 0 : std::min<size_t>(items->second.size(), 0xFFFF);
  auto* list = static_cast<BarcodeFontList*>(GlobalAlloc(GPTR, sizeof(BarcodeFontList)));
  if (!list) return nullptr;
  // Set before the arrays are filled, so FreeBarcodeFontList can clean up a half-built list: name
  // slots not reached yet are null from GPTR.
  list->count = WORD(n);
  list->itemIds = static_cast<WORD*>(GlobalAlloc(GPTR, (n ? n : 1) * sizeof(WORD)));
  list->faceNames = static_cast<WCHAR**>(GlobalAlloc(GPTR, (n ? n : 1) * sizeof(WCHAR*)));
  if (!list->itemIds || !list->faceNames) return FreeBarcodeFontList(list), nullptr;
  auto lang = strings.strings.find(1033);
  for (size_t i = 0; i < n; ++i) {
    DWORD item = items->second[i];
    LONG id = 0;
    // An item without a name id, or without a non-empty text in language 1033, keeps its slot with
    // item id 0 and a null name. The count still includes it, so users of the list must test the
    // name.
    if (!attributes.GetAttributeInt(990, item, u"j", &id) || lang == strings.strings.end()) continue;
    auto s = lang->second.find(DWORD(id));
    if (s == lang->second.end() || s->second.empty()) continue;
    // The extra character stays zero from GPTR and terminates the copy.
    auto* name = static_cast<WCHAR*>(GlobalAlloc(GPTR, (s->second.size() + 1) * sizeof(WCHAR)));
    if (!name) return FreeBarcodeFontList(list), nullptr;
    std::memcpy(name, s->second.data(), s->second.size() * sizeof(WCHAR));
    list->faceNames[i] = name;
    list->itemIds[i] = WORD(item);
  }
  return list;
}

// Accepts null and partly built lists. The names go before the array that holds them, and the list
// itself last.
void FreeBarcodeFontList(BarcodeFontList* list) {
  if (!list) return;
  if (list->faceNames)
    for (WORD i = 0; i < list->count; ++i)
      if (list->faceNames[i]) GlobalFree(list->faceNames[i]);
  if (list->itemIds) GlobalFree(list->itemIds);
  if (list->faceNames) GlobalFree(list->faceNames);
  GlobalFree(list);
}

DWORD OpenSettingsKey(const char* keyPath, bool create, HKEY* key) {
  // Creating asks for full access; plain opening asks only for KEY_READ, so a key opened that way
  // cannot be written through. The error code is passed on to the caller.
  if (create) return ZVAUDFCreateKeyEx(nullptr, keyPath, KEY_ALL_ACCESS, key, nullptr);
  return ZVAUDFOpenKeyEx(nullptr, keyPath, KEY_READ, key);
}

}  // namespace zvrender
