// The print dialog and the extended settings dialog on the installed sample
// printer: the arranger runs in this process with the driver's own UI
// library, so the dialogs are built from the library's templates 156 and 157
// and its texts and lists, and the printer answers through the spooler
// client. They are driven by scripted input; what they show is read after
// every step and what they return after OK. Where a case needs a printer
// the sample is not (other bins, no private DEVMODE), a stand-in answers the
// printer's questions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "arrange/app/arranger_app.h"
#include "arrange/app/ext_settings_dlg.h"
#include "arrange/app/job_list_view.h"
#include "arrange/app/orlesk_doc.h"
#include "arrange/app/print_dlg.h"
#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/spool/spool.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/input.h"
#include "platform/window/menu.h"
#include "spool/job_store.h"
#include "spool/tests/tool_run.h"

namespace zv::arr::test {
namespace {

namespace fs = std::filesystem;

constexpr char kPrinter[] = "ZV-P4500";

std::string DriverName() {
  std::u16string name = u"ZV-P4500";
  HANDLE h = nullptr;
  if (!OpenPrinterW(name.data(), &h, nullptr)) return {};
  DWORD need = 0;
  GetPrinterDriverW(h, nullptr, 2, nullptr, 0, &need);
  std::vector<BYTE> info(need ? need : 1);
  std::string out;
  if (need && GetPrinterDriverW(h, nullptr, 2, info.data(), need, &need))
    out = U16ToMb(reinterpret_cast<const DRIVER_INFO_2W*>(info.data())->pName);
  ClosePrinter(h);
  return out;
}

// A printer of our own making: bins, names, colour and whether it has the
// driver's private DEVMODE (whose source mode word it sets).
struct StandInPrinter : PrintDlgPrinter {
  std::vector<uint16_t> bins{263, 257, 258};
  std::vector<std::u16string> names{u"Auto", u"Tray 1", u"Tray 2"};
  bool privateDevmode = true, colour = true;
  uint16_t sourceMode = 0;
  LONG DevmodeSize(const std::u16string&) const override { return privateDevmode ? 7000 : 220; }
  bool ReadDevmode(const std::u16string&, uint8_t* devmode, size_t size) const override {
    std::fill(devmode, devmode + size, 0);
    le::put16(devmode, 2374, sourceMode);
    return true;
  }
  int Bins(const std::u16string&, std::vector<uint16_t>* out) const override {
    *out = bins;
    return int(bins.size());
  }
  int BinNames(const std::u16string&, std::vector<std::u16string>* out) const override {
    *out = names;
    return int(names.size());
  }
  bool IsColorDevice(const std::u16string&) const override { return colour; }
};

std::u16string ItemText(HWND dialog, int id) {
  WCHAR text[64] = {};
  GetDlgItemTextW(dialog, id, text, 64);
  return text;
}
bool Enabled(HWND dialog, int id) {
  HWND h = GetDlgItem(dialog, id);
  return h && IsWindowEnabled(h);
}
std::vector<std::u16string> ComboTexts(HWND dialog, int id) {
  HWND h = GetDlgItem(dialog, id);
  std::vector<std::u16string> out;
  const LRESULT n = SendMessageW(h, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    WCHAR t[64] = {};
    SendMessageW(h, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(t));
    out.push_back(t);
  }
  return out;
}

class PrintDialogs : public ::testing::Test {
 protected:
  // The arranger's start-up on the sample printer, made once for the tests
  // that take the sample as it is installed; with the library's strings
  // file edited first (a run-time list replaced) on a fresh root of its
  // own, which the next start replaces again.
  void Start(const std::function<void(std::string&)>& editStrings = {}) {
    if (app_ && !edited_ && !editStrings) {
      app = app_.get();
      doc = doc_.get();
      doc->OnNewDocument();
      app->Context().languageFlag = languageFlag_;
      return;
    }
    doc_.reset();
    app_.reset();
    ASSERT_TRUE(spl::test::FreshInstalledRoot());
    const fs::path root = std::getenv("ZV_ROOT");
    if (editStrings) {
      for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.path().filename() == "ZVMI4500S.XML") {
          std::ifstream in(e.path(), std::ios::binary);
          std::string text((std::istreambuf_iterator<char>(in)), {});
          in.close();
          editStrings(text);
          std::ofstream(e.path(), std::ios::binary | std::ios::trunc) << text;
        }
    }
    edited_ = bool(editStrings);
    app_ = std::make_unique<COrleskApp>();
    const std::string arg = DriverName() + "," + kPrinter + "," + spl::FileSafeName(spl::StoreUserName());
    ASSERT_EQ(app_->StartUp(arg), COrleskApp::Start::Started) << arg;
    languageFlag_ = app_->Context().languageFlag;
    doc_ = std::make_unique<COrleskDoc>(app_->Context(), &app_->MutableIni());
    doc_->OnNewDocument();
    app = app_.get();
    doc = doc_.get();
  }
  static void TearDownTestSuite() {
    doc_.reset();
    app_.reset();
  }
  void TearDown() override {
    SetInputObserver(nullptr);
    SetModalDialogObserver(nullptr);
    ClearInput();
    TakeWindowEvents();
    if (app) app->Context().languageFlag = languageFlag_;
  }
  // The script's dialog sections given to the dialogs; after every step
  // the observer sees the dialog.
  void Script(const std::string& text, std::function<void(HWND, const InputStep&)> observer = {}) {
    std::vector<InputScript> scripts;
    std::string error;
    ASSERT_TRUE(ParseInputScripts(text, &scripts, &error)) << error;
    for (InputScript& s : scripts) SetDialogInput(std::move(s));
    SetInputObserver(std::move(observer));
  }
  std::unique_ptr<COrleskPrtDlg> PrintDialog(const PrintDlgPrinter* printer = nullptr, uint32_t paper = 9) {
    auto d = std::make_unique<COrleskPrtDlg>(app->Context(), nullptr);
    d->SetPrinterName(u"ZV-P4500");
    d->SetDocument(doc);
    d->SetJobPaperSize(paper);
    d->SetPrinter(printer);
    return d;
  }
  COrleskApp* app = nullptr;
  COrleskDoc* doc = nullptr;

