// The multiple selection of the views' tree, driven by messages: presses and
// releases with the keys held, drags, rubber bands with their scroll timer
// on the fake clock, a parent that refuses changes, collapsing, the drag
// image. The messages a modal loop of the tree is to see are posted before
// the press that starts it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "arrange/app/multi_tree.h"
#include "platform/window/input.h"
#include "platform/window/controls.h"
#include "platform/window/scroll.h"
#include "platform/window/timer.h"

namespace zv::arr::test {
namespace {

constexpr UINT kShift = 0x4, kCtrl = 0x8;

struct Note {
  UINT code;
  HTREEITEM item;
  bool selecting;
};
std::vector<Note> gNotes;
bool gVeto = false;
int gProbeCount = -1;
CMultiTree* gProbeTree = nullptr;

LRESULT ParentProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NOTIFY) {
    const auto* nm = reinterpret_cast<const NMTREEVIEWW*>(lParam);
    const UINT code = nm->hdr.code;
    if (code == TVN_SELCHANGINGW || code == TVN_SELCHANGEDW || code == TVN_BEGINDRAGW || code == TVN_BEGINRDRAGW) {
      const bool selecting = nm->itemNew.hItem != nullptr;
      gNotes.push_back({code, selecting ? nm->itemNew.hItem : nm->itemOld.hItem, selecting});
      if (code == TVN_SELCHANGINGW && gVeto) return 1;
    } else {
      gNotes.push_back({code, nullptr, false});
    }
    return 0;
  }
  // A probe posted into a modal loop: the selection at that moment.
  if (msg == WM_APP && gProbeTree) gProbeCount = gProbeTree->GetSelectedCount();
  return DefWindowProcW(h, msg, wParam, lParam);
}

struct MultiTreeTest : ::testing::Test {
  void SetUp() override {
    gNotes.clear();
    gVeto = false;
    zv::UseFakeWindowClock(true);
    WNDCLASSW wc{};
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = u"ZvMultiTreeParent";
    RegisterClassW(&wc);
    parent = CreateWindowExW(0, u"ZvMultiTreeParent", u"", 0, 100, 100, 300, 300, nullptr, nullptr, nullptr, nullptr);
    HWND h = CreateWindowExW(0, u"SysTreeView32", u"", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT, 0,
                             0, 200, 200, parent, reinterpret_cast<HMENU>(uintptr_t(1001)), nullptr, nullptr);
    ASSERT_TRUE(tree.Attach(h));
    root = Add(nullptr, u"Combined job");
    job1 = Add(root, u"Job 1");
    p1 = Add(job1, u"Page 1");
    p2 = Add(job1, u"Page 2");
    job2 = Add(root, u"Job 2");
    p3 = Add(job2, u"Page 3");
    p4 = Add(job2, u"Page 4");
    page5 = Add(root, u"Page 5");
    for (HTREEITEM i : {root, job1, job2}) SendMessageW(h, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(i));
    gProbeTree = &tree;
  }
  void TearDown() override {
    gProbeTree = nullptr;
    DestroyWindow(parent);
    UnregisterClassW(u"ZvMultiTreeParent", nullptr);
    zv::UseFakeWindowClock(false);
  }
  HTREEITEM Add(HTREEITEM under, const char16_t* text) {
    TVINSERTSTRUCTW ins{};
    ins.hParent = under ? under : TVI_ROOT;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT;
    ins.item.pszText = const_cast<LPWSTR>(text);
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree.Hwnd(), TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
  }
  // A point on the item's label.
  POINT On(HTREEITEM item) {
    RECT r{};
    EXPECT_TRUE(TreeView_GetItemRect(tree.Hwnd(), item, &r, TRUE));
    return POINT{r.left + 3, (r.top + r.bottom) / 2};
  }
  // Right of every label, in the item's row.
  POINT RightOf(HTREEITEM item) {
    RECT r{};
    EXPECT_TRUE(TreeView_GetItemRect(tree.Hwnd(), item, &r, FALSE));
    return POINT{190, (r.top + r.bottom) / 2};
  }
  void Post(UINT msg, POINT p, UINT flags = 0) {
    PostMessageW(tree.Hwnd(), msg, flags, MAKELPARAM(WORD(p.x), WORD(p.y)));
  }
  // A press whose loop then sees what was posted, ended by a release there.
  void Click(HTREEITEM item, UINT flags = 0, bool left = true) {
    const POINT p = On(item);
    Post(left ? WM_LBUTTONUP : WM_RBUTTONUP, p, flags);
    SendMessageW(tree.Hwnd(), left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN, flags, MAKELPARAM(WORD(p.x), WORD(p.y)));
  }
  std::vector<HTREEITEM> Selected() {
    std::vector<HTREEITEM> v;
    tree.GetSelectedItems(&v);
    return v;
  }
  int Count(UINT code) {
    int n = 0;
    for (const Note& x : gNotes) n += x.code == code ? 1 : 0;
    return n;
  }
  HWND parent = nullptr;
  CMultiTree tree;
  HTREEITEM root{}, job1{}, p1{}, p2{}, job2{}, p3{}, p4{}, page5{};
};

