// The twelve CFGXBIN tables: builders over the general-data document, the
// size check of a table image, and writing the table files.
#include <cstring>
#include <vector>

#include "common/cfgx.h"
#include "common/cfgx_internal.h"
#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/base/memory.h"
#include "platform/base/strings.h"

namespace {

// Builds the binary table images from the general-data document, checks the size of such images
// and stores them as files in the model's folder. A builder selects the items of one numbered
// function, allocates a zeroed block of header plus records, and fills it at fixed byte offsets.
// The shape list gives the header size, record size and count width, and both the shared builder
// and the size check use it, so what is built here passes the readers' check. The write pass frees
// the blocks it is handed and deletes the file of a table that could not be built.
struct TableShape {
  const char* file;
  SIZE_T header;  // bytes before the records
  SIZE_T record;  // bytes per record (0: fixed size = header)
  int countBytes;  // 2 or 4; 0 for the fixed-size tables
};

// Indexed by CfgxTableIndex, so the rows must stay in the enum's order. The record sizes must also
// match the offsets the builders write to, or one record would run over the next. PRTMEMORY counts
// 8 bytes per item although its two values lie in separate arrays.
const TableShape kShapes[kCfgxTableCount] = {
    {"FONTSKL.bin", 2, 69, 2},      {"PAPERDEST.bin", 4, 22, 2}, {"PAPERSOURCE.bin", 4, 22, 2},
    {"PAPERKIND.bin", 2, 32, 2},    {"PAPERKINDTBL.bin", 2, 8, 2}, {"PRTMEMORY.bin", 4, 8, 4},
    {"PPI4MM.bin", 4, 42, 4},       {"PPI5MM.bin", 4, 42, 4},    {"PAPERORI.bin", 4, 8, 2},
    {"CMDLEVEL.bin", 2, 2, 2},      {"SYSTEMHEAPSIZE.bin", 4, 0, 0}, {"FREEPAPERSIZE.bin", 8, 0, 0},
};

using Attrs = zv::xml::NamedNodeMap;

void P16(void* p, uint32_t v) { zv::le::put16(p, 0, static_cast<uint16_t>(v)); }
void P32(void* p, uint32_t v) { zv::le::put32(p, 0, v); }

// The "E" children of function fid, in document order. false when the
// selection itself fails.
bool SelectItems(CfgxDocuments* docs, DWORD fid, std::vector<Attrs>* out) {
  if (!docs || !docs->generalDoc) return false;
  std::u16string query = zv::FormatW(u"//%s/%s[@%s='%d']/*", u"g", u"F", u"a", static_cast<int>(fid));
  zv::xml::NodeList list;
  HRESULT hr = docs->generalDoc.selectNodes(query, &list);
  if (FAILED(hr) || !list) return false;
  for (LONG i = 0; i < list.length(); ++i) {
    zv::xml::Node node = list.item(i);
    if (node.nodeName() != u"E") continue;  // other children are skipped; records stay packed
    Attrs attrs;
    if (node.get_attributes(&attrs) != S_OK || !attrs) continue;
    out->push_back(attrs);
  }
  return true;
}

// The attribute reader leaves its output untouched when the attribute is absent, so the zero set
// here is the value of a missing attribute. U16 and U8 work the same way.
DWORD U32(CfgxDocuments* docs, const Attrs& a, const WCHAR* name) {
  DWORD v = 0;
  CfgxGetNodeAttribute(docs, a, name, 0, &v, nullptr);
  return v;
}
WORD U16(CfgxDocuments* docs, const Attrs& a, const WCHAR* name) {
  WORD v = 0;
  CfgxGetNodeAttribute(docs, a, name, 1, &v, nullptr);
  return v;
}
BYTE U8(CfgxDocuments* docs, const Attrs& a, const WCHAR* name) {
  BYTE v = 0;
  CfgxGetNodeAttribute(docs, a, name, 2, &v, nullptr);
  return v;
}
// Tells a missing attribute from one whose value is 0, which U32 cannot do.
bool Has(CfgxDocuments* docs, const Attrs& a, const WCHAR* name) {
  DWORD v;
  return CfgxGetNodeAttribute(docs, a, name, 0, &v, nullptr) != 0;
}
std::u16string Text(CfgxDocuments* docs, const Attrs& a, const WCHAR* name) {
  WCHAR buf[260] = {};
  DWORD cap = 260;
  // A text of 260 characters or more comes back with length 0 and is therefore treated as empty.
  if (!CfgxGetNodeAttribute(docs, a, name, 3, buf, &cap)) return {};
  return std::u16string(buf, cap);
}
// A zero-terminated ANSI field of fieldSize bytes (at most fieldSize - 1 characters).
void PutAnsi(BYTE* field, size_t fieldSize, const std::u16string& text) {
  std::memset(field, 0, fieldSize);
  if (text.empty()) return;
  std::string ansi = zv::U16ToMb(text);
  // One byte is held back for the terminator left by the memset: a 6-byte field takes at most 5
  // bytes of ANSI text and the rest is cut.
  std::memcpy(field, ansi.data(), std::min(ansi.size(), fieldSize - 1));
}

// Builders rely on the zero fill for fields they skip, such as the name of a font without "j", and
// for text terminators.
HGLOBAL NewBlock(SIZE_T size) { return GlobalAlloc(GPTR, size ? size : 1); }

// The common shape of the item-table builders: header, then one record per item.
template <typename Fill>
HGLOBAL BuildItemTable(CfgxDocuments* docs, DWORD fid, int index, Fill fill, WORD defaultId = 0) {
  std::vector<Attrs> items;
  if (!SelectItems(docs, fid, &items)) return nullptr;
  const TableShape& s = kShapes[index];
  SIZE_T count = items.size();
  // A 16-bit count cannot exceed 65,535. Cutting the items before the allocation keeps size and
  // count in agreement: 70,000 items give 65,535 records and a block of exactly that size.
  if (s.countBytes == 2 && count > 0xFFFF) count = 0xFFFF;
  BYTE* block = static_cast<BYTE*>(NewBlock(s.header + count * s.record));
  if (!block) return nullptr;
  // The fill callback gets a pointer to its own zeroed record and must stay within s.record bytes.
  for (SIZE_T k = 0; k < count; ++k) fill(items[k], block + s.header + k * s.record);
  if (s.countBytes == 2)
    P16(block, static_cast<uint16_t>(count));
  else
    P32(block, static_cast<uint32_t>(count));
  // These two tables carry a default id in the second header word. The last item marked "A" = "l"
  // supplies it; without a marked item the builder's fallback id stays. The scan is limited to the
  // records really stored, so a marked default is an id found in the table.
  if (index == kCfgxPaperSource || index == kCfgxPaperDest) {
    WORD def = defaultId;
    for (SIZE_T k = 0; k < count; ++k)
      if (Text(docs, items[k], u"A") == u"l") def = U16(docs, items[k], u"a");
    P16(block + 2, def);
  }
  if (index == kCfgxPaperOri) P16(block + 2, 9);
  return block;
}

// Sources and destinations share one record: two ids at 0 and 2, then three 6-byte texts at 4, 10
// and 16, which makes 22 bytes.
HGLOBAL BuildSourceDest(CfgxDocuments* docs, DWORD fid, int index, WORD defaultId) {
  return BuildItemTable(
      docs, fid, index,
      [docs](const Attrs& a, BYTE* r) {
        P16(r, U16(docs, a, u"a"));
        P16(r + 2, U16(docs, a, u"j"));
        PutAnsi(r + 4, 6, Text(docs, a, u"L"));
        PutAnsi(r + 10, 6, Text(docs, a, u"M"));
        PutAnsi(r + 16, 6, Text(docs, a, u"cm"));
      },
      defaultId);
}

bool TablePath(const std::u16string& model, const std::u16string& sub, int index, std::u16string* out) {
  // An empty model name is refused here, so a holder loaded by the two-argument form, which keeps
  // no model name, can neither write nor remove a table.
  if (index < 0 || index >= kCfgxTableCount || !cfgx::SafeName(model)) return false;
  if (!sub.empty() && !cfgx::SafeName(sub)) return false;
  WCHAR base[260] = {};
  if (!SHGetSpecialFolderPathW(nullptr, base, CSIDL_COMMON_APPDATA, TRUE)) return false;
  std::u16string p = base;
  p += u"\\ZAVRO\\";
  p += model;
  p += u"\\CFGXBIN";
  if (!sub.empty()) {
    p += u'\\';
    p += sub;
  }
  p += u'\\';
  p += zv::ToU16(kShapes[index].file);
  // Leaves room for the terminator within the 260 characters that the read side also allows for
  // its path.
  if (p.size() >= 260) return false;
  *out = p;
  return true;
}

}  // namespace

