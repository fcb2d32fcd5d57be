// The twelve model tables: built from the sample model and compared, record by
// record, with what xmllint reads from the same XML; the builder rules on
// small models of our own (number bases, default ids, empty functions, the
// language choice of the localized names, stale files).
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "common/cfgx.h"
#include "common/tests/cfgx_fixture.h"
#include "platform/base/endian.h"
#include "platform/base/memory.h"

using namespace cfgx_test;

namespace {

// Base 0 lets strtoul choose the base from the prefix, so "0x1F" gives 31, "010" gives 8 and "17"
// gives 17. XPath string() returns empty text for an absent attribute, and that gives 0.
uint32_t Num(const std::string& s) { return static_cast<uint32_t>(std::strtoul(s.c_str(), nullptr, 0)); }

// A batch of XPath queries over one file, answered by one xmllint run.
class XBatch {
 public:
  explicit XBatch(std::filesystem::path file) : file_(std::move(file)) {}
  // Returns the position of the query, which is also the position of its answer after Run(), so
  // callers keep the number.
  size_t Add(const std::string& q) {
    queries_.push_back(q);
    return queries_.size() - 1;
  }
  // A different number of answers would pair them with the wrong queries, so it counts as failure.
  // operator[] reads the answers stored here; before a run at() throws.
  bool Run() {
    answers_ = XmllintQueries(file_, queries_);
    return answers_.size() == queries_.size();
  }
  const std::string& operator[](size_t i) const { return answers_.at(i); }