using Items = std::vector<HTREEITEM>;

TEST_F(MultiTreeTest, ClicksWithAndWithoutKeys) {
  Click(p1);
  EXPECT_EQ(Selected(), Items{p1});
  EXPECT_EQ(tree.GetCaret(), p1);
  EXPECT_EQ(tree.GetItemState(p1, TVIS_FOCUSED | TVIS_SELECTED), UINT(TVIS_FOCUSED | TVIS_SELECTED));
  EXPECT_EQ(gNotes.back().code, NM_CLICK);
  // Ctrl toggles one and keeps the rest.
  Click(p3, kCtrl);
  EXPECT_EQ(Selected(), (Items{p1, p3}));
  EXPECT_EQ(tree.GetCaret(), p3);
  Click(p1, kCtrl);
  EXPECT_EQ(Selected(), Items{p3});
  // The toggled item has the caret, selected or not.
  EXPECT_EQ(tree.GetCaret(), p1);
  // Shift: from the anchor (the caret, p1) to the item, the rest deselected;
  // the anchor stays for the next Shift press.
  Click(page5, kShift);
  EXPECT_EQ(Selected(), (Items{p1, p2, job2, p3, p4, page5}));
  EXPECT_EQ(tree.Anchor(), p1);
  EXPECT_EQ(tree.GetCaret(), page5);
  Click(job1, kShift);
  EXPECT_EQ(Selected(), (Items{job1, p1}));
  // Ctrl-Shift adds the range; a plain click clears the anchor.
  Click(p1);
  EXPECT_EQ(tree.Anchor(), nullptr);
  Click(p4, kCtrl);
  EXPECT_EQ(Selected(), (Items{p1, p4}));
  Click(page5, kCtrl | kShift);
  EXPECT_EQ(Selected(), (Items{p1, p4, page5}));
  // Each change of one item is asked and told, with the item in the part
  // that says which way it goes.
  gNotes.clear();
  Click(p4, kCtrl);
  ASSERT_GE(gNotes.size(), 3u);
  EXPECT_EQ(gNotes[0].code, TVN_SELCHANGINGW);
  EXPECT_EQ(gNotes[0].item, p4);
  EXPECT_FALSE(gNotes[0].selecting);
  EXPECT_EQ(gNotes[1].code, TVN_SELCHANGEDW);
  // The keyboard moves nothing.
  SendMessageW(tree.Hwnd(), WM_KEYDOWN, 0x28, 0);
  EXPECT_EQ(tree.GetCaret(), p4);
}