const char* CfgxTableFileName(int index) {
  return (index >= 0 && index < kCfgxTableCount) ? kShapes[index].file : nullptr;
}

int CfgxCheckTableImage(int index, const BYTE* image, SIZE_T size) {
  if (index < 0 || index >= kCfgxTableCount || !image) return 0;
  const TableShape& s = kShapes[index];
  // Fixed-size tables have no count, so the header size is the whole image.
  if (s.countBytes == 0) return size == s.header ? 1 : 0;
  if (size < s.header) return 0;
  // The arithmetic is done in 64 bits, so a huge 32-bit count cannot wrap round to a matching
  // size. A PPI5MM image with count 2 must have 4 + 2 * 42 = 88 bytes.
  uint64_t count = s.countBytes == 2 ? zv::le::get16(image) : zv::le::get32(image);
  return static_cast<uint64_t>(size) == s.header + count * s.record ? 1 : 0;
}

HGLOBAL CfgxReadFontSklTable(CfgxDocuments* docs) {
  // The font names come from the string document, and a lookup before it is loaded would yield
  // nothing. If it cannot be loaded there is no table at all, rather than one without names. The
  // names are fixed in the language chosen when the table is built.
  if (!CfgxLoadStringData(docs)) return nullptr;
  return BuildItemTable(docs, 909, kCfgxFontSkl, [docs](const Attrs& a, BYTE* r) {
    P16(r, U16(docs, a, u"am"));
    P16(r + 2, U16(docs, a, u"ab"));
    if (Has(docs, a, u"j")) {
      WCHAR name[32] = {};
      int n = CfgxGetLocalizedString(docs, U32(docs, a, u"j"), name);
      // The name field has 32 UTF-16 units at offsets 4 to 67. Stopping after 31 leaves the last
      // unit zero as terminator, just before the single byte at 68.
      for (int i = 0; i < n && i < 31; ++i) P16(r + 4 + 2 * i, name[i]);
    }
    r[68] = U8(docs, a, u"ac");
  });
}

