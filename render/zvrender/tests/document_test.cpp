// Document framing: the job settings record (0x11, or 0x12 after a reset),
// the page records and the spooler hook calls, through a printer DC and
// through the hooks of a reset PDEV.
#include <gtest/gtest.h>

#include <list>

#include "platform/base/strings.h"
#include "platform/gdi/ddi.h"
#include "platform/gdi/gdi.h"
#include "platform/module/module.h"
#include "render/spoolstream/job_settings.h"
#include "render/spoolstream/reader.h"
#include "render/zvrender/document.h"
#include "render/zvrender/lifecycle.h"
#include "render/zvrender/tests/fixture.h"

namespace {

using namespace zvtest;
namespace ss = zv::spoolstream;
namespace jsr = zv::spoolstream::jsr;
using CaptureFn = void (*)(std::string*, std::string*);

class Framing : public Machine {
 protected:
  HMODULE capture_ = nullptr;
  std::list<std::string> kept_;
  void SetUp() override {
    Machine::SetUp();
    SetDeviceProperty(MakeProperty());
    capture_ = LoadLibraryW((zv::spool::DriverFolderWindows(kDriver) + u"\\zvcapture.so").c_str());
    ASSERT_NE(nullptr, capture_);
    Take();
  }
  void TearDown() override {
    if (capture_) FreeLibrary(capture_);
  }
  std::pair<std::string, std::string> Take() {
    std::string calls, bytes;
    reinterpret_cast<CaptureFn>(GetProcAddress(capture_, "TestCapture"))(&calls, &bytes);
    return {calls, bytes};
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
  // A document of `pages` empty pages named `name`; its stream.
  std::string PrintDocument(const std::u16string& name, int pages, std::string* calls) {
    auto dm = MakeDevmode();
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
  auto dm = MakeDevmode();
  HDC dc = CreateDCW(nullptr, kPrinter, nullptr, Public(dm.data()));
  ASSERT_NE(nullptr, dc);
  DOCINFOW di{sizeof(DOCINFOW), u"First", nullptr, nullptr, 0};
  ASSERT_GT(StartDocW(dc, &di), 0);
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

}  // namespace
