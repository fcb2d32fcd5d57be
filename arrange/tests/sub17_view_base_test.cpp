// The form-view base of both views: selection kinds over a table of
// selections, the move, drag and drop rules, the job selection rule, blank
// pages through a recording document, the 4-pages order, the update
// handlers, tooltips and the control-id display, the form from the UI
// library's template.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "arrange/app/arranger_app.h"
#include "arrange/app/view_base.h"
#include "arrange/engine/page_data.h"
#include "platform/base/strings.h"
#include "platform/window/menu.h"
#include "spool/tests/spool_fixture.h"

namespace zv::arr::test {
namespace {

namespace fs = std::filesystem;

// Records what the view asks and hands back an item of its own.
struct RecordingDocument : IViewDocument {
  CCombinedJob* GetCombinedJob() override { return job; }
  int InsertBlankPage(HTREEITEM parent, HTREEITEM* item, CMultiTree*, uint32_t flags) override {
    calls.push_back({parent, *item, flags});
    if (answer != 0) return answer;
    if (handBack) *item = handBack;
    return 0;
  }
  struct Call {
    HTREEITEM parent, item;
    uint32_t flags;
  };
  std::vector<Call> calls;
  CCombinedJob* job = nullptr;
  HTREEITEM handBack = nullptr;
  int answer = 0;
};

struct TestView : COrleskViewBase {
  TestView(const ArrangerContext& app, IViewDocument* doc, CMultiTree* t, bool layout)
      : COrleskViewBase(app, doc), tree(t), layout(layout) {}
  UINT GetViewTemplateId() const override { return layout ? 102 : 101; }
  bool CanMoveSelection() override { return CanMoveSelectionDefault(); }
  CMultiTree* GetTreeCtrl() override { return tree; }
  HTREEITEM GetRootItem() override { return tree ? tree->GetRootItem() : nullptr; }
  bool IsLayoutView() const override { return layout; }
  CMultiTree* tree;
  bool layout;
};

struct ViewBaseTest : ::testing::Test {
  void SetUp() override {
    parent = CreateTestWindow(nullptr, 400, 400, 0);
    HWND h = CreateWindowExW(0, u"SysTreeView32", u"", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS, 0, 0, 200, 300,
                             parent, reinterpret_cast<HMENU>(uintptr_t(1001)), nullptr, nullptr);
    tree.Attach(h);
    root = Add(nullptr, "root");
    j1 = Add(root, "J1");
    a1 = Add(j1, "a1");
    a2 = Add(j1, "a2");
    j2 = Add(root, "J2");
    b1 = Add(j2, "b1");
    b2 = Add(j2, "b2");
    p3 = Add(root, "P3");
    j3 = Add(root, "J3");
    c1 = Add(j3, "c1");
    p4 = Add(root, "P4");
    for (HTREEITEM i : {root, j1, j2, j3}) SendMessageW(h, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(i));
    doc.job = &job;
  }
  void TearDown() override { DestroyWindow(parent); }
  HTREEITEM Add(HTREEITEM under, const std::string& name) {
    std::u16string text = MbToU16(name);
    TVINSERTSTRUCTW ins{};
    ins.hParent = under ? under : TVI_ROOT;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT;
    ins.item.pszText = text.data();
    HTREEITEM item =
        reinterpret_cast<HTREEITEM>(SendMessageW(tree.Hwnd(), TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
    names[name] = item;
    return item;
  }
  void Select(const std::vector<std::string>& which) {
    tree.SelectAll(false);
    for (const std::string& n : which) tree.SetItemState(names.at(n), TVIS_SELECTED, TVIS_SELECTED);
  }
  void Pages(int n) {
    for (int i = 0; i < n; ++i) job.InsertNode(kPageNode, new CPageData, 0, true);
  }
  HWND parent = nullptr;
  CMultiTree tree;
  CCombinedJob job;
  RecordingDocument doc;
  ArrangerContext app;
  std::map<std::string, HTREEITEM> names;
  HTREEITEM root{}, j1{}, a1{}, a2{}, j2{}, b1{}, b2{}, p3{}, j3{}, c1{}, p4{};
};

TEST_F(ViewBaseTest, SelectionKinds) {
  TestView view(app, &doc, &tree, false);
  struct Case {
    std::vector<std::string> selected;
    int kind;
  } cases[] = {
      {{}, 0},
      {{"root"}, 0},
      {{"J1"}, 1},
      {{"root", "J1"}, 1},
      {{"J1", "J2"}, 2},                    // consecutive siblings
      {{"J1", "a1", "a2", "J2"}, 2},        // with pages of those jobs
      {{"root", "J1", "J2"}, 2},
      {{"J1", "J3"}, 3},                    // not consecutive
      {{"a1"}, 4},
      {{"P3"}, 4},
      {{"J2", "b1", "b2", "P3"}, 5},        // job and a top page, contiguous
      {{"J1", "P3"}, 6},                    // not contiguous
      {{"J1", "b1"}, 8},                    // a page of an unselected job
      {{"J1", "P3", "c1"}, 7},              // that and a top page
      {{"P3", "J3", "c1"}, 5},              // top page rule: the page's job selected
      {{"P3", "P4"}, 6},
      {{"P3", "c1"}, 7},
      {{"a1", "a2"}, 5},                    // job page rule
      {{"a1", "b1"}, 6},                    // pages of two jobs
      {{"a2", "J2"}, 8},                    // a job after the page
      {{"b2", "P3"}, 7},                    // a top page after it
  };
  for (const Case& c : cases) {
    Select(c.selected);
    std::string what;
    for (const auto& s : c.selected) what += s + " ";
    EXPECT_EQ(view.GetSelectionKind(), c.kind) << what;
    EXPECT_EQ(view.IsJobSelection(), c.kind >= 1 && c.kind <= 3) << what;
  }
  EXPECT_EQ(view.ClassifyItem(root), 0);
  EXPECT_EQ(view.ClassifyItem(j1), 1);
  EXPECT_EQ(view.ClassifyItem(a1), 4);
  EXPECT_EQ(view.ClassifyItem(nullptr), 0);
  EXPECT_TRUE(view.IsTopLevelItem(p3));
  EXPECT_FALSE(view.IsTopLevelItem(a1));
  TestView treeless(app, &doc, nullptr, false);
  EXPECT_EQ(treeless.GetSelectionKind(), 0);
  EXPECT_TRUE(treeless.IsTopLevelItem(a1));
  EXPECT_FALSE(treeless.CanMoveSelectionDefault());
}

TEST_F(ViewBaseTest, MovesDragsDropsAndTheJobRule) {
  TestView view(app, &doc, &tree, false);
  Select({"J1", "J2"});
  EXPECT_TRUE(view.CanMoveSelectionDefault());
  EXPECT_TRUE(view.CanDragSelection());
  Select({"J1", "J3"});  // kind 3
  EXPECT_FALSE(view.CanMoveSelectionDefault());
  // Every item after the root selected: no moves.
  Select({"J1", "a1", "a2", "J2", "b1", "b2", "P3", "J3", "c1", "P4"});
  EXPECT_EQ(view.GetSelectionKind(), 5);
  EXPECT_FALSE(view.CanMoveSelectionDefault());
  CommandState s;
  ASSERT_TRUE(view.OnUpdateCommand(32777, &s));
  EXPECT_FALSE(s.enabled);
  // Drop targets: not a selected item, not a child of a selected job that
  // was expanded once.
  Select({"J1"});
  EXPECT_FALSE(view.IsValidDropTarget(j1));
  EXPECT_FALSE(view.IsValidDropTarget(a1));
  EXPECT_TRUE(view.IsValidDropTarget(j2));
  EXPECT_TRUE(view.IsValidDropTarget(b1));
  // A job is selected with the caret when all its pages are.
  Select({"a1", "a2"});
  view.SyncJobSelection(a2);
  EXPECT_TRUE(tree.GetItemState(j1, TVIS_SELECTED));
  EXPECT_EQ(tree.GetCaret(), j1);
  tree.SetItemState(a1, 0, TVIS_SELECTED);
  view.SyncJobSelection(a1);
  EXPECT_FALSE(tree.GetItemState(j1, TVIS_SELECTED));
  Select({"P3"});
  view.SyncJobSelection(p3);
  EXPECT_FALSE(tree.GetItemState(root, TVIS_SELECTED));
}

TEST_F(ViewBaseTest, BlankPages) {
  TestView view(app, &doc, &tree, false);
  Pages(998);
  // One page with the caret: inserted behind it through the document.
  tree.SelectAll(false);
  tree.SetItemState(p3, TVIS_SELECTED | TVIS_FOCUSED, TVIS_SELECTED | TVIS_FOCUSED);
  EXPECT_TRUE(view.CanAddBlankPage());
  EXPECT_EQ(view.AddBlankPage(true), 0);
  ASSERT_EQ(doc.calls.size(), 1u);
  EXPECT_EQ(doc.calls[0].parent, nullptr);
  EXPECT_EQ(doc.calls[0].item, p3);
  EXPECT_EQ(doc.calls[0].flags, kBlankTopLevel | kBlankLandscape);
  // A page in a job: the job's item goes, only the item handed back stays
  // selected (with the caret).
  const HTREEITEM blank = Add(root, "blank");
  doc.handBack = blank;
  tree.SelectAll(false);
  tree.SetItemState(a2, TVIS_SELECTED | TVIS_FOCUSED, TVIS_SELECTED | TVIS_FOCUSED);
  EXPECT_EQ(view.AddBlankPage(false), 0);
  EXPECT_EQ(doc.calls.back().parent, j1);
  EXPECT_EQ(doc.calls.back().flags, kBlankInJob | kBlankPortrait);
  EXPECT_EQ(tree.GetItemState(j1, TVIS_SELECTED), 0u);
  EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageW(tree.Hwnd(), TVM_GETNEXTITEM, TVGN_CHILD,
                                                     reinterpret_cast<LPARAM>(root))),
            j2);
  std::vector<HTREEITEM> sel;
  tree.GetSelectedItems(&sel);
  EXPECT_EQ(sel, std::vector<HTREEITEM>{blank});
  EXPECT_EQ(tree.GetCaret(), blank);
  // More than one selected, nothing selected, the root, the document's
  // error, 999 pages.
  Select({"P3", "P4"});
  EXPECT_EQ(view.AddBlankPage(false), -12);
  EXPECT_FALSE(view.CanAddBlankPage());
  Select({});
  EXPECT_EQ(view.AddBlankPage(false), 0);
  tree.SetItemState(root, TVIS_SELECTED | TVIS_FOCUSED, TVIS_SELECTED | TVIS_FOCUSED);
  EXPECT_EQ(view.AddBlankPage(false), 0);
  tree.SelectAll(false);
  tree.SetItemState(p4, TVIS_SELECTED | TVIS_FOCUSED, TVIS_SELECTED | TVIS_FOCUSED);
  doc.answer = -5;
  EXPECT_EQ(view.AddBlankPage(false), -5);
  Pages(1);
  EXPECT_FALSE(view.CanAddBlankPage());
  EXPECT_EQ(view.AddBlankPage(false), -1);
  CommandState s;
  ASSERT_TRUE(view.OnUpdateCommand(32796, &s));
  EXPECT_FALSE(s.enabled);
  TestView noDocument(app, nullptr, &tree, false);
  EXPECT_EQ(noDocument.AddBlankPage(false), -1);
}

TEST_F(ViewBaseTest, FourPagesOrderAndUpdateHandlers) {
  TestView list(app, &doc, &tree, false), layout(app, &doc, &tree, true);
  auto page = new CPageData;
  page->SetPagesPerSheet(4);
  job.InsertNode(kPageNode, page, 0, true);
  job.SetModified(false);
  // "Rev N Order" on order 0 changes it and marks the job; again on order 2
  // it does not.
  ASSERT_TRUE(list.OnCommand(32810));
  EXPECT_EQ(job.GetFourPageOrderValue(), 2u);
  EXPECT_TRUE(job.IsModified());
  job.SetModified(false);
  ASSERT_TRUE(list.OnCommand(32810));
  EXPECT_FALSE(job.IsModified());
  CommandState s;
  ASSERT_TRUE(list.OnUpdateCommand(32810, &s));
  EXPECT_TRUE(s.enabled);
  EXPECT_TRUE(s.checked);
  ASSERT_TRUE(list.OnUpdateCommand(32809, &s));
  EXPECT_FALSE(s.checked);
  EXPECT_FALSE(list.OnCommand(4711));
  // Selection-dependent commands; rotation and the paper choices only in the
  // layout view; the duplex choice also needs a duplex printer.
  Select({"J1"});
  struct Case {
    UINT id;
    bool list, layout;
  } cases[] = {{32773, true, true},  {32789, true, true},  {32775, true, true},  {32780, false, true},
               {32806, false, true}, {32779, true, true},  {32794, true, true},  {32774, false, false},
               {32782, false, false}, {32783, false, true}, {32784, false, true}};
  for (const Case& c : cases) {
    ASSERT_TRUE(list.OnUpdateCommand(c.id, &s)) << c.id;
    EXPECT_EQ(s.enabled, c.list) << c.id;
    ASSERT_TRUE(layout.OnUpdateCommand(c.id, &s)) << c.id;
    EXPECT_EQ(s.enabled, c.layout) << c.id;
  }
  app.duplexCapable = 1;
  ASSERT_TRUE(layout.OnUpdateCommand(32782, &s));
  EXPECT_TRUE(s.enabled);
  Select({});
  ASSERT_TRUE(list.OnUpdateCommand(32773, &s));
  EXPECT_FALSE(s.enabled);
  EXPECT_FALSE(list.OnUpdateCommand(57600, &s));
  EXPECT_EQ(COrleskViewBase::OnSwallowNotify(), -1);
}

// The form from the UI library's template, its tooltips and the control-id
// display.
TEST(ArrViewBaseForm, TemplateTooltipsAndIds) {
  spl::test::Machine m;
  fs::copy_file(ZV_TEST_UILIB, m.driverFolder / "uilib.so");
  std::ofstream(m.driverFolder / "zv.ini", std::ios::app) << "UserIFModule=uilib.dll\r\n";
  COrleskApp app;
  ASSERT_EQ(app.StartUp("ZV Test Driver,ZV Test,me"), COrleskApp::Start::Started);
  HWND frame = CreateTestWindow(nullptr, 400, 300, 0);
  {
    TestView view(app.Context(), nullptr, nullptr, false);
    ASSERT_TRUE(view.Create(frame, RECT{0, 0, 300, 200}, 59648, 0));
    EXPECT_EQ(GetParent(view.Hwnd()), frame);
    EXPECT_EQ(GetDlgCtrlID(view.Hwnd()), 59648);
    EXPECT_TRUE(IsWindowVisible(view.Hwnd()));
    // Of the template's caption only the border stays: style 0 asks for it.
    EXPECT_EQ(GetWindowLongPtrW(view.Hwnd(), GWL_STYLE) & WS_CAPTION, LONG_PTR(WS_BORDER));
    for (int id : {1001, 1013, 1025, 1026}) EXPECT_NE(GetDlgItem(view.Hwnd(), id), nullptr) << id;
    // Tooltips: the library's text of the control id, in both widths.
    NMTTDISPINFOW w{};
    w.hdr = NMHDR{nullptr, 10005, TTN_NEEDTEXTW};
    SendMessageW(view.Hwnd(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&w));
    EXPECT_EQ(std::u16string(w.lpszText), u"Text 10005");
    NMTTDISPINFOA a{};
    a.hdr = NMHDR{nullptr, reinterpret_cast<UINT_PTR>(GetDlgItem(view.Hwnd(), 1013)), TTN_NEEDTEXTA};
    a.uFlags = TTF_IDISHWND;
    SendMessageW(view.Hwnd(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&a));
    EXPECT_STREQ(a.lpszText, "");  // no text 1013
    // Outside the id display mode a right double click shows nothing.
    TakeWindowEvents();
    SendMessageW(view.Hwnd(), WM_RBUTTONDBLCLK, 0, MAKELPARAM(2, 2));
    EXPECT_TRUE(TakeWindowEvents().empty());
  }
  app.Context().idDisplay = true;
  {
    TestView view(app.Context(), nullptr, nullptr, false);
    ASSERT_TRUE(view.Create(frame, RECT{0, 0, 300, 200}, 59648, WS_CHILD | WS_VISIBLE));
    NMTTDISPINFOW w{};
    w.hdr = NMHDR{nullptr, 1025, TTN_NEEDTEXTW};
    SendMessageW(view.Hwnd(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&w));
    EXPECT_EQ(std::u16string(w.lpszText), u"DialogID = 101  CtrlID = 1025");
    // A point on the form's first control.
    RECT first{};
    GetWindowRect(GetWindow(view.Hwnd(), GW_CHILD), &first);
    POINT at{first.left + 2, first.top + 2};
    ScreenToClient(view.Hwnd(), &at);
    SendMessageW(view.Hwnd(), WM_RBUTTONDBLCLK, 0, MAKELPARAM(at.x, at.y));
    SendMessageW(view.Hwnd(), WM_RBUTTONDBLCLK, 0x4, MAKELPARAM(at.x, at.y));
    const auto events = TakeWindowEvents();
    ASSERT_EQ(events.size(), 2u);
    const int id = GetDlgCtrlID(RealChildWindowFromPoint(view.Hwnd(), at));
    EXPECT_EQ(U16ToMb(events[0].text), "DialogID = 101\nCtrlID = " + std::to_string(id));
    EXPECT_EQ(events[0].kind, WindowEvent::MessageBox);
    std::u16string text(64, u'\0');
    text.resize(size_t(GetWindowTextW(RealChildWindowFromPoint(view.Hwnd(), at), text.data(), 64)));
    EXPECT_EQ(events[1].text, text);
  }
  // A pop-up menu relabelled: commands by their id, pop-ups 10094.
  {
    TestView view(app.Context(), nullptr, nullptr, false);
    HMENU menu = CreatePopupMenu(), sub = CreatePopupMenu();
    AppendMenuW(sub, MF_STRING, 10010, u"inner");
    AppendMenuW(menu, MF_STRING, 10005, u"one");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"more");
    view.RelabelMenu(menu);
    WCHAR buf[64] = {};
    const auto text = [&](HMENU m, int pos) {
      buf[0] = 0;
      GetMenuStringW(m, UINT(pos), buf, 64, MF_BYPOSITION);
      return std::u16string(buf);
    };
    EXPECT_EQ(text(menu, 0), u"Text 10005");
    EXPECT_EQ(text(menu, 1), u"");
    EXPECT_EQ(text(menu, 2), u"Text 10094");
    EXPECT_EQ(text(sub, 0), u"Text 10010");
    DestroyMenu(sub);
    DestroyMenu(menu);
  }
  // No template: no view.
  TestView none(app.Context(), nullptr, nullptr, false);
  struct Missing : TestView {
    using TestView::TestView;
    UINT GetViewTemplateId() const override { return 4711; }
  } missing(app.Context(), nullptr, nullptr, false);
  EXPECT_FALSE(missing.Create(frame, RECT{0, 0, 10, 10}, 1, 0));
  DestroyWindow(frame);
}

}  // namespace
}  // namespace zv::arr::test