 private:
  static inline std::unique_ptr<COrleskApp> app_;
  static inline std::unique_ptr<COrleskDoc> doc_;
  static inline bool edited_ = false;
  static inline uint32_t languageFlag_ = 0;
};

TEST_F(PrintDialogs, CopiesOutsideOneTo999BecomeOne) {
  Start();
  std::vector<std::u16string> shown;
  Script("dialog 156\nsettext 1016 0\nsettext 1016 1000\nsettext 1016 abc\nsettext 1016 999\nsettext 1016 2\nclick 1\n",
         [&](HWND d, const InputStep&) { shown.push_back(ItemText(d, kPrintCopies)); });
  auto d = PrintDialog();
  ASSERT_EQ(d->DoModal(), 1);
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"1", u"1", u"1", u"999", u"2", u"2"}));
  EXPECT_EQ(d->Settings().copies, 2);
  EXPECT_EQ(d->Settings().collate, 1);
}

TEST_F(PrintDialogs, StartsFromThePrintersDevmodeAndItsBins) {
  Start();
  // The sample: a colour printer with five bins, the printer's choice first.
  std::vector<std::u16string> sources;
  std::u16string name;
  Script("dialog 156\nclick 1\n", [&](HWND d, const InputStep&) {
    sources = ComboTexts(d, kPrintSource);
    name = ItemText(d, kPrintPrinterName);
  });
  auto d = PrintDialog();
  ASSERT_EQ(d->DoModal(), 1);
  EXPECT_EQ(sources, (std::vector<std::u16string>{u"Auto Select", u"Multi-purpose Tray", u"Tray 1", u"Tray 2 (option)",
                                                   u"Manual Feed"}));
  EXPECT_EQ(name, u"ZV-P4500");
  const PrintDialogSettings s = ToPrintDialogSettings(d->Settings());
  EXPECT_EQ(s.paperSource, 263);
  EXPECT_EQ(s.copies, 1);
  EXPECT_EQ(s.collate, 1);
  EXPECT_EQ(s.option1017, 0);
  EXPECT_EQ(s.monochrome, 0);
  EXPECT_EQ(s.option1033, 1);
  EXPECT_EQ(s.option1035 | s.option1036 | s.option1911, 0);
  EXPECT_EQ(s.value1039, 1);
  EXPECT_EQ(s.value1034, 0);  // a colour printer
  EXPECT_EQ(s.value1038 | s.value1041, 0);
  EXPECT_EQ(s.value1824, 1025);
  EXPECT_EQ(s.printValueA, 307);
  EXPECT_EQ(s.printValueB, 0x4000);
  for (auto [block, at728] : {std::pair{&s.block1, 2000u}, {&s.block2, 2070u}}) {
    EXPECT_EQ(le::get32(block->data(), 0), 0x20000u);
    EXPECT_EQ(le::get32(block->data(), 4), 904u);
    EXPECT_EQ(le::get32(block->data(), 728), at728);
  }
  // The printer's other answers, through the stand-in.
  struct Case {
    const char* what;
    bool privateDevmode, colour;
    uint16_t sourceMode;
    std::vector<uint16_t> bins;
    int16_t value1034, value1039, valueA;
    std::vector<std::u16string> shown;
    int32_t source;
  } cases[] = {
      {"a monochrome printer", true, false, 0, {263, 257, 258}, 3, 1, 307, {u"Auto", u"Tray 1", u"Tray 2"}, 263},
      {"a bin above 1000 left out", true, true, 0, {263, 1001, 258}, 0, 1, 307, {u"Auto", u"Tray 2"}, 263},
      {"source mode 2: the first source only", true, true, 2, {263, 257, 258}, 0, 1, 307, {u"Auto"}, 263},
      {"source mode 2 with another source first", true, true, 2, {257, 263, 258}, 0, 1, 307, {u"Auto"}, -1},
      {"no private DEVMODE: the first five defaults", false, true, 0, {263, 257, 258}, 0, 0, 0,
       {u"Auto", u"Tray 1", u"Tray 2"}, 263},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StandInPrinter p;
    p.privateDevmode = c.privateDevmode;
    p.colour = c.colour;
    p.sourceMode = c.sourceMode;
    p.bins = c.bins;
    Script("dialog 156\nclick 1\n", [&](HWND h, const InputStep&) { sources = ComboTexts(h, kPrintSource); });
    auto dlg = PrintDialog(&p);
    ASSERT_EQ(dlg->DoModal(), 1);
    EXPECT_EQ(sources, c.shown);
    EXPECT_EQ(dlg->Settings().value1034, c.value1034);
    EXPECT_EQ(dlg->Settings().value1039, c.value1039);
    EXPECT_EQ(dlg->Settings().printValueA, c.valueA);
    EXPECT_EQ(dlg->Settings().sourceMode, int16_t(c.sourceMode));
    EXPECT_EQ(dlg->Settings().paperSource, c.source);
  }
}