TEST_F(MultiTreeTest, PressOnASelectedItemKeepsTheOthersUntilRelease) {
  Click(p1);
  Click(p2, kCtrl);
  Click(p3, kCtrl);
  // The probe sees the selection while the button is down.
  gProbeCount = -1;
  PostMessageW(parent, WM_APP, 0, 0);
  Click(p2);
  EXPECT_EQ(gProbeCount, 3);
  EXPECT_EQ(Selected(), Items{p2});
  // A drag from a selected item keeps all selected and begins a drag.
  Click(p1, kCtrl);
  Click(p3, kCtrl);
  gNotes.clear();
  const POINT p = On(p2);
  Post(WM_MOUSEMOVE, POINT{p.x + 10, p.y + 1});
  SendMessageW(tree.Hwnd(), WM_LBUTTONDOWN, 0, MAKELPARAM(WORD(p.x), WORD(p.y)));
  EXPECT_EQ(Selected(), (Items{p1, p2, p3}));
  ASSERT_EQ(Count(TVN_BEGINDRAGW), 1);
  EXPECT_EQ(gNotes.back().code, TVN_BEGINDRAGW);
  EXPECT_EQ(gNotes.back().item, p2);
  EXPECT_EQ(Count(NM_CLICK), 0);
  EXPECT_EQ(GetCapture(), nullptr);
  // A move within the drag distance is no drag; a right release is a right
  // click.
  gNotes.clear();
  Post(WM_MOUSEMOVE, POINT{p.x + 4, p.y - 4});
  Click(p2, 0, false);
  EXPECT_EQ(Count(TVN_BEGINRDRAGW), 0);
  EXPECT_EQ(gNotes.back().code, NM_RCLICK);
  // The drag image spans the selected labels.
  HIMAGELIST image = tree.CreateDragImageList(nullptr);
  ASSERT_NE(image, nullptr);
  int cx = 0, cy = 0;
  ImageList_GetIconSize(image, &cx, &cy);
  RECT a{}, c{};
  TreeView_GetItemRect(tree.Hwnd(), p1, &a, TRUE);
  TreeView_GetItemRect(tree.Hwnd(), p3, &c, TRUE);
  EXPECT_EQ(cy, c.bottom - a.top);
  EXPECT_GE(cx, a.right - a.left);
  // Its green background is the mask: drawn on white, no green is left and
  // the items' pictures are.
  std::vector<uint32_t> white(size_t(cx) * cy, 0x00FFFFFFu);
  HBITMAP canvas = CreateBitmap(cx, cy, 1, 32, white.data());
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, canvas);
  EXPECT_TRUE(ImageList_Draw(image, 0, dc, 0, 0, ILD_TRANSPARENT));
  int green = 0, drawn = 0;
  for (int y = 0; y < cy; ++y)
    for (int x = 0; x < cx; ++x) {
      const COLORREF px = GetPixel(dc, x, y);
      green += px == RGB(0, 255, 0);
      drawn += px != RGB(255, 255, 255);
    }
  EXPECT_EQ(green, 0);
  EXPECT_GT(drawn, 0);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(canvas);
  ImageList_Destroy(image);
}