 private:
  std::filesystem::path file_;
  std::vector<std::string> queries_, answers_;
};

// One field of a record: the attribute, its offset and how it is stored.
enum Kind { kU16, kI32, kByte, kText, kMarkL, kZero, kLocalName };
struct Field {
  // Empty for kZero, which reads no attribute.
  const char* attr;
  size_t offset;
  Kind kind;
  // At most one byte less than this is copied, so a text field ends in a zero: "MPTRAY" in a field
  // of 6 is stored as "MPTRA".
  size_t size;  // text fields: bytes
};

// A table that is a header followed by equal records, one for each item of function fid. Tables
// may share a function: 202 feeds two of them and 200 feeds three.
struct ItemTable {
  int index;
  unsigned fid;
  size_t header;
  size_t record;
  // True for a 4-byte count, false for a 2-byte one. Where a 2-byte count stands in a 4-byte
  // header, ExpectedTables fills the word at offset 2 separately.
  bool count32;
  std::vector<Field> fields;
};

// Nine of the twelve tables fit this scheme; PRTMEMORY, the heap size and the free paper size are
// put together at the end of ExpectedTables. Records are packed without alignment: the font record
// is 2 + 2 + 64 + 1 = 69 bytes.
const std::vector<ItemTable>& ItemTables() {
  // The two paper-position tables share one record layout.
  static const std::vector<Field> kPpiFields = {{"a", 0, kU16, 2}, {"a", 2, kU16, 2},  {"j", 4, kU16, 2},
                                                {"c", 6, kU16, 2}, {"D", 8, kU16, 2},  {"I", 10, kU16, 2},
                                                {"F", 12, kU16, 2}, {"L", 14, kText, 10}, {"M", 24, kText, 10},
                                                {"Y", 34, kI32, 4}, {"J", 38, kI32, 4}};
  static const std::vector<ItemTable> t = {
      {kCfgxFontSkl, 909, 2, 69, false, {{"am", 0, kU16, 2}, {"ab", 2, kU16, 2}, {"j", 4, kLocalName, 64}, {"ac", 68, kByte, 1}}},
      {kCfgxPaperDest, 226, 4, 22, false,
       {{"a", 0, kU16, 2}, {"j", 2, kU16, 2}, {"L", 4, kText, 6}, {"M", 10, kText, 6}, {"cm", 16, kText, 6}}},
      {kCfgxPaperSource, 201, 4, 22, false,
       {{"a", 0, kU16, 2}, {"j", 2, kU16, 2}, {"L", 4, kText, 6}, {"M", 10, kText, 6}, {"cm", 16, kText, 6}}},
      {kCfgxPaperKind, 202, 2, 32, false,
       {{"Q", 0, kU16, 2},
        {"a", 2, kU16, 2},
        {"L", 4, kText, 6},
        {"M", 10, kText, 6},
        {"cp", 16, kText, 6},
        {"co", 22, kText, 6},
        {"cn", 28, kMarkL, 4}}},
      {kCfgxPaperKindTbl, 202, 2, 8, false, {{"N", 0, kU16, 2}, {"j", 2, kU16, 2}, {"Q", 4, kU16, 2}, {"P", 6, kU16, 2}}},
      {kCfgxPpi4mm, 200, 4, 42, true, kPpiFields},
      {kCfgxPpi5mm, 200, 4, 42, true, kPpiFields},
      {kCfgxPaperOri, 200, 4, 8, false, {{"a", 0, kU16, 2}, {"z", 2, kU16, 2}, {"N", 4, kU16, 2}, {"", 6, kZero, 2}}},
      {kCfgxCmdLevel, 231, 2, 2, false, {{"ae", 0, kU16, 2}}},
  };
  return t;
}

// k counts from 0 and XPath positions count from 1, hence k + 1. The text also serves as the key
// under which the answer is found later, so asking and reading must build it the same way.
std::string ItemAttr(unsigned fid, size_t k, const char* attr) {
  return "string(" + FunctionItems(fid) + "[" + std::to_string(k + 1) + "]/@" + attr + ")";
}

// The expected images of all twelve tables, from xmllint answers and the
// record layouts alone.
std::map<int, std::vector<uint8_t>> ExpectedTables(const std::filesystem::path& general,
                                                   const std::filesystem::path& strings) {
  std::map<int, std::vector<uint8_t>> out;
  // Pass 1: item counts.
  XBatch counts(general);
  std::map<unsigned, size_t> countAt;
  // Function 221 has no entry in ItemTables; it is counted here for PRTMEMORY.
  for (unsigned fid : {909u, 226u, 201u, 202u, 221u, 200u, 231u})
    countAt[fid] = counts.Add("count(" + FunctionItems(fid) + ")");
  // The check is non-fatal because gtest's ASSERT macros need a function that returns void.
  EXPECT_TRUE(counts.Run());
  std::map<unsigned, size_t> n;
  for (auto& [fid, at] : countAt) n[fid] = Num(counts[at]);

  // Pass 2: every attribute the tables read.
  XBatch attrs(general);
  std::map<std::string, size_t> at;
  // Sends each distinct query once, since tables that share a function ask for the same
  // attributes, and remembers where its answer will be.
  auto ask = [&](const std::string& q) {
    if (!at.count(q)) at[q] = attrs.Add(q);
  };
  for (const ItemTable& t : ItemTables())
    for (size_t k = 0; k < n[t.fid]; ++k) {
      for (const Field& f : t.fields)
        if (f.kind != kZero) ask(ItemAttr(t.fid, k, f.attr));
      // "A" marks the default item. It is asked for every table here but read for the paper source
      // and destination tables alone.
      ask(ItemAttr(t.fid, k, "A"));
    }
  for (size_t k = 0; k < n[221]; ++k)
    for (const char* a : {"af", "an", "ah"}) ask(ItemAttr(221, k, a));
  std::string aj = "//" + Step("i") + "/" + Step("a") + "/" + Step("aj") + "/";
  for (const char* node : {"al", "ak"})
    for (const char* a : {"cx", "cy", "cz", "da"}) ask("string(" + aj + Step(node) + "/@" + a + ")");
  std::string heap = "string(//" + Step("i") + "/" + Step("a") + "/" + Step("p") + "/@a)";
  ask(heap);
  // The values sit on the first child element, whatever its name, of the item whose id is 0. The
  // item is found by id, not by position.
  auto freeSize = [](unsigned fid, const char* a) {
    return "string(//" + Step("g") + "/" + Step("F") + "[@a='" + std::to_string(fid) + "']/" + Step("E") +
           "[@a='0']/*[1]/@" + a + ")";
  };
  for (unsigned fid : {304u, 305u})
    for (const char* a : {"s", "ak"}) ask(freeSize(fid, a));
  EXPECT_TRUE(attrs.Run());
  // at.at() throws for a query that was not asked, so a new lookup needs its ask() before
  // attrs.Run().
  auto value = [&](const std::string& q) { return attrs[at.at(q)]; };

  // Localized names of the fonts (user language 0x409 = the default).
  XBatch names(strings);
  // This needs a third run because the queries contain answers of the second: a font's "j" is the
  // id of its string. Ids are matched as text here, so "1" would not find "0x1".
  std::map<size_t, size_t> nameAt;
  for (size_t k = 0; k < n[909]; ++k)
    nameAt[k] = names.Add("string(//" + Step("y") + "/" + Step("F") + "[@a='0x409']/" + Step("E") + "[@a='" +
                          value(ItemAttr(909, k, "j")) + "']/@w)");
  EXPECT_TRUE(names.Run());

  uint16_t dw = 0, dh = 0;
  {
    auto m = [&](const char* node, const char* a) { return Num(value("string(" + aj + Step(node) + "/@" + a + ")")); };
    // The change in width is cx + cz of "ak" less cx + cz of "al". A negative result wraps and
    // stays right in 16 bits: 10 - 40 becomes 65506, and a field of 100 plus 65506, cut to 16
    // bits, is 70.
    dw = static_cast<uint16_t>((m("ak", "cx") + m("ak", "cz")) - (m("al", "cx") + m("al", "cz")));
    dh = static_cast<uint16_t>((m("ak", "cy") + m("ak", "da")) - (m("al", "cy") + m("al", "da")));
  }

  for (const ItemTable& t : ItemTables()) {
    size_t count = n[t.fid];
    // The zero fill supplies the text terminators, the unused tails of text fields and the kZero
    // bytes, so the switch below need not write them.
    std::vector<uint8_t> img(t.header + count * t.record, 0);
    if (t.count32)
      zv::le::put32(img.data(), 0, static_cast<uint32_t>(count));
    else
      zv::le::put16(img.data(), 0, static_cast<uint16_t>(count));
    if (t.index == kCfgxPaperOri) zv::le::put16(img.data(), 2, 9);
    if (t.index == kCfgxPaperSource || t.index == kCfgxPaperDest) {
      uint16_t def = t.index == kCfgxPaperSource ? 263 : 300;
      // There is no break, so the last of several marked items wins. With none marked, 263 or 300
      // stays.
      for (size_t k = 0; k < count; ++k)
        if (value(ItemAttr(t.fid, k, "A")) == "l") def = static_cast<uint16_t>(Num(value(ItemAttr(t.fid, k, "a"))));
      zv::le::put16(img.data(), 2, def);
    }
    for (size_t k = 0; k < count; ++k) {
      uint8_t* r = img.data() + t.header + k * t.record;
      for (const Field& f : t.fields) {
        std::string v = f.kind == kZero ? "" : value(ItemAttr(t.fid, k, f.attr));
        uint32_t num = Num(v);
        // Offsets 10 and 12 are the "I" and "F" fields. The 5 mm table has the same layout but
        // keeps both as they stand in the XML.
        if (t.index == kCfgxPpi4mm && f.offset == 10) num += dw;
        if (t.index == kCfgxPpi4mm && f.offset == 12) num += dh;
        switch (f.kind) {
          case kU16: zv::le::put16(r, f.offset, static_cast<uint16_t>(num)); break;
          case kI32: zv::le::put32(r, f.offset, num); break;
          case kByte: r[f.offset] = static_cast<uint8_t>(num); break;
          case kText: std::memcpy(r + f.offset, v.data(), std::min(v.size(), f.size - 1)); break;
          case kMarkL: zv::le::put32(r, f.offset, v == "l" ? 1 : 0); break;
          case kZero: break;
          case kLocalName: {
            std::string name = names[nameAt[k]];
            // The 64 bytes hold 31 characters and a terminator. A longer name is not cut but left
            // out, so the field stays empty. Each byte is widened to one 16-bit unit, which fits
            // ASCII names.
            if (name.size() < 32)
              for (size_t i = 0; i < name.size(); ++i) zv::le::put16(r, f.offset + 2 * i, static_cast<uint8_t>(name[i]));
            break;
          }
        }
      }
    }
    out[t.index] = std::move(img);
  }
  // PRTMEMORY: products, then the "ah" values.
  {
    size_t c = n[221];
    // Two arrays follow the count, not records: with 3 items the products are at 4, 8 and 12 and
    // the "ah" values at 16, 20 and 24.
    std::vector<uint8_t> img(4 + 8 * c, 0);
    zv::le::put32(img.data(), 0, static_cast<uint32_t>(c));
    for (size_t k = 0; k < c; ++k) {
      zv::le::put32(img.data(), 4 + 4 * k, Num(value(ItemAttr(221, k, "af"))) * Num(value(ItemAttr(221, k, "an"))));
      zv::le::put32(img.data(), 4 + 4 * c + 4 * k, Num(value(ItemAttr(221, k, "ah"))));
    }
    out[kCfgxPrtMemory] = std::move(img);
  }
  {
    std::vector<uint8_t> img(4);
    zv::le::put32(img.data(), 0, Num(value(heap)));
    out[kCfgxSystemHeapSize] = std::move(img);
  }
  {
    std::vector<uint8_t> img(8);
    // The words are grouped by attribute: "s" of 304 and 305 first, then "ak" of both.
    zv::le::put16(img.data(), 0, static_cast<uint16_t>(Num(value(freeSize(304, "s")))));
    zv::le::put16(img.data(), 2, static_cast<uint16_t>(Num(value(freeSize(305, "s")))));
    zv::le::put16(img.data(), 4, static_cast<uint16_t>(Num(value(freeSize(304, "ak")))));
    zv::le::put16(img.data(), 6, static_cast<uint16_t>(Num(value(freeSize(305, "ak")))));
    out[kCfgxFreePaperSize] = std::move(img);
  }
  return out;
}

// Owns the global memory block that a table reader returned and frees it at the end of the scope,
// so a handle belongs in one Block. A null handle is allowed.
struct Block {
  explicit Block(HGLOBAL h) : h(h) {}
  ~Block() {
    if (h) GlobalFree(h);
  }
  // Takes the handle itself as the address of the data, as Win32 permits for fixed blocks. The
  // length is GlobalSize, so comparing whole vectors also checks the size of the allocation.
  std::vector<uint8_t> bytes() const {
    if (!h) return {};
    const uint8_t* p = static_cast<const uint8_t*>(h);
    return std::vector<uint8_t>(p, p + GlobalSize(h));
  }
  HGLOBAL h;
};

class CfgxTables : public CfgxFolders {
 protected:
  // A failed ASSERT leaves Load() but not the test that called it.
  void Load(CfgxDocuments* docs) { ASSERT_TRUE(LoadCfgxDocuments(docs, kIniW, kModelW, nullptr)); }
};

}  // namespace