HGLOBAL CfgxReadPaperSourceTable(CfgxDocuments* docs) {
  return BuildSourceDest(docs, 201, kCfgxPaperSource, 263);
}

HGLOBAL CfgxReadPaperDestTable(CfgxDocuments* docs) { return BuildSourceDest(docs, 226, kCfgxPaperDest, 300); }

HGLOBAL CfgxReadPaperKindTable(CfgxDocuments* docs) {
  return BuildItemTable(docs, 202, kCfgxPaperKind, [docs](const Attrs& a, BYTE* r) {
    P16(r, U16(docs, a, u"Q"));
    P16(r + 2, U16(docs, a, u"a"));
    PutAnsi(r + 4, 6, Text(docs, a, u"L"));
    PutAnsi(r + 10, 6, Text(docs, a, u"M"));
    PutAnsi(r + 16, 6, Text(docs, a, u"cp"));
    PutAnsi(r + 22, 6, Text(docs, a, u"co"));
    // The mark "l" is stored as a 32-bit 1; other text or a missing attribute gives 0. With it the
    // record ends at byte 32.
    P32(r + 28, Text(docs, a, u"cn") == u"l" ? 1u : 0u);
  });
}

HGLOBAL CfgxReadPaperKindTblTable(CfgxDocuments* docs) {
  // Reads the same function as PAPERKIND, so record k of both tables stems from the same item.
  return BuildItemTable(docs, 202, kCfgxPaperKindTbl, [docs](const Attrs& a, BYTE* r) {
    P16(r, U16(docs, a, u"N"));
    P16(r + 2, U16(docs, a, u"j"));
    P16(r + 4, U16(docs, a, u"Q"));
    P16(r + 6, U16(docs, a, u"P"));
  });
}

