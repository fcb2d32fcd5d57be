// The property sheet: pages made at their first activation, the page
// notifications in order, the sheet kept open by a page, Cancel asked,
// Apply enabled by a page's change, the sheet rendered.
#include "platform/window/propsheet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/gdi/measure.h"
#include "platform/window/controls.h"
#include "platform/window/input.h"
#include "platform/window/render.h"
#include "platform/window/tests/template_writer.h"

namespace propsheet_test {

using zv_window_test::TemplateWriter;

constexpr int kButton = 1101;

// What the pages were told, "<page> <event>", and how they answer.
struct Pages {
  std::vector<std::string> log;
  LONG_PTR applyAnswer[3] = {0, 0, 0};
  int refuseCancel = 0;  // PSN_QUERYCANCEL refused this many times
  bool applyEnabledAfterChange = false;
};
Pages* gPages = nullptr;

INT_PTR PageProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto name = [h] { return std::to_string(int(GetWindowLongPtrW(h, DWLP_USER))); };
  switch (msg) {
    case WM_INITDIALOG: {
      const auto* page = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
      SetWindowLongPtrW(h, DWLP_USER, page->lParam);
      gPages->log.push_back(name() + " init");
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == kButton && HIWORD(wParam) == BN_CLICKED) {
        gPages->log.push_back(name() + " click");
        SendMessageW(GetParent(h), PSM_CHANGED, reinterpret_cast<WPARAM>(h), 0);
        gPages->applyEnabledAfterChange = IsWindowEnabled(GetDlgItem(GetParent(h), ID_APPLY_NOW));
      }
      return TRUE;
    case WM_NOTIFY: {
      const auto* n = reinterpret_cast<const PSHNOTIFY*>(lParam);
      LONG_PTR answer = 0;
      switch (n->hdr.code) {
        case PSN_SETACTIVE: gPages->log.push_back(name() + " setactive"); break;
        case PSN_KILLACTIVE: gPages->log.push_back(name() + " killactive"); break;
        case PSN_APPLY:
          gPages->log.push_back(name() + (n->lParam ? " apply-ok" : " apply"));
          answer = gPages->applyAnswer[GetWindowLongPtrW(h, DWLP_USER)];
          break;
        case PSN_QUERYCANCEL:
          gPages->log.push_back(name() + " querycancel");
          if (gPages->refuseCancel > 0) --gPages->refuseCancel, answer = TRUE;
          break;
        case PSN_RESET: gPages->log.push_back(name() + " reset"); break;
        case PSN_HELP: gPages->log.push_back(name() + " help"); break;
        default: return FALSE;
      }
      SetWindowLongPtrW(h, DWLP_MSGRESULT, answer);
      return TRUE;
    }
  }
  return FALSE;
}

TemplateWriter PageTemplate(const std::u16string& caption) {
  TemplateWriter t;
  t.Header(DS_SETFONT | WS_CHILD | WS_CAPTION, 2, 0, 0, 180, 100, caption);
  t.Item(BS_PUSHBUTTON | WS_TABSTOP, 10, 10, 60, 14, kButton, ATOM_BUTTON, {}, u"Change");
  t.Item(SS_LEFT, 10, 30, 120, 8, 1102, ATOM_STATIC, {}, caption + u" text");
  return t;
}

class PropertySheet : public ::testing::Test {
 protected:
  void SetUp() override {
    zv::SetTextMetricsKind(zv::TextMetricsKind::Fixed);
    zv::ClearInput();
    gPages = &pages_;
    templates_ = {PageTemplate(u"First"), PageTemplate(u"Second"), PageTemplate(u"Third")};
  }
  void TearDown() override {
    zv::ClearInput();
    zv::SetInputObserver(nullptr);
    gPages = nullptr;
  }
  HPROPSHEETPAGE Page(int i, DWORD flags = PSP_DLGINDIRECT) {
    PROPSHEETPAGEW p{};
    p.dwSize = sizeof(p);
    p.dwFlags = flags;
    p.pResource = templates_[size_t(i)].Get();
    p.pfnDlgProc = PageProc;
    p.lParam = i;
    return CreatePropertySheetPageW(&p);
  }
  INT_PTR Run(const char* script, DWORD flags = 0, UINT start = 0) {
    zv::ClearInput();
    std::vector<zv::InputScript> scripts;
    std::string error;
    EXPECT_TRUE(zv::ParseInputScripts(script, &scripts, &error)) << error;
    for (auto& s : scripts) zv::SetDialogInput(s);
    HPROPSHEETPAGE pages[3] = {Page(0), Page(1), Page(2)};
    PROPSHEETHEADERW h{};
    h.dwSize = sizeof(h);
    h.dwFlags = flags;
    h.pszCaption = u"Sheet";
    h.nPages = 3;
    h.nStartPage = start;
    h.phpage = pages;
    return PropertySheetW(&h);
  }
  Pages pages_;
  std::vector<TemplateWriter> templates_;
};

