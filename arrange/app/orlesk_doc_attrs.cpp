// The document's side of the sheet attributes: reading and writing the
// duplex mode, pages per sheet and paper size of jobs and pages, keeping each
// page's orientation and layout order in step with the sheet it lands on, a
// moved page following its neighbour, and blank pages.
//
// The page "before" an edited top-level page is the top-level node before
// it; when that node is a job, its last page stands for it (as for the
// reference page). A page inside a job is its own reference.
#include <algorithm>
#include <filesystem>

#include "arrange/app/node_lookup.h"
#include "arrange/app/orlesk_doc.h"
#include "arrange/engine/drv_ui_dll.h"
#include "arrange/engine/page_preview.h"
#include "arrange/engine/page_prep.h"
#include "arrange/engine/sheet_marks.h"
#include "arrange/engine/work_files.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "spool/job_store.h"

namespace zv::arr {

namespace {

// Keeps a page's duplex mode, pages per sheet and paper size consistent with its orientation,
// layout order and link flags. Edits enter through ApplyAttributes, which passes the masked values
// that differ to one setter per attribute; a job stores the values itself and then sends its pages
// down the same path. The setters compare the page with the one NeighbourOf finds, and
// SetPagePaperSize also needs the page filled by LoadReferencePage, so that must run first.
// AdoptNeighbourSettings does the same balancing after a move, on a copy of the settings written
// back at the end. AddBlankPage makes files first, then the node, then the tree item.
constexpr UINT kTextBlankPortrait = 10068, kTextBlankLandscape = 10069;
// The two flags that tie a page to its neighbour, dropped together when the tie ends.
// SetPagePagesPerSheet touches just the sheet mark, so a linked page stays linked through that
// change.
constexpr uint32_t kAttrLinkMarks = kPageLinked | kPageSheetMark;

// Derived from the page flags, not from the stored orientation, which may have been changed to
// suit a neighbour. This is how a page finds its way back: 2 for landscape, 1 for portrait.
uint32_t OwnOrientation(uint32_t pageFlags) { return (pageFlags & kPageOwnLandscape) ? 2 : 1; }

void SetPageFlagBits(CPageData* p, uint32_t set, uint32_t clear) {
  // Clearing comes before setting, so a bit named in both arguments ends up set.
  p->SetPageFlags((p->GetPageFlags() & ~clear) | set);
}

// Clears the turned mark and sets the modified mark; true when it was set.
bool UnturnPage(CPageData* p) {
  if (!(p->GetFlags() & kNodeTurned)) return false;
  p->SetFlags(p->GetFlags() & ~kNodeTurned);
  p->SetModified(1);
  return true;
}

// Unlike UnturnPage this leaves the modified mark alone; callers set it themselves.
void SetTurnedMark(CPageData* p, bool turned) {
  p->SetFlags(turned ? p->GetFlags() | kNodeTurned : p->GetFlags() & ~kNodeTurned);
}

// A nonzero position means the page is not the first on its sheet. With 4 pages per sheet,
// position 2 gives true and position 0 false; with 1 per sheet the answer is false whatever the
// position bits hold.
bool IsSheetContinuation(const CPageData* p) {
  return p->GetPagesPerSheet() != 1 && (p->GetPageFlags() & kPagePositionMask) != 0;
}

uint32_t OtherOrientation(uint32_t o) { return o == 2 ? 1 : 2; }

}  // namespace

// ---- Reading ----------------------------------------------------------------

int COrleskDoc::GetNodeAttributes(PageAttributes* out, uint64_t jobKey, uint64_t itemKey, uint32_t flags) {
  // Nothing is written when the job or the output is missing, and the result is still 0; -1 is
  // kept for a key that finds no node.
  if (!out || !job_) return 0;
  // Without kMoveTopLevel the item is a page inside the job jobKey. Three fields are filled here;
  // layout order and orientation keep whatever the caller had in them.
  if (!(flags & kMoveTopLevel)) {
    CJobData* j = JobNodeOf(job_->FindNode(jobKey));
    CPageData* p = j ? FindJobPage(j, itemKey) : nullptr;
    if (!p) return -1;
    out->Duplex = int32_t(p->GetDuplex());
    out->PaperSize = int32_t(p->GetPaperSize());
    out->PagesPerSheet = int32_t(p->GetPagesPerSheet());
    return 0;
  }
  COrleskData* n = job_->FindNode(itemKey);
  // For a job the third field comes from its four-page order, for a page below from its layout
  // order.
  if (CJobData* j = JobNodeOf(n)) {
    *out = {int32_t(j->GetDuplex()), int32_t(j->GetPagesPerSheet()), int32_t(j->GetFourPageOrder()),
            int32_t(j->GetOrientation()), int32_t(j->GetPaperSize())};
    return 0;
  }
  if (CPageData* p = PageNodeOf(n)) {
    *out = {int32_t(p->GetDuplex()), int32_t(p->GetPagesPerSheet()), int32_t(p->GetLayoutOrder()),
            int32_t(p->GetOrientation()), int32_t(p->GetPaperSize())};
    return 0;
  }
  return -1;
}

void COrleskDoc::GetCommonAttributes(int* duplex, int* perSheet, uint32_t* paperSize,
                                     const std::vector<uint64_t>& keys) {
  int d = kDuplexNone, t = kPerSheetNone;
  uint32_t s = kPaperNone;
  auto listed = [&](uint64_t key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); };
  auto take = [&](const CPageData* p) {
    const int pd = int(p->GetDuplex()), pt = int(p->GetPagesPerSheet());
    const uint32_t ps = p->GetPaperSize();
    // Each value starts as "none", takes the first page's value and turns to "mixed" at the first
    // difference. Pages per sheet of 2, 2, 4 go none, 2, 2, mixed.
    if (d == kDuplexNone) d = pd; else if (d != pd) d = kDuplexMixed;
    if (t == kPerSheetNone) t = pt; else if (t != pt) t = kPerSheetMixed;
    if (s == kPaperNone) s = ps; else if (s != ps) s = kPaperMixed;
  };
  if (job_) {
    for (COrleskData* n = job_->GetFirstNode(); n; n = n->GetNext()) {
      if (CJobData* j = JobNodeOf(n)) {
        // A listed job stands for all its pages, so a page listed beside its own job is still
        // taken once. A job without pages adds nothing.
        const bool whole = listed(j->GetKey());
        for (CPageData* p = j->GetFirstPage(); p; p = CJobData::Next(p))
          if (whole || listed(p->GetKey())) take(p);
      } else if (listed(n->GetKey())) {
        // The cast relies on a top-level node being either a job or a page.
        take(static_cast<CPageData*>(n));
      }
    }
  }
  // Callers may pass null for values they don't need. If no listed page was found, the "none"
  // values come out.
  if (duplex) *duplex = d;
  if (perSheet) *perSheet = t;
  if (paperSize) *paperSize = s;
}