// Writes the tables from the sample, reads each one back and compares it with the image from
// ExpectedTables. Header and records are compared separately so that a failure names the table and
// the record.
TEST_F(CfgxTables, SampleModelMatchesAnIndependentReading) {
  InstallSample();
  CfgxDocuments docs;
  Load(&docs);
  EXPECT_EQ(CfgxWriteBinTables(&docs), 1);
  ReleaseCfgxDocuments(&docs);

  auto expected = ExpectedTables(SourceFile("samples/model/ZVP4500C.XML"), SourceFile("samples/model/ZVP4500S.XML"));
  ASSERT_EQ(expected.size(), 12u);
  // Both arrays are indexed by table number. PRTMEMORY counts as records of 4 because its body is
  // 32-bit values, and the last two tables are a single record without a header.
  const size_t recordSize[12] = {69, 22, 22, 32, 8, 4, 42, 42, 8, 2, 4, 8};
  const size_t headerSize[12] = {2, 4, 4, 2, 2, 4, 4, 4, 4, 2, 0, 0};
  for (int index = 0; index < kCfgxTableCount; ++index) {
    SCOPED_TRACE(CfgxTableFileName(index));
    Block table(ReadCfgxBinTable(index, kModel, nullptr));
    ASSERT_NE(table.h, nullptr);
    std::vector<uint8_t> got = table.bytes(), want = expected[index];
    EXPECT_EQ(got, Bytes(TableFile(index))) << "the reader returns the file as written";
    // This has to end the test, because the comparisons below read got at offsets taken from want.
    ASSERT_EQ(got.size(), want.size());
    ASSERT_GE(want.size(), headerSize[index]);
    EXPECT_TRUE(std::equal(want.begin(), want.begin() + headerSize[index], got.begin())) << "header";
    for (size_t off = headerSize[index], k = 0; off < want.size(); off += recordSize[index], ++k)
      EXPECT_TRUE(std::equal(want.begin() + off, want.begin() + off + recordSize[index], got.begin() + off))
          << "record " << k;
  }
  // A few values worked out by hand from the sample, as a check of the check.
  std::vector<uint8_t> ppi4 = expected[kCfgxPpi4mm];
  EXPECT_EQ(zv::le::get32(ppi4.data()), 10u);
  EXPECT_EQ(zv::le::get16(ppi4.data(), 4 + 10), 4762 + 100);  // A4 printable width plus the margin change
  std::vector<uint8_t> src = expected[kCfgxPaperSource];
  EXPECT_EQ(zv::le::get16(src.data(), 2), 263);
  // 4 + 22 skips the header and the first record, and 10 is the offset of "M".
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(src.data()) + 4 + 22 + 10), "MPTRA");  // "MPTRAY" cut to 5
  EXPECT_EQ(zv::le::get32(expected[kCfgxPrtMemory].data(), 4), 32u * 1024u);  // the first memory item, 32 MB
}