using Log = std::vector<std::string>;

TEST_F(PropertySheet, PagesAreMadeAtTheirFirstActivationAndAppliedInOrder) {
  EXPECT_EQ(1, Run("page 2\npage 1\npage 2\nclick 1\n"));
  // Page 3 was never shown: no window, no WM_INITDIALOG, no PSN_APPLY.
  EXPECT_EQ((Log{"0 init", "0 setactive", "0 killactive", "1 init", "1 setactive", "1 killactive", "0 setactive",
                 "0 killactive", "1 setactive", "1 killactive", "0 apply-ok", "1 apply-ok"}),
            pages_.log);
}

TEST_F(PropertySheet, AClickOnATabShowsItsPage) {
  // Tabs as wide as their titles and a margin (fixed metrics: 6 pixels a
  // character, 16 more): 46, 52 and 46 pixels from the left; the strip is as
  // wide as the page (180 units, 270 pixels), so its centre (135) lies on
  // the third tab.
  EXPECT_EQ(1, Run("click 12320\nclick 1\n"));
  EXPECT_EQ((Log{"0 init", "0 setactive", "0 killactive", "2 init", "2 setactive", "2 killactive", "0 apply-ok",
                 "2 apply-ok"}),
            pages_.log);
}

TEST_F(PropertySheet, TheStartPageIsTheFirstShown) {
  EXPECT_EQ(1, Run("click 1\n", 0, 2));
  EXPECT_EQ((Log{"2 init", "2 setactive", "2 killactive", "2 apply-ok"}), pages_.log);
  pages_.log.clear();
  // A start page past the last is the first.
  EXPECT_EQ(1, Run("click 1\n", 0, 7));
  EXPECT_EQ((Log{"0 init", "0 setactive", "0 killactive", "0 apply-ok"}), pages_.log);
}

TEST_F(PropertySheet, APageThatRefusesItsApplyKeepsTheSheetOpen) {
  struct Case {
    LONG_PTR answer;
    Log log;
  };
  const Case cases[] = {
      // On the page in view: the button clicked afterwards is the second page's.
      {PSNRET_INVALID_NOCHANGEPAGE,
       {"0 init", "0 setactive", "0 killactive", "1 init", "1 setactive", "1 killactive", "0 apply-ok",
        "1 click"}},
      // The refusing page comes into view.
      {PSNRET_INVALID,
       {"0 init", "0 setactive", "0 killactive", "1 init", "1 setactive", "1 killactive", "0 apply-ok",
        "0 setactive", "0 click"}},
  };
  for (const Case& c : cases) {
    pages_ = Pages{};
    pages_.applyAnswer[0] = c.answer;
    // The script runs out after the click: the sheet ends as Cancel without
    // the pages being asked, and nothing was saved.
    EXPECT_EQ(0, Run("page 2\nclick 1\nclick 1101\n")) << c.answer;
    EXPECT_EQ(c.log, pages_.log) << c.answer;
  }
}

TEST_F(PropertySheet, CancelAsksThePageInView) {
  pages_.refuseCancel = 1;
  EXPECT_EQ(0, Run("click 2\nclick 1101\nclick 2\n"));
  EXPECT_EQ((Log{"0 init", "0 setactive", "0 querycancel", "0 click", "0 querycancel", "0 reset"}), pages_.log);
}

