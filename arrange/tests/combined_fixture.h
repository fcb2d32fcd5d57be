// A combined job shown in a headless tree for the document's editing tests:
// built from a text such as "J1(a1 a2) P3 J4(c1)" (a name with parentheses
// is a job with those pages, any other a single page node), every job
// expanded; the model and the tree read back in the same form.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arrange/app/orlesk_doc.h"
#include "platform/base/strings.h"
#include "platform/window/treeview.h"
#include "platform/window/window.h"

namespace zv::arr::test {

// Settings that differ only in the document name, so nodes made from them are alike in every other
// setting.
inline JobSettings PageSettings(const std::string& name) {
  JobSettings s;
  s.documentName = MbToU16(name);
  s.pagesPerSheet = 1;
  s.orientation = 1;
  s.paperSize = 9;
  s.colorMode = 2;
  s.resolution = 600;
  return s;
}

// The combined job's nodes in order, a job with its pages in parentheses.
inline std::string ModelText(const CCombinedJob* job) {
  // A job without pages gives "J1()", so it stays distinct from a single page node "J1".
  std::string s;
  for (COrleskData* n = job->GetFirstNode(); n; n = n->GetNext()) {
    if (!s.empty()) s += ' ';
    s += U16ToMb(n->GetName());
    if (n->GetType() != kJobNode) continue;
    s += '(';
    for (CPageData* p = static_cast<CJobData*>(n)->GetFirstPage(); p; p = CJobData::Next(p))
      s += U16ToMb(p->GetName()) + (p->GetNext() ? " " : "");
    s += ')';
  }
  return s;
}

// Holds the document and the tree control that shows it. Build comes first: it sets the root item
// and the keys by which the look-ups get from a name to a node and on to its tree item.
class CombinedTree {
 public:
  CombinedTree() {
    parent_ = CreateTestWindow(nullptr, 400, 600, 0);
    HWND h = CreateWindowExW(0, u"SysTreeView32", u"", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS, 0, 0, 300, 580,
                             parent_, reinterpret_cast<HMENU>(uintptr_t(1001)), nullptr, nullptr);
    tree.Attach(h);
    doc.OnNewDocument();
  }
  ~CombinedTree() { DestroyWindow(parent_); }
  CombinedTree(const CombinedTree&) = delete;
  CombinedTree& operator=(const CombinedTree&) = delete;

