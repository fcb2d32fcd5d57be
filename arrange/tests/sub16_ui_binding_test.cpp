// The driver UI library binding as a contract suite: what the arranger
// relies on of the library (Load, texts, templates, lists, validation, the
// external dialog), run here against the test UI library; the checks that
// need the test library's own record of its calls are skipped where the
// library has none. A library without most exports, and no library at all,
// give null, empty, 0, 2 or false.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include "arrange/engine/drv_dialog.h"
#include "arrange/engine/drv_ui_dll.h"
#include "arrange/engine/page_data.h"
#include "arrange/engine/settings_files.h"
#include "platform/base/endian.h"
#include "platform/base/strings.h"
#include "render/spoolstream/job_settings.h"
#include "spool/tests/spool_fixture.h"
#include "ui/teststub/ui_library_stub.h"

namespace zv::arr {
namespace {

namespace fs = std::filesystem;
namespace jsr = spoolstream::jsr;

// A printer whose driver INI names the library under test as UserIFModule.
struct Bound {
  explicit Bound(const char* library = ZV_TEST_UILIB, bool named = true) {
    if (named) {
      fs::copy_file(library, m.driverFolder / "uilib.so");
      std::ofstream(m.driverFolder / "zv.ini", std::ios::app) << "UserIFModule=uilib.dll\r\n";
    }
    app.driverDataFile = U16ToMb(zv::spool::DriverFolderWindows(u"ZV Test Driver")) + "\\zv.ini";
    app.printerName = m.printerName;
    app.key = u"ZV Test Driver";
    app.printer = m.printer;
    app.colorDevice = 1;
  }
  ZvUiStubState* State() {
    auto get = ui.Export<ZvUiStubStateFn>(kZvUiStubState);
    return get ? get() : nullptr;
  }
  spl::test::Machine m;
  ArrangerContext app;
  CDrvUIDll ui{app};
};

TEST(ArrUiBinding, LoadOpensTheContextAndTakesTheDefaultDevmode) {
  Bound b;
  ASSERT_TRUE(b.ui.Load());
  EXPECT_NE(b.ui.Context(), nullptr);
  const Devmode& d = b.ui.DefaultDevmode();
  EXPECT_EQ(le::get16(d.data(), 68), 220);
  EXPECT_EQ(le::get16(d.data(), 70), 6780);
  EXPECT_EQ(le::get32(d.data(), ui::kDevmodeFlagsWord) & 0x180, 0u);
  if (ZvUiStubState* s = b.State()) {
    EXPECT_EQ(s->lastReason, 0);
    EXPECT_EQ(s->contexts, 1);
    EXPECT_EQ(le::get32(d.data(), ui::kDevmodeFlagsWord) & 0x40, 0x40u);  // the library's other marks stay
  }
}

TEST(ArrUiBinding, TextsTemplatesAndTheHelpPath) {
  Bound b;
  ASSERT_TRUE(b.ui.Load());
  // Every text of the arranger's range; each a copy (the library keeps one buffer).
  std::u16string first = b.ui.GetString(10000), last = b.ui.GetString(10142);
  EXPECT_FALSE(first.empty());
  EXPECT_FALSE(last.empty());
  EXPECT_NE(first, last);
  for (UINT id = 10000; id <= 10142; ++id) EXPECT_FALSE(b.ui.GetString(id).empty()) << id;
  EXPECT_TRUE(b.ui.GetString(9999).empty());  // no text
  EXPECT_EQ(b.ui.GetString(10000), first);
  EXPECT_FALSE(b.ui.GetHelpPath().empty());
  // Templates with their control ids.
  struct Form {
    UINT id;
    std::vector<uint16_t> controls;
  } forms[] = {{101, {1013, 1025, 1026}}, {102, {1003, 1004}}, {157, {1034, 1038, 1041}}, {156, {}}, {100, {}}};
  for (const Form& f : forms) {
    const uint8_t* t = static_cast<const uint8_t*>(b.ui.GetDlgTemplate(f.id));
    ASSERT_NE(t, nullptr) << f.id;
    if (!b.State()) continue;  // the item layout is the test library's
    std::vector<uint16_t> ids;
    size_t at = 24;
    // Each item: its head, its class and title (an atom after 0xFFFF, or a
    // text to its terminator), its creation data.
    auto skipName = [&](size_t p) {
      if (le::get16(t, p) == 0xFFFF) return p + 4;
      while (le::get16(t, p)) p += 2;
      return p + 2;
    };
    for (uint16_t i = 0; i < le::get16(t, 8); ++i) {
      at = (at + 3) & ~size_t{3};
      ids.push_back(le::get16(t, at + 16));
      at = skipName(skipName(at + 18));
      at += 2 + le::get16(t, at);
    }
    for (uint16_t c : f.controls) EXPECT_NE(std::find(ids.begin(), ids.end(), c), ids.end()) << f.id << " " << c;
  }
  EXPECT_EQ(b.ui.GetDlgTemplate(4711), nullptr);
}

TEST(ArrUiBinding, DynamicLists) {
  Bound b;
  ASSERT_TRUE(b.ui.Load());
  if (!b.State()) GTEST_SKIP() << "the list contents are the test library's";
  struct Case {
    UINT id;
    std::vector<int32_t> numbers;
    std::vector<std::u16string> texts;
  } cases[] = {
      {1004, {1, 0}, {u"1", u",3"}},  // after the first piece the rest begins with a comma: read whole
      {1034, {1, 2, 3}, {u"1 Plain", u"2 Recycled", u"3 Thick"}},
      {1040, {1, 99, 10}, {u"1", u"99", u"10"}},
      {1058, {0}, {u""}},           // an empty text: one element
      {32782, {0}, {u",7"}},        // a text that begins with a comma: one element
      {4711, {0}, {u""}},           // no such data
  };
  for (const Case& c : cases) {
    std::vector<int32_t> numbers = {-5};
    std::vector<std::u16string> texts = {u"kept"};
    b.ui.GetDynamicList(c.id, &numbers);
    b.ui.GetDynamicTextList(c.id, &texts);
    numbers.erase(numbers.begin());
    texts.erase(texts.begin());
    EXPECT_EQ(numbers, c.numbers) << c.id;
    EXPECT_EQ(texts, c.texts) << c.id;
  }
}

TEST(ArrUiBinding, ValidatePrintMarksThePrintPath) {
  Bound b;
  ASSERT_TRUE(b.ui.Load());
  Devmode d = b.ui.DefaultDevmode();
  le::put16(d.data(), ui::kDevmodeReasonWord, 7);
  ASSERT_TRUE(b.ui.ValidatePrint(d.data(), 0));
  ZvUiStubState* s = b.State();
  if (s) {
    EXPECT_EQ(s->lastWord2380, 7);
  }
  ASSERT_TRUE(b.ui.ValidatePrint(d.data(), 21));
  if (s) {
    EXPECT_EQ(s->lastWord2380, 101);
    EXPECT_EQ(s->lastReason, 21);
    // A refusal leaves the buffer as it was.
    Devmode before = d;
    s->refuseValidation = 1;
    EXPECT_FALSE(b.ui.ValidatePrint(d.data(), 0));
    EXPECT_EQ(d, before);
    s->refuseValidation = 0;
  }
  EXPECT_FALSE(b.ui.ValidatePrint(nullptr, 0));
}

// A JobSettingsRecord with distinct values in every field ValidateRecord reads.
std::vector<uint8_t> SourceRecord(uint16_t colour, bool greyBit, uint16_t orientation, bool duplex, uint16_t kind,
                                  uint8_t options) {
  std::vector<uint8_t> s(jsr::kSize, 0);
  uint8_t* r = s.data();
  le::put16(r, jsr::kOrientation, orientation);
  le::put16(r, jsr::kPaperCode, 8);
  le::put16(r, jsr::kCopies, 3);
  le::put16(r, jsr::kPaperSource, 261);
  le::put16(r, jsr::kColor, colour);
  le::put16(r, jsr::kCollate, 1);
  le::put16(r, jsr::kResolutionX, 1200);
  le::put16(r, 670, 2970);
  le::put16(r, 672, 4200);
  le::put16(r, jsr::kLayoutFlags, duplex ? jsr::kLayoutDuplex : 0);
  le::put16(r, jsr::kDuplexWord688, kind);
  r[jsr::kJobOptions2764] = options;
  le::put32(r, jsr::kJobOptions2760, greyBit ? 0x10000 : 0);
  le::put16(r, jsr::kPrivateSizeWord, 6780);
  std::memcpy(r + jsr::kPrivate + 100, "PRIVATE", 7);
  return s;
}

TEST(ArrUiBinding, ValidateRecordFieldByField) {
  Bound b;
  ASSERT_TRUE(b.ui.Load());
  ZvUiStubState* s = b.State();
  if (!s) GTEST_SKIP() << "needs the test library's record of its input";
  struct Colour {
    uint32_t device, language;
    uint16_t colour;
    bool grey;
    uint16_t seen, target;
    bool targetGrey;
  } colours[] = {
      {1, 0, 2, true, 1, 2, true},    // monochrome carried as colour: validated as 1, carried back as 2
      {1, 8, 2, true, 2, 2, true},    // the monochrome page language: as it is
      {0, 0, 2, true, 2, 2, true},    // not a colour device
      {1, 0, 1, false, 1, 2, true},   // monochrome on a colour printer becomes 2 with the bit
      {1, 8, 1, false, 1, 1, false},
      {1, 0, 2, false, 2, 2, false},
  };
  for (const Colour& c : colours) {
    b.app.colorDevice = c.device;
    b.app.languageFlag = c.language;
    auto src = SourceRecord(c.colour, c.grey, 2, true, 1, 0x60);
    std::vector<uint8_t> t(jsr::kSize, 0xEE);
    ASSERT_TRUE(b.ui.ValidateRecord(src.data(), t.data()));
    const uint8_t* dm = s->lastInput;  // what the second validation was given
    EXPECT_EQ(le::get16(dm, ui::kDmColor), c.seen) << c.device << c.language << c.colour << c.grey;
    EXPECT_EQ(le::get16(t.data(), jsr::kColor), c.target) << c.device << c.language << c.colour << c.grey;
    EXPECT_EQ((le::get32(t.data(), jsr::kJobOptions2760) & 0x10000) != 0, c.targetGrey)
        << c.device << c.language << c.colour << c.grey;
  }
  b.app.colorDevice = 1;
  b.app.languageFlag = 0;
  // Step 2 and 5: every public field the record gives.
  auto src = SourceRecord(2, false, 2, true, 1, 0x60);
  std::vector<uint8_t> t(jsr::kSize);
  ASSERT_TRUE(b.ui.ValidateRecord(src.data(), t.data()));
  const uint8_t* dm = s->lastInput;
  const uint32_t fields = le::get32(dm, ui::kDmFields);
  EXPECT_EQ(le::get16(dm, ui::kDmOrientation), 2);
  EXPECT_EQ(le::get16(dm, ui::kDmPaperSize), 8);
  EXPECT_EQ(le::get16(dm, ui::kDmPaperLength), 4200);
  EXPECT_EQ(le::get16(dm, ui::kDmPaperWidth), 2970);
  EXPECT_EQ(le::get16(dm, ui::kDmCopies), 3);
  EXPECT_EQ(le::get16(dm, ui::kDmDefaultSource), 261);
  EXPECT_EQ(le::get16(dm, ui::kDmPrintQuality), 1200);
  EXPECT_EQ(le::get16(dm, ui::kDmCollate), 1);
  EXPECT_EQ(fields & 0x8F03, 0x8F03u);
  EXPECT_EQ(le::get16(dm, ui::kDevmodeReasonWord), 101);
  // Step 6 and 7: the record's private part, the validated values.
  EXPECT_EQ(std::memcmp(dm + 220 + 100, "PRIVATE", 7), 0);
  EXPECT_EQ(std::memcmp(t.data() + jsr::kPrivate + 100, "PRIVATE", 7), 0);
  EXPECT_EQ(le::get16(t.data(), jsr::kPaperCode), 8);
  EXPECT_EQ(le::get16(t.data(), jsr::kCopies), 3);
  EXPECT_EQ(le::get16(t.data(), jsr::kOrientation), 2);
  EXPECT_EQ(le::get16(t.data(), jsr::kPaperSource), 261);
  EXPECT_EQ(le::get16(t.data(), 670), 2970);  // the rest of the record as given
  // Quality and collation only with their option bits.
  src = SourceRecord(2, false, 1, false, 0, 0);
  ASSERT_TRUE(b.ui.ValidateRecord(src.data(), t.data()));
  EXPECT_EQ(le::get32(s->lastInput, ui::kDmFields) & (ui::kFieldPrintQuality | ui::kFieldCollate), 0u);
  // Step 4: the duplex value.
  struct Duplex {
    bool on;
    uint16_t kind, orientation, duplex;
  } duplexes[] = {{true, 0, 1, 2}, {true, 0, 2, 3}, {true, 2, 1, 2}, {true, 2, 2, 3}, {true, 1, 1, 3},
                  {true, 1, 2, 2}, {true, 5, 1, 1}, {false, 1, 1, 1}, {false, 0, 2, 1}};
  for (const Duplex& d : duplexes) {
    src = SourceRecord(2, false, d.orientation, d.on, d.kind, 0);
    ASSERT_TRUE(b.ui.ValidateRecord(src.data(), t.data()));
    EXPECT_EQ(le::get16(s->lastInput, ui::kDmDuplex), d.duplex) << d.on << " " << d.kind << " " << d.orientation;
  }
  // A refusal at either validation fails it.
  s->refuseAfter = s->validations;
  EXPECT_FALSE(b.ui.ValidateRecord(src.data(), t.data()));
  s->refuseAfter = s->validations + 1;
  EXPECT_FALSE(b.ui.ValidateRecord(src.data(), t.data()));
  s->refuseAfter = -1;
}

TEST(ArrUiBinding, ExternalDialog) {
  Bound b;
  ASSERT_TRUE(b.ui.Load());
  ZvUiStubState* s = b.State();
  {
    CDrvDialog dlg(b.ui);
    Devmode d = b.ui.DefaultDevmode();
    EXPECT_EQ(dlg.Show(nullptr, 1236), 2);  // no dialog yet
    EXPECT_EQ(dlg.GetDevmode(d.data()), 0);
    ASSERT_TRUE(dlg.Init(d.data()));
    ASSERT_TRUE(dlg.Init(d.data()));  // the first dialog is closed first
    if (s) {
      EXPECT_EQ(s->dialogs, 1);
      EXPECT_EQ(s->dialogExits, 1);
      s->dialogEnd = 1;
    }
    const HWND parent = reinterpret_cast<HWND>(0x1234);
    EXPECT_EQ(dlg.Show(parent, 1246), s ? 1 : dlg.Show(parent, 1246));
    if (s) {
      EXPECT_EQ(s->lastParent, parent);  // the parent window, not the DEVMODE
      EXPECT_EQ(s->lastSubDialog, 1246);
      s->dialogEnd = 0;
      EXPECT_EQ(dlg.Show(parent, 1236), 0);
    }
    le::put32(d.data(), ui::kDevmodeFlagsWord, 0xFFFFFFFF);
    EXPECT_EQ(dlg.GetDevmode(d.data()), 1);
    EXPECT_EQ(le::get32(d.data(), ui::kDevmodeFlagsWord) & 0x180, 0u);
  }
  if (s) {
    EXPECT_EQ(s->dialogs, 0);  // closed with the binding's dialog
  }
}

TEST(ArrUiBinding, MissingExportsAndNoLibrary) {
  {
    // A library with only the context and the validation.
    Bound b(ZV_TEST_UILIB_PARTIAL);
    ASSERT_TRUE(b.ui.Load());
    EXPECT_TRUE(b.ui.GetString(10000).empty());
    EXPECT_EQ(b.ui.GetDlgTemplate(101), nullptr);
    EXPECT_TRUE(b.ui.GetHelpPath().empty());
    std::vector<int32_t> numbers;
    b.ui.GetDynamicList(1004, &numbers);
    EXPECT_EQ(numbers, std::vector<int32_t>{0});
    CDrvDialog dlg(b.ui);
    EXPECT_FALSE(dlg.Init(b.ui.DefaultDevmode().data()));
    EXPECT_EQ(dlg.Show(nullptr, 1236), 2);
  }
  {
    // No UserIFModule: Load fails and every call gives nothing.
    Bound b(ZV_TEST_UILIB, false);
    EXPECT_FALSE(b.ui.Load());
    EXPECT_EQ(b.ui.Module(), nullptr);
    EXPECT_TRUE(b.ui.GetString(10000).empty());
    EXPECT_EQ(b.ui.GetDlgTemplate(101), nullptr);
    Devmode d{};
    EXPECT_FALSE(b.ui.ValidatePrint(d.data(), 0));
    std::vector<uint8_t> rec(jsr::kSize), t(jsr::kSize);
    EXPECT_FALSE(b.ui.ValidateRecord(rec.data(), t.data()));
    std::vector<std::u16string> texts;
    b.ui.GetDynamicTextList(1034, &texts);
    EXPECT_EQ(texts, std::vector<std::u16string>{u""});
    CDrvDialog dlg(b.ui);
    EXPECT_FALSE(dlg.Init(d.data()));
    EXPECT_EQ(dlg.Show(nullptr, 1), 2);
    EXPECT_EQ(dlg.GetDevmode(d.data()), 0);
  }
  {
    // A library that refuses the default DEVMODE: Load fails, the library stays loaded.
    ::setenv("ZV_UI_STUB_REFUSE", "1", 1);
    Bound b;
    EXPECT_FALSE(b.ui.Load());
    EXPECT_NE(b.ui.Module(), nullptr);
    ::unsetenv("ZV_UI_STUB_REFUSE");
  }
}

// CheckPrintSettings hands the page's settings record to the library and
// writes the file again only when the corrected record differs.
TEST(ArrUiBinding, CheckPrintSettingsWritesBackOnlyAChangedRecord) {
  Bound b;
  ASSERT_TRUE(b.ui.Load());
  b.app.colorDevice = 1;
  b.app.languageFlag = 0;
  const fs::path dir = fs::temp_directory_path() / ("zvcheck" + std::to_string(::getpid()));
  fs::create_directories(dir / "CMB_FOLDER");
  const WorkFolder folder(dir.string());
  auto write = [&](const char* name, const std::vector<uint8_t>& record) {
    std::ofstream f(dir / "CMB_FOLDER" / name, std::ios::binary);
    f.write("ZAVROPrintDriver", 16);
    const char head[4] = {0x11, 0, 0, 0};
    f.write(head, 4);
    f.write(reinterpret_cast<const char*>(record.data()), static_cast<long>(record.size()));
  };
  auto inode = [&](const char* name) {
    struct stat st{};
    ::stat((dir / "CMB_FOLDER" / name).c_str(), &st);
    return st.st_ino;
  };
  // Monochrome on a colour printer comes back as colour with the grey bit:
  // the file is written again. The corrected record, checked once more,
  // comes back as it is: the file stays.
  write("changed.tmp", SourceRecord(1, false, 2, true, 1, 0x60));
  JobSettings js;
  const ino_t before = inode("changed.tmp");
  CPageData changed(js, JobFileNames{u"changed.tmp", u"", u""});
  ASSERT_TRUE(CheckPrintSettings(folder, b.ui, &changed));
  const ino_t corrected = inode("changed.tmp");
  EXPECT_NE(corrected, before);
  ASSERT_TRUE(CheckPrintSettings(folder, b.ui, &changed));
  EXPECT_EQ(inode("changed.tmp"), corrected);
  std::ifstream in(dir / "CMB_FOLDER" / "changed.tmp", std::ios::binary);
  std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
  ASSERT_EQ(file.size(), kSettingsFileSize);
  EXPECT_EQ(le::get16(file.data(), 20 + jsr::kColor), 2);
  EXPECT_FALSE(CheckPrintSettings(folder, b.ui, nullptr));
  CPageData missing(js, JobFileNames{u"missing.tmp", u"", u""});
  EXPECT_FALSE(CheckPrintSettings(folder, b.ui, &missing));

  // The same with the file's bytes held by the caller: the file written
  // again as above and the bytes written handed back; a record that needs
  // no change leaves the file and hands nothing back; bytes too short for
  // the record are refused.
  write("held.tmp", SourceRecord(1, false, 2, true, 1, 0x60));
  std::ifstream heldIn(dir / "CMB_FOLDER" / "held.tmp", std::ios::binary);
  const std::vector<uint8_t> held{std::istreambuf_iterator<char>(heldIn), {}};
  const ino_t heldBefore = inode("held.tmp");
  CPageData heldPage(js, JobFileNames{u"held.tmp", u"", u""});
  std::vector<uint8_t> rewritten;
  ASSERT_TRUE(CheckPrintSettings(folder, b.ui, &heldPage, held, &rewritten));
  EXPECT_NE(inode("held.tmp"), heldBefore);
  EXPECT_EQ(rewritten, file);
  std::ifstream heldAfter(dir / "CMB_FOLDER" / "held.tmp", std::ios::binary);
  EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(heldAfter), {}), file);
  const ino_t heldCorrected = inode("held.tmp");
  std::vector<uint8_t> again;
  ASSERT_TRUE(CheckPrintSettings(folder, b.ui, &heldPage, rewritten, &again));
  EXPECT_EQ(inode("held.tmp"), heldCorrected);
  EXPECT_TRUE(again.empty());
  const std::vector<uint8_t> shortBytes(file.begin(), file.end() - 1);
  EXPECT_FALSE(CheckPrintSettings(folder, b.ui, &heldPage, shortBytes, &again));
  EXPECT_TRUE(again.empty());
  EXPECT_FALSE(CheckPrintSettings(folder, b.ui, &heldPage, held, nullptr));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zv::arr