TEST_F(CfgxTables, BuilderRulesOnASmallModel) {
  // Functions 226 and 202 are left out for the missing-function checks. In 221 the second item
  // lacks "an", and the third lacks "af" and "ah". The items of 909 ask for strings 1, 2 and 3.
  const std::string general = R"(<?xml version="1.0"?>
<n><i><a><aj><al cx="10" cy="20" cz="30" da="40"/><ak cx="5" cy="5" cz="5" da="5"/></aj></a></i>
<g>
  <F a="201"><E a="0x1F" j="010" L="ABCDEFGH" cm="7"/><!-- a comment --><E a="17" j="0"/><Z a="99"/></F>
  <F a="221"><E a="1" af="2" an="3" ah="4"/><E a="2" af="5" ah="6"/><E a="3" an="7"/></F>
  <F a="200"><E a="9" I="100" F="200"/><E a="9" I="1" F="2"/></F>
  <F a="909"><E a="1" j="1" am="1"/><E a="2" j="2" am="2"/><E a="3" j="3"/></F>
  <F a="304"><E a="0"><x s="1" ak="2"/></E></F>
</g></n>)";
  // String 2 has 32 characters and exists in 0x407 alone; string 3 exists in 0x409 alone. 0x409
  // carries the mark "l" and is the default language in the checks below.
  const std::string strings = R"(<?xml version="1.0"?>