void COrleskDoc::LoadReferencePage(uint64_t key) {
  // The page is created once and refilled by later calls. If the key is unknown, or the node
  // before is a job without pages, it keeps the settings of the previous call.
  if (!referencePage_) referencePage_ = std::make_unique<CPageData>();
  COrleskData* n = job_ ? job_->FindNode(key) : nullptr;
  if (!n) return;
  COrleskData* before = GetPrevTopNode(job_.get(), n);
  CPageData* source = nullptr;
  if (CJobData* j = JobNodeOf(before))
    source = LastJobPage(j);
  else
    source = PageNodeOf(before);
  if (source) referencePage_->SetSettings(source->GetSettings());
}

// ---- Writing ----------------------------------------------------------------

CPageData* COrleskDoc::NeighbourOf(CPageData* p) const {
  // Falls back to p itself when there is no node before it or that node is an empty job, so
  // callers need no null check. Comparing p with itself then finds no difference, and the setters
  // leave its orientation as it is wherever they ask for one.
  COrleskData* q = GetPrevTopNode(job_.get(), p);
  if (CJobData* j = JobNodeOf(q)) {
    CPageData* last = LastJobPage(j);
    return last ? last : p;
  }
  return q ? static_cast<CPageData*>(q) : p;
}

// Reads the orientation and pages per sheet already stored, so both must be final before the call.
// A page with 2 per sheet and orientation 2 gets order 6, with orientation 1 order 4; with 4 per
// sheet the combined job's own order is used.
void COrleskDoc::SetOrderBySheet(CPageData* p) const {
  if (p->GetPagesPerSheet() == 4)
    p->SetLayoutOrder(job_->GetFourPageOrderValue());
  else
    p->SetLayoutOrder(p->GetOrientation() == 2 ? 6 : 4);
}