// The page in view is reported before it is asked to let go, and once as
// the sheet ends some other way, while its window is still shown.
TEST_F(PropertySheet, ThePageInViewIsReportedBeforeItIsLeft) {
  struct Case {
    const char* script;
    int refuseCancel;
    INT_PTR result;
    Log log;
  };
  const Case cases[] = {
      {"page 2\nclick 1\n", 0, 1,
       {"0 init", "0 setactive", "0 left", "0 killactive", "1 init", "1 setactive", "1 left", "1 killactive",
        "0 apply-ok", "1 apply-ok"}},
      // A refusal keeps the page; it is reported again at the next try.
      {"click 2\nclick 2\n", 1, 0,
       {"0 init", "0 setactive", "0 left", "0 querycancel", "0 left", "0 querycancel", "0 reset"}},
      // The script's end step and a script run out: no button, one report.
      {"page 3\nend 1\n", 0, 0, {"0 init", "0 setactive", "0 left", "0 killactive", "2 init", "2 setactive", "2 left"}},
      {"click 1101\n", 0, 0, {"0 init", "0 setactive", "0 click", "0 left"}},
  };
  zv::SetPropertySheetLeaveObserver([](HWND sheet, int page) {
    HWND shown = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    // Its own window still shown (the sheet itself is hidden once it ended).
    const bool onView = (GetWindowLongPtrW(shown, GWL_STYLE) & WS_VISIBLE) != 0;
    gPages->log.push_back(std::to_string(page) + (onView ? " left" : " left hidden"));
  });
  for (const Case& c : cases) {
    pages_ = Pages{};
    pages_.refuseCancel = c.refuseCancel;
    EXPECT_EQ(c.result, Run(c.script)) << c.script;
    EXPECT_EQ(c.log, pages_.log) << c.script;
  }
  zv::SetPropertySheetLeaveObserver(nullptr);
}

TEST_F(PropertySheet, AChangeEnablesApplyAndApplySaves) {
  std::vector<bool> applyEnabled;
  zv::SetInputObserver([&](HWND sheet, const zv::InputStep&) {
    applyEnabled.push_back(IsWindowEnabled(GetDlgItem(sheet, ID_APPLY_NOW)) != FALSE);
  });
  // Apply before any change does nothing; the change enables it; Apply
  // applies with lParam FALSE and disables it again; Cancel then still
  // answers 1, the Apply having saved.
  EXPECT_EQ(1, Run("click 12321\nclick 1101\nclick 12321\nclick 2\n"));
  EXPECT_TRUE(pages_.applyEnabledAfterChange);
  EXPECT_EQ((std::vector<bool>{false, true, false, false}), applyEnabled);
  EXPECT_EQ((Log{"0 init", "0 setactive", "0 click", "0 killactive", "0 apply", "0 querycancel", "0 reset"}),
            pages_.log);
}

TEST_F(PropertySheet, WithoutApplyNowThereIsNoApplyButton) {
  bool hasApply = true, hasHelp = false;
  zv::SetInputObserver([&](HWND sheet, const zv::InputStep&) {
    hasApply = GetDlgItem(sheet, ID_APPLY_NOW) != nullptr;
    hasHelp = GetDlgItem(sheet, IDHELP) != nullptr;
  });
  EXPECT_EQ(0, Run("click 1101\nclick 9\nclick 2\n", PSH_NOAPPLYNOW | PSH_HASHELP));
  EXPECT_FALSE(hasApply);
  EXPECT_TRUE(hasHelp);
  EXPECT_EQ((Log{"0 init", "0 setactive", "0 click", "0 help", "0 querycancel", "0 reset"}), pages_.log);
}

