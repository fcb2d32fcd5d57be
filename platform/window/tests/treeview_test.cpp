// The tree control: item handles, the walks, the caret and its
// notifications, expanding, hit tests and geometry, scrolling, deleting,
// label editing, the insertion mark and the drag image; every next-item
// question against the whole visible order made anew, on random trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/gdi/imagelist.h"
#include "platform/window/controls.h"
#include "platform/window/scroll.h"
#include "platform/window/treeview.h"
#include "platform/window/window.h"

namespace treeview_test {

// Drives a real tree window by messages and checks its answers and the notifications that reach
// its parent. TreeFixture builds a small known tree before each test, with ParentProc as the
// parent's window procedure; what it receives lands in gSeen and gEdited, and gVeto and gTakeEdit
// are its replies. These are globals, because a window procedure has no access to the fixture, so
// a test clears gSeen right before the action it examines. The last test drops the fixed tree,
// applies the same random edits to the window and to Model, and compares the two after each edit.
struct Seen {
  UINT code;
  HTREEITEM oldItem, newItem;
  UINT action;
  bool reflected;
};
std::vector<Seen> gSeen;
LRESULT gVeto = 0;        // the parent's answer to TVN_SELCHANGINGW
LRESULT gTakeEdit = 1;    // to TVN_ENDLABELEDITW
std::u16string gEdited;

// Label edit messages carry NMTVDISPINFOW and the others recorded here are read as NMTREEVIEWW, so
// the code is checked through the common NMHDR before the rest of the structure is touched. Label
// edits therefore never appear in gSeen.
LRESULT ParentProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NOTIFY) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    // Zero lets the edit begin; a non-zero answer would refuse it.
    if (hdr->code == TVN_BEGINLABELEDITW) return 0;
    const auto* nm = reinterpret_cast<const NMTREEVIEWW*>(lParam);
    if (nm->hdr.code == TVN_ENDLABELEDITW) {
      const auto* di = reinterpret_cast<const NMTVDISPINFOW*>(lParam);
      // A null text is how the control reports an abandoned edit, and a std::u16string cannot be
      // assigned from null, so a marker text takes its place.
      gEdited = di->item.pszText ? di->item.pszText : u"(cancelled)";
      return gTakeEdit;
    }
    gSeen.push_back({nm->hdr.code, nm->itemOld.hItem, nm->itemNew.hItem, nm->action, false});
    // The message is recorded before it is answered, so a refused selection change still shows in
    // gSeen.
    if (nm->hdr.code == TVN_SELCHANGINGW) return gVeto;
    return 0;
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

struct TreeFixture : ::testing::Test {
  void SetUp() override {
    gSeen.clear();
    gVeto = 0;
    WNDCLASSW wc{};
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = u"ZvTreeParent";
    RegisterClassW(&wc);
    parent = CreateWindowExW(0, u"ZvTreeParent", u"", 0, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    tree = CreateWindowExW(0, u"SysTreeView32", u"", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT, 0, 0,
                           200, 80, parent, reinterpret_cast<HMENU>(uintptr_t(1001)), nullptr, nullptr);
    // root: job1 (p1, p2), page3, job2 (p4)
    root = Add(nullptr, u"Combined");
    job1 = Add(root, u"Job one");
    p1 = Add(job1, u"Page 1");
    p2 = Add(job1, u"Page 2");
    page3 = Add(root, u"Page 3");
    job2 = Add(root, u"Job two");
    p4 = Add(job2, u"Page 4");
    // Expanding has to follow the inserts, as an item without children does not expand. job2 stays
    // collapsed, which leaves six visible rows, with p4 the one hidden item.
    SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root));
    SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(job1));
    // Drops whatever building the tree sent, so that a test counts from zero.
    gSeen.clear();
  }
  void TearDown() override {
    // The tree is a child window and goes with its parent. The class can be unregistered only once
    // no window of it is left.
    DestroyWindow(parent);
    UnregisterClassW(u"ZvTreeParent", nullptr);
  }
  // A null parent stands for the top level. The item's lParam is its running number in order of
  // insertion: root is 1, job1 is 2, job2 is 6. A failed insert uses up a number too, since the
  // count is raised before the message is sent.
  HTREEITEM Add(HTREEITEM under, const char16_t* text, HTREEITEM after = TVI_LAST) {
    TVINSERTSTRUCTW ins{};
    ins.hParent = under ? under : TVI_ROOT;
    ins.hInsertAfter = after;
    ins.item.mask = TVIF_TEXT | TVIF_PARAM;
    ins.item.pszText = const_cast<LPWSTR>(text);
    ins.item.lParam = LPARAM(++count);
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
  }
  // The item may be left out for the kinds that do not start from one, such as the root, the caret
  // or the first visible row.
  HTREEITEM Next(UINT code, HTREEITEM item = nullptr) {
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
  }
  // The mask picks the bits returned. A deleted handle gives 0, the same as an item with none of
  // those bits set.
  UINT State(HTREEITEM item, UINT mask = 0xFFFF) { return UINT(SendMessageW(tree, TVM_GETITEMSTATE, WPARAM(item), mask)); }
  // The message fills in the flags and the item in the structure it is given, so the answer is
  // read from there and not from the result.
  TVHITTESTINFO Hit(int x, int y) {
    TVHITTESTINFO hit{POINT{x, y}, 0, nullptr};
    SendMessageW(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    return hit;
  }
  // With label true the rectangle covers the text only, otherwise the whole row. An item without a
  // rectangle fails the test here, so hidden items are asked through TreeView_GetItemRect
  // directly.
  RECT ItemRect(HTREEITEM item, bool label) {
    RECT r{};
    EXPECT_TRUE(TreeView_GetItemRect(tree, item, &r, label));
    return r;
  }
  HWND parent = nullptr, tree = nullptr;
  HTREEITEM root{}, job1{}, p1{}, p2{}, page3{}, job2{}, p4{};
  int count = 0;
};