int COrleskDoc::ApplyAttributes(uint64_t jobKey, uint64_t itemKey, const PageAttributes& attrs, CMultiTree* tree,
                                uint32_t mask) {
  if (!job_) return 0;
  // Held for the length of this call so that ApplyJobAttributes can look at the selection. A null
  // tree is allowed and makes a job edit reach all its pages.
  tree_ = tree;
  if (mask & kMoveTopLevel) {
    COrleskData* n = job_->FindNode(itemKey);
    if (CPageData* p = PageNodeOf(n))
      ApplyPageAttributes(p, attrs, mask);
    else if (CJobData* j = JobNodeOf(n))
      ApplyJobAttributes(j, attrs, mask);
  } else if (CJobData* j = JobNodeOf(job_->FindNode(jobKey))) {
    // Without kMoveTopLevel the item key is not used: the whole job named by jobKey is edited.
    ApplyJobAttributes(j, attrs, mask);
  }
  tree_ = nullptr;
  return 0;
}

void COrleskDoc::ApplyPageAttributes(CPageData* p, const PageAttributes& a, uint32_t mask) {
  // A value equal to the current one is skipped, so orientation and marks stay untouched by a
  // change that changes nothing. Duplex comes last because SetPageDuplex derives the layout order
  // and the range of marks to clear from the pages per sheet set just before.
  if ((mask & kAttrPaperSize) && uint32_t(a.PaperSize) != p->GetPaperSize()) SetPagePaperSize(p, uint32_t(a.PaperSize));
  if ((mask & kAttrPagesPerSheet) && uint32_t(a.PagesPerSheet) != p->GetPagesPerSheet())
    SetPagePagesPerSheet(p, uint32_t(a.PagesPerSheet));
  if ((mask & kAttrDuplex) && uint32_t(a.Duplex) != p->GetDuplex()) SetPageDuplex(p, uint32_t(a.Duplex));
}

void COrleskDoc::ApplyJobAttributes(CJobData* j, const PageAttributes& a, uint32_t mask) {
  if (mask & kAttrPaperSize) j->SetPaperSize(uint32_t(a.PaperSize));
  if (mask & kAttrPagesPerSheet) {
    j->SetPagesPerSheet(uint32_t(a.PagesPerSheet));
    // The job's order must follow its new sheet: for 2 per sheet it depends on orientation, for 4
    // on the combined job. Other counts keep the order they had. The job's own values change even
    // when just some of its pages are selected.
    if (j->GetPagesPerSheet() == 2) j->SetFourPageOrder(j->GetOrientation() == 2 ? 6 : 4);
    if (j->GetPagesPerSheet() == 4) j->SetFourPageOrder(job_->GetFourPageOrderValue());
  }
  if (mask & kAttrDuplex) j->SetDuplex(uint32_t(a.Duplex));
  // An expanded job whose selection goes on into its own pages changes only
  // the selected ones.
  bool onlySelected = false;
  const HTREEITEM item = ItemOf(j->GetKey());
  if (tree_ && StateOf(item, TVIS_EXPANDED)) {
    const HTREEITEM next = tree_->GetNextSelectedItem(item);
    onlySelected = next && tree_->GetParentItem(next) == item;
  }
  // With pages 2 and 4 of an expanded job selected along with the job, those two are changed; if
  // the job is collapsed, all of its pages are.
  for (CPageData* p = j->GetFirstPage(); p; p = CJobData::Next(p))
    if (!onlySelected || StateOf(ItemOf(p->GetKey()), TVIS_SELECTED)) ApplyPageAttributes(p, a, mask);
}

void COrleskDoc::SetPageDuplex(CPageData* p, uint32_t d) {
  // The flags are read once, before any change, so the tests below speak of the page as it was on
  // entry.
  const uint32_t f = p->GetPageFlags();
  const uint32_t own = OwnOrientation(f);
  CPageData* q = NeighbourOf(p);
  p->SetDuplex(d);
  if (d != 0) {
    // An unlinked page that differs from its neighbour in duplex can't share its sheet, so it
    // returns to its own orientation. A linked page keeps its orientation and marks.
    if (!(f & kPageLinked)) {
      if (q->GetDuplex() != d) {
        p->SetOrientation(own);
        UnturnPage(p);
      }
      SetPageFlagBits(p, 0, kAttrLinkMarks);
    }
    // With the same duplex mode as the neighbour the layout order already in place is kept;
    // otherwise it is derived afresh from the page alone.
    if (q->GetDuplex() == d) return;
    SetOrderBySheet(p);
    return;
  }
  // Turning duplex off ends the sharing of a sheet: the page returns to its own orientation, and
  // if it was linked, the marks of the pages behind it go too. The layout order comes last because
  // it reads the orientation.
  p->SetOrientation(own);
  if (f & kPageLinked) ClearDuplexMarks(p, int(p->GetPagesPerSheet()));
  SetPageFlagBits(p, 0, kAttrLinkMarks);
  UnturnPage(p);
  SetOrderBySheet(p);
}