  // Takes one node per turn. For "J1(a1 a2) P3" the name ends at index 2, the closing parenthesis
  // is at 8, the pages text is "a1 a2" and reading goes on at 9. Every "(" needs its ")", and
  // names cannot hold spaces or parentheses.
  void Build(const std::string& spec) {
    CCombinedJob* job = doc.GetCombinedJob();
    root = Insert(nullptr, "root");
    job->SetTreeRoot(KeyOf(root));
    size_t at = 0;
    while (at < spec.size()) {
      if (spec[at] == ' ') {
        ++at;
        continue;
      }
      size_t end = spec.find_first_of(" (", at);
      const std::string name = spec.substr(at, end == std::string::npos ? std::string::npos : end - at);
      at = end == std::string::npos ? spec.size() : end;
      COrleskData* node;
      if (at < spec.size() && spec[at] == '(') {
        const size_t close = spec.find(')', at);
        JobSettings js = PageSettings(name);
        JobFileNames jn;
        auto* j = new CJobData(&js, &jn);
        j->SetNodeName(js.documentName);
        std::string pages = spec.substr(at + 1, close - at - 1);
        for (size_t p = 0; p < pages.size();) {
          size_t e = pages.find(' ', p);
          if (e == std::string::npos) e = pages.size();
          // Two spaces in a row give an empty piece, which makes no page.
          if (e > p) {
            JobSettings ps = PageSettings(pages.substr(p, e - p));
            JobFileNames pn;
            j->AppendPage(&ps, &pn);
            // The count is raised by hand with each page appended, to keep it equal to the list's
            // length.
            j->SetPageCount(j->GetPageCount() + 1);
          }
          p = e + 1;
        }
        j->SetFlags(kNodeExpanded);
        node = j;
        at = close + 1;
      } else {
        JobFileNames pn;
        node = new CPageData(PageSettings(name), pn);
      }
      node->SetNodeName(MbToU16(name));
      job->InsertNode(node->GetType(), node, 0, true);
      // The item's handle becomes the node's key, which ties model and tree together. Only
      // top-level nodes get an item here; pages are left to RebuildTree.
      node->SetKey(KeyOf(Insert(root, name)));
    }
    // An item without children cannot expand, so this waits until the nodes are inserted below the
    // root.
    SendMessageW(tree.Hwnd(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root));
    doc.RebuildTree(&tree);
  }
  // A null parent puts the item at the top level. TVI_LAST keeps the items in the order of the
  // calls.
  HTREEITEM Insert(HTREEITEM under, const std::string& name) {
    // pszText is not const, so the text needs a writable copy that lives through the call.
    std::u16string text = MbToU16(name);
    TVINSERTSTRUCTW ins{};
    ins.hParent = under ? under : TVI_ROOT;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT;
    ins.item.pszText = text.data();
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree.Hwnd(), TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
  }
  // Gives at most 63 characters, as the buffer's 64 include the terminating null.
  std::string Text(HTREEITEM item) {
    char16_t buf[64] = {};
    TVITEMW it{};
    it.mask = TVIF_TEXT | TVIF_HANDLE;
    it.hItem = item;
    it.pszText = buf;
    it.cchTextMax = 64;
    SendMessageW(tree.Hwnd(), TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    return U16ToMb(buf);
  }
  HTREEITEM Next(HTREEITEM item, UINT how) {
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree.Hwnd(), TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
  }
  std::string Model() { return ModelText(doc.GetCombinedJob()); }
  // The tree in the same form; an item whose handle is not its node's key
  // shows as "?".
  std::string Tree() {
    std::string s;
    for (HTREEITEM i = Next(root, TVGN_CHILD); i; i = Next(i, TVGN_NEXT)) {
      if (!s.empty()) s += ' ';
      COrleskData* n = doc.GetCombinedJob()->FindNode(KeyOf(i));
      // An item whose text differs from its node's name shows as "?" too, so a stale label is
      // noticed as well as a wrong key.
      s += n && U16ToMb(n->GetName()) == Text(i) ? Text(i) : "?";
      if (!n || n->GetType() != kJobNode) continue;
      s += '(';
      for (HTREEITEM p = Next(i, TVGN_CHILD); p; p = Next(p, TVGN_NEXT)) {
        COrleskData* page = doc.GetCombinedJob()->FindNodeDeep(KeyOf(p));
        s += (page && U16ToMb(page->GetName()) == Text(p) ? Text(p) : "?") + (Next(p, TVGN_NEXT) ? " " : "");
      }
      s += ')';
    }
    return s;
  }
  // Searches in model order, a job's pages right after the job, and gives the first match: in
  // "J1(a) a" the name "a" finds the page in J1. Names should therefore be unique within a spec.
  // Null when nothing matches.
  COrleskData* Node(const std::string& name) {
    for (COrleskData* n = doc.GetCombinedJob()->GetFirstNode(); n; n = n->GetNext()) {
      if (U16ToMb(n->GetName()) == name) return n;
      if (n->GetType() == kJobNode)
        for (CPageData* p = static_cast<CJobData*>(n)->GetFirstPage(); p; p = CJobData::Next(p))
          if (U16ToMb(p->GetName()) == name) return p;
    }
    return nullptr;
  }
  // The cast is unchecked, so the name has to be a page's and not a job's.
  CPageData* Page(const std::string& name) { return static_cast<CPageData*>(Node(name)); }
  // The root item has no node in the model, so "root" is answered from the handle kept by Build.
  // Any other name must exist, as the node is used without a null test.
  uint64_t Key(const std::string& name) { return name == "root" ? KeyOf(root) : Node(name)->GetKey(); }
  HTREEITEM Item(const std::string& name) { return ItemOf(Key(name)); }
  bool Selected(const std::string& name) { return tree.GetItemState(Item(name), TVIS_SELECTED) & TVIS_SELECTED; }
  // Clears the old selection first, then sets the state item by item, because selecting through
  // the control's own caret message would leave just one item selected.
  void Select(const std::vector<std::string>& names) {
    tree.SelectAll(false);
    for (const std::string& n : names) tree.SetItemState(Item(n), TVIS_SELECTED, TVIS_SELECTED);
  }
  void Collapse(const std::string& job) {
    SendMessageW(tree.Hwnd(), TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(Item(job)));
  }

  // The document is constructed with this context, so it has to be declared before it.
  ArrangerContext app;
  COrleskDoc doc{app, nullptr};
  CMultiTree tree;
  HTREEITEM root = nullptr;

 private:
  // The tree control is a child of this window and is destroyed along with it.
  HWND parent_ = nullptr;
};

}  // namespace zv::arr::test