<y><F a="0x407"><E a="1" w="Schrift"/><E a="2" w="ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"/></F>
   <F a="0x409" A="l"><E a="1" w="Font"/><E a="3" w="Line\nTwo"/></F></y>)";
  Install(general, strings);
  CfgxDocuments docs;
  Load(&docs);

  // Numbers in automatic base; no item marked "l" gives 263; the non-item
  // child is skipped and the records stay packed.
  Block src(CfgxReadPaperSourceTable(&docs));
  std::vector<uint8_t> s = src.bytes();
  ASSERT_EQ(s.size(), 4u + 2 * 22);
  EXPECT_EQ(zv::le::get16(s.data(), 0), 2);
  EXPECT_EQ(zv::le::get16(s.data(), 2), 263);
  EXPECT_EQ(zv::le::get16(s.data(), 4), 31);
  EXPECT_EQ(zv::le::get16(s.data(), 6), 8);
  // "L" starts at 4 + 4 = 8 and keeps 5 of its 8 characters plus the zero.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.data()) + 8), "ABCDE");
  // The second record starts at 4 + 22 = 26, directly after the first.
  EXPECT_EQ(zv::le::get16(s.data(), 26), 17);

  // A function that is not there: the header alone, with the default id.
  Block dest(CfgxReadPaperDestTable(&docs));
  // The bytes 0x2C, 0x01 are 300 in little-endian order.
  EXPECT_EQ(dest.bytes(), (std::vector<uint8_t>{0, 0, 0x2C, 0x01}));
  Block kind(CfgxReadPaperKindTable(&docs));
  EXPECT_EQ(kind.bytes(), (std::vector<uint8_t>{0, 0}));

  // PRTMEMORY of three items: 28 bytes; a missing factor gives 0.
  Block mem(CfgxReadPrtMemoryTable(&docs));
  std::vector<uint8_t> m = mem.bytes();
  ASSERT_EQ(m.size(), 28u);
  EXPECT_EQ(zv::le::get32(m.data(), 0), 3u);
  // The first product is 2 * 3; the other two items each lack a factor.
  EXPECT_EQ(zv::le::get32(m.data(), 4), 6u);
  EXPECT_EQ(zv::le::get32(m.data(), 8), 0u);
  EXPECT_EQ(zv::le::get32(m.data(), 12), 0u);
  EXPECT_EQ(zv::le::get32(m.data(), 16), 4u);
  EXPECT_EQ(zv::le::get32(m.data(), 20), 6u);
  EXPECT_EQ(zv::le::get32(m.data(), 24), 0u);

  // The 4 mm table: (5+5)-(10+30) = -30 and (5+5)-(20+40) = -50 in 16 bits.
  Block ppi4(CfgxReadPaperSizeTable(&docs, TRUE));
  std::vector<uint8_t> p = ppi4.bytes();
  ASSERT_EQ(p.size(), 4u + 2 * 42);
  EXPECT_EQ(zv::le::get16(p.data(), 4 + 10), 70);
  EXPECT_EQ(zv::le::get16(p.data(), 4 + 12), 150);
  // 1 - 30 is -29, which is stored as 65507.
  EXPECT_EQ(zv::le::get16(p.data(), 4 + 42 + 10), static_cast<uint16_t>(1 - 30));
  Block ppi5(CfgxReadPaperSizeTable(&docs, FALSE));
  EXPECT_EQ(zv::le::get16(static_cast<uint8_t*>(ppi5.h), 4 + 10), 100);

  // FONTSKL in the user's language (0x0807 picks 0x0407 by its primary
  // language); a text of 32 characters gives an empty name; an id the
  // language lacks gives none either.
  setenv("ZV_USER_LANGID", "0x0807", 1);
  Block fonts(CfgxReadFontSklTable(&docs));
  std::vector<uint8_t> f = fonts.bytes();
  ASSERT_EQ(f.size(), 2u + 3 * 69);
  EXPECT_EQ(docs.chosenLanguage, 0x407u);
  std::u16string name;
  for (size_t i = 0; zv::le::get16(f.data(), 2 + 4 + 2 * i); ++i) name += zv::le::get16(f.data(), 2 + 4 + 2 * i);
  EXPECT_EQ(name, u"Schrift");
  EXPECT_EQ(zv::le::get16(f.data(), 2 + 69 + 4), 0) << "32 characters do not fit";
  // 2 + 138 is the third record. String 3 exists in 0x409, but a single missing string does not
  // fall back to the default language once 0x407 is chosen.
  EXPECT_EQ(zv::le::get16(f.data(), 2 + 138 + 4), 0);
  WCHAR text[32];
  EXPECT_EQ(CfgxGetLocalizedString(&docs, 2, text), 0);
  ReleaseCfgxDocuments(&docs);

  // With Japanese asked for and no Japanese strings: the default language,
  // and "\n" in a text is a line feed.
  setenv("ZV_USER_LANGID", "0x0411", 1);
  CfgxDocuments jp;
  Load(&jp);
  ASSERT_TRUE(CfgxLoadStringData(&jp));
  EXPECT_EQ(jp.defaultLanguage, 0x409u);
  EXPECT_EQ(jp.languageCount, 2u);
  EXPECT_EQ(CfgxGetLocalizedString(&jp, 1, text), 4);
  EXPECT_EQ(std::u16string(text), u"Font");
  EXPECT_EQ(jp.chosenLanguage, 0x409u);
  // Inside the raw literal "\n" is a backslash and an n, so nine characters in the XML become
  // eight.
  EXPECT_EQ(CfgxGetLocalizedString(&jp, 3, text), 8);
  EXPECT_EQ(std::u16string(text), u"Line\nTwo");
  ReleaseCfgxDocuments(&jp);
}