void COrleskDoc::ClearDuplexMarks(COrleskData* node, int n) {
  COrleskData* c = node ? node->GetNext() : nullptr;
  // Steps over at most n following nodes, stopping at the end of the list. A job among them uses
  // up a step but is left unchanged: with n = 2 and a job next, just one page can lose its marks.
  for (int i = 0; i < n && c; ++i, c = c->GetNext()) {
    CPageData* p = PageNodeOf(c);
    if (p && (p->GetPageFlags() & kPageLinked)) SetPageFlagBits(p, 0, kAttrLinkMarks);
  }
}

void COrleskDoc::SetPagePagesPerSheet(CPageData* p, uint32_t t) {
  const uint32_t f = p->GetPageFlags();
  const uint32_t own = OwnOrientation(f);
  CPageData* q = NeighbourOf(p);
  // Must be worked out before the new count is stored, since IsSheetContinuation reads the stored
  // one.
  const bool cont = (f & kPageLinked) && IsSheetContinuation(p);
  p->SetPagesPerSheet(t);
  // Read back so that the decisions below rest on the value the page holds.
  t = p->GetPagesPerSheet();
  // A first order from the orientation so far; an orientation other than 1 or 2 leaves it alone.
  // For 2 per sheet it is set again below, once the orientation is settled.
  if (t == 4)
    p->SetLayoutOrder(job_->GetFourPageOrderValue());
  else if (p->GetOrientation() == 1 || p->GetOrientation() == 2)
    p->SetLayoutOrder(p->GetOrientation() == 2 ? 6 : 4);
  // An unlinked page takes nothing from its neighbour: own orientation, no sheet mark, no turn.
  if (!(f & kPageLinked)) {
    SetPageFlagBits(p, 0, kPageSheetMark);
    p->SetOrientation(own);
    if (t == 2) p->SetLayoutOrder(p->GetOrientation() == 2 ? 6 : 4);
    UnturnPage(p);
    return;
  }
  // A linked page that was not the first on its old sheet also goes back to its own orientation.
  // It loses the sheet mark but keeps the linked flag.
  if (cont) {
    p->SetOrientation(own);
    if (t == 2) p->SetLayoutOrder(4);
    if (t == 4) p->SetLayoutOrder(job_->GetFourPageOrderValue());
    UnturnPage(p);
    SetPageFlagBits(p, 0, kPageSheetMark);
    return;
  }
  // A 2-per-sheet page lies at right angles to one with another count. So the neighbour's
  // orientation is taken when both or neither have 2 per sheet, and the other one when just one
  // has. With a neighbour of 1 per sheet and orientation 1, t = 2 gives 2, and t = 4 gives 1.
  const uint32_t qTurned = OtherOrientation(q->GetOrientation());
  uint32_t o;
  if (t == 2)
    o = q->GetPagesPerSheet() == 2 ? q->GetOrientation() : qTurned;
  else
    o = q->GetPagesPerSheet() != 2 ? q->GetOrientation() : qTurned;
  p->SetOrientation(o);
  if (t == 2) SetOrderBySheet(p);
  if (t == 4) p->SetLayoutOrder(job_->GetFourPageOrderValue());
  // The turned mark records a departure from the page's own orientation: own 1 and o 2 sets it,
  // equal values clear it.
  SetTurnedMark(p, o != own);
  p->SetModified(1);
  SetPageFlagBits(p, kPageSheetMark, 0);
}

void COrleskDoc::SetPagePaperSize(CPageData* p, uint32_t s) {
  // Without a reference page nothing is changed, not even the paper size.
  if (!referencePage_) return;
  CPageData* q = NeighbourOf(p);
  p->SetPaperSize(s);
  s = p->GetPaperSize();
  // Paper matching the reference page or the neighbour lets the page keep its present orientation.
  // Any other paper sends it back to its own, and the order is then derived from that.
  if (s == referencePage_->GetPaperSize() || s == q->GetPaperSize()) return;
  p->SetOrientation(OwnOrientation(p->GetPageFlags()));
  UnturnPage(p);
  SetOrderBySheet(p);
}