HGLOBAL CfgxReadPrtMemoryTable(CfgxDocuments* docs) {
  std::vector<Attrs> items;
  if (!SelectItems(docs, 221, &items)) return nullptr;
  SIZE_T n = items.size();
  // The two values of an item are not adjacent: the products come first, then the "ah" values.
  // With 3 items the products lie at 4, 8 and 12, the "ah" values at 16, 20 and 24, and the block
  // has 28 bytes.
  BYTE* block = static_cast<BYTE*>(NewBlock(4 + 8 * n));
  if (!block) return nullptr;
  P32(block, static_cast<uint32_t>(n));
  for (SIZE_T k = 0; k < n; ++k) {
    // The product stays 0 unless both factors are present.
    DWORD product = 0;
    if (Has(docs, items[k], u"af") && Has(docs, items[k], u"an"))
      product = U32(docs, items[k], u"af") * U32(docs, items[k], u"an");
    P32(block + 4 + 4 * k, product);
    P32(block + 4 + 4 * n + 4 * k, U32(docs, items[k], u"ah"));
  }
  return block;
}

HGLOBAL CfgxReadPaperSizeTable(CfgxDocuments* docs, BOOL fourMm) {
  // With fourMm FALSE both corrections stay 0 and the sizes go into the table as the document
  // gives them.
  WORD dw = 0, dh = 0;
  if (fourMm) {
    WORD m[2][4];  // al, ak: cx cy cz da
    const WCHAR* nodes[2] = {u"al", u"ak"};
    const WCHAR* names[4] = {u"cx", u"cy", u"cz", u"da"};
    for (int n = 0; n < 2; ++n) {
      if (!docs || !docs->generalDoc) return nullptr;
      std::u16string q = zv::FormatW(u"//%s/%s/%s/%s", u"i", u"a", u"aj", nodes[n]);
      zv::xml::Node node;
      // Both margin nodes are needed for the difference. If one is missing there is no table, so
      // unadjusted sizes cannot end up under the PPI4MM name.
      if (docs->generalDoc.selectSingleNode(q, &node) != S_OK || !node) return nullptr;
      Attrs attrs;
      node.get_attributes(&attrs);
      for (int f = 0; f < 4; ++f) m[n][f] = U16(docs, attrs, names[f]);
    }
    // Sum of the two "ak" margins minus the sum of the two "al" margins. With "al" 10 and 10 and
    // "ak" 15 and 15, dw is 10 and a size of 4800 becomes 4810. A negative difference works
    // through 16-bit wrap-around: -10 is held as 0xFFF6, and 4800 plus that, cut to 16 bits, is
    // 4790.
    dw = static_cast<WORD>((m[1][0] + m[1][2]) - (m[0][0] + m[0][2]));
    dh = static_cast<WORD>((m[1][1] + m[1][3]) - (m[0][1] + m[0][3]));
  }
  return BuildItemTable(docs, 200, fourMm ? kCfgxPpi4mm : kCfgxPpi5mm, [docs, dw, dh](const Attrs& a, BYTE* r) {
    WORD id = U16(docs, a, u"a");
    P16(r, id);
    // The id is stored twice; FindPaperSizeRecord searches by the first and returns the second for
    // selector 6.
    P16(r + 2, id);
    P16(r + 4, U16(docs, a, u"j"));
    P16(r + 6, U16(docs, a, u"c"));
    P16(r + 8, U16(docs, a, u"D"));
    P16(r + 10, static_cast<WORD>(U16(docs, a, u"I") + dw));
    P16(r + 12, static_cast<WORD>(U16(docs, a, u"F") + dh));
    PutAnsi(r + 14, 10, Text(docs, a, u"L"));
    PutAnsi(r + 24, 10, Text(docs, a, u"M"));
    P32(r + 34, U32(docs, a, u"Y"));
    P32(r + 38, U32(docs, a, u"J"));
  });
}