TEST_F(TreeFixture, WalksInVisibleOrder) {
  EXPECT_EQ(Next(TVGN_ROOT), root);
  EXPECT_EQ(Next(TVGN_CHILD, root), job1);
  EXPECT_EQ(Next(TVGN_NEXT, job1), page3);
  EXPECT_EQ(Next(TVGN_PREVIOUS, page3), job1);
  EXPECT_EQ(Next(TVGN_PARENT, p2), job1);
  EXPECT_EQ(Next(TVGN_PARENT, root), nullptr);
  std::vector<HTREEITEM> visible;
  // Following the next visible item from the root ends with null after the last row, so the loop
  // collects the whole visible order.
  for (HTREEITEM i = root; i; i = Next(TVGN_NEXTVISIBLE, i)) visible.push_back(i);
  // job2 is collapsed: p4 is not in the walk.
  EXPECT_EQ(visible, (std::vector<HTREEITEM>{root, job1, p1, p2, page3, job2}));
  // p4 has no place in the visible order while job2 is collapsed, so there is nothing to step
  // from.
  EXPECT_EQ(Next(TVGN_NEXTVISIBLE, p4), nullptr);
  EXPECT_EQ(Next(TVGN_PREVIOUSVISIBLE, p1), job1);
  EXPECT_EQ(Next(TVGN_LASTVISIBLE), job2);
  // The count includes hidden items: six visible ones and p4.
  EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 7);
  // Inserting first and after a sibling; a sibling that is not one fails.
  HTREEITEM first = Add(job1, u"Page 0", TVI_FIRST);
  EXPECT_EQ(Next(TVGN_CHILD, job1), first);
  HTREEITEM mid = Add(job1, u"Page 1a", p1);
  EXPECT_EQ(Next(TVGN_NEXT, p1), mid);
  // p4 is a child of job2, so it cannot be the sibling to insert after under job1; the insert
  // gives null and adds nothing.
  EXPECT_EQ(Add(job1, u"x", p4), nullptr);
  // Handles are keys: after a delete they stay dead, and new ones differ.
  EXPECT_TRUE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(mid)));
  EXPECT_EQ(State(mid), 0u);
  EXPECT_EQ(Next(TVGN_NEXT, mid), nullptr);
  HTREEITEM again = Add(job1, u"again");
  EXPECT_NE(again, mid);
  // Handles grow with each insert, so a stale one cannot come to mean a later item.
  EXPECT_GT(reinterpret_cast<uintptr_t>(again), reinterpret_cast<uintptr_t>(mid));
  TVITEMW it{};
  it.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN;
  it.hItem = job1;
  WCHAR buf[32] = {};
  it.pszText = buf;
  it.cchTextMax = 32;
  ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)));
  EXPECT_EQ(std::u16string(buf), u"Job one");
  // job1 was the second item added, so its lParam is 2.
  EXPECT_EQ(it.lParam, 2);
  EXPECT_EQ(it.cChildren, 1);
}