TEST_F(PrintDialogs, MixedPaperPrintsFromThePrintersChoice) {
  Start();
  bool enabled = true;
  std::vector<std::u16string> sources;
  Script("dialog 156\nclick 1\n", [&](HWND d, const InputStep&) {
    enabled = Enabled(d, kPrintSource);
    sources = ComboTexts(d, kPrintSource);
  });
  auto d = PrintDialog(nullptr, kMixedPaper);
  ASSERT_EQ(d->DoModal(), 1);
  EXPECT_FALSE(enabled);
  EXPECT_EQ(sources.size(), 5u);
  EXPECT_EQ(d->Settings().paperSource, 263);
  // One paper: the box takes the choice.
  Script("dialog 156\nchoose 1020 #2\nclick 1\n", [&](HWND h, const InputStep&) { enabled = Enabled(h, kPrintSource); });
  auto one = PrintDialog(nullptr, 9);
  ASSERT_EQ(one->DoModal(), 1);
  EXPECT_TRUE(enabled);
  EXPECT_EQ(one->Settings().paperSource, 258);
}

TEST_F(PrintDialogs, DefaultsKeepTheDriverBlocksAndTheExtendedValues) {
  Start();
  // Without the private DEVMODE the dialog keeps the blocks it was given.
  StandInPrinter p;
  p.privateDevmode = false;
  auto d = PrintDialog(&p);
  PrintDlgBlock& given = d->MutableSettings();
  given.block1[100] = 7;
  given.block3[5] = 9;
  given.value1038 = 50;
  given.option1035 = 1;
  given.value1824 = 77;
  std::vector<std::u16string> copies;
  Script("dialog 156\nclick 1017\nclick 1018\nsettext 1016 5\nchoose 1020 #2\nclick 1019\nclick 1\n",
         [&](HWND h, const InputStep&) { copies.push_back(ItemText(h, kPrintCopies)); });
  ASSERT_EQ(d->DoModal(), 1);
  const PrintDlgBlock& s = d->Settings();
  EXPECT_EQ(copies.back(), u"1");
  EXPECT_EQ(s.copies, 1);
  EXPECT_EQ(s.paperSource, 263);  // the first source
  EXPECT_EQ(s.option1017, 0);
  EXPECT_EQ(s.monochrome, 0);
  EXPECT_EQ(s.block1[100], 7);
  EXPECT_EQ(s.block3[5], 9);
  EXPECT_EQ(s.value1038, 50);
  EXPECT_EQ(s.option1035, 1);
  EXPECT_EQ(s.value1824, 77);
  // The options as checked; a second driver block whose word at 736 is set
  // turns option 1017 off.
  for (uint16_t word736 : {0, 1}) {
    auto o = PrintDialog(&p);
    le::put16(o->MutableSettings().block2.data(), 736, word736);
    Script("dialog 156\nclick 1017\nclick 1018\nclick 1\n");
    ASSERT_EQ(o->DoModal(), 1);
    EXPECT_EQ(o->Settings().option1017, word736 ? 0 : 1) << word736;
    EXPECT_EQ(o->Settings().monochrome, 1);
  }
}

