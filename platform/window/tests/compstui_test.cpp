// The common property-sheet UI: the caller's reasons in order, the host's
// callback functions, the start page, the result after OK and after Cancel,
// failures answered at once, and the module found by its system name.
#include "platform/window/compstui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/measure.h"
#include "platform/module/module.h"
#include "platform/window/controls.h"
#include "platform/window/input.h"
#include "platform/window/tests/template_writer.h"

namespace compstui_test {

using zv_window_test::TemplateWriter;

// Holds both what a test asks of the callbacks and what they record. The log is shared by SheetUI
// and PageProc, so it shows the order between them. The -7 values differ from each expected
// result, so a field that was not written shows up.
struct Caller {
  std::vector<std::string> log;
  std::vector<TemplateWriter> templates;
  int pages = 2;
  int startPage = 1;     // -1: none set
  LONG initAnswer = 1;
  LRESULT setResult = -7;  // what SET_RESULT carried
  LPARAM destroyParam = -7;
  bool changeOnInit = false;  // the pages tell the sheet they changed
};
// The window procedure has no parameter for the test's data, so the callbacks reach it here. They
// use it unchecked: it must be set before a sheet runs.
Caller* gCaller = nullptr;

// WM_INITDIALOG passes the page's PROPSHEETPAGEW, whose lParam is the page number SheetUI gave it.
// The number is kept in DWLP_USER because later messages do not carry it.
INT_PTR PageProc(HWND h, UINT msg, WPARAM, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    const auto* p = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
    SetWindowLongPtrW(h, DWLP_USER, p->lParam);
    gCaller->log.push_back("page " + std::to_string(p->lParam) + " made");
    if (gCaller->changeOnInit) SendMessageW(GetParent(h), PSM_CHANGED, reinterpret_cast<WPARAM>(h), 0);
    return TRUE;
  }
  if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == PSN_APPLY) {
    // A page tells the host its result as the driver's pages do.
    auto* info = reinterpret_cast<PROPSHEETUI_INFO*>(GetPropW(GetParent(h), u"test.info"));
    // The property is attached by a test's input observer; until then the lookup gives null and
    // the page reports no result.
    if (info) info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_SET_RESULT, 0, CPSUI_OK);
    gCaller->log.push_back("page " + std::to_string(GetWindowLongPtrW(h, DWLP_USER)) + " applied");
    // A dialog procedure returns a notification's answer through DWLP_MSGRESULT; TRUE only says
    // the message was handled.
    SetWindowLongPtrW(h, DWLP_MSGRESULT, PSNRET_NOERROR);
    return TRUE;
  }
  return FALSE;
}

// Filled in at each SheetUI call. INIT comes before the sheet exists, so the observers find it set
// at their first step.
PROPSHEETUI_INFO* gInfo = nullptr;