TEST_F(MultiTreeTest, EmptySpaceAndRubberBands) {
  Click(p1);
  Click(p2, kCtrl);
  // Press and release on empty space: with Ctrl nothing changes, without it
  // the selection is cleared.
  const POINT empty = RightOf(p4);
  Post(WM_LBUTTONUP, empty, kCtrl);
  SendMessageW(tree.Hwnd(), WM_LBUTTONDOWN, kCtrl, MAKELPARAM(WORD(empty.x), WORD(empty.y)));
  EXPECT_EQ(Selected(), (Items{p1, p2}));
  Post(WM_LBUTTONUP, empty);
  SendMessageW(tree.Hwnd(), WM_LBUTTONDOWN, 0, MAKELPARAM(WORD(empty.x), WORD(empty.y)));
  EXPECT_TRUE(Selected().empty());
  EXPECT_EQ(gNotes.back().code, NM_CLICK);
  // A band from p1's row to job2's row takes the rows it touches.
  const POINT from = RightOf(p1), to = RightOf(job2);
  Post(WM_MOUSEMOVE, POINT{to.x - 30, to.y});
  Post(WM_LBUTTONUP, POINT{to.x - 30, to.y});
  SendMessageW(tree.Hwnd(), WM_LBUTTONDOWN, 0, MAKELPARAM(WORD(from.x), WORD(from.y)));
  EXPECT_EQ(Selected(), (Items{p1, p2, job2}));
  EXPECT_EQ(GetCapture(), nullptr);
  // With Ctrl the band inverts the items it covers that were selected.
  const POINT a = RightOf(p2), b = RightOf(p3);
  Post(WM_MOUSEMOVE, POINT{b.x - 30, b.y}, kCtrl);
  Post(WM_LBUTTONUP, POINT{b.x - 30, b.y}, kCtrl);
  SendMessageW(tree.Hwnd(), WM_LBUTTONDOWN, kCtrl, MAKELPARAM(WORD(a.x), WORD(a.y)));
  EXPECT_EQ(Selected(), (Items{p1, p3}));
  // Escape during a band deselects everything.
  Post(WM_MOUSEMOVE, POINT{b.x - 30, b.y}, kShift);
  PostMessageW(tree.Hwnd(), WM_KEYDOWN, VK_ESCAPE, 0);
  Post(WM_MOUSEMOVE, POINT{b.x - 30, b.y + 40}, kShift);
  SendMessageW(tree.Hwnd(), WM_LBUTTONDOWN, kShift, MAKELPARAM(WORD(a.x), WORD(a.y)));
  EXPECT_TRUE(Selected().empty());
  // The move after Escape was left in the queue for the program.
  MSG m{};
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_MOUSEMOVE);
}

TEST_F(MultiTreeTest, RubberBandScrollsOnTheTimer) {
  // Four rows in view of the eight.
  MoveWindow(tree.Hwnd(), 0, 0, 200, 64, TRUE);
  const POINT from = RightOf(job1);
  // The cursor below the control: each tick of 75 ms scrolls one row.
  POINT below{150, 80};
  POINT screen = below;
  ClientToScreen(tree.Hwnd(), &screen);
  SetCursorPos(screen.x, screen.y);
  Post(WM_MOUSEMOVE, below);
  zv::PostClockStep(tree.Hwnd(), 75);
  zv::PostClockStep(tree.Hwnd(), 50);
  zv::PostClockStep(tree.Hwnd(), 25);
  Post(WM_LBUTTONUP, below);
  SendMessageW(tree.Hwnd(), WM_LBUTTONDOWN, 0, MAKELPARAM(WORD(from.x), WORD(from.y)));
  // One row for the move, one for each of the two ticks that came due.
  EXPECT_EQ(GetScrollPos(tree.Hwnd(), SB_VERT), 3);
  // The band reached from job1 to the last row in view.
  EXPECT_EQ(Selected(), (Items{job1, p1, p2, job2, p3, p4, page5}));
  EXPECT_EQ(zv::WindowTimerCount(tree.Hwnd()), 0u);
  EXPECT_EQ(tree.Band().right, 0);
}

TEST_F(MultiTreeTest, ScriptedBandsAndDrags) {
  // The same band as a script line played on the top window: press right
  // of job1's label, move below the control, hold 150 ms there (two ticks
  // of the 75 ms timer, each a row further), release.
  MoveWindow(tree.Hwnd(), 0, 0, 200, 64, TRUE);
  auto play = [&](const std::string& text) {
    std::vector<InputScript> s;
    std::string error;
    EXPECT_TRUE(ParseInputScripts(text, &s, &error)) << error;
    for (const auto& step : s[0].steps) EXPECT_TRUE(PerformInputStep(parent, step)) << text;
  };
  const POINT from = RightOf(job1);
  play("band 1001 " + std::to_string(from.x) + "," + std::to_string(from.y) + " 150,80 150\n");
  EXPECT_EQ(GetScrollPos(tree.Hwnd(), SB_VERT), 3);
  EXPECT_EQ(Selected(), (Items{job1, p1, p2, job2, p3, p4, page5}));
  EXPECT_EQ(zv::WindowTimerCount(tree.Hwnd()), 0u);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(gNotes.back().code, NM_CLICK);
  // A drag from a selected label keeps all selected and begins a drag of
  // them: the press, a move beyond the drag distance, the release.
  for (int n = 0; n < 3; ++n) SendMessageW(tree.Hwnd(), WM_VSCROLL, SB_LINEUP, 0);
  gNotes.clear();
  const POINT on = On(p2);
  play("drag 1001 " + std::to_string(on.x) + "," + std::to_string(on.y) + " " + std::to_string(on.x) + "," +
       std::to_string(on.y + 30) + "\n");
  EXPECT_EQ(Selected(), (Items{job1, p1, p2, job2, p3, p4, page5}));
  EXPECT_EQ(Count(TVN_BEGINDRAGW), 1);
}