TEST_F(TreeFixture, CaretSelectionNotifiesAndCanBeRefused) {
  ASSERT_TRUE(SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(p1)));
  EXPECT_EQ(Next(TVGN_CARET), p1);
  EXPECT_EQ(State(p1, TVIS_SELECTED), TVIS_SELECTED);
  // An accepted move sends exactly two messages, the question first and the result after it.
  ASSERT_EQ(gSeen.size(), 2u);
  EXPECT_EQ(gSeen[0].code, TVN_SELCHANGINGW);
  EXPECT_EQ(gSeen[0].newItem, p1);
  EXPECT_EQ(gSeen[1].code, TVN_SELCHANGEDW);
  // The old caret item is deselected when the caret moves.
  SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(p2));
  EXPECT_EQ(State(p1, TVIS_SELECTED), 0u);
  EXPECT_EQ(gSeen.back().oldItem, p1);
  // A parent that answers non-zero keeps the caret.
  gVeto = 1;
  // The refusal shows in the message's result as well as in the unmoved caret.
  EXPECT_FALSE(SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(page3)));
  EXPECT_EQ(Next(TVGN_CARET), p2);
  EXPECT_EQ(State(page3, TVIS_SELECTED), 0u);
  gVeto = 0;
  // The selected state set directly changes nothing else.
  TVITEMW it{};
  it.mask = TVIF_STATE;
  it.hItem = page3;
  it.state = TVIS_SELECTED;
  it.stateMask = TVIS_SELECTED;
  gSeen.clear();
  SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
  // page3 now has the selected bit while p2 remains the caret: the bit and the caret are kept
  // apart, and only TVM_SELECTITEM moves the caret.
  EXPECT_EQ(State(page3, TVIS_SELECTED), TVIS_SELECTED);
  EXPECT_EQ(Next(TVGN_CARET), p2);
  EXPECT_TRUE(gSeen.empty());
  // No item: no caret, the old one deselected.
  SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, 0);
  EXPECT_EQ(Next(TVGN_CARET), nullptr);
  EXPECT_EQ(State(p2, TVIS_SELECTED), 0u);
}

WNDPROC gTreeBase = nullptr;
std::vector<UINT> gReflected;
// Stands in front of the tree's own procedure and records the notifications sent back to the tree
// as OCM_NOTIFY. ParentProc does not pass any on, so what arrives here comes from the control's
// side. Other messages, and notifications not refused here, go on to gTreeBase.
LRESULT ReflectProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == OCM_NOTIFY) {
    gReflected.push_back(reinterpret_cast<const NMHDR*>(lParam)->code);
    // The control refuses to expand job2 itself.
    const auto* nm = reinterpret_cast<const NMTREEVIEWW*>(lParam);
    // The lParam 6 is job2's number from Add, the sixth item inserted. A non-zero answer stops the
    // expanding.
    if (nm->hdr.code == TVN_ITEMEXPANDINGW && nm->itemNew.lParam == 6) return 1;
  }
  return CallWindowProcW(gTreeBase, h, msg, wParam, lParam);
}

TEST_F(TreeFixture, ExpandingIsReflectedAndCollapsingTakesTheCaret) {
  SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(p2));
  gSeen.clear();
  gReflected.clear();
  // The former procedure must be kept before a message is sent, as ReflectProc hands on through
  // it.
  gTreeBase = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(tree, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ReflectProc)));
  EXPECT_FALSE(SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(job2)));
  EXPECT_EQ(State(job2, TVIS_EXPANDED), 0u);
  // Only the question is reflected: after a refusal no TVN_ITEMEXPANDEDW follows.
  EXPECT_EQ(gReflected, std::vector<UINT>{TVN_ITEMEXPANDINGW});
  // With the old procedure back, job2 is no longer refused, which the toggles at the end of this
  // test need.
  SetWindowLongPtrW(tree, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gTreeBase));
  gSeen.clear();
  ASSERT_TRUE(SendMessageW(tree, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(job1)));
  EXPECT_EQ(State(job1, TVIS_EXPANDED | TVIS_EXPANDEDONCE), UINT(TVIS_EXPANDEDONCE));
  // The caret was on p2, which the collapse hides, so it moves up to the collapsed item.
  EXPECT_EQ(Next(TVGN_CARET), job1);
  // Only the first and last messages are pinned down, because the caret's move may send its own
  // between them.
  ASSERT_GE(gSeen.size(), 2u);
  EXPECT_EQ(gSeen.front().code, TVN_ITEMEXPANDINGW);
  EXPECT_EQ(gSeen.front().action, TVE_COLLAPSE);
  EXPECT_EQ(gSeen.back().code, TVN_ITEMEXPANDEDW);
  // An item without children does not expand; job2 expands once and keeps
  // the mark after collapsing.
  EXPECT_FALSE(SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(page3)));
  // The refused attempt left no mark: expanded-once is set by a real expansion only.
  EXPECT_EQ(State(job2, TVIS_EXPANDEDONCE), 0u);
  SendMessageW(tree, TVM_EXPAND, TVE_TOGGLE, reinterpret_cast<LPARAM>(job2));
  SendMessageW(tree, TVM_EXPAND, TVE_TOGGLE, reinterpret_cast<LPARAM>(job2));
  EXPECT_EQ(State(job2, TVIS_EXPANDED | TVIS_EXPANDEDONCE), UINT(TVIS_EXPANDEDONCE));
}

