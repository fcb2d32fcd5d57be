// Document framing: the job settings record (0x11, or 0x12 after a reset),
// the page records and the spooler hook calls, through a printer DC and
// through the hooks of a reset PDEV.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <list>

#include "platform/base/strings.h"
#include "platform/gdi/ddi.h"
#include "platform/gdi/gdi.h"
#include "platform/module/module.h"
#include "render/spoolstream/job_settings.h"
#include "render/spoolstream/reader.h"
#include "render/zvrender/document.h"
#include "render/zvrender/lifecycle.h"
#include "render/zvrender/modeldata.h"
#include "render/zvrender/tests/capture_fixture.h"
#include "render/zvrender/tests/fixture.h"
#include "ui/core/cfxinfo.h"

namespace {

using namespace zvtest;
namespace ss = zv::spoolstream;
namespace jsr = zv::spoolstream::jsr;

class Framing : public CaptureMachine {
 protected:
  std::list<std::string> kept_;
  void SetUp() override {
    CaptureMachine::SetUp();
    if (HasFatalFailure()) return;
    Take();
  }
  // The records of a stream; the stream is kept with the fixture, since the
  // records point into it.
  std::vector<ss::SpoolRecord> Records(const std::string& stream) {
    const std::string& bytes = kept_.emplace_back(stream);
    std::vector<ss::SpoolRecord> out;
    ss::SpoolStreamReader r(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    ss::SpoolRecord rec;
    while (r.Next(&rec) == ss::SpoolStreamReader::Step::Record) out.push_back(rec);
    EXPECT_EQ(bytes.size(), r.offset());
    return out;
  }
  // A printer DC on which a document named `name` was started.
  HDC StartedDocument(const char16_t* name) {
    auto dm = MakeDevmode();
    HDC dc = CreateDCW(nullptr, kPrinter, nullptr, Public(dm.data()));
    EXPECT_NE(nullptr, dc);
    DOCINFOW di{sizeof(DOCINFOW), name, nullptr, nullptr, 0};
    EXPECT_GT(StartDocW(dc, &di), 0);
    return dc;
  }
  // A document of `pages` empty pages named `name`; its stream.
  std::string PrintDocument(const std::u16string& name, int pages, std::string* calls,
                            std::vector<BYTE> dm = MakeDevmode()) {
    HDC dc = CreateDCW(nullptr, kPrinter, nullptr, Public(dm.data()));
    EXPECT_NE(nullptr, dc);
    DOCINFOW di{sizeof(DOCINFOW), name.c_str(), nullptr, nullptr, 0};
    EXPECT_GT(StartDocW(dc, &di), 0);
    for (int i = 0; i < pages; ++i) {
      EXPECT_GT(StartPage(dc), 0);
      EXPECT_GT(EndPage(dc), 0);
    }
    EXPECT_GT(EndDoc(dc), 0);
    EXPECT_TRUE(DeleteDC(dc));
    auto [c, b] = Take();
    if (calls) *calls = c;
    return b;
  }
};

// How a document ends decides the hook's last call before its close: an
// ended document is ended, an aborted one (by AbortDoc, or by deleting the DC
// in the middle of it) is aborted and never ended, so that the hook hands
// nothing on. The first page, ended before the abort, was still written.
TEST_F(Framing, AnAbortedDocumentReachesTheHookAsAnAbort) {
  enum class Way { End, Abort, Delete };
  const struct {
    Way way;
    const char* last;
  } cases[] = {
      {Way::End, "EndPage\nEndDoc\nClose\n"},
      {Way::Abort, "StartPage\nAbort\nClose\n"},
      {Way::Delete, "StartPage\nAbort\nClose\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.last);
    HDC dc = StartedDocument(u"Broken");
    ASSERT_NE(nullptr, dc);
    EXPECT_GT(StartPage(dc), 0);
    EXPECT_GT(EndPage(dc), 0);
    if (c.way != Way::End) {
      EXPECT_GT(StartPage(dc), 0);  // the page that fails
    }
    if (c.way == Way::End) {
      EXPECT_GT(EndDoc(dc), 0);
    }
    if (c.way == Way::Abort) {
      EXPECT_EQ(1, AbortDoc(dc));
    }
    EXPECT_TRUE(DeleteDC(dc));
    auto [calls, bytes] = Take();
    const std::string last = c.last;
    ASSERT_GE(calls.size(), last.size()) << calls;
    EXPECT_EQ(last, calls.substr(calls.size() - last.size())) << calls;
    EXPECT_EQ(c.way == Way::End, calls.find("EndDoc") != std::string::npos) << calls;
    EXPECT_EQ(c.way != Way::End, calls.find("Abort") != std::string::npos) << calls;
    auto r = Records(bytes);
    ASSERT_GE(r.size(), 3u);
    EXPECT_EQ(0x11, r[0].kind);
    EXPECT_EQ(0x13, r[1].kind);
    EXPECT_EQ(0x14, r[2].kind);
  }
}

TEST_F(Framing, ADocumentIsOneSettingsRecordAndFramedPages) {
  std::string calls;
  std::string bytes = PrintDocument(u"Report", 2, &calls);
  EXPECT_NE(std::string::npos, calls.find("StartDoc ")) << calls;
  EXPECT_NE(std::string::npos, calls.find("StartPage\nEndPage\nStartPage\nEndPage\nEndDoc\nClose\n")) << calls;
  auto r = Records(bytes);
  ASSERT_EQ(5u, r.size());
  const uint8_t kinds[] = {0x11, 0x13, 0x14, 0x13, 0x14};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(kinds[i], r[i].kind) << i;
  EXPECT_EQ(0x00, r[2].flags);  // no text on the page
  auto rec = std::get<ss::SettingsBody>(r[0].body).record;
  ASSERT_EQ(jsr::kSize, rec.size());
  jsr::View v(rec);
  EXPECT_EQ(0u, v.U32(20));
  EXPECT_EQ(0u, v.U32(24));
  EXPECT_EQ(2000u, v.U32(28));
  EXPECT_EQ(0u, v.U32(32));
  EXPECT_EQ(4760u, v.U32(jsr::kPrintableWidth));
  EXPECT_EQ(6816u, v.U32(jsr::kPrintableHeight));
  EXPECT_EQ(1, v.I16(jsr::kOrientation));
  EXPECT_EQ(9, v.I16(jsr::kPaperCode));
  EXPECT_EQ(2, v.I16(jsr::kColor));
  EXPECT_EQ(64u << 20, v.U32(jsr::kPrinterMemory));
  EXPECT_EQ("Report", v.Text(jsr::kDocumentName, jsr::kDocumentNameSize));
  EXPECT_EQ("ZV Render Printer", v.Text(jsr::kPrinterName, jsr::kPrinterNameSize));
  EXPECT_EQ(iniWin_, v.Text(jsr::kIniPath, jsr::kIniPathSize));
  // The private part and the after-copy values.
  EXPECT_EQ(6780, v.U16(640));
  EXPECT_EQ(600, v.U16(652));
  EXPECT_EQ(1, v.U16(662));
  EXPECT_EQ(2100, v.U16(664));
  EXPECT_EQ(2970, v.U16(666));
  EXPECT_EQ(1, v.U16(668));
  EXPECT_EQ(1, v.U16(646));  // records mode keeps its mode word
}

TEST_F(Framing, DocumentNamesAreCutAt63BytesOnACharacterBoundary) {
  const struct {
    std::u16string name;
    std::string expected;
  } cases[] = {{std::u16string(63, u'a'), std::string(63, 'a')},
               {std::u16string(200, u'b'), std::string(63, 'b')},
               {u"", ""}};
  for (auto& c : cases) {
    auto r = Records(PrintDocument(c.name, 1, nullptr));
    ASSERT_FALSE(r.empty());
    jsr::View v(std::get<ss::SettingsBody>(r[0].body).record);
    EXPECT_EQ(c.expected, v.Text(jsr::kDocumentName, jsr::kDocumentNameSize));
    EXPECT_EQ(0, v.U8(jsr::kDocumentName + 63));
  }
  // Double-byte code page: "xy" and 40 two-byte characters (82 bytes) keep
  // 62 bytes; the 31st character would end at byte 64.
  std::string dbcs = "xy";
  for (int i = 0; i < 40; ++i) dbcs += "\x82\xa0";
  EXPECT_EQ(dbcs.substr(0, 62), zvrender::CutDocumentName(dbcs, 932));
  EXPECT_EQ(dbcs.substr(0, 63), zvrender::CutDocumentName(dbcs, 1252));
  std::string one = "x" + dbcs.substr(2);
  EXPECT_EQ(one.substr(0, 63), zvrender::CutDocumentName(one, 932));
  // Through the hook, with the ANSI code page set to it.
  zv::SetAnsiCodePage(932);
  std::u16string wide = u"xy" + std::u16string(40, u'\u3042');
  auto r = Records(PrintDocument(wide, 1, nullptr));
  zv::SetAnsiCodePage(1252);
  ASSERT_FALSE(r.empty());
  jsr::View v(std::get<ss::SettingsBody>(r[0].body).record);
  EXPECT_EQ(dbcs.substr(0, 62), v.Text(jsr::kDocumentName, jsr::kDocumentNameSize));
}

TEST_F(Framing, AResetWritesOneSectionRecordOnTheSameJob) {
  HDC dc = StartedDocument(u"First");
  ASSERT_NE(nullptr, dc);
  ASSERT_GT(StartPage(dc), 0);
  ASSERT_GT(EndPage(dc), 0);
  // The application turns the next page to landscape.
  auto dm2 = MakeDevmode();
  Public(dm2.data())->dmOrientation = 2;
  ASSERT_EQ(dc, ResetDCW(dc, Public(dm2.data())));
  DHPDEV pdev = nullptr;
  ASSERT_TRUE(zv::PrinterDcDriver(dc, &pdev, nullptr));
  // The new PDEV took the document over and wrote its section record.
  EXPECT_EQ(kFlagDocumentStarted, reinterpret_cast<RenderPDEV*>(pdev)->renderFlags & (kFlagDocumentStarted | kFlagReset));
  ASSERT_GT(StartPage(dc), 0);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  EXPECT_TRUE(DeleteDC(dc));
  auto [calls, bytes] = Take();
  // One spool job: no second DrvSplStartDoc.
  EXPECT_EQ(std::string::npos, calls.find("StartDoc", calls.find("StartDoc") + 1)) << calls;
  EXPECT_NE(std::string::npos, calls.find("StartPage\nEndPage\nStartPage\nEndPage\nEndDoc\nClose\n")) << calls;
  auto r = Records(bytes);
  ASSERT_EQ(6u, r.size());
  const uint8_t kinds[] = {0x11, 0x13, 0x14, 0x12, 0x13, 0x14};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(kinds[i], r[i].kind) << i;
  jsr::View first(std::get<ss::SettingsBody>(r[0].body).record);
  jsr::View section(std::get<ss::SettingsBody>(r[3].body).record);
  EXPECT_EQ("First", first.Text(jsr::kDocumentName, 64));
  for (size_t i = 0; i < 64; ++i) EXPECT_EQ(0, section.U8(jsr::kDocumentName + i)) << i;
  EXPECT_EQ(1, first.I16(jsr::kOrientation));
  EXPECT_EQ(2, section.I16(jsr::kOrientation));
  EXPECT_EQ(2000u, section.U32(28));
}

TEST_F(Framing, ASecondDocumentWithoutResetAndARefusedJob) {
  auto dm = MakeDevmode();
  HDC dc = CreateDCW(nullptr, kPrinter, nullptr, Public(dm.data()));
  ASSERT_NE(nullptr, dc);
  DHPDEV pdev = nullptr;
  HSURF surface = nullptr;
  ASSERT_TRUE(zv::PrinterDcDriver(dc, &pdev, &surface));
  auto* p = reinterpret_cast<RenderPDEV*>(pdev);
  SURFOBJ* so = EngLockSurface(surface);
  ASSERT_NE(nullptr, so);
  // The hook's job start refuses: nothing is written, no document started.
  auto slot4 = p->spoolEntries[4];
  p->spoolEntries[4] = nullptr;
  std::u16string name = u"Doc";
  EXPECT_FALSE(zvrender::StartDoc(so, name.data(), 3));
  EXPECT_FALSE(p->renderFlags & kFlagDocumentStarted);
  p->spoolEntries[4] = slot4;
  ASSERT_TRUE(zvrender::StartDoc(so, name.data(), 3));
  SetLastError(0);
  EXPECT_FALSE(zvrender::StartDoc(so, name.data(), 3));
  EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
  EXPECT_TRUE(zvrender::EndDoc(so, 0));
  EngUnlockSurface(so);
  EXPECT_TRUE(DeleteDC(dc));
  auto r = Records(Take().second);
  ASSERT_EQ(1u, r.size());
  EXPECT_EQ(0x11, r[0].kind);
}

std::filesystem::path CfgxBin() {
  return zv::MapPath(std::string_view("C:\\ProgramData")) / "ZAVRO" / "ZV-P4500" / "CFGXBIN";
}

// The model's printer-memory table file: n, the n memory sizes, the n values.
void WriteMemoryTable(uint32_t n, const std::vector<std::pair<uint32_t, uint32_t>>& entries) {
  ASSERT_TRUE(zv::CreateDirectories(CfgxBin()));
  std::vector<BYTE> t(4 + 8 * entries.size());
  SetDword(t.data(), 0, n);
  for (size_t i = 0; i < entries.size(); ++i) {
    SetDword(t.data(), 4 + 4 * i, entries[i].first);
    SetDword(t.data(), 4 + 4 * (entries.size() + i), entries[i].second);
  }
  std::ofstream(CfgxBin() / "PRTMEMORY.bin", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(t.data()), std::streamsize(t.size()));
}

// The job head's printer memory: the device property's value (64 MB here),
// replaced, when the device property's word 807 has bit 9 and the device
// block's word 54 is not 99, by the value the model's table gives for that
// word when it is at least 1 and below the table's last size.
TEST_F(Framing, ThePrinterMemoryTableReplacesTheDevicePropertysValue) {
  const uint32_t property = 64u << 20;
  // Sizes 99, 512, 1024, 2048, 4096 with values 5, 8, 0, 4096, 3000.
  const std::vector<std::pair<uint32_t, uint32_t>> table = {
      {99, 5}, {512, 8}, {1024, 0}, {2048, 4096}, {4096, 3000}};
  enum File { kTable, kNone, kDamaged };
  const struct {
    const char* name;
    bool flag;
    WORD key;
    File file;
    uint32_t expected;
  } cases[] = {
      {"an entry's value", true, 512, kTable, 8},
      {"the last entry's value below its size", true, 4096, kTable, 3000},
      {"a value of 0", true, 1024, kTable, property},
      {"a value equal to the last size", true, 2048, kTable, property},
      {"no entry for the word", true, 700, kTable, property},
      {"99 leaves the property's value", true, 99, kTable, property},
      {"without the device property's bit", false, 512, kTable, property},
      // The sample model's function 221: 32 x 1024 gives 1.
      {"no table file: the model XML", true, 32768, kNone, 1},
      {"a table whose count exceeds it: the model XML", true, 32768, kDamaged, 1},
      {"the XML has no entry for it", true, 512, kNone, property},
  };
  for (const auto& c : cases) {
    std::error_code ec;
    std::filesystem::remove(CfgxBin() / "PRTMEMORY.bin", ec);
    if (c.file == kTable) WriteMemoryTable(uint32_t(table.size()), table);
    if (c.file == kDamaged) WriteMemoryTable(9, table);
    auto prop = MakeProperty();
    if (c.flag) SetWord(prop.data(), 807, 1u << 9);
    SetDeviceProperty(prop);
    auto dm = MakeDevmode();
    SetWord(Block(dm), 54, c.key);
    auto r = Records(PrintDocument(u"Memory", 1, nullptr, dm));
    ASSERT_FALSE(r.empty()) << c.name;
    jsr::View v(std::get<ss::SettingsBody>(r[0].body).record);
    EXPECT_EQ(c.expected, v.U32(jsr::kPrinterMemory)) << c.name;
  }
}

TEST(PrinterMemoryTable, ATableShorterThanItsCountGivesNothing) {
  BYTE t[4 + 8 * 2] = {};
  SetDword(t, 0, 2);
  SetDword(t, 4, 512);
  SetDword(t, 8, 1024);
  SetDword(t, 12, 8);
  SetDword(t, 16, 9);
  DWORD v = 77;
  EXPECT_TRUE(LookUpPrinterMemory(t, sizeof t, 1024, &v));
  EXPECT_EQ(9u, v);  // the second size's value
  v = 77;
  EXPECT_FALSE(LookUpPrinterMemory(t, sizeof t - 1, 512, &v));
  SetDword(t, 0, 0x20000000);  // 4 + 8 n wraps 32 bits
  EXPECT_FALSE(LookUpPrinterMemory(t, sizeof t, 512, &v));
  SetDword(t, 0, 0);
  EXPECT_FALSE(LookUpPrinterMemory(t, sizeof t, 512, &v));
  EXPECT_FALSE(LookUpPrinterMemory(t, 3, 512, &v));
  EXPECT_EQ(77u, v);
}

// The model's barcode list is built at every document start, in both modes,
// from the cached function tables; without them there is none.
TEST_F(Framing, TheBarcodeListIsBuiltAtDocumentStart) {
  UICore::FunctionInfo2 f;
  UICore::AttributeInfo2 a;
  UICore::StringInfo s;
  f.AddItemId(990, 301);
  f.AddItemId(990, 305);
  a.SetAttributeInt(990, 301, u"j", 9601);
  a.SetAttributeInt(990, 305, u"j", 9605);
  s.AddString(1033, 9601, u"ZAVRO Test EAN");
  s.AddString(1033, 9605, u"ZAVRO Test Code39");
  ASSERT_TRUE(zv::CreateDirectories(CfgxBin()));
  auto writeCache = [&] {
    for (const UICore::ICFXClassInfo* t : std::initializer_list<const UICore::ICFXClassInfo*>{&f, &a, &s}) {
      auto image = t->SaveBinary();
      std::ofstream(CfgxBin() / (zv::ToUtf8(t->GetTagName()) + ".bin"), std::ios::binary)
          .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    }
  };
  for (WORD mode : {WORD(1), WORD(0)}) {  // records, banding
    for (bool cached : {true, false}) {
      if (cached) writeCache();
      if (!cached) std::filesystem::remove(CfgxBin() / "FuncInfo2.bin");
      auto dm = MakeDevmode();
      SetPW(dm.data(), 6, mode);
      HDC dc = CreateDCW(nullptr, kPrinter, nullptr, Public(dm.data()));
      ASSERT_NE(nullptr, dc);
      DHPDEV pdev = nullptr;
      ASSERT_TRUE(zv::PrinterDcDriver(dc, &pdev, nullptr));
      auto* p = reinterpret_cast<RenderPDEV*>(pdev);
      EXPECT_EQ(nullptr, p->barcodeFonts);  // not at enable time
      DOCINFOW di{sizeof(DOCINFOW), u"Codes", nullptr, nullptr, 0};
      ASSERT_GT(StartDocW(dc, &di), 0);
      if (cached) {
        ASSERT_NE(nullptr, p->barcodeFonts) << mode;
        ASSERT_EQ(2, p->barcodeFonts->count);
        EXPECT_EQ(305, p->barcodeFonts->itemIds[1]);
        EXPECT_EQ(u"ZAVRO Test Code39", std::u16string(p->barcodeFonts->faceNames[1]));
      } else {
        EXPECT_EQ(nullptr, p->barcodeFonts) << mode;
      }
      EXPECT_GT(EndDoc(dc), 0);
      EXPECT_TRUE(DeleteDC(dc));
    }
    Take();
  }
}

}  // namespace