TEST_F(PropertySheet, BadSheetsAnswerMinusOne) {
  // No input source for the sheet: -1 at once, no page made.
  HPROPSHEETPAGE page = Page(0);
  PROPSHEETHEADERW h{};
  h.dwSize = sizeof(h);
  h.pszCaption = u"Sheet";
  h.nPages = 1;
  h.phpage = &page;
  EXPECT_EQ(-1, PropertySheetW(&h));
  EXPECT_TRUE(pages_.log.empty());
  // A short header, no pages.
  h.dwSize = 40;
  EXPECT_EQ(-1, PropertySheetW(&h));
  h.dwSize = sizeof(h);
  h.nPages = 0;
  EXPECT_EQ(-1, PropertySheetW(&h));
  EXPECT_EQ(-1, PropertySheetW(nullptr));
  // Page descriptions the host cannot take.
  PROPSHEETPAGEW p{};
  p.dwSize = 100;
  p.dwFlags = PSP_DLGINDIRECT;
  p.pResource = templates_[0].Get();
  EXPECT_EQ(nullptr, CreatePropertySheetPageW(&p));
  p.dwSize = sizeof(p);
  p.dwFlags = 0;
  EXPECT_EQ(nullptr, CreatePropertySheetPageW(&p));
  p.dwFlags = PSP_DLGINDIRECT;
  p.pResource = nullptr;
  EXPECT_EQ(nullptr, CreatePropertySheetPageW(&p));
  EXPECT_EQ(nullptr, CreatePropertySheetPageW(nullptr));
}

TEST_F(PropertySheet, PagesDescribedInPlaceAndTheirCallbacks) {
  static std::vector<UINT> calls;
  calls.clear();
  UINT refs = 0;
  PROPSHEETPAGEW p[2]{};
  for (int i = 0; i < 2; ++i) {
    p[i].dwSize = sizeof(PROPSHEETPAGEW);
    p[i].dwFlags = PSP_DLGINDIRECT | PSP_USECALLBACK | PSP_USEREFPARENT | PSP_USETITLE;
    p[i].pResource = templates_[size_t(i)].Get();
    p[i].pfnDlgProc = PageProc;
    p[i].lParam = i;
    p[i].pszTitle = i ? u"Two" : u"One";
    p[i].pcRefParent = &refs;
    p[i].pfnCallback = [](HWND, UINT msg, PROPSHEETPAGEW*) -> UINT {
      calls.push_back(msg);
      return 1;
    };
  }
  std::vector<zv::InputScript> scripts;
  std::string error;
  ASSERT_TRUE(zv::ParseInputScripts("dialog \"Printer Properties\"\nclick 1\n", &scripts, &error));
  zv::SetDialogInput(scripts[0]);
  PROPSHEETHEADERW h{};
  h.dwSize = sizeof(h);
  h.dwFlags = PSH_PROPSHEETPAGE | PSH_PROPTITLE | PSH_USEPSTARTPAGE;
  h.pszCaption = u"Printer";
  h.nPages = 2;
  h.pStartPage = u"Two";
  h.ppsp = p;
  EXPECT_EQ(1, PropertySheetW(&h));
  EXPECT_EQ((Log{"1 init", "1 setactive", "1 killactive", "1 apply-ok"}), pages_.log);
  // Each copy added, the shown one created, both released; the parent's
  // count back where it was.
  EXPECT_EQ((std::vector<UINT>{PSPCB_ADDREF, PSPCB_ADDREF, PSPCB_CREATE, PSPCB_RELEASE, PSPCB_RELEASE}), calls);
  EXPECT_EQ(0u, refs);
}

TEST_F(PropertySheet, TheSheetRendersItsTabsAndThePageInView) {
  const auto dir = std::filesystem::temp_directory_path() / "zv-propsheet-test";
  std::filesystem::create_directories(dir);
  std::vector<std::filesystem::path> files;
  SIZE size{};
  zv::SetInputObserver([&](HWND sheet, const zv::InputStep&) {
    files.push_back(dir / ("step-" + std::to_string(files.size()) + ".png"));
    EXPECT_TRUE(zv::RenderWindowPng(sheet, files.back()));
    RECT r{};
    GetClientRect(sheet, &r);
    size = SIZE{r.right, r.bottom};
  });
  EXPECT_EQ(0, Run("page 2\npage 3\n"));
  ASSERT_EQ(2u, files.size());
  for (const auto& f : files) EXPECT_GT(std::filesystem::file_size(f), 100u);
  // The page (180 x 100 units) under the tabs, the buttons below.
  EXPECT_GT(size.cx, 180);
  EXPECT_GT(size.cy, 100);
  std::filesystem::remove_all(dir);
}

}  // namespace propsheet_test
