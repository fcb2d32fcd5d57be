// The CFGX document set: loading the general-data and string documents named
// by the driver INI, attribute reading and the localized-string lookup.
#include <cstdlib>
#include <cstring>

#include "common/cfgx.h"
#include "common/cfgx_internal.h"
#include "platform/base/ini.h"
#include "platform/base/memory.h"
#include "platform/base/strings.h"
#include "platform/com/com.h"

namespace {

// Turns a driver INI into a loaded document holder and answers attribute and localized-text
// queries on it. Loading resolves two file names from the INI to paths beside it, parses the
// general-data document and merely records the string document's path. That second document is
// parsed on request and must be loaded before a text lookup. The first lookup that finds a usable
// language stores it in the holder, and later lookups reuse it. Releasing the holder is the last
// step and also balances COM.
const WCHAR kSection[] = u"User Mode Printer Driver Information";

// "None" serves as the default for a missing key, so a key whose value is literally "None" counts
// as missing too.
bool ReadIniFile(LPCWSTR iniPath, LPCWSTR key, WCHAR out[260]) {
  WCHAR value[260] = {};
  GetPrivateProfileStringW(kSection, key, u"None", value, 260, iniPath);
  if (std::u16string_view(value) == u"None") return false;
  return MakeSiblingPath(iniPath, value, out) != 0;
}

}  // namespace