// Gives the margin-adjusted table through the one-argument signature that the other builders have.
HGLOBAL CfgxBuildPaperSizeTable(CfgxDocuments* docs) { return CfgxReadPaperSizeTable(docs, TRUE); }

HGLOBAL CfgxReadPaperOriTable(CfgxDocuments* docs) {
  return BuildItemTable(docs, 200, kCfgxPaperOri, [docs](const Attrs& a, BYTE* r) {
    P16(r, U16(docs, a, u"a"));
    P16(r + 2, U16(docs, a, u"z"));
    // TestPaperOriFlag tests bit 1 of this field's low byte, so it must stay at offset 4.
    P16(r + 4, U16(docs, a, u"N"));
    P16(r + 6, 0);
  });
}

HGLOBAL CfgxReadCmdLevelTable(CfgxDocuments* docs) {
  return BuildItemTable(docs, 231, kCfgxCmdLevel,
                        [docs](const Attrs& a, BYTE* r) { P16(r, U16(docs, a, u"ae")); });
}

HGLOBAL CfgxReadSystemHeapSize(CfgxDocuments* docs) {
  if (!docs || !docs->generalDoc) return nullptr;
  zv::xml::Node node;
  std::u16string q = zv::FormatW(u"//%s/%s/%s", u"i", u"a", u"p");
  if (docs->generalDoc.selectSingleNode(q, &node) != S_OK || !node) return nullptr;
  Attrs attrs;
  node.get_attributes(&attrs);
  DWORD v = 0;
  // A missing attribute gives no table, while an "a" of 0 gives a valid image holding 0.
  if (!CfgxGetNodeAttribute(docs, attrs, u"a", 0, &v, nullptr)) return nullptr;
  BYTE* block = static_cast<BYTE*>(NewBlock(4));
  if (block) P32(block, v);
  return block;
}

int CfgxReadFreePaperSize(CfgxDocuments* docs, DWORD* minimum, DWORD* maximum) {
  if (!docs || !docs->generalDoc || !minimum || !maximum) return 0;
  int read = 0;
  // The two passes fill separate halves of the results: function 304 the low words, 305 the high
  // words. A pass whose node is missing leaves its half as the caller set it, so the caller should
  // start from zero.
  for (int part = 0; part < 2; ++part) {
    std::u16string q = zv::FormatW(u"//%s/%s[@%s='%d']/%s[@%s='0']/*", u"g", u"F", u"a", part ? 305 : 304, u"E", u"a");
    zv::xml::Node node;
    if (docs->generalDoc.selectSingleNode(q, &node) != S_OK || !node) continue;
    Attrs attrs;
    if (node.get_attributes(&attrs) != S_OK) continue;
    WORD lo = U16(docs, attrs, u"s"), hi = U16(docs, attrs, u"ak");
    // The masks keep the half written by the other pass. With "s" 90 in function 304 and 148 in
    // 305, *minimum ends as 0x0094005A.
    if (part == 0) {
      *minimum = (*minimum & 0xFFFF0000u) | lo;
      *maximum = (*maximum & 0xFFFF0000u) | hi;
    } else {
      *minimum = (*minimum & 0xFFFFu) | (static_cast<DWORD>(lo) << 16);
      *maximum = (*maximum & 0xFFFFu) | (static_cast<DWORD>(hi) << 16);
      read = 1;
    }
  }
  return read;
}