TEST_F(TreeFixture, HitTestsAndGeometry) {
  // Rows of 16; the root at depth 0 starts at 19 (lines at root), job1 at 38.
  EXPECT_EQ(SendMessageW(tree, TVM_GETITEMHEIGHT, 0, 0), 16);
  const RECT row = ItemRect(job1, false);
  // job1 is the second row, so it spans 16 to 32. The row rectangle reaches the client's right
  // edge at 200, whatever the label's width.
  EXPECT_EQ(row.top, 16);
  EXPECT_EQ(row.bottom, 32);
  EXPECT_EQ(row.right, 200);
  const RECT label = ItemRect(job1, true);
  EXPECT_EQ(label.left, 38);
  EXPECT_GT(label.right, label.left + 4);
  // With rows of 16, y 20 falls in row 1 (job1) and y 36 in row 2 (p1). At x 25 job1 has its
  // button, between 19 and 38, while for the deeper p1 the same place is still indent. The points
  // at -1, 80 and 250 lie outside the 200 by 80 client.
  struct Case {
    int x, y;
    UINT flags;
    HTREEITEM item;
  } cases[] = {
      {5, 20, TVHT_ONITEMINDENT, job1},      {25, 20, TVHT_ONITEMBUTTON, job1},
      {25, 36, TVHT_ONITEMINDENT, p1},       {40, 20, TVHT_ONITEMLABEL, job1},
      {190, 20, TVHT_ONITEMRIGHT, job1},
      {40, -1, TVHT_ABOVE, nullptr},         {40, 80, TVHT_BELOW, nullptr},
      {250, 20, TVHT_TORIGHT, nullptr},
  };
  for (const Case& c : cases) {
    const TVHITTESTINFO hit = Hit(c.x, c.y);
    EXPECT_EQ(hit.flags, c.flags) << c.x << "," << c.y;
    EXPECT_EQ(hit.hItem, c.item) << c.x << "," << c.y;
  }
  // An item inside a collapsed one has no rectangle.
  RECT r{};
  EXPECT_FALSE(TreeView_GetItemRect(tree, p4, &r, FALSE));
  // A normal image list widens the item by its images.
  HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR24, 1, 0);
  SendMessageW(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
  // The 16 pixel image goes before the text, so the label moves from 38 to 54 and x 45 falls on
  // the icon.
  EXPECT_EQ(ItemRect(job1, true).left, 54);
  EXPECT_EQ(Hit(45, 20).flags, TVHT_ONITEMICON);
  // The list is taken from the tree before it is destroyed, as the tree would otherwise still hold
  // its handle. It also puts the label back at 38, which the press at x 40 below relies on.
  SendMessageW(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, 0);
  ImageList_Destroy(images);
  // A press on the button toggles, on the label moves the caret; below the
  // last row is nowhere.
  SendMessageW(tree, WM_LBUTTONDOWN, 0, MAKELPARAM(25, 20));
  EXPECT_EQ(State(job1, TVIS_EXPANDED), 0u);
  // Collapsing job1 leaves four rows, which end at 64, so y 70 is inside the client but under the
  // last row.
  EXPECT_EQ(Hit(40, 70).flags, TVHT_NOWHERE);
  EXPECT_EQ(Hit(40, 70).hItem, nullptr);
  // With p1 and p2 hidden, y 36 is row 2 and now belongs to page3.
  SendMessageW(tree, WM_LBUTTONDOWN, 0, MAKELPARAM(40, 36));
  EXPECT_EQ(Next(TVGN_CARET), page3);
}