namespace cfgx {

std::u16string Unescape(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\\' && i + 1 < text.size()) {
      if (text[i + 1] == u'n') {
        out.push_back(u'\n');
        ++i;
        continue;
      }
      if (text[i + 1] == u'r') {
        out.push_back(u'\r');
        ++i;
        continue;
      }
      // Both characters of an unknown pair are consumed together, so the second backslash of a
      // double one cannot start an escape: two backslashes followed by n stay three characters.
      out.push_back(text[i]);
      out.push_back(text[i + 1]);
      ++i;
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

DWORD ParseNumber(const std::u16string& text) { return zv::WcsToULong(text.c_str(), nullptr, 0); }

bool SafeName(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  for (WCHAR c : name)
    if (c == u'\\' || c == u'/' || c == u':' || c < 0x20) return false;
  return true;
}

bool SafeName(const char* name) { return name && SafeName(zv::MbToU16(name)); }

}  // namespace cfgx

LANGID CfgxUserLangId() {
  const char* v = std::getenv("ZV_USER_LANGID");
  if (v && *v) {
    // Base 0 accepts "1031" and "0x407" alike. Zero, text that is no number and values above
    // 0xFFFF fall through to 0x409.
    ULONG id = zv::StrToULong(v, nullptr, 0);
    if (id > 0 && id <= 0xFFFF) return static_cast<LANGID>(id);
  }
  return 0x409;
}

int MakeSiblingPath(LPCWSTR referencePath, LPCWSTR fileName, WCHAR out[260]) {
  if (!out) return 0;
  out[0] = 0;
  if (!referencePath || !fileName) return 0;
  std::u16string ref(referencePath);
  size_t cut = ref.find_last_of(u"\\/");
  std::u16string folder;
  if (cut != std::u16string::npos) {
    folder = ref.substr(0, cut + 1);
  } else if (ref.size() >= 2 && ref[1] == u':') {
    // A drive without a folder stays drive-relative: "C:a.ini" with "gd.xml" gives "C:gd.xml". A
    // reference with neither leaves the folder empty and the file name stands alone.
    folder = ref.substr(0, 2);
  }
  std::u16string path = folder;
  if (!path.empty() && path.back() != u'\\' && path.back() != u'/' && path.back() != u':') path.push_back(u'\\');
  path += fileName;
  // The terminator takes one of the 260 places, so 259 characters is the longest path accepted.
  if (path.size() >= 260) return 0;
  zv::StrCopy(out, 260, path);
  return 1;
}

static int LoadDocs(CfgxDocuments* docs, LPCWSTR iniPath, LPCWSTR modelName, LPCWSTR subFolder) {
  if (!docs || !iniPath) return 0;
  WCHAR general[260], strings[260];
  if (!ReadIniFile(iniPath, u"CFGX_GD", general)) return 0;
  if (!ReadIniFile(iniPath, u"StringData", strings)) return 0;
  zv::xml::Document doc = zv::xml::Document::Create();
  // Loading must be synchronous, because the root element is read right after load returns.
  doc.put_async(VARIANT_FALSE);
  VARIANT_BOOL ok = VARIANT_FALSE;
  if (doc.load(general, &ok) != S_OK || ok != VARIANT_TRUE) return 0;
  zv::xml::Element root;
  if (doc.get_documentElement(&root) != S_OK || !root) return 0;
  // The holder is changed from here on, after the last step that can fail, so a failed load leaves
  // its documents and paths as they were.
  docs->generalDoc = doc;
  docs->generalRoot = root;
  zv::StrCopy(docs->iniPath, 260, iniPath);
  zv::StrCopy(docs->stringPath, 260, strings);
  docs->modelName = modelName ? modelName : u"";
  docs->subFolder = subFolder ? subFolder : u"";
  return 1;
}

int LoadCfgxDocuments(CfgxDocuments* docs, LPCWSTR iniPath, LPCWSTR modelName, LPCWSTR subFolder) {
  return LoadDocs(docs, iniPath, modelName, subFolder);
}

int LoadCfgxDocuments(CfgxDocuments* docs, LPCWSTR iniPath) {
  if (!docs) return 0;
  // A repeated CoInitialize on the same thread returns S_FALSE, which still counts as success and
  // needs its own CoUninitialize. The flag is set before the load, so the caller must release the
  // holder even when this returns 0.
  HRESULT hr = CoInitialize(nullptr);
  if (SUCCEEDED(hr)) docs->comInitialised = TRUE;
  return LoadDocs(docs, iniPath, nullptr, nullptr);
}

void ReleaseCfgxDocuments(CfgxDocuments* docs) {
  if (!docs) return;
  // The XML objects are dropped before CoUninitialize below, since COM objects must not outlive
  // the apartment they belong to.
  docs->generalRoot = {};
  docs->generalDoc = {};
  docs->stringRoot = {};
  docs->stringDoc = {};
  docs->languages.clear();
  docs->languageCount = 0;
  docs->stringDataLoaded = FALSE;
  if (docs->comInitialised) {
    CoUninitialize();
    docs->comInitialised = FALSE;
  }
  docs->modelName.clear();
  docs->subFolder.clear();
}

// Types 1 and 2 keep just the low bits of the number: "0x1FF" read as type 2 gives 0xFF.
int CfgxGetNodeAttribute(CfgxDocuments*, const zv::xml::NamedNodeMap& attributes, LPCWSTR name, int type,
                         void* out, DWORD* capacity) {
  if (!attributes || !name || !out) return 0;
  zv::xml::Node attr;
  if (attributes.getNamedItem(name, &attr) != S_OK || !attr) return 0;
  std::u16string value;
  attr.get_nodeValue(&value);
  switch (type) {
    case 0:
      *static_cast<DWORD*>(out) = cfgx::ParseNumber(value);
      return 1;
    case 1:
      *static_cast<WORD*>(out) = static_cast<WORD>(cfgx::ParseNumber(value));
      return 1;
    case 2:
      *static_cast<BYTE*>(out) = static_cast<BYTE>(cfgx::ParseNumber(value));
      return 1;
    case 3: {
      if (!capacity || *capacity == 0) return 0;
      // A text of exactly *capacity characters is too long, since the terminator needs a place:
      // capacity 32 holds 31. The attribute still counts as found then, so callers tell the case
      // by the length 0.
      std::u16string text = cfgx::Unescape(value);
      WCHAR* buf = static_cast<WCHAR*>(out);
      if (text.size() >= *capacity) {  // does not fit: nothing is copied
        buf[0] = 0;
        *capacity = 0;
        return 1;
      }
      std::memcpy(buf, text.data(), text.size() * sizeof(WCHAR));
      buf[text.size()] = 0;
      *capacity = static_cast<DWORD>(text.size());
      return 1;
    }
    default:
      return 0;
  }
}

int CfgxLoadStringData(CfgxDocuments* docs) {
  if (!docs) return 0;
  // Repeated calls cost nothing once the document is in; after a failure the next call tries
  // again.
  if (docs->stringDataLoaded) return 1;
  zv::xml::Document doc = zv::xml::Document::Create();
  doc.put_async(VARIANT_FALSE);
  VARIANT_BOOL ok = VARIANT_FALSE;
  if (doc.load(docs->stringPath, &ok) != S_OK || ok != VARIANT_TRUE) return 0;
  zv::xml::Element root;
  if (doc.get_documentElement(&root) != S_OK || !root) return 0;
  zv::xml::NodeList list;
  if (doc.selectNodes(u"//y/F", &list) != S_OK && !list) return 0;
  std::vector<DWORD> languages;
  for (LONG i = 0; i < list.length(); ++i) {
    zv::xml::Node lang = list.item(i);
    zv::xml::NamedNodeMap attrs;
    lang.get_attributes(&attrs);
    // An element without "a" is entered as 0, which keeps the list in step with the elements.
    DWORD id = 0;
    CfgxGetNodeAttribute(docs, attrs, u"a", 0, &id, nullptr);
    languages.push_back(id);
    WCHAR mark[8] = {};
    DWORD cap = 8;
    // When several languages carry the mark, the last one in document order becomes the default.
    if (CfgxGetNodeAttribute(docs, attrs, u"A", 3, mark, &cap) && std::u16string_view(mark) == u"l")
      docs->defaultLanguage = id;
  }
  docs->stringDoc = doc;
  docs->stringRoot = root;
  docs->languages = std::move(languages);
  docs->languageCount = static_cast<DWORD>(docs->languages.size());
  docs->stringDataLoaded = TRUE;
  return 1;
}

// An exact id wins; otherwise the first language with the same primary language (low 10 bits) is
// taken. 0x0C07 finds 0x0407, as both have 0x07 there. Zero means no match.
static DWORD ChooseLanguage(const CfgxDocuments* docs, DWORD wanted) {
  for (DWORD id : docs->languages)
    if (id == wanted) return id;
  for (DWORD id : docs->languages)
    if ((id & 0x3FF) == (wanted & 0x3FF)) return id;
  return 0;
}

int CfgxGetLocalizedStringN(CfgxDocuments* docs, DWORD stringId, WCHAR* out, int capacity) {
  if (!docs || !out || capacity <= 0) return 0;
  out[0] = 0;
  if (!docs->stringDataLoaded || !docs->stringDoc) return 0;
  // The user's language is tried first, then the document's default. If neither is present the
  // field stays 0 and the next call tries again.
  if (docs->chosenLanguage == 0) {
    DWORD lang = ChooseLanguage(docs, CfgxUserLangId());
    if (lang == 0) lang = ChooseLanguage(docs, docs->defaultLanguage);
    docs->chosenLanguage = lang;
  }
  if (docs->chosenLanguage == 0) return 0;
  // The language id is compared as text, so the document must spell it "0x" plus upper-case
  // hexadecimal without leading zeros. Language 1033 and string 12 give
  // //y/F[@a='0x409']/E[@a='12'].
  std::u16string query =
      zv::FormatW(u"//%s/%s[@%s='0x%X']/%s[@%s='%d']", u"y", u"F", u"a", docs->chosenLanguage, u"E", u"a",
                  static_cast<int>(stringId));
  zv::xml::Node node;
  if (docs->stringDoc.selectSingleNode(query, &node) != S_OK || !node) return 0;
  zv::xml::NamedNodeMap attrs;
  node.get_attributes(&attrs);
  DWORD cap = static_cast<DWORD>(capacity);
  if (!CfgxGetNodeAttribute(docs, attrs, u"w", 3, out, &cap)) {
    out[0] = 0;
    return 0;
  }
  return static_cast<int>(cap);
}

int CfgxGetLocalizedString(CfgxDocuments* docs, DWORD stringId, WCHAR out[32]) {
  return CfgxGetLocalizedStringN(docs, stringId, out, 32);
}

LPSTR CfgxWideToAnsi(const std::u16string& text) {
  if (text.empty()) return nullptr;
  std::string ansi = zv::U16ToMb(text);
  if (ansi.empty()) return nullptr;
  // GPTR zero-fills the block, so the extra byte is already the terminator.
  LPSTR block = static_cast<LPSTR>(GlobalAlloc(GPTR, ansi.size() + 1));
  if (!block) return nullptr;
  std::memcpy(block, ansi.data(), ansi.size());
  return block;
}