TEST_F(MultiTreeTest, ARefusingParentKeepsTheSelection) {
  Click(p1);
  gVeto = true;
  Click(p3);
  EXPECT_EQ(Selected(), Items{p1});
  EXPECT_FALSE(tree.SetItemState(p2, TVIS_SELECTED, TVIS_SELECTED));
  EXPECT_FALSE(tree.GetItemState(p2, TVIS_SELECTED));
  Click(p2, kCtrl);
  EXPECT_EQ(Selected(), Items{p1});
  gVeto = false;
  EXPECT_TRUE(tree.SetItemState(p2, TVIS_SELECTED, TVIS_SELECTED));
  EXPECT_EQ(Selected(), (Items{p1, p2}));
}

TEST_F(MultiTreeTest, CollapsingDeselectsThePages) {
  // The caret on a page of an unselected job: no caret afterwards.
  Click(p1);
  Click(p3, kCtrl);
  Click(p1, kCtrl);
  Click(p1, kCtrl);
  ASSERT_EQ(tree.GetCaret(), p1);
  SendMessageW(tree.Hwnd(), TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(job1));
  EXPECT_EQ(Selected(), Items{p3});
  EXPECT_EQ(tree.GetCaret(), nullptr);
  // With the job selected the caret goes to the job.
  Click(job2, kCtrl);
  Click(p3, kCtrl);
  Click(p3, kCtrl);
  ASSERT_EQ(tree.GetCaret(), p3);
  SendMessageW(tree.Hwnd(), TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(job2));
  EXPECT_EQ(Selected(), Items{job2});
  EXPECT_EQ(tree.GetCaret(), job2);
  // A press on the button collapses or expands as usual.
  RECT r{};
  TreeView_GetItemRect(tree.Hwnd(), job1, &r, TRUE);
  SendMessageW(tree.Hwnd(), WM_LBUTTONDOWN, 0, MAKELPARAM(WORD(r.left - 5), WORD(r.top + 4)));
  EXPECT_TRUE(tree.GetItemState(job1, TVIS_EXPANDED));
}