TEST_F(TreeFixture, ScrollingMovesTheFirstVisibleRow) {
  // 80 high: 5 rows of the 6 fit; one row down at most.
  SendMessageW(tree, WM_VSCROLL, SB_LINEDOWN, 0);
  SendMessageW(tree, WM_VSCROLL, SB_LINEDOWN, 0);
  // Two steps down were sent but the position stops at 1, the six rows less the five that fit.
  EXPECT_EQ(GetScrollPos(tree, SB_VERT), 1);
  EXPECT_EQ(Next(TVGN_FIRSTVISIBLE), job1);
  EXPECT_EQ(ItemRect(job1, false).top, 0);
  EXPECT_EQ(Hit(40, 4).hItem, job1);
  SendMessageW(tree, WM_VSCROLL, SB_LINEUP, 0);
  EXPECT_EQ(GetScrollPos(tree, SB_VERT), 0);
  SendMessageW(tree, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, reinterpret_cast<LPARAM>(p1));
  // p1 is row 2, one further than stepping by lines went, and it is still expected at the top when
  // asked for by item.
  EXPECT_EQ(Next(TVGN_FIRSTVISIBLE), p1);
  SendMessageW(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(root));
  EXPECT_EQ(GetScrollPos(tree, SB_VERT), 0);
  // Nothing reaches past 200 pixels: no horizontal scrolling.
  SendMessageW(tree, WM_HSCROLL, SB_LINERIGHT, 0);
  EXPECT_EQ(GetScrollPos(tree, SB_HORZ), 0);
}

TEST_F(TreeFixture, DeleteLabelEditInsertMarkAndDragImage) {
  SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(p1));
  gSeen.clear();
  EXPECT_TRUE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(job1)));
  // Each item told, children first; the caret went with them.
  ASSERT_EQ(gSeen.size(), 3u);
  EXPECT_EQ(gSeen[0].oldItem, p2);
  EXPECT_EQ(gSeen[2].oldItem, job1);
  EXPECT_EQ(Next(TVGN_CARET), nullptr);
  EXPECT_EQ(Next(TVGN_CHILD, root), page3);

  HWND edit = reinterpret_cast<HWND>(SendMessageW(tree, TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(page3)));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(tree, TVM_GETEDITCONTROL, 0, 0)), edit);
  SetWindowTextW(edit, u"Page three");
  // FALSE ends the edit keeping the text. The parent is asked through TVN_ENDLABELEDITW, and the
  // new label is stored because gTakeEdit is 1.
  EXPECT_TRUE(SendMessageW(tree, TVM_ENDEDITLABELNOW, FALSE, 0));
  EXPECT_EQ(gEdited, u"Page three");
  EXPECT_FALSE(IsWindow(edit));
  WCHAR buf[32] = {};
  TVITEMW it{};
  it.mask = TVIF_TEXT;
  it.hItem = page3;
  it.pszText = buf;
  it.cchTextMax = 32;
  SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
  EXPECT_EQ(std::u16string(buf), u"Page three");
  edit = reinterpret_cast<HWND>(SendMessageW(tree, TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(page3)));
  // TRUE abandons the edit, so the parent gets a null text, recorded as the marker.
  SendMessageW(tree, TVM_ENDEDITLABELNOW, TRUE, 0);
  EXPECT_EQ(gEdited, u"(cancelled)");

  bool after = false;
  // The first argument says on which side of the item the mark lies: TRUE is after it.
  EXPECT_TRUE(SendMessageW(tree, TVM_SETINSERTMARK, TRUE, reinterpret_cast<LPARAM>(job2)));
  EXPECT_EQ(zv::TreeInsertMark(tree, &after), job2);
  EXPECT_TRUE(after);
  SendMessageW(tree, TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(job2));
  EXPECT_EQ(State(job2, TVIS_DROPHILITED), TVIS_DROPHILITED);
  EXPECT_EQ(Next(TVGN_DROPHILITE), job2);

  // The image is the size of the item's label, one row high. The list belongs to the caller, who
  // destroys it.
  auto images = reinterpret_cast<HIMAGELIST>(SendMessageW(tree, TVM_CREATEDRAGIMAGE, 0, reinterpret_cast<LPARAM>(job2)));
  ASSERT_NE(images, nullptr);
  int cx = 0, cy = 0;
  ASSERT_TRUE(ImageList_GetIconSize(images, &cx, &cy));
  const RECT label = ItemRect(job2, true);
  EXPECT_EQ(cx, label.right - label.left);
  EXPECT_EQ(cy, 16);
  EXPECT_EQ(ImageList_GetImageCount(images), 1);
  ImageList_Destroy(images);
  // Deleting all.
  EXPECT_TRUE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)));
  EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 0);
  // The mark was on job2 and goes when that item is deleted.
  EXPECT_EQ(zv::TreeInsertMark(tree, nullptr), nullptr);
}

// The tree as the test keeps it, and each next-item question answered the
// plain way: the whole visible order made anew for every question.
struct Model {
  struct Node {
    HTREEITEM parent = nullptr;
    std::vector<HTREEITEM> kids;
    bool expanded = false;
    // Below zero the item's kids decide whether it has children; 0 or 1, set through
    // TVIF_CHILDREN, overrides them.
    int children = -1;
  };
  std::map<HTREEITEM, Node> nodes;
  std::vector<HTREEITEM> roots;
  HTREEITEM caret = nullptr, drop = nullptr;