TEST_F(CfgxTables, AttributeReading) {
  Install(R"(<n><g><F a="1"><E a="1" n="0x1F" o="010" w="0x12345" t="a\rb\qc" u="-1"/></F></g></n>)", "<y/>");
  CfgxDocuments docs;
  Load(&docs);
  zv::xml::Node node;
  ASSERT_EQ(docs.generalDoc.selectSingleNode(u"//E", &node), S_OK);
  zv::xml::NamedNodeMap attrs;
  ASSERT_EQ(node.get_attributes(&attrs), S_OK);
  DWORD d = 0;
  WORD w = 0;
  BYTE b = 0;
  // The fourth argument selects the output type, and the pointer must match it: 0 for DWORD, 1 for
  // WORD, 2 for BYTE, 3 for text. The result is 1 when the attribute exists.
  EXPECT_EQ(CfgxGetNodeAttribute(&docs, attrs, u"n", 0, &d, nullptr), 1);
  EXPECT_EQ(d, 31u);
  EXPECT_EQ(CfgxGetNodeAttribute(&docs, attrs, u"o", 1, &w, nullptr), 1);
  EXPECT_EQ(w, 8);
  EXPECT_EQ(CfgxGetNodeAttribute(&docs, attrs, u"w", 1, &w, nullptr), 1);
  EXPECT_EQ(w, 0x2345) << "16-bit fields keep the low bits";
  EXPECT_EQ(CfgxGetNodeAttribute(&docs, attrs, u"w", 2, &b, nullptr), 1);
  EXPECT_EQ(b, 0x45);
  EXPECT_EQ(CfgxGetNodeAttribute(&docs, attrs, u"u", 0, &d, nullptr), 1);
  EXPECT_EQ(d, 0xFFFFFFFFu);
  d = 77;
  EXPECT_EQ(CfgxGetNodeAttribute(&docs, attrs, u"missing", 0, &d, nullptr), 0);
  EXPECT_EQ(d, 77u) << "output untouched";
  WCHAR text[16];
  // On input this is the room in characters, on return the length without the terminator.
  DWORD cap = 16;
  EXPECT_EQ(CfgxGetNodeAttribute(&docs, attrs, u"t", 3, text, &cap), 1);
  // "\r" turns into one carriage return, while the unknown escape "\q" keeps its backslash, which
  // makes six characters.
  EXPECT_EQ(std::u16string(text), u"a\rb\\qc");
  EXPECT_EQ(cap, 6u);
  ReleaseCfgxDocuments(&docs);
}