// The qualified name reaches the free function; the bare name would find this member itself.
void COrleskDoc::PropagateSheetMarks() { zv::arr::PropagateSheetMarks(job_.get()); }

// ---- A moved page and its neighbour --------------------------------------------

int COrleskDoc::AdoptNeighbourSettings(uint32_t flags, CPageData* neighbour, CPageData* p) {
  if (!p || !job_) return 0;
  CPageData* source = neighbour;
  // The page behind p is preferred when asked for, with the given neighbour as fallback. This
  // looks at p's present place, so the move must already be done.
  if (flags & kAdoptFromNext)
    if (CPageData* next = job_->GetNextPage(p)) source = next;
  if (!source || source == p) return 0;
  const JobSettings S = source->GetSettings();
  JobSettings T = p->GetSettings();
  if (S.colorMode != T.colorMode) return 0;
  const uint32_t own = OwnOrientation(p->GetPageFlags());
  // Flips the mark, so a second turn undoes the first. T was copied earlier and is written back
  // over the page's settings, so the modified mark has to go into it as well.
  auto turn = [&] {
    SetTurnedMark(p, !(p->GetFlags() & kNodeTurned));
    p->SetModified(1);
    T.modified = 1;
  };
  // Taken before a turn can set it. In several cases below, a page already modified takes the
  // orientation without having its turned mark flipped.
  const bool pModified = p->IsModified();
  const uint32_t sourceFlags = source->GetPageFlags();
  if (!(flags & kAdoptLinked)) {
    // The source fills the last place of its sheet, so p begins a new one and gets its own
    // orientation back. With 4 per sheet that is position 3. Otherwise p joins the same sheet and
    // takes the source's orientation and order.
    if (int32_t(source->GetSheetPosition()) == S.pagesPerSheet - 1) {
      if (UnturnPage(p)) T.modified = 1;
      T.orientation = int32_t(own);
      T.layoutOrder = (S.pagesPerSheet == 1 || S.pagesPerSheet == 2) ? (own == 2 ? 6 : 4) : S.layoutOrder;
    } else {
      if (S.orientation != T.orientation) {
        if (!pModified) turn();
        T.orientation = S.orientation;
      }
      T.layoutOrder = S.layoutOrder;
    }
    T.pagesPerSheet = S.pagesPerSheet;
    T.duplex = S.duplex;
    T.colorMode = S.colorMode;
    T.paperSize = S.paperSize;
    p->SetSettings(T);
    SetPageFlagBits(p, 0, kAttrLinkMarks);
    return 0;
  }
  bool link = true;
  const bool sourceLinked = (sourceFlags & kPageLinked) != 0;
  const bool differ = S.orientation != T.orientation;
  // Linked adoption. A linked source hands over its whole 2-per-sheet layout. With an unlinked
  // one, two 2-per-sheet pages are aligned, and a page with another count is set at right angles:
  // both at orientation 1 makes p 2.
  if (S.pagesPerSheet == 2) {
    if (sourceLinked) {
      if (differ && !pModified) turn();
      T.pagesPerSheet = 2;
      T.orientation = S.orientation;
      T.layoutOrder = S.layoutOrder;
    } else if (T.pagesPerSheet == 2) {
      if (differ) {
        turn();
        T.orientation = S.orientation;
        T.layoutOrder = S.layoutOrder;
      }
      // A source at position 0 starts its sheet, and p is then not linked to it. This is the one
      // case that leaves the link out.
      link = (sourceFlags & kPagePositionMask) != 0;
    } else if (!differ) {
      turn();
      T.orientation = int32_t(OtherOrientation(uint32_t(S.orientation)));
    }
  } else if (sourceLinked) {
    if (differ && !pModified) turn();
    if (S.pagesPerSheet == 4) {
      T.layoutOrder = S.layoutOrder;
      T.orientation = S.orientation;
    }
    T.pagesPerSheet = S.pagesPerSheet;
  } else if (T.pagesPerSheet == 2) {
    // The same right angle the other way round: source at 1 and p at 1 turns p to 2, with order 6.
    // A page already at the other orientation is not turned again.
    if (!differ) turn();
    T.orientation = int32_t(OtherOrientation(uint32_t(S.orientation)));
    T.layoutOrder = T.orientation == 1 ? 4 : 6;
  } else if (differ) {
    T.orientation = S.orientation;
    turn();
  }
  T.duplex = S.duplex;
  T.paperSize = S.paperSize;
  T.optionByte = S.optionByte;
  p->SetSettings(T);
  if (link) SetPageFlagBits(p, kAttrLinkMarks, 0);
  return 0;
}