  // Gives the live list, so inserting into it or erasing from it changes the model. The parent
  // must be a known item or null for the top level.
  std::vector<HTREEITEM>& Level(HTREEITEM parent) { return parent ? nodes.at(parent).kids : roots; }
  bool HasChildren(HTREEITEM k) const {
    const Node& n = nodes.at(k);
    return n.children >= 0 ? n.children > 0 : !n.kids.empty();
  }
  // Parents come before their children, and collapsed branches are skipped. Only the expanded
  // state counts here, not the children flag, which matters just for whether TVM_EXPAND acts.
  void Walk(const std::vector<HTREEITEM>& level, std::vector<HTREEITEM>* out) const {
    for (HTREEITEM k : level) {
      out->push_back(k);
      if (nodes.at(k).expanded) Walk(nodes.at(k).kids, out);
    }
  }
  std::vector<HTREEITEM> Visible() const {
    std::vector<HTREEITEM> v;
    Walk(roots, &v);
    return v;
  }
  // Looks at the ancestors alone: a collapsed item under expanded ones is itself visible.
  bool InsideCollapsed(HTREEITEM k) const {
    for (HTREEITEM p = nodes.at(k).parent; p; p = nodes.at(p).parent)
      if (!nodes.at(p).expanded) return true;
    return false;
  }
  // An item is not inside itself, so callers that mean the whole branch test the item separately.
  bool Inside(HTREEITEM ancestor, HTREEITEM k) const {
    for (HTREEITEM p = nodes.at(k).parent; p; p = nodes.at(p).parent)
      if (p == ancestor) return true;
    return false;
  }
  void Erase(HTREEITEM k) {
    // Goes over a copy, because each inner call removes its item from this very list.
    for (HTREEITEM c : std::vector<HTREEITEM>(nodes.at(k).kids)) Erase(c);
    // The parent is looked up here, so the item must leave its level before its node is erased.
    std::erase(Level(nodes.at(k).parent), k);
    nodes.erase(k);
    if (caret == k) caret = nullptr;
    if (drop == k) drop = nullptr;
  }
  // Kinds that need no starting item are settled first. After that a null or deleted item gets
  // null, before its node is looked up.
  HTREEITEM Answer(UINT code, HTREEITEM k, int scroll) const {
    const std::vector<HTREEITEM> v = Visible();
    switch (code) {
      case TVGN_ROOT: return roots.empty() ? nullptr : roots.front();
      case TVGN_CARET: return caret;
      case TVGN_DROPHILITE: return drop;
      // The position is held within the rows, for example position 5 with three rows gives the
      // last, index 2. The empty case goes first because the clamp needs at least one row.
      case TVGN_FIRSTVISIBLE: return v.empty() ? nullptr : v[size_t(std::clamp(scroll, 0, int(v.size()) - 1))];
      case TVGN_LASTVISIBLE: return v.empty() ? nullptr : v.back();
    }
    if (!nodes.count(k)) return nullptr;
    const Node& n = nodes.at(k);
    switch (code) {
      case TVGN_PARENT: return n.parent;
      case TVGN_CHILD: return n.kids.empty() ? nullptr : n.kids.front();
      case TVGN_NEXT:
      case TVGN_PREVIOUS: {
        const auto& level = n.parent ? nodes.at(n.parent).kids : roots;
        auto pos = std::find(level.begin(), level.end(), k);
        if (code == TVGN_NEXT) return pos + 1 < level.end() ? *(pos + 1) : nullptr;
        return pos > level.begin() ? *(pos - 1) : nullptr;
      }
      case TVGN_NEXTVISIBLE:
      case TVGN_PREVIOUSVISIBLE: {
        // A hidden item is not in v, so the search would give the end, and the step back from
        // there would wrongly answer with the last row.
        if (InsideCollapsed(k)) return nullptr;
        auto pos = std::find(v.begin(), v.end(), k);
        if (code == TVGN_NEXTVISIBLE) return pos + 1 < v.end() ? *(pos + 1) : nullptr;
        return pos > v.begin() ? *(pos - 1) : nullptr;
      }
    }
    return nullptr;
  }
};