TEST_F(CfgxTables, LoadFailuresAndSiblingPaths) {
  CfgxDocuments docs;
  // No INI, an INI without the keys, a document that does not parse.
  EXPECT_EQ(LoadCfgxDocuments(&docs, kIniW, kModelW, nullptr), 0);
  Write(Host(kIni), "[User Mode Printer Driver Information]\r\nCFGX_GD=GEN.XML\r\n");
  EXPECT_EQ(LoadCfgxDocuments(&docs, kIniW, kModelW, nullptr), 0);
  Install("<n><g>", "<y/>");
  EXPECT_EQ(LoadCfgxDocuments(&docs, kIniW, kModelW, nullptr), 0);
  // A failed load leaves no general document behind, and releasing the documents afterwards is
  // still allowed.
  EXPECT_FALSE(docs.generalDoc);
  ReleaseCfgxDocuments(&docs);

  WCHAR out[260];
  ASSERT_EQ(MakeSiblingPath(u"C:\\a\\b\\x.ini", u"y.xml", out), 1);
  EXPECT_EQ(std::u16string(out), u"C:\\a\\b\\y.xml");
  // With no backslash in the path, the folder part ends at the drive colon.
  ASSERT_EQ(MakeSiblingPath(u"C:x.ini", u"y.xml", out), 1);
  EXPECT_EQ(std::u16string(out), u"C:y.xml");
  std::u16string longName(300, u'n');
  EXPECT_EQ(MakeSiblingPath(u"C:\\a\\x.ini", longName.c_str(), out), 0);
  // 300 characters exceed the buffer of 260, and the output is emptied, not left holding a cut
  // path.
  EXPECT_EQ(out[0], 0);
}