// ---- Blank pages ------------------------------------------------------------------

int COrleskDoc::AddBlankPage(CCombinedJob* job, COrleskData* node, CMultiTree* tree, uint64_t insertKey,
                             int landscape) {
  if (!job || !node || !tree || !tree->Hwnd()) return -1;
  if (node->GetType() != kPageNode) return 0;
  const auto* p = static_cast<const CPageData*>(node);
  JobSettings s = p->GetSettings();
  // One-sided output without 2 per sheet is free to take the requested orientation; otherwise the
  // model page's orientation stays, so the blank fits the same sheet. A landscape value other than
  // 1 counts as portrait.
  if (s.duplex == 0 && s.pagesPerSheet != 2) s.orientation = landscape == 1 ? 2 : 1;
  const std::u16string text = app_.ui ? app_.ui->GetString(landscape == 1 ? kTextBlankLandscape : kTextBlankPortrait)
                                      : std::u16string();
  s.documentName = text;
  JobFileNames names = p->FileNames();
  if (!app_.store || !spl::IsPlainStoreName(U16ToMb(names.first)) || !spl::IsPlainStoreName(U16ToMb(names.second)))
    return -2;
  const WorkFolder folder(app_.store->jobCombine);
  if (!MakeBlankPageFiles(folder, app_, names.first, names.second, landscape == 1 ? 2 : 1)) return -2;
  // Works on the names as they stand when called, so it also covers a preview file added later.
  // Errors are swallowed through the error code: a file already gone doesn't matter.
  auto dropFiles = [&] {
    for (const std::u16string* n : {&names.first, &names.second, &names.third}) {
      if (n->empty()) continue;
      std::u16string path = *n;
      MakeWorkFilePath(folder, path);
      std::error_code ec;
      std::filesystem::remove(MapPath(std::u16string_view(path)), ec);
    }
  };
  // The third name still belongs to the model page. Cleared, it can't be deleted by dropFiles when
  // a later step fails.
  names.third.clear();
  {
    CPageData preview(s, names);
    const int r = MakePageBitmapFiles(folder, app_, &preview);
    // Names are taken back before the result is tested, so files recorded by a failed preview are
    // removed too.
    names = preview.FileNames();
    if (r != 0) {
      dropFiles();
      return r;
    }
  }
  auto blank = std::make_unique<CPageData>(s, names);
  // The blank inherits the model page's flags, except that its own orientation follows the request
  // and its sheet position starts at 0.
  uint32_t flags = p->GetPageFlags();
  flags = landscape == 1 ? flags | kPageOwnLandscape : flags & ~kPageOwnLandscape;
  blank->SetPageFlags((flags & ~kPagePositionMask) | kPageBlank);
  blank->SetNodeName(text);
  // Only behind a top-level node: its item is where the new item goes.
  if (!job->FindNode(insertKey) || job->InsertNodeAfterKey(blank.get(), insertKey) < 0) {
    dropFiles();
    return -10;
  }
  // Ownership passes to the job once the insertion has succeeded; until then the unique_ptr frees
  // the page on failure.
  CPageData* made = blank.release();
  std::u16string label = text;
  TVINSERTSTRUCTW ins{};
  ins.hParent = ItemOf(job->GetTreeRoot());
  ins.hInsertAfter = ItemOf(insertKey);
  ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  ins.item.pszText = label.data();
  ins.item.iImage = ins.item.iSelectedImage = s.colorMode == 2 ? 2 : 4;
  const auto item =
      reinterpret_cast<HTREEITEM>(SendMessageW(tree->Hwnd(), TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
  InvalidateRect(tree->Hwnd(), nullptr, TRUE);
  UpdateWindow(tree->Hwnd());
  // The key comes from the tree item, so it can't be set before the item exists.
  made->SetKey(KeyOf(item));
  return 0;
}

}  // namespace zv::arr