// Random trees, random expanded states and edits (inserts anywhere,
// deletes, expanding and collapsing by message and by state, the children
// flag, the caret, the drop highlight, scrolling): after every edit, every
// next-item kind for every item, a deleted one and none, the rows' places
// and the hit rows, against the model's answers.
TEST_F(TreeFixture, NextItemAnswersAsTheWholeVisibleOrderOnRandomTrees) {
  ASSERT_TRUE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)));
  const int rowH = int(SendMessageW(tree, TVM_GETITEMHEIGHT, 0, 0));
  RECT client{};
  GetClientRect(tree, &client);
  const UINT codes[] = {TVGN_ROOT,        TVGN_NEXT,        TVGN_PREVIOUS,          TVGN_PARENT,
                        TVGN_CHILD,       TVGN_FIRSTVISIBLE, TVGN_NEXTVISIBLE,      TVGN_PREVIOUSVISIBLE,
                        TVGN_DROPHILITE,  TVGN_CARET,        TVGN_LASTVISIBLE};
  for (unsigned round = 0; round < 6; ++round) {
    // The seed depends on the round alone, so a failing round and step can be run again with the
    // same choices.
    std::mt19937 rng(1234 + round);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    Model m;
    std::vector<HTREEITEM> dead;
    // Gives null on an empty tree, since pick must not be called with 0.
    auto any = [&]() -> HTREEITEM {
      if (m.nodes.empty()) return nullptr;
      auto it = m.nodes.begin();
      std::advance(it, pick(int(m.nodes.size())));
      return it->first;
    };
    for (int step = 0; step < 150; ++step) {
      // Below six items only inserts are drawn, so a tree grows before anything else is tried on
      // it. From 40 items on, the insert numbers fall through to the last branch and scroll by a
      // row.
      const int op = pick(m.nodes.size() < 6 ? 2 : 12);
      SCOPED_TRACE("round " + std::to_string(round) + " step " + std::to_string(step) + " op " + std::to_string(op));
      if (op <= 3 && m.nodes.size() < 40) {  // insert first, last or after a sibling
        HTREEITEM parent = pick(4) == 0 ? nullptr : any();
        std::vector<HTREEITEM>& level = m.Level(parent);
        TVINSERTSTRUCTW ins{};
        ins.hParent = parent ? parent : TVI_ROOT;
        size_t at = level.size();
        const int where = pick(3);
        ins.hInsertAfter = TVI_LAST;
        if (where == 1) {
          ins.hInsertAfter = TVI_FIRST;
          at = 0;
        } else if (where == 2 && !level.empty()) {
          // Picks the sibling and then steps past it: with index 1 chosen, the new item follows
          // level[1] and goes to place 2 in the model. An empty level has no sibling, so the
          // insert stays last.
          at = size_t(pick(int(level.size())));
          ins.hInsertAfter = level[at++];
        }
        // An item may be inserted expanded while it has no children yet; children added later are
        // then visible at once.
        const bool expanded = pick(2) == 0;
        ins.item.mask = TVIF_TEXT | TVIF_STATE;
        ins.item.pszText = const_cast<LPWSTR>(u"item");
        ins.item.state = expanded ? TVIS_EXPANDED : 0;
        ins.item.stateMask = TVIS_EXPANDED;
        auto k = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
        ASSERT_NE(k, nullptr);
        // The level reference is still good here, and adding a node to the map below does not move
        // the others.
        level.insert(level.begin() + std::ptrdiff_t(at), k);
        m.nodes[k].parent = parent;
        m.nodes[k].expanded = expanded;
      } else if (op == 4 && !m.nodes.empty()) {  // delete an item and its descendants
        HTREEITEM k = any();
        // The branch is noted before the delete, as the model can tell who is inside k only while
        // the nodes exist.
        for (auto& [key, node] : m.nodes)
          if (key == k || m.Inside(k, key)) dead.push_back(key);
        EXPECT_TRUE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(k)));
        m.Erase(k);
      } else if ((op == 5 || op == 6) && !m.nodes.empty()) {  // TVM_EXPAND
        HTREEITEM k = any();
        const UINT code = std::vector<UINT>{TVE_EXPAND, TVE_COLLAPSE, TVE_TOGGLE, TVE_COLLAPSE | TVE_COLLAPSERESET}[size_t(pick(4))];
        SendMessageW(tree, TVM_EXPAND, code, reinterpret_cast<LPARAM>(k));
        Model::Node& n = m.nodes.at(k);
        // The children flag decides: with flag 0 an item holding kids ignores the message, with
        // flag 1 an empty one takes it.
        if (m.HasChildren(k)) {
          // The low two bits hold the action, without the reset bit. A toggle then becomes the
          // opposite of the present state.
          UINT action = code & 0x3;
          if (action == TVE_TOGGLE) action = n.expanded ? TVE_COLLAPSE : TVE_EXPAND;
          // Asking for the state an item already has does nothing, except with the reset bit,
          // which still takes a caret from inside an already collapsed item. The kids are kept in
          // the model even on a reset.
          if ((action == TVE_EXPAND) != n.expanded || (code & TVE_COLLAPSERESET)) {
            n.expanded = action == TVE_EXPAND;
            if (!n.expanded && m.caret && m.Inside(k, m.caret)) m.caret = k;
          }
        }
      } else if (op == 7 && !m.nodes.empty()) {  // the expanded state, or the selected one, by TVM_SETITEMW
        HTREEITEM k = any();
        TVITEMW it{};
        it.mask = TVIF_STATE;
        it.hItem = k;
        if (pick(3) == 0) {
          // The model records nothing for this bit, as it must move neither the caret nor the
          // visible order.
          it.stateMask = TVIS_SELECTED;
          it.state = pick(2) ? TVIS_SELECTED : 0;
        } else {
          it.stateMask = TVIS_EXPANDED;
          it.state = pick(2) ? TVIS_EXPANDED : 0;
          // Unlike TVM_EXPAND, this ignores the children flag and leaves a caret inside the branch
          // where it is.
          m.nodes.at(k).expanded = it.state != 0;
        }
        EXPECT_TRUE(SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it)));
      } else if (op == 8 && !m.nodes.empty()) {  // the children flag
        HTREEITEM k = any();
        TVITEMW it{};
        it.mask = TVIF_CHILDREN;
        it.hItem = k;
        // Gives -1, 0 or 1, so both the override and the return to counting kids are tried.
        it.cChildren = pick(3) - 1;
        m.nodes.at(k).children = it.cChildren;
        EXPECT_TRUE(SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it)));
      } else if (op == 9) {  // the caret, or the drop highlight
        // One time in five no item is chosen, which clears the caret or the highlight. Choosing a
        // hidden item does not expand its ancestors in the model.
        HTREEITEM k = pick(5) == 0 ? nullptr : any();
        const bool caret = pick(2) == 0;
        EXPECT_TRUE(SendMessageW(tree, TVM_SELECTITEM, caret ? TVGN_CARET : TVGN_DROPHILITE, reinterpret_cast<LPARAM>(k)));
        (caret ? m.caret : m.drop) = k;
      } else if (op == 10 && !m.nodes.empty()) {  // scroll to an item
        HTREEITEM k = any();
        // An item hidden by a collapsed ancestor cannot become the first row, and the message must
        // report that.
        const std::vector<HTREEITEM> v = m.Visible();
        const bool shown = std::find(v.begin(), v.end(), k) != v.end();
        EXPECT_EQ(SendMessageW(tree, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, reinterpret_cast<LPARAM>(k)) != 0, shown);
      } else {  // scroll by a row
        SendMessageW(tree, WM_VSCROLL, pick(2) ? SB_LINEDOWN : SB_LINEUP, 0);
      }

      // The position is read from the tree, not modelled, so the checks below test that the
      // answers agree with one another at whatever position it holds.
      const int scroll = GetScrollPos(tree, SB_VERT);
      // Null and one deleted handle are asked along with the live items, as they must get null for
      // the kinds that start from an item.
      std::vector<HTREEITEM> asked{nullptr};
      for (auto& [k, node] : m.nodes) asked.push_back(k);
      if (!dead.empty()) asked.push_back(dead[size_t(pick(int(dead.size())))]);
      for (HTREEITEM k : asked)
        for (UINT code : codes)
          ASSERT_EQ(Next(code, k), m.Answer(code, k, scroll)) << "kind " << code;
      const std::vector<HTREEITEM> v = m.Visible();
      for (auto& [k, node] : m.nodes) {
        RECT r{};
        const auto pos = std::find(v.begin(), v.end(), k);
        ASSERT_EQ(TreeView_GetItemRect(tree, k, &r, FALSE) != 0, pos != v.end());
        if (pos != v.end()) {
          // Rows scrolled off the top still have rectangles, with a negative top: index 1 at
          // position 3 with rows of 16 gives -32.
          EXPECT_EQ(r.top, (int(pos - v.begin()) - scroll) * rowH);
        }
      }
      // Probes the middle of each row, from 8 in steps of 16 when rows are 16 high. At x 1 the
      // point is in the row's left edge at any depth, so only the row decides the item.
      for (int y = rowH / 2; y < client.bottom; y += rowH) {
        const int index = scroll + y / rowH;
        EXPECT_EQ(Hit(1, y).hItem, index < int(v.size()) ? v[size_t(index)] : nullptr);
      }
    }
    // The next round starts with an empty model, so the window's tree must be empty too.
    ASSERT_TRUE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)));
  }
}

}  // namespace treeview_test