TEST_F(CfgxTables, WritingReplacesAndRemovesStaleTables) {
  // A model without string data, heap size or free paper size: those tables
  // are not built, and the files of an earlier model are removed.
  Install(R"(<n><g><F a="231"><E a="1" ae="3"/></F></g></n>)", "<y><broken>");
  // Every table file gets old content first, so a file that is neither rewritten nor removed would
  // show up.
  for (int index = 0; index < kCfgxTableCount; ++index) Write(TableFile(index), "stale");
  CfgxDocuments docs;
  // The strings XML is not well formed here. Unlike a broken general document, it does not stop
  // the load.
  Load(&docs);
  // Tables that cannot be built do not make the call fail.
  EXPECT_EQ(CfgxWriteBinTables(&docs), 1);
  EXPECT_FALSE(std::filesystem::exists(TableFile(kCfgxFontSkl)));
  EXPECT_FALSE(std::filesystem::exists(TableFile(kCfgxSystemHeapSize)));
  EXPECT_FALSE(std::filesystem::exists(TableFile(kCfgxFreePaperSize)));
  EXPECT_FALSE(std::filesystem::exists(TableFile(kCfgxPpi4mm))) << "no margin nodes";
  EXPECT_EQ(Bytes(TableFile(kCfgxCmdLevel)), (std::vector<uint8_t>{1, 0, 3, 0}));
  // A function absent from the model still gives a file with the header alone. Compare the 4 mm
  // table, which needs the margin nodes and is removed without them, and the 5 mm table, which is
  // written empty.
  EXPECT_EQ(Bytes(TableFile(kCfgxPaperDest)), (std::vector<uint8_t>{0, 0, 0x2C, 0x01}));
  EXPECT_EQ(Bytes(TableFile(kCfgxPaperOri)), (std::vector<uint8_t>{0, 0, 9, 0}));
  EXPECT_EQ(Bytes(TableFile(kCfgxPpi5mm)), (std::vector<uint8_t>{0, 0, 0, 0}));

  // One table: bad indices and a missing folder fail; nothing is made.
  BYTE image[4] = {0, 0, 9, 0};
  // Valid indices run from 0 to 11.
  EXPECT_EQ(CfgxWriteBinTable(&docs, image, 12, 4), 0);
  EXPECT_EQ(CfgxWriteBinTable(&docs, image, -1, 4), 0);
  docs.subFolder = u"P1";
  EXPECT_EQ(CfgxWriteBinTable(&docs, image, kCfgxPaperOri, 4), 0) << "the folder is not created here";
  std::filesystem::create_directories(BinFolder() / "P1");
  EXPECT_EQ(CfgxWriteBinTable(&docs, image, kCfgxPaperOri, 4), 1);
  EXPECT_EQ(Bytes(TableFile(kCfgxPaperOri, "P1")).size(), 4u);
  docs.subFolder = u"..";
  EXPECT_EQ(CfgxWriteBinTable(&docs, image, kCfgxPaperOri, 4), 0);
  docs.modelName = u"a\\b";
  EXPECT_EQ(CfgxWriteBinTable(&docs, image, kCfgxPaperOri, 4), 0);
  ReleaseCfgxDocuments(&docs);

  // The one-call form used by the installation.
  InstallSample();
  EXPECT_EQ(BuildCfgxTables(kIniW, kModelW, nullptr), 1);
  for (int index = 0; index < kCfgxTableCount; ++index)
    EXPECT_TRUE(std::filesystem::exists(TableFile(index))) << CfgxTableFileName(index);
  EXPECT_EQ(BuildCfgxTables(u"C:\\CfgxDrv\\none.ini", kModelW, nullptr), 0);
}

TEST_F(CfgxTables, ImageCheck) {
  // The length must be exactly the header plus count times record size: PRTMEMORY with one item
  // needs 4 + 8 = 12 bytes. The heap size and free paper size have no count and must be 4 and 8
  // bytes long. Index 12 is one past the last table.
  struct Case {
    int index;
    std::vector<uint8_t> bytes;
    int ok;
  } cases[] = {
      {kCfgxCmdLevel, {1, 0, 3, 0}, 1},
      {kCfgxCmdLevel, {2, 0, 3, 0}, 0},              // count says more than there is
      {kCfgxCmdLevel, {0, 0, 3, 0}, 0},              // trailing bytes
      {kCfgxCmdLevel, {1}, 0},                       // short header
      {kCfgxPaperOri, {0, 0, 9, 0}, 1},
      {kCfgxPrtMemory, {1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}, 1},
      {kCfgxPrtMemory, {1, 0, 0, 0, 1, 0, 0, 0}, 0},
      {kCfgxPpi5mm, {0xFF, 0xFF, 0xFF, 0xFF}, 0},    // a huge count
      {kCfgxSystemHeapSize, {1, 2, 3, 4}, 1},
      {kCfgxSystemHeapSize, {1, 2, 3}, 0},
      {kCfgxFreePaperSize, {1, 2, 3, 4, 5, 6, 7, 8}, 1},
      {kCfgxFreePaperSize, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 0},
      {12, {0, 0}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CfgxCheckTableImage(c.index, c.bytes.data(), c.bytes.size()), c.ok)
        << "table " << c.index << " of " << c.bytes.size() << " bytes";
}