TEST_F(MultiTreeTest, SelectionQueries) {
  tree.SelectItems({job1, p1, p2, job2, p3, p4, page5});
  EXPECT_TRUE(tree.GetItemState(root, TVIS_SELECTED));
  EXPECT_TRUE(tree.AllButRootSelected());
  tree.SelectItems({p1, p2});
  EXPECT_FALSE(tree.GetItemState(root, TVIS_SELECTED));
  EXPECT_FALSE(tree.AllButRootSelected());
  EXPECT_EQ(tree.GetFirstSelectedItem(), p1);
  EXPECT_EQ(tree.GetLastSelectedItem(), p2);
  EXPECT_EQ(tree.GetNextSelectedItem(p1), p2);
  EXPECT_EQ(tree.GetNextSelectedItem(p2), nullptr);
  EXPECT_EQ(tree.GetNextIfSelected(p1), p2);
  EXPECT_EQ(tree.GetPrevIfSelected(p1), nullptr);
  EXPECT_EQ(tree.GetSelectedCount(), 2);
  tree.SelectRange(p4, p2, false);
  EXPECT_EQ(Selected(), (Items{p1, p2, job2, p3, p4}));
  tree.SelectRange(job2, job2, true);
  EXPECT_EQ(Selected(), Items{job2});
  EXPECT_FALSE(tree.SelectChildren(job2, true, false));
  EXPECT_EQ(Selected(), (Items{job2, p3, p4}));
  tree.SelectAllExcept(true, page5);
  EXPECT_FALSE(tree.GetItemState(page5, TVIS_SELECTED));
  tree.SelectAll(false);
  EXPECT_TRUE(Selected().empty());
  EXPECT_TRUE(tree.IsJobItem(job1));
  EXPECT_FALSE(tree.IsJobItem(root));
  EXPECT_TRUE(tree.IsPageItem(page5));
  EXPECT_FALSE(tree.IsPageItem(root));
  EXPECT_FALSE(tree.SetAnchorPage(job1));
  EXPECT_TRUE(tree.SetAnchorPage(p3));
  EXPECT_EQ(tree.Anchor(), p3);
  MoveWindow(tree.Hwnd(), 0, 0, 200, 64, TRUE);
  tree.ScrollToTop(p2);
  EXPECT_EQ(GetScrollPos(tree.Hwnd(), SB_VERT), 3);
  tree.ScrollToTop(reinterpret_cast<HTREEITEM>(intptr_t(-1)));
  EXPECT_EQ(GetScrollPos(tree.Hwnd(), SB_VERT), 3);
}

// Two trees in one parent each take their own control's messages; a tree
// object that goes before its control gives the control its own procedure
// back, and a new object can take the control over again; a control
// destroyed under its object leaves the object without a window.
TEST_F(MultiTreeTest, EachTreeTakesItsOwnControl) {
  HWND h2 = CreateWindowExW(0, u"SysTreeView32", u"", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT, 0,
                            0, 200, 200, parent, reinterpret_cast<HMENU>(uintptr_t(1002)), nullptr, nullptr);
  const auto own = GetWindowLongPtrW(h2, GWLP_WNDPROC);
  auto second = std::make_unique<CMultiTree>();
  ASSERT_TRUE(second->Attach(h2));
  TVINSERTSTRUCTW ins{};
  ins.hParent = TVI_ROOT;
  ins.hInsertAfter = TVI_LAST;
  ins.item.mask = TVIF_TEXT;
  ins.item.pszText = const_cast<LPWSTR>(u"Other");
  const auto other = reinterpret_cast<HTREEITEM>(SendMessageW(h2, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
  auto clickOn = [](HWND h, HTREEITEM item) {
    RECT r{};
    ASSERT_TRUE(TreeView_GetItemRect(h, item, &r, TRUE));
    const LPARAM at = MAKELPARAM(WORD(r.left + 3), WORD((r.top + r.bottom) / 2));
    PostMessageW(h, WM_LBUTTONUP, 0, at);
    SendMessageW(h, WM_LBUTTONDOWN, 0, at);
  };
  Click(p2);
  clickOn(h2, other);
  EXPECT_EQ(Selected(), Items{p2});
  std::vector<HTREEITEM> picked;
  second->GetSelectedItems(&picked);
  EXPECT_EQ(picked, Items{other});

  second.reset();
  EXPECT_EQ(GetWindowLongPtrW(h2, GWLP_WNDPROC), own);
  SendMessageW(h2, WM_KEYDOWN, 0x28, 0);  // no object behind it any more
  second = std::make_unique<CMultiTree>();
  ASSERT_TRUE(second->Attach(h2));
  second->SelectAll(false);
  clickOn(h2, other);
  picked.clear();
  second->GetSelectedItems(&picked);
  EXPECT_EQ(picked, Items{other});
  EXPECT_EQ(Selected(), Items{p2});

  DestroyWindow(h2);
  EXPECT_EQ(second->Hwnd(), nullptr);
  Click(p3);
  EXPECT_EQ(Selected(), Items{p3});
}

}  // namespace
}  // namespace zv::arr::test