// Plays the caller of the sheet: logs each reason, then adds pages, supplies the title or stores
// the result. A value above 0 means success.
LONG SheetUI(PROPSHEETUI_INFO* info, LPARAM lParam) {
  Caller& c = *gCaller;
  gInfo = info;
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
      c.log.push_back("INIT");
      EXPECT_EQ(lParam, info->lParamInit);
      if (c.initAnswer <= 0) return c.initAnswer;
      std::vector<LONG_PTR> handles;
      for (int i = 0; i < c.pages; ++i) {
        PROPSHEETPAGEW p{};
        p.dwSize = sizeof p;
        p.dwFlags = PSP_DLGINDIRECT;
        p.pResource = c.templates[size_t(i)].Get();
        p.pfnDlgProc = PageProc;
        p.lParam = i;
        // The handles are kept because the start page is named by handle, not by index.
        handles.push_back(info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW,
                                                reinterpret_cast<LPARAM>(&p), 0));
        EXPECT_NE(0, handles.back());
      }
      // With no start page set, the sheet opens on the first page added.
      if (c.startPage >= 0) {
        EXPECT_EQ(1, info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_SET_HSTARTPAGE, handles[size_t(c.startPage)],
                                           0));
      }
      // UserData is compared again at DESTROY. Result starts at 0, so a 1 at the end can only come
      // from SET_RESULT.
      info->UserData = 0x77;
      info->Result = 0;
      return 1;
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      c.log.push_back("GET_INFO_HEADER");
      auto* h = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam);
      // Static, because the host uses the pointer after this function has returned.
      static char16_t title[] = u"Printer";
      // This flag has the sheet's title made from the name: "Printer" is shown as "Printer
      // Properties", which the first test's script expects.
      h->Flags = PSUIHDRF_PROPTITLE;
      h->pTitle = title;
      return 1;
    }
    case PROPSHEETUI_REASON_SET_RESULT: {
      c.log.push_back("SET_RESULT");
      auto* r = reinterpret_cast<SETRESULT_INFO*>(lParam);
      c.setResult = r->Result;
      // The host hands info->Result to the caller's DWORD, so without this copy it would stay 0.
      info->Result = ULONG_PTR(r->Result);
      return 1;
    }
    case PROPSHEETUI_REASON_DESTROY:
      c.log.push_back("DESTROY");
      // A refused INIT returns before UserData is set, so there is nothing to compare.
      if (c.initAnswer > 0) {
        EXPECT_EQ(0x77u, info->UserData) << "the caller's data stays with the sheet";
      }
      c.destroyParam = lParam;
      return 1;
  }
  return -1;
}

TemplateWriter Page(const std::u16string& caption) {
  TemplateWriter t;
  t.Header(DS_SETFONT | WS_CHILD, 1, 0, 0, 160, 90, caption);
  t.Item(SS_LEFT, 10, 10, 100, 8, 1102, ATOM_STATIC, {}, caption);
  return t;
}

class CommonSheet : public ::testing::Test {
 protected:
  void SetUp() override {
    zv::SetTextMetricsKind(zv::TextMetricsKind::Fixed);
    zv::ClearInput();
    caller_.templates = {Page(u"One"), Page(u"Two")};
    gCaller = &caller_;
    // The sheet's pages find the host's record through the sheet.
    zv::SetInputObserver(nullptr);
  }
  void TearDown() override {
    zv::ClearInput();
    gCaller = nullptr;
  }
  // Runs a sheet under a script. A null script leaves no input at all, which is how the missing
  // input source is tested.
  LONG Run(const char* script, DWORD* result) {
    zv::ClearInput();
    if (script) {
      std::vector<zv::InputScript> s;
      std::string error;
      EXPECT_TRUE(zv::ParseInputScripts(script, &s, &error)) << error;
      for (auto& one : s) zv::SetDialogInput(one);
    }
    return CommonPropertySheetUIW(nullptr, SheetUI, 0x1234, result);
  }
  Caller caller_;
};

using Log = std::vector<std::string>;

// The start page is index 1, so "page 1 made" comes first. The script's "page 1" counts from one
// and shows index 0, which is made then. Clicking OK (1) applies both in sheet order.
TEST_F(CommonSheet, ReasonsInOrderAndTheResultAfterOk) {
  // The page that applies finds the host through the sheet's property,
  // set once the sheet exists (after the first step).
  zv::SetInputObserver([](HWND sheet, const zv::InputStep&) {
    if (gInfo) SetPropW(sheet, u"test.info", gInfo);
  });
  DWORD result = 99;
  EXPECT_EQ(CPSUI_OK, Run("dialog \"Printer Properties\"\npage 1\nclick 1\n", &result));
  zv::SetInputObserver(nullptr);
  // Page 2 was the start page; both were made, both applied.
  EXPECT_EQ((Log{"INIT", "GET_INFO_HEADER", "page 1 made", "page 0 made", "page 0 applied", "page 1 applied",
                 "SET_RESULT", "DESTROY"}),
            caller_.log);
  EXPECT_EQ(CPSUI_OK, caller_.setResult);
  // DESTROY carries 1 when a result was set and 0 after a plain cancel.
  EXPECT_EQ(1, caller_.destroyParam);
  EXPECT_EQ(1u, result) << "the Result the caller left";
}