int CfgxWriteBinTable(CfgxDocuments* docs, const void* bytes, int index, DWORD length) {
  if (!docs || !bytes) return 0;
  std::u16string path;
  if (!TablePath(docs->modelName, docs->subFolder, index, &path)) return 0;
  std::filesystem::path host = zv::MapPath(path);
  if (host.empty()) return 0;
  std::error_code ec;
  if (!std::filesystem::is_directory(host.parent_path(), ec)) return 0;  // the folder is made by the cache save
  // The file is replaced in one step, so a module reading at the same time does not meet a
  // half-written table.
  return zv::ReplaceFileAtomic(host, std::span<const uint8_t>(static_cast<const uint8_t*>(bytes), length)) ? 1 : 0;
}

int CfgxRemoveBinTable(CfgxDocuments* docs, int index) {
  if (!docs) return 0;
  std::u16string path;
  if (!TablePath(docs->modelName, docs->subFolder, index, &path)) return 0;
  std::filesystem::path host = zv::MapPath(path);
  if (host.empty()) return 0;
  std::error_code ec;
  // Removing a file that does not exist sets no error code, so that case counts as success.
  std::filesystem::remove(host, ec);
  return ec ? 0 : 1;
}

int CfgxWriteBinTables(CfgxDocuments* docs) {
  auto write = [docs](int index, HGLOBAL block) {
    if (!block) {
      CfgxRemoveBinTable(docs, index);
      return;
    }
    // The block's size becomes the file's length, so a builder must allocate exactly the image;
    // one spare byte would make the readers refuse the file. A failed write is not reported, and
    // the block is freed either way.
    CfgxWriteBinTable(docs, block, index, static_cast<DWORD>(GlobalSize(block)));
    GlobalFree(block);
  };
  write(kCfgxFontSkl, CfgxReadFontSklTable(docs));
  write(kCfgxPaperDest, CfgxReadPaperDestTable(docs));
  write(kCfgxPaperSource, CfgxReadPaperSourceTable(docs));
  write(kCfgxPaperKind, CfgxReadPaperKindTable(docs));
  write(kCfgxPaperKindTbl, CfgxReadPaperKindTblTable(docs));
  write(kCfgxPrtMemory, CfgxReadPrtMemoryTable(docs));
  write(kCfgxPpi4mm, CfgxReadPaperSizeTable(docs, TRUE));
  write(kCfgxPpi5mm, CfgxReadPaperSizeTable(docs, FALSE));
  write(kCfgxPaperOri, CfgxReadPaperOriTable(docs));
  write(kCfgxCmdLevel, CfgxReadCmdLevelTable(docs));
  write(kCfgxSystemHeapSize, CfgxReadSystemHeapSize(docs));
  // Starting from zero makes a missing width part appear as 0 in the table; without the height
  // part there is no table.
  DWORD mn = 0, mx = 0;
  HGLOBAL fps = nullptr;
  if (CfgxReadFreePaperSize(docs, &mn, &mx)) {
    fps = NewBlock(8);
    if (fps) {
      BYTE* p = static_cast<BYTE*>(fps);
      // The image holds minimum width, minimum height, maximum width and maximum height as four
      // 16-bit values.
      P16(p, static_cast<uint16_t>(mn));
      P16(p + 2, static_cast<uint16_t>(mn >> 16));
      P16(p + 4, static_cast<uint16_t>(mx));
      P16(p + 6, static_cast<uint16_t>(mx >> 16));
    }
  }
  // A null block, from a failed read or allocation, makes this call remove the old file.
  write(kCfgxFreePaperSize, fps);
  return 1;
}

int BuildCfgxTables(LPCWSTR iniPath, LPCWSTR modelName, LPCWSTR subFolder) {
  CfgxDocuments docs;
  // This form does not initialise COM, so the release below does not uninitialise it either. The
  // release also runs after a failed load, when the holder is still empty.
  int loaded = LoadCfgxDocuments(&docs, iniPath, modelName, subFolder);
  if (loaded) CfgxWriteBinTables(&docs);
  ReleaseCfgxDocuments(&docs);
  return loaded;
}