TEST_F(PrintDialogs, NoBinsNoPrint) {
  Start();
  StandInPrinter p;
  p.bins.clear();
  Script("dialog 156\nclick 1\n");
  TakeWindowEvents();
  auto d = PrintDialog(&p);
  EXPECT_EQ(d->DoModal(), 2);
  const std::vector<WindowEvent> events = TakeWindowEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, WindowEvent::MessageBox);
  EXPECT_EQ(U16ToMb(events[0].text), "The job could not be printed.");
  EXPECT_EQ(U16ToMb(events[0].caption), "Job Arranger");
  EXPECT_EQ(events[0].style & 0xF0, UINT(MB_ICONWARNING));
}

TEST_F(PrintDialogs, PrintCommandPrintsOnlyAfterOk) {
  Start();
  // An empty combined job cannot be printed: after OK the print is refused
  // and the message says so; a cancelled dialog prints nothing and says
  // nothing.
  PrintRequest request;
  request.printer = u"ZV-P4500";
  request.paperSize = CommonPaperSize(doc->GetCombinedJob());
  EXPECT_EQ(request.paperSize, 9u);
  struct Case {
    const char* script;
    INT_PTR end;
    size_t messages;
  } cases[] = {{"dialog 156\nsettext 1016 2\nclick 1\n", 1, 1}, {"dialog 156\nclick 2\n", 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Script(c.script);
    TakeWindowEvents();
    EXPECT_EQ(RunPrintDialog(app->Context(), doc, nullptr, request), c.end);
    std::vector<std::string> messages;
    for (const WindowEvent& e : TakeWindowEvents())
      if (e.kind == WindowEvent::MessageBox) messages.push_back(U16ToMb(e.text));
    ASSERT_EQ(messages.size(), c.messages);
    if (c.messages) {
      EXPECT_EQ(messages[0], "The job could not be printed.");
    }
  }
}

TEST_F(PrintDialogs, HelpPagesOfBothDialogs) {
  Start();
  Script("dialog 156\nclick 1043\nclick 1023\nclick 2\n"
         "dialog 157\nclick 1043\nclick 2\n");
  TakeWindowEvents();
  auto d = PrintDialog();
  ASSERT_EQ(d->DoModal(), 2);
  std::vector<std::string> topics;
  for (const WindowEvent& e : TakeWindowEvents())
    if (e.kind == WindowEvent::Help) topics.push_back(U16ToMb(e.text + u"::" + e.caption));
  ASSERT_EQ(topics.size(), 2u);
  // The library's help file, the page and the topic.
  EXPECT_TRUE(topics[0].ends_with("\\HELP\\ZVMIH0409.chm::/html/chap01_3.htm#S-00300-00500-00100")) << topics[0];
  EXPECT_TRUE(topics[1].ends_with("\\HELP\\ZVMIH0409.chm::/html/chap01_3.htm#S-00500-00300-00175")) << topics[1];
}

TEST_F(PrintDialogs, DriverSubDialogsOnlyOnOne) {
  Start();
  // The driver's dialogs open over the print dialog; what they end with
  // decides whether their values are taken.
  for (int end : {2, 1}) {
    SCOPED_TRACE(end);
    std::vector<UINT> opened;
    SetModalDialogObserver([&](HWND, UINT id) { opened.push_back(id); });
    Script("dialog 156\nclick 1022\nclick 1031\nchoose 1020 #1\nclick 1\n"
           "dialog 1236\nend " + std::to_string(end) + "\ndialog 1246\nend " + std::to_string(end) + "\n");
    auto d = PrintDialog();
    ASSERT_EQ(d->DoModal(), 1);
    SetModalDialogObserver(nullptr);
    EXPECT_EQ(opened, (std::vector<UINT>{156, 1236, 1246}));
    EXPECT_EQ(d->Settings().paperSource, 257);  // the choice after the sources were filled again
    // Confirmed: the driver's blocks and values are the dialog's.
    std::vector<uint8_t> dm(7000, 0);
    ASSERT_TRUE(d->DriverDialog() && d->DriverDialog()->GetDevmode(dm.data()));
    const PrintDlgBlock& s = d->Settings();
    if (end == 1) {
      EXPECT_TRUE(std::equal(s.block1.begin(), s.block1.end(), dm.begin() + 400));
      EXPECT_TRUE(std::equal(s.block2.begin(), s.block2.end(), dm.begin() + 1304));
      EXPECT_TRUE(std::equal(s.block3.begin(), s.block3.end(), dm.begin() + 2208));
      EXPECT_EQ(uint32_t(s.value1824), le::get32(dm.data(), 2336));
      EXPECT_EQ(s.printValueA, int16_t(le::get16(dm.data(), 240)));
      EXPECT_EQ(s.sourceMode, int16_t(le::get16(dm.data(), 2374)));
    } else {
      EXPECT_EQ(s.value1824, 1025);
      EXPECT_EQ(s.printValueA, 307);
      EXPECT_EQ(le::get32(s.block2.data(), 728), 2070u);
    }
  }
}

TEST_F(PrintDialogs, ExtendedDialogValueRulesAndDefaults) {
  // The sample's lists give boxes 1038 and 1041 the range 0 to 10; a list
  // that gives no range leaves 0 to 30.
  struct Case {
    const char* list;
    const char16_t* highest;
  } cases[] = {{nullptr, u"10"}, {"30,0", u"30"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list ? c.list : "sample");
    if (c.list) {
      Start([&](std::string& text) {
        text = std::regex_replace(text, std::regex("<h a=\"1040\" w=\"[^\"]*\"/>"),
                                  std::string("<h a=\"1040\" w=\"") + c.list + "\"/>");
      });
    } else {
      Start();
    }
    std::vector<std::u16string> shown;
    Script("dialog 157\nsettext 1038\ntype 1038 123\nsettext 1038 1a\nsettext 1038\nsettext 1038 45\nfocus 1041\n"
           "settext 1041 7\nclick 1\n",
           [&](HWND d, const InputStep&) { shown.push_back(ItemText(d, kExtNumber1038)); });
    COrleskExtDlg ext(app->Context(), doc);
    ext.MutableSettings().value1038 = 50;  // shown as 5
    ext.MutableSettings().value1034 = 0;
    ASSERT_EQ(ext.DoModal(), 1);
    // "1", "12" taken, "123" refused; "1a" refused; empty taken; 45 taken,
    // then brought into the range when the box is left.
    ASSERT_EQ(shown.size(), 8u);
    EXPECT_EQ(shown[0], u"");
    EXPECT_EQ(shown[1], u"12");
    EXPECT_EQ(shown[2], u"12");
    EXPECT_EQ(shown[3], u"");
    EXPECT_EQ(shown[4], u"45");
    EXPECT_EQ(shown[5], c.highest);
    EXPECT_EQ(ext.Settings().value1038, 10 * std::stoi(U16ToMb(c.highest)));
    EXPECT_EQ(ext.Settings().value1041, 70);
  }

  // The lists' texts; value 1034 of 0 is never changed; defaults.
  std::vector<std::u16string> choices;
  Script("dialog 157\nchoose 1034 #2\nchoose 1039 #1\nclick 1036\nclick 1\n",
         [&](HWND d, const InputStep&) { choices = ComboTexts(d, kExtChoice1034); });
  COrleskExtDlg zero(app->Context(), doc);
  zero.MutableSettings().option1033 = 1;
  ASSERT_EQ(zero.DoModal(), 1);
  EXPECT_EQ(choices, (std::vector<std::u16string>{u"0 Auto", u"1 Colour", u"3 Black and white"}));
  EXPECT_EQ(zero.Settings().value1034, 0);
  EXPECT_EQ(zero.Settings().value1039, 0);
  EXPECT_EQ(zero.Settings().option1036, 1);
  for (int16_t before : {1, 3}) {
    Script("dialog 157\nchoose 1034 #0\nclick 1033\nclick 1035\nsettext 1038 4\nsettext 1041 3\nclick 1044\nclick 1\n");
    COrleskExtDlg ext(app->Context(), doc);
    PrintDlgBlock& s = ext.MutableSettings();
    s.value1034 = before;
    s.option1033 = 1;
    s.option1036 = 1;
    s.value1039 = 0;
    ASSERT_EQ(ext.DoModal(), 1);
    EXPECT_EQ(ext.Settings().option1033, 1);
    EXPECT_EQ(ext.Settings().option1035, 0);
    EXPECT_EQ(ext.Settings().option1036, 0);
    EXPECT_EQ(ext.Settings().option1911, 0);
    EXPECT_EQ(ext.Settings().value1038, 0);
    EXPECT_EQ(ext.Settings().value1041, 0);
    EXPECT_EQ(ext.Settings().value1039, 1);
    EXPECT_EQ(ext.Settings().value1034, 3);
  }
}

TEST_F(PrintDialogs, ExtendedDialogEnablingRules) {
  Start();
  // A page with a duplex mode in the combined job.
  JobSettings duplex;
  duplex.paperSize = 9;
  duplex.duplex = 1;
  struct Case {
    const char* what;
    uint32_t languageFlag;
    bool duplexPage;
    uint8_t option1033;
    // 1035, 1036 and 1034 enabled at the start, then after 1033 is clicked.
    std::vector<bool> before, after;
  } cases[] = {
      {"1033 on", 0, false, 1, {true, true, true}, {false, false, false}},
      {"1033 off", 0, true, 0, {false, false, false}, {true, true, true}},
      {"language 8, no duplex page", 8, false, 1, {true, true, true}, {true, false, false}},
      {"language 8 with a duplex page", 8, true, 0, {false, false, false}, {false, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app->Context().languageFlag = c.languageFlag;
    doc->OnNewDocument();
    if (c.duplexPage) doc->GetCombinedJob()->InsertNode(kPageNode, new CPageData(duplex, JobFileNames{}), 0, true);
    std::vector<std::vector<bool>> seen;
    Script("dialog 157\nrender start\nclick 1033\nclick 2\n", [&](HWND d, const InputStep& s) {
      if (s.op != InputStep::End && !(s.op == InputStep::Click && s.control == 2))
        seen.push_back({Enabled(d, kExtOption1035), Enabled(d, kExtOption1036), Enabled(d, kExtChoice1034)});
    });
    COrleskExtDlg ext(app->Context(), doc);
    ext.MutableSettings().option1033 = c.option1033;
    ext.MutableSettings().value1034 = 1;
    ASSERT_EQ(ext.DoModal(), 2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], c.before);
    EXPECT_EQ(seen[1], c.after);
  }
}

}  // namespace
}  // namespace zv::arr::test