// Only page 0 is shown, so page 1 is neither made nor applied. SET_RESULT comes once, from Apply,
// and the closing Cancel leaves the sheet's answer at CPSUI_OK.
TEST_F(CommonSheet, AnApplyIsTheResultEvenWhenCancelFollows) {
  zv::SetInputObserver([](HWND sheet, const zv::InputStep&) {
    if (gInfo) SetPropW(sheet, u"test.info", gInfo);
  });
  // The page reports a change as it is made, so that there is something to apply.
  caller_.changeOnInit = true;
  caller_.startPage = -1;
  DWORD result = 99;
  // A first step hands the pages the host's record (through the observer);
  // Apply tells the caller the result at once, Cancel then adds nothing.
  EXPECT_EQ(CPSUI_OK, Run("key F1\nclick 12321\nclick 2\n", &result));
  zv::SetInputObserver(nullptr);
  EXPECT_EQ((Log{"INIT", "GET_INFO_HEADER", "page 0 made", "page 0 applied", "SET_RESULT", "DESTROY"}), caller_.log);
  EXPECT_EQ(1, caller_.destroyParam);
  EXPECT_EQ(1u, result);
}

// Nothing was applied, so Result keeps the 0 from INIT; the 99 put in beforehand shows that it was
// written.
TEST_F(CommonSheet, CancelSkipsSetResult) {
  DWORD result = 99;
  caller_.startPage = -1;
  EXPECT_EQ(CPSUI_CANCEL, Run("click 2\n", &result));
  EXPECT_EQ((Log{"INIT", "GET_INFO_HEADER", "page 0 made", "DESTROY"}), caller_.log);
  EXPECT_EQ(0, caller_.destroyParam);
  EXPECT_EQ(0u, result);
}

// DESTROY follows INIT in each row, even a refused one. The header is asked for only once pages
// were added, and no page is made when input is missing.
TEST_F(CommonSheet, FailuresAnswerAtOnce) {
  struct Case {
    const char* what;
    LONG initAnswer;
    int pages;
    const char* script;
    Log log;
  };
  const Case cases[] = {
      {"no input source", 1, 2, nullptr, {"INIT", "GET_INFO_HEADER", "DESTROY"}},
      {"INIT refused", -1, 2, "click 1\n", {"INIT", "DESTROY"}},
      {"no page added", 1, 0, "click 1\n", {"INIT", "DESTROY"}},
  };
  for (const Case& c : cases) {
    caller_.log.clear();
    caller_.initAnswer = c.initAnswer;
    caller_.pages = c.pages;
    // Without pages there is no handle to name, so the start page must stay unset.
    caller_.startPage = c.pages ? 0 : -1;
    DWORD result = 99;
    EXPECT_EQ(ERR_CPSUI_GETLASTERROR, Run(c.script, &result)) << c.what;
    EXPECT_EQ(c.log, caller_.log) << c.what;
  }
  EXPECT_EQ(ERR_CPSUI_GETLASTERROR, CommonPropertySheetUIW(nullptr, nullptr, 0, nullptr));
}

TEST_F(CommonSheet, TheHostIsAKnownModule) {
  // By its system name, in any folder, never a file looked for there.
  for (const char16_t* name : {u"compstui.dll", u"COMPSTUI.DLL", u"C:\\Windows\\System32\\compstui.dll",
                               u"D:\\nowhere\\compstui.dll"}) {
    HMODULE m = LoadLibraryW(name);
    ASSERT_NE(m, nullptr) << zv::ModuleErrorText();
    // The module must give out the very function this program links to, not a copy from a library
    // on disk.
    EXPECT_EQ(reinterpret_cast<void*>(&CommonPropertySheetUIW),
              reinterpret_cast<void*>(GetProcAddress(m, "CommonPropertySheetUIW")));
    FreeLibrary(m);
  }
}

}  // namespace compstui_test
